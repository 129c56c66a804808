// The level's camera at rest over a still scene, as the window shows it on the OpenGL device,
// headless: the level room with its controller and the pirate, past the opening, the clock held
// at noon, no input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "game/generated/asset_ids.h"
#include "game/objects/controllers/ControllerRunTestSupport.h"
#include "game/testing/Pictures.h"

namespace CameraStill_test {

using controller_testing::BootedGame;
using controller_testing::SaveArea;
using containers_testing::S;
using kfl::Value;
namespace asset = kfl::asset;

// A pixel's colour, its alpha aside, the same in two frames.
bool SameColour(const uint8_t* a, const uint8_t* b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }

// 600 frames of a still scene: once the camera has come to rest after the intro, no pixel of
// the ground changes. The parrots, which fly, and the enemies are taken out. A view whose axes
// turned by the thousandths of its points moved the whole picture by a pixel now and then.
TEST(CameraStill, AStillSceneUnderAStillCameraKeepsTheGroundStill) {
  SaveArea area;
  area.AddLevelCache();
  BootedGame g(area, {"-realgraphics", "-displaysize", "854x480"});
  ASSERT_TRUE(g.Game().Loaded());
  time_testing::GameStructs& s = g.S();
  s.Builtin("room_goto", {double(asset::rm_island)});
  ASSERT_TRUE(g.Game().Step(1));
  int w = 0, h = 0;
  auto frame = [&] {
    s.SetMember(g.Global("clock"), "elapsed_time", 120.0);
    s.Builtin("instance_destroy", {asset::obj_parrot});
    s.Builtin("instance_destroy", {asset::obj_enemy_parent});
    EXPECT_TRUE(g.Game().Step(1));
    return w ? pictures::Screen(w, h).rgba : std::vector<uint8_t>();
  };
  for (int i = 0; i < 480; ++i) frame();  // the opening, the intro, the camera coming to rest
  w = int(kfl::real(s.Builtin("window_get_width")));
  h = int(kfl::real(s.Builtin("window_get_height")));
  const std::vector<uint8_t> first = frame();
  ASSERT_EQ(first.size(), size_t(w) * size_t(h) * 4);
  // What moves of itself: the HUD's top and corners (notices slide in, the hearts beat, the
  // clock turns, the frame rate counts)
  std::vector<uint8_t> still(size_t(w) * size_t(h), 1);
  auto hide = [&](int x0, int y0, int x1, int y1) {
    for (int y = std::max(0, y0); y < std::min(h, y1); ++y)
      for (int x = std::max(0, x0); x < std::min(w, x1); ++x) still[size_t(y) * size_t(w) + size_t(x)] = 0;
  };
  hide(0, 0, w, h / 8);
  hide(0, 0, w / 8, h * 2 / 5);
  hide(w - w / 5, 0, w, h / 4);
  hide(w - w / 10, h - h / 6, w, h);
  // and whatever changes from one frame to the next for a while (trees sway, torches flicker,
  // the pirate breathes), with a margin of 12 pixels each way. A picture that moves as a whole
  // leaves no ground. The margin is laid along the rows, then down the columns: a square about
  // each pixel in two passes, cheap enough for every pixel of 240 frames.
  constexpr int kMargin = 12;
  std::vector<uint8_t> before = first;
  std::vector<uint8_t> moved(still.size()), along(still.size());
  // Each of a line's n cells, `step` apart, set where a cell within kMargin of it is.
  auto widen = [](const uint8_t* in, uint8_t* out, int n, size_t step) {
    int last = -kMargin - 1;
    for (int i = 0; i < n; ++i) {
      if (in[size_t(i) * step]) last = i;
      out[size_t(i) * step] = i - last <= kMargin;
    }
    last = n + kMargin;
    for (int i = n - 1; i >= 0; --i) {
      if (in[size_t(i) * step]) last = i;
      if (last - i <= kMargin) out[size_t(i) * step] = 1;
    }
  };
  for (int i = 0; i < 240; ++i) {
    const std::vector<uint8_t> shown = frame();
    uint8_t *m = moved.data(), *a = along.data(), *ground = still.data();
    for (size_t q = 0; q < moved.size(); ++q) m[q] = !SameColour(shown.data() + q * 4, before.data() + q * 4);
    for (int y = 0; y < h; ++y) widen(m + size_t(y) * size_t(w), a + size_t(y) * size_t(w), w, 1);
    for (int x = 0; x < w; ++x) widen(a + x, m + x, h, size_t(w));
    for (size_t q = 0; q < still.size(); ++q)
      if (m[q]) ground[q] = 0;
    before = shown;
  }
  size_t still_n = size_t(std::count(still.begin(), still.end(), 1));
  ASSERT_GT(still_n, still.size() / 3) << "much of the window stands still (the ground)";
  int changed_frames = 0;
  size_t most = 0;
  for (int i = 0; i < 600; ++i) {
    const std::vector<uint8_t> shown = frame();
    size_t changed = 0;
    const uint8_t *now = shown.data(), *then = first.data(), *ground = still.data();
    for (size_t p = 0; p < still.size(); ++p) changed += ground[p] && !SameColour(now + p * 4, then + p * 4);
    changed_frames += changed > 0;
    most = std::max(most, changed);
  }
  EXPECT_EQ(changed_frames, 0) << "frames whose ground differs from the first; at most " << most << " pixels";
}

}  // namespace CameraStill_test
