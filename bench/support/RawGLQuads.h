#pragma once
// The raw OpenGL baseline of the drawing benchmarks: one program, one buffer and one draw of
// textured triangles in the vertex batch's own vertex layout, outside every runner layer.
#include <EGL/egl.h>

#include <cstddef>
#include <vector>

#include "graphics/gl/GLFunctions.h"
#include "graphics/matrix/Matrix.h"
#include "graphics/texture/DeviceTexture.h"
#include "graphics/texture/GpuTexture.h"
#include "graphics/vertex/VertexBatch.h"

struct RawGLQuads {
  GLFunctions gl;
  GLuint program = 0, vao = 0, vbo = 0;
  GLint uMatrix = -1;

  // Needs the headless device's context current.
  void Init() {
    static const char* const kVS = R"(#version 330 core
layout(location = 0) in vec3 inPosition;
layout(location = 1) in vec4 inColour;
layout(location = 3) in vec2 inTexCoord;
uniform mat4 uMatrix;
out vec4 vColour;
out vec2 vTex;
void main() { gl_Position = uMatrix * vec4(inPosition, 1.0); vColour = inColour; vTex = inTexCoord; }
)";
    static const char* const kFS = R"(#version 330 core
uniform sampler2D uTexture;
in vec4 vColour;
in vec2 vTex;
out vec4 fragColour;
void main() { fragColour = vColour * texture(uTexture, vTex); }
)";
    gl.Load([](const char* name) { return reinterpret_cast<void*>(eglGetProcAddress(name)); }, nullptr);
    program = gl.glCreateProgram();
    gl.glAttachShader(program, Compile(GL_VERTEX_SHADER, kVS));
    gl.glAttachShader(program, Compile(GL_FRAGMENT_SHADER, kFS));
    gl.glLinkProgram(program);
    uMatrix = gl.glGetUniformLocation(program, "uMatrix");
    gl.glGenVertexArrays(1, &vao);
    gl.glGenBuffers(1, &vbo);
    gl.glBindVertexArray(vao);
    gl.glBindBuffer(GL_ARRAY_BUFFER, vbo);
    const GLsizei stride = sizeof(VertexTextured);
    gl.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(VertexTextured, x)));
    gl.glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                             reinterpret_cast<void*>(offsetof(VertexTextured, colour)));
    gl.glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(VertexTextured, u)));
    for (GLuint a : {0u, 1u, 3u}) gl.glEnableVertexAttribArray(a);
    gl.glBindVertexArray(0);
  }

  // All of `vertices` in one draw with alpha blending on texture stage 0 (the device's active
  // one), the runner's program, texture and blending restored after.
  void Draw(const std::vector<VertexTextured>& vertices, const DeviceTexture* texture, const Matrix& wvp) {
    Draw(vertices, texture->gpu->texture, wvp);
  }
  // The same from a GL texture of the caller's (an off-screen target's).
  void Draw(const std::vector<VertexTextured>& vertices, GLuint texture, const Matrix& wvp) {
    // The device sends only what differs from what it set last: what it set comes back after.
    GLint previous = 0, bound = 0, blend[4] = {};
    gl.glActiveTexture(GL_TEXTURE0);
    gl.glGetIntegerv(GL_CURRENT_PROGRAM, &previous);
    gl.glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    const GLenum kBlend[4] = {GL_BLEND_SRC_RGB, GL_BLEND_DST_RGB, GL_BLEND_SRC_ALPHA, GL_BLEND_DST_ALPHA};
    for (int i = 0; i < 4; ++i) gl.glGetIntegerv(kBlend[i], &blend[i]);
    const GLboolean blending = gl.glIsEnabled(GL_BLEND);
    gl.glUseProgram(program);
    gl.glUniformMatrix4fv(uMatrix, 1, GL_FALSE, wvp.m);
    gl.glBindTexture(GL_TEXTURE_2D, texture);
    gl.glEnable(GL_BLEND);
    gl.glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    gl.glBindVertexArray(vao);
    gl.glBindBuffer(GL_ARRAY_BUFFER, vbo);
    gl.glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(VertexTextured)),
                    vertices.data(), GL_STREAM_DRAW);
    gl.glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices.size()));
    gl.glBindVertexArray(0);
    gl.glUseProgram(static_cast<GLuint>(previous));
    gl.glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    gl.glBlendFuncSeparate(GLenum(blend[0]), GLenum(blend[1]), GLenum(blend[2]), GLenum(blend[3]));
    if (!blending) gl.glDisable(GL_BLEND);
  }

 private:
  GLuint Compile(GLenum type, const char* src) {
    const GLuint s = gl.glCreateShader(type);
    gl.glShaderSource(s, 1, &src, nullptr);
    gl.glCompileShader(s);
    return s;
  }
};

// `count` render textures of `side` x `side` texels, each with its framebuffer; the bound
// framebuffer and texture are kept (the device does not bind again what it bound last).
inline void RawGL_MakeTargets(GLFunctions& gl, int count, int side, std::vector<GLuint>& textures,
                              std::vector<GLuint>& framebuffers) {
  GLint bound = 0, texture = 0;
  gl.glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  gl.glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
  for (int i = 0; i < count; ++i) {
    GLuint t = 0, fb = 0;
    gl.glGenTextures(1, &t);
    gl.glBindTexture(GL_TEXTURE_2D, t);
    gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, side, side, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.glGenFramebuffers(1, &fb);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, fb);
    gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t, 0);
    textures.push_back(t);
    framebuffers.push_back(fb);
  }
  gl.glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
  gl.glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(bound));
}
