// The easer: the share of the gap closed per step, the angle wrap and the resets between modes.
#include <gtest/gtest.h>

#include <string>

#include "game/scripts/time/TimeTestSupport.h"
#include "os/Timing.h"

namespace Easer_test {

using containers_testing::S;
using kfl::Value;
using Easer = time_testing::Time;

TEST_F(Easer, IdleAtFirst) {
  Value e = New("Easer");
  EXPECT_EQ(Show(Call(e, "get")), "0");
  // With the target still undefined there is nothing to reach, so this is true at once.
  EXPECT_EQ(Show(Call(e, "reached_target")), "true");
  EXPECT_EQ(Show(Call(e, "step")), "0");
  EXPECT_EQ(Show(Member(e, "state")), "0");
  EXPECT_EQ(Show(Member(e, "ease_weight")), "0.66");
}

TEST_F(Easer, AValueClosesTheSameShareOfTheGapEachStep) {
  Value e = New("Easer");
  EXPECT_EQ(Show(Call(e, "ease_to_value", {10.0})), "true");
  EXPECT_EQ(Show(Member(e, "state")), "2");
  // Weight 0.66 lies in the second half of the quadratic: u = 0.32, so a step covers (1 - 0.32 *
  // (0.32 - 2)) / 2 = 0.7688 of the gap, 0 to 7.688 and then 9.4654656.
  const double want[] = {7.688, 9.4654656, 9.87641564672, 9.9714272975, 9.9933939911};
  for (double w : want) EXPECT_NEAR(kfl::real(Call(e, "step")), w, 1e-9);
  // The gap of about 0.0066 is within 0.01, and an equal target skips the reset, so the state
  // stays 2.
  EXPECT_EQ(Show(Call(e, "ease_to_value", {10.0})), "false");
  EXPECT_EQ(Show(Member(e, "state")), "2");
  Call(e, "ease_to_value", {20.0});  // a new target: the value lands on the old one first
  EXPECT_EQ(Show(Member(e, "value")), "10");
  EXPECT_EQ(Show(Member(e, "target")), "20");
}

TEST_F(Easer, AnglesWrapBy359AndTakeTheShorterTurn) {
  Value e = New("Easer");
  Call(e, "ease_to_dir", {360.0});
  EXPECT_EQ(Show(Member(e, "target")), "1");
  Call(e, "ease_to_dir", {359.0});
  EXPECT_EQ(Show(Member(e, "target")), "0");
  EXPECT_EQ(Show(Member(e, "state")), "1");

  Value v = New("Easer");
  Call(v, "ease_to_value", {10.0});
  for (int i = 0; i < 6; ++i) Call(v, "step");
  Call(v, "ease_to_dir", {350.0});
  EXPECT_EQ(Show(Member(v, "value")), "10");
  // The shorter turn is -20: 10 - 20 * 0.7688 = -5.376, which wraps by 359 to 353.624.
  EXPECT_NEAR(kfl::real(Call(v, "step")), 353.624, 1e-9);
  for (int i = 0; i < 20 && Show(Member(v, "state")) == "1"; ++i) Call(v, "step");
  EXPECT_EQ(Show(Member(v, "state")), "0");  // reached: reset on the target
  EXPECT_EQ(Show(Member(v, "value")), "350");

  Value s = New("Easer");
  Call(s, "ease_to_dir", {S("90"), 0.5});
  // An int64 fails is_real just as the string does, so no reset runs and the weight of 0.5
  // survives.
  Call(s, "ease_to_dir", {kfl::int64(90)});
  EXPECT_EQ(Show(Member(s, "target")), "undefined");
  EXPECT_EQ(Show(Member(s, "state")), "0");
  EXPECT_EQ(Show(Member(s, "ease_weight")), "0.5");
}

TEST_F(Easer, SwingsAndTheQuadraticCurve) {
  // The swing reads current_time: hold the fixed clock at its start.
  GameClock_SetFixed(true);
  // The destructor releases the clock however the test body is left.
  struct Unfix {
    ~Unfix() { GameClock_SetFixed(false); }
  } unfix;
  Value e = New("Easer");
  Call(e, "ease_io", {0.0, 1.0, 2.0});
  EXPECT_EQ(Show(Member(e, "state")), "3");
  EXPECT_EQ(Show(Call(e, "step")), "0");
  // ease_io sets no target, so a swing counts as reached throughout.
  EXPECT_EQ(Show(Call(e, "reached_target")), "true");
  EXPECT_NEAR(kfl::real(Call(e, "ease_quad_io", {2.0, 12.0, 0.66})), 9.688, 1e-12);
  // 0.25 takes the first half: 10 / 2 * 0.5 * 0.5 = 1.25.
  EXPECT_EQ(Show(Call(e, "ease_quad_io", {0.0, 10.0, 0.25})), "1.25");
  // ease_angle leaves 360 as it is; the wrapping is done in step.
  EXPECT_EQ(Show(Call(e, "ease_angle", {350.0, 10.0, 0.5, true})), "360");
  Call(e, "reset");
  EXPECT_EQ(Show(Member(e, "ease_io_v1")), "-1");
  EXPECT_EQ(Show(Member(e, "state")), "0");
}

}  // namespace Easer_test
