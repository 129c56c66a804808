// The HUD's notifications over the running game: the kind and times a queue makes, the stack it
// draws for each spacing, the pass that drops finished notifications, a notification's life on
// the fixed clock (the first night's message), the entry point in and out of the level, and the
// panel composed once and read back through the OpenGL device.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "game/scripts/drawing/DrawingTestSupport.h"
#include "game/testing/Pictures.h"
#include "game/scripts/time/GameStructsTestSupport.h"

namespace Notifications_test {

using kfl::Value;
using time_testing::GameStructs;

std::vector<std::string>& Log() {
  static std::vector<std::string> log;
  return log;
}

// A notification's draw replaced by one that notes its text, y and colour.
KFL_FN(kfl_Script_t_note_draw) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  Log().push_back(std::string(kfl::text(f["text"_v])) + "@" + GameStructs::Show(Value(a[1])) + "/" +
                  GameStructs::Show(Value(a[5])));
  return f.ret();
}

Value Method(ScriptFunction function) {
  Value out;
  MakeMethodValue(out.raw(), function, nullptr);
  return out;
}
Value S(const char* text) { return containers_testing::S(text); }

class Notifications : public ::testing::Test {
 protected:
  Notifications() = default;
  explicit Notifications(std::vector<std::string> more) : run(KF_GAME_DATA, Options(std::move(more))) {}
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
    if (kfl::is_undefined(kept)) {
      kept = s.Builtin("array_create", {0.0});
      s.SetGlobal("t_kept", kept);
    }
    s.Builtin("array_push", {kept, made});
    return made;
  }
  Value Queue(const Value& controller) { return s.Member(controller, "queue"); }
  int Size(const Value& controller) { return int(s.Real(Queue(controller), "size")); }
  Value At(const Value& controller, int i) { return s.Call(Queue(controller), "get", {double(i)}); }
  double Height(const char* text) { return kfl::real(s.Builtin("string_height", {S(text)})); }
  double Width(const char* text) { return kfl::real(s.Builtin("string_width", {S(text)})); }
  std::string Field(const Value& v, const char* member) { return s.Show(s.Member(v, member)); }
  std::string Kind(const Value& v) { return s.Show(s.Builtin("instanceof", {v})); }
  // The printed output of a call.
  std::string Printed(const std::function<void()>& call) {
    testing::internal::CaptureStdout();
    call();
    return testing::internal::GetCapturedStdout();
  }

  time_testing::StructGame run{KF_GAME_DATA, {"-fixedclock"}};
  GameStructs& s = run.s;
  Value kept;
};

// ---------------------------------------------------------------- the queue

TEST_F(Notifications, QueueMakesPlainOrDelayedNotificationsWithItsDefaults) {
  Value hud = New("NotificationController", {5.0, 16777215.0, 1381653.0});
  EXPECT_EQ(Field(hud, "width"), "0");
  EXPECT_EQ(Field(hud, "height"), "0");
  EXPECT_EQ(Field(hud, "default_time"), "5");
  struct Case {
    Value time, delay;
    const char* kind;
    double duration;    // microseconds of the display timer
    const char* waits;  // the wait's timer, "-" for none
    bool growing;       // the scaler appearing at once
  };
  const Case cases[] = {
      {Value(), Value(), "Notification", 5e6, "-", true},
      {6.0, 1.5, "NotificationDelayed", 6e6, "1500000", false},
      {Value(), 0.000005, "Notification", 5e6, "-", true},  // within the epsilon of 0
      {2.0, 0.0, "Notification", 2e6, "-", true},
      {2.0, -1.0, "Notification", 2e6, "-", true},
      {Value(), 0.5, "NotificationDelayed", 5e6, "500000", false},
  };
  for (const Case& c : cases) {
    const int before = Size(hud);
    EXPECT_EQ(s.Show(s.Call(hud, "add_notification", {S("msg"), c.time, c.delay})), "undefined");
    ASSERT_EQ(Size(hud), before + 1);
    Value n = At(hud, before);  // appended at the end
    SCOPED_TRACE(s.Show(c.time) + " " + s.Show(c.delay));
    EXPECT_EQ(Kind(n), c.kind);
    EXPECT_EQ(kfl::real(s.Member(s.Member(n, "timer"), "duration")), c.duration);
    Value wait = s.Member(n, "delay_timer");
    EXPECT_EQ(kfl::truthy(s.Builtin("is_struct", {wait})) ? Field(wait, "duration") : "-", c.waits);
    EXPECT_EQ(Field(n, "colour"), "16777215");  // the queue's panel colour
    EXPECT_EQ(Field(n, "text"), "msg");
    EXPECT_EQ(Field(s.Member(n, "scaler"), "state"), c.growing ? "0" : "3");
    EXPECT_EQ(Field(n, "sprite"), "-4");
  }
  // The constructors' own defaults.
  Value bare = New("NotificationController");
  EXPECT_EQ(Field(bare, "default_time"), "5");
  EXPECT_EQ(Field(bare, "bg_colour"), "1381653");
  EXPECT_EQ(Field(bare, "text_colour"), "16777215");
  Value delayed = New("NotificationDelayed", {S("x"), 3.0});
  EXPECT_EQ(Field(s.Member(delayed, "delay_timer"), "duration"), "1000000");
  EXPECT_EQ(Field(delayed, "colour"), "1381653");
  EXPECT_EQ(Field(s.Member(delayed, "timer"), "is_playing"), "false");
  Value shown = New("Notification", {S("x"), 3.0});
  EXPECT_EQ(Field(shown, "colour"), "1381653");
  EXPECT_EQ(Field(s.Member(shown, "timer"), "is_playing"), "true");
  EXPECT_EQ(Field(shown, "width"), s.Show(Width("x")));
  EXPECT_EQ(Field(shown, "height"), s.Show(Height("x")));
}

TEST_F(Notifications, StackGrowsUpwardsByTextHeightsAndTheGap) {
  const char* texts[] = {"first", "second\nof two lines", "third"};
  const double h0 = Height(texts[0]), h1 = Height(texts[1]);
  ASSERT_GT(h1, h0);
  struct Case {
    double space_v, gap;
  };
  const Case cases[] = {{0, 4}, {18, 4}, {22, 6}, {8, 4}, {40, 10}};
  for (Value text_colour : {Value(1381653.0), Value()}) {
    Value hud = New("NotificationController", {5.0, 16777215.0, text_colour});
    if (kfl::is_undefined(text_colour)) s.SetMember(hud, "text_colour", Value());
    for (const char* t : texts) s.Call(hud, "add_notification", {S(t)});
    for (int i = 0; i < 3; ++i) s.SetMember(At(hud, i), "draw_gui_element", Method(kfl_Script_t_note_draw));
    const std::string c = kfl::is_undefined(text_colour) ? "255" : "1381653";
    for (const Case& k : cases) {
      Log().clear();
      const double y = 300, ys = 2;
      s.Call(hud, "draw_gui_element", {640.0, y, 2.0, ys, Value(), 255.0, Value(), 12.0, k.space_v, 1.0, 0.0});
      const std::vector<std::string> want = {
          std::string(texts[0]) + "@" + s.Show(y) + "/" + c,
          std::string(texts[1]) + "@" + s.Show(y - (h0 + k.gap) * ys) + "/" + c,
          std::string(texts[2]) + "@" + s.Show(y - (h0 + h1 + 2 * k.gap) * ys) + "/" + c,
      };
      EXPECT_EQ(Log(), want) << "space_v " << k.space_v << " text colour " << c;
    }
  }
}

TEST_F(Notifications, StepDropsEveryFinishedNotificationInOnePassAndStepsTheRest) {
  Value hud = New("NotificationController");
  // Two that are done from the start (no time, not shown), between and after live ones.
  Value live_a = New("Notification", {S("a"), 5.0});
  Value done_b = New("Notification", {S("b"), 0.0, Value(), false});
  Value done_c = New("Notification", {S("c"), 0.0, Value(), false});
  Value live_d = New("Notification", {S("d"), 5.0});
  for (const Value& n : {live_a, done_b, done_c, live_d}) s.Call(Queue(hud), "add", {n});
  ASSERT_TRUE(run.game.Step());
  s.Call(hud, "step");
  ASSERT_EQ(Size(hud), 2);
  EXPECT_EQ(Field(At(hud, 0), "text"), "a");
  EXPECT_EQ(Field(At(hud, 1), "text"), "d");
  // Each live one stepped exactly once.
  const double frame = 16666.67;  // one frame of the fixed clock, in microseconds
  EXPECT_NEAR(kfl::real(s.Member(s.Member(live_a, "timer"), "elapsed_time")), frame, 1);
  EXPECT_NEAR(kfl::real(s.Member(s.Member(live_d, "timer"), "elapsed_time")), frame, 1);

  // An empty queue: nothing to step, draw or clean.
  Value empty = New("NotificationController");
  for (const char* method : {"step", "draw_gui_element", "cleanup"}) {
    EXPECT_EQ(s.Show(s.Call(empty, method)), "undefined") << method;
    EXPECT_EQ(Size(empty), 0) << method;
  }
  // cleanup empties the queue.
  s.Call(hud, "cleanup");
  EXPECT_EQ(Size(hud), 0);
}

TEST_F(Notifications, IsDoneStartsTheShrinkingAndAnswersTrueOnlyOnceItHasEnded) {
  // No time, shown at once: the first answer starts the shrinking from full size.
  Value n = New("Notification", {S("x"), 0.0});
  s.Call(n, "step");
  EXPECT_EQ(s.Show(s.Call(n, "is_done")), "false");
  Value scaler = s.Member(n, "scaler");
  EXPECT_EQ(Field(scaler, "state"), "2");
  EXPECT_EQ(Field(scaler, "yscale"), "1");
  EXPECT_EQ(s.Show(s.Call(n, "is_done")), "false");  // asked again while shrinking: harmless
  int steps = 0;
  while (steps < 600 && !kfl::truthy(s.Call(scaler, "is_disappeared"))) {
    ASSERT_TRUE(run.game.Step());
    s.Call(n, "step");
    ++steps;
  }
  EXPECT_GT(steps, 1);
  EXPECT_LT(steps, 600);
  EXPECT_EQ(s.Show(s.Call(n, "is_done")), "true");

  // No time, never shown: done on the first answer, never seen.
  Value unseen = New("Notification", {S("x"), 0.0, Value(), false});
  EXPECT_EQ(s.Show(s.Call(unseen, "is_done")), "true");
  EXPECT_EQ(Field(s.Member(unseen, "scaler"), "yscale"), "0");

  // set_time keeps the time counted; appear starts a stopped timer; set_content only stores.
  Value later = New("Notification", {S("x"), 2.0, Value(), false});
  s.Call(later, "appear");
  EXPECT_EQ(Field(s.Member(later, "timer"), "is_playing"), "true");
  EXPECT_EQ(Field(s.Member(later, "scaler"), "state"), "0");
  ASSERT_TRUE(run.game.Step());
  s.Call(later, "step");
  s.Call(later, "set_time", {10.0});
  EXPECT_EQ(Field(s.Member(later, "timer"), "duration"), "10000000");
  EXPECT_NEAR(kfl::real(s.Member(s.Member(later, "timer"), "elapsed_time")), 16666.67, 1);
  s.Call(later, "set_content", {S("stuff")});
  EXPECT_EQ(Field(later, "content"), "stuff");
}

TEST_F(Notifications, FirstNightMessageWaitsThenShowsItsSecondsThenShrinksAway) {
  Value hud = New("NotificationController", {5.0, 16777215.0, 1381653.0});
  s.Call(hud, "add_notification", {S("darkness falls. pirates rise. survive till dawn."), 6.0, 1.5});
  Value n = At(hud, 0);
  Value scaler = s.Member(n, "scaler"), timer = s.Member(n, "timer");
  int first_grown = 0, shrinking = 0, gone = 0, disappeared_at = 0;
  for (int step = 1; step <= 700 && !gone; ++step) {
    ASSERT_TRUE(run.game.Step());
    s.Call(hud, "step");
    const double state = kfl::real(s.Member(scaler, "state"));
    const bool timing = kfl::real(s.Member(timer, "elapsed_time")) > 0;
    if (step <= 90) {
      EXPECT_EQ(Field(scaler, "yscale"), "0") << step;
      EXPECT_FALSE(timing) << step;
    }
    if (!first_grown && timing) first_grown = step;
    if (!shrinking && state == 2) shrinking = step;
    if (!disappeared_at && shrinking && state == 3) disappeared_at = step;
    if (Size(hud) == 0) gone = step;
  }
  EXPECT_EQ(first_grown, 91);   // the wait is 90 frames
  EXPECT_EQ(shrinking, 450);    // then 360 frames of 6 seconds
  EXPECT_EQ(gone, disappeared_at);  // dropped in the step its scaler ends the shrinking
  EXPECT_GT(gone, shrinking);
  EXPECT_LT(gone, shrinking + 120);
}

// ---------------------------------------------------------------- the entry point

TEST_F(Notifications, CreateNotificationReachesTheHudQueueOrSkipsOutsideTheLevel) {
  Value gui = New("GUIController");
  s.SetGlobal("gui", gui);
  // Called through a holder's member: the method value runs on the global object it is bound to.
  Value holder = New("AbstractGUIElement");
  s.SetMember(holder, "t_create", s.Global("scr_create_notification"));
  auto create = [&](std::vector<Value> args) { return s.Call(holder, "t_create", std::move(args)); };
  // No HUD scene (the title room): one WARN line from the GUI, nothing else, no error.
  std::string printed = Printed([&] { EXPECT_EQ(s.Show(create({S("testing")})), "undefined"); });
  EXPECT_EQ(printed, "WARN GUIController.get_scene_element: Scene with name 'scene_hud' does not exist\n");
  // A HUD scene without the queue: quietly nothing.
  Value scene = New("GUIScene", {S("scene_hud")});
  s.Call(gui, "add_scene", {scene});
  EXPECT_EQ(Printed([&] { create({S("testing")}); }), "");
  // The level's HUD: the queue's defaults for what is not passed.
  Value hud = New("NotificationController", {5.0, 16777215.0, 1381653.0});
  s.Call(scene, "add_gui_element", {S("notifications"), hud, 5.0, 1.0});
  EXPECT_EQ(Printed([&] { create({S("testing")}); }), "");
  create({S("darkness falls."), 6.0, 1.5});
  ASSERT_EQ(Size(hud), 2);
  EXPECT_EQ(Kind(At(hud, 0)), "Notification");
  EXPECT_EQ(Field(s.Member(At(hud, 0), "timer"), "duration"), "5000000");
  EXPECT_EQ(Kind(At(hud, 1)), "NotificationDelayed");
  EXPECT_EQ(Field(s.Member(At(hud, 1), "timer"), "duration"), "6000000");
}

// ---------------------------------------------------------------- pictures

// A square surface drawn into through the OpenGL device, cleared to transparent black, read
// back whole as 0xAARRGGBB pixels, row by row from the top.
class Picture {
 public:
  Picture(GameStructs& s, int size) : m_size(size), m_picture(s, size, size, 0, 0) {}
  std::vector<uint32_t> Draw(const std::function<void()>& draw) {
    m_picture.Draw(draw);
    return m_picture.Argb();
  }
  uint32_t At(const std::vector<uint32_t>& p, int x, int y) const { return p.at(size_t(y) * size_t(m_size) + size_t(x)); }

 private:
  int m_size;
  drawing_testing::Picture m_picture;
};

class NotificationsDrawn : public Notifications {
 protected:
  NotificationsDrawn() : Notifications({"-realgraphics"}) {}
};

TEST_F(NotificationsDrawn, PanelIsComposedOnceAtTheSizeOfTheFirstDraw) {
  struct Case {
    double space_h, space_v, margin;
  };
  const Case cases[] = {{0, 0, 8}, {32, 40, 8}, {100, 120, 26}, {100, 0, 8}, {41, 60, 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.space_h);
    Value n = New("Notification", {S("wave 2 start"), 5.0});
    s.Call(n, "draw_gui_element", {10.0, 10.0, 1.0, 1.0, 0.0, 16777215.0, 1.0, c.space_h, c.space_v});
    const Value sprite = s.Member(n, "sprite");
    ASSERT_TRUE(kfl::truthy(s.Builtin("sprite_exists", {sprite})));
    EXPECT_EQ(kfl::real(s.Builtin("sprite_get_width", {sprite})), Width("wave 2 start") + c.margin);
    EXPECT_EQ(kfl::real(s.Builtin("sprite_get_height", {sprite})), Height("wave 2 start") + c.margin);
    EXPECT_EQ(kfl::real(s.Builtin("sprite_get_xoffset", {sprite})), (Width("wave 2 start") + c.margin) * 0.5);
    // Later draws, even with a larger spacing, compose nothing.
    for (double space : {0.0, 200.0}) {
      s.Call(n, "draw_gui_element", {10.0, 10.0, 1.0, 1.0, 0.0, 16777215.0, 1.0, space, space});
      EXPECT_EQ(s.Show(s.Member(n, "sprite")), s.Show(sprite));
      EXPECT_EQ(kfl::real(s.Builtin("sprite_get_width", {sprite})), Width("wave 2 start") + c.margin);
    }
    // Cleaned twice: the second call finds no sprite; a draw after it composes a new one.
    s.Call(n, "cleanup");
    EXPECT_FALSE(kfl::truthy(s.Builtin("sprite_exists", {sprite})));
    EXPECT_EQ(s.Show(s.Member(n, "sprite")), s.Show(sprite));
    EXPECT_EQ(s.Show(s.Call(n, "cleanup")), "undefined");
    s.Call(n, "draw_gui_element", {10.0, 10.0});
    EXPECT_TRUE(kfl::truthy(s.Builtin("sprite_exists", {s.Member(n, "sprite")})));
    s.Call(n, "cleanup");
  }
}

TEST_F(NotificationsDrawn, PanelBodyIsWholeAndTintedDarkUnderWhiteText) {
  Picture picture(s, 256);
  const char* text = "MMMM";
  const double w = Width(text) + 8, h = Height(text) + 8;
  Value n = New("Notification", {S(text), 5.0});
  s.Call(s.Member(n, "scaler"), "set_appeared");
  s.Builtin("draw_set_halign", {1.0});  // the HUD's centre, top
  // The first draw composes the panel; the second is read (a target pushed and popped inside a
  // test's own surface leaves the rest of that drawing under another view).
  const auto draw = [&] { s.Call(n, "draw_gui_element", {128.0, 40.0, 1.0, 1.0, Value(), Value(), Value(), 0.0, 0.0, 1.0, 0.0}); };
  picture.Draw(draw);
  const std::vector<uint32_t> drawn = picture.Draw(draw);
  s.Builtin("draw_set_halign", {0.0});
  const int left = int(128 - w / 2), top = 40, right = int(128 + w / 2), bottom = int(40 + h);
  // The text's own box: the margin of 4 around it is panel alone.
  const int text_left = left + 4, text_top = top + 4, text_right = right - 4, text_bottom = bottom - 4;
  int body = 0, white = 0, bright_margin = 0, outside = 0, hidden = 0;
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x < 256; ++x) {
      const uint32_t p = picture.At(drawn, x, y);
      const bool in = x >= left && x < right && y >= top && y < bottom;
      if (!in) {
        outside += p != 0;
        continue;
      }
      if ((p >> 24) == 0) {
        ++hidden;
        continue;
      }
      const uint32_t r = p >> 16 & 0xFF, g = p >> 8 & 0xFF, b = p & 0xFF;
      if (r > 0xE0 && g > 0xE0 && b > 0xE0) {
        ++white;
      } else if (r <= 0x15 && g <= 0x15 && b <= 0x15) {
        ++body;
      } else if (x < text_left || x >= text_right || y < text_top || y >= text_bottom) {
        ++bright_margin;
      }
    }
  }
  const int box = (right - left) * (bottom - top);
  EXPECT_EQ(outside, 0);
  EXPECT_GT(white, 20);  // the text
  // The panel image blended with 0x151515: no channel above 0x15 outside the text.
  EXPECT_GT(body, box / 2);
  EXPECT_EQ(bright_margin, 0);
  // The background removal takes at most the corners.
  EXPECT_LT(hidden, 16) << "of " << box;
  // The middle of the margin on each side is panel, never removed.
  for (auto [x, y] : {std::pair{left + 2, (top + bottom) / 2}, std::pair{right - 3, (top + bottom) / 2},
                      std::pair{(left + right) / 2, top + 2}, std::pair{(left + right) / 2, bottom - 3}}) {
    const uint32_t p = picture.At(drawn, x, y);
    EXPECT_EQ(p >> 24, 0xFFu) << x << "," << y;
    EXPECT_NE(p & 0xFFFFFF, 0u) << x << "," << y;
  }

  // Not yet grown: the draw composes the panel but nothing is seen.
  Value waiting = New("Notification", {S(text), 5.0, Value(), false});
  const std::vector<uint32_t> none = picture.Draw([&] { s.Call(waiting, "draw_gui_element", {128.0, 40.0}); });
  EXPECT_EQ(none, std::vector<uint32_t>(256 * 256, 0));
  EXPECT_TRUE(kfl::truthy(s.Builtin("sprite_exists", {s.Member(waiting, "sprite")})));
  s.Call(waiting, "cleanup");
  s.Call(n, "cleanup");
}

// As the level shows them (the panel untinted, the text in 0x151515), short and long: the panel
// keeps a rim of one pixel on each side at any width, the text lies inside the plate and reads on
// it at 4.5:1 at least.
TEST_F(NotificationsDrawn, PanelKeepsItsOnePixelRimAndTheTextReadsOnThePlate) {
  constexpr int kWide = 512;
  Picture picture(s, kWide);
  // Centred on a whole pixel and on a half one, as the HUD centres it on its layer's odd width
  // (the panel's width is even: one that falls on a half pixel repeats its first column).
  for (const char* text : {"wave 2 start", "darkness falls. pirates rise. survive till dawn.", "MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM"})
  for (double at : {256.0, 256.5}) {
    SCOPED_TRACE(std::string(text) + " at " + std::to_string(at));
    Value n = New("Notification", {S(text), 5.0, 16777215.0});
    s.Call(s.Member(n, "scaler"), "set_appeared");
    s.Builtin("draw_set_halign", {1.0});
    const auto draw = [&] {
      s.Call(n, "draw_gui_element", {at, 40.0, 1.0, 1.0, Value(), 1381653.0, Value(), 10.0, 20.0, 1.0, 0.0});
    };
    picture.Draw(draw);
    const std::vector<uint32_t> drawn = picture.Draw(draw);
    s.Builtin("draw_set_halign", {0.0});
    pictures::Box panel;
    for (int y = 0; y < kWide; ++y)
      for (int x = 0; x < kWide; ++x)
        if (picture.At(drawn, x, y) >> 24) panel.Add(x, y);
    ASSERT_FALSE(panel.Empty());
    EXPECT_GT(panel.Width(), Width(text));
    const int right = panel.r - 1, bottom = panel.b - 1;  // the panel's last column and row
    const uint32_t rim = picture.At(drawn, right, (panel.t + bottom) / 2) & 0xFFFFFF;
    const uint32_t plate = picture.At(drawn, right - 1, (panel.t + bottom) / 2) & 0xFFFFFF;
    EXPECT_NE(rim, plate);
    // One pixel of rim on all four sides, the plate (at the bottom its shade row) inside it.
    const int mx = (panel.l + right) / 2, my = (panel.t + bottom) / 2;
    const uint32_t shade = picture.At(drawn, mx, bottom - 1) & 0xFFFFFF;
    for (auto [x, y, inner_x, inner_y] : {std::array{panel.l, my, panel.l + 1, my}, std::array{mx, panel.t, mx, panel.t + 1},
                                          std::array{mx, bottom, mx, bottom - 2}}) {
      EXPECT_EQ(picture.At(drawn, x, y) & 0xFFFFFF, rim) << x << "," << y;
      EXPECT_EQ(picture.At(drawn, inner_x, inner_y) & 0xFFFFFF, plate) << inner_x << "," << inner_y;
    }
    // The text: every pixel that is neither rim nor plate (nor the shade, nor a corner) lies
    // inside the plate, and it reads on it.
    pictures::Box ink;
    uint32_t ink_colour = 0;
    for (int y = panel.t; y < panel.b; ++y)
      for (int x = panel.l; x < panel.r; ++x) {
        const uint32_t p = picture.At(drawn, x, y) & 0xFFFFFF;
        const bool corner = (x == panel.l || x == right) && (y == panel.t || y == bottom);
        if (p == rim || p == plate || (p == shade && y == bottom - 1) || corner) continue;
        ink.Add(x, y);
        ink_colour = p;
      }
    ASSERT_FALSE(ink.Empty());
    EXPECT_GT(ink.l, panel.l + 1);
    EXPECT_LT(ink.r, right);
    EXPECT_GT(ink.t, panel.t);
    EXPECT_LT(ink.b, bottom);
    EXPECT_GE(pictures::Contrast(ink_colour, plate), 4.5) << std::hex << ink_colour << " on " << plate;
    s.Call(n, "cleanup");
  }
}

}  // namespace Notifications_test
