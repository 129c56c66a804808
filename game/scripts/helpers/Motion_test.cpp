// Springs, turning and wobble on instances of the game: the velocity changes the springs make,
// the flags that default by the argument count, the limited turn and the wobble's scales.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/scripts/helpers/InstanceTestSupport.h"

namespace Motion_test {

using instance_testing::Bool;
using instance_testing::Instances;
using instance_testing::Real;
using instance_testing::Undefined;

enum Flag { No, Yes, Undef };
// Undef passes an argument that holds undefined, which is not the same as leaving the argument
// out.
RValue FlagValue(Flag f) { return f == Undef ? Undefined() : Bool(f == Yes); }

using Springs = Instances;

// The total change is half the distance beyond the rest length of 10, and each instance takes the
// other's share of the combined mass. At distance 20 the total is 5: equal masses get 2.5 each,
// while masses 3 and 1 get 5 * 1/4 = 1.25 and 5 * 3/4 = 3.75. A positive change moves the first
// toward the second, and compression reverses the signs.
TEST_F(Springs, TwoInstancesShareTheChangeByTheirMasses) {
  struct Case {
    const char* what;
    double bx, by, massA, massB;
    // A flag left out counts as yes, but one passed as undefined counts as no. Push matters only
    // when compressed and pull only when stretched, so {No} still lets a stretched spring act.
    std::vector<Flag> flags;  // push, pull as passed
    bool answer;
    double dax, day, dbx, dby;  // velocity changes
  };
  const Case cases[] = {
      {"stretched", 20, 0, 1, 1, {}, true, 2.5, 0, -2.5, 0},
      {"compressed", 5, 0, 1, 1, {}, true, -1.25, 0, 1.25, 0},
      {"stretched along y", 0, 20, 1, 1, {}, true, 0, 2.5, 0, -2.5},
      {"compressed, no push", 5, 0, 1, 1, {No}, false, 0, 0, 0, 0},
      {"stretched, no pull", 20, 0, 1, 1, {Yes, No}, false, 0, 0, 0, 0},
      {"compressed, push undefined", 5, 0, 1, 1, {Undef}, false, 0, 0, 0, 0},
      {"stretched, pull undefined", 20, 0, 1, 1, {Yes, Undef}, false, 0, 0, 0, 0},
      {"stretched, only push given", 20, 0, 1, 1, {No}, true, 2.5, 0, -2.5, 0},
      {"at rest", 10, 0, 1, 1, {}, false, 0, 0, 0, 0},
      {"within the epsilon of rest", 10, 0.001, 1, 1, {}, false, 0, 0, 0, 0},
      {"same place", 0, 0, 1, 1, {}, false, 0, 0, 0, 0},
      {"the lighter moves more", 20, 0, 3, 1, {}, true, 1.25, 0, -3.75, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const double a = Make(0, 0), b = Make(c.bx, c.by);
    Set(a, "mass", c.massA);
    Set(b, "mass", c.massB);
    // The starting velocities are not zero and all differ, so a helper that overwrote a component
    // instead of adding to it, or mixed up the axes, would fail.
    SetVelocity(a, 1, 2);
    SetVelocity(b, 3, 4);
    std::vector<RValue> args = {Real(a), Real(b), Real(10), Real(1)};
    for (Flag fl : c.flags) args.push_back(FlagValue(fl));
    EXPECT_EQ(CallNum("kfl_Script_scr_spring", std::move(args)), c.answer ? 1 : 0);
    EXPECT_DOUBLE_EQ(Velocity(a, "x"), 1 + c.dax);
    EXPECT_DOUBLE_EQ(Velocity(a, "y"), 2 + c.day);
    EXPECT_DOUBLE_EQ(Velocity(b, "x"), 3 + c.dbx);
    EXPECT_DOUBLE_EQ(Velocity(b, "y"), 4 + c.dby);
    // Positions stay; the owners' movement applies the velocities.
    EXPECT_EQ(GetNum(b, "x"), c.bx);  // exact in single precision
    game.Builtin("instance_destroy", {Real(a)});
    game.Builtin("instance_destroy", {Real(b)});
  }
}

// With no velocity set on either instance, these calls show that the answer false is reached
// before any velocity is needed. Noone and a destroyed instance, on either side, end the same way.
TEST_F(Springs, AnswerFalseNeedsNoVelocityAndNoInstance) {
  const double a = Make(0, 0), b = Make(5, 0);  // neither has mass or velocity
  EXPECT_EQ(CallNum("kfl_Script_scr_spring", {Real(a), Real(b), Real(10), Real(1), Bool(false)}), 0);
  EXPECT_EQ(CallNum("kfl_Script_scr_spring", {Real(a), Real(-4), Real(10), Real(1)}), 0);
  game.Builtin("instance_destroy", {Real(b)});
  EXPECT_EQ(CallNum("kfl_Script_scr_spring", {Real(a), Real(b), Real(10), Real(1)}), 0);
  EXPECT_EQ(CallNum("kfl_Script_scr_spring", {Real(b), Real(a), Real(10), Real(1)}), 0);
  EXPECT_EQ(CallNum("kfl_Script_scr_spring_to_point", {Real(a), Real(5), Real(0), Real(10), Real(1), Bool(false)}), 0);
}

// Here nothing is halved or shared: at distance 20 with rest length 10 the instance gets all 10,
// and at distance 5 it gets -5, away from the point.
TEST_F(Springs, ToAPointTheWholeChangeGoesToTheInstance) {
  struct Case {
    const char* what;
    double px, py;
    std::vector<Flag> flags;
    bool answer;
    double dvx, dvy;
  };
  const Case cases[] = {
      {"stretched, flags by count", 20, 0, {}, true, 10, 0},
      {"compressed", 5, 0, {}, true, -5, 0},
      {"stretched along y", 0, -20, {}, true, 0, -10},
      {"compressed, no push", 5, 0, {No}, false, 0, 0},
      {"stretched, no pull", 20, 0, {Yes, No}, false, 0, 0},
      {"stretched, pull undefined", 20, 0, {Yes, Undef}, false, 0, 0},
      {"at rest", 10, 0, {}, false, 0, 0},
      {"at the point", 0, 0, {}, false, 0, 0},
  };
  const double inst = Make(0, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The instance is reused, so its velocity is set back for each row; otherwise the changes
    // would add up.
    SetVelocity(inst, 1, 2);
    std::vector<RValue> args = {Real(inst), Real(c.px), Real(c.py), Real(10), Real(1)};
    for (Flag fl : c.flags) args.push_back(FlagValue(fl));
    EXPECT_EQ(CallNum("kfl_Script_scr_spring_to_point", std::move(args)), c.answer ? 1 : 0);
    EXPECT_DOUBLE_EQ(Velocity(inst, "x"), 1 + c.dvx);
    EXPECT_DOUBLE_EQ(Velocity(inst, "y"), 2 + c.dvy);
  }
}

TEST_F(Instances, TurnStepsTowardTheTargetAndSettlesOnIt) {
  struct Step {
    // A negative value keeps the angle left by the row before, so the order of the rows matters.
    double angleBefore;  // set first when not negative
    double target, step;
    double angleAfter;
    bool answer;
  };
  // The answer judges the angle before the step: 85 reaches 90 and still answers false, and only
  // the next call, starting at 90, answers true. Starting one degree off, at 349 for a target of
  // 350, already counts as there.
  const Step steps[] = {
      {80, 90, 5, 85, false},   {-1, 90, 5, 90, false},  {-1, 90, 5, 90, true},
      {359.5, 10, 30, 10, false},  // wrapped into [0, 359) first: 0.5
      {10, 350, 5, 5, false},      // the shorter way round
      {5, 350, 30, -10, false},    // stored as turned: below 0
      {-1, 350, 30, 350, true},    // -10 wraps to 349 first
      {359, 0, 5, 0, true},        // 359 wraps to 0
  };
  const double inst = Make(0, 0);
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << s.angleBefore << " -> " << s.target);
    if (s.angleBefore >= 0) Set(inst, "image_angle", s.angleBefore);
    EXPECT_EQ(CallNum("kfl_Script_scr_turn", {Real(s.target), Real(s.step)}, inst), s.answer ? 1 : 0);
    EXPECT_NEAR(GetNum(inst, "image_angle"), s.angleAfter, 1e-4);
  }
}

TEST_F(Instances, WobbleDecaysToItsFloorAndSwingsTheScales) {
  struct Case {
    double wobble, fric, minWobble, speed, rot, amount;
    double wobbleAfter, rotAfter, xscale, yscale;
  };
  // In the first row wobble falls to 1 * 0.5 = 0.5, and the rotation grows by 10 * (1 + 0.5) = 15.
  // The swing is 0.5 * 0.2 = 0.1, so the x scale is 1 - 0.1 * 0.25882, the sine of 15 degrees. In
  // the last row the swing is 0, yet the rotation still advances by 10, to 360 without wrapping.
  const Case cases[] = {
      {1, 0.5, 0, 10, 0, 0.2, 0.5, 15, 0.97412, 1.09659},
      {0.1, 0.5, 0.2, 10, 0, 0.2, 0.2, 12, 1 - 0.04 * 0.20791, 1 + 0.04 * 0.95106},  // the floor
      {0, 0.5, 0, 10, 350, 0.2, 0, 360, 1, 1},                                      // at rest
  };
  const double inst = Make(0, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "wobble " << c.wobble << " floor " << c.minWobble);
    // The script changes wobble and wobblerot on the instance, so each row sets all its inputs
    // again.
    Set(inst, "wobble", c.wobble);
    Set(inst, "wobble_fric", c.fric);
    Set(inst, "min_wobble", c.minWobble);
    Set(inst, "wobble_speed", c.speed);
    Set(inst, "wobblerot", c.rot);
    Set(inst, "wobble_amt", c.amount);
    // The mask keeps only the kind bits, so other bits stored beside them cannot upset the
    // comparison.
    EXPECT_EQ(Call("kfl_Script_scr_handle_wobble", {}, inst)->m_kind & kKindMask, static_cast<uint32_t>(VALUE_UNDEFINED));
    EXPECT_DOUBLE_EQ(GetNum(inst, "wobble"), c.wobbleAfter);
    EXPECT_DOUBLE_EQ(GetNum(inst, "wobblerot"), c.rotAfter);
    EXPECT_NEAR(GetNum(inst, "image_xscale"), c.xscale, 1e-4);
    EXPECT_NEAR(GetNum(inst, "image_yscale"), c.yscale, 1e-4);
  }
}

}  // namespace Motion_test
