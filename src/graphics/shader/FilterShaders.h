#pragma once
// GLSL 330 filters of our own with their effect infos: fragment stages that read the filtered
// image from the base texture, over the runner's textured vertex stage. A filter's shader goes
// into the game's shader table under its effect name + "_shader". The texts have no
// dependencies, so kfdata writes the very same sources into a game's shader records.
#include <cstring>

namespace filter_shaders {

// The runner's textured vertex stage (kShaderTexturedVertexGLSL, Shader.h, is this text), which
// the filters run over.
inline constexpr const char* kVertex = R"(#version 330 core
in vec3 in_Position;
in vec4 in_Colour;
in vec2 in_TextureCoord;
uniform mat4 kf_Matrices[5];
out vec2 v_uv;
out vec4 v_colour;
void main() {
  gl_Position = kf_Matrices[4] * vec4(in_Position, 1.0);
  v_uv = in_TextureCoord;
  v_colour = in_Colour;
}
)";

// The image in a transparent layer surface is already premultiplied by the blend that drew
// it; each filter works on straight colours and premultiplies again when kf_pPreMultiplyAlpha
// is set.
#define KF_FILTER_PRELUDE \
  "#version 330 core\n" \
  "uniform sampler2D kf_BaseTexture;\n" \
  "uniform float kf_pPreMultiplyAlpha;\n" \
  "in vec2 v_uv;\n" \
  "out vec4 fragColour;\n" \
  "vec4 Straight(out float k) {\n" \
  "  vec4 c = texture(kf_BaseTexture, v_uv);\n" \
  "  k = kf_pPreMultiplyAlpha > 0.5 ? c.a : 1.0;\n" \
  "  return vec4(k > 0.0 ? c.rgb / k : vec3(0.0), c.a);\n" \
  "}\n"

// Tint: mixes the image towards g_TintCol by g_TintAmount; premultiplies when asked.
inline constexpr const char* kTint = KF_FILTER_PRELUDE R"(uniform vec3 g_TintCol;
uniform float g_TintAmount;
void main() {
  float k;
  vec4 c = Straight(k);
  fragColour = vec4(mix(c.rgb, g_TintCol, g_TintAmount) * k, c.a);
}
)";

inline constexpr const char* kTintInfo = R"({"name": "_filter_tint", "displayname": "Tint", "type": "filter",
 "parameters": [
  {"name": "g_TintCol", "displayname": "Colour", "type": "float", "elements": 3, "defaults": [0.0, 0.0, 1.0],
   "min": [0, 0, 0], "max": [1, 1, 1]},
  {"name": "g_TintAmount", "displayname": "Amount", "type": "float", "elements": 1, "default": 1.0,
   "min": 0, "max": 1}
 ]})";

// Invert: the colours turned over, alpha kept.
inline constexpr const char* kInvert = KF_FILTER_PRELUDE R"(void main() {
  float k;
  vec4 c = Straight(k);
  fragColour = vec4((vec3(1.0) - c.rgb) * k, c.a);
}
)";

// Overlay: the image multiplied by a sprite (sampler g_Overlay, repeated); a sprite of another
// size than g_OverlayDimensions says shows red.
inline constexpr const char* kOverlay = KF_FILTER_PRELUDE R"(uniform sampler2D g_Overlay;
uniform vec2 g_OverlayDimensions;
uniform vec2 g_OverlayTexelSize;
void main() {
  float k;
  vec4 c = Straight(k);
  vec4 o = texture(g_Overlay, v_uv * g_OverlayDimensions * g_OverlayTexelSize);
  fragColour = g_OverlayDimensions.x > 0.0 ? vec4(c.rgb * o.rgb * k, c.a) : vec4(k, 0.0, 0.0, c.a);
}
)";

#undef KF_FILTER_PRELUDE

inline constexpr const char* kInvertInfo = R"({"name": "_filter_invert", "displayname": "Invert", "type": "filter",
 "parameters": []})";

inline constexpr const char* kOverlayInfo = R"({"name": "_filter_overlay", "displayname": "Overlay", "type": "filter",
 "parameters": [
  {"name": "g_Overlay", "displayname": "Image", "type": "sampler", "elements": 1, "default": "spr_overlay",
   "options": "repeat"}
 ]})";

struct Filter {
  const char* effect;    // the effect's name
  const char* info;      // its info text
  const char* fragment;  // its fragment stage
};
inline constexpr Filter kFilters[] = {
    {"_filter_tint", kTintInfo, kTint},
    {"_filter_invert", kInvertInfo, kInvert},
    {"_filter_overlay", kOverlayInfo, kOverlay},
};

// The filter of that effect name, or null.
inline const Filter* Find(const char* effect) {
  for (const Filter& f : kFilters)
    if (std::strcmp(f.effect, effect) == 0) return &f;
  return nullptr;
}

}  // namespace filter_shaders
