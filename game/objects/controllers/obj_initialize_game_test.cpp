// The boot in the game as built, on the fixed clock and the WAV audio device: the splash from
// step 20, the audio test from step 140 and every 10 steps after while the sound controller
// has not loaded (its `loaded` set by the test, before every step for groups that never
// load), the transition and the title room after it; the drawing state it leaves; the two
// persistent controllers; the splash's size and place as the OpenGL device draws it, and the
// window showing the application surface.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "game/objects/controllers/ControllerRunTestSupport.h"
#include "game/testing/Pictures.h"
#include "graphics/display/DisplayModes.h"
#include "input/IO.h"
#include "runner/gametests/GameRunTestSupport.h"
#include "testing/MesaDrivers.h"

namespace obj_initialize_game_test {

using controller_testing::BootedGame;
using controller_testing::Count;
using controller_testing::Lines;
using controller_testing::LogFromStart;
using controller_testing::SaveArea;
using kfl::Value;

const char* const kWaiting = "INFO obj_initialize_game: Not everything loaded yet...";

// In place of the sound controller's set_all_volumes: counts its calls.
int g_volumes = 0;
RValue* SetAllVolumes(CInstance*, CInstance*, RValue* result, int, RValue**) {
  ++g_volumes;
  return result;
}

struct Boot {
  explicit Boot(bool loaded, std::vector<std::string> options = {}) : g(area, std::move(options)) {
    g_volumes = 0;
    Value method;
    MakeMethodValue(method.raw(), SetAllVolumes, nullptr);
    g.SetInstanceMember("obj_sound_controller", "set_all_volumes", method);
    g.SetInstanceMember("obj_sound_controller", "loaded", loaded);
  }
  bool InBoot() { return g.Game().Instances("obj_initialize_game").size() == 1; }
  bool Shown() {
    return kfl::truthy(g.S().Builtin("layer_get_visible", {g.S().Builtin("layer_get_id", {containers_testing::S("Background")})}));
  }
  double GuiState() { return kfl::real(g.Of("gui", "state")); }

  SaveArea area;
  LogFromStart log;
  BootedGame g;
};

TEST(Boot, TheCreateMakesBothControllersAndLeavesTheBootHidden) {
  Boot b(true);
  ASSERT_TRUE(b.g.Game().Loaded());
  EXPECT_EQ(b.g.Game().Instances("obj_sound_controller").size(), 1u);
  EXPECT_EQ(b.g.Game().Instances("obj_game_controller").size(), 1u);
  for (const char* global : {"sound_controller", "input", "settings", "stats", "gui", "clock", "camera", "lighting"})
    EXPECT_FALSE(kfl::is_undefined(b.g.Global(global))) << global;
  EXPECT_FALSE(b.Shown()) << "the splash's layer is hidden";
  EXPECT_EQ(kfl::real(b.g.S().Builtin("window_get_cursor")), -1);
  EXPECT_TRUE(kfl::truthy(b.g.S().Builtin("gpu_get_tex_repeat")));
  EXPECT_FALSE(kfl::truthy(b.g.S().Builtin("gpu_get_tex_filter")));
  EXPECT_EQ(kfl::real(b.g.S().Builtin("gpu_get_tex_mip_filter")), 2);
  EXPECT_EQ(kfl::real(b.g.S().Builtin("gpu_get_tex_mip_bias")), -1);
}

// Loaded before the first test: the transition starts exactly at step 140 and the title room
// follows its end; the mipmapping goes with the boot room.
TEST(Boot, LoadedAudioStartsTheTransitionAtStep140ThenTheTitle) {
  Boot b(true);
  ASSERT_TRUE(b.g.Game().Loaded());
  int shown = -1, transition = -1, title = -1;
  for (int step = 1; step <= 400 && title < 0; ++step) {
    ASSERT_TRUE(b.g.Game().Step(1));
    if (shown < 0 && b.InBoot() && b.Shown()) shown = step;
    if (transition < 0 && b.GuiState() == 4) transition = step;
    if (title < 0 && !b.InBoot()) title = step;
  }
  EXPECT_EQ(shown, 20);
  EXPECT_EQ(transition, 140);
  EXPECT_GT(title, 180);
  EXPECT_LT(title, 240);
  EXPECT_EQ(g_volumes, 1);
  EXPECT_EQ(Count(kWaiting), 0);
  EXPECT_EQ(b.g.Game().Instances("obj_main_menu").size(), 1u) << "the title room";
  EXPECT_EQ(b.g.Game().Instances("obj_game_controller").size(), 1u);
  EXPECT_EQ(b.g.Game().Instances("obj_sound_controller").size(), 1u);
  EXPECT_FALSE(kfl::truthy(b.g.S().Builtin("gpu_get_tex_mip_enable")));
  EXPECT_EQ(kfl::real(b.g.S().Builtin("gpu_get_tex_mip_filter")), 0);
  EXPECT_EQ(kfl::real(b.g.S().Builtin("gpu_get_tex_mip_bias")), 0);
  EXPECT_TRUE(kfl::truthy(b.g.S().Builtin("gpu_get_tex_repeat"))) << "repeat stays for the whole game";
}

TEST(Boot, AudioNotLoadedWaitsInTheBootRoomAskingEveryTenSteps) {
  Boot b(false);
  ASSERT_TRUE(b.g.Game().Loaded());
  std::vector<int> asked;
  for (int step = 1; step <= 600; ++step) {
    Lines().clear();
    // The controller's own load events would set it once its groups are in.
    b.g.SetInstanceMember("obj_sound_controller", "loaded", false);
    ASSERT_TRUE(b.g.Game().Step(1));
    if (Count(kWaiting) == 1) asked.push_back(step);
  }
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked.front(), 140);
  EXPECT_EQ(asked.size(), 47u);
  for (size_t i = 1; i < asked.size(); ++i) EXPECT_EQ(asked[i] - asked[i - 1], 10);
  EXPECT_TRUE(b.InBoot());
  EXPECT_EQ(b.g.Game().Instances("obj_main_menu").size(), 0u);
  EXPECT_EQ(g_volumes, 0);
  EXPECT_NE(b.GuiState(), 4);
}

// The game's own data copied beside its two audio groups, one group damaged (or audio off):
// the boot still reaches the title and START the level, one line names what failed, the other
// group loads, and the cannon's charge and the pot keep their sounds' lengths, which the data
// file's records give.
TEST(Boot, AudioThatIsOffOrFailsToLoadCountsAsLoadedAndTheTitleFollows) {
  namespace fs = std::filesystem;
  const fs::path built = fs::path(KF_GAME_BOOT_DATA).parent_path();
  struct Case {
    const char* what;
    int group;  // the damaged file's group; 0 for none
    std::function<void(std::string&)> damage;
    std::vector<std::string> options;
    std::string line;
  };
  const std::string failed1 = "WARN scr_load_audio_groups: Audio group 'audiogroup_sfx' failed to load; its sounds stay silent";
  const std::string failed2 = "WARN scr_load_audio_groups: Audio group 'audiogroup_music' failed to load; its sounds stay silent";
  const Case cases[] = {
      {"truncated", 1, [](std::string& b) { b.resize(b.size() / 2); }, {}, failed1},
      {"empty", 2, [](std::string& b) { b.clear(); }, {}, failed2},
      {"a wrong tag", 1, [](std::string& b) { b.replace(8, 4, "XXXX"); }, {}, failed1},
      {"a chunk size of 0xFFFFFFFF", 2, [](std::string& b) { b.replace(12, 4, "\xFF\xFF\xFF\xFF"); }, {}, failed2},
      {"missing", 2, nullptr, {}, failed2},
      {"-noaudio", 0, nullptr, {"-noaudio"},
       "WARN scr_load_audio_groups: Audio is off or has no output device; the game plays without sound"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SaveArea area;
    const fs::path folder = area.Root() / "game";
    fs::create_directories(folder);
    for (const char* name : {"data.win", "audiogroup1.dat", "audiogroup2.dat"}) fs::copy_file(built / name, folder / name);
    // The models the level reads, beside them.
    for (const char* name : {"islands", "weapons", "plane.obj", "water_ripple.obj", "wedge.obj", "wedge-flat.obj"})
      fs::create_symlink(built / name, folder / name);
    if (c.group > 0) {
      const fs::path file = folder / ("audiogroup" + std::to_string(c.group) + ".dat");
      std::string bytes = controller_testing::ReadFile(file);
      if (c.damage) {
        c.damage(bytes);
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
      } else {
        fs::remove(file);
      }
    }
    // Run from the copy's folder: the process keeps the first game's program folder, and the
    // level's models are found beside the copy.
    const fs::path before = fs::current_path();
    fs::current_path(folder);
    struct Back {
      fs::path to;
      ~Back() { fs::current_path(to); }
    } back{before};
    LogFromStart log;
    BootedGame g(area, c.options, (folder / "data.win").string());
    ASSERT_TRUE(g.Game().Loaded());
    int title = -1;
    for (int step = 1; step <= 400 && title < 0; ++step) {
      ASSERT_TRUE(g.Game().Step(1));
      if (g.Game().Instances("obj_main_menu").size() == 1) title = step;
    }
    EXPECT_GT(title, 0) << "the title room";
    // START, with its menu sounds (silent or not), enters the level.
    area.AddLevelCache();
    g.S().Builtin("room_instance_clear", {double(kfl::asset::rm_island)});
    g.S().Builtin("room_instance_add", {double(kfl::asset::rm_island), 0.0, 0.0, kfl::asset::obj_level_controller});
    for (int step = 0; step < 900 && kfl::real(g.Of("gui", "state")) != 3; ++step) ASSERT_TRUE(g.Game().Step(1));
    IO_OnKeyDown(13, 0, false);
    ASSERT_TRUE(g.Game().Step(1));
    IO_OnKeyUp(13, 0);
    for (int step = 0; step < 600 && g.Game().Instances("obj_level_controller").empty(); ++step)
      ASSERT_TRUE(g.Game().Step(1)) << "a frame that ended the game, at step " << step;
    EXPECT_EQ(g.Game().Instances("obj_level_controller").size(), 1u) << "the level";
    ASSERT_TRUE(g.Game().Step(30));
    for (const std::string& l : Lines()) EXPECT_EQ(l.find("ERROR"), std::string::npos) << l;
    EXPECT_EQ(Count(c.line), 1);
    if (c.group > 0) {
      const double other = 3 - c.group;
      EXPECT_TRUE(kfl::truthy(g.S().Builtin("audio_group_is_loaded", {other})));
      EXPECT_FALSE(kfl::truthy(g.S().Builtin("audio_group_is_loaded", {double(c.group)})));
    }
    EXPECT_EQ(kfl::real(g.S().Builtin("audio_sound_length", {3.0})), 1.5) << "snd_cannon_charge";
    EXPECT_EQ(kfl::real(g.S().Builtin("audio_sound_length", {52.0})), 2.5) << "snd_cooking";
  }
}

// ---------------------------------------------------------------- the pictures

// Pixels read back as 0xRRGGBB.
struct Picture : pictures::Image {
  uint32_t At(int x, int y) const { return Rgb(x, y); }
  // The smallest rectangle holding every pixel of the colour: x, y, width, height (all 0 when
  // there is none).
  std::array<int, 4> Box(uint32_t colour) const {
    const pictures::Box b = BoxOf([&](const uint8_t* p) { return pictures::Rgb(p) == colour; });
    if (b.Empty()) return {0, 0, 0, 0};
    return {b.l, b.t, b.Width(), b.Height()};
  }
  // Every pixel equal to the one at its place in `o`, which may be larger.
  bool SameColours(const Picture& o) const {
    if (width > o.width || height > o.height) return false;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if (At(x, y) != o.At(x, y)) return false;
    return true;
  }
};

constexpr uint32_t kSplash = 0x00FF00;

// The boot room on the OpenGL device (headless where no display is) on a 1920 x 1080 display,
// with a 480 x 160 splash of one colour in place of the game's, the room's own picture of it
// hidden: what the boot's Draw puts on the application surface, and the window as Post-Draw
// leaves it.
struct SplashPictures : Boot {
  SplashPictures() : Boot(false, {"-realgraphics", "-displaysize", "1920x1080"}) {
    EXPECT_TRUE(g.Game().Step(20));
    g.S().Builtin("layer_set_visible", {containers_testing::S("Background"), false});
    Value canvas = g.S().Builtin("surface_create", {480.0, 160.0});
    g.S().Builtin("surface_set_target", {canvas});
    g.S().Builtin("draw_clear", {double(kSplash)});
    g.S().Builtin("surface_reset_target");
    Value sprite = g.S().Builtin("sprite_create_from_surface", {canvas, 0.0, 0.0, 480.0, 160.0, false, false, 0.0, 0.0});
    g.S().Builtin("sprite_assign", {g.S().Builtin("asset_get_index", {containers_testing::S("spr_boot_splash")}), sprite});
    g.S().Builtin("surface_free", {canvas});
  }
  double Number(const char* builtin, std::vector<Value> args = {}) { return kfl::real(g.S().Builtin(builtin, std::move(args))); }
  // The window at that size (resizes apply over a few frames), then one frame drawn at it.
  void Window(int w, int h) {
    g.S().Builtin("window_set_size", {double(w), double(h)});
    for (int i = 0; i < 30 && (Number("window_get_width") != w || Number("window_get_height") != h); ++i)
      ASSERT_TRUE(g.Game().Step(1));
    ASSERT_EQ(Number("window_get_width"), w);
    ASSERT_EQ(Number("window_get_height"), h);
    ASSERT_TRUE(g.Game().Step(1));
  }
  Picture Surface() {
    const Value app = double(Surface_GetApplicationSurface());
    return Picture{pictures::ApplicationSurface(int(Number("surface_get_width", {app})), int(Number("surface_get_height", {app})))};
  }
  Picture Shown(int w, int h) { return Picture{pictures::Screen(w, h)}; }
};

TEST(BootPictures, TheSplashIsCentredAtHalfTheTargetWidthAndTheWindowShowsTheSurface) {
  SplashPictures p;
  ASSERT_TRUE(p.g.Game().Loaded());
  struct Case {
    const char* what;
    int w, h;
    std::array<int, 4> box;  // the scale shows in the size: 480 x 160 times 2.0, 0.34, ...
  } cases[] = {{"1920 x 1080: scale 2.0 at x = 480", 1920, 1080, {480, 380, 960, 320}},
               {"320 x 180 (cx / sw = 0.333): scale 0.34, not 0.33", 320, 180, {78, 63, 163, 54}},
               {"66 x 40 (cx / sw = 0.069): the floor scale 0.075", 66, 40, {15, 14, 36, 12}},
               {"68 x 40 (cx / sw = 0.071): scale 0.08", 68, 40, {15, 14, 38, 13}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    p.Window(c.w, c.h);
    const Picture surface = p.Surface();
    ASSERT_EQ(surface.width, c.w);
    ASSERT_EQ(surface.height, c.h);
    ASSERT_EQ(surface.rgba.size(), size_t(c.w) * size_t(c.h) * 4);
    EXPECT_EQ(surface.Box(kSplash), c.box);
    EXPECT_EQ(surface.At(0, 0), 0x151515u) << "the room's colour around it";
    EXPECT_EQ(p.Number("view_get_wport", {0.0}), c.w);
    EXPECT_EQ(p.Number("view_get_hport", {0.0}), c.h);
  }

  // A target without width: the line, and nothing sized or drawn.
  p.Window(1920, 1080);
  p.g.S().Builtin("surface_resize", {double(Surface_GetApplicationSurface()), 640.0, 360.0});
  SharedRunnerBlock& window = Window_GetSharedBlock();
  const int32_t width = window.clientWidth;
  window.clientWidth = 0;
  Lines().clear();
  ASSERT_TRUE(p.g.Game().Step(1));
  window.clientWidth = width;
  EXPECT_EQ(Count("WARN obj_initialize_game.draw: Target width or height are zero! Width: 0 x 1080"), 1);
  const Picture unsized = p.Surface();
  EXPECT_EQ(unsized.width, 640);
  EXPECT_EQ(unsized.height, 360);
  EXPECT_EQ(unsized.Box(kSplash), (std::array<int, 4>{0, 0, 0, 0}));

  // Full screen: the display's size, not the window's.
  p.Window(640, 360);
  p.g.S().Builtin("window_set_fullscreen", {true});
  ASSERT_TRUE(p.g.Game().Step(11));  // past the display reset that full screen asks for
  const Picture full = p.Surface();
  EXPECT_EQ(full.width, 1920);
  EXPECT_EQ(full.height, 1080);
  EXPECT_EQ(full.Box(kSplash), (std::array<int, 4>{480, 380, 960, 320}));
  p.g.S().Builtin("window_set_fullscreen", {false});
  p.Window(1280, 720);

  // The audio loaded: the transition to the title room, which ends the boot's mipmapping; there
  // the window shows the application surface pixel for pixel.
  p.g.SetInstanceMember("obj_sound_controller", "loaded", true);
  for (int i = 0; i < 300 && p.InBoot(); ++i) ASSERT_TRUE(p.g.Game().Step(1));
  ASSERT_EQ(p.g.Game().Instances("obj_main_menu").size(), 1u);
  p.g.S().Builtin("layer_sprite_create",
                  {containers_testing::S("instances"), 300.0, 200.0,
                   p.g.S().Builtin("asset_get_index", {containers_testing::S("spr_boot_splash")})});
  // The title's GUI (its transition and menu) drawn over the window is left out (the GUI in
  // its idle state draws nothing), and so is its moving picture.
  p.g.S().SetMember(p.g.Global("gui"), "state", 0.0);
  p.g.S().Builtin("instance_destroy", {p.g.S().Builtin("asset_get_index", {containers_testing::S("obj_main_menu")})});
  ASSERT_TRUE(p.g.Game().Step(1));
  const Picture surface = p.Surface();
  ASSERT_GE(surface.width, 1280);
  ASSERT_GE(surface.height, 720);
  EXPECT_GT(surface.Box(kSplash)[2], 0);
  const Picture shown = p.Shown(1280, 720);
  ASSERT_EQ(shown.rgba.size(), size_t(1280 * 720 * 4));
  EXPECT_TRUE(shown.SameColours(surface)) << "copied unscaled and untinted";
}

}  // namespace obj_initialize_game_test
