// The graded frame on the OpenGL device, headless: the game's data with one probe room of
// 320 x 200 whose probe does what the level and game controllers do with the lighting (Step:
// the time of day; Pre-Draw: the light surface; Post-Draw: the frame through the day-night
// shader) over a test frame of two colours, read back from the back buffer in Draw GUI with
// its alpha.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "game/scripts/time/GameStructsTestSupport.h"
#include "game/testing/GameFile.h"
#include "game/testing/Pictures.h"
#include "testing/MesaDrivers.h"

namespace LightingPicture_test {

using containers_testing::S;
using kfl::Value;

constexpr int kWidth = 320, kHeight = 200;
// The test frame: the left half one colour, the right half another.
constexpr int kLeft[3] = {200, 100, 50}, kRight[3] = {60, 160, 220};

using Picture = pictures::Image;
Picture& Shown() {
  static Picture picture;
  return picture;
}

// Step: the level controller's time of day, and the pause (1) or resume (2) asked for.
KFL_EVENT(kfl_Object_obj_lighting_probe_Step_0) {
  kfl::EventFrame f(code, self, other);
  Value lighting = f.global("lighting"_v);
  if (!kfl::truthy(f.builtin("is_struct"_b, lighting))) return;
  const Value pause = f.global("t_pause"_v);
  if (kfl::eq(pause, 1.0)) f.builtin("instance_deactivate_all"_b, true);
  if (kfl::eq(pause, 2.0)) f.builtin("instance_activate_all"_b);
  f.call_on(lighting, "update_time_of_day"_v, f.global("t_time"_v));
}
// Draw: the test frame into the application surface.
KFL_EVENT(kfl_Object_obj_lighting_probe_Draw_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("draw_clear_alpha"_b, f.builtin("make_colour_rgb"_b, double(kLeft[0]), double(kLeft[1]), double(kLeft[2])), 1.0);
  f.builtin("draw_set_colour"_b, f.builtin("make_colour_rgb"_b, double(kRight[0]), double(kRight[1]), double(kRight[2])));
  f.builtin("draw_rectangle"_b, double(kWidth / 2), 0.0, double(kWidth), double(kHeight), false);
  f.builtin("draw_set_colour"_b, 16777215.0);
}
// Pre-Draw and Post-Draw: as the game controller does in the level room.
KFL_EVENT(kfl_Object_obj_lighting_probe_Draw_76) {
  kfl::EventFrame f(code, self, other);
  Value lighting = f.global("lighting"_v);
  if (kfl::truthy(f.builtin("is_struct"_b, lighting))) f.call_on(lighting, "predraw"_v, 1.0);
}
KFL_EVENT(kfl_Object_obj_lighting_probe_Draw_77) {
  kfl::EventFrame f(code, self, other);
  Value lighting = f.global("lighting"_v);
  if (kfl::truthy(f.builtin("is_struct"_b, lighting))) f.call_on(lighting, "draw"_v);
}
KFL_EVENT(kfl_Object_obj_lighting_probe_Draw_64) {
  kfl::EventFrame f(code, self, other);
  Shown() = pictures::Screen(kWidth, kHeight);
}

// The game's data (assets, scripts and their bodies) with the probe room in place of its rooms.
std::string WriteGame() {
  DataFile::GameData g = game_file::ProbeGame();
  g.objects.back().name = "obj_lighting_probe";
  game_file::BindEventsOf(g, "obj_lighting_probe");
  g.rooms[0].width = kWidth;
  g.rooms[0].height = kHeight;
  g.header.windowWidth = kWidth;
  g.header.windowHeight = kHeight;
  return game_file::Write(g, "lighting_picture");
}

class GradedFrame : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    path = WriteGame();
    run = std::make_unique<time_testing::StructGame>(path, std::vector<std::string>{"-realgraphics", "-fixedclock", "-displaysize", "1920x1080"});
  }
  static void TearDownTestSuite() {
    run.reset();
    std::remove(path.c_str());
  }
  void SetUp() override {
    ASSERT_TRUE(run && run->game.Loaded());
    time_testing::GameStructs& s = run->s;
    s.Builtin("application_surface_draw_enable", {false});
    // A camera that puts world (x, y) at window pixel (160 + x, 100 + y).
    const Value camera = s.New("Camera");
    s.SetMember(camera, "view_mat", s.Builtin("matrix_build_identity"));
    s.SetMember(camera, "proj_mat", s.Builtin("matrix_build_projection_ortho", {double(kWidth), double(kHeight), -10000.0, 10000.0}));
    s.SetGlobal("camera", camera);
    s.SetGlobal("lighting", s.New("LightingController"));
    s.SetGlobal("t_time", 0.5);
    s.SetGlobal("t_pause", 0.0);
  }
  void TearDown() override {
    time_testing::GameStructs& s = run->s;
    s.Call(s.Global("lighting"), "cleanup");
    s.SetGlobal("lighting", Value());
  }
  static Value L() { return run->s.Global("lighting"); }
  static void Key(std::vector<Value> key) { run->s.Call(L(), "add_key_time", std::move(key)); }
  static const Picture& Frame() {
    Shown().rgba.clear();
    EXPECT_TRUE(run->game.Step(1));
    EXPECT_EQ(Shown().rgba.size(), size_t(kWidth) * kHeight * 4);
    return Shown();
  }

  static inline std::string path;
  static inline std::unique_ptr<time_testing::StructGame> run;
};

TEST_F(GradedFrame, NeutralKeyLeavesTheFrame) {
  Key({128.0, 128.0, 128.0, 1.0, 1.0, 0.0, 0.0, 1.0});
  Frame();
  const Picture& p = Frame();
  ASSERT_FALSE(p.rgba.empty());
  int off = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const int* want = x < kWidth / 2 ? kLeft : kRight;
      const uint8_t* got = p.At(x, y);
      bool bad = got[3] != 255;
      for (int c = 0; c < 3; ++c) bad = bad || std::abs(int(got[c]) - want[c]) > 2;
      if (bad && off++ < 5)
        ADD_FAILURE() << x << ", " << y << ": " << int(got[0]) << " " << int(got[1]) << " " << int(got[2]) << " " << int(got[3]);
    }
  EXPECT_EQ(off, 0);
}

TEST_F(GradedFrame, NightDarkensAndTintsBlueAndLightsBrighten) {
  // Midnight (the first key of the day) with a white glow on each half.
  Key({30.0, 120.0, 225.0, 0.6, 1.0, -0.2, 0.8, 0.65});
  const Value glow = run->s.New("Light2D", {1.0, 1.0, 16777215.0, 0.0, 0.0, false, 20.0});
  run->s.Call(L(), "add_light_static", {glow, -80.0, 0.0, 0.0});
  run->s.Call(L(), "add_light_static", {run->s.New("Light2D", {1.0, 1.0, 16777215.0, 0.0, 0.0, false, 20.0}), 80.0, 0.0, 0.0});
  Frame();
  auto check = [&](const Picture& p, const char* when) {
    struct Case {
      int x, y;
      const int* frame;
    };
    // Away from the glows: darker than the frame, and bluer (a larger share of blue).
    for (const Case& c : {Case{20, 20, kLeft}, Case{300, 180, kRight}, Case{120, 170, kLeft}}) {
      const uint8_t* got = p.At(c.x, c.y);
      EXPECT_EQ(got[3], 255) << when;
      const double before = 0.299 * c.frame[0] + 0.587 * c.frame[1] + 0.114 * c.frame[2];
      const double after = 0.299 * got[0] + 0.587 * got[1] + 0.114 * got[2];
      EXPECT_LT(after, before * 0.8) << when << " at " << c.x << ", " << c.y;
      const double share_before = c.frame[2] / double(c.frame[0] + c.frame[1] + c.frame[2]);
      const double share_after = got[2] / double(got[0] + got[1] + got[2] + 1e-9);
      EXPECT_GT(share_after, share_before + 0.05) << when << " at " << c.x << ", " << c.y;
      // Red gives way to blue, but a red thing keeps some of its red (the demon at midnight).
      const double red_before = c.frame[0] / double(c.frame[0] + c.frame[1] + c.frame[2]);
      const double red_after = got[0] / double(got[0] + got[1] + got[2] + 1e-9);
      EXPECT_LT(red_after, red_before - 0.05) << when << " at " << c.x << ", " << c.y;
      EXPECT_GT(red_after, red_before * 0.25) << when << " at " << c.x << ", " << c.y;
    }
    // Each glow's middle is brighter than its unlit neighbours on the same half.
    for (auto [x, y] : {std::pair{80, 100}, std::pair{240, 100}}) {
      const int lit = p.Sum(x, y);
      for (auto [dx, dy] : {std::pair{-40, 0}, std::pair{40, 0}, std::pair{0, -40}, std::pair{0, 40}})
        EXPECT_GT(lit, p.Sum(x + dx, y + dy) + 60) << when << " at " << x << ", " << y << " against " << dx << ", " << dy;
      EXPECT_EQ(p.At(x, y)[3], 255) << when;
    }
  };
  const Picture night = Frame();
  check(night, "running");

  // A pause that keeps this controller active, then the resume: the same lit frame.
  run->s.SetGlobal("t_pause", 1.0);
  const Picture paused = Frame();
  check(paused, "paused");
  run->s.SetGlobal("t_pause", 2.0);
  const Picture resumed = Frame();
  check(resumed, "resumed");
  int differ = 0;
  for (size_t i = 0; i < night.rgba.size(); ++i)
    differ += std::abs(int(night.rgba[i]) - int(paused.rgba[i])) > 1 || std::abs(int(night.rgba[i]) - int(resumed.rgba[i])) > 1;
  EXPECT_EQ(differ, 0);
}

}  // namespace LightingPicture_test
