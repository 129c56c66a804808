// Filters through the OpenGL device headless: a single-layer filter composites only what its
// layer drew, an all-layers filter replaces the target's image, both leave the target and
// state stacks as they found them; temporary surfaces age out after their frames.
#include "graphics/shader/Effects.h"
#include "graphics/shader/FilterShaders.h"
#include "graphics/shader/Shader.h"
#include "graphics/shader/ShaderTestSupport.h"
#include "graphics/surface/PixelTransfer.h"
#include "graphics/surface/Surface.h"
#include "graphics/vertex/BatchTestSupport.h"
#include "runtime/memory/MemoryManager.h"

#include <cstdlib>

namespace {

// Runs filter effects against real shaders and checks the pixels read back, together with the
// depths of the target and state stacks. The fixture resets surfaces, infos and hooks around each
// test; StartFilters then starts the device and registers three filters, and must run before an
// effect is created. A typical test creates an effect, picks its mode through Host, draws between
// LayerBegin and LayerEnd and samples points inside and outside the drawn shapes. This flag is
// what the draw event hook reports, and it is global because the hook is a plain function pointer
// that cannot capture.
bool g_inDraw = true;

// Compares the four bytes one by one, so an error in one channel cannot carry into the next. With
// the default tolerance, 0xFC against 0xFF passes and 0xFB fails. The casts to int keep a negative
// difference from wrapping.
bool Near(uint32_t got, uint32_t want, int tolerance = 3) {
  for (int i = 0; i < 4; ++i)
    if (std::abs(int((got >> (8 * i)) & 0xFF) - int((want >> (8 * i)) & 0xFF)) > tolerance) return false;
  return true;
}

class EffectsPixelTest : public BatchTest {
 protected:
  void SetUp() override {
    BatchTest::SetUp();
    Surface_FreeAllTextures();
    Surface_ResetIds();
    Effects_ClearInfos();
    g_inDraw = true;
    // Only the draw event hook is set. Tests that need sprites install a fuller table of their
    // own.
    EffectsHooks hooks;
    hooks.inDrawEvent = [] { return g_inDraw; };
    Effects_SetHooks(hooks);
  }
  void TearDown() override {
    // Shutdown gives back the pooled surfaces but keeps the infos, which are cleared separately
    // below. Targets are then popped because a failed assertion can leave a test with one still
    // pushed.
    Effects_Shutdown();
    while (Surface_StackCount() > 0) Surface_PopTarget();
    Surface_FreeAllTextures();
    Shader_SetPending(nullptr);
    Shader_FreeAll();
    Effects_ClearInfos();
    Effects_SetHooks({});
    BatchTest::TearDown();
  }
  void StartFilters() {
    Start(0xFF000000u);
    Surface_InstallHooks();
    std::string error;
    // A failing ASSERT leaves only this helper, not the test that called it; the test then stops
    // at its own check for a null effect.
    ASSERT_TRUE(shader_test::LoadShaders(
        {shader_test::Def("_filter_tint_shader", kShaderTexturedVertexGLSL, filter_shaders::kTint),
         shader_test::Def("_filter_invert_shader", kShaderTexturedVertexGLSL, filter_shaders::kInvert),
         shader_test::Def("_filter_overlay_shader", kShaderTexturedVertexGLSL, filter_shaders::kOverlay)},
        &error))
        << error;
    // Loading can succeed while a single shader has failed to compile, so each one is checked and
    // its message shown.
    for (int i = 0; i < Shader_Count(); ++i) ASSERT_FALSE(Shader_Get(i)->hasError) << Shader_Get(i)->compileError;
    for (auto [name, json] : {std::pair{"_filter_tint", filter_shaders::kTintInfo},
                              std::pair{"_filter_invert", filter_shaders::kInvertInfo},
                              std::pair{"_filter_overlay", filter_shaders::kOverlayInfo}}) {
      auto* info = new EffectInfo();
      EffectInfo_Parse(info, json);
      Effects_InsertInfo(name, info);
    }
  }
  // The cast holds only for filter effects, whose inner object is a FilterHost.
  static FilterHost* Host(EffectInstance* e, bool single) {
    e->SetMemberInt(kEffectSingleLayerMember, single ? 1 : 0);
    return static_cast<FilterHost*>(e->m_pScript);
  }
  // Red is the lowest byte of a colour, so 0x0000FF draws red and reads back as 0xFF0000FF.
  static void Fill(float x1, float y1, float x2, float y2, uint32_t colour) {
    Draw_SetColour(colour);
    Draw_Rectangle(x1, y1, x2, y2, false);
  }
  static std::vector<uint8_t> ReadSurface(int32_t id) {
    // Rectangles may still be waiting in the vertex batch; without the flush the readback could
    // miss them.
    VertexBuilder_Flush();
    uint8_t* p = Texture_ReadPixelsRect(Surface_GetDeviceTexture(id), 0, 0, kW, kH);
    std::vector<uint8_t> px(p, p + size_t(kW) * kH * 4);
    MemFree(p);
    return px;
  }
};

TEST_F(EffectsPixelTest, SingleLayerFilterCompositesOnlyItsLayer) {
  StartFilters();
  EffectInstance* e = Effects_CreateEffectInstance("_filter_tint");
  ASSERT_NE(e, nullptr);
  FilterHost* host = Host(e, true);
  Fill(30, 4, 50, 20, 0x00FF00);  // drawn before the layer: untouched
  // Taken after the first fill and before LayerBegin, so the later checks compare against the
  // depths the filter has to restore.
  const int states = RenderStates().StackDepth(), targets = Surface_StackCount();
  // In single-layer mode this redirects drawing to a target of its own, which is why the count
  // rises by one. The filter is applied when LayerEnd takes that target off.
  host->LayerBegin();
  EXPECT_EQ(Surface_StackCount(), targets + 1);
  Fill(4, 4, 20, 12, 0x0000FF);
  host->LayerEnd();
  EXPECT_EQ(Surface_StackCount(), targets);
  EXPECT_EQ(RenderStates().StackDepth(), states);
  EXPECT_EQ(host->m_tempSurface, -1);
  const std::vector<uint8_t> px = Read();
  EXPECT_TRUE(Near(At(px, 10, 6), 0xFFFF0000u)) << std::hex << At(px, 10, 6);  // red tinted blue
  EXPECT_TRUE(Near(At(px, 10, 30), 0xFF000000u)) << std::hex << At(px, 10, 30);  // not mirrored
  // Lies inside the first rectangle, drawn before the layer. Had the tint covered the whole
  // target, this point would not have stayed green.
  EXPECT_TRUE(Near(At(px, 40, 10), 0xFF00FF00u)) << std::hex << At(px, 40, 10);
  EXPECT_TRUE(Near(At(px, 60, 40), 0xFF000000u)) << std::hex << At(px, 60, 40);
}

TEST_F(EffectsPixelTest, AllLayersFilterReplacesWhatTheTargetHolds) {
  StartFilters();
  const int32_t app = Surface_Create(kW, kH, -1, 6);
  // This surface is the only entry on the target stack, hence the count of 1 expected below.
  ASSERT_TRUE(Surface_PushTarget(0, app));
  Draw_ClearAlpha(0x000000, 1);
  Fill(4, 4, 20, 12, 0x0000FF);
  EffectInstance* e = Effects_CreateEffectInstance("_filter_invert");
  ASSERT_NE(e, nullptr);
  FilterHost* host = Host(e, false);
  const int states = RenderStates().StackDepth();
  host->LayerBegin();  // all-layers mode: nothing to set up
  EXPECT_EQ(Surface_StackCount(), 1);
  host->LayerEnd();
  EXPECT_EQ(Surface_StackCount(), 1);
  EXPECT_EQ(Surface_GetTarget(), app);
  EXPECT_EQ(RenderStates().StackDepth(), states);
  // Inverting changes the colour channels and keeps alpha: red 0xFF0000FF becomes 0xFFFFFF00, and
  // the cleared black becomes white.
  const std::vector<uint8_t> px = ReadSurface(app);
  EXPECT_TRUE(Near(At(px, 10, 6), 0xFFFFFF00u)) << std::hex << At(px, 10, 6);   // red inverted
  EXPECT_TRUE(Near(At(px, 10, 30), 0xFFFFFFFFu)) << std::hex << At(px, 10, 30);  // black inverted
  Surface_PopTarget();
  EXPECT_EQ(Effects_TempSurfaceCount(), 1);  // the copy, free again
}

TEST_F(EffectsPixelTest, AnAbandonedLayerComesOffTheStacksUndrawn) {
  StartFilters();
  EffectInstance* e = Effects_CreateEffectInstance("_filter_tint");
  ASSERT_NE(e, nullptr);
  FilterHost* host = Host(e, true);
  const int states = RenderStates().StackDepth();
  host->LayerBegin();
  Fill(4, 4, 20, 12, 0x0000FF);
  // Takes the place of LayerEnd: the stacks return to their old depths, but the red rectangle is
  // thrown away and the background stays black.
  host->AbandonLayer();
  EXPECT_EQ(Surface_StackCount(), 0);
  EXPECT_EQ(RenderStates().StackDepth(), states);
  EXPECT_EQ(host->m_tempSurface, -1);
  host->AbandonLayer();  // nothing left to take off
  EXPECT_EQ(Surface_StackCount(), 0);
  EXPECT_TRUE(Near(At(Read(), 10, 6), 0xFF000000u));
}

TEST_F(EffectsPixelTest, ParametersReachTheShader) {
  StartFilters();
  EffectInstance* e = Effects_CreateEffectInstance("_filter_tint");
  ASSERT_NE(e, nullptr);
  FilterHost* host = Host(e, true);
  RValue amount;
  // Overrides the default amount, with which the same drawing comes out blue in the single-layer
  // test. Red therefore proves that the member's value reaches the uniform.
  RValue_SetReal(&amount, 0.0);  // no tint: the layer as drawn
  ASSERT_TRUE(e->SetParameter("g_TintAmount", &amount));
  host->LayerBegin();
  Fill(4, 4, 20, 12, 0x0000FF);
  host->LayerEnd();
  const std::vector<uint8_t> px = Read();
  EXPECT_TRUE(Near(At(px, 10, 6), 0xFF0000FFu)) << std::hex << At(px, 10, 6);
}

// Global because the texture lookup below is a lambda without captures, passed as a plain
// function.
DeviceTexture* g_overlay = nullptr;

TEST_F(EffectsPixelTest, ASamplerParameterBindsItsSpriteWithItsSizes) {
  StartFilters();
  g_overlay = DeviceTexture_Create(2, 2, 1, 0, 6);
  const uint32_t green[4] = {0xFF00FF00u, 0xFF00FF00u, 0xFF00FF00u, 0xFF00FF00u};
  ASSERT_TRUE(Graphics::CopySurface(g_overlay, 0, 0, 2, 2, green, sizeof green, 6));
  // The lookup chain has three steps: the name spr_overlay gives sprite 12, sprite 12 gives
  // texture value 5 with size 2 by 2, and value 5 gives the green texture.
  Shader_SetTextureLookup([](int64_t value, DeviceTexture** out) {
    *out = value == 5 ? g_overlay : nullptr;
    return value == 5;
  });
  EffectsHooks hooks;
  hooks.inDrawEvent = [] { return true; };
  hooks.spriteFind = [](const char* name) { return std::string(name) == "spr_overlay" ? 12 : -1; };
  hooks.spriteTexture = [](int32_t sprite, int64_t* texture, int* w, int* h) {
    if (sprite != 12) return false;
    *texture = 5;
    *w = *h = 2;
    return true;
  };
  // Must come before the effect is created, because the default's sprite name is turned into an
  // index at that moment.
  Effects_SetHooks(hooks);
  EffectInstance* e = Effects_CreateEffectInstance("_filter_overlay");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->GetParameter("g_Overlay")->m_i32, 12);  // the default's sprite
  FilterHost* host = Host(e, false);
  const int32_t app = Surface_Create(kW, kH, -1, 6);
  ASSERT_TRUE(Surface_PushTarget(0, app));
  Draw_ClearAlpha(0xFFFFFF, 1);
  // LayerBegin can be left out here, as it sets nothing up in all-layers mode.
  host->LayerEnd();
  const std::vector<uint8_t> px = ReadSurface(app);
  EXPECT_TRUE(Near(At(px, 10, 6), 0xFF00FF00u)) << std::hex << At(px, 10, 6);
  // A second point far from the first shows that the small overlay covers the whole target.
  EXPECT_TRUE(Near(At(px, 60, 40), 0xFF00FF00u)) << std::hex << At(px, 60, 40);
  Surface_PopTarget();
  // The lookup is removed before the texture is released, so it cannot hand out a released
  // texture.
  Shader_SetTextureLookup(nullptr);
  Texture_Release(g_overlay);
}

TEST_F(EffectsPixelTest, OutsideTheDrawEventTheHooksDoNothing) {
  StartFilters();
  EffectInstance* e = Effects_CreateEffectInstance("_filter_tint");
  ASSERT_NE(e, nullptr);
  FilterHost* host = Host(e, true);
  // Cleared only after creation, so the effect itself is complete and just the layer calls are
  // held back. The rectangle goes straight to the normal target and stays red.
  g_inDraw = false;
  host->LayerBegin();
  EXPECT_EQ(Surface_StackCount(), 0);
  Fill(4, 4, 20, 12, 0x0000FF);
  host->LayerEnd();
  EXPECT_EQ(Surface_StackCount(), 0);
  EXPECT_TRUE(Near(At(Read(), 10, 6), 0xFF0000FFu));
}

TEST_F(EffectsPixelTest, TemporarySurfacesAgeOutAndWarnOnASecondRelease) {
  StartFilters();
  const int32_t a = Effects_GetTempSurface(8, 8);
  ASSERT_GE(a, 0);
  // This second surface is not released during the test, so it is the one entry still counted near
  // the end.
  EXPECT_NE(Effects_GetTempSurface(8, 8), a);  // a is in use
  EXPECT_EQ(Effects_TempSurfaceCount(), 2);
  Effects_ReleaseTempSurface(a);
  // Emptied so that the searches below can only match the message of the second release.
  log().clear();
  Effects_ReleaseTempSurface(a);
  EXPECT_NE(log().find("not in use"), std::string::npos);
  EXPECT_NE(log().find(std::to_string(a)), std::string::npos);
  // If a was released in frame f, these two calls see ages 0 and 1, and neither is more than 1.
  Effects_AgeTempSurfaces();  // the frame it was released in
  Effects_AgeTempSurfaces();
  EXPECT_EQ(Effects_GetTempSurface(8, 8), a);  // still there to take again
  // Ageing starts over from this release: the next calls see 0, 1 and 2, and the third one frees
  // the surface.
  Effects_ReleaseTempSurface(a);
  Effects_AgeTempSurfaces();
  Effects_AgeTempSurfaces();
  EXPECT_TRUE(Surface_Exists(a));
  Effects_AgeTempSurfaces();  // three steps with nobody taking it
  EXPECT_FALSE(Surface_Exists(a));
  EXPECT_EQ(Effects_TempSurfaceCount(), 1);
  EXPECT_NE(Effects_GetTempSurface(16, 8), a);
}

}  // namespace
