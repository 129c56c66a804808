// Render states through the OpenGL device headless, read back as pixels: culling by
// winding, blend modes and factors, colour write masks, depth test, alpha test, and
// sampler filtering and addressing.
#include "graphics/vertex/BatchTestSupport.h"
#include "graphics/display/DisplayModesTestSupport.h"
#include "graphics/GraphicsBuiltins.h"
#include "graphics/gl/GLCallCounterTestSupport.h"
#include "graphics/gl/GLDevice.h"
#include "graphics/gl/GLFunctions.h"
#include "graphics/shader/Shader.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kBlack = 0xFF000000u;

void Triangle(float x0, float y0, float x1, float y1, float x2, float y2, uint32_t colour, float z = 0) {
  auto* v = static_cast<VertexPlain*>(VertexBuilder_Alloc(kPrimTriangleList, nullptr, kVertexPlain, 3));
  v[0] = {x0, y0, z, colour};
  v[1] = {x1, y1, z, colour};
  v[2] = {x2, y2, z, colour};
}

void Rect(float x1, float y1, float x2, float y2, uint32_t colour, float z = 0) {
  Triangle(x1, y1, x2, y1, x1, y2, colour, z);
  Triangle(x1, y2, x2, y1, x2, y2, colour, z);
}

// A textured rectangle with u running from 0 to `uMax` across it.
void TexturedRect(DeviceTexture* t, float x1, float y1, float x2, float y2, float uMax) {
  auto* v = static_cast<VertexTextured*>(VertexBuilder_Alloc(kPrimTriangleList, t, kVertexTextured, 6));
  const float xs[6] = {x1, x2, x1, x1, x2, x2}, ys[6] = {y1, y1, y2, y2, y1, y2};
  for (int i = 0; i < 6; ++i) v[i] = {xs[i] == x1 ? 0.0f : uMax, ys[i] == y1 ? 0.0f : 1.0f, 0xFFFFFFFFu, xs[i], ys[i], 0};
}

int Channel(uint32_t c, int i) { return static_cast<int>((c >> (8 * i)) & 0xFF); }

class RenderStatePixelTest : public BatchTest {
 protected:
  RenderStateManager& M() { return RenderStates(); }
};

TEST_F(RenderStatePixelTest, EachCullModeCullsTheExpectedWinding) {
  Start();
  // On screen (y down): the left triangle runs clockwise, the right one counter-clockwise.
  const struct {
    uint32_t mode;
    bool clockwiseDrawn, counterDrawn;
  } cases[] = {{0, true, true}, {1, false, true}, {2, true, false}};
  for (const auto& c : cases) {
    M().SetRenderState(kRsCullMode, c.mode);
    Graphics_Clear(kBlack, 1.0f, 7);
    Triangle(0, 0, 20, 0, 0, 20, 0xFF0000FFu);
    Triangle(30, 0, 30, 20, 50, 0, 0xFF00FF00u);
    const auto px = Read();
    EXPECT_EQ(At(px, 4, 4) == 0xFF0000FFu, c.clockwiseDrawn) << c.mode;
    EXPECT_EQ(At(px, 34, 4) == 0xFF00FF00u, c.counterDrawn) << c.mode;
  }
}

// A draw whose state is the one already set sends no state call to GL, only its vertices
// and its matrices; a change sends that change alone; a re-bind of the bound target or
// texture and a shader_reset with no shader set send nothing. The pictures stay right.
TEST_F(RenderStatePixelTest, StateAlreadySetReachesNoGLCall) {
  Start();
  Rect(0, 0, 10, 10, 0xFF0000FFu);
  Read();
  GLCallCounter calls;
  Matrix moved;
  Matrix_Build(&moved, 12, 0, 0, 0, 0, 0, 1, 1, 1);
  Graphics_SetMatrix(kMatrixWorld, moved);
  M().SetRenderState(kRsCullMode, 0);
  Rect(0, 0, 10, 10, 0xFF00FF00u);  // at 12..22
  const uint64_t draws = g_glCalls[kGLEntry_glDrawArrays];
  VertexBuilder_Flush();
  EXPECT_EQ(g_glCalls[kGLEntry_glDrawArrays], draws + 1);
  EXPECT_EQ(calls.Since(true), "");
  // Clockwise on screen: culled by mode 1.
  M().SetRenderState(kRsCullMode, 1);
  Rect(12, 0, 22, 10, 0xFFFF0000u);  // at 24..34
  VertexBuilder_Flush();
  EXPECT_EQ(calls.Since(true), "glEnable 1; glCullFace 1; ");
  M().SetRenderState(kRsCullMode, 0);
  Rect(24, 0, 34, 10, 0xFFFFFF00u);  // at 36..46
  VertexBuilder_Flush();
  EXPECT_EQ(calls.Since(true), "glDisable 1; ");
  // The bound target again and no shader to reset: nothing at all (each draw above bound its
  // stage's texture again, and that sent nothing either).
  Rect(0, 20, 10, 30, 0xFF0000FFu);
  RenderTarget_Apply();
  device_->SetUserProgram(0);
  Direct_shader_reset();
  EXPECT_EQ(calls.Since(false), "");
  const auto px = Read();
  EXPECT_EQ(At(px, 4, 4), 0xFF0000FFu);
  EXPECT_EQ(At(px, 16, 4), 0xFF00FF00u);
  EXPECT_EQ(At(px, 28, 4), kBlack);
  EXPECT_EQ(At(px, 40, 4), 0xFFFFFF00u);
  EXPECT_EQ(At(px, 16, 24), 0xFF0000FFu);
}

TEST_F(RenderStatePixelTest, EachBlendModeGivesTheExpectedPixel) {
  Start();
  const double dst[4] = {0x40 / 255.0, 0x80 / 255.0, 0xC0 / 255.0, 1.0};
  const double src[4] = {1.0, 0x80 / 255.0, 0.0, 0x80 / 255.0};
  const uint32_t srcWord = 0x800080FFu;
  const uint32_t dstWord = 0xFFC08040u;
  const double a = src[3];
  // Per channel (colour; alpha uses the alpha counterparts of the same factors).
  auto expect = [&](int mode, int ch) {
    const double s = src[ch], d = dst[ch];
    const double invSrc = 1.0 - (ch == 3 ? a : s);
    switch (mode) {
      case 1: return s * a + d;
      case 2: return s * a + d * invSrc;
      case 3: return d * invSrc;
      default: return s * a + d * (1.0 - a);
    }
  };
  for (int mode = 0; mode < 4; ++mode) {
    Graphics_SetBlendMode(mode);
    Graphics_Clear(dstWord, 1.0f, 7);
    Rect(0, 0, 8, 8, srcWord);
    const uint32_t got = At(Read(), 4, 4);
    for (int ch = 0; ch < 4; ++ch) {
      const int want = static_cast<int>(std::lround(std::min(1.0, expect(mode, ch)) * 255.0));
      EXPECT_NEAR(Channel(got, ch), want, 2) << "mode " << mode << " channel " << ch << std::hex << " got " << got;
    }
  }
  // Multiply through the extended factors: destination colour, zero; and blending off.
  M().SetRenderState(kRsSrcBlend, 9);
  M().SetRenderState(kRsDestBlend, 1);
  M().SetRenderState(kRsSrcBlendAlpha, 9);
  M().SetRenderState(kRsDestBlendAlpha, 1);
  Graphics_Clear(dstWord, 1.0f, 7);
  Rect(0, 0, 8, 8, 0xFF8080FFu);
  uint32_t got = At(Read(), 4, 4);
  EXPECT_NEAR(Channel(got, 0), 0x40, 2);
  EXPECT_NEAR(Channel(got, 1), 0x40, 2);
  EXPECT_NEAR(Channel(got, 2), 0x60, 2);
  M().SetRenderState(kRsBlendEnable, 0);
  Rect(0, 0, 8, 8, srcWord);
  EXPECT_EQ(At(Read(), 4, 4), srcWord);
}

TEST_F(RenderStatePixelTest, ColourWriteMaskKeepsTheMaskedChannels) {
  Start(0xFF102030u);
  M().SetRenderState(kRsBlendEnable, 0);
  M().SetRenderState(kRsColourWriteEnable, 1 | 4);  // red and blue
  Rect(0, 0, 8, 8, 0x00FFFFFFu);
  EXPECT_EQ(At(Read(), 4, 4), 0xFFFF20FFu);
}

TEST_F(RenderStatePixelTest, DepthTestKeepsTheNearerDrawOnlyWhenEnabled) {
  Start();
  for (uint32_t enable : {1u, 0u}) {
    M().SetRenderState(kRsZTestEnable, enable);
    Graphics_Clear(kBlack, 1.0f, 7);
    Rect(0, 0, 8, 8, 0xFF0000FFu, -100);  // nearer the eye
    Rect(0, 0, 8, 8, 0xFF00FF00u, 100);
    EXPECT_EQ(At(Read(), 4, 4), enable ? 0xFF0000FFu : 0xFF00FF00u) << enable;
  }
  // With writes off the nearer draw leaves no depth behind.
  M().SetRenderState(kRsZTestEnable, 1);
  M().SetRenderState(kRsZWriteEnable, 0);
  Graphics_Clear(kBlack, 1.0f, 7);
  Rect(0, 0, 8, 8, 0xFF0000FFu, -100);
  Rect(0, 0, 8, 8, 0xFF00FF00u, 100);
  EXPECT_EQ(At(Read(), 4, 4), 0xFF00FF00u);
}

// A whole depth clear is kept back until a draw or a read needs it. Whatever follows it, the
// picture and the depth read back are those of the clear sent at once (the device's content
// rules off); the clear reaches GL later only where a draw tests the depth in a way not known
// beforehand.
TEST_F(RenderStatePixelTest, ADepthClearKeptBackGivesTheSamePictureAndDepth) {
  Start();
  // Larger than the targets that share one.
  constexpr int kTW = 2 * kW, kTH = 2 * kH;
  DeviceTexture* target = DeviceTexture_Create(kTW, kTH, 1, kTextureCreateRenderTarget | kTextureCreateDepthBuffer, 6);
  ASSERT_NE(target, nullptr);
  ASSERT_TRUE(RenderTarget_Push());
  ASSERT_TRUE(RenderTarget_Set(0, target));
  Graphics_SetViewArea(0, 0, kW, kH, 0);
  GR_D3D_SetViewport(0, 0, kTW, kTH);
  enum Step { kNoTest, kNearNoWrite, kNearOverAll, kNearOverPart, kNearOverAllAlphaTested, kStencilled, kBetween,
              kPartialClear };
  const struct Case {
    const char* name;
    std::vector<Step> steps;
    int lateClears;  // glClear calls after the whole clear (the content rules on): the one kept back, a partial one
  } cases[] = {
      {"nothing drawn", {}, 0},
      {"no depth test", {kNoTest, kNoTest}, 0},
      {"a nearer draw writing no depth", {kNearNoWrite, kNoTest}, 0},
      {"a nearer draw over all, then one between", {kNearOverAll, kBetween}, 0},
      {"a nearer draw over part, then one between", {kNearOverPart, kBetween}, 1},
      {"an alpha-tested draw over all, then one between", {kNearOverAllAlphaTested, kBetween}, 1},
      {"a stencilled draw", {kStencilled, kBetween}, 1},
      {"a clear of part of the depth", {kNearNoWrite, kPartialClear, kBetween}, 2},
  };
  const int at[4][2] = {{1, 1}, {20, 20}, {72, 60}, {kTW - 1, kTH - 1}};
  for (const Case& c : cases) {
    std::vector<uint8_t> pictures[2];
    float depths[2][4] = {};
    for (int on = 0; on < 2; ++on) {
      GLDevice_Switches().scissoringToContent = on == 1;
      M().SetRenderState(kRsBlendEnable, 0);
      // A depth buffer holding other depths than the clear's, for a clear never sent to show.
      M().SetRenderState(kRsZTestEnable, 1);
      M().SetRenderState(kRsZWriteEnable, 1);
      Rect(0, 0, kW, kH, 0xFFFFFFFFu, -200);
      VertexBuilder_Flush();
      Graphics_Clear(kBlack, 1.0f, 7);
      VertexBuilder_Flush();
      GLCallCounter counter;
      for (Step s : c.steps) {
        M().SetRenderState(kRsZTestEnable, s != kNoTest);
        M().SetRenderState(kRsZWriteEnable, s != kNearNoWrite);
        M().SetRenderState(kRsAlphaTestEnable, s == kNearOverAllAlphaTested);
        M().SetRenderState(kRsAlphaRef, 0x40);
        M().SetRenderState(kRsStencilEnable, s == kStencilled);
        switch (s) {
          case kNoTest: Rect(4, 4, 20, 20, 0xFF0000FFu, 100); break;
          case kNearNoWrite: Rect(8, 8, 30, 30, 0xFF00FF00u, -100); break;
          case kNearOverAll: Rect(0, 0, kW, kH, 0xFFFF0000u, -100); break;
          case kNearOverAllAlphaTested: Rect(0, 0, kW, kH, 0x40FF0000u, -100); break;  // every fragment discarded
          case kNearOverPart:
          case kStencilled: Rect(8, 8, 30, 30, 0xFFFF0000u, -100); break;
          case kBetween: Rect(4, 4, 40, 40, 0xFF00FFFFu, 0); break;
          case kPartialClear: {
            VertexBuilder_Flush();
            const GpuRect part = {0, 0, 12, 12};
            device_->Clear(kGpuClearDepth, nullptr, 0.0f, 0, &part);
            break;
          }
        }
        VertexBuilder_Flush();  // each its own draw
      }
      if (on) {
        const std::string late = counter.Of({"glClear"});
        EXPECT_EQ(late, c.lateClears ? "glClear " + std::to_string(c.lateClears) + "; " : "") << c.name;
      }
      VertexBuilder_Flush();
      pictures[on].assign(size_t(kTW) * kTH * 4, 0xCD);
      ASSERT_TRUE(device_->ReadPixels(target->gpu, 0, 0, kTW, kTH, pictures[on].data()));
      for (int k = 0; k < 4; ++k)
        ASSERT_TRUE(device_->ReadDepth(target->gpu, at[k][0], at[k][1], &depths[on][k])) << c.name;
    }
    GLDevice_Switches().scissoringToContent = true;
    EXPECT_EQ(pictures[1], pictures[0]) << c.name;
    for (int k = 0; k < 4; ++k) EXPECT_EQ(depths[1][k], depths[0][k]) << c.name << " at " << k;
  }
  M().SetRenderState(kRsStencilEnable, 0);
  M().SetRenderState(kRsAlphaTestEnable, 0);
  RenderTarget_Pop();
  Texture_Release(target);
}

// A target's depth buffer gets its storage when depth or stencil is first used: whatever is
// drawn, cleared or read, the picture and the depths are those of a depth buffer stored when the
// target is made, and a target drawn without depth or stencil never stores one.
TEST_F(RenderStatePixelTest, ADepthBufferStoredAtFirstUseGivesTheSamePictureAndDepth) {
  Start();
  constexpr int kTW = 2 * kW, kTH = 2 * kH;  // larger than the targets that share one
  enum Step { kFlat, kTested, kStencilled, kDepthClear, kColourClear, kWholeClear };
  const struct Case {
    const char* name;
    std::vector<Step> steps;
    bool stores;
  } cases[] = {
      {"nothing drawn", {}, false},
      {"colour cleared and drawn without depth", {kColourClear, kFlat, kFlat}, false},
      {"drawn flat, then depth-tested", {kColourClear, kFlat, kTested, kTested}, true},
      {"depth-tested first", {kTested, kFlat, kTested}, true},
      {"stencilled", {kFlat, kStencilled, kTested}, true},
      {"cleared whole, stencil too, then drawn flat", {kWholeClear, kFlat}, false},
      {"cleared whole, stencil too, then stencilled", {kWholeClear, kFlat, kStencilled, kTested}, true},
      {"cleared whole twice, then stencilled", {kWholeClear, kColourClear, kWholeClear, kStencilled}, true},
      {"depth cleared, then tested", {kFlat, kDepthClear, kTested}, true},
  };
  const int at[4][2] = {{1, 1}, {20, 20}, {72, 60}, {kTW - 1, kTH - 1}};
  const auto stored = [&] { return GLDevice_ImageBytes(device_).depthBytes; };
  const uint32_t func = M().GetRenderState(kRsStencilFunc), ref = M().GetRenderState(kRsStencilRef);
  for (const Case& c : cases) {
    std::vector<uint8_t> pictures[2];
    float depths[2][4] = {};
    for (int late = 0; late < 2; ++late) {
      GLDevice_Switches().depthOnFirstUse = late == 1;
      const long long before = stored();
      DeviceTexture* target =
          DeviceTexture_Create(kTW, kTH, 1, kTextureCreateRenderTarget | kTextureCreateDepthBuffer, 6);
      ASSERT_NE(target, nullptr);
      ASSERT_TRUE(RenderTarget_Push());
      ASSERT_TRUE(RenderTarget_Set(0, target));
      Graphics_SetViewArea(0, 0, kW, kH, 0);
      GR_D3D_SetViewport(0, 0, kTW, kTH);
      M().SetRenderState(kRsBlendEnable, 0);
      for (Step s : c.steps) {
        M().SetRenderState(kRsZTestEnable, s == kTested || s == kStencilled);
        M().SetRenderState(kRsZWriteEnable, 1);
        M().SetRenderState(kRsStencilEnable, s == kStencilled);
        M().SetRenderState(kRsStencilFunc, 3);  // equal: drawn only where the stencil holds the reference
        M().SetRenderState(kRsStencilRef, 3);
        switch (s) {
          case kWholeClear: {
            VertexBuilder_Flush();
            const float rgba[4] = {0.2f, 0.4f, 0.6f, 1.0f};
            device_->Clear(kGpuClearColour | kGpuClearDepth | kGpuClearStencil, rgba, 0.75f, 3, nullptr);
            break;
          }
          case kFlat: Rect(2, 2, 30, 20, 0xFF0000FFu, -100); break;
          case kTested: Rect(10, 6, 50, 40, 0xFF00FF00u, 50); break;
          case kStencilled: Rect(8, 8, 30, 30, 0xFFFF0000u, -50); break;
          case kDepthClear: {
            VertexBuilder_Flush();
            const GpuRect part = {0, 0, 24, 24};
            device_->Clear(kGpuClearDepth, nullptr, 0.25f, 0, &part);
            break;
          }
          case kColourClear: Graphics_Clear(0xFF302010u, 1.0f, 1); break;
        }
        VertexBuilder_Flush();  // each its own draw
      }
      if (late) {
        EXPECT_EQ(stored() > before, c.stores) << c.name;
      }
      pictures[late].assign(size_t(kTW) * kTH * 4, 0xCD);
      ASSERT_TRUE(device_->ReadPixels(target->gpu, 0, 0, kTW, kTH, pictures[late].data()));
      for (int k = 0; k < 4; ++k)
        ASSERT_TRUE(device_->ReadDepth(target->gpu, at[k][0], at[k][1], &depths[late][k])) << c.name;
      RenderTarget_Pop();
      Texture_Release(target);
    }
    EXPECT_EQ(pictures[1], pictures[0]) << c.name;
    for (int k = 0; k < 4; ++k) EXPECT_EQ(depths[1][k], depths[0][k]) << c.name << " at " << k;
  }
  GLDevice_Switches().depthOnFirstUse = true;
  M().SetRenderState(kRsStencilEnable, 0);
  M().SetRenderState(kRsStencilFunc, func);
  M().SetRenderState(kRsStencilRef, ref);
  M().SetRenderState(kRsZTestEnable, 0);
}

// Which fragment stages give alpha 1 wherever they write: only a plain last assignment of main
// from vec4(..., 1.0) to the one output.
TEST(OpaqueOutput, OnlyAPlainLastAssignmentOfAlphaOneCounts) {
  const std::string head = "#version 330 core\nin vec4 v_colour;\nout vec4 out_Colour;\n";
  const struct {
    const char* name;
    std::string text;
    bool opaque;
  } cases[] = {
      {"the grading's form", head + "void main() {\n  vec3 c = v_colour.rgb;\n  out_Colour = vec4(clamp(c, 0.0, 1.0), 1.0);\n}\n", true},
      {"a comment and a literal 1", head + "// alpha is 1\nvoid main() { out_Colour = vec4(v_colour.rg, 0.5, 1); /* } */ }", true},
      {"one argument", head + "void main() { out_Colour = vec4(1.0); }", true},
      {"a helper function before main", head + "float f(float x) { return x; }\nvoid main() { out_Colour = vec4(vec3(f(0.2)), 1.0); }", true},
      {"an alpha of 0.5", head + "void main() { out_Colour = vec4(v_colour.rgb, 0.5); }", false},
      {"an alpha of 1.5", head + "void main() { out_Colour = vec4(v_colour.rgb, 1.5); }", false},
      {"alpha from a call", head + "void main() { out_Colour = vec4(v_colour.rgb, min(1.0, 2.0)); }", false},
      {"a nested last argument", head + "void main() { out_Colour = vec4(v_colour.rgb, v_colour.a * 1.0); }", false},
      {"the alpha written again", head + "void main() { out_Colour = vec4(v_colour.rgb, 1.0); out_Colour.a = 0.5; }", false},
      {"alpha written first", head + "void main() { out_Colour.a = 0.5; out_Colour = vec4(v_colour.rgb, 1.0); }", false},
      {"not main's last statement", head + "void main() { out_Colour = vec4(v_colour.rgb, 1.0); float x = 1.0; }", false},
      {"under an if", head + "void main() { if (v_colour.a > 0.5) out_Colour = vec4(v_colour.rgb, 1.0); }", false},
      {"after an else", head + "void main() { if (v_colour.a > 0.5) {} else out_Colour = vec4(v_colour.rgb, 1.0); }", false},
      {"a return before it", head + "void main() { if (v_colour.a > 0.5) return; out_Colour = vec4(v_colour.rgb, 1.0); }", false},
      {"in a function after main", head + "void main() {}\nvoid g() { out_Colour = vec4(v_colour.rgb, 1.0); }", false},
      {"handed to a function", head + "void set(out vec4 o) { o = vec4(0.0); }\nvoid main() { set(out_Colour); out_Colour = vec4(v_colour.rgb, 1.0); }", false},
      {"two outputs", head + "out vec4 out_Other;\nvoid main() { out_Other = vec4(0.0); out_Colour = vec4(v_colour.rgb, 1.0); }", false},
      {"a macro", "#version 330 core\n#define vec4(a, b) vec4(a, 0.5)\nin vec4 v_colour;\nout vec4 out_Colour;\nvoid main() { out_Colour = vec4(v_colour.rgb, 1.0); }", false},
      {"no version line", "in vec4 v_colour;\nout vec4 out_Colour;\nvoid main() { out_Colour = vec4(v_colour.rgb, 1.0); }", false},
      {"an unclosed comment", head + "void main() { out_Colour = vec4(v_colour.rgb, 1.0); } /*", false},
  };
  for (const auto& c : cases) EXPECT_EQ(Shader_FragmentStageWritesOpaque(c.text.c_str()), c.opaque) << c.name;
  EXPECT_FALSE(Shader_FragmentStageWritesOpaque(nullptr));
}

// A program that writes alpha 1, blended so that the source weighs 1 and the destination 0,
// draws without GL's blending: the same bytes as blended, over a destination of other colours.
// Other factors, or a program whose alpha is not known, stay blended.
TEST_F(RenderStatePixelTest, AnOpaqueProgramDrawnUnblendedGivesTheBlendedBytes) {
  Start();
  const char* vertex =
      "#version 330 core\nin vec3 in_Position;\nin vec4 in_Colour;\nout vec4 v_colour;\n"
      "void main() {\n  gl_Position = vec4(in_Position.x / 32.0 - 1.0, 1.0 - in_Position.y / 24.0, 0.0, 1.0);\n"
      "  v_colour = in_Colour;\n}\n";
  const char* opaque =
      "#version 330 core\nin vec4 v_colour;\nout vec4 out_Colour;\n"
      "void main() {\n  out_Colour = vec4(v_colour.rgb * 0.73 + vec3(0.011, 0.2, 0.0), 1.0);\n}\n";
  const char* translucent =
      "#version 330 core\nin vec4 v_colour;\nout vec4 out_Colour;\n"
      "void main() {\n  out_Colour = vec4(v_colour.rgb * 0.73 + vec3(0.011, 0.2, 0.0), v_colour.a);\n}\n";
  const GpuProgramInput inputs[] = {{"in_Position", 1, 0}, {"in_Colour", 2, 0}};
  const struct {
    const char* name;
    const char* fragment;
    int src, dest, srcAlpha, destAlpha;
    bool unblended;
  } cases[] = {
      {"source alpha, its inverse", opaque, 5, 6, 5, 6, true},
      {"one, zero", opaque, 2, 1, 2, 1, true},
      {"one, inverse source alpha; alpha by source colour's alpha factors", opaque, 2, 6, 3, 4, true},
      {"additive", opaque, 5, 2, 5, 2, false},
      {"destination colour", opaque, 9, 1, 9, 1, false},
      {"alpha not known", translucent, 5, 6, 5, 6, false},
  };
  for (const auto& c : cases) {
    const GpuProgramDesc desc = {vertex, c.fragment, inputs, 2, nullptr, 0, nullptr, 0};
    const int program = device_->CreateProgram(desc, nullptr, 0);
    ASSERT_GT(program, 0) << c.name;
    std::vector<uint8_t> pictures[2];
    for (int on = 0; on < 2; ++on) {
      GLDevice_Switches().opaqueUnblended = on == 1;
      device_->SetUserProgram(0);
      M().SetRenderState(kRsBlendEnable, 0);
      // A destination of many colours and alphas.
      for (int x = 0; x < kW; x += 4)
        Rect(float(x), 0, float(x + 4), float(kH), 0x10000000u * uint32_t(x / 4) + 0x00030507u * uint32_t(x) + 0x400000u);
      VertexBuilder_Flush();
      // Straight to the device with the program: the batch would hand it the shader table's.
      GpuDrawState state = {};
      state.serial = 0x0BAD0000u + uint64_t(on);
      state.blendEnable = true;
      state.srcBlend = c.src;
      state.destBlend = c.dest;
      state.srcBlendAlpha = c.srcAlpha;
      state.destBlendAlpha = c.destAlpha;
      state.colourWriteMask = 15;
      device_->SetUserProgram(program);
      std::vector<VertexPlain> strips;
      for (int y = 0; y < kH; y += 6) {
        const float x1 = 2, x2 = float(kW - 2), y1 = float(y), y2 = float(y + 6);
        const uint32_t colour = 0x0F000000u * uint32_t(y / 6 + 1) + 0x00071113u * uint32_t(y + 1);
        const float xs[6] = {x1, x2, x1, x1, x2, x2}, ys[6] = {y1, y1, y2, y2, y1, y2};
        for (int i = 0; i < 6; ++i) strips.push_back({xs[i], ys[i], 0, colour});
      }
      const GpuVertexElement layout[] = {{3, 1, 0, 0, 0}, {5, 2, 0, 0, 12}};
      GLCallCounter calls;
      ASSERT_TRUE(device_->DrawVertices(kGpuTriangleList, kVertexPlain, layout, 2, int(sizeof(VertexPlain)), strips.data(),
                                        int(strips.size()), GpuBuiltinShader(0), state))
          << c.name;
      if (on) {
        const std::string sent = calls.Since(true);
        EXPECT_EQ(sent.find("glDisable 1; ") != std::string::npos, c.unblended) << c.name << ": " << sent;
      }
      device_->SetUserProgram(0);
      pictures[on] = Read();
    }
    EXPECT_EQ(pictures[1], pictures[0]) << c.name;
    device_->SetUserProgram(0);
    device_->ReleaseProgram(program);
  }
  GLDevice_Switches().opaqueUnblended = true;
  M().SetRenderState(kRsBlendEnable, 0);
}

TEST_F(RenderStatePixelTest, AlphaTestKeepsOnlyWhatPassesAndSwitchesOff) {
  Start();
  M().SetRenderState(kRsBlendEnable, 0);
  M().SetRenderState(kRsAlphaTestEnable, 1);
  M().SetRenderState(kRsAlphaRef, 0x40);
  Rect(0, 0, 8, 8, 0x40FFFFFFu);
  Rect(8, 0, 16, 8, 0x41FFFFFFu);
  auto px = Read();
  EXPECT_EQ(At(px, 4, 4), kBlack);
  EXPECT_EQ(At(px, 12, 4), 0x41FFFFFFu);
  M().SetRenderState(kRsAlphaTestEnable, 0);
  Rect(0, 0, 8, 8, 0x40FFFFFFu);
  EXPECT_EQ(At(Read(), 4, 4), 0x40FFFFFFu);
}

TEST_F(RenderStatePixelTest, SamplersFilterAndAddressPerStage) {
  Start();
  DeviceTexture* t = DeviceTexture_Create(2, 1, 1, 0, 6);
  ASSERT_NE(t, nullptr);
  const uint8_t pixels[8] = {0, 0, 0, 255, 255, 255, 255, 255};
  ASSERT_TRUE(Graphics::CopySurface(t, 0, 0, 2, 1, pixels, sizeof(pixels), 6));
  M().SetRenderState(kRsBlendEnable, 0);
  // Point sampling, wrapping: the two texels repeat across u 0..2.
  Graphics_SetInterpolation(false);
  M().SetSamplerState(0, kSsAddressU, 0);
  TexturedRect(t, 0, 0, 32, 8, 2.0f);
  auto px = Read();
  EXPECT_EQ(At(px, 4, 4), kBlack);
  EXPECT_EQ(At(px, 12, 4), 0xFFFFFFFFu);
  EXPECT_EQ(At(px, 20, 4), kBlack);
  EXPECT_EQ(At(px, 28, 4), 0xFFFFFFFFu);
  // Clamped, everything past u = 1 is the last texel.
  M().SetSamplerState(0, kSsAddressU, 1);
  TexturedRect(t, 0, 0, 32, 8, 2.0f);
  px = Read();
  EXPECT_EQ(At(px, 20, 4), 0xFFFFFFFFu);
  // Linear filtering mixes the two texels between their centres.
  Graphics_SetInterpolation(true);
  TexturedRect(t, 0, 0, 16, 8, 1.0f);
  const int mid = Channel(At(Read(), 8, 4), 0);
  EXPECT_GT(mid, 60);
  EXPECT_LT(mid, 200);
  Texture_Release(t);
}

// Two texels, black then white, drawn over 16 pixels: the middle pixel's red channel.
int MiddleOfTwoTexels(DeviceTexture* t) {
  auto* v = static_cast<VertexTextured*>(VertexBuilder_Alloc(kPrimTriangleList, t, kVertexTextured, 6));
  const float xs[6] = {0, 16, 0, 0, 16, 16}, ys[6] = {0, 0, 8, 8, 0, 8};
  for (int i = 0; i < 6; ++i) v[i] = {xs[i] / 16, ys[i] / 8, 0xFFFFFFFFu, xs[i], ys[i], 0};
  VertexBuilder_Flush();
  uint8_t px[4] = {};
  EXPECT_TRUE(Display_GetDevice()->ReadPixels(Texture_GetScreenTarget()->gpu, 7, 4, 1, 1, px));
  return px[0];
}

TEST_F(RenderStatePixelTest, TheGamesInterpolationOptionChoosesTheTextureFilter) {
  for (bool interpolate : {false, true}) {
    Start(kBlack, interpolate ? static_cast<uint32_t>(kDisplayInterpolate) : 0u);
    EXPECT_EQ(Graphics_GetInterpolation(), interpolate);
    DeviceTexture* t = DeviceTexture_Create(2, 1, 1, 0, 6);
    ASSERT_NE(t, nullptr);
    const uint8_t pixels[8] = {0, 0, 0, 255, 255, 255, 255, 255};
    ASSERT_TRUE(Graphics::CopySurface(t, 0, 0, 2, 1, pixels, sizeof(pixels), 6));
    M().SetRenderState(kRsBlendEnable, 0);
    const int mid = MiddleOfTwoTexels(t);
    if (interpolate) {
      EXPECT_GT(mid, 60);
      EXPECT_LT(mid, 200);
    } else {
      EXPECT_EQ(mid, 0);
    }
    Texture_Release(t);
    End_Frame(false);
    inFrame_ = false;
    Graphics_Shutdown();
  }
}

// A full-screen toggle ends in a display reset; what the game set before must still hold
// after it, in camera mode (newer data) and without.
TEST_F(RenderStatePixelTest, ADisplayResetKeepsTheStatesTheGameSet) {
  for (bool cameraMode : {true, false}) {
    static bool s_cameraMode;
    s_cameraMode = cameraMode;
    Start();
    Graphics_Hooks().cameraMode = [] { return s_cameraMode; };
    M().SetRenderState(kRsZTestEnable, 1);
    M().SetRenderState(kRsCullMode, 2);
    M().SetRenderState(kRsBlendEnable, 0);
    Rect(0, 0, 4, 4, 0xFF0000FFu);  // sent to the device before the reset
    Read();
    // The reset comes between frames, as the frame tick runs it.
    End_Frame(false);
    inFrame_ = false;
    Window_SetFullscreen(!Display_GetFullscreenWanted());
    DisplayTest_RunCountdown();
    ASSERT_NE(Display_GetDevice(), nullptr);
    ASSERT_TRUE(Start_Frame());
    inFrame_ = true;
    EXPECT_EQ(M().GetRenderState(kRsZTestEnable), 1u) << cameraMode;
    EXPECT_EQ(M().GetRenderState(kRsCullMode), 2u) << cameraMode;
    // Blending comes back on only where the drawing defaults are restored.
    EXPECT_EQ(M().GetRenderState(kRsBlendEnable), cameraMode ? 0u : 1u) << cameraMode;
    Graphics_SetViewArea(0, 0, kW, kH, 0);
    Graphics_Clear(kBlack, 1.0f, 7);
    Rect(0, 0, 8, 8, 0xFF0000FFu, -100);  // nearer the eye
    Rect(0, 0, 8, 8, 0xFF00FF00u, 100);
    Triangle(30, 0, 30, 20, 50, 0, 0xFFFFFFFFu);  // counter-clockwise on screen: culled by mode 2
    const auto px = Read();
    EXPECT_EQ(At(px, 4, 4), 0xFF0000FFu) << cameraMode;
    EXPECT_EQ(At(px, 34, 4), kBlack) << cameraMode;
    End_Frame(false);
    inFrame_ = false;
    Graphics_Shutdown();
    Graphics_Hooks().cameraMode = nullptr;
    VertexBuilder_InstallHooks();
  }
}

}  // namespace

// Streamed draws, with the driver's GL thread and without: with it their vertices reach the
// software rasteriser through a ring mapped for good instead of the thread's queue, without it
// through a mapping of storage orphaned when full. They are more bytes than either holds, so
// the ring's segments are written again once fences after the draws that read them have
// signalled; the last draw is larger than a quarter of the ring, which grows. Each draw is
// mostly degenerate triangles and ends in a column of its own colour: every column holds its
// draw's colour and the pictures are the same either way.
TEST_F(RenderStatePixelTest, StreamedVerticesReachTheirDrawsWhateverCarriesThem) {
  constexpr int kDraws = 40, kVertices = 60000, kLarge = 300000;
  const GpuVertexElement layout[] = {{3, 1, 0, 0, 0}, {5, 2, 0, 0, 12}};
  std::vector<uint8_t> pictures[2];
  for (int thread : {1, 0}) {
    SCOPED_TRACE(thread);
    GLDevice_Switches().driverThread = thread;
    ASSERT_NO_FATAL_FAILURE(Start());
    M().SetRenderState(kRsBlendEnable, 0);
    Rect(0, 0, float(kW), float(kH), kBlack);  // the target and matrices the draws below use
    VertexBuilder_Flush();
    GpuDrawState state = {};
    state.colourWriteMask = 15;
    // Pixels to clip space (rows times the matrix); world and view leave positions as they are.
    const float toClip[16] = {2.0f / kW, 0, 0, 0, 0, -2.0f / kH, 0, 0, 0, 0, 1, 0, -1, 1, 0, 1};
    const float same[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::memcpy(state.worldViewProjection, toClip, sizeof toClip);
    std::memcpy(state.world, same, sizeof same);
    std::memcpy(state.worldView, same, sizeof same);
    const uint64_t writes = g_glCalls[kGLEntry_glBufferSubData], fences = g_glCalls[kGLEntry_glFenceSync];
    for (int d = 0; d <= kDraws; ++d) {
      const bool large = d == kDraws;
      const uint32_t colour = 0xFF000000u | (0x00050301u * uint32_t(d + 1));
      std::vector<VertexPlain> v(size_t(large ? kLarge : kVertices), VertexPlain{1, 1, 0, colour});
      const float x1 = float(d), x2 = float(d + 1), y2 = float(kH);
      const float xs[6] = {x1, x2, x1, x1, x2, x2}, ys[6] = {0, 0, y2, y2, 0, y2};
      for (int i = 0; i < 6; ++i) v[v.size() - 6 + size_t(i)] = {xs[i], ys[i], 0, colour};
      state.serial = 0x57AE0000u + uint64_t(d);
      ASSERT_TRUE(device_->DrawVertices(kGpuTriangleList, kVertexPlain, layout, 2, int(sizeof(VertexPlain)), v.data(),
                                        int(v.size()), GpuBuiltinShader(0), state))
          << d;
    }
    if (thread) {
      EXPECT_EQ(g_glCalls[kGLEntry_glBufferSubData], writes) << "vertices went through the thread's queue";
      EXPECT_GT(g_glCalls[kGLEntry_glFenceSync], fences);
    }
    pictures[thread] = Read();
    for (int d = 0; d <= kDraws; ++d)
      EXPECT_EQ(At(pictures[thread], d, kH / 2), 0xFF000000u | (0x00050301u * uint32_t(d + 1))) << d;
    EXPECT_EQ(At(pictures[thread], kDraws + 2, kH / 2), kBlack);
    EXPECT_TRUE(errors().empty()) << errors().front();
    End_Frame(false);
    inFrame_ = false;
    Graphics_Shutdown();
  }
  GLDevice_Switches().driverThread = -1;
  EXPECT_EQ(pictures[1], pictures[0]);
}
