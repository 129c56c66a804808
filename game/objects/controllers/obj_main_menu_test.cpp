// The title room's picture in the game as built: its Create (scene, transition, variables),
// the tree's spring, the painted picture read back from its surface (horizon, shore, cliff,
// silhouettes), the version text and the menu in the window, the surfaces following the view's
// size, and the Clean Up that frees only the surfaces that exist.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/objects/controllers/ControllerRun.h"
#include "runner/GameRunTestSupport.h"

namespace obj_main_menu_test {

using controller_testing::BootedGame;
using controller_testing::LogFromStart;
using controller_testing::SaveArea;
using containers_testing::S;
using kfl::Value;

const char* const kSurfaces[] = {"surface_sea_bg", "surface_sea_surface", "cloud_surface", "surface_pixelated"};

struct Title {
  explicit Title(const SaveArea& a, std::vector<std::string> options = {}) : g(a, std::move(options)) {
    for (int i = 0; i < 900 && g.Game().Instances("obj_main_menu").size() != 1; ++i) EXPECT_TRUE(g.Game().Step());
    EXPECT_EQ(g.Game().Instances("obj_main_menu").size(), 1u);
  }
  Value B(const char* name, std::vector<Value> args = {}) { return g.S().Builtin(name, std::move(args)); }
  Value Get(const char* name) { return g.InstanceMember("obj_main_menu", name); }
  double Real(const char* name) { return kfl::real(Get(name)); }
  // The colour of the finished picture at a fraction of its size, as (r, g, b).
  std::vector<int> At(double fx, double fy) {
    const Value s = Get("surface_pixelated");
    const double w = kfl::real(B("surface_get_width", {s})), h = kfl::real(B("surface_get_height", {s}));
    const int c = static_cast<int>(kfl::real(B("surface_getpixel", {s, std::floor(w * fx), std::floor(h * fy)})));
    return {c & 255, (c >> 8) & 255, (c >> 16) & 255};
  }
  std::vector<double> Size(const char* surface) {
    const Value s = Get(surface);
    return {kfl::real(B("surface_get_width", {s})), kfl::real(B("surface_get_height", {s}))};
  }
  LogFromStart log;
  BootedGame g;
};

TEST(MainMenu, CreateShowsTheTitleSceneAndDrawsItsSpringConstants) {
  SaveArea area;
  Title t(area);
  EXPECT_EQ(BootedGame::Show(t.g.Call("gui", "get_active_scene_name")), "scene_title_screen");
  for (const char* k : {"k1", "k2"}) {
    EXPECT_GE(t.Real(k), 0.15) << k;
    EXPECT_LE(t.Real(k), 0.3) << k;
  }
  EXPECT_EQ(t.Real("baseangle"), 0);
  EXPECT_EQ(t.Real("ocean_colour"), 120 + 187 * 256 + 214 * 65536);
  // The spring: one step from a known state, on the runner's millisecond clock.
  t.g.SetInstanceMember("obj_main_menu", "tree_angle", 2.0);
  t.g.SetInstanceMember("obj_main_menu", "anglespd", 0.5);
  t.g.SetInstanceMember("obj_main_menu", "k1", 0.2);
  t.g.SetInstanceMember("obj_main_menu", "k2", 0.25);
  ASSERT_TRUE(t.g.Game().Step());
  const double speed = t.Real("anglespd");
  EXPECT_NEAR(t.Real("tree_angle"), 2.0 + speed, 1e-12);
  // |sin| <= 1: the speed moved by at most (0.2 + 0.25 * 2) / 120.
  EXPECT_LE(std::fabs(speed - 0.5), (0.2 + 0.25 * 2.0) * 0.00833333333 + 1e-12);
  EXPECT_GE(std::fabs(speed - 0.5), (0.25 * 2.0 - 0.2) * 0.00833333333 - 1e-12);
}

// The painted picture, with the shaders passing their colours through: the canvas's white
// clouds above the horizon, the sea below it, the dark shore strip, cliff and figure.
TEST(MainMenu, ThePictureHasItsHorizonShoreAndCliffWhereTheyBelong) {
  SaveArea area;
  Title t(area, {"-realgraphics"});
  ASSERT_TRUE(t.g.Game().Step(2));
  const std::vector<double> size = t.Size("surface_pixelated");
  EXPECT_EQ(size, t.Size("surface_sea_surface"));
  EXPECT_EQ(t.Size("cloud_surface"), (std::vector<double>{size[0], size[1] * 0.5}));
  const std::vector<int> dark = {21, 21, 21};
  struct Probe {
    double x, y;
    bool silhouette;
    const char* what;
  } probes[] = {
      {0.45, 0.25, false, "sky"},     {0.45, 0.49, false, "above the horizon"},
      {0.45, 0.52, false, "the sea"}, {0.45, 0.99, true, "the shore's bottom"},
      {0.75, 0.99, true, "the cliff"}, {0.99, 0.70, true, "the cliff's right edge"},
  };
  for (const Probe& p : probes) {
    if (p.silhouette)
      EXPECT_EQ(t.At(p.x, p.y), dark) << p.what;
    else
      EXPECT_NE(t.At(p.x, p.y), dark) << p.what;
  }
  // Left of the cliff and right of the figure, nothing dark above the shore strip.
  int top = -1;
  for (int y = 0; y < static_cast<int>(size[1]) && top < 0; ++y)
    if (t.At(0.45, y / size[1]) == dark) top = y;
  EXPECT_GE(top, std::floor(size[1] * 0.775)) << "the shore strip's top";
  const std::vector<int> above = t.At(0.45, 0.49), below = t.At(0.45, 0.51);
  EXPECT_NE(above, below) << "the horizon at half height";
}

// The window: the version text's dark grey only at the bottom left, and the menu at the bottom
// right (that corner changes when the GUI stops drawing the scene).
TEST(MainMenu, TheWindowShowsTheVersionBottomLeftAndTheMenuBottomRight) {
  SaveArea area;
  Title t(area, {"-realgraphics"});
  for (int i = 0; i < 300 && kfl::real(t.g.Of("gui", "state")) != 3; ++i) ASSERT_TRUE(t.g.Game().Step());
  t.g.S().SetMember(t.g.Global("settings"), "wavy_menu", false);
  const int w = int(kfl::real(t.B("window_get_width"))), h = int(kfl::real(t.B("window_get_height")));
  // The RGB of a bottom quarter-corner of the window.
  auto corner = [&](const std::vector<uint8_t>& px, bool right) {
    std::vector<uint8_t> out;
    for (int y = h * 3 / 4; y < h; ++y)
      for (int x = right ? w * 3 / 4 : 0; x < (right ? w : w / 4); ++x)
        for (int c = 0; c < 3; ++c) out.push_back(px[(size_t(y) * size_t(w) + size_t(x)) * 4 + size_t(c)]);
    return out;
  };
  auto has_grey = [](const std::vector<uint8_t>& rgb) {
    for (size_t i = 0; i + 2 < rgb.size(); i += 3)
      if (rgb[i] == 64 && rgb[i + 1] == 64 && rgb[i + 2] == 64) return true;
    return false;
  };
  ASSERT_TRUE(t.g.Game().Step());
  const std::vector<uint8_t> shown = gametest::ReadBackBuffer(w, h);
  ASSERT_EQ(shown.size(), size_t(w) * size_t(h) * 4);
  EXPECT_TRUE(has_grey(corner(shown, false))) << "the version text";
  EXPECT_FALSE(has_grey(corner(shown, true)));
  t.g.S().SetMember(t.g.Global("gui"), "state", 0.0);
  ASSERT_TRUE(t.g.Game().Step());
  const std::vector<uint8_t> bare = gametest::ReadBackBuffer(w, h);
  ASSERT_EQ(bare.size(), shown.size());
  EXPECT_NE(corner(shown, true), corner(bare, true)) << "the menu";
  EXPECT_FALSE(has_grey(corner(bare, false))) << "the grey is the GUI's";
}

// A new size of the first view's camera reaches all four surfaces in the next frame.
TEST(MainMenu, AResizeResizesEverySurfaceInTheNextFrame) {
  SaveArea area;
  Title t(area);
  ASSERT_TRUE(t.g.Game().Step());
  t.B("camera_set_view_size", {t.B("view_get_camera", {0.0}), 640.0, 360.0});
  ASSERT_TRUE(t.g.Game().Step());
  for (const char* s : kSurfaces) {
    const std::vector<double> want =
        std::string(s) == "cloud_surface" ? std::vector<double>{640, 180} : std::vector<double>{640, 360};
    EXPECT_EQ(t.Size(s), want) << s;
  }
}

// Leaving the room frees the surfaces that exist and skips those still at -1; the title's
// textures are flushed.
TEST(MainMenu, LeavingTheRoomFreesWhatExistsAndFlushesTheTitleTextures) {
  SaveArea area;
  Title t(area);
  ASSERT_TRUE(t.g.Game().Step());
  std::vector<Value> made;
  for (const char* s : kSurfaces) made.push_back(t.Get(s));
  for (const Value& s : made) EXPECT_TRUE(kfl::truthy(t.B("surface_exists", {s})));
  t.g.SetInstanceMember("obj_main_menu", "cloud_surface", -1.0);
  controller_testing::Lines().clear();
  t.B("room_goto", {2.0});
  ASSERT_TRUE(t.g.Game().Step());
  for (size_t i = 0; i < made.size(); ++i)
    EXPECT_EQ(kfl::truthy(t.B("surface_exists", {made[i]})), i == 2) << kSurfaces[i] << ": only the one let go stays";
  for (size_t i = 0; i < made.size(); ++i)
    EXPECT_EQ(controller_testing::Count("Free surface (id " + BootedGame::Show(made[i]) + ")"), i == 2 ? 0 : 1)
        << kSurfaces[i];
  t.B("surface_free", {made[2]});
}

}  // namespace obj_main_menu_test
