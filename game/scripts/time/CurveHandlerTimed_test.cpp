// The timed curve player on the fixed clock: which completion of its timer each loop type and
// direction reads, the REVERSE_STOP shape, pausing, and its failures and debug text.
#include <gtest/gtest.h>

#include <string>

#include "game/scripts/time/TimeTestSupport.h"
#include "os/Timing.h"

namespace CurveHandlerTimed_test {

using containers_testing::S;
using kfl::Value;

class CurveHandlerTimed : public time_testing::Curves {
 protected:
  void SetUp() override {
    Curves::SetUp();
    GameClock_SetFixed(true);
  }
  void TearDown() override {
    GameClock_SetFixed(false);
    Curves::TearDown();
  }
  // current_time to `ms`, a millisecond at a time.
  void At(double ms) {
    while (static_cast<double>(GameClock_Now() / 1000) < ms) GameClock_AdvanceFrame(1000);
  }
  // The timer of `c` at completion `completion` of its duration, without moving the clock.
  void Completion(const Value& c, double completion) {
    Value timer = Member(c, "timer");
    Value now = Call(timer, "get_current_time");
    SetMember(timer, "start_time", kfl::real(now) - completion * kfl::real(Member(timer, "duration")));
  }
  double Position(const Value& c) { return kfl::real(Call(c, "calculate_position")); }
};

TEST_F(CurveHandlerTimed, DefaultsPlayOnceOverOneSecond) {
  At(1000);
  Value c = New("CurveHandlerTimed", {0.0});
  EXPECT_EQ(Show(Member(c, "loop_type")), "2");
  EXPECT_EQ(Show(Member(c, "is_reversed")), "false");
  EXPECT_EQ(Show(Call(c, "get_is_playing")), "true");
  EXPECT_EQ(Show(Member(Member(c, "timer"), "duration")), "1000");
  At(1250);
  EXPECT_DOUBLE_EQ(kfl::real(Call(c, "get_curve_value")), 0.25);
  EXPECT_EQ(Show(Call(c, "is_done")), "false");
  At(2000);
  EXPECT_DOUBLE_EQ(kfl::real(Call(c, "get_curve_value")), 1);
  At(2600);
  EXPECT_DOUBLE_EQ(kfl::real(Call(c, "get_curve_value")), 1);  // held at the end
  EXPECT_EQ(Show(Call(c, "is_done")), "true");
  // The position given: neither the timer nor the loop type counts.
  EXPECT_FLOAT_EQ(kfl::real(Call(c, "get_curve_value_for_position", {0.3})), 0.3f);  // in single precision
  Value swing = New("CurveHandlerTimed", {1.0});
  EXPECT_DOUBLE_EQ(kfl::real(Call(swing, "get_curve_value_for_position", {0.25, S("z")})), 0.25);
  EXPECT_DOUBLE_EQ(kfl::real(Call(swing, "get_curve_value_for_position", {0.25})), 0.5);
}

TEST_F(CurveHandlerTimed, EachLoopTypeAndDirectionReadsItsCompletion) {
  struct Case {
    Value type;
    bool reversed;
    double at_03, at_125;  // completion 0.3 and 1.25
  };
  const Case cases[] = {
      {0.0, false, 0.3, 0.25}, {0.0, true, 0.7, 0.75},  // LOOPED
      {1.0, false, 0.3, 0.75}, {1.0, true, 0.7, 0.25},  // PINGPONG
      {2.0, false, 0.3, 1},    {2.0, true, 0.7, 0},     // ONCE
      {3.0, false, 0.6, 0},    {3.0, true, 0.4, 1},     // REVERSE_STOP
      {kfl::int64(2), false, 0.3, 1},                   // an integer matches as the real does
  };
  for (const Case& k : cases) {
    Value c = New("CurveHandlerTimed", {0.0, 1.0, k.type, true, k.reversed});
    const std::string what = Show(k.type) + (k.reversed ? " reversed" : "");
    Completion(c, 0.3);
    EXPECT_NEAR(Position(c), k.at_03, 1e-12) << what;
    Completion(c, 1.25);
    EXPECT_NEAR(Position(c), k.at_125, 1e-12) << what;
  }
}

TEST_F(CurveHandlerTimed, ReverseStopRisesToHalfTimeAndFallsBack) {
  struct Case {
    double completion, forward, inverse;
  };
  const Case cases[] = {
      {0.25, 0.5, 0.5}, {0.5, 1, 0},    {0.75, 0.5, 0.5}, {1, 0, 1}, {1.5, 0, 1},
      {1 - 0.000005, 0, 1},                        // within the epsilon of the end
      {0.5 - 0.000005, 1.00001, -0.00001},         // within the epsilon of half time: the second branch
  };
  At(100);
  Value c = New("CurveHandlerTimed", {0.0, 1000.0, 3.0});
  for (const Case& k : cases) {
    Completion(c, k.completion);
    EXPECT_NEAR(kfl::real(Call(c, "get_position_reverse_stop")), k.forward, 1e-9) << k.completion;
    EXPECT_NEAR(kfl::real(Call(c, "get_position_reverse_stop_inv")), k.inverse, 1e-9) << k.completion;
  }
}

TEST_F(CurveHandlerTimed, DirectionFlipsAndPausesHoldThePosition) {
  At(1000);
  Value c = New("CurveHandlerTimed", {0.0, 1.0, 2.0, false});
  EXPECT_EQ(Show(Call(c, "get_is_playing")), "false");
  At(1500);
  EXPECT_DOUBLE_EQ(Position(c), 0);  // not started: the completion stands
  EXPECT_EQ(Show(Call(c, "play_curve")), "true");
  At(1800);
  EXPECT_DOUBLE_EQ(Position(c), 0.3);
  EXPECT_EQ(Show(Call(c, "set_direction")), "true");
  EXPECT_DOUBLE_EQ(Position(c), 0.7);  // the same completion read inversely
  EXPECT_EQ(Show(Call(c, "set_direction")), "false");
  EXPECT_DOUBLE_EQ(Position(c), 0.3);
  EXPECT_EQ(Show(Call(c, "pause")), "true");
  At(2500);
  EXPECT_DOUBLE_EQ(Position(c), 0.3);
  EXPECT_EQ(Show(Call(c, "get_debug_text")), "\nIs playing: FALSE\nCurve pos: 0.30\nCurve value: 0.30");
  Call(c, "play_curve");
  At(2700);
  EXPECT_DOUBLE_EQ(Position(c), 0.5);  // resumed where it stopped
  EXPECT_EQ(Show(Call(c, "toggle")), "true");
  EXPECT_EQ(Show(Call(c, "get_is_playing")), "false");
  Call(c, "reset");
  EXPECT_DOUBLE_EQ(Position(c), 0);

  Value looped = New("CurveHandlerTimed", {0.0, 1.0, 0.0});
  EXPECT_EQ(Show(Call(looped, "set_direction", {true})), "true");
  Completion(looped, 0.25);
  EXPECT_DOUBLE_EQ(Position(looped), 0.75);
}

TEST_F(CurveHandlerTimed, UnknownLoopTypesAndMissingCurves) {
  EXPECT_EQ(NewError("CurveHandlerTimed", {0.0, 1.0, 4.0}), "ERROR CurveHandlerTimer: Unknown loop type provided");
  Value c = New("CurveHandlerTimed", {0.0});
  SetMember(c, "loop_type", 7.0);
  EXPECT_EQ(Error(c, "set_direction", {true}), "ERROR CurveHandlerTimer: Unknown loop type provided");
  EXPECT_EQ(Show(Member(c, "is_reversed")), "true");  // changed before the throw
  Completion(c, 0.4);
  EXPECT_DOUBLE_EQ(Position(c), 0.4);  // the position method stays

  EXPECT_EQ(NewError("CurveHandlerTimed", {99.0}), "animcurve_get() - specified curve not valid");
  h.SetErrorsThrow(false);
  EXPECT_EQ(NewError("CurveHandlerTimed", {99.0}), "ERROR CurveHandlerTimed: Provided animation curve does not exist");
}

TEST_F(CurveHandlerTimed, ChannelsOfItsCurve) {
  Value c = New("CurveHandlerTimed", {1.0});
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(Show(Call(c, "get_curve_channels")), "2");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "INFO CurveHandlerTimed: found 2 curve channels\n");
}

}  // namespace CurveHandlerTimed_test
