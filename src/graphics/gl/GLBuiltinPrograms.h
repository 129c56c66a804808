#pragma once
// The OpenGL device's built-in programs: the quad program and the built-in pairs by shader and
// variant, each built on first use or warmed ahead one a present, and the uniforms a draw
// state gives them. Private to the device's files.
#include <cstdint>

#include "graphics/GraphicsDevice.h"
#include "graphics/gl/BuiltinShaders.h"
#include "graphics/gl/GLFunctions.h"
#include "graphics/gl/GLStateCache.h"

// A built-in pair's variant: its program, the draw state its uniforms hold, their locations.
struct GLBuiltinProgram {
  GLuint id = 0;
  uint64_t serial = ~0ull;  // the draw state whose uniforms it holds
  bool failed = false;      // failed to build, reported once: unusable
  GLint world = -1, worldView = -1, wvp = -1, fogStart = -1, rcpFogRange = -1;
  GLint lightingEnable = -1, ambient = -1, dirPosRange = -1, dirColour = -1, pointPosRange = -1, pointColour = -1;
  GLint psFogColour = -1, alphaRef = -1;
};

class GLBuiltinPrograms {
 public:
  GLBuiltinPrograms(GLFunctions& gl, GLStateCache& glState) : gl_(gl), glState_(glState) {}
  GLBuiltinPrograms(const GLBuiltinPrograms&) = delete;
  GLBuiltinPrograms& operator=(const GLBuiltinPrograms&) = delete;

  // The quad program, at start-up; false when it cannot be built.
  bool BuildQuad();
  GLuint Quad() const { return quad_; }
  GLint QuadMatrix() const { return quadMatrix_; }
  GLint QuadTextured() const { return quadTextured_; }

  // The pair's variant for the draw state, built on first use unless warmed ahead (id 0 when
  // it failed).
  GLBuiltinProgram& For(int shader, const GpuDrawState& state) {
    const int variant = (state.fogEnable ? kVariantFog : 0) | (state.alphaTestEnable ? kVariantAlphaTest : 0);
    GLBuiltinProgram& p = programs_[shader][variant];
    if (!p.id && !p.failed) Build(shader, variant);
    return p;
  }
  void UploadUniforms(GLBuiltinProgram& p, const GpuDrawState& s);
  // Whether `id` is a variant of the untextured pair, which samples nothing.
  bool Untextured(GLuint id) const {
    for (const GLBuiltinProgram& p : programs_[kGpuShaderColour])
      if (p.id && p.id == id) return true;
    return false;
  }

  // PrepareForScene: the pairs not built yet are built ahead, one a present.
  void AskWarming() { warmAsked_ = true; }
  bool WarmingAsked() const { return warmAsked_; }
  bool Warming() const { return warmAsked_ || warming_.id; }
  // One step of the warming at a present whose check has waited for the queue.
  void WarmStep();

  // Everything built here goes (device shut-down).
  void Destroy();

 private:
  // A built-in pair's variant whose compile and link are queued but whose results are not asked
  // for yet: with the driver's GL thread, asking waits for all the work queued before.
  struct QueuedProgram {
    int shader = -1, variant = 0;
    GLuint vs = 0, fs = 0, id = 0;
  };

  GLuint CompileShader(GLenum type, const char* source);
  bool ShaderCompiled(GLuint s);
  QueuedProgram Queue(int shader, int variant);
  void Finish(const QueuedProgram& q);
  void Build(int shader, int variant);

  GLFunctions& gl_;        // the device's entry points
  GLStateCache& glState_;  // what GL holds (the program in use)

  GLBuiltinProgram programs_[kGpuShaderCount][kVariantCount];  // by shader and variant
  GLuint quad_ = 0;                              // the quad program (DrawQuad's)
  GLint quadMatrix_ = -1, quadTextured_ = -1;    // its uniforms
  bool warmAsked_ = false;  // the pairs not built yet are built ahead, one a present
  QueuedProgram warming_;   // the pair's variant being built ahead, linked at the next present
};
