// The composite GUI elements over the running game: text with sprites (the parts' state copied
// each step, the custom element's functions), stats (their text, their measure for the widest
// line, the count towards a changed value on the fixed clock), hearts, the plain and random
// groups and the groups laid out in a row or a column; the corners left open answered quietly;
// and the pictures read back through the OpenGL device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "game/scripts/gui/GUIPictureTestSupport.h"
#include "game/scripts/time/GameStructsTestSupport.h"
#include "os/Timing.h"
#include "runner/loop/GameStep.h"

namespace GUIElements_test {

using kfl::Value;
using gui_testing::Picture;
using time_testing::GameStructs;

constexpr double kInf = std::numeric_limits<double>::infinity();
// Sprites of the game: the hearts and the coin 12 square, the high-score mark 16, the runner 34 x 32.
constexpr double kHeartFull = 21, kHeartEmpty = 23, kCoin = 24, kMark = 9, kRunner = 0;

// ---------------------------------------------------------------- recording elements
// Base elements whose draw and step are members of their own: each call is written to the log.

std::vector<std::string>& Log() {
  static std::vector<std::string> log;
  return log;
}
std::string Joined() {
  std::string out;
  for (const std::string& line : Log()) out += (out.empty() ? "" : " ") + line;
  return out;
}

// "<tag>@x,y" and, after a bar, the other nine arguments.
KFL_FN(kfl_Script_t_gel_draw) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  std::string line = std::string(kfl::text(f["tag"_v])) + "@" + GameStructs::Show(Value(a[0])) + "," +
                     GameStructs::Show(Value(a[1])) + "|";
  for (int i = 2; i < 11; ++i) line += (i > 2 ? "," : "") + GameStructs::Show(Value(a[i]));
  Log().push_back(line);
  return f.ret();
}
KFL_FN(kfl_Script_t_gel_step) {
  kfl::Frame f(code, self, other, result);
  Log().push_back(std::string(kfl::text(f["tag"_v])) + ":step");
  return f.ret();
}
// The custom element's functions: the text and the sprite held by the element's `t_text` and
// `t_sprite` members.
KFL_FN(kfl_Script_t_gel_text) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f["t_text"_v]);
}
KFL_FN(kfl_Script_t_gel_sprite) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f["t_sprite"_v]);
}

Value Method(ScriptFunction function) {
  Value out;
  MakeMethodValue(out.raw(), function, nullptr);
  return out;
}
Value S(const char* text) { return containers_testing::S(text); }

class GUIComposite : public ::testing::Test {
 protected:
  GUIComposite() = default;
  explicit GUIComposite(std::vector<std::string> more) : run(KF_GAME_DATA, Options(std::move(more))) {}
  static std::vector<std::string> Options(std::vector<std::string> more) {
    more.insert(more.begin(), "-fixedclock");
    return more;
  }
  void SetUp() override {
    ASSERT_TRUE(run.game.Loaded());
    Log().clear();
    s.Builtin("draw_set_font", {0.0});
    s.Builtin("draw_set_halign", {0.0});
    s.Builtin("draw_set_valign", {0.0});
  }
  // A new struct, kept in a global array: frames run the collector, which sees no test values.
  Value New(const char* constructor, std::vector<Value> args = {}) {
    Value made = s.New(constructor, std::move(args));
    Keep(made);
    return made;
  }
  void Keep(const Value& v) {
    if (kfl::is_undefined(kept)) {
      kept = s.Builtin("array_create", {0.0});
      s.SetGlobal("t_kept", kept);
    }
    s.Builtin("array_push", {kept, v});
  }
  // A base element of the size whose draw and step note themselves under the tag.
  Value Element(const char* tag, double width = 0, double height = 0) {
    Value e = New("AbstractGUIElement");
    s.SetMember(e, "tag", S(tag));
    s.SetMember(e, "width", width);
    s.SetMember(e, "height", height);
    s.SetMember(e, "draw_gui_element", Method(kfl_Script_t_gel_draw));
    s.SetMember(e, "step", Method(kfl_Script_t_gel_step));
    return e;
  }
  Value Array(std::vector<Value> items) {
    Value out = s.Builtin("array_create", {0.0});
    for (Value& v : items) s.Builtin("array_push", {out, v});
    return out;
  }
  Value Stat(double value, double maximum) { return New("Stat", {value, maximum}); }
  double Width(const char* text) { return kfl::real(s.Builtin("string_width", {S(text)})); }
  double Height(const char* text) { return kfl::real(s.Builtin("string_height", {S(text)})); }
  double Real(const Value& v, const char* member) { return kfl::real(s.Member(v, member)); }
  std::string Field(const Value& v, const char* member) { return s.Show(s.Member(v, member)); }
  std::string Text(const Value& e) { return s.Show(s.Call(e, "get_text")); }
  // The log of one draw call.
  std::string Drawn(const Value& e, std::vector<Value> args = {}) {
    Log().clear();
    s.Call(e, "draw_gui_element", std::move(args));
    return Joined();
  }

  time_testing::StructGame run{KF_GAME_DATA, {"-fixedclock"}};
  GameStructs& s = run.s;
  Value kept;
};

// ---------------------------------------------------------------- text with sprites

TEST_F(GUIComposite, TextWithSpriteMeasuresItsPartsAndCopiesThemEachStep) {
  // Sprite 0: 34 x 32, 10 frames at 15 a second.
  Value e = New("GUIElementTextSprite", {S("BACK"), kRunner});
  EXPECT_EQ(Real(e, "width"), Width("BACK") + 34);
  EXPECT_EQ(Real(e, "height"), std::max(Height("BACK"), 32.0));
  EXPECT_EQ(s.Real(e, "get_width", {0.0, 2.0}), 2 * (Width("BACK") + 34));
  EXPECT_EQ(Field(e, "colour"), "undefined");
  EXPECT_EQ(Field(e, "animation_frame"), "0");
  Value sprite_part = s.Member(e, "sprite_elem");
  for (int i = 1; i <= 5; ++i) {
    s.Call(e, "step");
    EXPECT_EQ(Real(e, "animation_frame"), Real(sprite_part, "animation_frame")) << "step " << i;
  }
  EXPECT_NEAR(Real(e, "animation_frame"), 5 * 15 * 0.01666666666, 1e-9);

  // A text written into the field lasts until the next step copies the part's text back.
  s.SetMember(e, "text", S("ZZZZZZZZ"));
  EXPECT_EQ(Text(e), "ZZZZZZZZ");
  s.Call(e, "step");
  EXPECT_EQ(Text(e), "BACK");

  // set_sprite: the part's sprite and size, the animation kept; measured again.
  s.Call(e, "set_sprite", {kCoin});
  EXPECT_EQ(s.Show(s.Call(e, "get_sprite")), "24");
  EXPECT_EQ(Real(e, "width"), Width("BACK") + 12);
  EXPECT_EQ(Field(sprite_part, "animation_num_frames"), "10");
  s.Call(e, "step");
  EXPECT_EQ(Field(e, "sprite"), "24");

  // The abstract element's own setters store without measuring; its debug text names the sprite.
  Value abstract = New("AbstractGUIElementTextSprite", {S("OK"), kCoin, 255.0});
  EXPECT_EQ(Field(abstract, "width"), "0");
  s.Call(abstract, "update_dimensions");
  EXPECT_EQ(Real(abstract, "width"), Width("OK") + 12);
  s.Call(abstract, "set_text", {S("LONGER")});
  s.Call(abstract, "set_sprite", {kRunner});
  EXPECT_EQ(Real(abstract, "width"), Width("OK") + 12);
  EXPECT_EQ(s.Show(s.Call(abstract, "get_colour")), "255");
  EXPECT_EQ(s.Show(s.Call(abstract, "get_animation_frame")), "0");
  EXPECT_EQ(s.Show(s.Call(abstract, "get_debug_text")), "\nText: 'LONGER'\nSprite: 'spr_pl_run_e'");
}

TEST_F(GUIComposite, CustomTextWithSpriteAsksItsFunctionsEachStepAndKeepsItsFirstSize) {
  // Method values bound to a holder, whose members they read: they run with the holder as self.
  Value holder = New("AbstractGUIElement");
  s.SetMember(holder, "t_text", S("12:00"));
  s.SetMember(holder, "t_sprite", kCoin);
  Value text_fn = s.Builtin("method", {holder, Method(kfl_Script_t_gel_text)});
  Value sprite_fn = s.Builtin("method", {holder, Method(kfl_Script_t_gel_sprite)});
  Value e = New("GUIElementTextSpriteCustom", {text_fn, sprite_fn});
  EXPECT_EQ(Text(e), "12:00");
  EXPECT_EQ(Field(e, "sprite"), "24");
  EXPECT_EQ(Real(e, "width"), Width("12:00") + 12);
  s.SetMember(holder, "t_text", S("123:00:00"));
  s.SetMember(holder, "t_sprite", kRunner);
  for (int i = 0; i < 3; ++i) s.Call(e, "step");
  EXPECT_EQ(Text(e), "123:00:00");
  EXPECT_EQ(Field(e, "sprite"), "0");
  EXPECT_EQ(Real(e, "width"), Width("12:00") + 12);  // the first answers' size
  EXPECT_EQ(s.Real(e, "get_width"), Width("12:00") + 12);
  EXPECT_EQ(Field(e, "animation_frame"), "0");
}

// ---------------------------------------------------------------- stats

TEST_F(GUIComposite, StatTextAndItsMeasureForTheWidestLine) {
  Value stat = Stat(12, 99);
  Value e = New("GUIElementStat", {kMark, stat, S("x")});
  const double width = Width("$x99") + 16, height = std::max(Height("$x99"), 16.0);
  EXPECT_EQ(Real(e, "width"), width);
  EXPECT_EQ(Real(e, "height"), height);
  struct Case {
    double value;
    const char* shown;
  };
  const Case cases[] = {{12, "x12"}, {2.5, "x2.50"}, {kInf, "x∞"}, {-kInf, "x∞"}, {0, "x0"}, {-3, "x-3"}, {99, "x99"}};
  for (const Case& c : cases) {
    s.SetMember(stat, "value", c.value);
    s.Call(e, "step");
    EXPECT_EQ(Text(e), c.shown) << c.value;
    EXPECT_EQ(Real(e, "width"), width) << c.value;  // never measured by a step
  }
  // No prefix: the text is the value alone; a new stat measures again for its maximum.
  Value bare = New("GUIElementStat", {kCoin, stat});
  s.SetMember(stat, "value", 7.0);
  s.Call(bare, "step");
  EXPECT_EQ(Text(bare), "7");
  s.Call(e, "set_stat", {Stat(5, 1000)});
  EXPECT_EQ(Real(e, "width"), Width("$x1000") + 16);
  EXPECT_EQ(Text(e), "x99");  // the text follows at the next step
  s.Call(e, "step");
  EXPECT_EQ(Text(e), "x5");
}

TEST_F(GUIComposite, IncrementalStatShowsItsValueAtOnceAndRoundsHalvesToEven) {
  Value stat = Stat(7, 99);
  Value e = New("GUIElementIncrementalStat", {kCoin, stat, S("x")});
  EXPECT_EQ(Real(e, "width"), Width("$x99") + 12);
  EXPECT_EQ(Field(e, "show_stat_value"), "7");
  EXPECT_EQ(Field(e, "stat_dir"), "1");
  EXPECT_EQ(Field(e, "increment_amount"), "0");
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(run.game.Step());
    s.Call(e, "step");
    EXPECT_EQ(Text(e), "x7");
    EXPECT_EQ(Field(e, "show_stat_value"), "7");
  }
  const std::pair<double, const char*> shown[] = {{2.5, "x2"}, {3.5, "x4"}, {4.4, "x4"}, {4.6, "x5"}};
  for (auto [value, text] : shown) {
    Value at = New("GUIElementIncrementalStat", {kCoin, Stat(value, 99), S("x")});
    s.Call(at, "step");
    EXPECT_EQ(Text(at), text) << value;
  }
}

TEST_F(GUIComposite, IncrementalStatCountsOnTheFrameTime) {
  // Each row: the value it starts on, then (after the steps so far) a new value and what is
  // shown after that many more steps, with the shown number.
  struct Leg {
    double set_to;
    int steps;
    const char* text;
    double shown;  // NaN: not checked
  };
  struct Case {
    const char* what;
    double start;
    std::vector<Leg> legs;
  };
  const double any = std::nan("");
  const Case cases[] = {
      {"0 to 50 at 10 a second", 0, {{50, 60, "x10", 10}, {50, 239, "x50", any}, {50, 1, "x50", 50}, {50, 60, "x50", 50}}},
      {"0 to 5 at the floor of 2 a second", 0, {{5, 149, "x5", any}, {5, 1, "x5", 5}}},
      {"50 down to 0", 50, {{0, 60, "x40", 40}, {0, 240, "x0", 0}, {0, 30, "x0", 0}}},
      {"a new count from 20 towards 30", 0, {{50, 120, "x20", 20}, {30, 60, "x22", 22}, {30, 240, "x30", 30}}},
  };
  for (const Case& c : cases) {
    Value stat = Stat(c.start, 99);
    Value e = New("GUIElementIncrementalStat", {kCoin, stat, S("x")});
    int step = 0;
    double before = c.start;
    for (const Leg& leg : c.legs) {
      s.SetMember(stat, "value", leg.set_to);
      for (int i = 0; i < leg.steps; ++i) {
        ASSERT_TRUE(run.game.Step());
        s.Call(e, "step");
        ++step;
        const double now = Real(e, "show_stat_value");
        // Never past the target, never back.
        const bool up = leg.set_to >= before;
        EXPECT_TRUE(up ? now >= before && now <= leg.set_to : now <= before && now >= leg.set_to) << c.what << " step " << step;
        before = now;
      }
      EXPECT_EQ(Text(e), leg.text) << c.what << " after " << step;
      if (!std::isnan(leg.shown)) {
        EXPECT_NEAR(Real(e, "show_stat_value"), leg.shown, 1e-9) << c.what << " after " << step;
      }
    }
  }
  // A step with no frame time moves nothing, though it sees the change.
  {
    Value stat = Stat(0, 99);
    Value e = New("GUIElementIncrementalStat", {kCoin, stat, S("x")});
    ASSERT_TRUE(run.game.Step());
    s.SetMember(stat, "value", 50.0);
    // A frame that begins when the last one began: delta_time 0.
    Game_SetLastStepStart(GameClock_Now());
    Frame_Begin();
    ASSERT_EQ(Game_DeltaTime(), 0);
    for (int i = 0; i < 5; ++i) s.Call(e, "step");
    EXPECT_EQ(Field(e, "show_stat_value"), "0");
    EXPECT_EQ(Text(e), "x0");
    EXPECT_EQ(Field(e, "increment_amount"), "10");
    ASSERT_TRUE(run.game.Step());
    s.Call(e, "step");
    EXPECT_NEAR(Real(e, "show_stat_value"), 10.0 / 60, 1e-4);
  }

  // The end comes on time, not one step before: 300 steps for 0 to 50 (and back), 150 for 0 to 5
  // (there within the rounding of 150 additions of 1/30; the next step lands on 5 itself).
  struct End {
    double from, to;
    int steps;
    const char* amount;
  };
  const End ends[] = {{0, 50, 300, "10"}, {0, 5, 150, "2"}, {50, 0, 300, "10"}};
  for (const End& c : ends) {
    Value from = Stat(c.from, 99);
    Value counting = New("GUIElementIncrementalStat", {kCoin, from, S("x")});
    s.SetMember(from, "value", c.to);
    int reached = 0;
    for (int i = 1; i <= c.steps + 20 && !reached; ++i) {
      ASSERT_TRUE(run.game.Step());
      s.Call(counting, "step");
      if (std::abs(Real(counting, "show_stat_value") - c.to) < 1e-9) reached = i;
    }
    EXPECT_EQ(reached, c.steps) << c.from << " to " << c.to;
    EXPECT_EQ(Field(counting, "increment_amount"), c.amount) << c.from << " to " << c.to;
  }
  Value stat = Stat(0, 99);
  Value e = New("GUIElementIncrementalStat", {kCoin, stat, S("x")});
  s.SetMember(stat, "value", 50.0);
  for (int i = 0; i < 10; ++i) {
    ASSERT_TRUE(run.game.Step());
    s.Call(e, "step");
  }
  EXPECT_EQ(Field(e, "stat_dir"), "1");
  EXPECT_EQ(Field(e, "increment_amount"), "10");

  // set_stat, half-way through a count, shows the new value at once, idle, and measures again.
  Value other = Stat(3, 100000);
  s.Call(e, "set_stat", {other});
  EXPECT_EQ(Field(e, "show_stat_value"), "3");
  EXPECT_EQ(Field(e, "increment_amount"), "0");
  EXPECT_EQ(Real(e, "width"), Width("$x100000") + 12);
  ASSERT_TRUE(run.game.Step());
  s.Call(e, "step");
  EXPECT_EQ(Text(e), "x3");
}

// ---------------------------------------------------------------- hearts

TEST_F(GUIComposite, HeartsMeasureTheRowOfTheMaximum) {
  Value hp = Stat(3, 5);
  Value hearts = New("GUIElementHearts", {kHeartFull, kHeartEmpty, hp});
  EXPECT_EQ(Field(hearts, "width"), "60");
  EXPECT_EQ(s.Real(hearts, "get_width", {0.0, 2.0}), 120);
  EXPECT_EQ(Real(hearts, "height"), std::max(Height("$5"), 12.0));
  EXPECT_EQ(Field(hearts, "colour"), "undefined");
  EXPECT_EQ(Field(hearts, "heart_empty_sprite"), "23");
  s.SetMember(hp, "value", 1.0);
  s.SetMember(hp, "maximum", 9.0);
  s.Call(hearts, "step");
  EXPECT_EQ(Text(hearts), "1");  // rebuilt, never drawn
  EXPECT_EQ(Field(hearts, "width"), "60");  // a later maximum does not measure
}

// ---------------------------------------------------------------- groups

TEST_F(GUIComposite, PlainGroupStepsItsElementsInOrderAndIsNothingItself) {
  Value group = New("GUIElementGroup", {Array({Element("a", 10, 5), Element("b", 20, 8), Element("c", 30, 6)})});
  s.Call(group, "step");
  EXPECT_EQ(Joined(), "a:step b:step c:step");
  EXPECT_EQ(Drawn(group, {100.0, 50.0}), "");
  EXPECT_EQ(s.Real(group, "get_width", {4.0, 2.0}), 0);
  EXPECT_EQ(s.Real(group, "get_height", {4.0, 2.0}), 0);
  Log().clear();
  s.Call(New("GUIElementGroup", {Array({})}), "step");
  EXPECT_EQ(Joined(), "");
}

TEST_F(GUIComposite, RowsAndColumnsLaidOutByTheirMeasuredSizes) {
  auto three = [&] { return Array({Element("a", 10, 5), Element("b", 20, 8), Element("c", 30, 6)}); };
  Value row = New("GUIElementGroupHorizontal", {three()});
  Value column = New("GUIElementGroupVertical", {three()});
  struct Size {
    Value group;
    const char* what;
    std::vector<Value> args;
    double answer;
  };
  const Size sizes[] = {
      {row, "width", {}, 60},           {row, "height", {}, 8},           {row, "get_width", {}, 60},
      {row, "get_width", {4.0, 2.0}, 128}, {row, "get_height", {4.0, 2.0}, 16}, {column, "width", {}, 30},
      {column, "height", {}, 19},       {column, "get_height", {4.0, 2.0}, 46}, {column, "get_width", {4.0, 2.0}, 60},
      {column, "get_height", {}, 19},
  };
  for (const Size& c : sizes) {
    const bool field = std::string(c.what).rfind("get_", 0) != 0;
    const double got = field ? Real(c.group, c.what) : s.Real(c.group, c.what, c.args);
    EXPECT_EQ(got, c.answer) << c.what << " " << c.args.size();
  }

  // Rows: each element handed the cursor and the other ten arguments as received.
  EXPECT_EQ(Drawn(row, {100.0, 50.0, 1.0, 1.0, Value(), Value(), Value(), 4.0}),
            "a@100,50|1,1,0,16777215,1,4,0,0,0 b@114,50|1,1,0,16777215,1,4,0,0,0 c@138,50|1,1,0,16777215,1,4,0,0,0");
  s.Builtin("draw_set_halign", {2.0});  // the draw state's alignment, not the argument
  EXPECT_EQ(Drawn(row, {100.0, 50.0, 1.0, 1.0, 0.0, 255.0, 0.5, 4.0, 0.0, 0.0, 0.0}),
            "a@100,50|1,1,0,255,0.5,4,0,0,0 b@86,50|1,1,0,255,0.5,4,0,0,0 c@62,50|1,1,0,255,0.5,4,0,0,0");
  s.Builtin("draw_set_halign", {0.0});
  EXPECT_EQ(Drawn(row, {100.0, 50.0, 1.0, 1.0, 0.0, 255.0, 1.0, 4.0, 0.0, 2.0, 0.0}),
            "a@100,50|1,1,0,255,1,4,0,2,0 b@114,50|1,1,0,255,1,4,0,2,0 c@138,50|1,1,0,255,1,4,0,2,0");

  // Columns: the gap is half the vertical spacing, never less than the y scale; middle and
  // bottom move the column up by its height measured with the gap.
  struct Column {
    double yscale, vspacing, valign;
    const char* drawn;
  };
  const Column columns[] = {
      {1, 10, 0, "a@7,100|1,1,0,16777215,1,0,5,0,0 b@7,110|1,1,0,16777215,1,0,5,0,0 c@7,123|1,1,0,16777215,1,0,5,0,0"},
      {1, 1, 0, "a@7,100|1,1,0,16777215,1,0,1,0,0 b@7,106|1,1,0,16777215,1,0,1,0,0 c@7,115|1,1,0,16777215,1,0,1,0,0"},
      {3, 4, 0, "a@7,100|1,3,0,16777215,1,0,3,0,0 b@7,118|1,3,0,16777215,1,0,3,0,0 c@7,145|1,3,0,16777215,1,0,3,0,0"},
      {1, 10, 1, "a@7,85.5|1,1,0,16777215,1,0,5,0,1 b@7,95.5|1,1,0,16777215,1,0,5,0,1 c@7,108.5|1,1,0,16777215,1,0,5,0,1"},
      {1, 10, 2, "a@7,71|1,1,0,16777215,1,0,5,0,2 b@7,81|1,1,0,16777215,1,0,5,0,2 c@7,94|1,1,0,16777215,1,0,5,0,2"},
      {1, 10, 7, "a@7,100|1,1,0,16777215,1,0,5,0,7 b@7,110|1,1,0,16777215,1,0,5,0,7 c@7,123|1,1,0,16777215,1,0,5,0,7"},
  };
  for (const Column& c : columns)
    EXPECT_EQ(Drawn(column, {7.0, 100.0, 1.0, c.yscale, Value(), Value(), Value(), 0.0, c.vspacing, 0.0, c.valign}), c.drawn)
        << c.yscale << " " << c.vspacing << " " << c.valign;

  // An element that grows after the group was built moves those after it, not the group's size.
  Value elements = s.Member(row, "elements");
  s.SetMember(kfl::at(elements, 0), "width", 50.0);
  EXPECT_EQ(Drawn(row, {0.0, 0.0}), "a@0,0|1,1,0,16777215,1,0,0,0,0 b@50,0|1,1,0,16777215,1,0,0,0,0 c@70,0|1,1,0,16777215,1,0,0,0,0");
  EXPECT_EQ(s.Real(row, "get_width"), 60);

  // Empty groups: 0 everywhere, nothing drawn, no shift.
  for (const char* kind : {"GUIElementGroupHorizontal", "GUIElementGroupVertical"}) {
    Value empty = New(kind, {Array({})});
    EXPECT_EQ(s.Real(empty, "get_width", {4.0, 2.0}), 0) << kind;
    EXPECT_EQ(s.Real(empty, "get_height", {4.0, 2.0}), 0) << kind;
    EXPECT_EQ(Drawn(empty, {5.0, 5.0, 1.0, 1.0, Value(), Value(), Value(), 4.0, 4.0, 1.0, 2.0}), "") << kind;
  }
  // A one-element group: its element's size, no spacing added.
  Value one = New("GUIElementGroupHorizontal", {Array({Element("a", 10, 5)})});
  EXPECT_EQ(s.Real(one, "get_width", {4.0, 2.0}), 20);
}

// A random group's pick over 9,000 activations of its scene, each child about a ninth of them;
// the pick kept on a return with set_scene_previous, and only the pick stepped and drawn.
TEST_F(GUIComposite, RandomGroupPicksOnEachActivationOfItsScene) {
  std::vector<Value> children;
  for (int i = 0; i < 9; ++i) children.push_back(Element(std::string(1, char('a' + i)).c_str(), 100, 100));
  s.Builtin("random_set_seed", {20261218.0});
  Value group = New("GUIElementGroupRandom", {Array(children)});
  // It measures its pick (every child here 100 x 100).
  EXPECT_EQ(s.Real(group, "get_width", {0.0, 1.0}), 100);
  EXPECT_EQ(s.Real(group, "get_height", {0.0, 2.0}), 200);
  Value gui = New("GUIController");
  Value scene = s.New("GUIScene", {S("scene_gameover")});
  s.Call(scene, "add_gui_element", {S("gameover_subtitle"), group});
  s.Call(gui, "add_scene", {scene});
  s.Call(gui, "add_scene", {s.New("GUIScene", {S("scene_title")})});
  auto picked = [&] { return std::string(kfl::text(s.Member(s.Member(group, "selected_element"), "tag"))); };
  std::map<std::string, int> counts;
  std::string previous;
  int repeats = 0;
  for (int i = 0; i < 9000; ++i) {
    s.Call(gui, "set_scene_active", {S("scene_gameover")});
    const std::string now = picked();
    counts[now] += 1;
    repeats += now == previous;
    previous = now;
    s.Call(gui, "set_scene_active", {S("scene_title")});
    ASSERT_EQ(picked(), now);  // leaving sends the group no pick
  }
  ASSERT_EQ(counts.size(), 9u);
  for (auto [tag, n] : counts) {
    EXPECT_GE(n, 850) << tag;
    EXPECT_LE(n, 1150) << tag;
  }
  EXPECT_GT(repeats, 0);  // the same child may come twice in a row
  s.Call(gui, "set_scene_active", {S("scene_gameover")});
  const std::string kept_pick = picked();
  for (int i = 0; i < 20; ++i) {
    s.Call(gui, "set_scene_active", {S("scene_title")});
    EXPECT_EQ(s.Show(s.Call(gui, "set_scene_previous")), "true");
    EXPECT_EQ(picked(), kept_pick);
  }
  Log().clear();
  s.Call(group, "step");
  EXPECT_EQ(Joined(), kept_pick + ":step");
  EXPECT_EQ(Drawn(group), kept_pick + "@0,0|1,1,0,16777215,1,0,0,0,0");
  EXPECT_EQ(Drawn(group, {1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 0.5, 8.0, 9.0, 1.0, 2.0}), kept_pick + "@1,2|3,4,5,6,0.5,8,9,1,2");
  // One child: always that one.
  Value single = New("GUIElementGroupRandom", {Array({children[4]})});
  for (int i = 0; i < 5; ++i) {
    s.Call(single, "gui_element_event_scene_active");
    EXPECT_EQ(std::string(kfl::text(s.Member(s.Member(single, "selected_element"), "tag"))), "e");
  }
  s.Call(gui, "cleanup");
}

// ---------------------------------------------------------------- corners left open

TEST_F(GUIComposite, OpenCornersAnswerQuietly) {
  struct Case {
    const char* what;
    std::function<void()> check;
  };
  const Case cases[] = {
      {"set_text on a text with sprite sets its part's text and measures again",
       [&] {
         Value e = New("GUIElementTextSprite", {S("AB"), kCoin});
         s.Call(e, "set_text", {S("ABCDEFGH")});
         Value part = s.Member(e, "text_elem");
         EXPECT_EQ(Text(part), "ABCDEFGH");
         EXPECT_EQ(Real(part, "width"), Width("ABCDEFGH"));
         EXPECT_EQ(Real(e, "width"), Width("ABCDEFGH") + 12);
         s.Call(e, "step");
         EXPECT_EQ(Text(e), "ABCDEFGH");  // the step copies the new text back
       }},
      {"an incremental stat shown infinite jumps to a finite value",
       [&] {
         Value ammo = Stat(0, 99);
         s.SetMember(ammo, "value", kInf);
         Value e = New("GUIElementIncrementalStat", {kCoin, ammo, S("x")});
         ASSERT_TRUE(run.game.Step());
         s.Call(e, "step");
         EXPECT_EQ(Text(e), "x∞");
         s.SetMember(ammo, "value", 7.0);
         ASSERT_TRUE(run.game.Step());
         s.Call(e, "step");
         EXPECT_EQ(Text(e), "x7");
         EXPECT_EQ(Field(e, "show_stat_value"), "7");
         s.SetMember(ammo, "value", 17.0);  // and counts from there as ever
         for (int i = 0; i < 60; ++i) {
           ASSERT_TRUE(run.game.Step());
           s.Call(e, "step");
         }
         EXPECT_EQ(Text(e), "x9");
       }},
      {"hearts keep the row's width after set_stat and set_sprite",
       [&] {
         Value hearts = New("GUIElementHearts", {kHeartFull, kHeartEmpty, Stat(3, 5)});
         s.Call(hearts, "set_stat", {Stat(2, 5)});
         EXPECT_EQ(Field(hearts, "width"), "60");
         s.Call(hearts, "set_sprite", {kCoin});
         EXPECT_EQ(Field(hearts, "width"), "60");
         s.Call(hearts, "set_stat", {Stat(2, 8)});
         EXPECT_EQ(Field(hearts, "width"), "96");  // the row of the new maximum
         EXPECT_EQ(Real(hearts, "height"), std::max(Height("$8"), 12.0));
       }},
      {"an empty random group draws and steps nothing; its activation raises no error",
       [&] {
         Value empty = New("GUIElementGroupRandom", {Array({})});
         EXPECT_EQ(Field(empty, "selected_element"), "undefined");
         Value gui = New("GUIController");
         Value scene = s.New("GUIScene", {S("scene_empty")});
         s.Call(scene, "add_gui_element", {S("subtitle"), empty});
         s.Call(gui, "add_scene", {scene});
         EXPECT_EQ(s.Show(s.Call(gui, "set_scene_active", {S("scene_empty")})), "true");
         EXPECT_EQ(Field(empty, "selected_element"), "undefined");
         Log().clear();
         s.Call(empty, "step");
         EXPECT_EQ(Drawn(empty, {1.0, 2.0}), "");
         s.Call(gui, "cleanup");
       }},
      {"a group built without an array: the runtime's error where it is walked; a random one picks none",
       [&] {
         Value plain = New("GUIElementGroup");
         EXPECT_EQ(s.Error(plain, "step"), "I32 argument is undefined");
         Value random = New("GUIElementGroupRandom");
         EXPECT_EQ(Field(random, "selected_element"), "undefined");
         s.Call(random, "gui_element_event_scene_active");
         s.Call(random, "step");
         EXPECT_EQ(Drawn(random, {1.0, 2.0}), "");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.check();
  }
}

// ---------------------------------------------------------------- pictures

class GUICompositeDrawn : public GUIComposite {
 protected:
  GUICompositeDrawn() : GUIComposite({"-realgraphics"}) {}
  // The hearts' sprites drawn one by one by their centred origins: the row the element must give.
  std::vector<uint32_t> Row(Picture& picture, double x, double y, double scale, std::vector<std::pair<double, double>> hearts) {
    return picture.Draw([&] {
      for (auto [sprite, left] : hearts)
        s.Builtin("draw_sprite_ext", {sprite, 0.0, x + left * scale + 6 * scale, y + 6 * scale, scale, scale, 0.0, 16777215.0, 1.0});
    });
  }
};

TEST_F(GUICompositeDrawn, HeartsStandInOneRowAFullHeartApart) {
  Picture picture(s, 256);
  Value hp = Stat(3, 5);
  Value hearts = New("GUIElementHearts", {kHeartFull, kHeartEmpty, hp});
  const std::vector<uint32_t> drawn = picture.Draw([&] { s.Call(hearts, "draw_gui_element", {100.0, 40.0, 2.0, 2.0}); });
  // Full hearts at 100, 124 and 148, empty ones at 172 and 196, and nothing else (no text).
  EXPECT_EQ(drawn, Row(picture, 100, 40, 2, {{kHeartFull, 0}, {kHeartFull, 12}, {kHeartFull, 24}, {kHeartEmpty, 36}, {kHeartEmpty, 48}}));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(picture.At(drawn, 100 + 24 * i + 12, 52) >> 16, i < 3 ? 0xE0u : 0x50u) << i;
  int lit_left = 256, lit_right = -1;
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x)
      if (picture.At(drawn, x, y)) lit_left = std::min(lit_left, x), lit_right = std::max(lit_right, x);
  EXPECT_GE(lit_left, 100);
  EXPECT_LT(lit_right, 220);

  // 2.5 of 3: three full hearts, then one empty heart at 2.5 widths, over the third.
  s.SetMember(hp, "value", 2.5);
  s.SetMember(hp, "maximum", 3.0);
  const std::vector<uint32_t> half = picture.Draw([&] { s.Call(hearts, "draw_gui_element", {100.0, 40.0}); });
  EXPECT_EQ(half, Row(picture, 100, 40, 1, {{kHeartFull, 0}, {kHeartFull, 12}, {kHeartFull, 24}, {kHeartEmpty, 30}}));
  // None and all: only empty hearts from x, only full ones.
  s.SetMember(hp, "value", 0.0);
  EXPECT_EQ(picture.Draw([&] { s.Call(hearts, "draw_gui_element", {100.0, 40.0}); }),
            Row(picture, 100, 40, 1, {{kHeartEmpty, 0}, {kHeartEmpty, 12}, {kHeartEmpty, 24}}));
  s.SetMember(hp, "value", 4.0);
  EXPECT_EQ(picture.Draw([&] { s.Call(hearts, "draw_gui_element", {100.0, 40.0}); }),
            Row(picture, 100, 40, 1, {{kHeartFull, 0}, {kHeartFull, 12}, {kHeartFull, 24}, {kHeartFull, 36}}));
  // An endless count draws no row rather than never ending.
  s.SetMember(hp, "value", kInf);
  EXPECT_EQ(picture.Draw([&] { s.Call(hearts, "draw_gui_element", {100.0, 40.0}); }), std::vector<uint32_t>(256 * 256, 0));
}

TEST_F(GUICompositeDrawn, TextWithSpriteInItsOwnColourOrThePassedOne) {
  Picture picture(s, 128);
  Value plain = New("GUIElementTextSprite", {S("MM"), kCoin});
  Value green = New("GUIElementTextSprite", {S("MM"), kCoin, 65280.0});
  struct Case {
    Value element, colour;
    uint32_t only;  // the channels a lit pixel may show; 0: any (white)
  };
  const Case cases[] = {{plain, 255.0, 0xFF0000}, {green, 255.0, 0x00FF00}, {green, Value(), 0x00FF00}, {plain, Value(), 0}};
  for (const Case& c : cases) {
    const std::vector<uint32_t> p = picture.Draw([&] { s.Call(c.element, "draw_gui_element", {8.0, 8.0, 2.0, 2.0, 0.0, c.colour}); });
    int lit = 0, other = 0, mixed = 0;
    for (uint32_t pixel : p) {
      if (!pixel) continue;
      ++lit;
      // The text's dark outline (0x151515) gives the other channels at most 0x15.
      for (int shift : {16, 8, 0})
        if (c.only && !(c.only >> shift & 0xFF) && (pixel >> shift & 0xFF) > 0x15) {
          ++other;
          break;
        }
      if ((pixel >> 16) && (pixel >> 8 & 0xFF)) ++mixed;
    }
    EXPECT_GT(lit, 100) << s.Show(c.colour);
    EXPECT_EQ(other, 0) << s.Show(c.colour);
    if (!c.only) {
      EXPECT_GT(mixed, 50);
    }  // white leaves the coin's own colours
  }

  // The custom element draws frame 0 of the sprite its function gives, whatever its steps.
  Value holder = New("AbstractGUIElement");
  s.SetMember(holder, "t_text", S("A"));
  s.SetMember(holder, "t_sprite", kRunner);
  Value custom = New("GUIElementTextSpriteCustom", {s.Builtin("method", {holder, Method(kfl_Script_t_gel_text)}),
                                                     s.Builtin("method", {holder, Method(kfl_Script_t_gel_sprite)})});
  Value animated = New("GUIElementTextSprite", {S("A"), kRunner});
  const std::vector<uint32_t> first = picture.Draw([&] { s.Call(animated, "draw_gui_element", {8.0, 8.0}); });
  for (int i = 0; i < 20; ++i) {
    s.Call(custom, "step");
    s.Call(animated, "step");
  }
  EXPECT_GE(Real(animated, "animation_frame"), 4);
  EXPECT_EQ(picture.Draw([&] { s.Call(custom, "draw_gui_element", {8.0, 8.0}); }), first);
  EXPECT_NE(picture.Draw([&] { s.Call(animated, "draw_gui_element", {8.0, 8.0}); }), first);
}

}  // namespace GUIElements_test
