// What runs on the clock in the game's own data file: the helpers that read current_time and
// the frame rate on the fixed clock (the sine easings at the times their swing starts and
// turns, and the bobbing offsets), and the day clock: its hours, phases and texts, its day
// count under step, and its dial drawn through the OpenGL device.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/scripts/time/GameStructsTestSupport.h"
#include "os/Timing.h"
#include "runner/loop/MainLoop.h"
#include "runtime/values/RValue.h"
#include "testing/GameRun.h"
#include "testing/MesaDrivers.h"

namespace Clock_test {

RValue Real(double d) {
  RValue v;
  RValue_SetReal(&v, d);
  return v;
}

// The fixed clock from 0 while the test runs.
struct FixedClock {
  FixedClock() { GameClock_SetFixed(true); }
  ~FixedClock() { GameClock_SetFixed(false); }
  // Advances to `ms` milliseconds at the frame rate (which divides them evenly in the tests).
  void To(double ms, double fps) {
    while (static_cast<double>(GameClock_Now()) < ms * 1000 - 1) GameClock_AdvanceFrame(fps);
    ASSERT_EQ(GameClock_Now() / 1000, static_cast<int64_t>(ms));
  }
};

TEST(HelperClock, SineEasingsAndBobbingOnTheClock) {
  CGameRun game(KF_GAME_DATA);
  ASSERT_TRUE(game.Loaded());
  ASSERT_EQ(MainLoop_TargetFrameRate(), 60);
  FixedClock clock;
  auto call = [&](const char* fn, std::vector<double> args) {
    std::vector<RValue> values;
    for (double a : args) values.push_back(Real(a));
    return game.Call(fn, values)->m_real;
  };
  // current_time 0: every swing at its start.
  EXPECT_EQ(call("kfl_Script_scr_ease_sin", {0, 10, 1}), 0);
  EXPECT_NEAR(call("kfl_Script_scr_ease_sin", {0, 10, 1, 3600}), 10, 1e-12);  // the offset shifts the swing
  EXPECT_NEAR(call("kfl_Script_scr_ease_sin_ext", {0, 0, 1}), -0.1, 1e-12);
  EXPECT_NEAR(call("kfl_Script_scr_ease_sin_ext", {5, 5, 1}), 5, 1e-12);
  EXPECT_NEAR(call("kfl_Script_scr_ease_sin_ext", {-2, -2, 1, 0, 3}), -3, 1e-12);
  EXPECT_NEAR(call("kfl_Script_scr_ease_sin_ext", {-1, 1, 1}), -1, 1e-12);
  EXPECT_EQ(call("kfl_Script_scr_float_up_and_down", {}), 0);
  EXPECT_NEAR(call("kfl_Script_scr_float_up_and_down_alt", {}), 5, 1e-12);

  // 1800 ms: a quarter of the 7200 ms swing at speed 1 and 60 frames a second.
  clock.To(1800, 60);
  EXPECT_NEAR(call("kfl_Script_scr_ease_sin", {0, 10, 1}), 5, 1e-9);
  EXPECT_NEAR(call("kfl_Script_scr_ease_sin_ext", {-1, 1, 1, 1}), 0.1, 1e-9);   // just past the middle
  EXPECT_NEAR(call("kfl_Script_scr_ease_sin_ext", {-1, 1, 1, -1}), -0.1, 1e-9);  // just before it
  EXPECT_NEAR(call("kfl_Script_scr_float_up_and_down", {}), std::fabs(std::sin(1.8) * 10), 1e-9);
  EXPECT_NEAR(call("kfl_Script_scr_float_up_and_down_alt", {0.02, 4}),
              (std::sin(1800 * 0.02 * 3.141592653589793 * 3.141592653589793 / 180) + 1) * 0.5 * 4, 1e-9);

  // 3600 ms: the turn; 7200 ms: back at the start.
  clock.To(3600, 60);
  EXPECT_NEAR(call("kfl_Script_scr_ease_sin", {0, 10, 1}), 10, 1e-9);
  EXPECT_NEAR(call("kfl_Script_scr_ease_sin", {4, 2, 1}), 2, 1e-9);
  EXPECT_NEAR(call("kfl_Script_scr_ease_sin", {0, 10, 2}), 0, 1e-9);  // twice as fast: a whole swing
  EXPECT_NEAR(call("kfl_Script_scr_ease_sin_ext", {-1, 1, 1}), 1, 1e-9);
  clock.To(7200, 60);
  EXPECT_NEAR(call("kfl_Script_scr_ease_sin", {0, 10, 1}), 0, 1e-9);
}

using kfl::Value;
using time_testing::GameStructs;

// The day clock with the game's dial (sprite 28, 32 pixels square) and hand (29).
class DayClock : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(game.Loaded());
    clock = s.New("Clock", {28.0, 29.0});
    s.SetGlobal("t_clock", clock);  // a root while frames run
  }
  Value At(double seconds) {
    s.SetMember(clock, "elapsed_time", seconds);
    return clock;
  }
  std::string Text(const char* method, std::vector<Value> args = {}) { return s.Show(s.Call(clock, method, args)); }

  time_testing::StructGame run{KF_GAME_DATA, {"-fixedclock"}};
  CGameRun& game = run.game;
  GameStructs& s = run.s;
  Value clock;
};

TEST_F(DayClock, ASpriteElementWithItsOwnMembers) {
  EXPECT_EQ(s.Show(s.Member(clock, "width")), "32");
  EXPECT_EQ(s.Show(s.Member(clock, "clock_radius")), "16");
  EXPECT_EQ(Text("get_clock_radius"), "16");
  EXPECT_EQ(s.Show(s.Member(clock, "animation_frame")), "0");
  EXPECT_EQ(Text("get_sprite"), "28");               // the sprite element's
  EXPECT_EQ(Text("get_height", {0.0, 2.0}), "64");   // the element base's
  EXPECT_EQ(s.Show(s.Member(s.Member(clock, "days"), "maximum")), "9999");
  EXPECT_EQ(s.Show(s.Builtin("instanceof", {clock})), "Clock");
}

TEST_F(DayClock, HoursPhasesAndTimeToSunrise) {
  struct Case {
    double seconds;
    const char *hour, *phase, *name, *to_sunrise;
  };
  const Case cases[] = {
      {0, "0", "0", "night", "11"},       {119.9, "11", "0", "night", "24"}, {120, "12", "11", "sunrise", "23"},
      {130, "13", "12", "day", "22"},     {239.9, "23", "12", "day", "12"},  {240, "0", "0", "night", "11"},
      {2400.5, "0", "0", "night", "11"},
  };
  for (const Case& c : cases) {
    At(c.seconds);
    const std::string what = "at " + std::to_string(c.seconds) + " s";
    EXPECT_EQ(Text("get_time"), c.hour) << what;
    EXPECT_EQ(Text("get_phase"), c.phase) << what;
    EXPECT_EQ(Text("get_phase_name"), c.name) << what;
    EXPECT_EQ(Text("get_time_to_sunrise"), c.to_sunrise) << what;
  }
  EXPECT_EQ(s.Member(clock, "elapsed_time").kind(), VALUE_REAL);
  EXPECT_EQ(s.Call(clock, "get_phase").kind(), VALUE_INT64);
  // Hours given: sunrise excludes its lower bound, the day its; fractions count.
  const std::pair<double, const char*> phases[] = {{11, "0"},    {11.5, "11"}, {12, "11"}, {12.5, "12"},
                                                   {23, "12"},   {23.5, "0"},  {-3, "0"}};
  for (auto [hour, phase] : phases) EXPECT_EQ(Text("get_phase", {hour}), phase) << hour;
  const std::pair<double, const char*> sunrise[] = {{0, "11"}, {10, "1"}, {10.6, "0"}, {11, "24"}, {12, "23"}, {23, "12"}};
  for (auto [hour, hours] : sunrise) EXPECT_EQ(Text("get_time_to_sunrise", {hour}), hours) << hour;
  EXPECT_EQ(Text("get_phase_name", {23.0}), "sunset");
  EXPECT_EQ(s.Error(clock, "get_phase_name", {5.0}), "ERROR Clock.get_phase_name: Unknown time phase provided: 5");
}

TEST_F(DayClock, RuntimeAsText) {
  const std::pair<double, const char*> cases[] = {
      {0, "00:00:00"},      {59.99, "00:00:59"},  {3599.5, "00:59:59"},   {3600, "01:00:00"},
      {3725, "01:02:05"},   {36005, "10:00:05"},  {360000, "100:00:00"},
  };
  for (auto [seconds, text] : cases) {
    At(seconds);
    EXPECT_EQ(Text("get_level_runtime_string"), text) << seconds;
  }
  EXPECT_EQ(Text("get_level_runtime"), "360000");
}

TEST_F(DayClock, StepCountsTheFrameTimeAndTheDaysAfterTheirLiteral) {
  ASSERT_TRUE(game.Step(1));
  s.Call(clock, "step");  // the last frame's delta_time
  const double first = kfl::real(s.Member(clock, "elapsed_time"));
  EXPECT_GT(first, 0);
  ASSERT_TRUE(game.Step(5));  // not stepped, the clock stands
  EXPECT_EQ(kfl::real(s.Member(clock, "elapsed_time")), first);
  s.Call(clock, "step");
  const double frame = kfl::real(s.Member(clock, "elapsed_time")) - first;

  At(240 - frame);
  s.Call(clock, "step");
  EXPECT_NEAR(kfl::real(s.Member(clock, "elapsed_time")), 240, 1e-9);
  EXPECT_EQ(Text("get_time"), "0");  // the hour wraps at 240 s exactly
  EXPECT_NEAR(s.Real(clock, "get_time_norm"), 0.9999999984, 1e-12);
  EXPECT_EQ(Text("get_days"), "0");
  At(240.00000038 - frame);
  s.Call(clock, "step");
  EXPECT_EQ(Text("get_days"), "0");
  At(240.00000039 - frame);
  s.Call(clock, "step");
  EXPECT_EQ(Text("get_days"), "1");
  At(1e9);
  s.Call(clock, "step");
  EXPECT_EQ(Text("get_days"), "9999");  // the Stat's maximum
}

TEST_F(DayClock, DebugTextOfSixLines) {
  At(125.5);
  EXPECT_EQ(Text("get_debug_text"),
            "\nTime phase: sunrise\nIn game time: 12\nLevel runtime: 00:02:05\nTime to sunrise: 23"
            "\nDays passed: 0\nNormalized time: 0.52");
}

// The dial at scale 2 drawn into a surface through the OpenGL device: its box from (8, 8), the
// hand from its centre (40, 40), 28 pixels long and 4 thick, pointing along +x at the start of
// the day and down the screen (angle 270) a quarter of the day later.
TEST(DayClockDrawn, HandTurnsAboutTheDialCentre) {
  time_testing::StructGame run(KF_GAME_DATA, {"-fixedclock", "-realgraphics"});
  ASSERT_TRUE(run.game.Loaded());
  GameStructs& s = run.s;
  Value clock = s.New("Clock", {28.0, 29.0});
  time_testing::Canvas canvas(s, 96);
  auto draw = [&](double seconds) {
    s.SetMember(clock, "elapsed_time", seconds);
    canvas.Draw([&] { s.Call(clock, "draw_gui_element", {8.0, 8.0, 2.0, 2.0}); });
  };
  // Red over 0x80 tells the light dial from the dark hand and the black background.
  auto light = [&](double x, double y) { return canvas.Red(x, y) > 0x80; };

  draw(0);
  EXPECT_EQ(canvas.Red(4, 4), 0);  // outside the dial's box
  EXPECT_TRUE(light(40, 20));
  EXPECT_TRUE(light(40, 60));
  EXPECT_FALSE(light(60, 40));  // the hand, to the right
  EXPECT_FALSE(light(50, 40));

  draw(60);
  EXPECT_TRUE(light(60, 40));
  EXPECT_FALSE(light(40, 60));  // the hand, down
  EXPECT_FALSE(light(40, 50));
  EXPECT_TRUE(light(20, 40));
}

}  // namespace Clock_test
