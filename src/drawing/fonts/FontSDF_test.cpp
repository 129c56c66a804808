// Distance-field text through the three shader passes on the headless OpenGL device.
#include "graphics/shader/ShaderTestSupport.h"
#include "graphics/texture/TextureLoadManager.h"
#include "graphics/vertex/BatchTestSupport.h"

#include <string>
#include <vector>

#include "drawing/fonts/Font.h"
#include "drawing/fonts/FontSDF.h"
#include "drawing/fonts/FontTestSupport.h"
#include "drawing/fonts/TextLayout.h"

namespace {

// Draws a single glyph and counts pixels by colour, so the tests compare areas and not exact
// images.
class SDFText : public BatchTest {
 protected:
  void SetUp() override {
    BatchTest::SetUp();
    // A skip here keeps the test body from running but not TearDown, where Remove returns at once
    // if no folder was made.
    if (!bundle_.Make("sdffont")) GTEST_SKIP() << "no test font";
  }
  void TearDown() override {
    Text_FreeAll();
    Font_FreeAll();
    Shader_FreeAll();
    // Has to follow Shader_FreeAll: the new lookup replaces indices that belonged to the freed
    // shaders.
    Font_InitSDFShaders();
    Texture_FreeEverything();
    bundle_.Remove();
    BatchTest::TearDown();
  }
  void LoadSDFShaders() {
    int n = 0;
    const FontSDFShaderSource* src = Font_SDFShaderSources(&n);
    std::vector<DataFile::ShaderDef> defs;
    for (int i = 0; i < n; ++i) defs.push_back(shader_test::Def(src[i].name, src[i].vertex, src[i].fragment));
    std::string error;
    // A failed ASSERT leaves only this helper, not the calling test.
    ASSERT_TRUE(shader_test::LoadShaders(defs, &error)) << error;
    Font_InitSDFShaders();
  }
  CFontKF* AddFont() {
    const int f = Font_Add("DejaVuSans.ttf", 20, false, false, 32, 127);
    EXPECT_GE(f, 0);
    Text_SetFont(f);
    return Font_Find(f);
  }
  std::vector<uint8_t> DrawO() {
    // Clearing to black on every call keeps the pixels of one draw out of the next count.
    Graphics_Clear(0xFF000000u, 1.0f, 7);
    Draw_SetColour(0xFFFFFFFFu);
    Text_Draw(20, 10, "O", -1, -1);
    return Read();
  }
  static int Count(const std::vector<uint8_t>& px, bool (*test)(uint32_t)) {
    int n = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) n += test(At(px, x, y));
    return n;
  }
  fonttest::Bundle bundle_;
};

// Red is the low byte here. No pixel can be both Bright and Red, as one needs green above 128 and
// the other below 64.
bool Bright(uint32_t c) { return (c & 0xFF) > 128 && ((c >> 8) & 0xFF) > 128; }
bool Red(uint32_t c) { return (c & 0xFF) > 128 && ((c >> 8) & 0xFF) < 64; }
bool Blue(uint32_t c) { return ((c >> 16) & 0xFF) > 100 && (c & 0xFF) < 64; }

TEST_F(SDFText, DistanceFieldGlyphsDrawLikeThePlainOnes) {
  Start();
  LoadSDFShaders();
  CFontKF* font = AddFont();
  const std::vector<uint8_t> plain = DrawO();
  font->SetSDFEnabled(true);
  const std::vector<uint8_t> sdf = DrawO();
  // The draw has to close its own pass and leave no shader current.
  EXPECT_EQ(Font_SDFPassKind(), -1);
  EXPECT_EQ(Shader_GetCurrent(), nullptr);
  const int a = Count(plain, Bright), b = Count(sdf, Bright);
  EXPECT_GT(a, 30);
  EXPECT_NEAR(b, a, a / 4);
  // The hole of the O stays dark in both.
  const FontGlyph* g = font->GetGlyph('O');
  // The distance-field glyph is wider by the spread on each side, so twice the spread comes off
  // before halving to reach the middle.
  const int cx = 20 + g->offset + (g->w - 2 * font->GetSDFSpread()) / 2, cy = 10 + g->h / 2 + 1;
  EXPECT_FALSE(Bright(At(sdf, cx, cy))) << std::hex << At(sdf, cx, cy);
  EXPECT_FALSE(Bright(At(plain, cx, cy)));
}

TEST_F(SDFText, OutlineAndDropShadowPasses) {
  Start();
  LoadSDFShaders();
  CFontKF* font = AddFont();
  font->SetSDFEnabled(true);
  const int core = Count(DrawO(), Bright);
  FontEffectSettings& e = font->m_effects;
  e.effectsEnabled = true;
  e.outlineEnable = true;
  e.outlineDistance = 3;
  e.outlineColour = 0x0000FF;  // red
  std::vector<uint8_t> px = DrawO();
  EXPECT_GT(Count(px, Red), 20);
  // The outline lies around the core, so the white area should stay about what it was without
  // effects.
  EXPECT_NEAR(Count(px, Bright), core, core / 4);

  e.outlineEnable = false;
  e.dropShadowEnable = true;
  e.dropShadowColour = 0xFF0000;  // blue
  e.dropShadowOffsetX = 6;
  e.dropShadowOffsetY = 6;
  px = DrawO();
  EXPECT_GT(Count(px, Blue), 20);
  EXPECT_EQ(Font_SDFPassKind(), -1);
  // A user shader skips the passes and the shadow.
  EXPECT_TRUE(Font_HasShadowPass(*font, e));
  // Any shader made current by hand counts as the user's, so a loaded one serves here.
  Shader_SetPending(Shader_Get(0));
  Shader_Apply();
  EXPECT_FALSE(Font_HasShadowPass(*font, e));
  // Begin must leave the pass at -1, so no matching End is needed.
  Font_BeginSDFShader(*font, false, e);
  EXPECT_EQ(Font_SDFPassKind(), -1);
  Shader_SetPending(nullptr);
  Shader_Apply();
}

}  // namespace
