// The breath bubbles over the running game: the HUD's set-up (four bubbles popping every 90
// steps, then hurting), the refill and its report, the states and their refusals, the frame of
// the bubble about to pop, the debug text, and the row read back through the OpenGL device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "game/generated/asset_ids.h"
#include "game/scripts/drawing/DrawingTestSupport.h"
#include "game/scripts/foundation/enums.h"
#include "game/scripts/time/GameStructsTestSupport.h"

namespace DrowningBubbles_test {

using kfl::Value;
using time_testing::GameStructs;
namespace Bubble = kfl::enums::BubbleState;

constexpr double kBubble = kfl::asset::spr_breath_bubble;  // 12 x 12, centred, 5 frames at 15 a second

// The callbacks note "<what>@<step>" with the step the test is on.
int g_step = 0;
std::vector<std::string>& Log() {
  static std::vector<std::string> log;
  return log;
}
void Note(const char* what) { Log().push_back(std::string(what) + "@" + std::to_string(g_step)); }
KFL_FN(kfl_Script_t_bub_damage) {
  kfl::Frame f(code, self, other, result);
  Note("damage");
  return f.ret();
}
KFL_FN(kfl_Script_t_bub_pop) {
  kfl::Frame f(code, self, other, result);
  Note("pop");
  return f.ret();
}
KFL_FN(kfl_Script_t_bub_regen_done) {
  kfl::Frame f(code, self, other, result);
  Note("full");
  return f.ret();
}

Value Method(ScriptFunction function) {
  Value out;
  MakeMethodValue(out.raw(), function, nullptr);
  return out;
}

class DrowningBubbles : public ::testing::Test {
 protected:
  DrowningBubbles() = default;
  explicit DrowningBubbles(std::vector<std::string> more) : run(KF_GAME_DATA, std::move(more)) {}
  void SetUp() override {
    ASSERT_TRUE(run.game.Loaded());
    Log().clear();
    g_step = 0;
  }
  Value New(const char* constructor, std::vector<Value> args = {}) {
    Value made = s.New(constructor, std::move(args));
    if (kfl::is_undefined(kept)) {
      kept = s.Builtin("array_create", {0.0});
      s.SetGlobal("t_kept", kept);
    }
    s.Builtin("array_push", {kept, made});
    return made;
  }
  // The HUD's element: a stat of 4, the default periods, the three callbacks (or fewer).
  Value Hud(bool pop = true, bool regen_done = true) {
    stat = New("Stat", {4.0});
    return New("DrowningBubbles", {kBubble, stat, Value(), Value(), Method(kfl_Script_t_bub_damage),
                                   pop ? Method(kfl_Script_t_bub_pop) : Value(),
                                   regen_done ? Method(kfl_Script_t_bub_regen_done) : Value()});
  }
  double Bubbles() { return s.Real(stat, "get"); }
  std::string Field(const Value& v, const char* member) { return s.Show(s.Member(v, member)); }
  // Steps until `last`, noting each change of the bubble count as "<count>@<step>".
  std::vector<std::string> Run(const Value& b, int last) {
    std::vector<std::string> counts;
    double before = Bubbles();
    for (; g_step < last;) {
      ++g_step;
      s.Call(b, "step");
      if (Bubbles() != before) counts.push_back(s.Show(Value(Bubbles())) + "@" + std::to_string(g_step));
      before = Bubbles();
    }
    return counts;
  }

  time_testing::StructGame run{KF_GAME_DATA};
  GameStructs& s = run.s;
  Value kept, stat;
};

TEST_F(DrowningBubbles, BuiltAsAStatElementAsWideAsTheFullRow) {
  Value b = Hud();
  EXPECT_EQ(s.Show(s.Builtin("instanceof", {b})), "DrowningBubbles");
  EXPECT_EQ(Field(b, "state"), "2");
  EXPECT_EQ(Field(b, "bubble_pop_period"), "90");
  EXPECT_EQ(Field(b, "bubble_regen_period"), "15");
  EXPECT_EQ(Field(b, "frames_since_pop"), "0");
  EXPECT_EQ(Field(b, "frames_since_regen"), "0");
  EXPECT_EQ(Field(b, "width"), "48");  // 4 bubbles of 12 at scale 1
  Value plain = New("GUIElementStat", {kBubble, stat});
  EXPECT_EQ(Field(b, "height"), Field(plain, "height"));
  EXPECT_EQ(s.Show(s.Call(b, "get_sprite")), "256");
  EXPECT_EQ(Field(b, "text"), "");
  EXPECT_EQ(Field(b, "colour"), "undefined");
  // The width stays that of the full row whatever the count.
  s.Call(stat, "set", {1.0});
  EXPECT_EQ(s.Real(b, "get_width"), 48);
  // Periods of its own.
  Value quick = New("DrowningBubbles", {kBubble, New("Stat", {2.0}), 10.0, 3.0, Method(kfl_Script_t_bub_damage)});
  EXPECT_EQ(Field(quick, "bubble_pop_period"), "10");
  EXPECT_EQ(Field(quick, "bubble_regen_period"), "3");
  EXPECT_EQ(Field(quick, "width"), "24");
  EXPECT_EQ(Field(quick, "func_pop"), "undefined");
}

TEST_F(DrowningBubbles, PopsEveryPeriodThenHurtsEveryPeriodWithNoneLeft) {
  Value b = Hud();
  s.Call(b, "gui_element_event_enabled");
  EXPECT_EQ(Field(b, "state"), "0");
  EXPECT_EQ(Run(b, 560), (std::vector<std::string>{"3@90", "2@180", "1@270", "0@360"}));
  // Each pop sounds before the damage test; the damage from the last bubble on.
  EXPECT_EQ(Log(), (std::vector<std::string>{"pop@90", "pop@180", "pop@270", "pop@360", "damage@360", "pop@450",
                                             "damage@450", "pop@540", "damage@540"}));
  // Disabled: the stat back to 4 at once, the counts cleared.
  s.Call(b, "gui_element_event_disabled");
  EXPECT_EQ(Bubbles(), 4);
  EXPECT_EQ(Field(b, "state"), "2");
  EXPECT_EQ(Field(b, "frames_since_pop"), "0");
  // Enabled again: counted from 0; enabling while popping restarts nothing.
  Log().clear();
  g_step = 0;
  s.Call(b, "gui_element_event_enabled");
  Run(b, 50);
  s.Call(b, "gui_element_event_enabled");
  EXPECT_EQ(s.Show(s.Call(b, "set_state", {Bubble::POPPING})), "false");
  EXPECT_EQ(Field(b, "frames_since_pop"), "50");
  EXPECT_EQ(Run(b, 180), (std::vector<std::string>{"3@90", "2@180"}));
  // Without a pop callback nothing else changes.
  Log().clear();
  g_step = 0;
  Value quiet = Hud(false);
  s.Call(quiet, "gui_element_event_enabled");
  EXPECT_EQ(Run(quiet, 450), (std::vector<std::string>{"3@90", "2@180", "1@270", "0@360"}));
  EXPECT_EQ(Log(), (std::vector<std::string>{"damage@360", "damage@450"}));
}

TEST_F(DrowningBubbles, HudSceneStepsItOnlyWhileTheSwimmerHasItEnabled) {
  Value gui = New("GUIController");
  Value scene = New("GUIScene", {containers_testing::S("scene_hud")});
  s.Call(gui, "add_scene", {scene, true});
  Value b = Hud();
  s.Call(scene, "add_gui_element", {containers_testing::S("bubbles"), b, Value(), Value(), true});
  EXPECT_EQ(Field(b, "state"), "2");
  auto scene_steps = [&](int n) {
    for (int i = 0; i < n; ++i) s.Call(scene, "step");
  };
  scene_steps(100);
  EXPECT_EQ(Bubbles(), 4);  // disabled: never stepped
  s.Call(gui, "enable_scene_element", {containers_testing::S("scene_hud"), containers_testing::S("bubbles")});
  EXPECT_EQ(Field(b, "state"), "0");
  scene_steps(180);
  EXPECT_EQ(Bubbles(), 2);
  s.Call(gui, "disable_scene_element", {containers_testing::S("scene_hud"), containers_testing::S("bubbles")});
  EXPECT_EQ(Bubbles(), 4);
  EXPECT_EQ(Field(b, "state"), "2");
  scene_steps(100);
  EXPECT_EQ(Bubbles(), 4);
  EXPECT_EQ(Log(), (std::vector<std::string>{"pop@0", "pop@0"}));
}

TEST_F(DrowningBubbles, RefillsOnePerPeriodAndReportsWhenFull) {
  for (bool with_report : {true, false}) {
    SCOPED_TRACE(with_report);
    Log().clear();
    g_step = 0;
    Value b = Hud(true, with_report);
    s.Call(stat, "set", {0.0});
    EXPECT_EQ(s.Show(s.Call(b, "start_regen")), "true");
    EXPECT_EQ(s.Show(s.Call(b, "start_regen")), "false");
    EXPECT_EQ(Run(b, 100), (std::vector<std::string>{"1@15", "2@30", "3@45", "4@60"}));
    EXPECT_EQ(Field(b, "state"), "2");
    EXPECT_EQ(Log(), with_report ? std::vector<std::string>{"full@75"} : std::vector<std::string>{});
  }
  // From a full row: done at the first period.
  Log().clear();
  g_step = 0;
  Value full = Hud();
  s.Call(full, "set_state", {Bubble::REGEN});
  Run(full, 14);
  EXPECT_EQ(Field(full, "state"), "1");
  Run(full, 15);
  EXPECT_EQ(Field(full, "state"), "2");
  EXPECT_EQ(Log(), (std::vector<std::string>{"full@15"}));
}

TEST_F(DrowningBubbles, StatesAndTheirRefusals) {
  Value b = Hud();
  struct Case {
    Value state;
    const char* answer;  // the result, or the error
    const char* after;   // the state afterwards
  };
  const Case cases[] = {
      {Bubble::DONE, "false", "2"},
      {7.0, "ERROR DrowningBubbles.set_state: unknown state: 7", "2"},
      {-1.0, "ERROR DrowningBubbles.set_state: unknown state: -1", "2"},
      {0.5, "ERROR DrowningBubbles.set_state: unknown state: 0.50", "2"},
      {Bubble::REGEN, "true", "1"},
      {Bubble::POPPING, "true", "0"},
      {Bubble::POPPING, "false", "0"},
      {Bubble::DONE, "true", "2"},
  };
  for (const Case& c : cases) {
    const bool fails = std::string(c.answer).rfind("ERROR", 0) == 0;
    const std::string got = fails ? s.Error(b, "set_state", {c.state}) : s.Show(s.Call(b, "set_state", {c.state}));
    EXPECT_EQ(got, c.answer) << s.Show(c.state);
    EXPECT_EQ(Field(b, "state"), c.after) << s.Show(c.state);
  }
  // A state set by hand that no step knows.
  s.SetMember(b, "state", 9.0);
  EXPECT_EQ(s.Error(b, "step"), "ERROR DrowningBubbles.step: unknown state: 9");
  // In DONE a step does nothing.
  s.SetMember(b, "state", Bubble::DONE);
  s.Call(b, "step");
  EXPECT_EQ(Field(b, "frames_since_pop"), "0");
  EXPECT_EQ(Field(b, "frames_since_regen"), "0");
}

TEST_F(DrowningBubbles, BubbleAboutToPopPlaysItsFramesAndHoldsTheLast) {
  Value b = Hud();
  Value part = s.Member(b, "sprite_elem");
  ASSERT_EQ(Field(part, "animation_num_frames"), "5");
  const double speed = kfl::real(s.Member(part, "animation_speed"));
  EXPECT_NEAR(speed, 0.25, 1e-6);  // 15 a second
  s.Call(b, "gui_element_event_enabled");
  struct Case {
    int step;
    double frame;
  };
  const Case cases[] = {{1, 1}, {4, 4}, {8, 8}, {16, 16}, {17, 16}, {89, 16}, {90, 0}, {91, 1}};
  for (const Case& c : cases) {
    Run(b, c.step);
    EXPECT_NEAR(kfl::real(s.Member(part, "animation_frame")), std::min(c.frame * speed, 4.0), 1e-6) << c.step;
  }
  EXPECT_EQ(Field(b, "animation_frame"), "0");  // the element's own frame is the state's
}

TEST_F(DrowningBubbles, DebugTextShowsTheCountAndTheState) {
  Value b = Hud();
  struct Case {
    double state;
    const char* word;
  };
  const Case cases[] = {{Bubble::POPPING, "popping"}, {Bubble::REGEN, "regen"}, {Bubble::DONE, "done"}, {5, ""}};
  for (const Case& c : cases) {
    s.SetMember(b, "state", c.state);
    EXPECT_EQ(s.Show(s.Call(b, "get_debug_text")), std::string("\nNum bubbles: 4\nBubble state: ") + c.word);
  }
}

// ---------------------------------------------------------------- pictures

class DrowningBubblesDrawn : public DrowningBubbles {
 protected:
  DrowningBubblesDrawn() : DrowningBubbles({"-realgraphics"}) {}
  // A 128-pixel square surface cleared to black, read back as 0xRRGGBB pixels.
  std::vector<uint32_t> Picture(const std::function<void()>& draw) {
    drawing_testing::Picture picture(s, 128, 128);
    picture.Draw(draw);
    return picture.Rgb();
  }
  // The row drawn sprite by sprite: `count` bubbles from x a scaled width apart, the last at `frame`.
  std::vector<uint32_t> Row(double x, double y, double scale, int count, double frame) {
    return Picture([&] {
      for (int i = 0; i < count; ++i)
        s.Builtin("draw_sprite_ext", {kBubble, i == count - 1 ? frame : 0.0, x + i * 12 * scale, y, scale, scale, 0.0, 16777215.0, 1.0});
    });
  }
};

TEST_F(DrowningBubblesDrawn, RowOfBubblesEdgeToEdgeOnlyTheLastAnimated) {
  Value b = Hud();
  const std::vector<uint32_t> blank(128 * 128, 0);
  // DONE draws nothing, whatever the count.
  EXPECT_EQ(Picture([&] { s.Call(b, "draw_gui_element", {20.0, 30.0, 2.0, 2.0}); }), blank);
  s.Call(b, "gui_element_event_enabled");
  Run(b, 10);  // the last bubble on frame 2.5
  const double frame = kfl::real(s.Member(s.Member(b, "sprite_elem"), "animation_frame"));
  const std::vector<uint32_t> four = Picture([&] { s.Call(b, "draw_gui_element", {20.0, 30.0, 2.0, 2.0}); });
  EXPECT_NE(four, blank);
  EXPECT_EQ(four, Row(20, 30, 2, 4, frame));
  EXPECT_NE(four, Row(20, 30, 2, 4, 0));  // the last one's frame shows
  // After a pop: three, the new last one from frame 0; the defaults place it at the origin.
  Run(b, 90);
  EXPECT_EQ(Picture([&] { s.Call(b, "draw_gui_element", {20.0, 30.0, 2.0, 2.0}); }), Row(20, 30, 2, 3, 0));
  EXPECT_EQ(Picture([&] { s.Call(b, "draw_gui_element"); }), Row(0, 0, 1, 3, 0));
  // None left: nothing drawn; a count cut to a whole number.
  s.Call(stat, "set", {0.0});
  EXPECT_EQ(Picture([&] { s.Call(b, "draw_gui_element", {20.0, 30.0}); }), blank);
  s.Call(stat, "set", {2.5});
  EXPECT_EQ(Picture([&] { s.Call(b, "draw_gui_element", {20.0, 30.0}); }), Row(20, 30, 1, 2, 0));
  // An endless stat draws no row rather than never ending.
  Value endless = New("Stat", {std::numeric_limits<double>::infinity()});
  s.Call(b, "set_stat", {endless});
  EXPECT_EQ(Picture([&] { s.Call(b, "draw_gui_element", {20.0, 30.0}); }), blank);
}

}  // namespace DrowningBubbles_test
