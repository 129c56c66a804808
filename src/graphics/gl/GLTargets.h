#pragma once
// The OpenGL device's textures and render targets: every texture made, the back buffer, the
// targets set with their viewport and scissor, the cell atlas small targets draw into, and the
// framebuffers that bind them, read them and resolve them. Private to the device's files.
#include <cstdint>
#include <vector>

#include "graphics/GraphicsDevice.h"
#include "graphics/gl/GLContent.h"
#include "graphics/gl/GLDriver.h"
#include "graphics/gl/GLErrors.h"
#include "graphics/gl/GLFunctions.h"
#include "graphics/gl/GLNames.h"
#include "graphics/gl/GLStagedUploads.h"
#include "graphics/gl/GLStateCache.h"
#include "graphics/gl/GLTexture.h"

struct GLDeviceImageBytes;

class GLTargets {
 public:
  // The cell atlas: kCellsAcross x kCellsAcross cells of kCellSide x kCellSide.
  static constexpr int kCellSide = 64, kCellsAcross = 8;

  GLTargets(GLFunctions& gl, const GLDriver& driver, GLStateCache& glState, GLNames& names, GLStagedUploads& staging,
            GLErrors& errors)
      : gl_(gl), driver_(driver), glState_(glState), names_(names), staging_(staging), errors_(errors) {}
  GLTargets(const GLTargets&) = delete;
  GLTargets& operator=(const GLTargets&) = delete;

  // The device's own framebuffers, at start-up.
  void Create();
  // Every texture released (device shut-down).
  void ReleaseAll() {
    while (!textures_.empty()) Release(textures_.back());
  }
  // The device's own framebuffers and the cell atlas go (device shut-down, after ReleaseAll).
  void Destroy();

  // ---------------------------------------------------------------- textures

  bool ResizeBackBuffer(int width, int height);
  GLTexture* BackBuffer() const { return backBuffer_; }
  GLTexture* Create(int width, int height, int format, unsigned flags, int mipLevels);
  void Release(GLTexture* t);
  bool UploadPixels(GLTexture* t, int x, int y, int width, int height, const void* rgba);
  bool UploadLevel(GLTexture* t, int level, int x, int y, int width, int height, const void* pixels);
  // Reads a rectangle of a texture (the back buffer for none) as RGBA bytes, or as texels of
  // its format.
  bool ReadPixels(GLTexture* t, int x, int y, int width, int height, void* out);
  bool ReadTexels(GLTexture* t, int format, int x, int y, int width, int height, void* out);
  bool WriteTexels(GLTexture* t, int format, int x, int y, int width, int height, const void* in);
  bool ReadDepthStencil(GLTexture* t, int x, int y, uint32_t* out);
  bool MakeMultisampled(GLTexture* t, int samples);
  // Its pixels in its texture; a target drawn into its cell draws into its texture from here on.
  void Settle(GLTexture* t);
  // After a loss: nothing is known of any texture's contents.
  void ForgetContents() {
    for (GLTexture* t : textures_) t->contentKnown = t->depthKnown = t->stencilKnown = t->depthBehind = false;
  }
  GLDeviceImageBytes ImageBytes() const;

  // Gives a depth buffer its storage (once); the framebuffers bound without it are bound again.
  void StoreDepth(GLTexture* t) {
    if (t && t->depthStencil && !t->depthStored) StoreDepthNow(t);
  }
  // Before GL tests, writes or clears the bound depth or stencil.
  void UsingDepth(bool used) {
    if (used) StoreDepth(depthOwner_);
  }
  // Writes a depth clear kept back into the depth buffer: the same clear, later. The target
  // bound for drawing stays as it was.
  void CatchUpDepth(GLTexture* d) {
    if (d && d->depthBehind) CatchUpDepthNow(d);
  }
  // Copies a multisampled target's image (and depth) into its texture once it was drawn into,
  // and a cell's newer pixels; a target still bound stays marked, as drawing may go on.
  void Resolve(GLTexture* t) {
    if (t && t->cell >= 0 && t->cellAhead) CopyCell(t, true);
    if (t && t->msColour && t->unresolved) ResolveSamples(t);
  }

  // ---------------------------------------------------------------- targets, viewport and scissor

  void SetTargets(GpuTexture* const colour[4], GpuTexture* depth);
  GLTexture* DepthOwner() const { return depthOwner_; }
  bool AnyColourBound() const { return colour_[0] || colour_[1] || colour_[2] || colour_[3]; }
  bool UsingBackBuffer() const { return !AnyColourBound() && !(depthOwner_ && depthOwner_->depthStencil); }
  bool BoundHasDepth() const {
    return UsingBackBuffer() ? backBuffer_ != nullptr : depthOwner_ && depthOwner_->depthStencil;
  }
  // The colour targets a draw writes: the back buffer when none is set.
  void Written(GLTexture* out[4], int* n) const {
    *n = 0;
    if (UsingBackBuffer()) {
      if (backBuffer_) out[(*n)++] = backBuffer_;
      return;
    }
    for (GLTexture* c : colour_)
      if (c) out[(*n)++] = c;
  }
  GLTexture* DepthTarget() const {
    if (UsingBackBuffer()) return backBuffer_;
    return depthOwner_ && depthOwner_->depthStencil ? depthOwner_ : nullptr;
  }
  // What is bound is only noted: the framebuffer is bound when something is drawn or cleared,
  // so that a target set and reset with nothing drawn in between costs no GL call.
  void BindCurrent() { targetsPending_ = true; }
  // Before a draw or clear: the targets set bound in GL.
  void Apply() {
    // A framebuffer of a depth buffer alone needs its storage to be complete.
    if (!AnyColourBound()) StoreDepth(depthOwner_);
    if (targetsPending_) BindPending();
  }
  // The framebuffer bound in GL, which a call that binds another binds again after.
  GLuint DrawFramebuffer() const { return drawFbo_; }
  // Binds a texture (resolved) for reading its colour or its depth and stencil.
  void BindRead(GLTexture* src, GLenum attachment);
  // The back buffer blitted to the window's drawable of that size, flipped.
  void BlitToWindow(int width, int height);

  // The viewport and scissor as set, in the target's pixels.
  const GpuRect& Viewport() const { return viewport_; }
  const GpuRect& Scissor() const { return scissor_; }
  void SetViewport(const GpuRect& r) {
    viewport_ = r;
    IssueViewport();
    SetScissorBox(r);
  }
  void SetScissorBox(const GpuRect& r) {
    scissor_ = r;
    IssueScissor();
  }
  // The scissor test goes with the target's scissor box.
  void SetScissorTest(bool on) {
    scissorOn_ = on;
    IssueScissor();
  }

  // ---------------------------------------------------------------- the cell atlas

  static int CellX(int cell) { return cell % kCellsAcross * kCellSide; }
  static int CellY(int cell) { return cell / kCellsAcross * kCellSide; }
  GLuint CellAtlasTexture() const { return cellAtlasTexture_; }
  // The target whose cell is bound; null when none is.
  GLTexture* CellTarget() const { return cellTarget_; }
  // The target whose cell is bound draws into its own texture, which it keeps from then on.
  void LeaveCell();

 private:
  static constexpr int64_t kFlushedStorageTexels = 512 * 512;

  static bool Inside(const GLTexture* t, int x, int y, int width, int height);
  void Read(GLTexture* src, int x, int y, int width, int height, GLenum format, GLenum type, void* out);
  void StoreDepthNow(GLTexture* t);
  void CatchUpDepthNow(GLTexture* d);
  void ResolveSamples(GLTexture* t);
  void WritingTexture(GLTexture* t);
  void BindPending();
  void BindDrawFramebuffer(GLuint fbo) {
    if (fbo == drawFbo_) return;
    gl_.glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    drawFbo_ = fbo;
  }
  void Attach(GLenum attachment, const GLTexture* c);
  static GLuint DepthOf(const GLTexture* owner) {
    return !owner || !owner->depthStored ? 0 : owner->msDepthStencil ? owner->msDepthStencil : owner->depthStencil;
  }
  void ForgetFramebuffers(GLTexture* t);
  // GL's viewport and scissor are the target's moved to its cell; in a cell the scissor test
  // stays on, so that nothing (a clear included) reaches the neighbours.
  void IssueViewport() {
    glState_.SetViewport({viewport_.x + originX_, viewport_.y + originY_, viewport_.width, viewport_.height});
  }
  void IssueScissor() {
    GpuRect box = scissor_;
    if (cellTarget_) {
      const GpuRect cell = {originX_, originY_, cellTarget_->width, cellTarget_->height};
      box = scissorOn_ && scissor_.width >= 0
                ? GLContent_Intersect({scissor_.x + originX_, scissor_.y + originY_, scissor_.width, scissor_.height}, cell)
                : cell;
    }
    glState_.SetScissor(scissorOn_ || cellTarget_, box);
  }
  void TakeCell(GLTexture* t);
  void FreeCell(GLTexture* t);
  GLuint CellAtlasFramebuffer(bool depth);
  void CopyCell(GLTexture* t, bool toTexture);

  GLFunctions& gl_;            // the device's entry points
  const GLDriver& driver_;     // the device's driver (texture storage, cells, its thread)
  GLStateCache& glState_;      // what GL holds
  GLNames& names_;             // names made ahead
  GLStagedUploads& staging_;   // uploads staged through a buffer mapped for good
  GLErrors& errors_;           // the device's error checks

  // Textures and targets: every texture made and the targets set.
  std::vector<GLTexture*> textures_;  // every live texture, the back buffer included
  GLTexture* backBuffer_ = nullptr;    // drawn into when no target is set
  GLTexture* colour_[4] = {};          // the colour targets set; none: the back buffer
  GLTexture* depthOwner_ = nullptr;    // the target whose depth buffer is set
  GpuRect viewport_ = {0, 0, -1, -1}, scissor_ = {0, 0, -1, -1};  // as set, in the target's pixels
  bool scissorOn_ = false;             // whether the target's scissor test is on, as set
  int originX_ = 0, originY_ = 0;      // where the bound target lies in what GL draws into (its cell)
  bool compressedRefusalSaid_ = false; // a compressed texture refused without S3TC, said once

  // The cell atlas: one target whose 64 x 64 cells small targets draw into.
  GLuint cellAtlasTexture_ = 0, cellAtlasDepth_ = 0, cellAtlasFbo_[2] = {};  // its images; framebuffers without and with depth
  uint64_t cellsUsed_ = 0;            // a bit for each cell taken
  GLTexture* cellTarget_ = nullptr;   // the target whose cell is bound

  // Framebuffers: the device's own (for several targets at once, for reads, for resolves and
  // copies into a texture, the back buffer's) and the one bound.
  GLuint targetFbo_ = 0, readFbo_ = 0, resolveFbo_ = 0, backBufferFbo_ = 0;
  GLuint drawFbo_ = 0;          // the framebuffer bound in GL
  bool targetsPending_ = true;  // the targets set since want another one (BindPending)
};
