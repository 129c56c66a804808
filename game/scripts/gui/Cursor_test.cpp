// The cursor in the running game on the fixed clock, drawn through the OpenGL device: the
// hidden system cursor, the pop of a click, the running spin against the click curve, the
// sprite switch, and the picture of draw_gui_element with its seven arguments.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/generated/asset_ids.h"
#include "game/scripts/settings/SaveAreaRunTestSupport.h"

namespace Cursor_test {

using kfl::Value;

struct RealGraphics {
  static std::vector<std::string> Get(const std::filesystem::path&) { return {"-fixedclock", "-realgraphics"}; }
};

class Cursor : public settings_testing::SaveAreaRun<RealGraphics> {
 protected:
  Value Sprite() { return kfl::asset::spr_cursor; }
  double Angle(const Value& cursor) { return kfl::real(S().Member(cursor, "spin_angle")); }
  // n frames of the game, the cursor stepped after each.
  void Run(const Value& cursor, int n) {
    for (int i = 0; i < n; ++i) {
      ASSERT_TRUE(Game().Step());
      S().Call(cursor, "step");
    }
  }
};

TEST_F(Cursor, ClickPopsAndTheRunningSpinWinsOverTheClickCurve) {
  const Value cursor = Keep(S().New("Cursor", {Sprite()}));
  EXPECT_EQ(kfl::real(S().Builtin("window_get_cursor")), -1);
  EXPECT_EQ(Angle(cursor), 0);
  S().Call(cursor, "click");
  EXPECT_EQ(kfl::real(S().Member(S().Member(cursor, "scaler"), "xscale")), 1.5);
  S().Call(cursor, "spin", {true});
  Run(cursor, 150);  // 2.5 s
  EXPECT_NEAR(Angle(cursor), 180, 1e-4);
  S().Call(cursor, "spin", {false});
  Run(cursor, 30);  // 3 s after the click: the click curve drives the angle again
  EXPECT_NEAR(Angle(cursor), 360 * 3.0 / 5.0, 1e-4);  // the curve is kept in floats
  Run(cursor, 120);  // 5 s after the click
  EXPECT_EQ(Angle(cursor), 0);

  // spin() toggles: on, then off where it stood.
  const Value spinner = S().Member(cursor, "spinner");
  S().Call(cursor, "spin");
  EXPECT_EQ(Show(S().Member(spinner, "is_playing")), "true");
  S().Call(cursor, "spin");
  EXPECT_EQ(Show(S().Member(spinner, "is_playing")), "false");
  S().Call(cursor, "reset");
  EXPECT_EQ(Angle(cursor), 0);
}

TEST_F(Cursor, SpritesAndPositions) {
  const Value one = Keep(S().New("Cursor", {Sprite()}));
  S().Call(one, "set_point");
  EXPECT_EQ(Show(S().Member(one, "sprite")), "undefined");
  S().Call(one, "set_default");
  EXPECT_EQ(kfl::real(S().Member(one, "sprite")), kfl::asset::spr_cursor);
  EXPECT_EQ(kfl::real(S().Member(one, "width")), 16);
  S().Call(one, "set_world_position", {1.0, 2.0, 3.0});
  S().Call(one, "set_gui_position", {4.0, 5.0});
  const Value world = S().Member(one, "world_position"), gui = S().Member(one, "gui_position");
  EXPECT_EQ(Show(S().Call(world, "to_string")), Show(S().Call(S().New("Vector3", {1.0, 2.0, 3.0}), "to_string")));
  EXPECT_EQ(kfl::real(S().Member(gui, "x")) * 10 + kfl::real(S().Member(gui, "y")), 45);
  const std::string text = Show(S().Call(one, "get_debug_text"));
  EXPECT_EQ(text, "\nWorld pos: " + Show(S().Call(world, "to_string", {true})) + "\nScreen pos: " +
                      Show(S().Call(gui, "to_string", {true})) + "\nSpin angle: 0\nSpin curve: " +
                      Show(S().Call(S().Member(one, "spin_curve"), "get_debug_text")));
}

TEST_F(Cursor, DrawingReadsSevenArgumentsAroundTheGuiPosition) {
  ASSERT_TRUE(Game().Step());
  const Value cursor = Keep(S().New("Cursor", {Sprite()}));
  S().Call(cursor, "set_gui_position", {32.0, 32.0});
  time_testing::Canvas canvas(S(), 64);
  // The box of the lit pixels and the colour and alpha at its left middle.
  struct Box {
    int left = 64, top = 64, right = -1, bottom = -1;
  };
  auto draw = [&](std::vector<Value> args) {
    canvas.Draw([&] { S().Call(cursor, "draw_gui_element", std::move(args)); });
    Box b;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x)
        if (canvas.Red(x, y) > 0) b.left = std::min(b.left, x), b.right = std::max(b.right, x),
                                  b.top = std::min(b.top, y), b.bottom = std::max(b.bottom, y);
    return b;
  };
  const Value u = kfl::undefined();
  struct Case {
    const char* what;
    std::vector<Value> args;
    Box box;
  };
  const Case cases[] = {
      {"no arguments", {}, {24, 24, 39, 39}},
      {"undefined ones", {u, u, u, u, u, u, u}, {24, 24, 39, 39}},
      {"offsets", {-10.0, 4.0}, {14, 28, 29, 43}},
      {"x scale", {0.0, 0.0, 2.0, 1.0}, {16, 24, 47, 39}},
      {"the framework's last two ignored", {0.0, 0.0, 1.0, 1.0, 0.0, 16777215.0, 1.0, containers_testing::S("x"),
                                             containers_testing::S("y")}, {24, 24, 39, 39}},
  };
  for (const Case& c : cases) {
    const Box b = draw(c.args);
    EXPECT_EQ(b.left, c.box.left) << c.what;
    EXPECT_EQ(b.top, c.box.top) << c.what;
    EXPECT_EQ(b.right, c.box.right) << c.what;
    EXPECT_EQ(b.bottom, c.box.bottom) << c.what;
  }
  // White and opaque by default; the colour and alpha arguments are read.
  auto pixel = [&](std::vector<Value> args, const Box& at) {
    canvas.Draw([&] { S().Call(cursor, "draw_gui_element", std::move(args)); });
    int lit = 0;
    for (int x = at.left; x <= at.right; ++x) lit += canvas.Red(x, 32) == 255 ? 1 : 0;
    return lit;
  };
  const Box row{24, 32, 39, 32};
  EXPECT_GT(pixel({}, row), 0);
  EXPECT_EQ(pixel({0.0, 0.0, 1.0, 1.0, 0.0, 16711680.0, 1.0}, row), 0);  // blue: no red
  EXPECT_EQ(pixel({0.0, 0.0, 1.0, 1.0, 0.0, 16777215.0, 0.0}, row), 0);  // transparent
}

}  // namespace Cursor_test
