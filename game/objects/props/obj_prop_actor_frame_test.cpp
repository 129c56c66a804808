// The actor props' events in the level's frame: two probes (a static and a movable actor of the
// test's own) note from their state machines, their interaction handler, their land machine and
// their shadow's vertex submissions what they see; and, in the picture level, a picture read back
// from the headless device: drawn as the room draws them, a static actor draws nothing (its model
// being its look, not its sprite laid flat), a movable one only its shadow.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "game/objects/props/PropLevelTestSupport.h"
#include "game/scripts/drawing/DrawingTestSupport.h"
#include "runner/rooms/RoomDraw.h"
#include "script/FunctionTable.h"

KFL_DECLARE(kfl_Script_ZModelBufferSprite);

namespace obj_prop_actor_frame_test {

// What the probes saw, one line each: who, then the instance's x scale and x, and for the
// static probe's handler the x its model stands at.
std::vector<std::string>& Notes() {
  static std::vector<std::string> notes;
  return notes;
}
std::string Number(const kfl::Value& v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", kfl::real(v));
  return text;
}

}  // namespace obj_prop_actor_frame_test

using obj_prop_actor_frame_test::Notes;
using obj_prop_actor_frame_test::Number;

// A probe's note: its name, its x scale and x at this moment.
static void ActorProbe_Note(kfl::Frame& f, const char* who, const std::string& more = "") {
  kfl::Value me = f.self_value();
  Notes().push_back(std::string(who) + " " + Number(f.builtin("variable_instance_get"_b, me, "image_xscale"_s)) + " " +
                    Number(f.builtin("variable_instance_get"_b, me, "x"_s)) + more);
}

// The static probe's state: noted, and one step right, before the model is placed
KFL_FN(kfl_Script_t_actor_probe_static_state) {
  kfl::Frame f(code, self, other, result);
  ActorProbe_Note(f, "static-states");
  kfl::Value me = f.self_value();
  f.builtin("variable_instance_set"_b, me, "x"_s, f.builtin("variable_instance_get"_b, me, "x"_s) + 1.0);
  return f.ret();
}
// The static probe's handler: noted with where its model stands
KFL_FN(kfl_Script_t_actor_probe_static_handler) {
  kfl::Frame f(code, self, other, result);
  kfl::Value model = f.builtin("variable_instance_get"_b, f.self_value(), "zmodel"_s);
  ActorProbe_Note(f, "static-handler",
                  " model " + Number(f.builtin("array_get"_b, f.builtin("variable_struct_get"_b, model, "matrix"_s), 12.0)));
  return f.ret();
}
KFL_FN(kfl_Script_t_actor_probe_movable_state) {
  kfl::Frame f(code, self, other, result);
  ActorProbe_Note(f, "movable-states");
  return f.ret();
}
KFL_FN(kfl_Script_t_actor_probe_movable_land) {
  kfl::Frame f(code, self, other, result);
  ActorProbe_Note(f, "movable-land");
  return f.ret();
}

// A method of a struct, called with the struct as self.
template <class... A>
static void ActorProbe_Call(kfl::EventFrame& f, const kfl::Value& target, const kfl::Str& method, const A&... args) {
  f.call(f.builtin("method"_b, target, f.builtin("variable_struct_get"_b, target, method)), args...);
}

// Create: a model, a state that steps, and a handler whose step notes
KFL_EVENT(kfl_Object_obj_t_actor_probe_static_Create_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  kfl::Value me = f.self_value();
  f.builtin("variable_instance_set"_b, me, "zmodel"_s,
            f.make(kfl_Script_ZModelBufferSprite_code, kfl::asset::spr_bush, 0.0));
  kfl::Value states = f.builtin("variable_instance_get"_b, me, "states"_s);
  ActorProbe_Call(f, states, "add_state"_s, "probe"_s, kfl::undefined(),
                  f.local_function(kfl_Script_t_actor_probe_static_state));
  ActorProbe_Call(f, states, "set_state"_s, "probe"_s);
  kfl::Value handler = f.builtin("variable_instance_get"_b, me, "interaction_handler"_s);
  f.builtin("variable_struct_set"_b, handler, "step"_s, f.local_function(kfl_Script_t_actor_probe_static_handler));
}
// Create: steps in "default" and on land
KFL_EVENT(kfl_Object_obj_t_actor_probe_movable_Create_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  kfl::Value me = f.self_value();
  kfl::Value states = f.builtin("variable_instance_get"_b, me, "states"_s);
  ActorProbe_Call(f, states, "set_state_step"_s, "default"_s, f.local_function(kfl_Script_t_actor_probe_movable_state));
  ActorProbe_Call(f, states, "set_state"_s, "default"_s);
  kfl::Value land = f.builtin("variable_instance_get"_b, me, "land_states"_s);
  ActorProbe_Call(f, land, "set_state_step"_s, "land"_s, f.local_function(kfl_Script_t_actor_probe_movable_land));
}

namespace obj_prop_actor_frame_test {

using kfl::Value;
using prop_level::S;
namespace asset = kfl::asset;

const game_file::InLevel kOwn({game_file::TestObject{"obj_t_actor_probe_static", "obj_prop_actor_static"},
                                game_file::TestObject{"obj_t_actor_probe_movable", "obj_prop_actor_movable"}});

// Every vertex_submit of the movable probe's shadow (the level's other drawing passed over),
// noted with the probe's x scale at that moment.
double& MovableProbe() {
  static double id = -4;
  return id;
}
ZQObjectBase*& ProbeShadow() {
  static ZQObjectBase* shadow = nullptr;
  return shadow;
}
TRoutine& RealSubmit() {
  static TRoutine real = nullptr;
  return real;
}
void SubmitRecorder(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
  if (reinterpret_cast<ZQObjectBase*>(self) != ProbeShadow()) return RealSubmit()(result, self, other, argc, args);
  const char* name = nullptr;
  TRoutine get = nullptr;
  int32_t count = 0;
  Function_GetInfo(Function_FindBuiltin("variable_instance_get"), &name, &get, &count);
  RValue get_args[2];
  RValue_SetReal(&get_args[0], MovableProbe());
  RValue_ConstructString(&get_args[1], "image_xscale");
  Value scale;
  get(*scale.raw(), self, other, 2, get_args);
  RValue_Destroy(&get_args[1]);
  Notes().push_back("draw " + Number(scale));
  RealSubmit()(result, self, other, argc, args);
}

// The level on the game with the tests' own objects (entity_room::PlaysWithOwnObjects).
class ActorFrame : public prop_level::PropLevel {
 protected:
  void SetUp() override {
    PropLevel::SetUp();
    Notes().clear();
  }
  void TearDown() override {
    ProbeShadow() = nullptr;
    PropLevel::TearDown();
  }
  int Object(const char* name) { return kfl::to_int(s.Builtin("asset_get_index", {S(name)})); }
  std::string Scale(double id) { return Number(Get(id, "image_xscale")); }
};

TEST_F(ActorFrame, StepThenEndStepThenDraw) {
  const double fixed = Make(Object("obj_t_actor_probe_static"), kX + 40, kY + 50, "instances_2");
  const double moving = Make(Object("obj_t_actor_probe_movable"), kX + 60, kY + 50);
  MovableProbe() = moving;
  ProbeShadow() = Get(moving, "shadow").raw()->m_pObj;
  const char* name = nullptr;
  int32_t count = 0;
  Function_GetInfo(Function_FindBuiltin("vertex_submit"), &name, &RealSubmit(), &count);
  Function_Replace("vertex_submit", SubmitRecorder);
  for (double id : {fixed, moving}) s.Call(Get(id, "scaler"), "squish");
  for (int frame = 0; frame < 3; ++frame) {
    const std::string fixed_before = Scale(fixed), moving_before = Scale(moving);
    const std::string x = std::to_string(int(kX) + 41 + frame);
    Notes().clear();
    ASSERT_TRUE(Step());
    // the shadow's two passes see the End Step's scale; every Step the one before. Each probe's
    // Step in its order, the draws after both (which probe steps first is the level's layers')
    const std::vector<std::string> want = {
        "static-states " + fixed_before + " " + std::to_string(int(kX) + 40 + frame),
        "static-handler " + fixed_before + " " + x + " model " + x,
        "movable-states " + moving_before + " " + std::to_string(int(kX) + 60),
        "movable-land " + moving_before + " " + std::to_string(int(kX) + 60),
        "draw " + Scale(moving),
        "draw " + Scale(moving),
    };
    std::vector<std::string> notes = Notes();
    std::stable_sort(notes.begin(), notes.begin() + std::min<ptrdiff_t>(4, ptrdiff_t(notes.size())),
                     [](const std::string& a, const std::string& b) { return a.rfind("static", 0) == 0 && b.rfind("static", 0) != 0; });
    EXPECT_EQ(notes, want) << frame;
    EXPECT_NE(Scale(moving), moving_before) << frame;
    EXPECT_NE(Scale(fixed), fixed_before) << frame;
  }
  Function_Replace("vertex_submit", RealSubmit());
  EXPECT_EQ(LinesWith("ERROR"), std::vector<std::string>{});
}

// The picture level: the actors drawn as the room draws each instance (its Draw, or the engine's
// default without one) into a picture of the test's own, cleared to black, under a 2D camera
// over the room's top-left 128 pixels.
class ActorPicture : public prop_level::PropLevel {
 protected:
  static void SetUpTestSuite() { StartGame({"-realgraphics"}); }
  static constexpr int kSize = 128;  // the picture, in pixels
  // The white pixels of the picture of those instances.
  int White(const std::vector<double>& ids) {
    drawing_testing::Picture picture(s, kSize, kSize);
    picture.Draw([&] {
      s.Builtin("gpu_set_cullmode", {0.0});
      s.Builtin("matrix_set", {0.0, s.Builtin("matrix_build_lookat", {64.0, 64.0, -1000.0, 64.0, 64.0, 0.0, 0.0, 1.0, 0.0})});
      s.Builtin("matrix_set", {1.0, s.Builtin("matrix_build_projection_ortho", {double(kSize), double(kSize), 1.0, 10000.0})});
      // (a shadow's draw leaves its shader set)
      s.Builtin("shader_reset");
      s.Builtin("gpu_set_ztestenable", {false});
      for (double id : ids) Room_DrawInstance(reinterpret_cast<CInstance*>(Pointer(id)));
      s.Builtin("shader_reset");
    });
    int white = 0;
    for (uint32_t p : picture.Rgb()) white += (p >> 16 & 0xFF) >= 200 && (p >> 8 & 0xFF) >= 200 && (p & 0xFF) >= 200;
    return white;
  }
};

TEST_F(ActorPicture, NeitherDrawsItsSpriteFlatAMovableOneOnlyItsShadow) {
  // A white sprite the bush's size (32 x 24, origin at its bottom middle): a static actor at
  // x 32 and a movable one at x 96, both on the ground at y 100, after two frames of the level.
  // The static actor's model (in the render queue) is its only look, so its Draw leaves the
  // ground bare; a plain instance of the sprite without a Draw of its own shows it.
  const double white = kfl::real(drawing_testing::SolidSprite(s, 32, 24, 16777215, 16, 24));
  const std::string look = R"({"sprite_index": )" + std::to_string(int(white)) + "}";
  const double fixed = Make(asset::obj_prop_actor_static, 32, 100, "instances_0", look.c_str());
  const double moving = Make(asset::obj_prop_actor_movable, 96, 100, "instances", look.c_str());
  ASSERT_EQ(Num(fixed, "sprite_index"), white);
  ASSERT_EQ(Num(moving, "sprite_index"), white);
  // the model a static actor's descendant makes in its Create, which its Step places
  Set(fixed, "zmodel", s.New("ZModelBufferSprite", {Value(white), 0.0}));
  ASSERT_TRUE(Step(2));
  EXPECT_EQ(White({fixed, moving}), 0);
  const double plain = Make(asset::obj_map_node, 32, 100, "instances", look.c_str());
  EXPECT_GT(White({plain}), 30 * 20) << "the sprite, laid flat, where it has no Draw";
  s.Builtin("sprite_delete", {white});
}

}  // namespace obj_prop_actor_frame_test
