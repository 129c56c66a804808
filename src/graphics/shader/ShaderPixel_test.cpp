// User shaders through the OpenGL device headless, read back as pixels: a uniform colour, the
// compiler's failure, the base texture and a second stage, uniform values across a device
// loss, and primitives lit through the draw_light_* built-ins by the built-in and a user shader.
#include "graphics/vertex/BatchTestSupport.h"
#include "graphics/matrix/Lights.h"
#include "graphics/gl/GLCallCounterTestSupport.h"
#include "graphics/surface/PixelTransfer.h"
#include "graphics/shader/ShaderTestSupport.h"
#include "graphics/surface/Surface.h"
#include "graphics/gl/GLDevice.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace shaderpixel_test {
namespace {

using namespace shader_test;

void Rect(float x1, float y1, float x2, float y2, uint32_t colour) {
  auto* v = static_cast<VertexPlain*>(VertexBuilder_Alloc(kPrimTriangleList, nullptr, kVertexPlain, 6));
  const float xs[6] = {x1, x2, x1, x1, x2, x2}, ys[6] = {y1, y1, y2, y2, y1, y2};
  for (int i = 0; i < 6; ++i) v[i] = {xs[i], ys[i], 0, colour};
}

void TexturedRect(DeviceTexture* t, float x1, float y1, float x2, float y2) {
  auto* v = static_cast<VertexTextured*>(VertexBuilder_Alloc(kPrimTriangleList, t, kVertexTextured, 6));
  const float xs[6] = {x1, x2, x1, x1, x2, x2}, ys[6] = {y1, y1, y2, y2, y1, y2};
  for (int i = 0; i < 6; ++i) v[i] = {xs[i] == x1 ? 0.0f : 1.0f, ys[i] == y1 ? 0.0f : 1.0f, 0xFFFFFFFFu, xs[i], ys[i], 0};
}

// A rectangle of 3D vertices facing the viewer (normal towards -z).
void LitRect(float x1, float y1, float x2, float y2) {
  auto* v = static_cast<Vertex3D*>(VertexBuilder_Alloc(kPrimTriangleList, nullptr, kVertex3D, 6));
  const float xs[6] = {x1, x2, x1, x1, x2, x2}, ys[6] = {y1, y1, y2, y2, y1, y2};
  for (int i = 0; i < 6; ++i) v[i] = {xs[i], ys[i], 0, 0, 0, -1, 0xFFFFFFFFu, 0, 0};
}

DeviceTexture* Solid(uint32_t colour) {
  DeviceTexture* t = DeviceTexture_Create(2, 2, 1, 0, 6);
  const uint32_t px[4] = {colour, colour, colour, colour};
  EXPECT_TRUE(Graphics::CopySurface(t, 0, 0, 2, 2, px, sizeof px, 6));
  return t;
}

bool Near(uint32_t got, uint32_t want, int tolerance = 2) {
  for (int i = 0; i < 4; ++i)
    if (std::abs(int((got >> (8 * i)) & 0xFF) - int((want >> (8 * i)) & 0xFF)) > tolerance) return false;
  return true;
}

DeviceTexture* g_extra = nullptr;

// The uniforms a wave is drawn with: its image's size, the scale of its reach, its time (the
// phase of the rows' sway) and the radius about its calm point beyond which it sways fully.
struct WaveDraw {
  double width, height, pixelScale, time = 0.7, radius = 1.33;
};

// On both driver records (GLDevice_UseRecord): user programs with and without celled programs.
class ShaderPixelTest : public BatchTest, public ::testing::WithParamInterface<GLDriverRecord> {
 protected:
  void SetUp() override {
    GLDevice_UseRecord(GetParam());
    BatchTest::SetUp();
    RegisterOnce();
    Lights_Reset();
  }
  void TearDown() override {
    Shader_SetTextureLookup(nullptr);
    Shader_FreeAll();
    Lights_Reset();
    BatchTest::TearDown();
  }
  void Load(const std::vector<DataFile::ShaderDef>& defs) {
    std::string error;
    ASSERT_TRUE(LoadShaders(defs, &error)) << error;
    for (int i = 0; i < Shader_Count(); ++i)
      ASSERT_FALSE(Shader_Get(i)->hasError) << Shader_Get(i)->compileError << "\n" << log();
  }
  static int Uniform(int shader, const char* name) {
    return static_cast<int>(Call("shader_get_uniform", {shader, name}).at(0));
  }
  void ExpectWaveChangesNoByte(const std::string& wavePS, const std::vector<WaveDraw>& draws, bool known);
};
INSTANTIATE_TEST_SUITE_P(Drivers, ShaderPixelTest,
                         ::testing::Values(GLDriverRecord::kSoftware, GLDriverRecord::kHardwareLike),
                         GLDriverRecordName);

TEST_P(ShaderPixelTest, UniformColourReachesThePixels) {
  Start(0xFF000000u);
  Load({Def("sh_colour", kColourVS, kColourPS)});
  Call("shader_set", {0});
  Call("shader_set_uniform_f", {Uniform(0, "u_colour"), 0.25, 0.5, 1.0, 1.0});
  Rect(0, 0, 16, 16, 0xFF0000FFu);
  Call("shader_reset", {0});
  Rect(20, 0, 36, 16, 0xFF0000FFu);  // the built-in pair again
  const auto px = Read();
  EXPECT_TRUE(Near(At(px, 8, 8), 0xFFFF8040u)) << std::hex << At(px, 8, 8) << "\n" << log();
  EXPECT_EQ(At(px, 28, 8), 0xFF0000FFu);

  // Values are kept across a device loss and uploaded again with the next draw.
  GLDevice_SimulateLoss(device_);
  ASSERT_TRUE(End_Frame(true));
  inFrame_ = false;
  device_ = Display_GetDevice();
  ASSERT_TRUE(Start_Frame());
  inFrame_ = true;
  Graphics_Clear(0xFF000000u, 1.0f, 7);
  Call("shader_set", {0});
  Rect(0, 0, 16, 16, 0xFF0000FFu);
  EXPECT_TRUE(Near(At(Read(), 8, 8), 0xFFFF8040u)) << std::hex << At(Read(), 8, 8) << "\n" << log();
}

// The offsets kfdata computes are those the driver lays the block out with.
TEST_P(ShaderPixelTest, MixedUniformsLandWhereTheShaderReadsThem) {
  Start(0xFF000000u);
  const char* ps = R"(#version 330 core
uniform float u_a;
uniform vec3 u_b;
uniform float u_c;
uniform vec2 u_d[3];
uniform float u_e;
layout(std140) uniform Extra { vec2 u_f; float u_g; };
out vec4 c;
void main() { c = vec4(u_b.z + u_a, u_c, u_d[2].y, u_e + u_g); }
)";
  Load({Def("sh_mixed", kColourVS, ps)});
  Call("shader_set", {0});
  Call("shader_set_uniform_f", {Uniform(0, "u_a"), 0.125});
  Call("shader_set_uniform_f", {Uniform(0, "u_b"), 0.9, 0.9, 0.125});
  Call("shader_set_uniform_f", {Uniform(0, "u_c"), 0.5});
  Call("shader_set_uniform_f_array", {Uniform(0, "u_d"), std::vector<double>{0.9, 0.9, 0.9, 0.9, 0.9, 0.75}});
  Call("shader_set_uniform_f", {Uniform(0, "u_e"), 0.5});
  Call("shader_set_uniform_f", {Uniform(0, "u_g"), 0.5});
  Rect(0, 0, 16, 16, 0xFF0000FFu);
  EXPECT_TRUE(Near(At(Read(), 8, 8), 0xFFBF8040u)) << std::hex << At(Read(), 8, 8) << "\n" << log();
  Call("shader_reset", {0});
}

TEST_P(ShaderPixelTest, ACompileFailureIsReportedWithTheCompilersMessage) {
  Start();
  std::string error;
  ASSERT_TRUE(LoadShaders({Def("sh_bad", kColourVS, "#version 330 core\nout vec4 c;\nvoid main() { c = oops; }\n")},
                          &error));
  EXPECT_EQ(Call("shader_is_compiled", {0}), std::vector<double>{0});
  EXPECT_EQ(Shader_Get(0)->compileError, "Pixel shader not compatible with this device");
  EXPECT_EQ(Shader_Get(0)->failedStage, 1);
  EXPECT_NE(log().find("oops"), std::string::npos) << log();
  errors().clear();
  Call("shader_set", {0});
  ASSERT_FALSE(errors().empty());
  EXPECT_NE(errors().back().find("Pixel shader not compatible with this device"), std::string::npos);
  // Drawing goes on with the built-in pair.
  Rect(0, 0, 8, 8, 0xFF00FF00u);
  EXPECT_EQ(At(Read(), 4, 4), 0xFF00FF00u);
}

// Loaded before there is a device: built when the device is made, and a failure then is what
// shader_is_compiled answers.
TEST_P(ShaderPixelTest, ShadersLoadedWithoutADeviceAreBuiltWithIt) {
  ASSERT_TRUE(LoadShaders({Def("sh_ok", kColourVS, kColourPS), Def("sh_bad", "#version 330 core\nvoid main() { x; }\n", kColourPS)}));
  EXPECT_EQ(Call("shader_is_compiled", {1}), std::vector<double>{1});
  Start(0xFF000000u);
  EXPECT_EQ(Call("shader_is_compiled", {0}), std::vector<double>{1});
  EXPECT_EQ(Call("shader_is_compiled", {1}), std::vector<double>{0});
  EXPECT_EQ(Shader_Get(1)->compileError, "Vertex shader not compatible with this device");
  Call("shader_set", {0});
  Call("shader_set_uniform_f", {Uniform(0, "u_colour"), 0, 1, 0, 1});
  Rect(0, 0, 8, 8, 0xFF0000FFu);
  EXPECT_EQ(At(Read(), 4, 4), 0xFF00FF00u);
  Call("shader_reset", {0});
}

TEST_P(ShaderPixelTest, BaseTextureAndASecondStage) {
  Start();
  const char* vs = R"(#version 330 core
in vec3 in_Position;
in vec2 in_TextureCoord;
uniform mat4 kf_Matrices[5];
out vec2 uv;
void main() { gl_Position = kf_Matrices[4] * vec4(in_Position, 1.0); uv = in_TextureCoord; }
)";
  const char* ps = R"(#version 330 core
uniform sampler2D kf_BaseTexture;
uniform sampler2D u_extra;
in vec2 uv;
out vec4 c;
void main() { c = vec4(texture(kf_BaseTexture, uv).rgb + texture(u_extra, uv).rgb, 1.0); }
)";
  Load({Def("sh_tex", vs, ps)});
  DeviceTexture* red = Solid(0xFF0000FFu);
  g_extra = Solid(0xFFFF0000u);
  Shader_SetTextureLookup([](int64_t value, DeviceTexture** out) {
    *out = value == 5 ? g_extra : nullptr;
    return value == 5;
  });
  Call("shader_set", {0});
  const double stage = Call("shader_get_sampler_index", {0, "u_extra"}).at(0);
  EXPECT_EQ(stage, 1);
  Call("texture_set_stage", {stage, 5});
  TexturedRect(red, 0, 0, 16, 16);
  EXPECT_EQ(At(Read(), 8, 8), 0xFFFF00FFu) << std::hex << At(Read(), 8, 8) << "\n" << log();
  // -1 empties the stage (the white texture samples there now); an unknown value keeps it.
  Call("texture_set_stage", {stage, 77});
  EXPECT_EQ(Texture_GetStage(1), g_extra);
  Call("texture_set_stage", {stage, -1});
  EXPECT_EQ(Texture_GetStage(1), nullptr);
  // pointer_null empties the stage too, where the number 0 is a texture like any other.
  Shader_SetTextureLookup([](int64_t value, DeviceTexture** out) {
    *out = value == 0 ? g_extra : nullptr;
    return value == 0;
  });
  Call("texture_set_stage", {stage, 0});
  EXPECT_EQ(Texture_GetStage(1), g_extra);
  Call("texture_set_stage", {stage, builtin_test::Arg::Pointer(0)});
  EXPECT_EQ(Texture_GetStage(1), nullptr);
  Shader_SetTextureLookup([](int64_t value, DeviceTexture** out) {
    *out = value == 5 ? g_extra : nullptr;
    return value == 5;
  });
  EXPECT_EQ(Call("texture_get_texel_width", {5}), std::vector<double>{0.5});
  EXPECT_EQ(Call("texture_get_texel_height", {77}), std::vector<double>{1.0});
  Call("shader_reset", {0});
  Texture_Release(red);
  Texture_Release(g_extra);
}

TEST_P(ShaderPixelTest, LightsFromTheBuiltInsLightPrimitives) {
  Start(0xFF00FF00u);
  Call("draw_light_define_ambient", {double(0xFF000000u)});
  Call("draw_light_define_direction", {0, 0, 0, 1, double(0x0000FFu)});
  Call("draw_light_define_point", {1, 100, 100, 0, 5, double(0x00FF00u)});  // out of reach
  Call("draw_light_enable", {0, 1});
  Call("draw_light_enable", {1, 1});
  Call("draw_set_lighting", {1});

  // The built-in lit pair.
  LitRect(0, 0, 8, 8);
  Call("draw_light_enable", {0, 0});
  LitRect(10, 0, 18, 8);
  auto px = Read();
  EXPECT_TRUE(Near(At(px, 4, 4), 0xFF0000FFu)) << std::hex << At(px, 4, 4);
  EXPECT_TRUE(Near(At(px, 14, 4), 0xFF000000u)) << std::hex << At(px, 14, 4);

  // A user shader's light terms, uploaded when the shader is applied.
  const char* vs = R"(#version 330 core
in vec3 in_Position;
in vec3 in_Normal;
in vec4 in_Colour;
uniform mat4 kf_Matrices[5];
uniform vec4 kf_Lights_Direction[8];
uniform vec4 kf_Lights_Colour[8];
uniform vec4 kf_AmbientColour;
uniform int kf_LightingEnabled;
out vec4 v_colour;
void main() {
  gl_Position = kf_Matrices[4] * vec4(in_Position, 1.0);
  vec4 c = kf_AmbientColour;
  if (kf_LightingEnabled != 0)
    for (int i = 0; i < 8; ++i) c += kf_Lights_Colour[i] * max(0.0, dot(in_Normal, kf_Lights_Direction[i].xyz));
  v_colour = clamp(c, 0.0, 1.0) * in_Colour;
}
)";
  const char* ps = "#version 330 core\nin vec4 v_colour;\nout vec4 c;\nvoid main() { c = v_colour; }\n";
  Load({Def("sh_lit", vs, ps)});
  Call("draw_light_enable", {0, 1});
  Call("shader_set", {0});
  LitRect(20, 0, 28, 8);
  Call("shader_reset", {0});
  Call("draw_light_enable", {0, 0});
  Call("shader_set", {0});
  LitRect(30, 0, 38, 8);
  Call("shader_reset", {0});
  Call("draw_set_lighting", {0});
  Call("draw_light_enable", {0, 1});
  Call("shader_set", {0});
  LitRect(40, 0, 48, 8);
  px = Read();
  EXPECT_TRUE(Near(At(px, 24, 4), 0xFF0000FFu)) << std::hex << At(px, 24, 4) << "\n" << log();
  EXPECT_TRUE(Near(At(px, 34, 4), 0xFF000000u)) << std::hex << At(px, 34, 4);
  EXPECT_TRUE(Near(At(px, 44, 4), 0xFF000000u)) << std::hex << At(px, 44, 4);
  Call("shader_reset", {0});
}

// The GUI's wave as it was, rows swayed and columns bobbed by a few texels of a width x height
// image, scaled by pixel_scale: a text the runner no longer knows.
const char* const kWavePS = R"(#version 330 core
in vec2 v_uv;
in vec4 v_colour;
out vec4 out_Colour;
uniform sampler2D kf_BaseTexture;
uniform float width;
uniform float height;
uniform float cam_x;
uniform float cam_y;
uniform float water_y;
uniform float pixel_scale;
uniform float aspect;
uniform float radius;
uniform float mid_x;
uniform float mid_y;

void main() {
  vec2 size = vec2(max(width, 1.0), max(height, 1.0));
  vec2 px = v_uv * size;
  vec2 d = v_uv - vec2(mid_x, mid_y);
  if (width >= height) d.x *= aspect; else d.y *= aspect;
  float reach = clamp(length(d) / max(radius, 0.001), 0.0, 1.0);
  float strength = (0.4 + 0.6 * reach) * pixel_scale;
  float sway = sin((px.y + water_y) * 0.09 + cam_x) * 1.5 * strength;
  float bob = sin((px.x - cam_y) * 0.07 + cam_x * 0.8) * 0.75 * strength;
  vec2 uv = clamp((px + vec2(sway, bob)) / size, vec2(0.0), vec2(1.0));
  out_Colour = texture(kf_BaseTexture, uv) * v_colour;
}
)";
const char* const kPlainPS = R"(#version 330 core
in vec2 v_uv;
in vec4 v_colour;
out vec4 out_Colour;
uniform sampler2D kf_BaseTexture;
void main() { out_Colour = texture(kf_BaseTexture, v_uv) * v_colour; }
)";

// A surface cleared to transparent with a little drawn into it (at its edges, in its middle,
// nothing), waved over the whole screen on top of a full-screen pass by `wavePS` with each of
// `draws`: the device scissors the wave to what the surface holds when it knows the wave's
// output (`known`), and the screen's pixels and depth are those of the wave drawn whole, byte for
// byte, wrapping or clamping, with depth written or not.
void ShaderPixelTest::ExpectWaveChangesNoByte(const std::string& wavePS, const std::vector<WaveDraw>& draws,
                                              bool known) {
  Start(0xFF203040u);
  Surface_InstallHooks();
  Load({Def("sh_wave", kShaderTexturedVertexGLSL, wavePS), Def("sh_plain", kShaderTexturedVertexGLSL, kPlainPS)});
  constexpr int kSW = 40, kSH = 30;
  struct Case {
    const char* name;
    int x1, y1, x2, y2;  // the rectangle drawn into the surface (x1 > x2: none)
    int address;         // 0 wraps, 1 clamps
    bool depth;
    int x3 = 1, y3 = 0, x4 = 0, y4 = 0;  // a second one
    bool everywhere = false;             // reaching round both edges: no scissor narrower than the view
    bool aside = false;                  // at a side, where a full sway may move it out of sight
  } cases[] = {
      {"middle", 14, 10, 20, 15, 0, true},
      {"left edge, wrapping", 0, 5, 2, 12, 0, false, 1, 0, 0, 0, false, true},
      {"bottom-right corner, clamping", 36, 26, 39, 29, 1, true, 1, 0, 0, 0, false, true},
      {"top edge, wrapping", 10, 0, 25, 1, 0, true},
      {"nothing", 1, 0, 0, 0, 0, true},
      {"two apart, clamping", 3, 4, 6, 7, 1, true, 30, 20, 34, 25},
      {"two corners, wrapping", 0, 0, 3, 3, 0, true, 36, 26, 39, 29, true},
      {"two near, clamping", 10, 10, 14, 14, 1, false, 17, 12, 22, 18},
      {"two whose reaches overlap, clamping", 5, 5, 8, 8, 1, true, 19, 6, 22, 9},
  };
  const int32_t surface = Surface_Create(kSW, kSH, -1, 6), under = Surface_Create(kSW, kSH, -1, 6);
  std::vector<uint32_t> backdrop(size_t(kSW) * kSH);
  for (size_t i = 0; i < backdrop.size(); ++i) backdrop[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
  Texture_WritePixels(backdrop.data(), Surface_GetDeviceTexture(under), 0, 0, kSW, kSH);
  auto& rs = RenderStates();
  for (const WaveDraw& draw : draws)
    for (const Case& c : cases) {
      const std::string what = std::string(c.name) + ", " + ::testing::PrintToString(draw.width) + " x " +
                               ::testing::PrintToString(draw.height) + " at a scale of " +
                               ::testing::PrintToString(draw.pixelScale) + ", time " + ::testing::PrintToString(draw.time);
      std::vector<uint8_t> pixels[2];
      std::vector<float> depths[2];
      std::string scissors[2];
      for (int on = 0; on < 2; ++on) {
        GLDevice_Switches().scissoringToContent = on == 1;
        ASSERT_TRUE(Surface_PushTarget(0, surface));
        Graphics_Clear(0x00000000u, 1.0f, 7);
        Draw_SetColour(0x30C0F0);
        if (c.x1 <= c.x2) Draw_Rectangle(float(c.x1), float(c.y1), float(c.x2), float(c.y2), false);
        // A draw of its own, so that the surface holds two boxes (one draw for both holds their hull).
        VertexBuilder_Flush();
        if (c.x3 <= c.x4) Draw_Rectangle(float(c.x3), float(c.y3), float(c.x4), float(c.y4), false);
        ASSERT_TRUE(Surface_PopTarget());
        Graphics_Clear(0xFF203040u, 1.0f, 7);
        rs.SetRenderState(kRsZTestEnable, c.depth ? 1 : 0);
        rs.SetRenderState(kRsZWriteEnable, c.depth ? 1 : 0);
        rs.SetSamplerState(0, kSsAddressU, c.address);
        rs.SetSamplerState(0, kSsAddressV, c.address);
        Call("shader_set", {1});
        Surface_DrawStretched(under, 0, 0, kW, kH, 0xFFFFFF, 1);
        Call("shader_set", {0});
        const std::pair<const char*, double> uniforms[] = {
            {"width", draw.width}, {"height", draw.height}, {"cam_x", draw.time}, {"cam_y", draw.height / 2.0},
            {"water_y", -draw.height / 2.0}, {"pixel_scale", draw.pixelScale}, {"aspect", 1.33}, {"radius", draw.radius},
            {"mid_x", 0.3}, {"mid_y", 0.3}};
        for (const auto& [name, value] : uniforms) Call("shader_set_uniform_f", {Uniform(0, name), value});
        VertexBuilder_Flush();
        GLCallCounter counter;
        Surface_DrawStretched(surface, 0, 0, kW, kH, 0xFFFFFF, 1);
        Call("shader_reset", {0});
        pixels[on] = Read();
        scissors[on] = counter.Of({"glScissor"});
        for (int y = 0; y < kH; y += 3)
          for (int x = 0; x < kW; x += 3) {
            float d = -1;
            EXPECT_TRUE(device_->ReadDepth(Texture_GetScreenTarget()->gpu, x, y, &d));
            depths[on].push_back(d);
          }
      }
      EXPECT_TRUE(pixels[0] == pixels[1]) << what;
      EXPECT_EQ(depths[0], depths[1]) << what;
      // Drawn whole, and scissored (or not drawn at all: a surface holding nothing); the wave
      // shows what the surface holds, unless it swayed it out of sight.
      const bool holds = c.x1 <= c.x2;
      EXPECT_EQ(scissors[0], "") << what;
      EXPECT_EQ(scissors[1].empty(), !known || !holds || c.everywhere) << what << ": " << scissors[1];
      const bool shows = CountIn(pixels[1], 0, 0, kW - 1, kH - 1, 0xFF30C0F0u) > 0;
      if (!c.aside || !holds) {
        EXPECT_EQ(shows, holds) << what;
      }
    }
  GLDevice_Switches().scissoringToContent = true;
}

// A wave whose text changed is no longer known: drawn whole, unscissored.
TEST_P(ShaderPixelTest, AWaveOfAnotherTextIsDrawnWholeWithTheSameBytes) {
  ExpectWaveChangesNoByte(kWavePS, {{40, 30, 3}}, false);
}

// The game's own wave, read from its file: rows moved by whole texels of its image. At the
// game's scale (1) and others, whole and fractional, with the image the surface's size, coarser
// and finer; swaying fully (a small radius) at its crest and trough across the surface's middle,
// and as the game draws it.
TEST_P(ShaderPixelTest, TheGamesWaveScissoredToItsSurfacesContentsChangesNoByte) {
  std::ifstream in(KF_GAME_ASSETS_DIR "/shaders/sh_gui_wavy.frag.glsl", std::ios::binary);
  ASSERT_TRUE(in) << KF_GAME_ASSETS_DIR;
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  constexpr double kCrest = 1.8, kTrough = 1.8 + 3.14159, kFull = 0.05;
  ExpectWaveChangesNoByte(text,
                          {{40, 30, 1},
                           {40, 30, 1, kCrest, kFull},
                           {40, 30, 2, kTrough, kFull},
                           {40, 30, 0.7, kCrest, kFull},
                           {40, 30, 1.2, kTrough, kFull},
                           {40, 30, -2, kCrest, kFull},
                           {40, 30, 0.3, kCrest, kFull},
                           {20, 15, 1, kCrest, kFull},
                           {80, 60, 2, kTrough, kFull},
                           {40, 30, 4, kCrest, kFull}},
                          true);
}

// The screen's cover, a fragment stage whose output the runner knows: its alpha is zero inside a
// circle of u_radius about the middle (1 reaches the corners).
const char* const kCoverPS = R"(#version 330 core
// The screen transition's cover: its colour outside a circle about the middle of what is drawn,
// clear inside. The radius is measured so that 1 reaches the corners (1.1 shows everything, 0
// and below covers everything); the edge is softened over about a pixel.
in vec2 v_uv;
in vec4 v_colour;
out vec4 out_Colour;
uniform sampler2D kf_BaseTexture;
uniform float u_radius;

void main() {
  vec4 cover = texture(kf_BaseTexture, v_uv) * v_colour;
  vec2 size = vec2(textureSize(kf_BaseTexture, 0));
  vec2 offset = (v_uv - 0.5) * size;
  float corner = length(size * 0.5);
  float d = length(offset) / corner;
  float edge = 1.0 / corner;
  float covered = smoothstep(u_radius - edge, u_radius, d);
  out_Colour = vec4(cover.rgb, cover.a * covered);
}
)";

// A cover opened past the corners draws nothing and is left out; closing in, it is drawn; either
// way the screen's bytes are those of the cover drawn whole.
TEST_P(ShaderPixelTest, ACoverOpenPastTheCornersIsLeftOutWithTheSameBytes) {
  Start(0xFF203040u);
  Surface_InstallHooks();
  Load({Def("sh_cover", kShaderTexturedVertexGLSL, kCoverPS)});
  const int32_t cover = Surface_Create(kW + 1, kH + 1, -1, 6);
  std::vector<uint32_t> opaque(size_t(kW + 1) * (kH + 1), 0xFF102030u);
  Texture_WritePixels(opaque.data(), Surface_GetDeviceTexture(cover), 0, 0, kW + 1, kH + 1);
  const struct {
    double radius;
    bool leftOut;
  } cases[] = {{1.1, true}, {2.0, true}, {0.99, false}, {0.5, false}};
  for (const auto& c : cases) {
    std::vector<uint8_t> pixels[2];
    std::string draws[2];
    for (int on = 0; on < 2; ++on) {
      GLDevice_Switches().scissoringToContent = on == 1;
      Graphics_Clear(0xFF203040u, 1.0f, 7);
      Rect(4, 4, 20, 12, 0xFF0000FFu);
      Call("shader_set", {0});
      Call("shader_set_uniform_f", {Uniform(0, "u_radius"), c.radius});
      VertexBuilder_Flush();
      GLCallCounter counter;
      Surface_DrawExt(cover, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
      Call("shader_reset", {0});
      pixels[on] = Read();
      draws[on] = counter.Of({"glDrawArrays"});
    }
    EXPECT_TRUE(pixels[0] == pixels[1]) << c.radius;
    EXPECT_EQ(draws[1].empty(), c.leftOut) << c.radius << ": " << draws[1];
    EXPECT_FALSE(draws[0].empty()) << c.radius;
  }
  GLDevice_Switches().scissoringToContent = true;
}

// The enemies' outline: the texel, or a rim where a neighbour a texel away is opaque.
const char* const kRimPS = R"(#version 330 core
in vec2 v_uv;
in vec4 v_colour;
out vec4 out_Colour;
uniform sampler2D kf_BaseTexture;
uniform vec2 u_texel_size;
void main() {
  vec4 base = texture(kf_BaseTexture, v_uv);
  float a = 0.0;
  for (int y = -1; y <= 1; ++y)
    for (int x = -1; x <= 1; ++x) a = max(a, texture(kf_BaseTexture, v_uv + vec2(x, y) * u_texel_size).a);
  out_Colour = base.a > 0.02 ? base * v_colour : vec4(0.1, 0.2, 0.3, a);
}
)";
// Colours by where the fragment lies on its target.
const char* const kWherePS = R"(#version 330 core
out vec4 out_Colour;
void main() { out_Colour = vec4(fract(gl_FragCoord.xy / 7.0), 0.5, 1.0); }
)";

// A small surface is drawn into a cell of the cell atlas and sampled there: through user
// shaders, clamping or repeating, nearest or filtered, with coordinates past its edges, the
// screen gets the same bytes as from a surface of its own, and never a texel of the cells
// beside it or of what its own cell held past its size before; a program that reads where
// its fragments lie draws into it alike.
TEST_P(ShaderPixelTest, ASurfaceInACellSamplesAsASurfaceOfItsOwn) {
  Start(0xFF203040u);
  Surface_InstallHooks();
  Load({Def("sh_rim", kShaderTexturedVertexGLSL, kRimPS), Def("sh_plain", kShaderTexturedVertexGLSL, kPlainPS),
        Def("sh_where", kShaderTexturedVertexGLSL, kWherePS)});
  constexpr uint32_t kLoud = 0xFFFF00FFu;
  const struct Case {
    const char* name;
    int shader;
    int address;  // 0 repeats, 1 clamps
    int filter;   // 0 nearest, 1 filtered
    bool where;   // drawn into with sh_where
  } cases[] = {
      {"rim, repeating, nearest", 0, 0, 0, false}, {"rim, clamping, nearest", 0, 1, 0, false},
      {"rim, clamping, filtered", 0, 1, 1, false}, {"plain, repeating, filtered", 1, 0, 1, false},
      {"plain, clamping, filtered", 1, 1, 1, true}, {"plain, repeating, nearest", 1, 0, 0, true},
  };
  auto& rs = RenderStates();
  // Sampled onto a surface too large for a cell (the screen here would be one).
  constexpr int kVW = 100, kVH = 80;
  const int32_t view = Surface_Create(kVW, kVH, -1, 6);
  const auto fill = [](int32_t id, uint32_t colour) {
    ASSERT_TRUE(Surface_PushTarget(0, id));
    Graphics_Clear(colour, 1.0f, 7);
    ASSERT_TRUE(Surface_PopTarget());
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> screens[2];
    for (int cells = 0; cells < 2; ++cells) {
      GLDevice_Switches().cellsForSmallTargets = cells == 1;
      // Loud neighbours on both sides, and loud texels left past the surface in its own cell.
      const int32_t left = Surface_Create(20, 20, -1, 6), margin = Surface_Create(64, 64, -1, 6);
      const int32_t right = Surface_Create(20, 20, -1, 6);
      for (int32_t id : {left, margin, right}) fill(id, kLoud);
      Surface_Free(margin, false);
      const int32_t s = Surface_Create(14, 11, -1, 6);
      ASSERT_TRUE(Surface_PushTarget(0, s));
      Graphics_Clear(0x00000000u, 1.0f, 7);
      Draw_SetColour(0x30C0F0);
      Draw_Rectangle(0, 3, 5, 10, false);
      Draw_SetColour(0xF0C030);
      Draw_Rectangle(9, 0, 13, 4, false);
      if (c.where) {
        Call("shader_set", {2});
        Draw_Rectangle(6, 6, 12, 10, false);
        Call("shader_reset", {0});
      }
      ASSERT_TRUE(Surface_PopTarget());
      fill(view, 0xFF203040u);
      ASSERT_TRUE(Surface_PushTarget(0, view));
      rs.SetSamplerState(0, kSsAddressU, c.address);
      rs.SetSamplerState(0, kSsAddressV, c.address);
      rs.SetSamplerState(0, kSsMagFilter, c.filter);
      rs.SetSamplerState(0, kSsMinFilter, c.filter);
      Call("shader_set", {c.shader});
      if (c.shader == 0) Call("shader_set_uniform_f", {Uniform(0, "u_texel_size"), 1.0 / 14, 1.0 / 11});
      // Past every edge, enlarged, turned and shrunk.
      Surface_DrawGeneral(s, -5, -4, 24, 19, 2, 2, 3, 3, 0, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 1);
      Surface_DrawGeneral(s, -3, -3, 20, 17, 74, 14, 1.3f, 1.1f, 33, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 1);
      Surface_DrawExt(s, 80, 60, 0.6f, 0.45f, 0, 0xFFFFFF, 1);
      Call("shader_reset", {0});
      ASSERT_TRUE(Surface_PopTarget());
      VertexBuilder_Flush();
      std::vector<uint8_t>& px = screens[cells];
      px.assign(size_t(kVW) * kVH * 4, 0);
      ASSERT_TRUE(device_->ReadPixels(Surface_GetDeviceTexture(view)->gpu, 0, 0, kVW, kVH, px.data()));
      rs.SetSamplerState(0, kSsMagFilter, 0);
      rs.SetSamplerState(0, kSsMinFilter, 0);
      for (int32_t id : {left, right, s}) Surface_Free(id, false);
    }
    EXPECT_TRUE(screens[0] == screens[1]) << c.name;
    int loud = 0, drawn = 0;
    for (size_t i = 0; i < screens[1].size(); i += 4) {
      uint32_t p = 0;
      std::memcpy(&p, &screens[1][i], 4);
      loud += p == kLoud;
      drawn += p == 0xFFF0C030u;
    }
    EXPECT_EQ(loud, 0) << c.name;
    EXPECT_GT(drawn, 0) << c.name;
  }
  Surface_Free(view, false);
  GLDevice_Switches().cellsForSmallTargets = true;
}

}  // namespace
}  // namespace shaderpixel_test
