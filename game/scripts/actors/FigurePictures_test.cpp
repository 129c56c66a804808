// The figure components drawn through the OpenGL device headless and read back: a body part's
// frame picked by facing and its mirroring, and a whole figure (legs, bobbing body, two arms)
// composed as its owner draws it, against a stored picture; its arms build one cylinder each,
// once, and free both on clean-up.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game/scripts/actors/FigureTestSupport.h"
#include "game/testing/Pictures.h"
#include "graphics/vertex/BatchTestSupport.h"
#include "testing/MesaDrivers.h"

namespace figure_pictures_test {

using containers_testing::S;
using kfl::Value;

constexpr int kW = 48, kH = 48;

// Frame i of the figure page: its left half in colour i, its right half white.
constexpr uint32_t kFrameRgb[8] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF, 0x808000, 0x008080};

class FigurePictures : public figure_testing::Figures {
 protected:
  void SetUp() override {
    Figures::SetUp();
    Graphics_Shutdown();
    Display_SetDeviceChoice(DisplayDeviceChoice::kOpenGL);
    RenderState_Reset();
    Draw_ResetState();
    VertexBuilder_InstallHooks();
    ASSERT_TRUE(Graphics_Init(nullptr, kW, kH, 0));
    device_ = Display_GetDevice();
    ASSERT_NE(device_, nullptr);
    ASSERT_TRUE(Start_Frame());
    inFrame_ = true;
    Graphics_SetViewArea(0, 0, kW, kH, 0);
    // The figure sprites' frames move to a page made on this device.
    std::vector<uint8_t> px(64 * 8 * 4, 0xFF);
    for (int i = 0; i < 8; ++i)
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 4; ++x) {
          uint8_t* p = &px[(size_t(y) * 64 + 8 * i + x) * 4];
          p[0] = kFrameRgb[i] >> 16 & 0xFF, p[1] = kFrameRgb[i] >> 8 & 0xFF, p[2] = kFrameRgb[i] & 0xFF;
        }
    const int page = Texture_AddFromPixels(64, 8, px.data(), px.size(), 6);
    for (int i = 0; i < 8; ++i) frames_[i] = TPE{int16_t(8 * i), 0, 8, 8, 0, 0, 8, 8, 8, 8, int16_t(page)};
  }
  void TearDown() override {
    if (inFrame_) End_Frame(false);
    Graphics_ResetMatrices();
    RenderState_Reset();
    Figures::TearDown();
    Graphics_Hooks() = GraphicsHooks{};
  }

  // Clears to black, runs the draw and reads the screen back (RGBA rows from the top).
  std::vector<uint8_t> Picture(const std::function<void()>& draw) {
    Graphics_Clear(0xFF000000u, 1.0f, 7);
    draw();
    VertexBuilder_Flush();
    return pictures::ScreenBytes(kW, kH);
  }
  static uint32_t Rgb(const std::vector<uint8_t>& px, int x, int y) { return pictures::Rgb(&px[(size_t(y) * kW + x) * 4]); }

  IGraphicsDevice* device_ = nullptr;
  bool inFrame_ = false;
};

TEST_F(FigurePictures, BodyPartShowsTheFrameOfItsFacingMirroredByRightLeft) {
  // Drawn at (24, 24) at scale 2: the frame covers x 16..32 (origin 4), y 12..28 (origin 6).
  struct Case {
    double direction, xscale, right_left;
    uint32_t left, right;  // colours left and right of the origin
  } cases[] = {
      {0, 2, 1, kFrameRgb[0], 0xFFFFFF},
      {90, 2, 1, kFrameRgb[2], 0xFFFFFF},     // 1.9999999998 is frame 2 in single precision
      {90, -2, 1, kFrameRgb[2], 0xFFFFFF},    // the sign of xscale is dropped
      {90, -2, -1, 0xFFFFFF, kFrameRgb[2]},   // right_left mirrors
      {315, 2, -1, 0xFFFFFF, kFrameRgb[7]},
  };
  Value part = New("BodyPart", {double(kBody)});
  for (const Case& k : cases) {
    Call(part, "update", {false, k.direction});
    SetMember(part, "right_left", k.right_left);
    const std::vector<uint8_t> px = Picture([&] { Call(part, "draw", {24.0, 24.0, k.xscale, 2.0}); });
    // mirrored, the origin column stays at x 24: the frame covers 16..32 either way
    EXPECT_EQ(Rgb(px, 21, 20), k.left) << k.direction << " " << k.right_left;
    EXPECT_EQ(Rgb(px, 26, 20), k.right) << k.direction << " " << k.right_left;
    EXPECT_EQ(Rgb(px, 24, 4), 0u);
  }
}

TEST_F(FigurePictures, RotatedPartShowsFrameZeroSqueezedAndMirroredByItsFacing) {
  // frame 0 is 8 wide, origin 4; drawn at (24, 24), scale 2 by |xscale| x rotated_xscale
  struct Case {
    double angle, xscale;
    int left, right;  // the coloured half's columns
  } cases[] = {{270, 2, 16, 24}, {270, -2, 16, 24}, {0, 2, 24, 28}, {90, 2, 24, 32}};
  Value part = New("BodyPartRotated", {double(kBody)});
  for (const Case& k : cases) {
    Call(part, "find_image_index", {90.0});  // frame 2, which the part does not show
    Call(part, "update", {false, k.angle});
    const std::vector<uint8_t> px = Picture([&] { Call(part, "draw", {24.0, 24.0, k.xscale, 2.0}); });
    EXPECT_EQ(Rgb(px, k.left, 20), kFrameRgb[0]) << k.angle;
    EXPECT_EQ(Rgb(px, k.right - 1, 20), kFrameRgb[0]) << k.angle;
    EXPECT_NE(Rgb(px, k.left - 1, 20), kFrameRgb[0]) << k.angle;
    EXPECT_NE(Rgb(px, k.right, 20), kFrameRgb[0]) << k.angle;
  }
}

// The stored picture: one row of hex RGB pixels per line. KF_FIGURE_REFERENCE_WRITE=1 writes
// it from the picture drawn instead of comparing (after a deliberate change of the figure).
std::filesystem::path ReferencePath() {
  return std::filesystem::path(__FILE__).parent_path() / "FigurePictures_reference.txt";
}
std::string Rows(const std::vector<uint8_t>& px) {
  std::ostringstream out;
  char cell[8];
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const uint8_t* p = &px[(size_t(y) * kW + x) * 4];
      std::snprintf(cell, sizeof cell, "%02x%02x%02x", p[0], p[1], p[2]);
      out << (x ? " " : "") << cell;
    }
    out << "\n";
  }
  return out.str();
}

// The player's figure as its owner composes it: legs and body at the surface's horizontal
// centre, then the arms, right arm red and left arm blue, at that centre.
class ComposedFigure : public FigurePictures {
 protected:
  void MakeFigure() {
    legs_ = New("Legs", {S("spr_pl_run_"), 0.3, 8.0});
    body_ = New("BodyPartBobbing", {double(kBody), 0.75, 10.0});
    arm_r_ = New("Arm", {1.5, 8.0, 6.0, 4.0, 14.0, true, kfl::undefined(), 255.0});
    arm_l_ = New("Arm", {1.5, 8.0, 6.0, 4.0, 14.0, false, kfl::undefined(), double(0xFF0000)});
  }
  void UpdateFigure(bool moving, double direction) {
    for (Value* part : {&legs_, &body_, &arm_r_, &arm_l_}) Call(*part, "update", {moving, direction});
  }
  void DrawFigure() {
    Call(legs_, "draw", {24.0, 40.0, 2.0, 2.0});
    Call(body_, "draw", {24.0, 28.0, 2.0, 2.0});
    for (Value* arm : {&arm_r_, &arm_l_}) Call(*arm, "draw", {24.0, 0.0, 0.0});
  }
  void CleanupFigure() {
    for (Value* arm : {&arm_r_, &arm_l_}) Call(*arm, "cleanup");
  }

  Value legs_, body_, arm_r_, arm_l_;
};

TEST_F(ComposedFigure, MatchesItsStoredPictureAndKeepsItsBuffers) {
  // The fixed camera of the view area: the arms' turn puts their height on the picture's y.
  const int before = LiveVertexBuffers();
  MakeFigure();
  EXPECT_EQ(LiveVertexBuffers(), before + 2);
  std::vector<uint8_t> px;
  for (int frame = 0; frame < 100; ++frame) {
    Frame();
    UpdateFigure(frame < 80, 30.0);
    if (frame == 40) px = Picture([&] { DrawFigure(); });
    else DrawFigure();
    EXPECT_EQ(LiveVertexBuffers(), before + 2) << frame;
  }
  VertexBuilder_Flush();
  CleanupFigure();
  EXPECT_EQ(LiveVertexBuffers(), before);

  if (const char* write = std::getenv("KF_FIGURE_REFERENCE_WRITE"); write && *write == '1') {
    std::ofstream(ReferencePath()) << Rows(px);
    GTEST_SKIP() << "wrote " << ReferencePath();
  }
  std::ifstream in(ReferencePath());
  ASSERT_TRUE(in) << ReferencePath();
  std::vector<uint32_t> want;
  for (std::string cell; in >> cell;) want.push_back(static_cast<uint32_t>(std::stoul(cell, nullptr, 16)));
  ASSERT_EQ(want.size(), size_t(kW) * kH);
  int differ = 0, lit = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const uint32_t got = Rgb(px, x, y), w = want[size_t(y) * kW + x];
      lit += w != 0;
      bool near = true;
      for (int s = 0; s < 24; s += 8) near = near && std::abs(int(got >> s & 0xFF) - int(w >> s & 0xFF)) <= 24;
      differ += !near;
    }
  EXPECT_GT(lit, 200);  // the reference shows a figure
  EXPECT_LE(differ, kW * kH / 100) << Rows(px);
}

}  // namespace figure_pictures_test
