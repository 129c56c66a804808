/*
 * Holds the source text of three fragment shaders and the JSON descriptions of their parameters.
 * Each shader opens with the same prelude, whose Straight() samples the image and returns its
 * colour divided by k; each main() multiplies its own colour by that k and passes the source alpha
 * through. A parameter's name must match the uniform in its shader, so the two change together.
 */
#include "graphics/FilterShaders.h"

namespace filter_shaders {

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

// A premultiplied pixel (0.25, 0, 0, 0.5) has k 0.5 and straight colour (0.5, 0, 0); a full blue
// tint writes (0, 0, 0.5, 0.5).
const char* const kTint = KF_FILTER_PRELUDE R"(uniform vec3 g_TintCol;
uniform float g_TintAmount;
void main() {
  float k;
  vec4 c = Straight(k);
  fragColour = vec4(mix(c.rgb, g_TintCol, g_TintAmount) * k, c.a);
}
)";

const char* const kTintInfo = R"({"name": "_filter_tint", "displayname": "Tint", "type": "filter",
 "parameters": [
  {"name": "g_TintCol", "displayname": "Colour", "type": "float", "elements": 3, "defaults": [0.0, 0.0, 1.0],
   "min": [0, 0, 0], "max": [1, 1, 1]},
  {"name": "g_TintAmount", "displayname": "Amount", "type": "float", "elements": 1, "default": 1.0,
   "min": 0, "max": 1}
 ]})";

const char* const kInvert = KF_FILTER_PRELUDE R"(void main() {
  float k;
  vec4 c = Straight(k);
  fragColour = vec4((vec3(1.0) - c.rgb) * k, c.a);
}
)";

// Dimensions of 640 at a texel size of 1/64 stretch the coordinate to 0..10, so a repeated image
// shows ten times.
const char* const kOverlay = KF_FILTER_PRELUDE R"(uniform sampler2D g_Overlay;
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

const char* const kInvertInfo = R"({"name": "_filter_invert", "displayname": "Invert", "type": "filter",
 "parameters": []})";

// The dimensions and texel size are not parameters here; while they keep GLSL's initial zero, the
// shader draws red.
const char* const kOverlayInfo = R"({"name": "_filter_overlay", "displayname": "Overlay", "type": "filter",
 "parameters": [
  {"name": "g_Overlay", "displayname": "Image", "type": "sampler", "elements": 1, "default": "spr_overlay",
   "options": "repeat"}
 ]})";

}  // namespace filter_shaders
