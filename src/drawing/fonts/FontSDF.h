#pragma once
// The shader passes distance-field text is drawn with: plain, with effects (glow, outline,
// core) and the blurred drop shadow, and the GLSL of the three shaders. Main thread only.
class CFontKF;
struct FontEffectSettings;

// Looks up the three shaders among the game's shaders by name, with their uniforms.
void Font_InitSDFShaders();
bool Font_HasShadowPass(const CFontKF& font, const FontEffectSettings& effects);
void Font_BeginSDFShader(const CFontKF& font, bool shadowPass, const FontEffectSettings& effects);
void Font_EndSDFShader();
// -1 none, 0 plain, 1 effects, 2 drop-shadow blur.
int Font_SDFPassKind();

// Sources of the three shaders under their names ("__zq_sdf_shader",
// "__zq_sdf_effect_shader", "__zq_sdf_blur_shader"), for games that carry them.
struct FontSDFShaderSource {
  const char* name;
  const char* vertex;
  const char* fragment;
};
const FontSDFShaderSource* Font_SDFShaderSources(int* count);
