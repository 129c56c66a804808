/*
 * Wraps the drawing of distance-field text in a shader pass chosen from the font's effect
 * settings. Font_InitSDFShaders has to run after the shaders are loaded, and again after they are
 * freed, because Font_BeginSDFShader works from the indices it stored. Begin picks the shader,
 * turns pixel distances into texture thresholds and changes the filters of the batch's texture
 * stage; Font_EndSDFShader undoes this. g_pass links the two: it is -1 outside a pass, which makes
 * End do nothing when Begin started none.
 */
#include "drawing/fonts/FontSDF.h"

#include <algorithm>

#include "drawing/fonts/Font.h"
#include "graphics/shader/Shader.h"
#include "graphics/state/RenderState.h"
#include "script/Console.h"

namespace {

// What every pass reads: the distance in the texture's alpha, 0.5 on the outline, larger
// inside, and the width of one pixel in distance units for the edge's smoothing.
#define KF_SDF_FRAGMENT_HEAD \
  "#version 330 core\n"     \
  "uniform sampler2D kf_BaseTexture;\n" \
  "in vec2 v_uv;\n"         \
  "in vec4 v_colour;\n"     \
  "out vec4 fragColour;\n"  \
  "float sdfDistance() { return texture(kf_BaseTexture, v_uv).a; }\n" \
  "float sdfPixel(float d) { return max(fwidth(d), 0.0001); }\n"

const char* const kPlain = KF_SDF_FRAGMENT_HEAD R"(
void main() {
  float d = sdfDistance();
  float w = sdfPixel(d);
  fragColour = vec4(v_colour.rgb, v_colour.a * smoothstep(0.5 - w, 0.5 + w, d));
}
)";

// The layers are mixed from back to front, glow, outline, then core, so each one replaces what
// lies behind it where its own coverage reaches 1.
const char* const kEffects = KF_SDF_FRAGMENT_HEAD R"(
uniform float kf_SDF_DrawGlow;
uniform vec2 kf_SDF_Glow_MinMax;
uniform vec4 kf_SDF_Glow_Col;
uniform float kf_SDF_DrawOutline;
uniform float kf_SDF_Outline_Thresh;
uniform vec4 kf_SDF_Outline_Col;
uniform float kf_SDF_Core_Thresh;
uniform vec4 kf_SDF_Core_Col;
void main() {
  float d = sdfDistance();
  float w = sdfPixel(d);
  vec4 c = vec4(kf_SDF_Glow_Col.rgb, 0.0);
  if (kf_SDF_DrawGlow > 0.5)
    c.a = kf_SDF_Glow_Col.a * smoothstep(kf_SDF_Glow_MinMax.x, kf_SDF_Glow_MinMax.y, d);
  if (kf_SDF_DrawOutline > 0.5) {
    float o = smoothstep(kf_SDF_Outline_Thresh - w, kf_SDF_Outline_Thresh + w, d);
    c = mix(c, kf_SDF_Outline_Col, o);
  }
  float k = smoothstep(kf_SDF_Core_Thresh - w, kf_SDF_Core_Thresh + w, d);
  c = mix(c, kf_SDF_Core_Col * v_colour, k);
  fragColour = vec4(c.rgb, c.a * v_colour.a);
}
)";

// smoothstep is undefined when its edges meet, so the upper edge is held at least 0.0001 above the
// lower one. A softness of 0 then gives a hard edge.
const char* const kBlur = KF_SDF_FRAGMENT_HEAD R"(
uniform vec2 kf_SDF_Blur_MinMax;
uniform vec4 kf_SDF_Blur_Col;
void main() {
  float d = sdfDistance();
  float a = smoothstep(kf_SDF_Blur_MinMax.x, max(kf_SDF_Blur_MinMax.y, kf_SDF_Blur_MinMax.x + 0.0001), d);
  fragColour = vec4(kf_SDF_Blur_Col.rgb, kf_SDF_Blur_Col.a * a * v_colour.a);
}
)";

// Indexed by pass kind: the order must match the 0, 1 and 2 that Font_BeginSDFShader picks and the
// slots from which Font_InitSDFShaders reads uniforms.
const FontSDFShaderSource kSources[3] = {
    {"__zq_sdf_shader", kShaderTexturedVertexGLSL, kPlain},
    {"__zq_sdf_effect_shader", kShaderTexturedVertexGLSL, kEffects},
    {"__zq_sdf_blur_shader", kShaderTexturedVertexGLSL, kBlur},
};

struct Uniforms {
  int drawGlow = -1, glowMinMax = -1, glowCol = -1, drawOutline = -1, outlineThresh = -1, outlineCol = -1,
      coreThresh = -1, coreCol = -1, blurMinMax = -1, blurCol = -1;
};

int g_shaders[3] = {-1, -1, -1};
Uniforms g_u;
int g_pass = -1;
uint32_t g_savedMag = 0, g_savedMin = 0;
int g_savedStage = 0;

// Red sits in the low byte, so 0x0000FF becomes (1, 0, 0, alpha). The top byte is ignored, as
// opacity comes from the separate argument.
void SetColour(int uniform, uint32_t colour, float alpha) {
  const float v[4] = {float(colour & 0xFF) / 255.0f, float((colour >> 8) & 0xFF) / 255.0f,
                      float((colour >> 16) & 0xFF) / 255.0f, alpha};
  Shader_SetUniformF(uniform, 4, v);
}
void SetFloats(int uniform, float a, float b, int count) {
  const float v[4] = {a, b, 0, 0};
  Shader_SetUniformF(uniform, count, v);
}

}  // namespace

const FontSDFShaderSource* Font_SDFShaderSources(int* count) {
  *count = 3;
  return kSources;
}

void Font_InitSDFShaders() {
  for (int i = 0; i < 3; ++i) g_shaders[i] = Shader_FindByName(kSources[i].name);
  // Cleared first, so that a shader no longer found leaves -1 here and not an index from an
  // earlier load.
  g_u = Uniforms{};
  if (const Shader* e = Shader_Get(g_shaders[1])) {
    g_u.drawGlow = Shader_GetUniformIndex(e, "kf_SDF_DrawGlow");
    g_u.glowMinMax = Shader_GetUniformIndex(e, "kf_SDF_Glow_MinMax");
    g_u.glowCol = Shader_GetUniformIndex(e, "kf_SDF_Glow_Col");
    g_u.drawOutline = Shader_GetUniformIndex(e, "kf_SDF_DrawOutline");
    g_u.outlineThresh = Shader_GetUniformIndex(e, "kf_SDF_Outline_Thresh");
    g_u.outlineCol = Shader_GetUniformIndex(e, "kf_SDF_Outline_Col");
    g_u.coreThresh = Shader_GetUniformIndex(e, "kf_SDF_Core_Thresh");
    g_u.coreCol = Shader_GetUniformIndex(e, "kf_SDF_Core_Col");
  }
  if (const Shader* b = Shader_Get(g_shaders[2])) {
    g_u.blurMinMax = Shader_GetUniformIndex(b, "kf_SDF_Blur_MinMax");
    g_u.blurCol = Shader_GetUniformIndex(b, "kf_SDF_Blur_Col");
  }
}

int Font_SDFPassKind() { return g_pass; }

bool Font_HasShadowPass(const CFontKF& font, const FontEffectSettings& effects) {
  // A current user shader rules the shadow out, in step with Font_BeginSDFShader, which starts no
  // pass in that case.
  return !Shader_GetCurrent() && font.IsSDFEnabled() && effects.effectsEnabled && effects.dropShadowEnable;
}

void Font_BeginSDFShader(const CFontKF& font, bool shadowPass, const FontEffectSettings& e) {
  // Comes before the user-shader check, so the spread is set even when no pass starts. A failure
  // is only logged and drawing goes on.
  if (font.IsFreeType() && font.GetSDFSpread() != Font_CurrentSDFSpread() &&
      !Font_SetFreeTypeSpread(font.GetSDFSpread()))
    OutputConsole_Printf("Could not set spread value of %d for SDF rendering of font %s\n", font.GetSDFSpread(),
                         font.m_name.empty() ? "unknown" : font.m_name.c_str());
  if (Shader_GetCurrent()) return;
  // Disabled effects give 0 whatever shadowPass says, and a shadow request without
  // dropShadowEnable falls to 1.
  const int kind = !e.effectsEnabled ? 0 : shadowPass && e.dropShadowEnable ? 2 : 1;
  Shader* shader = Shader_Get(g_shaders[kind]);
  if (!shader || g_pass >= 0) return;
  Shader_SetPending(shader);
  Shader_Apply();
  // One pixel of distance in units of the 0 to 1 field, which covers the spread on both sides of
  // the outline. With a spread of 8, f is 1/16 and T(3) is 1 - (3/16 + 0.5) = 0.3125, the
  // threshold 3 pixels outside. The max avoids a division by zero.
  const float f = 1.0f / (2.0f * float(std::max(font.GetSDFSpread(), 1)));
  auto T = [f](float x) { return std::clamp(1.0f - (x * f + 0.5f), 0.001f, 0.9999f); };
  if (kind == 1) {
    SetFloats(g_u.drawGlow, e.glowEnable ? 1.0f : 0.0f, 0, 1);
    // Larger offsets give smaller thresholds, so glowEnd comes first, as the lower edge where the
    // glow fades out.
    SetFloats(g_u.glowMinMax, T(e.thickness + e.glowEnd), T(e.thickness + e.glowStart), 2);
    SetColour(g_u.glowCol, e.glowColour, e.glowAlpha);
    SetFloats(g_u.drawOutline, e.outlineEnable ? 1.0f : 0.0f, 0, 1);
    SetFloats(g_u.outlineThresh, T(e.thickness + e.outlineDistance), 0, 1);
    SetColour(g_u.outlineCol, e.outlineColour, e.outlineAlpha);
    SetFloats(g_u.coreThresh, T(e.thickness), 0, 1);
    SetColour(g_u.coreCol, e.coreColour, e.coreAlpha);
  } else if (kind == 2) {
    const float soft = e.dropShadowSoftness * 0.5f;
    // Softness 2, spread 8 and thickness 0 give a ramp from 0.4375 to 0.5625.
    SetFloats(g_u.blurMinMax, T(e.thickness + soft), 1.0f - ((e.thickness - soft) * f + 0.5f), 2);
    SetColour(g_u.blurCol, e.dropShadowColour, e.dropShadowAlpha);
  }
  // The stage is kept with its filters, so that End restores the very stage changed here.
  g_savedStage = Shader_BatchTextureStage();
  RenderStateManager& states = RenderStates();
  g_savedMag = states.GetSamplerState(g_savedStage, kSsMagFilter);
  g_savedMin = states.GetSamplerState(g_savedStage, kSsMinFilter);
  states.SetSamplerState(g_savedStage, kSsMagFilter, 1);
  states.SetSamplerState(g_savedStage, kSsMinFilter, 1);
  g_pass = kind;
}

void Font_EndSDFShader() {
  if (g_pass < 0) return;
  RenderStateManager& states = RenderStates();
  states.SetSamplerState(g_savedStage, kSsMagFilter, g_savedMag);
  states.SetSamplerState(g_savedStage, kSsMinFilter, g_savedMin);
  Shader_SetPending(nullptr);
  Shader_Apply();
  g_pass = -1;
}
