// The GLSL sources of the built-in shader pairs and the fixed input locations they read.
#include "graphics/gl/BuiltinShaders.h"

#include "graphics/GraphicsDevice.h"

namespace {

// Matrices arrive as the runner stores them (row by row, points as row vectors) without a
// transpose, so `M * v` here is the row vector v times the runner's matrix.
#define KF_VS_COMMON                                                 \
  "uniform mat4 uWorld;\n"                                           \
  "uniform mat4 uWorldView;\n"                                       \
  "uniform mat4 uWorldViewProjection;\n"                             \
  "uniform float uFogStart;\n"                                       \
  "uniform float uRcpFogRange;\n"                                    \
  "out vec4 vColour;\n"                                              \
  "out vec3 vTexFog;\n"                                              \
  "float FogOf(vec4 p) {\n"                                          \
  "#if KF_FOG\n"                                                     \
  "  return ((uWorldView * p).z - uFogStart) * uRcpFogRange;\n"       \
  "#else\n"                                                          \
  "  return 0.0;\n"                                                  \
  "#endif\n"                                                         \
  "}\n"

// The macro's literals join this raw string into one source, so FogOf is defined before main.
// vTexFog packs two things, texture coordinates in xy and the fog amount in z. This pair samples
// nothing, so xy stays zero.
const char* const kColourVS = KF_VS_COMMON R"(
layout(location = 0) in vec3 inPosition;
layout(location = 1) in vec4 inColour;
void main() {
  vec4 p = vec4(inPosition, 1.0);
  gl_Position = uWorldViewProjection * p;
  vColour = inColour;
  vTexFog = vec3(0.0, 0.0, FogOf(p));
}
)";

// The texture coordinates sit at location 3, not 2, because location 2 is kept for the normal in
// every program. Moving an input here would break the vertex arrays that the programs share.
const char* const kTexturedVS = KF_VS_COMMON R"(
layout(location = 0) in vec3 inPosition;
layout(location = 1) in vec4 inColour;
layout(location = 3) in vec2 inTexCoord;
void main() {
  vec4 p = vec4(inPosition, 1.0);
  gl_Position = uWorldViewProjection * p;
  vColour = inColour;
  vTexFog = vec3(inTexCoord, FogOf(p));
}
)";

// Gives the same outputs as kLit3DVS does when uLightingEnable is 0, which lets both run with
// kTexturedPS.
const char* const kUnlit3DVS = KF_VS_COMMON R"(
layout(location = 0) in vec3 inPosition;
layout(location = 1) in vec4 inColour;
layout(location = 2) in vec3 inNormal;
layout(location = 3) in vec2 inTexCoord;
void main() {
  vec4 p = vec4(inPosition, 1.0);
  gl_Position = uWorldViewProjection * p;
  vColour = inColour;
  vTexFog = vec3(inTexCoord, FogOf(p));
}
)";

// Directional lights shine along posdir; point lights light everything inside their range
// at full strength.
const char* const kLit3DVS = KF_VS_COMMON R"(
uniform int uLightingEnable;
uniform vec4 uAmbient;
uniform vec4 uDirPosRange[8];
uniform vec4 uDirColour[8];
uniform vec4 uPointPosRange[8];
uniform vec4 uPointColour[8];
layout(location = 0) in vec3 inPosition;
layout(location = 1) in vec4 inColour;
layout(location = 2) in vec3 inNormal;
layout(location = 3) in vec2 inTexCoord;
void main() {
  vec4 p = vec4(inPosition, 1.0);
  gl_Position = uWorldViewProjection * p;
  vTexFog = vec3(inTexCoord, FogOf(p));
  if (uLightingEnable == 0) {
    vColour = inColour;
    return;
  }
  vec3 n = normalize(mat3(uWorld) * inNormal);
  vec3 q = (uWorld * p).xyz;
  vec3 sum = vec3(0.0);
  for (int i = 0; i < 8; ++i)
    sum += max(0.0, -dot(n, uDirPosRange[i].xyz)) * uDirColour[i].rgb;
  for (int i = 0; i < 8; ++i) {
    vec3 d = q - uPointPosRange[i].xyz;
    float r = length(d);
    // A vertex exactly at the light has no direction to it: no contribution.
    if (r < uPointPosRange[i].w && r > 0.0)
      sum += max(0.0, -dot(n, d / r)) * uPointColour[i].rgb;
  }
  vColour = vec4(min(sum * inColour.rgb + uAmbient.rgb, vec3(1.0)), inColour.a);
}
)";

// Finish has to be the last step of a fragment shader, because it tests the final alpha. A
// fragment passes only when its alpha is greater than uAlphaRef: with a reference of 0.5, an alpha
// of exactly 0.5 is discarded. The fog amount is clamped here and not per vertex, so it
// interpolates linearly across a triangle. With a start of 10 and a reciprocal range of 0.1, a
// view z of 15 gives 0.5, half way to the fog colour, while 30 gives 2, clamped to 1. Fog leaves
// alpha alone.
#define KF_PS_COMMON                 \
  "uniform vec3 uFogColour;\n"       \
  "uniform float uAlphaRef;\n"       \
  "uniform sampler2D uTexture;\n"    \
  "in vec4 vColour;\n"               \
  "in vec3 vTexFog;\n"               \
  "out vec4 fragColour;\n"           \
  "vec4 Finish(vec4 c) {\n"          \
  "#if KF_ALPHA_TEST\n"              \
  "  if (uAlphaRef >= c.a) discard;\n" \
  "#endif\n"                         \
  "#if KF_FOG\n"                     \
  "  c.rgb += clamp(vTexFog.z, 0.0, 1.0) * (uFogColour - c.rgb);\n" \
  "#endif\n"                         \
  "  return c;\n"                    \
  "}\n"

// Does not read uTexture, so a draw with this pair gives the same result whatever texture is
// bound.
const char* const kColourPS = KF_PS_COMMON R"(
void main() { fragColour = Finish(vColour); }
)";

// Alpha is multiplied along with the colour, so the alpha test sees the product: a vertex alpha of
// 0.5 and a texel alpha of 0.8 are tested as 0.4.
const char* const kTexturedPS = KF_PS_COMMON R"(
void main() { fragColour = Finish(vColour * texture(uTexture, vTexFog.xy)); }
)";

}  // namespace

// The pointers are to string literals, so they stay valid for the whole run and are not freed. The
// three textured vertex shaders share one fragment shader, so a change to kTexturedPS reaches all
// three pairs.
BuiltinShaderSource BuiltinShaders_Get(int shader) {
  switch (shader) {
    case kGpuShaderColour: return {kColourVS, kColourPS};
    case kGpuShaderTextured: return {kTexturedVS, kTexturedPS};
    case kGpuShaderUnlit3D: return {kUnlit3DVS, kTexturedPS};
    case kGpuShaderLit3D: return {kLit3DVS, kTexturedPS};
    default: return {nullptr, nullptr};
  }
}

// The numbers returned must match the layout(location) values written in the shader sources above.
// Usages with no case, such as 0, 5 and 6, get -1.
int BuiltinAttribute_For(int usage, int index) {
  switch (usage) {
    case 1: return index == 0 ? static_cast<int>(kAttribPosition) : -1;
    // The second colour cannot follow the first, as location 2 belongs to the normal, so it is
    // placed after the texture coordinates.
    case 2: return index == 0 ? static_cast<int>(kAttribColour) : index == 1 ? static_cast<int>(kAttribColour1) : -1;
    case 3: return index == 0 ? static_cast<int>(kAttribNormal) : -1;
    // Index 2 gives 3 + 2 = 5 and index 7 gives 10. An index of 8 would give 11, the second
    // colour's location, hence the limit.
    case 4: return index < 8 ? static_cast<int>(kAttribTexCoord0) + index : -1;
    case 7: return index == 0 ? static_cast<int>(kAttribPointSize) : -1;
    case 8: return index == 0 ? static_cast<int>(kAttribTangent) : -1;
    case 9: return index == 0 ? static_cast<int>(kAttribBinormal) : -1;
    case 12: return index == 0 ? static_cast<int>(kAttribFog) : -1;
    default: return -1;
  }
}
