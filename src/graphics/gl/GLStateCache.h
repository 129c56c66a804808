#pragma once
// What the OpenGL device last told GL to hold bound and enabled (caps, masks, blending, depth
// and stencil tests, viewport and scissor, samplers, the program, the stages' textures and the
// clear values), so that a call that changes nothing is not sent. Private to the device's files.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "graphics/GraphicsDevice.h"
#include "graphics/gl/GLDriver.h"
#include "graphics/gl/GLFunctions.h"

enum GLCap { kCapBlend, kCapDepth, kCapStencil, kCapCull, kCapScissor, kCapCount };

class GLStateCache {
 public:
  GLStateCache(GLFunctions& gl, const GLDriver& driver) : gl_(gl), driver_(driver) {}
  GLStateCache(const GLStateCache&) = delete;
  GLStateCache& operator=(const GLStateCache&) = delete;

  template <size_t N>
  static bool Update(std::array<GLint, N>& known, const std::array<GLint, N>& want) {
    if (known == want) return false;
    known = want;
    return true;
  }
  static bool Update(GLint& known, GLint want) {
    if (known == want) return false;
    known = want;
    return true;
  }
  static bool SameRect(const GpuRect& a, const GpuRect& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
  }

  // Every cap but the scissor test, which goes with the scissor box (SetScissor).
  void SetCap(int cap, bool on) {
    static const GLenum kCaps[kCapCount] = {GL_BLEND, GL_DEPTH_TEST, GL_STENCIL_TEST, GL_CULL_FACE, GL_SCISSOR_TEST};
    if (!Update(shadow_.cap[cap], on ? 1 : 0)) return;
    if (on) gl_.glEnable(kCaps[cap]);
    else gl_.glDisable(kCaps[cap]);
  }
  void SetColourMask(unsigned mask) {
    if (Update(shadow_.colourMask, static_cast<GLint>(mask)))
      gl_.glColorMask((mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0, (mask & 8) != 0);
  }
  void SetDepthMask(bool on) {
    if (Update(shadow_.depthMask, on ? 1 : 0)) gl_.glDepthMask(on ? GL_TRUE : GL_FALSE);
  }
  void SetDepthFunc(GLenum func) {
    if (Update(shadow_.depthFunc, static_cast<GLint>(func))) gl_.glDepthFunc(func);
  }
  void SetStencilMask(unsigned mask) {
    if (Update(shadow_.stencilMask, static_cast<GLint>(mask & 0xFFu))) gl_.glStencilMask(mask & 0xFFu);
  }
  void SetPolygonMode(GLenum mode) {
    if (Update(shadow_.polygonMode, static_cast<GLint>(mode))) gl_.glPolygonMode(GL_FRONT_AND_BACK, mode);
  }
  // The depth mask as last sent: -1 before any.
  GLint DepthMask() const { return shadow_.depthMask; }
  bool ScissorTestOn() const { return shadow_.cap[kCapScissor] == 1; }
  // A blit ignores the scissor test; it is switched off around one and back after.
  void RestoreScissorTest() {
    if (ScissorTestOn()) gl_.glEnable(GL_SCISSOR_TEST);
  }

  // The viewport and scissor in what GL draws into (a target's moved to its cell).
  void SetViewport(const GpuRect& g) {
    if (g.width < 0 || SameRect(viewport_, g)) return;
    viewport_ = g;
    gl_.glViewport(g.x, g.y, g.width, g.height);
  }
  void SetScissor(bool on, const GpuRect& box) {
    if (Update(shadow_.cap[kCapScissor], on ? 1 : 0)) {
      if (on) gl_.glEnable(GL_SCISSOR_TEST);
      else gl_.glDisable(GL_SCISSOR_TEST);
    }
    if (box.width < 0 || SameRect(scissor_, box)) return;
    scissor_ = box;
    gl_.glScissor(box.x, box.y, box.width, box.height);
  }

  void SetClearColour(const float rgba[4]) {
    if (std::memcmp(rgba, clearColour_, sizeof clearColour_) == 0) return;
    std::memcpy(clearColour_, rgba, sizeof clearColour_);
    gl_.glClearColor(rgba[0], rgba[1], rgba[2], rgba[3]);
  }
  void SetClearDepth(float depth) {
    if (std::memcmp(&depth, &clearDepth_, sizeof depth) == 0) return;
    clearDepth_ = depth;
    gl_.glClearDepth(depth);
  }
  void SetClearStencil(int stencil) {
    if (stencil == clearStencil_) return;
    clearStencil_ = stencil;
    gl_.glClearStencil(stencil);
  }

  void UseProgram(GLuint id) {
    if (program_ == id) return;
    gl_.glUseProgram(id);
    program_ = id;
  }
  GLuint Program() const { return program_; }
  // A program deleted: GL no longer has it in use.
  void ForgetProgram() { program_ = 0; }

  // The GL texture a stage samples.
  void BindStageName(int stage, GLuint name) {
    if (boundName_[stage] == name) return;
    boundName_[stage] = name;
    gl_.glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(stage));
    gl_.glBindTexture(GL_TEXTURE_2D, name);
    gl_.glActiveTexture(GL_TEXTURE0);
  }
  GLuint BoundTexture(int stage) const { return boundName_[stage]; }
  // A texture deleted: each stage that had it samples none.
  void ForgetTexture(GLuint name) {
    for (GLuint& bound : boundName_)
      if (bound == name) bound = 0;
  }

  void MakeSamplers() { gl_.glGenSamplers(8, samplers_); }
  void DeleteSamplers() {
    if (samplers_[0]) gl_.glDeleteSamplers(8, samplers_);
  }
  void BindSampler(int stage, GLuint id) {
    if (Update(shadow_.samplerBound[stage], static_cast<GLint>(id))) gl_.glBindSampler(static_cast<GLuint>(stage), id);
  }
  // The sampler state a stage's sampler holds, once known (SamplerKnown).
  const GpuSamplerState& Sampler(int stage) const { return shadow_.sampler[stage]; }
  bool SamplerKnown(int stage) const { return shadow_.samplerKnown[stage]; }

  // A draw's blending, masks, depth and stencil tests, fill, culling and samplers, sent only
  // when its state is not the one GL holds.
  void ApplyOutputState(const GpuDrawState& s) {
    if (s.serial != outputSerial_) ApplyOutputStateNow(s);
  }
  // The output state changed behind the draw state's back: the next draw sends its own.
  void ForgetOutputState() { outputSerial_ = ~0ull; }

 private:
  void ApplyOutputStateNow(const GpuDrawState& s);
  void ApplySampler(int stage, const GpuSamplerState& s);

  GLFunctions& gl_;        // the device's entry points
  const GLDriver& driver_;  // the device's driver (its anisotropy)

  // GL's output state as last set: -1 (a rectangle of width -1) while unknown.
  struct Shadow {
    int cap[kCapCount] = {-1, -1, -1, -1, -1};
    std::array<GLint, 4> blendFunc = {-1, -1, -1, -1};
    GLint colourMask = -1, depthMask = -1, depthFunc = -1, stencilMask = -1, polygonMode = -1, cullFace = -1;
    std::array<GLint, 3> stencilFunc = {-1, -1, -1}, stencilOp = {-1, -1, -1};
    GpuSamplerState sampler[8] = {};  // each stage's sampler's state, where samplerKnown
    bool samplerKnown[8] = {};
    GLint samplerBound[8] = {-1, -1, -1, -1, -1, -1, -1, -1};  // the sampler bound to each stage
  };
  Shadow shadow_;
  uint64_t outputSerial_ = ~0ull;  // the draw state whose depth, blending and stencil GL holds (~0: none)
  GpuRect viewport_ = {0, 0, -1, -1}, scissor_ = {0, 0, -1, -1};  // GL's viewport and scissor box
  float clearColour_[4] = {NAN, NAN, NAN, NAN};  // the clear values (NaN: none sent yet)
  float clearDepth_ = NAN;
  int clearStencil_ = -1;
  GLuint program_ = 0;        // the program in use
  GLuint samplers_[8] = {};   // one sampler object a stage
  GLuint boundName_[8] = {};  // the GL texture each stage samples
};
