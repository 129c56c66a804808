// The demon fire colours: each kind of the caller's PARTICLES a tenth of the way to white, the
// earlier kind winning a tie, and merge_color's own error for a kind that matches none.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drawing/DrawBuiltins.h"
#include "game/scripts/containers/ContainerTestSupport.h"

namespace scr_demon_fire_get_colour_test {

using containers_testing::S;
using kfl::Value;

class DemonFire : public containers_testing::Containers {
 protected:
  void SetUp() override {
    Builtins_Register_Draw();
    h.AddGlobalScriptEntry("kfl_GlobalScript_scr_demon_fire_get_colour");
    Containers::SetUp();
  }
  void Kinds(double blue, double green, double gold, double red) {
    Value kinds = Builtin("variable_struct_get", {GlobalValue(), S("PARTICLES")});
    if (kfl::is_undefined(kinds)) {
      kinds = New("ArrayList");  // any struct holds the four identifiers
      SetGlobal("PARTICLES", kinds);
    }
    SetMember(kinds, "demon_fire_blue", blue);
    SetMember(kinds, "demon_fire_green", green);
    SetMember(kinds, "demon_fire_gold", gold);
    SetMember(kinds, "demon_fire_red", red);
  }
  double Merged(double colour) { return kfl::real(Builtin("merge_color", {colour, 16777215.0, 0.1})); }
};

TEST_F(DemonFire, EachKindLightened) {
  Kinds(11, 12, 13, 14);
  const std::pair<double, double> cases[] = {{11, 16751459}, {12, 1030179}, {13, 969215}, {14, 5781396}};
  for (const auto& [kind, colour] : cases)
    EXPECT_EQ(kfl::real(Call(GlobalValue(), "scr_demon_fire_get_colour", {kind})), Merged(colour)) << kind;

  Kinds(11, 12, 11, 14);  // blue and gold share an identifier: blue comes first
  EXPECT_EQ(kfl::real(Call(GlobalValue(), "scr_demon_fire_get_colour", {11.0})), Merged(16751459));

  // the colour was never set: the built-in's own argument error
  EXPECT_EQ(Error(GlobalValue(), "scr_demon_fire_get_colour", {99.0}),
            "merge_color argument 1 incorrect type (undefined) expecting a Number (ZQGI32)");
}

}  // namespace scr_demon_fire_get_colour_test
