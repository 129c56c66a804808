/*
 * Tracks which textures are bound as colour and depth targets, and pushes that state to the device
 * whenever the top of the stack changes. Push only copies a level; Set, Pop, Forget and Reset edit
 * the levels and then apply the top one. Queued vertices have to be flushed before a binding
 * changes, since they are drawn into whatever target is bound at that time. The viewport is
 * mirrored here because clearing compares it with the target's size. The final blit uses the same
 * stack to unbind everything and draw the screen target to the back buffer.
 */
#include "graphics/surface/RenderTarget.h"

#include "graphics/GraphicsDevice.h"
#include "graphics/GraphicsHooks.h"
#include "graphics/display/Display.h"
#include "graphics/matrix/Matrix.h"
#include "graphics/texture/DeviceTexture.h"

#include <vector>

namespace {
struct Level {
  DeviceTexture* colour[4] = {};
  DeviceTexture* depthOwner = nullptr;
};

// Levels above g_top keep old pointers after a pop until the next push overwrites them.
Level g_levels[kRenderTargetLevels];
int g_top = 0;
// Stored even when there is no device, so the getter returns the last rectangle asked for.
GpuRect g_viewport = {0, 0, 0, 0};
int g_clearCount = 0;
DeviceTexture* g_white = nullptr;
DeviceTexture* g_screenTarget = nullptr;

void FlushBatch() {
  if (auto flush = Graphics_Hooks().flushBatch) flush();
}

void ApplyLevel(const Level& level) {
  IGraphicsDevice* device = Display_GetDevice();
  if (!device) return;
  GpuTexture* colour[4] = {};
  for (int i = 0; i < 4; ++i) {
    DeviceTexture* t = level.colour[i];
    // A texture whose device resource cannot be made leaves its slot null; the other slots are
    // still bound.
    if (!t || !Texture_EnsureDeviceResource(t)) continue;
    // Never read and written at once.
    Texture_UnbindFromStages(t);
    colour[i] = t->gpu;
  }
  GpuTexture* depth = nullptr;
  // The depth owner counts only if its device texture really has depth; otherwise the level is
  // bound without a depth target.
  if (level.depthOwner && Texture_EnsureDeviceResource(level.depthOwner) && device->TextureHasDepth(level.depthOwner->gpu))
    depth = level.depthOwner->gpu;
  device->SetRenderTargets(colour, depth);
}
}  // namespace

bool RenderTarget_Push() {
  // Level 8 is the last index, so a ninth level can exist but a push from it is refused and
  // changes nothing.
  if (g_top >= kRenderTargetLevels - 1) return false;
  g_levels[g_top + 1] = g_levels[g_top];
  ++g_top;
  return true;
}

bool RenderTarget_Pop() {
  // Queued vertices were meant for the level being left, so they are drawn before g_top moves.
  FlushBatch();
  if (g_top > 0) --g_top;
  RenderTarget_Apply();
  return true;
}

bool RenderTarget_Set(int slot, DeviceTexture* texture) {
  FlushBatch();
  if (slot < 0 || slot > 3) return false;
  g_levels[g_top].colour[slot] = texture;
  if (slot == 0) g_levels[g_top].depthOwner = texture;
  RenderTarget_Apply();
  return true;
}

void RenderTarget_Apply() { ApplyLevel(g_levels[g_top]); }

int RenderTarget_GetTop() { return g_top; }
DeviceTexture* RenderTarget_Get(int slot) { return slot >= 0 && slot < 4 ? g_levels[g_top].colour[slot] : nullptr; }
DeviceTexture* RenderTarget_GetDepthOwner() { return g_levels[g_top].depthOwner; }

bool RenderTarget_HoldsColour(const DeviceTexture* texture) {
  if (!texture) return false;
  for (int l = 0; l <= g_top; ++l)
    for (const DeviceTexture* c : g_levels[l].colour)
      if (c == texture) return true;
  return false;
}

void RenderTarget_Forget(DeviceTexture* texture) {
  if (!texture) return;
  bool top = false;
  // Covers all levels, also those above the top, so no stale pointer to the texture survives. The
  // device is updated only if the top level held it.
  for (int l = 0; l < kRenderTargetLevels; ++l) {
    for (DeviceTexture*& c : g_levels[l].colour)
      if (c == texture) c = nullptr, top |= l == g_top;
    if (g_levels[l].depthOwner == texture) g_levels[l].depthOwner = nullptr, top |= l == g_top;
  }
  if (top) RenderTarget_Apply();
}

void RenderTarget_Reset() {
  for (Level& l : g_levels) l = Level{};
  g_top = 0;
  RenderTarget_Apply();
}

void GR_D3D_SetViewport(int x, int y, int width, int height) {
  g_viewport = {x, y, width, height};
  if (IGraphicsDevice* device = Display_GetDevice()) device->SetViewport(g_viewport);
}

void GR_D3D_GetViewport(int* x, int* y, int* width, int* height) {
  if (x) *x = g_viewport.x;
  if (y) *y = g_viewport.y;
  if (width) *width = g_viewport.width;
  if (height) *height = g_viewport.height;
}

// The first colour slot with a usable texture sets the size that counts as whole; with none, the
// back buffer does. Colour 0xFF0000FF clears to opaque red.
void Graphics_Clear(uint32_t colour, float depth, int flags) {
  IGraphicsDevice* device = Display_GetDevice();
  // Without a device or a known flag nothing is cleared and the clear count stays as it is.
  if (!device || (flags & 7) == 0) return;
  const Level& level = g_levels[g_top];
  int width = device->BackBufferWidth(), height = device->BackBufferHeight();
  for (DeviceTexture* t : level.colour)
    if (t && Texture_EnsureDeviceResource(t)) {
      width = t->width;
      height = t->height;
      break;
    }
  unsigned gpuFlags = 0;
  if (flags & 1) gpuFlags |= kGpuClearColour;
  if (flags & 2) gpuFlags |= kGpuClearDepth | kGpuClearStencil;
  if (flags & 4) gpuFlags |= kGpuClearStencil;
  // Red in the low byte, alpha in the top one, for both the whole and the partial clear.
  const float rgba[4] = {static_cast<float>(colour & 0xFF) / 255.0f, static_cast<float>((colour >> 8) & 0xFF) / 255.0f,
                         static_cast<float>((colour >> 16) & 0xFF) / 255.0f,
                         static_cast<float>((colour >> 24) & 0xFF) / 255.0f};
  // For a 640 x 480 target only the viewport 0, 0, 640, 480 is whole; one starting at x = 1 takes
  // the partial path.
  const bool whole = g_viewport.x == 0 && g_viewport.y == 0 && g_viewport.width == width && g_viewport.height == height;
  if (whole) {
    device->Clear(gpuFlags, rgba, 1.0f, 0, nullptr);
  } else {
    // Only the viewport's pixels change.
    FlushBatch();
    device->Clear(gpuFlags, rgba, depth, 0, &g_viewport);
  }
  ++g_clearCount;
}

int Graphics_GetClearCount() { return g_clearCount; }

void Texture_CreateWhite() {
  g_white = DeviceTexture_Create(16, 16, 1, 0, 6);
  if (!g_white) return;
  // 16 x 16 texels of 4 bytes, all 0xFF: opaque white.
  std::vector<unsigned char> pixels(16 * 16 * 4, 0xFF);
  Graphics::CopySurface(g_white, 0, 0, 16, 16, pixels.data(), pixels.size(), 6);
}

void Texture_CreateScreenTarget() {
  IGraphicsDevice* device = Display_GetDevice();
  if (!device) return;
  int w = device->BackBufferWidth(), h = device->BackBufferHeight();
  // A back buffer reported as empty still gets a 1 x 1 target.
  if (w < 1) w = 1;
  if (h < 1) h = 1;
  // Kept: flushing every texture must not take away what the frame draws into.
  g_screenTarget = DeviceTexture_Create(w, h, 1,
                                        kTextureCreateRenderTarget | kTextureCreateDepthBuffer | kTextureCreateKept, 6);
}

void Texture_CreateDefaults() {
  // Releases the earlier pair first, so that calling this again does not leak it.
  Texture_FreeDefaults();
  Texture_CreateWhite();
  Texture_CreateScreenTarget();
}

void BackBuffer_Release() {
  Texture_Release(g_screenTarget);
  g_screenTarget = nullptr;
}

void Texture_FreeDefaults() {
  Texture_Release(g_white);
  g_white = nullptr;
  BackBuffer_Release();
}

void Texture_RecreateScreenTarget() {
  BackBuffer_Release();
  Texture_CreateScreenTarget();
}

DeviceTexture* Texture_GetWhite() { return g_white; }
DeviceTexture* Texture_GetScreenTarget() { return g_screenTarget; }

bool Graphics_BlitScreenTarget() {
  IGraphicsDevice* device = Display_GetDevice();
  if (!device) return true;
  // A full stack cannot take another level: the top one is borrowed and put back.
  const bool pushed = RenderTarget_Push();
  // Needed only when the push failed: the calls below then overwrite the caller's own level.
  const Level borrowed = g_levels[g_top];
  // Four null slots also clear the depth owner, which leaves the back buffer as the target. The
  // first call flushes the caller's queued vertices, while their target and matrices are still in
  // place.
  for (int slot = 0; slot < 4; ++slot) RenderTarget_Set(slot, nullptr);
  Matrix saved[kMatrixKindCount], identity;
  Matrix_Identity(&identity);
  for (int k = 0; k < kMatrixKindCount; ++k) {
    Graphics_GetMatrix(k, &saved[k]);
    // The quad's corners are already in the -1 to 1 range, so the matrices must not move them.
    Graphics_SetMatrix(k, identity);
  }
  const int w = Display_GetSwapChainWidth(), h = Display_GetSwapChainHeight();
  GR_D3D_SetViewport(0, 0, w, h);
  if (g_screenTarget && Texture_EnsureDeviceResource(g_screenTarget)) {
    FlushBatch();
    // Clip-space y runs up and texture rows run down, so the corners at y = -1 take v = 1.
    const GpuQuadVertex quad[4] = {
        {-1, -1, 0, 0, 1, 0xFFFFFFFFu},
        {-1, 1, 0, 0, 0, 0xFFFFFFFFu},
        {1, -1, 0, 1, 1, 0xFFFFFFFFu},
        {1, 1, 0, 1, 0, 0xFFFFFFFFu},
    };
    Matrix wvp;
    Matrix_Multiply(&wvp, identity, Graphics_GetViewProjection());
    device->DrawQuad(quad, g_screenTarget->gpu, wvp);
  }
  for (int k = 0; k < kMatrixKindCount; ++k) Graphics_SetMatrix(k, saved[k]);
  GR_D3D_SetViewport(0, 0, w, h);
  // Pop drops the extra level; on a full stack the saved copy is written back instead, as a pop
  // would lose one of the caller's levels.
  if (pushed) {
    RenderTarget_Pop();
  } else {
    g_levels[g_top] = borrowed;
    RenderTarget_Apply();
  }
  return true;
}
