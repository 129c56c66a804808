// The explosive barrel in the level: lit once, it swells, smokes and blows up 240 steps
// later; any hit sets it off at once, barrels in a row all in one step; one that sinks away
// does not explode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/objects/buried/BuriedLevelTestSupport.h"

namespace obj_barrel_exp_test {

using entity_room::S;
using kfl::Value;
namespace asset = kfl::asset;

// The barrels lit by one of the game's bare actors, out of their blasts' reach.
class BarrelInLevel : public buried_room::BuriedLevel {
 protected:
  void SetUp() override {
    BuriedLevel::SetUp();
    blasts = Count(asset::obj_fx);
    toucher = Walker(300, 300, entity_room::kSand);
  }
  // A barrel that has come up and stands.
  double Standing(double x = 64, double y = 96) {
    const double id = Place(asset::obj_barrel_exp, x, y, "instances_0");
    for (int n = 0; StateName(id) != "undefined"; ++n) {
      EXPECT_LT(n, 300);
      if (n >= 300 || !Steps(1)) break;
    }
    return id;
  }
  double Press(double id) {
    return kfl::real(s.Call(Get(id, "interaction_handler"), "resolve_interaction", {toucher, 0.0, true, false}));
  }
  double Alarm(double id) { return kfl::real(s.Builtin("alarm_get", {0.0}, Instance(id).raw()->m_pObj)); }
  double Blasts() { return Count(asset::obj_fx) - blasts; }
  void Frames(int n) { ASSERT_TRUE(Steps(n)); }

  double toucher = -4;
  int blasts = 0;  // the level's own
};

TEST_F(BarrelInLevel, LitOnceItSwellsSmokesAndExplodesWhereItStands240StepsLater) {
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

TEST_F(BarrelInLevel, LitWhileItsScaleMovesItDoesNotSwellButExplodesOnTime) {
  const double id = Place(asset::obj_barrel_exp, 64, 96, "instances_0");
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

TEST_F(BarrelInLevel, AHitSetsItOffAndBarrelsInARowGoOffInOneStepEachOnce) {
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

TEST_F(BarrelInLevel, OneThatSinksAwayDoesNotExplode) {
  const double id = Standing();
  s.Call(Get(id, "states"), "set_state", {S("disappearing")});
  for (int n = 0; Exists(id) && n < 300; ++n) Frames(1);
  EXPECT_FALSE(Exists(id));
  EXPECT_EQ(Blasts(), 0);
}

}  // namespace obj_barrel_exp_test
