// The timers of the "Timer" file: the wall-clock Timer read through a test clock, the
// frame-stepped TimerDelta, and the one-shot TimerTimeSource in the running game on the fixed
// clock.
#include <gtest/gtest.h>

#include <string>

#include "game/scripts/time/GameStructsTestSupport.h"
#include "game/scripts/time/TimeTestSupport.h"
#include "os/Timing.h"

namespace Timer_test {

using kfl::Value;

// t_clock(): the test clock, the global test_now
KFL_FN(kfl_Script_t_clock) {
  // Timers from OnClock call this through their get_current_time member, so a test moves time just
  // by writing test_now.
  kfl::Frame f(code, self, other, result);
  return f.ret(f.global("test_now"_v));
}

class Timer : public time_testing::Time {
 protected:
  // A timer on the test clock at `now`, started at `start`, `seconds` long.
  Value OnClock(double seconds, double start, double now) {
    // The length is in seconds, while start and now are in milliseconds: OnClock(3, 12000, 13200)
    // is a 3000 ms timer with 1200 ms passed. The clock and the start are set after construction,
    // so whatever start_time the constructor took is overwritten.
    Value t = New("Timer", {seconds});
    SetMember(t, "get_current_time", Predicate("clock"));
    SetMember(t, "start_time", start);
    SetGlobal("test_now", now);
    return t;
  }
  // For results that arithmetic may round, such as 1 - 0.4; the tests that compare through Show
  // need the exact text instead.
  double Real(const Value& object, const char* method, std::vector<Value> args = {}) {
    return kfl::real(Call(object, method, std::move(args)));
  }
};

TEST_F(Timer, DebugTextOfTheWorkedExample) {
  Value t = OnClock(3, 12000, 13200);
  // The completion is 1200 / 3000 = 0.40. The seconds in brackets are rounded to whole ones, not
  // cut off: 1800 ms reads as 2s, while 1200 ms reads as 1s.
  EXPECT_EQ(Show(Call(t, "get_debug_text")),
            "\nStart time: 12000ms (12s)\nDuration: 3000ms (3s)\nCurrent time: 13200ms (13s)"
            "\nEnd time: 15000ms (15s)\nIs done: FALSE\nCompletion norm: 0.40\nCompletion: 0.40"
            "\nCompletion inv: 0.60\nCompletion pingpong: 0.40\nTime passed: 1200ms (1s)"
            "\nTime remaining: 1800ms (2s)");
}

TEST_F(Timer, CompletionShapes) {
  struct Case {
    double passed;
    double completion, norm, norm_inv, looped, looped_inv, pingpong, time_looped;
  };
  // The duration is 1000 ms throughout. Norm is capped at 1 and looped is the remainder, so at
  // exactly one duration looped falls back to 0 while pingpong stands at its peak of 1. A negative
  // remainder keeps its sign, which makes the inverses exceed 1: 1 - (-0.25) = 1.25.
  const Case cases[] = {
      {2500, 2.5, 1, 0, 0.5, 0.5, 0.5, 500},  // two and a half durations
      {1000, 1, 1, 0, 0, 1, 1, 0},            // exactly one
      {400, 0.4, 0.4, 0.6, 0.4, 0.6, 0.4, 400},
      {-250, -0.25, -0.25, 1.25, -0.25, 1.25, -0.25, -250},  // before the start: no lower clamp
  };
  for (const Case& c : cases) {
    // Starting at 5000 leaves room for a clock before the start: -250 passed puts test_now at
    // 4750.
    Value t = OnClock(1, 5000, 5000 + c.passed);
    const std::string what = "passed " + std::to_string(c.passed);
    EXPECT_DOUBLE_EQ(Real(t, "get_completion"), c.completion) << what;
    EXPECT_DOUBLE_EQ(Real(t, "get_completion_norm"), c.norm) << what;
    EXPECT_DOUBLE_EQ(Real(t, "get_completion_norm_inv"), c.norm_inv) << what;
    EXPECT_DOUBLE_EQ(Real(t, "get_completion_looped"), c.looped) << what;
    EXPECT_DOUBLE_EQ(Real(t, "get_completion_looped_inv"), c.looped_inv) << what;
    EXPECT_DOUBLE_EQ(Real(t, "get_completion_pingpong"), c.pingpong) << what;
    EXPECT_DOUBLE_EQ(Real(t, "get_completion_pingpong_inv"), 1 - c.pingpong) << what;
    EXPECT_DOUBLE_EQ(Real(t, "get_time_looped"), c.time_looped) << what;
    // With true as its argument the method answers in seconds, so 500 ms becomes 0.5.
    EXPECT_DOUBLE_EQ(Real(t, "get_time_looped", {true}), c.time_looped * 0.001) << what;
  }
}

TEST_F(Timer, DoneWithinTheEpsilonAndMovedByItsMethods) {
  Value t = OnClock(2, 1000, 3000);
  EXPECT_EQ(Show(Call(t, "is_done")), "true");
  // A clock 0.000005 ms short of the end still counts as done, but one a whole millisecond short
  // does not.
  SetGlobal("test_now", 3000 - 0.000005);
  EXPECT_EQ(Show(Call(t, "is_done")), "true");
  SetGlobal("test_now", 2999);
  EXPECT_EQ(Show(Call(t, "is_done")), "false");
  EXPECT_DOUBLE_EQ(Real(t, "get_time_remaining"), 1);
  EXPECT_DOUBLE_EQ(Real(t, "get_end_time"), 3000);

  // The argument is in seconds: 2999 - 1000 = 1999 ms had passed, and taking 1000 away leaves 999.
  Call(t, "add_time", {-1.0});  // a second taken away
  EXPECT_DOUBLE_EQ(Real(t, "get_time_passed"), 999);
  // The time passed grows by the full duration, 999 + 2000 = 2999; it is not merely set to the
  // duration, so is_done holds with time to spare.
  Call(t, "force_done");
  EXPECT_DOUBLE_EQ(Real(t, "get_time_passed"), 2999);
  EXPECT_EQ(Show(Call(t, "is_done")), "true");
  // A reset starts the timer again at the present reading of the clock, 2999, not at its first
  // start of 1000.
  Call(t, "reset");
  EXPECT_DOUBLE_EQ(kfl::real(Member(t, "start_time")), 2999);
  Call(t, "set_duration", {0.5});
  EXPECT_DOUBLE_EQ(kfl::real(Member(t, "duration")), 500);
}

TEST_F(Timer, ZeroDurationAndFramesAtSixtyASecond) {
  // These timers keep their own clock. It is fixed before they are made, so no time goes by
  // between the construction and the GameClock_Now it is compared with below.
  GameClock_SetFixed(true);
  Value zero = New("Timer", {0.0});
  EXPECT_EQ(Show(Call(zero, "is_done")), "true");
  EXPECT_DOUBLE_EQ(Real(zero, "get_completion_norm"), 1);  // NaN or +inf: min keeps 1

  Value t = New("Timer", {2.0});
  EXPECT_EQ(Show(Member(t, "duration")), "2000");
  EXPECT_DOUBLE_EQ(kfl::real(Member(t, "start_time")), static_cast<double>(GameClock_Now() / 1000));
  EXPECT_EQ(Show(Call(t, "is_done")), "false");
  Call(t, "set_duration_frames", {60.0});
  // The frame length in use is slightly short of 1000 / 60 ms: 60 * 16.66666666 = 999.9999996. The
  // text comparison pins that value, where a rounded 1000 would fail.
  EXPECT_EQ(Show(Member(t, "duration")), "999.9999996");
  // The fixed clock is global state. The checks above are all EXPECTs, so this line is reached
  // even when one of them fails.
  GameClock_SetFixed(false);
}

TEST_F(Timer, DurationOfZeroCannotTakeARemainder) {
  Value t = OnClock(0, 100, 200);
  // A zero duration is done at once and has a completion norm of 1, as the test above shows, but
  // the looped time divides by it and raises a script error.
  EXPECT_EQ(Error(t, "get_time_looped"), "unable to mod by 0");
}

// The fixed clock, from 0 and moved a millisecond at a time: current_time in milliseconds.
class PausableClock : public time_testing::Time {
 protected:
  void SetUp() override {
    // The base fixture is set up before the clock is fixed, and TearDown undoes the two in the
    // reverse order.
    Time::SetUp();
    GameClock_SetFixed(true);
  }
  void TearDown() override {
    GameClock_SetFixed(false);
    Time::TearDown();
  }
  // Moves the clock forward only: a time already reached leaves it alone, so the times within one
  // test must ascend.
  void At(double ms) {
    while (static_cast<double>(GameClock_Now() / 1000) < ms) GameClock_AdvanceFrame(1000);
  }
};

// The player runs on a clock that leaves out its pauses: 3000 to 5000 (2000 ms) and 7000 to 10000
// (3000 ms). At 11000 it therefore reads 6000, of which 5000 lie after its start at 1000, and 5000
// / 20000 gives a completion of 0.25.
TEST_F(PausableClock, TwoPausesAddUp) {
  At(1000);
  Value t = New("TimerPlayer", {20.0});
  EXPECT_EQ(Show(Member(t, "start_time")), "1000");
  At(3000);
  EXPECT_EQ(Show(Call(t, "stop")), "true");
  // The answer tells whether the call changed anything, so stopping a stopped player gives false,
  // as does starting a running one below.
  EXPECT_EQ(Show(Call(t, "stop")), "false");
  EXPECT_EQ(Show(Member(t, "time_of_last_pause")), "3000");
  At(5000);
  EXPECT_EQ(Show(Call(t, "get_time_remaining")), "18000");  // stands while stopped
  // Unlike the time remaining, this goes on through the pause: 5000 - 1000 = 4000.
  EXPECT_EQ(Show(Call(t, "get_time_since", {Member(t, "start_time")})), "4000");
  EXPECT_EQ(Show(Call(t, "start")), "true");
  EXPECT_EQ(Show(Call(t, "start")), "false");
  EXPECT_EQ(Show(Member(t, "time_since_pause")), "2000");
  At(7000);
  EXPECT_EQ(Show(Call(t, "toggle")), "true");
  // The pause is noted on the player's own clock: 7000 less the 2000 already paused.
  EXPECT_EQ(Show(Member(t, "time_of_last_pause")), "5000");
  At(10000);
  EXPECT_EQ(Show(Call(t, "toggle")), "true");
  // Despite its name this member holds the sum of all pauses, 2000 + 3000.
  EXPECT_EQ(Show(Member(t, "time_since_pause")), "5000");
  At(11000);
  EXPECT_EQ(Show(Call(t, "get_current_time")), "6000");
  EXPECT_EQ(Show(Call(t, "get_time_passed")), "5000");
  EXPECT_EQ(Show(Call(t, "get_completion")), "0.25");
}

TEST_F(PausableClock, PlayersWithoutADurationNeverEnd) {
  At(1000);
  // A zero duration means endless here, whereas the plain Timer with zero is done from the
  // beginning.
  Value zero = New("TimerPlayer", {0.0});
  Value none = New("TimerPlayer");
  // The default length is -1 second. Completion is still divided by it, which gives 3000 / -1000 =
  // -3 at 4000.
  EXPECT_EQ(Show(Member(none, "duration")), "-1000");
  EXPECT_EQ(Show(Member(none, "is_playing")), "true");
  // The second argument false creates the player stopped, so the 3000 ms until its start do not
  // count and its two seconds run from 4000 to 6000.
  Value stopped = New("TimerPlayer", {2.0, false});
  At(4000);
  EXPECT_EQ(Show(Call(zero, "is_done")), "false");
  EXPECT_EQ(Show(Call(none, "is_done")), "false");
  EXPECT_EQ(Show(Call(none, "get_completion")), "-3");
  EXPECT_EQ(Show(Call(stopped, "get_time_passed")), "0");
  Call(stopped, "start");
  At(5000);
  EXPECT_EQ(Show(Call(stopped, "is_done")), "false");
  At(6000);
  EXPECT_EQ(Show(Call(stopped, "is_done")), "true");
}

TEST_F(PausableClock, CounterIsAStopwatch) {
  At(65432);
  Value c = New("TimerCounter");
  // The current time is the clock's reading, not the time since the counter was made; that is
  // get_time_passed.
  EXPECT_EQ(Show(Call(c, "get_current_time")), "65432");
  EXPECT_EQ(Show(Call(c, "get_current_time_seconds")), "65.432");
  Call(c, "stop");
  At(70432);
  Call(c, "start");
  At(71432);
  // Of the 6000 ms since construction, the 5000 between stop and start are left out.
  EXPECT_EQ(Show(Call(c, "get_time_passed")), "1000");
  EXPECT_EQ(Show(Call(c, "get_time_passed_seconds")), "1");
  Call(c, "reset");
  EXPECT_EQ(Show(Call(c, "get_time_passed")), "0");
}

using TimerDelta = time_testing::Time;

TEST_F(TimerDelta, ConstructionFlags) {
  struct Case {
    std::vector<Value> args;
    const char* elapsed;
    const char* playing;
  };
  // The arguments are the length in seconds, whether it runs and whether it is already done; the
  // duration is kept in microseconds. Undefined flags count as false.
  const Case cases[] = {
      {{2.0}, "0", "false"},
      {{2.0, true}, "0", "true"},
      {{2.0, true, true}, "2000000", "false"},  // done wins
      {{2.0, false, true}, "2000000", "false"},
      {{2.0, Value(), Value()}, "0", "false"},
  };
  for (const Case& c : cases) {
    Value t = New("TimerDelta", c.args);
    EXPECT_EQ(Show(Member(t, "duration")), "2000000");
    EXPECT_EQ(Show(Member(t, "elapsed_time")), c.elapsed);
    EXPECT_EQ(Show(Call(t, "is_running")), c.playing);
  }
}

TEST_F(TimerDelta, StartRestartAndTheEnd) {
  Value done = New("TimerDelta", {2.0, true, true});
  // A finished timer ignores start; only restart, which puts the elapsed time back to 0, sets it
  // running again.
  Call(done, "start");
  EXPECT_EQ(Show(Call(done, "is_running")), "false");
  Call(done, "restart");
  EXPECT_EQ(Show(Call(done, "is_running")), "true");
  EXPECT_EQ(Show(Member(done, "elapsed_time")), "0");

  Value zero = New("TimerDelta", {0.0});
  EXPECT_EQ(Show(Call(zero, "is_done")), "true");
  Call(zero, "start");
  EXPECT_EQ(Show(Call(zero, "is_running")), "false");
  // Restart does not look at whether the timer is done, so a zero-length one does run until its
  // first step.
  Call(zero, "restart");
  Call(zero, "step");  // reaches the end at once and stops
  EXPECT_EQ(Show(Call(zero, "is_running")), "false");

  Value t = New("TimerDelta", {2.0, true});
  // The elapsed time is written directly, without stepping. The remaining time stops at 0 but the
  // percentage is not capped: 2500000 / 2000000 is 125.
  SetMember(t, "elapsed_time", 2500000.0);  // one frame past the end
  EXPECT_EQ(Show(Call(t, "get_time_remaining")), "0");
  EXPECT_EQ(Show(Call(t, "get_percentage_complete")), "125");
  Call(t, "stop");
  EXPECT_EQ(Show(Call(t, "is_running")), "false");
  Call(t, "reset");
  EXPECT_EQ(Show(Member(t, "elapsed_time")), "0");
  Call(t, "set_duration", {3.0});
  EXPECT_EQ(Show(Member(t, "duration")), "3000000");
}

TEST_F(TimerDelta, DebugText) {
  Value t = New("TimerDelta", {2.0});
  SetMember(t, "elapsed_time", 1500000.0);
  // Fractions of a second are shown with two decimals, whole seconds with none, as the second text
  // shows.
  EXPECT_EQ(Show(Call(t, "get_debug_text")), "\nElapsed Time: 1.50s\nTime remaining: 0.50s");
  SetMember(t, "elapsed_time", 2000000.0);
  EXPECT_EQ(Show(Call(t, "get_debug_text")), "\nElapsed Time: 2s\nTime remaining: 0s");
}

// Half a second is 30 frames of the fixed clock at 60 a second.
TEST(TimerTimeSource, CompletesOnceItsPeriodHasRunAndGoesWithItsCleanUp) {
  time_testing::StructGame run(KF_GAME_DATA, {"-fixedclock"});
  ASSERT_TRUE(run.game.Loaded());
  CGameRun& game = run.game;
  time_testing::GameStructs& s = run.s;
  Value t = s.New("TimerTimeSource", {0.5});
  Value idle = s.New("TimerTimeSource", {0.5});
  s.SetGlobal("t_timer", t);  // roots while frames run
  s.SetGlobal("t_idle", idle);
  EXPECT_EQ(s.Show(s.Member(t, "duration_seconds")), "0.5");
  EXPECT_EQ(s.Member(t, "default_params_array").raw()->m_pArray,
            s.Member(idle, "default_params_array").raw()->m_pArray);  // one array for all
  EXPECT_EQ(s.Show(s.Member(t, "default_params_array")), "[]");
  // Parent 1 is also the default parent of scr_time_source_pause and scr_time_source_unpause, so
  // those reach this timer's source when called without arguments.
  EXPECT_EQ(s.Show(s.Builtin("time_source_get_parent", {s.Member(t, "ts")})), "1");

  s.Call(t, "start");
  // After 25 of the 30 frames the completion is still 0: it is no running fraction, and turns 1
  // only once the period has run out.
  ASSERT_TRUE(game.Step(25));
  EXPECT_EQ(s.Show(s.Call(t, "get_completion")), "0");
  ASSERT_TRUE(game.Step(10));
  EXPECT_EQ(s.Show(s.Call(t, "get_completion")), "1");
  EXPECT_EQ(s.Show(s.Call(idle, "get_completion")), "0");  // never started
  s.Call(idle, "start");
  ASSERT_TRUE(game.Step(10));
  s.Call(idle, "stop");
  // With the 10 frames before the stop this makes 50, well past the 30 it would have needed had it
  // kept running.
  ASSERT_TRUE(game.Step(40));
  EXPECT_EQ(s.Show(s.Call(idle, "get_completion")), "0");  // stopped before its end

  s.Call(t, "cleanup");
  EXPECT_EQ(s.Show(s.Builtin("time_source_exists", {s.Member(t, "ts")})), "false");
  // The game must also run on after the source has been destroyed.
  ASSERT_TRUE(game.Step(2));
}

}  // namespace Timer_test
