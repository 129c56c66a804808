/*
 * Moves pixels between textures, the current target and plain memory blocks. Both memory
 * directions go the same way: flush the vertex batch, clip the rectangle with ClipRect, make sure
 * the texture has its device resource, then transfer just the visible part. The Clip says where
 * that part lies on the texture and where it belongs in the caller's block. The texture-to-texture
 * copy instead draws a quad through the vertex batch, so it borrows the matrices and puts them
 * back.
 */
#include "graphics/surface/PixelTransfer.h"

#include "graphics/GraphicsDevice.h"
#include "graphics/display/Display.h"
#include "graphics/matrix/Matrix.h"
#include "graphics/surface/RenderTarget.h"
#include "graphics/texture/DeviceTexture.h"
#include "graphics/vertex/VertexBatch.h"
#include "library/buffer/IBuffer.h"
#include "runtime/memory/MemoryManager.h"

#include <algorithm>
#include <cstring>

namespace {

// Largest block a read-back hands out (hostile sizes end here, not in the allocator).
constexpr int64_t kMaxBlockBytes = int64_t{1} << 30;

struct Clip {
  int x, y;    // first texel on the texture
  int w, h;    // visible size
  int dx, dy;  // where it lands in the block
};

// The part of (x, y, w, h) that lies on a texture of tw x th; false when none does.
bool ClipRect(int x, int y, int w, int h, int tw, int th, Clip* c) {
  if (w < 1 || h < 1) return false;
  c->x = std::max(x, 0);
  c->y = std::max(y, 0);
  // Sums are done in 64 bits so that extreme coordinates cannot wrap. With x = -3, w = 10 and tw =
  // 5, this is min(7, 5) = 5 texels from column 0, and dx becomes 3.
  const int64_t vw = std::min<int64_t>(x < 0 ? int64_t{w} + x : w, int64_t{tw} - c->x);
  const int64_t vh = std::min<int64_t>(y < 0 ? int64_t{h} + y : h, int64_t{th} - c->y);
  if (vw <= 0 || vh <= 0) return false;
  c->w = static_cast<int>(vw);
  c->h = static_cast<int>(vh);
  // The width test above has passed, so w + x is positive; x is therefore above INT_MIN and -x
  // fits an int.
  c->dx = x < 0 ? -x : 0;
  c->dy = y < 0 ? -y : 0;
  return true;
}

// Widened before the first multiplication: 65536 x 65536 x 4 gives 17179869184, where int
// arithmetic would overflow.
int64_t BlockBytes(int w, int h, int bpp) { return static_cast<int64_t>(w) * h * bpp; }

}  // namespace

void GR_D3D_SetScissor(int x, int y, int width, int height) {
  if (IGraphicsDevice* device = Display_GetDevice()) device->SetScissor({x, y, width, height});
}

bool Graphics_CheckFormatSupport(int format) {
  IGraphicsDevice* device = Display_GetDevice();
  if (device && Display_IsDeviceReady()) return device->SupportsRenderFormat(format);
  // Without a ready device a fixed list answers. Format 11 is not on it, although
  // Surface_FormatName has a name for it.
  switch (format) {
    case 6: case 9: case 10: case 12: case 13: case 14: case 15: return true;
    default: return false;
  }
}

void Graphics_CopyTextureRegion(DeviceTexture* dest, int x, int y, DeviceTexture* source, int sourceX, int sourceY,
                                int width, int height) {
  if (!dest || !source || source->width <= 0 || source->height <= 0) return;
  // Vertices already queued belong to the caller's matrices, so they must be drawn before the view
  // is replaced.
  VertexBuilder_Flush();
  Matrix saved[kMatrixKindCount];
  for (int k = 0; k < kMatrixKindCount; ++k) Graphics_GetMatrix(k, &saved[k]);
  // A 2D view over the destination's pixels.
  const float dw = static_cast<float>(dest->width), dh = static_cast<float>(dest->height);
  Matrix view, projection;
  Matrix_BuildLookAt(&view, {dw / 2, dh / 2, -16000.0f}, {dw / 2, dh / 2, 0.0f}, {0.0f, 1.0f, 0.0f});
  // The negative height flips the y axis, so y runs down as in the destination's pixels. The
  // quad's z of 0 is 16000 from the eye, between the planes at 1 and 32000.
  Matrix_BuildOrtho(&projection, dw, -dh, 1.0f, 32000.0f);
  Graphics_SetViewProjection(view, projection);
  const float sw = static_cast<float>(source->width), sh = static_cast<float>(source->height);
  const float x0 = static_cast<float>(x), y0 = static_cast<float>(y);
  const float x1 = x0 + static_cast<float>(width), y1 = y0 + static_cast<float>(height);
  const float u0 = static_cast<float>(sourceX) / sw, v0 = static_cast<float>(sourceY) / sh;
  const float u1 = static_cast<float>(sourceX + width) / sw, v1 = static_cast<float>(sourceY + height) / sh;
  if (auto* v = static_cast<VertexTextured*>(VertexBuilder_Alloc(kPrimTriangleList, source, kVertexTextured, 6))) {
    const uint32_t white = 0xFFFFFFFFu;
    v[0] = {u0, v0, white, x0, y0, 0};
    v[1] = {u1, v0, white, x1, y0, 0};
    v[2] = {u0, v1, white, x0, y1, 0};
    v[3] = {u0, v1, white, x0, y1, 0};
    v[4] = {u1, v0, white, x1, y0, 0};
    v[5] = {u1, v1, white, x1, y1, 0};
  }
  // The quad is only queued so far; it has to be drawn before the saved matrices return, or it
  // would be placed by the caller's view.
  VertexBuilder_Flush();
  for (int k = 0; k < kMatrixKindCount; ++k) Graphics_SetMatrix(k, saved[k]);
  int vx = 0, vy = 0, vw = 0, vh = 0;
  // The getter gives the rectangle last stored by GR_D3D_SetViewport, so the same viewport goes to
  // the device again.
  GR_D3D_GetViewport(&vx, &vy, &vw, &vh);
  GR_D3D_SetViewport(vx, vy, vw, vh);
}

uint8_t* Texture_ReadPixels(DeviceTexture* t, int x, int y, int w, int h, int* formatOut) {
  VertexBuilder_Flush();
  if (!t) return nullptr;
  // Written before the rectangle is checked, so the caller learns the format even when nothing is
  // read.
  if (formatOut) *formatOut = t->format;
  Clip c;
  if (!ClipRect(x, y, w, h, t->width, t->height, &c)) return nullptr;
  IGraphicsDevice* device = Display_GetDevice();
  if (!device || !Texture_EnsureDeviceResource(t)) return nullptr;
  const int bpp = Surface_FormatBytesPerPixel(t->format);
  // The limit applies to the whole requested block, not just its visible part, since the whole
  // block is what gets allocated.
  if (BlockBytes(w, h, bpp) > kMaxBlockBytes) return nullptr;
  // The block is zero-filled because texels outside the texture are never copied into it; the
  // second block needs no fill, as a successful read covers it.
  auto* out = static_cast<uint8_t*>(MemAlloc(static_cast<size_t>(BlockBytes(w, h, bpp)), __FILE__, __LINE__, true));
  auto* visible = static_cast<uint8_t*>(MemAlloc(static_cast<size_t>(BlockBytes(c.w, c.h, bpp)), __FILE__, __LINE__, false));
  if (!out || !visible || !device->ReadTexels(t->gpu, t->format, c.x, c.y, c.w, c.h, visible)) {
    MemFree(out);
    MemFree(visible);
    return nullptr;
  }
  // The device read is tightly packed at c.w texels a row, while the result has w a row. With w =
  // 10, dx = 3, dy = 0 and 4 bytes per pixel, row 0 lands at byte 12 and row 1 at byte 52.
  const size_t rowBytes = static_cast<size_t>(c.w) * bpp;
  for (int row = 0; row < c.h; ++row)
    std::memcpy(out + (static_cast<size_t>(row + c.dy) * w + c.dx) * bpp, visible + row * rowBytes, rowBytes);
  MemFree(visible);
  return out;
}

uint8_t* Texture_ReadPixelsRect(DeviceTexture* t, int x, int y, int w, int h) {
  return Texture_ReadPixels(t, x, y, w, h, nullptr);
}

uint8_t* Graphics_GrabScreen(int x, int y, int w, int h, int* formatOut) {
  VertexBuilder_Flush();
  DeviceTexture* screen = Texture_GetScreenTarget();
  // Texture_ReadPixels leaves the format untouched for a null texture, so the 0 for a missing
  // screen target is set here.
  if (formatOut) *formatOut = screen ? screen->format : 0;
  return Texture_ReadPixels(screen, x, y, w, h, formatOut);
}

void Texture_WritePixels(const void* pixels, DeviceTexture* t, int x, int y, int w, int h) {
  VertexBuilder_Flush();
  if (!pixels || !t) return;
  Clip c;
  if (!ClipRect(x, y, w, h, t->width, t->height, &c)) return;
  IGraphicsDevice* device = Display_GetDevice();
  if (!device || !Texture_EnsureDeviceResource(t)) return;
  const int bpp = Surface_FormatBytesPerPixel(t->format);
  const auto* src = static_cast<const uint8_t*>(pixels);
  // Unclipped blocks go up in one call. A clipped one goes row by row, because its source rows are
  // w texels apart while just c.w of them are written.
  if (c.w == w && c.h == h) {
    device->WriteTexels(t->gpu, t->format, x, y, w, h, src);
    return;
  }
  for (int row = 0; row < c.h; ++row)
    device->WriteTexels(t->gpu, t->format, c.x, c.y + row, c.w, 1,
                        src + (static_cast<size_t>(row + c.dy) * w + c.dx) * bpp);
}
