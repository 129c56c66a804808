#pragma once
// The runner's state codes and surface formats in OpenGL's terms, and the program the OpenGL
// device draws its own quads with: the device uses them, and so does the plain replay of a
// recorded frame, which must read every code as the device does.
#include "graphics/GraphicsDevice.h"
#include "graphics/gl/GLFunctions.h"

namespace gl_codes {

struct FormatInfo {
  GLint internal;
  GLenum format;
  GLenum type;
};

inline FormatInfo FormatToGL(int format) {
  switch (format) {
    case kGpuFormatR16F: return {GL_R16F, GL_RED, GL_HALF_FLOAT};
    case kGpuFormatR32F: return {GL_R32F, GL_RED, GL_FLOAT};
    case kGpuFormatRGBA4: return {GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4};
    case kGpuFormatR8: return {GL_R8, GL_RED, GL_UNSIGNED_BYTE};
    case kGpuFormatRG8: return {GL_RG8, GL_RG, GL_UNSIGNED_BYTE};
    case kGpuFormatRGBA16F: return {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT};
    case kGpuFormatRGBA32F: return {GL_RGBA32F, GL_RGBA, GL_FLOAT};
    default: return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE};
  }
}

// The S3TC names (an extension every desktop driver and llvmpipe offer).
inline GLenum CompressedToGL(int format) {
  constexpr GLenum kDXT1 = 0x83F1, kDXT3 = 0x83F2, kDXT5 = 0x83F3;
  return format <= 2 ? kDXT1 : format <= 4 ? kDXT3 : kDXT5;
}

inline const char* const kQuadVertexSource = R"(#version 330 core
layout(location = 0) in vec3 inPosition;
layout(location = 1) in vec2 inTexCoord;
layout(location = 2) in vec4 inColour;
uniform mat4 uWorldViewProjection;
out vec2 texCoord;
out vec4 colour;
void main() {
  // Row-vector matrices arrive untransposed, so this is position x matrix.
  gl_Position = uWorldViewProjection * vec4(inPosition, 1.0);
  texCoord = inTexCoord;
  colour = inColour;
}
)";

inline const char* const kQuadFragmentSource = R"(#version 330 core
in vec2 texCoord;
in vec4 colour;
uniform sampler2D uTexture;
uniform int uTextured;
out vec4 fragColour;
void main() {
  fragColour = uTextured != 0 ? colour * texture(uTexture, texCoord) : colour;
}
)";

// Runner blend factor codes to GL, for colour and for alpha (colour factors of the alpha
// channel become their alpha counterparts).
inline GLenum BlendFactor(int code, bool alpha) {
  switch (code) {
    case 1: return GL_ZERO;
    case 2: return GL_ONE;
    case 3: return alpha ? GL_SRC_ALPHA : GL_SRC_COLOR;
    case 4: return alpha ? GL_ONE_MINUS_SRC_ALPHA : GL_ONE_MINUS_SRC_COLOR;
    case 5: return GL_SRC_ALPHA;
    case 6: return GL_ONE_MINUS_SRC_ALPHA;
    case 7: return GL_DST_ALPHA;
    case 8: return GL_ONE_MINUS_DST_ALPHA;
    case 9: return alpha ? GL_DST_ALPHA : GL_DST_COLOR;
    case 10: return alpha ? GL_ONE_MINUS_DST_ALPHA : GL_ONE_MINUS_DST_COLOR;
    case 11: return GL_SRC_ALPHA_SATURATE;
    case 14: return alpha ? GL_CONSTANT_ALPHA : GL_CONSTANT_COLOR;
    case 15: return alpha ? GL_ONE_MINUS_CONSTANT_ALPHA : GL_ONE_MINUS_CONSTANT_COLOR;
    default: return GL_ZERO;
  }
}

inline GLenum CompareToGL(int code) {
  switch (code) {
    case 1: return GL_NEVER;
    case 2: return GL_LESS;
    case 3: return GL_EQUAL;
    case 4: return GL_LEQUAL;
    case 5: return GL_GREATER;
    case 6: return GL_NOTEQUAL;
    case 7: return GL_GEQUAL;
    default: return GL_ALWAYS;
  }
}

inline GLenum StencilOpToGL(int code) {
  switch (code) {
    case 2: return GL_ZERO;
    case 3: return GL_REPLACE;
    case 4: return GL_INCR;
    case 5: return GL_DECR;
    case 6: return GL_INVERT;
    case 7: return GL_INCR_WRAP;
    case 8: return GL_DECR_WRAP;
    default: return GL_KEEP;
  }
}

inline GLenum TopologyToGL(int topology) {
  switch (topology) {
    case kGpuLineList: return GL_LINES;
    case kGpuLineStrip: return GL_LINE_STRIP;
    case kGpuTriangleList: return GL_TRIANGLES;
    case kGpuTriangleStrip: return GL_TRIANGLE_STRIP;
    default: return GL_POINTS;
  }
}

}  // namespace gl_codes
