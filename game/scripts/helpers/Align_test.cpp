// Placing instances of the game: on the path-finding grid through the controller in the global
// mp_controller (here a stand-in with the controller's align_to_grid), and at the height of
// their room layer.
#include <gtest/gtest.h>

#include <vector>

#include "game/scripts/helpers/InstanceTestSupport.h"
#include "script/ScriptCall.h"

namespace Align_test {

using instance_testing::Copy;
using instance_testing::Instances;
using instance_testing::Num;
using instance_testing::Real;
using instance_testing::Text;

// The controller's align_to_grid: each coordinate down to its cell, times the cell size of the
// controller it runs on.
KFL_FN(kfl_Script_t_align_to_grid) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value cell = f["cell_size"_v];
  kfl::Value out = f.builtin("json_parse"_b, "{}"_s);
  f.set(out, "x"_v, f.builtin("floor"_b, a[0] / cell) * cell);
  f.set(out, "y"_v, f.builtin("floor"_b, a[1] / cell) * cell);
  f.set(out, "z"_v, f.builtin("floor"_b, a[2] / cell) * cell);
  return f.ret(out);
}

using Align = Instances;

TEST_F(Align, ToTheGridThroughTheController) {
  CHeldValue controller = game.Builtin("json_parse", {Text("{\"cell_size\":16}")});
  CHeldValue method;
  MakeMethodValue(method.Get(), kfl_Script_t_align_to_grid, nullptr);  // unbound: self is the caller's choice
  game.Builtin("variable_struct_set", {Copy(controller.Get()), Text("align_to_grid"), Copy(method.Get())});
  game.Builtin("variable_global_set", {Text("mp_controller"), Copy(controller.Get())});
  const double inst = Make(37, 70);
  Set(inst, "z", 20);
  EXPECT_EQ(Call("kfl_Script_scr_align_to_grid", {}, inst)->m_kind & kKindMask, static_cast<uint32_t>(VALUE_UNDEFINED));
  EXPECT_EQ(GetNum(inst, "x"), 32);
  EXPECT_EQ(GetNum(inst, "y"), 64);
  EXPECT_EQ(GetNum(inst, "z"), 16);
}

TEST_F(Align, HeightFromTheLayerName) {
  struct Case {
    const char* layer;
    double z;  // -1: unchanged
  };
  const Case cases[] = {{"instances_0", 0}, {"instances_1", 16}, {"instances_2", 32}, {"instances_3", 48},
                        {"instances", -1},  {"instances_20", -1}, {"ground", -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layer);
    game.Builtin("layer_create", {Real(0), Text(c.layer)});
    for (bool withZ : {true, false}) {
      const double inst = Num(game.Builtin("instance_create_layer", {Real(0), Real(0), Text(c.layer), Real(object)}));
      ASSERT_STREQ(kfl::text(kfl::Ref(game.Builtin("layer_get_name", {Real(GetNum(inst, "layer"))}).Get())), c.layer);
      if (withZ) Set(inst, "z", 7);
      Call("kfl_Script_scr_align_z_to_layer", {}, inst);
      const bool has = Num(game.Builtin("variable_instance_exists", {Real(inst), Text("z")})) != 0;
      if (c.z >= 0) {
        EXPECT_TRUE(has);
        EXPECT_EQ(GetNum(inst, "z"), c.z);
      } else if (withZ) {
        EXPECT_EQ(GetNum(inst, "z"), 7);
      } else {
        EXPECT_FALSE(has);  // an instance without z still has none
      }
    }
  }
  // Made at a depth: on a layer of the runner's own, whatever its name, or none.
  const double atDepth = Make(0, 0);
  Set(atDepth, "z", 7);
  Call("kfl_Script_scr_align_z_to_layer", {}, atDepth);
  EXPECT_EQ(GetNum(atDepth, "z"), 7);
}

}  // namespace Align_test
