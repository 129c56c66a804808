// The device that draws nothing: every call succeeds and no pixels exist, for runs and
// tests that need the graphics layer's bookkeeping but no image.
#include "graphics/null/NullDevice.h"

#include "graphics/GraphicsDevice.h"
#include "graphics/display/Display.h"
#include "graphics/texture/GpuTexture.h"

#include <algorithm>
#include <new>
#include <vector>

namespace {

// Implements the device interface by keeping records: texture sizes, back buffer size, handle
// counters and the settings of the test hooks. Creation and upload calls still check their
// arguments and can fail, while drawing and binding calls do nothing and reads of pixels report
// failure. The device owns each texture from CreateTexture until ReleaseTexture or its own
// destruction. The NullDevice_ functions at the end reach the private state through AsNull,
// setting what WaitForVBlank and CheckLost will report next.
class NullDevice final : public IGraphicsDevice {
 public:
  ~NullDevice() override {
    // Deletes what was never released; ReleaseTexture takes its texture off the list, so none is
    // deleted twice.
    for (GpuTexture* t : textures_) delete t;
  }
  GpuDeviceKind Kind() const override { return GpuDeviceKind::kNull; }
  const char* RendererName() const override { return "null"; }
  bool IsSoftware() const override { return true; }
  int MaxTextureSize() const override { return 16384; }
  unsigned MultisampleMask() const override { return multisampleMask_; }

  bool ResizeBackBuffer(int width, int height) override {
    // A size of zero or less becomes 1, so the back buffer always has an area.
    width_ = std::max(width, 1);
    height_ = std::max(height, 1);
    return true;
  }
  int BackBufferWidth() const override { return width_; }
  int BackBufferHeight() const override { return height_; }

  GpuTexture* CreateTexture(int width, int height, int format, unsigned flags, int mipLevels) override {
    // A compressed format does not count as such for a render target, so that combination passes
    // the test below only if GpuFormat_IsKnown accepts the format.
    const bool compressed = GpuFormat_IsCompressed(format) && !(flags & kGpuTextureRenderTarget);
    if (width < 1 || height < 1 || width > 16384 || height > 16384 || (!GpuFormat_IsKnown(format) && !compressed))
      return nullptr;
    GpuTexture* t = new (std::nothrow) GpuTexture;
    if (!t) return nullptr;
    t->width = width;
    t->height = height;
    t->format = format;
    t->flags = flags;
    // At least one level exists, so level 0 is always valid in UploadLevel.
    t->levels = std::max(mipLevels, 1);
    textures_.push_back(t);
    return t;
  }
  void ReleaseTexture(GpuTexture* t) override {
    auto it = std::find(textures_.begin(), textures_.end(), t);
    // A null pointer, or a texture this device does not list, is ignored.
    if (it == textures_.end()) return;
    textures_.erase(it);
    delete t;
  }
  bool UploadPixels(GpuTexture* t, int x, int y, int w, int h, const void* rgba) override {
    // Nothing is copied; the answer says whether the rectangle is non-empty and inside the
    // texture. On a width of 8, x = 4 with w = 4 fits and w = 5 does not.
    return t && rgba && x >= 0 && y >= 0 && w > 0 && h > 0 && x + w <= t->width && y + h <= t->height;
  }
  bool UploadLevel(GpuTexture* t, int level, int x, int y, int w, int h, const void* pixels) override {
    if (!t || !pixels || level < 0 || level >= t->levels) return false;
    // Each level halves the size but stays at least 1: an 8 by 2 texture has a 1 by 1 level 3.
    const int lw = std::max(1, t->width >> level), lh = std::max(1, t->height >> level);
    return x >= 0 && y >= 0 && w > 0 && h > 0 && x + w <= lw && y + h <= lh;
  }
  int TextureWidth(const GpuTexture* t) const override { return t ? t->width : 0; }
  int TextureHeight(const GpuTexture* t) const override { return t ? t->height : 0; }
  bool TextureHasDepth(const GpuTexture* t) const override { return t && (t->flags & kGpuTextureDepthBuffer); }

  void SetRenderTargets(GpuTexture* const*, GpuTexture*) override {}
  void SetViewport(const GpuRect&) override {}
  void Clear(unsigned, const float*, float, int, const GpuRect*) override {}
  void DrawQuad(const GpuQuadVertex*, GpuTexture*, const Matrix&) override {}
  bool DrawVertices(int, int, const GpuVertexElement*, int, int, const void*, int, GpuBuiltinShader,
                    const GpuDrawState&) override {
    return true;
  }
  void ForgetVertexKind(int) override {}
  // Handles with nothing behind them, so freezing behaves as on a real device.
  int CreateVertexBuffer(const void*, int bytes, int) override { return bytes >= 0 ? ++lastVertexBuffer_ : 0; }
  void ReleaseVertexBuffer(int) override {}
  bool DrawVertexBuffer(int, int, int, const GpuVertexElement*, int, int, int, int, GpuBuiltinShader,
                        const GpuDrawState&) override {
    return true;
  }
  void BindTexture(int, GpuTexture*) override {}
  // Programs and constant buffers are handles with nothing behind them.
  int CreateProgram(const GpuProgramDesc&, char* log, int logSize) override {
    // Leaves the caller an empty string to read instead of whatever the buffer held.
    if (log && logSize > 0) log[0] = '\0';
    // The counter rises before use, so handles start at 1. Constant buffers draw on the same
    // counter, so a program and a constant buffer never share a number; vertex buffers count
    // separately.
    return ++lastHandle_;
  }
  void ReleaseProgram(int) override {}
  void SetUserProgram(int) override {}
  int CreateConstantBuffer(int) override { return ++lastHandle_; }
  void ReleaseConstantBuffer(int) override {}
  void UploadConstantBuffer(int, const void*, int) override {}
  void BindConstantBuffer(int, int) override {}
  // No pixels exist, so reads fail and leave the caller's buffer unwritten.
  bool ReadPixels(GpuTexture*, int, int, int, int, void*) override { return false; }
  bool ReadDepth(GpuTexture*, int, int, float*) override { return false; }
  bool ReadStencil(GpuTexture*, int, int, uint8_t*) override { return false; }
  bool Present(int) override { return true; }
  bool HasOutput() const override { return hasOutput_; }
  bool WaitForVBlank(float) override {
    // Without an output there is no blank to wait for; the false return tells the display to pace
    // frames another way.
    if (!hasOutput_) return false;
    Display_Wait(vblankWait_, false);  // on a test's clock, the blank takes no real time
    return true;
  }
  bool CheckLost() override {
    // Reading the flag also clears it, so one simulated loss is reported once.
    const bool lost = lost_;
    lost_ = false;
    return lost;
  }
  void Finish() override {}
  void CheckErrors(const char*, const char*, int) override {}

  std::vector<GpuTexture*> textures_;
  int width_ = 1, height_ = 1;
  int lastVertexBuffer_ = 0;
  int lastHandle_ = 0;
  bool hasOutput_ = false;
  int64_t vblankWait_ = 0;
  bool lost_ = false;
  // Each set bit is a supported sample count: 2 | 8 is 10, and 10 & 4 is 0, so 4 samples are not
  // offered.
  unsigned multisampleMask_ = 2 | 8;
};

// The kind is checked before the cast, so the hooks below ignore a null pointer or a device of
// another kind.
NullDevice* AsNull(IGraphicsDevice* d) {
  return d && d->Kind() == GpuDeviceKind::kNull ? static_cast<NullDevice*>(d) : nullptr;
}

}  // namespace

// Returns null when memory runs out; otherwise the caller owns the device.
IGraphicsDevice* NullDevice_Create() { return new (std::nothrow) NullDevice; }

void NullDevice_SetOutput(IGraphicsDevice* device, bool hasOutput, int64_t vblankWaitMicros) {
  if (NullDevice* n = AsNull(device)) {
    n->hasOutput_ = hasOutput;
    n->vblankWait_ = vblankWaitMicros;
  }
}

void NullDevice_SimulateLoss(IGraphicsDevice* device) {
  if (NullDevice* n = AsNull(device)) n->lost_ = true;
}

int NullDevice_TextureCount(IGraphicsDevice* device) {
  NullDevice* n = AsNull(device);
  // The -1 keeps a wrong kind of device apart from a null device that has no textures.
  return n ? static_cast<int>(n->textures_.size()) : -1;
}
