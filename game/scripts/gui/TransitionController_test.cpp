// The screen transition: how many updates each type takes to its callback and to its end,
// with and without a delay, the refusals while one runs (from its own callback too), the debug
// text; and the cover as the back buffer shows it over a red scene, drawn in Draw GUI through
// the game's own transition shader at a few radii.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "game/scripts/foundation/enums.h"
#include "game/scripts/time/GameStructsTestSupport.h"
#include "game/testing/GameFile.h"
#include "game/testing/Pictures.h"
#include "testing/MesaDrivers.h"

namespace TransitionController_test {

using kfl::Value;
using time_testing::GameStructs;
namespace Transition = kfl::enums::TransitionState;

// What the callbacks saw: their calls, and what a play_transition from inside one answered.
int& Calls() {
  static int calls = 0;
  return calls;
}
std::string& Again() {
  static std::string again;
  return again;
}

// t_transition_after(): counts
KFL_FN(kfl_Script_t_transition_after) {
  kfl::Frame f(code, self, other, result);
  ++Calls();
  return f.ret();
}
// t_transition_again(): counts, and asks the global controller for another transition
KFL_FN(kfl_Script_t_transition_again) {
  kfl::Frame f(code, self, other, result);
  ++Calls();
  Value answer = f.call_on(f.global("t_transition"_v), "play_transition"_v, Transition::OPEN);
  Again() = kfl::truthy(answer) ? "true" : "false";
  return f.ret();
}

class TransitionController : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(run.game.Loaded());
    Calls() = 0;
  }
  static Value Callback(ScriptFunction function) {
    Value out;
    MakeMethodValue(out.raw(), function, nullptr);
    return out;
  }
  std::string Text(const Value& t) { return s.Show(s.Call(t, "get_debug_text")); }
  std::string Logged(const Value& t, std::vector<Value> args, Value* answer) {
    testing::internal::CaptureStdout();
    *answer = s.Call(t, "play_transition", std::move(args));
    return testing::internal::GetCapturedStdout();
  }

  time_testing::StructGame run{KF_GAME_DATA};
  GameStructs& s = run.s;
};

TEST_F(TransitionController, UpdatesToTheCallbackAndToTheEnd) {
  struct Case {
    Value type, delay;
    int callback, done;  // the update that runs the callback, the first that returns true
  };
  const Case cases[] = {
      {Transition::CLOSE, 0.0, 71, 72},    {Transition::OPEN, 0.0, 38, 39},    {Transition::CLOSE_HOLD, 0.0, 191, 192},  {Transition::OPEN_HOLD, 0.0, 158, 159},
      {Transition::CLOSE, 30.0, 101, 102}, {Transition::OPEN, 12.0, 50, 51},   {Transition::CLOSE_HOLD, 30.0, 221, 222}, {Transition::OPEN_HOLD, 1.0, 159, 160},
      {Value(), Value(), 71, 72},  // CLOSE and no delay when left out
      {kfl::int64(Transition::OPEN), 0.0, 38, 39},
  };
  for (const Case& c : cases) {
    const std::string what = s.Show(c.type) + " delay " + s.Show(c.delay);
    Value t = s.New("TransitionController");
    Calls() = 0;
    ASSERT_EQ(s.Show(s.Call(t, "play_transition", {c.type, Callback(kfl_Script_t_transition_after), c.delay})), "true")
        << what;
    int callback = 0, done = 0;
    for (int update = 1; update <= 400 && !done; ++update) {
      const bool finished = kfl::truthy(s.Call(t, "update_until_done"));
      if (Calls() == 1 && !callback) callback = update;
      if (finished) done = update;
    }
    EXPECT_EQ(callback, c.callback) << what;
    EXPECT_EQ(done, c.done) << what;
    EXPECT_EQ(Calls(), 1) << what;
    EXPECT_EQ(s.Show(s.Call(t, "update_until_done")), "true") << what;  // idle: nothing more
    EXPECT_EQ(Calls(), 1) << what;
  }
}

TEST_F(TransitionController, RadiusDuringTheWaitAndTheDebugText) {
  Value t = s.New("TransitionController");
  EXPECT_EQ(Text(t), "\nRadius: 0\nIs transitioning: FALSE");
  EXPECT_EQ(s.Show(s.Member(t, "func_transition_after")), "-1");
  EXPECT_EQ(s.Show(s.Member(t, "surface")), "-1");
  EXPECT_EQ(s.Show(s.Call(t, "update_until_done")), "true");
  EXPECT_EQ(s.Show(s.Member(t, "transition_state")), "0");

  // Opening after 30 updates: covered all the while, then 0.03 an update.
  EXPECT_EQ(s.Show(s.Call(t, "play_transition", {Transition::OPEN, Value(), 30.0})), "true");
  EXPECT_EQ(s.Show(s.Member(t, "transition_state")), "2");
  for (int i = 0; i < 30; ++i) {
    EXPECT_EQ(s.Show(s.Call(t, "update_until_done")), "false");
    EXPECT_EQ(kfl::real(s.Member(t, "transition_radius")), 0);
  }
  EXPECT_EQ(s.Show(s.Member(t, "transition_state")), "4");
  s.Call(t, "update_until_done");
  EXPECT_NEAR(kfl::real(s.Member(t, "transition_radius")), 0.03, 1e-12);
  EXPECT_EQ(Text(t), "\nRadius: 0.03\nIs transitioning: TRUE");
  for (int i = 0; i < 36; ++i) s.Call(t, "update_until_done");
  EXPECT_EQ(kfl::real(s.Member(t, "transition_radius")), 1.1);
  EXPECT_EQ(Text(t), "\nRadius: 1.10\nIs transitioning: FALSE");  // finished, the callback still to come
  EXPECT_EQ(s.Show(s.Call(t, "update_until_done")), "false");  // no callback: nothing called
  EXPECT_EQ(s.Show(s.Call(t, "update_until_done")), "true");

  // A closing one holds at 0.2 for 120 updates.
  EXPECT_EQ(s.Show(s.Call(t, "play_transition", {Transition::CLOSE_HOLD})), "true");
  EXPECT_EQ(kfl::real(s.Member(t, "transition_radius")), 1.1);
  for (int i = 0; i < 30; ++i) s.Call(t, "update_until_done");
  EXPECT_EQ(kfl::real(s.Member(t, "transition_radius")), 0.2);
  EXPECT_EQ(s.Show(s.Member(t, "transition_timer_delay")), "120");
  EXPECT_EQ(s.Show(s.Member(t, "transition_type")), "3");
  EXPECT_EQ(Text(t), "\nRadius: 0.20\nIs transitioning: TRUE");
}

TEST_F(TransitionController, RefusedWhileOneRunsAndFromItsOwnCallback) {
  Value t = s.New("TransitionController");
  s.SetGlobal("t_transition", t);
  const Value first = Callback(kfl_Script_t_transition_after);
  ASSERT_EQ(s.Show(s.Call(t, "play_transition", {Transition::OPEN_HOLD, first, 5.0})), "true");
  s.Call(t, "update_until_done");

  // Waiting: nothing about the running one changes.
  Value answer;
  EXPECT_EQ(Logged(t, {Transition::CLOSE, Callback(kfl_Script_t_transition_again), 9.0}, &answer),
            "WARN TransitionController.play_transition: Tried to start transition while already playing!\n");
  EXPECT_EQ(s.Show(answer), "false");
  EXPECT_EQ(kfl::real(s.Member(t, "transition_radius")), 0);
  EXPECT_EQ(s.Show(s.Member(t, "transition_type")), "6");
  EXPECT_EQ(s.Show(s.Member(t, "transition_timer_delay")), "4");
  EXPECT_EQ(s.Show(s.Member(t, "transition_state")), "2");
  EXPECT_TRUE(kfl::eq(s.Member(t, "func_transition_after"), first));

  // A callback that asks for another is refused: its controller is still finishing.
  Value u = s.New("TransitionController");
  s.SetGlobal("t_transition", u);
  Calls() = 0;
  Again() = "";
  s.Call(u, "play_transition", {Transition::OPEN, Callback(kfl_Script_t_transition_again)});
  testing::internal::CaptureStdout();
  for (int i = 0; i < 38; ++i) s.Call(u, "update_until_done");
  const std::string log = testing::internal::GetCapturedStdout();
  EXPECT_EQ(Calls(), 1);
  EXPECT_EQ(Again(), "false");
  EXPECT_NE(log.find("WARN TransitionController.play_transition: Tried to start transition while already playing!\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(s.Show(s.Member(u, "transition_state")), "0");
  EXPECT_EQ(s.Show(s.Member(u, "transition_type")), "4");

  // A type no update moves would never end: refused, and the controller stays idle.
  EXPECT_EQ(Logged(u, {7.0}, &answer), "WARN TransitionController.play_transition: Unknown transition type: 7\n");
  EXPECT_EQ(s.Show(answer), "false");
  EXPECT_EQ(s.Show(s.Member(u, "transition_state")), "0");
  EXPECT_EQ(s.Show(s.Call(u, "update_until_done")), "true");
  s.SetGlobal("t_transition", Value());
}

// ---------------------------------------------------------------- the picture

// The back buffer as the probe's Draw GUI left it, after drawing the cover at t_radius.
using Picture = pictures::Image;
Picture& Shown() {
  static Picture picture;
  return picture;
}

// Draw: the scene, all red. Draw GUI: the global controller's cover, then the read-back.
KFL_EVENT(kfl_Object_obj_transition_probe_Draw_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("draw_clear"_b, 255.0);
}
KFL_EVENT(kfl_Object_obj_transition_probe_Draw_64) {
  kfl::EventFrame f(code, self, other);
  Value t = f.global("t_transition"_v);
  f.set(t, "transition_radius"_v, f.global("t_radius"_v));
  f.call_on(t, "draw_gui"_v);
  Shown() = pictures::Screen(kfl::to_int(f.builtin("display_get_gui_width"_b)), kfl::to_int(f.builtin("display_get_gui_height"_b)));
}

// The game in a 320 x 200 room of its own holding the probe.
std::string WriteGame() {
  game_file::ScriptRoomGame spec;
  spec.own = {{"obj_transition_probe", ""}};
  spec.placed = {"obj_transition_probe"};
  spec.width = 320;
  spec.height = 200;
  return game_file::Write(game_file::ScriptRoom(spec), "transition");
}

TEST(TransitionCover, OpeningOnTheBackBufferAtEachRadius) {
  const std::string path = WriteGame();
  {
    time_testing::StructGame run(path, {"-realgraphics"});
    ASSERT_TRUE(run.game.Loaded());
    GameStructs& s = run.s;
    s.SetGlobal("t_transition", s.New("TransitionController"));
    const uint32_t kCover = 0x151515, kRed = 0xFF0000;
    struct Case {
      double radius;
      uint32_t centre, corner, edge;  // edge: the middle of the top side
    };
    const Case cases[] = {
        {1.1, kRed, kRed, kRed},        {0, kCover, kCover, kCover},     {-1, kCover, kCover, kCover},
        {0.2, kRed, kCover, kCover},    {0.6, kRed, kCover, kRed},      {0.95, kRed, kCover, kRed},
    };
    for (const Case& c : cases) {
      s.SetGlobal("t_radius", c.radius);
      ASSERT_TRUE(run.game.Step());
      const Picture& p = Shown();
      ASSERT_EQ(p.rgba.size(), 320u * 200u * 4u);
      const std::string what = "radius " + std::to_string(c.radius);
      EXPECT_EQ(p.Rgb(160, 100), c.centre) << what;
      EXPECT_EQ(p.Rgb(0, 0), c.corner) << what;
      EXPECT_EQ(p.Rgb(319, 199), c.corner) << what;
      EXPECT_EQ(p.Rgb(160, 0), c.edge) << what;
      // Every pixel is one of the two, or between them on the soft edge; none is covered
      // at the open end, all at the closed one.
      int covered = 0;
      for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) covered += p.Rgb(x, y) == kCover;
      if (c.radius > 1.05) {
        EXPECT_EQ(covered, 0) << what;
      }
      if (c.radius <= 0) {
        EXPECT_EQ(covered, 320 * 200) << what;
      }
    }
    // A circle: at 0.2 the opening reaches as far across as down, about 0.2 of the half diagonal.
    s.SetGlobal("t_radius", 0.2);
    ASSERT_TRUE(run.game.Step());
    const Picture& p = Shown();
    const double reach = 0.2 * std::sqrt(160.0 * 160.0 + 100.0 * 100.0);
    int across = 0, down = 0;
    for (int x = 160; x < 320 && p.Rgb(x, 100) != kCover; ++x) ++across;
    for (int y = 100; y < 200 && p.Rgb(160, y) != kCover; ++y) ++down;
    EXPECT_NEAR(across, reach, 2);
    EXPECT_NEAR(down, reach, 2);
    s.Call(s.Global("t_transition"), "cleanup");
  }
  std::filesystem::remove(path);
}

}  // namespace TransitionController_test
