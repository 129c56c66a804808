// The boot in the game as built, on the fixed clock and the WAV audio device: the splash from
// step 20, the audio test from step 140 and every 10 steps after while the sound controller
// has not loaded (its `loaded` set by the test, before every step for groups that never
// load), the transition and the title room after it; the drawing state it leaves; the two
// persistent controllers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/objects/controllers/ControllerRun.h"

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
  explicit Boot(bool loaded) : g(area) {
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

}  // namespace obj_initialize_game_test
