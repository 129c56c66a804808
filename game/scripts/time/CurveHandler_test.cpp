// The stepped curve player: a pass of 60 steps, the ends of looping, ping-pong and gradual
// resets, the one-shot callback, and its failures and debug text.
#include <gtest/gtest.h>

#include <string>

#include "game/scripts/time/TimeTestSupport.h"

namespace CurveHandler_test {

using containers_testing::S;
using kfl::Value;

// t_curve_done(): counts the calls of a callback
KFL_FN(kfl_Script_t_curve_done) {
  kfl::Frame f(code, self, other, result);
  ++containers_testing::PredicateCalls();
  return f.ret();
}

// t_curve_other(): a callback that must not run
KFL_FN(kfl_Script_t_curve_other) {
  kfl::Frame f(code, self, other, result);
  ADD_FAILURE() << "the second callback ran";
  return f.ret();
}

constexpr const char* kDefaultLine = "INFO CurveHandler.callback_default: No function set for this curve handler\n";

class CurveHandler : public time_testing::Curves {
 protected:
  void SetUp() override {
    Curves::SetUp();
    containers_testing::PredicateCalls() = 0;
  }
  // Steps while playing, at most `most` times: the steps taken, the console lines in `log`.
  int StepToTheEnd(const Value& c, int most, std::string* log = nullptr) {
    ::testing::internal::CaptureStdout();
    int steps = 0;
    while (steps < most && kfl::truthy(Member(c, "is_playing"))) {
      Call(c, "step");
      ++steps;
    }
    const std::string out = ::testing::internal::GetCapturedStdout();
    if (log) *log = out;
    return steps;
  }
  std::string Pos(const Value& c) { return Show(Member(c, "curve_pos")); }
};

TEST_F(CurveHandler, APassIsSixtyStepsAndEndsWithTheDefaultCallback) {
  Value c = New("CurveHandler", {0.0});
  EXPECT_EQ(Show(Member(c, "is_playing")), "true");
  EXPECT_EQ(Show(Member(c, "dir")), "1");
  EXPECT_EQ(Show(Member(c, "speed_duration_convert")), "1");
  std::string log;
  EXPECT_EQ(StepToTheEnd(c, 100, &log), 60);
  // Just under 1 counts as done; the clamp leaves it.
  EXPECT_NEAR(kfl::real(Member(c, "curve_pos")), 60 * 0.01666666666, 1e-14);
  EXPECT_LT(kfl::real(Member(c, "curve_pos")), 1);
  EXPECT_EQ(log, kDefaultLine);
  EXPECT_EQ(Show(Call(c, "is_done")), "true");

  // Played again without a reset: the first step passes 1, is clamped and ends again.
  EXPECT_EQ(Show(Call(c, "play")), "true");
  EXPECT_EQ(StepToTheEnd(c, 100, &log), 1);
  EXPECT_EQ(Pos(c), "1");
  EXPECT_EQ(log, kDefaultLine);

  // The duration changes nothing of the rate: a pass of 3 s is 60 steps as well.
  Value slow = New("CurveHandler", {0.0, 3.0});
  EXPECT_EQ(StepToTheEnd(slow, 100), 60);
  // With reset on stop it ends at exactly 0; a step of 2 counts twice.
  Value back = New("CurveHandler", {0.0, 1.0, false, false, true});
  Call(back, "step", {2.0});
  EXPECT_EQ(StepToTheEnd(back, 100), 58);
  EXPECT_EQ(Pos(back), "0");
}

TEST_F(CurveHandler, TheCallbackRunsOncePerPlay) {
  Value c = New("CurveHandler", {0.0, 1.0, false, false, false, true, false});
  EXPECT_EQ(Show(Member(c, "is_playing")), "false");
  Call(c, "step");  // idle: nothing moves
  EXPECT_EQ(Pos(c), "0");
  EXPECT_EQ(Show(Call(c, "play", {Predicate("curve_done")})), "true");
  EXPECT_EQ(Show(Call(c, "play", {Predicate("curve_other")})), "false");  // playing: the first callback stays
  std::string log;
  StepToTheEnd(c, 100, &log);
  EXPECT_EQ(containers_testing::PredicateCalls(), 1);
  EXPECT_EQ(log, "");
  Call(c, "reset");
  Call(c, "play");
  StepToTheEnd(c, 100, &log);
  EXPECT_EQ(containers_testing::PredicateCalls(), 1);
  EXPECT_EQ(log, kDefaultLine);
}

TEST_F(CurveHandler, LoopsWrapForwardAndHoldAtTheStartBackward) {
  Value c = New("CurveHandler", {0.0, 1.0, true});
  SetMember(c, "curve_pos", 0.99);
  ::testing::internal::CaptureStdout();
  Call(c, "step");  // past 1: the fraction
  EXPECT_NEAR(kfl::real(Member(c, "curve_pos")), 0.99 + 0.01666666666 - 1, 1e-12);
  EXPECT_EQ(Show(Member(c, "is_playing")), "true");
  SetMember(c, "curve_pos", 0.99998);
  Call(c, "step");
  Call(c, "reverse");
  for (int i = 0; i < 70; ++i) Call(c, "step");  // backward: never wraps to 1
  EXPECT_EQ(Pos(c), "0");
  EXPECT_EQ(Show(Member(c, "is_playing")), "true");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");

  // A pending stop ends at the next end, here the wrap.
  Call(c, "reverse");
  SetMember(c, "curve_pos", 0.99);
  EXPECT_EQ(Show(Call(c, "stop")), "true");
  EXPECT_EQ(Show(Member(c, "is_stopping")), "true");
  EXPECT_EQ(StepToTheEnd(c, 10), 1);
  EXPECT_NEAR(kfl::real(Member(c, "curve_pos")), 0.00666666666, 1e-12);
  EXPECT_EQ(Show(Member(c, "is_stopping")), "false");
  EXPECT_EQ(Show(Call(c, "stop")), "false");  // idle
}

TEST_F(CurveHandler, PingPongTurnsAtEachEndUntilStopped) {
  Value c = New("CurveHandler", {0.0, 1.0, true, true});
  ::testing::internal::CaptureStdout();
  for (int i = 0; i < 60; ++i) Call(c, "step");
  EXPECT_EQ(Show(Member(c, "dir")), "-1");
  for (int i = 0; i < 60; ++i) Call(c, "step");
  EXPECT_EQ(Show(Member(c, "dir")), "1");
  EXPECT_NEAR(kfl::real(Member(c, "curve_pos")), 0, 1e-12);
  EXPECT_EQ(Show(Member(c, "is_playing")), "true");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  Call(c, "stop");
  std::string log;
  EXPECT_EQ(StepToTheEnd(c, 100, &log), 60);
  EXPECT_EQ(Show(Member(c, "dir")), "-1");
  EXPECT_EQ(log, kDefaultLine);

  // Without looping ping-pong does nothing: the first end ends playback.
  Value once = New("CurveHandler", {0.0, 1.0, false, true});
  EXPECT_EQ(StepToTheEnd(once, 100), 60);
  EXPECT_EQ(Show(Member(once, "dir")), "1");
}

TEST_F(CurveHandler, AGradualResetOnStopEndsAtTheStart) {
  Value c = New("CurveHandler", {0.0, 1.0, false, false, true});
  SetMember(c, "curve_pos", 0.5);
  Call(c, "stop");
  EXPECT_EQ(Show(Member(c, "is_gradually_resetting")), "true");
  Call(c, "step", {5.0});  // the amount plays no part
  EXPECT_DOUBLE_EQ(kfl::real(Member(c, "curve_pos")), 0.5 * (1 - 0.01666666666));
  int expected = 1;
  for (double p = 0.5 * (1 - 0.01666666666); p > 0.00001; p *= 1 - 0.01666666666) ++expected;
  EXPECT_EQ(StepToTheEnd(c, 1000), expected);  // the step that finds it at the start ends it
  EXPECT_EQ(Pos(c), "0");
  EXPECT_EQ(Show(Member(c, "is_gradually_resetting")), "false");

  // Gradual reset off: the stop runs on to the end of the pass, then goes back to 0.
  Value hard = New("CurveHandler", {0.0, 1.0, false, false, true, false});
  SetMember(hard, "curve_pos", 0.5);
  Call(hard, "stop");
  EXPECT_EQ(StepToTheEnd(hard, 100), 30);
  EXPECT_EQ(Pos(hard), "0");
  SetMember(hard, "curve_pos", 0.25);
  EXPECT_EQ(Error(hard, "reset_gradual"), "ERROR CurveHandler.reset_gradual: Gradual reset is not enabled");
  EXPECT_EQ(Pos(hard), "0.25");
  EXPECT_EQ(Show(Member(hard, "is_gradually_resetting")), "false");

  // play() during a stop cancels it and the gradual reset, and takes the new callback.
  Value again = New("CurveHandler", {0.0, 1.0, true, false, true});
  SetMember(again, "curve_pos", 0.5);
  Call(again, "stop");
  EXPECT_EQ(Show(Call(again, "play", {Predicate("curve_done")})), "true");
  EXPECT_EQ(Show(Member(again, "is_stopping")), "false");
  EXPECT_EQ(Show(Member(again, "is_gradually_resetting")), "false");
  EXPECT_EQ(Pos(again), "0.5");
}

TEST_F(CurveHandler, ChannelsByIndexAndName) {
  Value c = New("CurveHandler", {1.0});
  SetMember(c, "curve_pos", 0.25);
  EXPECT_DOUBLE_EQ(kfl::real(Call(c, "get")), 0.5);
  EXPECT_DOUBLE_EQ(kfl::real(Call(c, "get", {S("z")})), 0.25);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(Show(Call(c, "get_curve_channels", {1.0})), "2");
  EXPECT_EQ(Show(Call(c, "get_curve_channels", {0.0})), "1");
  EXPECT_EQ(Show(Call(c, "get_curve_channels", {99.0})), "0");  // no such curve: no error, no loop
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "INFO CurveHandler: found 2 curve channels\nINFO CurveHandler: found 1 curve channels\n"
            "INFO CurveHandler: found 0 curve channels\n");
}

TEST_F(CurveHandler, AMissingCurve) {
  // As in the game, the built-in's own error comes first; recorded only, the handler's.
  EXPECT_EQ(NewError("CurveHandler", {99.0}), "animcurve_get() - specified curve not valid");
  h.SetErrorsThrow(false);
  EXPECT_EQ(NewError("CurveHandler", {99.0}), "ERROR CurveHandler: Provided animation curve does not exist");
}

TEST_F(CurveHandler, DebugText) {
  Value c = New("CurveHandler", {0.0, 1.2, true, false, false, true, false});
  EXPECT_EQ(Show(Call(c, "get_debug_text")),
            "\nIs playing: FALSE\nIs stopping: FALSE\nCurve pos: 0\nIs gradually resetting: FALSE"
            "\nIs looping: TRUE\nIs pingpong: FALSE\nDir: FORWARD\nDefault speed: 0.02");
  Call(c, "reverse");
  EXPECT_NE(Show(Call(c, "get_debug_text")).find("\nDir: BACKWARD\n"), std::string::npos);
  SetMember(c, "dir", Value());
  EXPECT_NE(Show(Call(c, "get_debug_text")).find("\nDir: BACKWARD\n"), std::string::npos);
}

}  // namespace CurveHandler_test
