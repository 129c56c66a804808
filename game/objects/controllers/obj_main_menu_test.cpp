// The title room's picture in the game as built: its Create (scene, transition, variables),
// the tree's spring, the painted picture read back from its surface (horizon, shore, cliff,
// silhouettes), the version text and the menu in the window, the surfaces following the view's
// size, and the Clean Up that frees only the surfaces that exist.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "game/objects/controllers/ControllerRunTestSupport.h"
#include "game/objects/controllers/RecordedBuiltinTestSupport.h"
#include "game/testing/Pictures.h"
#include "runner/gametests/GameRunTestSupport.h"
#include "runner/loop/StageProfile.h"
#include "script/CompiledCode.h"
#include "script/Profiler.h"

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
// clouds above the horizon, the sea below it, the dark shore strip, cliff and figure. `at` gives
// the (r, g, b) at a fraction of the picture's size, `height` is its height in pixels.
void ExpectThePicture(const std::function<std::vector<int>(double, double)>& at, double height, const char* where) {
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
      EXPECT_EQ(at(p.x, p.y), dark) << where << ": " << p.what;
    else
      EXPECT_NE(at(p.x, p.y), dark) << where << ": " << p.what;
  }
  // Left of the cliff and right of the figure, nothing dark above the shore strip.
  int top = -1;
  for (int y = 0; y < static_cast<int>(height) && top < 0; ++y)
    if (at(0.45, y / height) == dark) top = y;
  EXPECT_GE(top, std::floor(height * 0.775)) << where << ": the shore strip's top";
  EXPECT_NE(at(0.45, 0.49), at(0.45, 0.51)) << where << ": the horizon at half height";
}

TEST(MainMenu, ThePictureHasItsHorizonShoreAndCliffWhereTheyBelong) {
  SaveArea area;
  Title t(area, {"-realgraphics"});
  ASSERT_TRUE(t.g.Game().Step(2));
  const std::vector<double> size = t.Size("surface_pixelated");
  EXPECT_EQ(size, t.Size("surface_sea_surface"));
  EXPECT_EQ(t.Size("cloud_surface"), (std::vector<double>{size[0], size[1] * 0.5}));
  ExpectThePicture([&](double x, double y) { return t.At(x, y); }, size[1], "its surface");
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
      if (rgb[i] == 112 && rgb[i + 1] == 112 && rgb[i + 2] == 112) return true;
    return false;
  };
  ASSERT_TRUE(t.g.Game().Step());
  const std::vector<uint8_t> shown = pictures::Screen(w, h).rgba;
  ASSERT_EQ(shown.size(), size_t(w) * size_t(h) * 4);
  EXPECT_TRUE(has_grey(corner(shown, false))) << "the version text";
  EXPECT_FALSE(has_grey(corner(shown, true)));
  t.g.S().SetMember(t.g.Global("gui"), "state", 0.0);
  ASSERT_TRUE(t.g.Game().Step());
  const std::vector<uint8_t> bare = pictures::Screen(w, h).rgba;
  ASSERT_EQ(bare.size(), shown.size());
  EXPECT_NE(corner(shown, true), corner(bare, true)) << "the menu";
  EXPECT_FALSE(has_grey(corner(bare, false))) << "the grey is the GUI's";
}

// At 640 x 360 the window shows the picture as its surface holds it once the GUI stops drawing;
// with the GUI, the version's dark grey at the bottom left and the menu down the right side
// (its items stand above their lines, so at this size it ends above the bottom quarter).
TEST(MainMenu, At640x360TheWindowShowsThePictureTheVersionAndTheMenu) {
  SaveArea area;
  Title t(area, {"-realgraphics", "-displaysize", "854x480"});
  for (int i = 0; i < 300 && kfl::real(t.g.Of("gui", "state")) != 3; ++i) ASSERT_TRUE(t.g.Game().Step());
  t.g.S().SetMember(t.g.Global("settings"), "wavy_menu", false);
  const int w = int(kfl::real(t.B("window_get_width"))), h = int(kfl::real(t.B("window_get_height")));
  ASSERT_EQ(w, 640);
  ASSERT_EQ(h, 360);
  // The figure's frame and the tree held, so that the two frames differ by the GUI (and the
  // rounding of its blend) alone.
  auto frame = [&] {
    for (const char* held : {"man_frame", "tree_angle", "anglespd", "k1", "k2"}) t.g.SetInstanceMember("obj_main_menu", held, 0.0);
    EXPECT_TRUE(t.g.Game().Step());
    return pictures::Screen(w, h).rgba;
  };
  const std::vector<uint8_t> shown = frame();
  t.g.S().SetMember(t.g.Global("gui"), "state", 0.0);
  const std::vector<uint8_t> bare = frame();
  ASSERT_EQ(shown.size(), size_t(w) * size_t(h) * 4);
  ASSERT_EQ(bare.size(), shown.size());
  EXPECT_EQ(t.Size("surface_pixelated"), (std::vector<double>{double(w), double(h)}));
  ExpectThePicture(
      [&](double fx, double fy) {
        const size_t at = (size_t(std::floor(h * fy)) * size_t(w) + size_t(std::floor(w * fx))) * 4;
        return std::vector<int>{bare[at], bare[at + 1], bare[at + 2]};
      },
      h, "the window");
  // Pixels inside [x0, x1) x [y0, y1) (fractions of the window) that pass `test`.
  auto count = [&](double x0, double y0, double x1, double y1, const std::function<bool(size_t)>& test) {
    int n = 0;
    for (int y = int(h * y0); y < int(h * y1); ++y)
      for (int x = int(w * x0); x < int(w * x1); ++x) n += test((size_t(y) * size_t(w) + size_t(x)) * 4);
    return n;
  };
  auto grey = [](const std::vector<uint8_t>& px) {
    return [&px](size_t i) { return px[i] == 112 && px[i + 1] == 112 && px[i + 2] == 112; };
  };
  // Drawn by the GUI: more than a blend's rounding (a few levels) apart.
  auto gui = [&](size_t i) {
    for (size_t c = 0; c < 3; ++c)
      if (std::abs(int(shown[i + c]) - int(bare[i + c])) > 8) return true;
    return false;
  };
  EXPECT_GT(count(0, 0.75, 0.25, 1, grey(shown)), 0) << "the version at the bottom left";
  EXPECT_EQ(count(0.5, 0, 1, 1, grey(shown)), 0) << "and nowhere on the right";
  EXPECT_EQ(count(0, 0, 1, 1, grey(bare)), 0) << "the grey is the GUI's";
  EXPECT_GT(count(0.8, 0.5, 1, 1, gui), 0) << "the menu's lower items at the right edge";
  EXPECT_EQ(count(0, 0, 0.2, 0.5, gui), 0) << "nothing of the GUI at the top left";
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
  {
    controller_testing::Recorded flushed("texture_flush", 0);
    t.B("room_goto", {2.0});
    ASSERT_TRUE(t.g.Game().Step());
    EXPECT_EQ(flushed.Seen(), std::vector<std::string>{"texgroup_title"});
  }
  for (size_t i = 0; i < made.size(); ++i)
    EXPECT_EQ(kfl::truthy(t.B("surface_exists", {made[i]})), i == 2) << kSurfaces[i] << ": only the one let go stays";
  for (size_t i = 0; i < made.size(); ++i)
    EXPECT_EQ(controller_testing::Count("Free surface (id " + BootedGame::Show(made[i]) + ")"), i == 2 ? 0 : 1)
        << kSurfaces[i];
  t.B("surface_free", {made[2]});
}

// With the profiler on, every compiled event and script is a section of its own: the menu's
// Step is one call a frame under the runner's step stage, and the Pre-Draw's scripts hang
// under the Pre-Draw.
TEST(MainMenu, AProfiledRunCountsTheCompiledEventsAndTheScriptsTheyCall) {
  SaveArea area;
  Title t(area, {"-profiledump", (area.Root() / "profile.txt").string(), "0"});
  const auto slot = [](const char* name) {
    const CCompiledRegistration* r = CompiledCode_FindRegistered(name);
    EXPECT_NE(r, nullptr) << name;
    return r ? uint32_t(r->m_slot) : 0u;
  };
  const uint32_t step = (kProfileCode << 28) | slot("kfl_Object_obj_main_menu_Step_0");
  const uint32_t draw = (kProfileCode << 28) | slot("kfl_Object_obj_main_menu_Draw_76");
  const auto calls = [](uint32_t key) {
    uint64_t n = 0;
    for (const ProfilerNode& node : Profiler_Nodes()) n += node.key == key ? node.calls : 0;
    return n;
  };
  const uint64_t before = calls(step);
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(t.g.Game().Step());
  EXPECT_EQ(calls(step) - before, 10u);
  const std::vector<ProfilerNode>& nodes = Profiler_Nodes();
  bool stepUnderTheStage = false, scriptUnderTheDraw = false;
  for (const ProfilerNode& parent : nodes) {
    for (int32_t c = parent.firstChild; c >= 0; c = nodes[size_t(c)].nextSibling) {
      const ProfilerNode& child = nodes[size_t(c)];
      stepUnderTheStage |= child.key == step && parent.key == ((kProfileStage << 28) | kProfileHandleStep);
      scriptUnderTheDraw |= parent.key == draw && child.key >> 28 == kProfileCode && child.calls > 0;
    }
  }
  EXPECT_TRUE(stepUnderTheStage);
  EXPECT_TRUE(scriptUnderTheDraw);
  Profiler_Free();
}

}  // namespace obj_main_menu_test
