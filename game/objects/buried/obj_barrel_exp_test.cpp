// The explosive barrel in the prop room: lit once, it swells, smokes and blows up 240 steps
// later; any hit sets it off at once, barrels in a row all in one step; one that sinks away
// does not explode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/objects/buried/BuriedRoom.h"

namespace obj_barrel_exp_test {

using buried_room::BuriedRoom;
using kfl::Value;
using prop_room::S;
namespace asset = kfl::asset;

class Barrel : public BuriedRoom {
 protected:
  static void SetUpTestSuite() { path() = prop_room::WriteGame("barrel_room", {{"obj_t_toucher", ""}}); }
  void SetUp() override {
    BuriedRoom::SetUp();
    s.SetGlobal("lighting", s.New("LightingController"));
    for (const char* type : {"smoke_fire_grow", "scorch_marks", "smoke_explosion_grow", "debris"}) s.New("SpartType", {S(type)});
    toucher = Make(kfl::to_int(s.Builtin("asset_get_index", {S("obj_t_toucher")})), 64, 100);
  }
  // A barrel that has come up and stands.
  double Standing(double x = 64, double y = 96) {
    const double id = Make(asset::obj_barrel_exp, x, y, "instances_0");
    for (int n = 0; StateName(id) != "undefined"; ++n) {
      EXPECT_LT(n, 300);
      if (n >= 300 || !game.Step()) break;
    }
    return id;
  }
  double Press(double id) {
    return kfl::real(s.Call(Get(id, "interaction_handler"), "resolve_interaction", {toucher, 0.0, true, false}));
  }
  double Alarm(double id) { return kfl::real(s.Builtin("alarm_get", {0.0}, Instance(id).raw()->m_pObj)); }
  double Blasts() { return Count(asset::obj_fx); }
  void Frames(int n) { ASSERT_TRUE(game.Step(n)); }

  double toucher = -4;
};

TEST_F(Barrel, LitOnceItSwellsSmokesAndExplodesWhereItStands240StepsLater) {
  const double id = Standing();
  const double x = Num(id, "x"), y = Num(id, "y");
  EXPECT_EQ(Alarm(id), -1);
  Press(id);
  const Value scaler = Get(id, "scaler");
  EXPECT_EQ(kfl::real(s.Member(scaler, "state")), 6) << "on its own curve";
  EXPECT_TRUE(kfl::eq(s.Member(scaler, "custom_curve"), Get(id, "explode_timer_curve")));
  const Value smoke = Get(id, "pe_general");
  EXPECT_EQ(kfl::real(s.Member(smoke, "particles_per_step")), 1);
  EXPECT_TRUE(kfl::eq(s.Member(smoke, "part_type"), s.Call(s.Global("spart_controller"), "get_parttype", {S("smoke_fire_grow")})));
  EXPECT_EQ(Alarm(id), 240);
  Frames(10);
  Press(id);
  EXPECT_EQ(Alarm(id), 230) << "the interaction is used up";
  Frames(229);
  ASSERT_TRUE(Exists(id));
  EXPECT_EQ(Blasts(), 0);
  Frames(1);
  EXPECT_FALSE(Exists(id));
  ASSERT_EQ(Blasts(), 1);
  const double fx = kfl::real(s.Builtin("instance_find", {double(asset::obj_fx), 0.0}));
  EXPECT_EQ(Num(fx, "x"), x);
  EXPECT_NEAR(Num(fx, "y"), y, 0.011);
}

TEST_F(Barrel, LitWhileItsScaleMovesItDoesNotSwellButExplodesOnTime) {
  const double id = Make(asset::obj_barrel_exp, 64, 96, "instances_0");
  Frames(2);
  ASSERT_NE(kfl::real(s.Member(Get(id, "scaler"), "state")), 1);
  Press(id);
  EXPECT_NE(kfl::real(s.Member(Get(id, "scaler"), "state")), 6);
  Frames(239);
  EXPECT_TRUE(Exists(id));
  Frames(1);
  EXPECT_FALSE(Exists(id));
  EXPECT_EQ(Blasts(), 1);
}

TEST_F(Barrel, AHitSetsItOffAndBarrelsInARowGoOffInOneStepEachOnce) {
  struct Case {
    int barrels;
    bool lit;
  } cases[] = {{1, false}, {1, true}, {3, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.barrels) + (c.lit ? " lit" : ""));
    std::vector<double> row;
    for (int i = 0; i < c.barrels; ++i) row.push_back(Standing(10 + 50 * i, 64));  // each within the last one's blast only
    if (c.lit) Press(row[0]);
    EXPECT_TRUE(kfl::truthy(Call(row[0], "actor_take_damage_type", {1.0, 0.0})));
    for (double id : row) EXPECT_FALSE(Exists(id));
    EXPECT_EQ(Blasts(), c.barrels) << "one blast each";
    s.Builtin("instance_destroy", {double(asset::obj_fx)});
    Frames(1);
  }
}

TEST_F(Barrel, OneThatSinksAwayDoesNotExplode) {
  const double id = Standing();
  s.Call(Get(id, "states"), "set_state", {S("disappearing")});
  for (int n = 0; Exists(id) && n < 300; ++n) Frames(1);
  EXPECT_FALSE(Exists(id));
  EXPECT_EQ(Blasts(), 0);
}

}  // namespace obj_barrel_exp_test
