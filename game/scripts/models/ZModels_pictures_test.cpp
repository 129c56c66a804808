// The sprite and buffer models drawn through the OpenGL device headless and read back: the
// sprite model's frame in the colour of its `col` at each draw, and a buffer model without a
// sprite in the colour of its vertices.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "game/scripts/models/ModelTestSupport.h"
#include "game/testing/Pictures.h"
#include "graphics/vertex/BatchTestSupport.h"
#include "testing/MesaDrivers.h"

namespace zmodels_pictures_test {

using kfl::Value;

constexpr int kW = 96, kH = 64;

class ModelPictures : public model_testing::Models {
 protected:
  void SetUp() override {
    Models::SetUp();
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
    // A white 32 x 16 sprite with origin (16, 16) on a page made on this device.
    std::vector<uint8_t> px(32 * 16 * 4, 0xFF);
    white_ = TPE{0, 0, 32, 16, 0, 0, 32, 16, 32, 16, int16_t(Texture_AddFromPixels(32, 16, px.data(), px.size(), 6))};
    TPE_Register(&white_);
    Sprite_Resize(4);
    auto* s = new CSprite();
    s->m_name = "spr_white";
    s->m_width = 32;
    s->m_height = 16;
    s->m_xOrigin = 16;
    s->m_yOrigin = 16;
    s->m_frameCount = 1;
    s->m_frames.push_back(&white_);
    s->ComputeRadius();
    Sprite_Set(3, s);
  }
  void TearDown() override {
    if (inFrame_) End_Frame(false);
    Graphics_ResetMatrices();
    RenderState_Reset();
    Models::TearDown();
    TPE_Unregister(&white_);
    Graphics_Hooks() = GraphicsHooks{};
  }

  // Clears to black, runs the draw and reads back; counts the pixels of each colour (RGB within
  // 8) inside the box [x0, x1) x [y0, y1), and the non-black ones outside it.
  struct Counts {
    int inside = 0, outside = 0;
  };
  Counts Draw(const std::function<void()>& draw, uint32_t rgb, int x0, int y0, int x1, int y1) {
    Graphics_Clear(0xFF000000u, 1.0f, 7);
    draw();
    VertexBuilder_Flush();
    const std::vector<uint8_t> px = pictures::ScreenBytes(kW, kH);
    Counts c;
    const int want[3] = {int(rgb >> 16 & 0xFF), int(rgb >> 8 & 0xFF), int(rgb & 0xFF)};
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const uint8_t* p = &px[(size_t(y) * kW + x) * 4];
        const bool in = x >= x0 && x < x1 && y >= y0 && y < y1;
        bool match = true;
        for (int k = 0; k < 3; ++k) match = match && std::abs(p[k] - want[k]) <= 8;
        if (in) c.inside += match;
        else c.outside += (p[0] | p[1] | p[2]) > 8;
      }
    return c;
  }

  IGraphicsDevice* device_ = nullptr;
  bool inFrame_ = false;
  TPE white_{};
};

TEST_F(ModelPictures, SpriteModelShowsItsFrameInTheColourOfEachDraw) {
  // Placed at (40, 30): the frame covers x 24..56, y 14..30.
  const Value at = Builtin("matrix_build", {40.0, 30.0, 0.0, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0});
  Value model = New("ZModelSprite", {3.0, 0.0, at, 255.0, 1.0});
  Counts red = Draw([&] { Call(model, "draw"); }, 0xFF0000, 24, 14, 56, 30);
  EXPECT_EQ(red.inside, 32 * 16);
  EXPECT_EQ(red.outside, 0);
  Call(Member(model, "col"), "set_bgr", {double(0xFF0000)});  // blue as BGR
  Counts blue = Draw([&] { Call(model, "draw"); }, 0x0000FF, 24, 14, 56, 30);
  EXPECT_EQ(blue.inside, 32 * 16);
  EXPECT_EQ(blue.outside, 0);
}

TEST_F(ModelPictures, BufferModelWithoutASpriteDrawsItsVertexColour) {
  const Value at = Builtin("matrix_build", {40.0, 30.0, 0.0, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0});
  Value model = New("ZModelBuffer", {-1.0, 0.0, at, 255.0});
  Call(model, "set_vertex_buffer", {Script("vertex_buffer_create_sprite", {3.0, 0.0, double(0x00FF00), 1.0})});
  Counts green = Draw([&] { Call(model, "draw"); }, 0x00FF00, 24, 14, 56, 30);
  EXPECT_EQ(green.inside, 32 * 16);
  EXPECT_EQ(green.outside, 0);
}

}  // namespace zmodels_pictures_test

// ---------------------------------------------------------------- shapes

namespace zmodels_pictures_test {

// A 32 x 16 page whose left half is green and right half red, and sprite 4: its green 16 x 16
// frame.
class ShapePictures : public ModelPictures {
 protected:
  void SetUp() override {
    ModelPictures::SetUp();
    std::vector<uint8_t> px(32 * 16 * 4);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 32; ++x) {
        uint8_t* p = &px[(size_t(y) * 32 + x) * 4];
        p[0] = x < 16 ? 0 : 0xFF, p[1] = x < 16 ? 0xFF : 0, p[2] = 0, p[3] = 0xFF;
      }
    green_ = TPE{0, 0, 16, 16, 0, 0, 16, 16, 16, 16, int16_t(Texture_AddFromPixels(32, 16, px.data(), px.size(), 6))};
    TPE_Register(&green_);
    Sprite_Resize(5);
    auto* s = new CSprite();
    s->m_name = "spr_green";
    s->m_width = 16;
    s->m_height = 16;
    s->m_frameCount = 1;
    s->m_frames.push_back(&green_);
    s->ComputeRadius();
    Sprite_Set(4, s);
  }
  void TearDown() override {
    ModelPictures::TearDown();
    TPE_Unregister(&green_);
  }
  TPE green_{};
};

// A cylinder of radius 10 at (40, 30) seen along its axis: a 12-sided disk of about 300 pixels
// inside x 30..50, y 20..40.
TEST_F(ShapePictures, AnUntexturedCylinderDrawsInItsColourEvenAfterATexturedDraw) {
  const Value at = Builtin("matrix_build", {40.0, 30.0, 0.0, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0});
  Value arm = Call(New("ZModelCylinder", {10.0, 5.0, -1.0, 0.0, at, 255.0}), "create_vertex_buffer");
  // The green sprite drawn first leaves its page bound; the arm must not sample it.
  Value before = New("ZModelSprite", {4.0, 0.0, Builtin("matrix_build_identity")});
  Counts red = Draw(
      [&] {
        Call(before, "draw");
        Call(arm, "draw");
      },
      0xFF0000, 29, 19, 51, 41);
  EXPECT_GT(red.inside, 270);
  EXPECT_LT(red.inside, 330);
  EXPECT_EQ(red.outside, 16 * 16) << "only the sprite's frame lies outside the disk";
}

TEST_F(ShapePictures, ATexturedCylinderShowsItsSpritesFrameOnly) {
  const Value at = Builtin("matrix_build", {40.0, 30.0, 0.0, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0});
  Value arm = Call(New("ZModelCylinder", {10.0, 5.0, 4.0, 0.0, at}), "create_vertex_buffer");
  Counts green = Draw([&] { Call(arm, "draw"); }, 0x00FF00, 29, 19, 51, 41);
  EXPECT_GT(green.inside, 270);
  EXPECT_EQ(green.outside, 0);
  Counts red = Draw([&] { Call(arm, "draw"); }, 0xFF0000, 29, 19, 51, 41);
  EXPECT_EQ(red.inside, 0) << "nothing of the page beside the frame";
}

}  // namespace zmodels_pictures_test
