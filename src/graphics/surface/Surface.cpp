/*
 * Keeps surfaces as records in a hash table, each naming a texture by index, and runs the stack of
 * surface targets. Textures come from an installed provider or, without one, from a small table
 * here. Setting slot 0 saves the viewport, view, culling and bound ids in a stack entry before
 * binding, and popping restores from that entry; slots 1 to 3 are bound without an entry. The
 * drawing calls all end in EmitQuad, which queues two triangles. Because they are only queued, the
 * batch is flushed before targets change or textures are freed.
 */
#include "graphics/surface/Surface.h"

#include "graphics/Graphics.h"
#include "graphics/GraphicsHooks.h"
#include "graphics/GraphicsLog.h"
#include "graphics/display/Display.h"
#include "graphics/image/Bitmap.h"
#include "graphics/matrix/Matrix.h"
#include "graphics/surface/PixelTransfer.h"
#include "graphics/surface/RenderTarget.h"
#include "graphics/texture/DeviceTexture.h"
#include "graphics/vertex/Primitives2D.h"
#include "graphics/vertex/VertexBatch.h"
#include "library/buffer/IBuffer.h"
#include "library/ds/Hash.h"
#include "runtime/memory/MemoryManager.h"
#include "script/RuntimeError.h"

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr float kDegToRad = 0.017453292f;

// What Surface_PushTarget saves for the matching pop. A camera of -1 means none was active, and -2
// means the saved one has since been forgotten.
struct StackEntry {
  int32_t viewport[4];
  float view[5];  // x, y, width, height, angle
  float viewMatrix[16];
  float projection[16];
  int32_t camera;
  uint8_t culling;
  int32_t targets[4];
};

// Owns the records: each is allocated in Surface_Create and freed in RemoveRecord or
// Surface_FreeAllTextures.
Hash g_table(128);
int32_t g_nextId = 0;
int32_t g_appSurface = kNoApplicationSurface;
// A copy of the application surface's size, which the size getters use without a table lookup.
int g_appWidth = 1, g_appHeight = 1;
// Surface ids bound to the four colour slots, -1 for none. They have to change in step with the
// top render-target level.
int32_t g_current[4] = {-1, -1, -1, -1};
StackEntry g_stack[kSurfaceStackCapacity];
int g_stackCount = 0;
SurfaceTextureProvider g_provider;
SurfaceViewHooks g_hooks;

// The own texture table used until the texture table provides render targets.
std::vector<DeviceTexture*> g_ownTextures;

int OwnCreateBlank(int width, int height, int format) {
  DeviceTexture* t = DeviceTexture_Create(width, height, 1, kTextureCreateRenderTarget | kTextureCreateDepthBuffer,
                                          format);
  if (!t) return -1;
  // Reuses the first gap before growing: with entries A, null, C the new texture gets index 1.
  for (size_t i = 0; i < g_ownTextures.size(); ++i)
    if (!g_ownTextures[i]) {
      g_ownTextures[i] = t;
      return static_cast<int>(i);
    }
  g_ownTextures.push_back(t);
  return static_cast<int>(g_ownTextures.size()) - 1;
}

void OwnFree(int index) {
  if (index < 0 || static_cast<size_t>(index) >= g_ownTextures.size()) return;
  Texture_Release(g_ownTextures[index]);
  // The slot is emptied, not erased, because erasing would shift the later indices that records
  // hold.
  g_ownTextures[index] = nullptr;
}

DeviceTexture* OwnDevice(int index) {
  return index >= 0 && static_cast<size_t>(index) < g_ownTextures.size() ? g_ownTextures[index] : nullptr;
}

// The provider's functions are tested one by one, so a provider has to supply creation, freeing
// and lookup together; an index from one table means nothing in the other.
int CreateBlank(int w, int h, int format) {
  return g_provider.createBlank ? g_provider.createBlank(w, h, format) : OwnCreateBlank(w, h, format);
}
void FreeTextureIndex(int index) {
  if (g_provider.free) g_provider.free(index);
  else OwnFree(index);
}
DeviceTexture* DeviceOf(int index) {
  // A record without a texture holds -1, which is answered here and never reaches the provider.
  if (index < 0) return nullptr;
  return g_provider.device ? g_provider.device(index) : OwnDevice(index);
}

void FlushBatch() { VertexBuilder_Flush(); }

HashNode* FindNode(int32_t id) {
  const uint32_t key = static_cast<uint32_t>(id);
  // Different ids can share a bucket, so the id in the record decides. Nodes whose data is null
  // are passed over.
  for (HashNode* n = g_table.BucketOf(key)->m_pFirst; n; n = n->m_pNext)
    if (n->m_pData && static_cast<SurfaceRecord*>(n->m_pData)->id == id) return n;
  return nullptr;
}

void RemoveRecord(int32_t id) {
  if (HashNode* n = FindNode(id)) {
    // The record is taken from the node before the node is unlinked. Only the record is freed, so
    // its texture must be gone by now or its index is lost.
    SurfaceRecord* r = static_cast<SurfaceRecord*>(n->m_pData);
    g_table.Unlink(n);
    MemFree(r);
  }
}

bool InCurrentSlots(int32_t id) {
  for (int32_t s : g_current)
    if (s == id) return true;
  return false;
}

bool CameraMode() { return g_hooks.cameraMode && g_hooks.cameraMode(); }
void ViewChanged() { Graphics_FlagViewChanged(); }

// One textured quad of the surface's texture: the part (left, top, w, h) of the texture
// placed at (x, y) scaled and turned by `radians` around (x, y).
void EmitQuad(int32_t id, float left, float top, float w, float h, float x, float y, float xscale, float yscale,
              float radians, const uint32_t colours[4]) {
  SurfaceRecord* r = Surface_Find(id);
  DeviceTexture* t = r ? DeviceOf(r->texture) : nullptr;
  // A missing record, texture or size draws nothing, and this also keeps the divisions below from
  // dividing by zero.
  if (!t || t->width <= 0 || t->height <= 0) return;
  const float tw = static_cast<float>(t->width), th = static_cast<float>(t->height);
  const float u0 = left / tw, v0 = top / th, u1 = (left + w) / tw, v1 = (top + h) / th;
  const float c = std::cos(radians), s = std::sin(radians);
  // A negative scale puts the far corners on the other side of (x, y), which mirrors the quad.
  const float sw = w * xscale, sh = h * yscale;
  // Local corners turn counter-clockwise on screen (y runs down).
  auto px = [&](float lx, float ly) { return x + lx * c + ly * s; };
  auto py = [&](float lx, float ly) { return y - lx * s + ly * c; };
  // Corners run top-left, top-right, bottom-right, bottom-left. At 90 degrees c is 0 and s is 1,
  // so the top-right corner goes to (x, y - sw), straight above the origin.
  const float xs[4] = {px(0, 0), px(sw, 0), px(sw, sh), px(0, sh)};
  const float ys[4] = {py(0, 0), py(sw, 0), py(sw, sh), py(0, sh)};
  const float us[4] = {u0, u1, u1, u0}, vs[4] = {v0, v0, v1, v1};
  // Two triangles, 0-1-3 and 3-1-2, sharing the diagonal from corner 1 to corner 3.
  static const int kOrder[6] = {0, 1, 3, 3, 1, 2};
  auto* v = static_cast<VertexTextured*>(VertexBuilder_Alloc(kPrimTriangleList, t, kVertexTextured, 6));
  if (!v) return;
  const float z = Draw_GetDepth();
  for (int i = 0; i < 6; ++i) {
    const int k = kOrder[i];
    v[i] = {us[k], vs[k], colours[k], xs[k], ys[k], z};
  }
}

uint32_t WithAlpha(uint32_t colour, float alpha) {
  // Alpha is clamped to 0..1 and then truncated, so 0.5 gives 127. A NaN comes out as 1, since
  // fmin returns its other argument.
  float a = std::fmax(std::fmin(alpha, 1.0f), 0.0f);
  return (static_cast<uint32_t>(a * 255.0f) << 24) | (colour & 0xFFFFFFu);
}

void SameColours(uint32_t colours[4], uint32_t colour, float alpha) {
  const uint32_t c = WithAlpha(colour, alpha);
  for (int i = 0; i < 4; ++i) colours[i] = c;
}

void SaveView(StackEntry& e) {
  // In camera mode the active camera supplies the view and both matrices. If it reports -1, the
  // plain view area is saved instead and overwrites whatever the hook put in the view.
  if (CameraMode() && g_hooks.activeCamera) {
    Matrix view, projection;
    e.camera = g_hooks.activeCamera(e.view, &view, &projection);
    if (e.camera != -1) {
      std::memcpy(e.viewMatrix, view.m, sizeof e.viewMatrix);
      std::memcpy(e.projection, projection.m, sizeof e.projection);
      return;
    }
  }
  const ViewArea a = Graphics_GetViewArea();
  e.view[0] = a.x, e.view[1] = a.y, e.view[2] = a.width, e.view[3] = a.height, e.view[4] = a.angle;
  Matrix m;
  Graphics_GetMatrix(kMatrixView, &m);
  std::memcpy(e.viewMatrix, m.m, sizeof e.viewMatrix);
  Graphics_GetMatrix(kMatrixProjection, &m);
  std::memcpy(e.projection, m.m, sizeof e.projection);
  e.camera = -1;
}

void RestoreView(const StackEntry& e) {
  Graphics_SetViewport(e.viewport[0], e.viewport[1], e.viewport[2], e.viewport[3]);
  if (CameraMode()) {
    // The camera may have been destroyed while the target was set, so it is looked up again before
    // use.
    const bool exists = e.camera != -1 && e.camera != -2 && g_hooks.cameraExists && g_hooks.cameraExists(e.camera);
    const bool isViewCamera = exists && g_hooks.currentViewCamera && g_hooks.currentViewCamera() == e.camera;
    if (exists && g_hooks.applyCamera) g_hooks.applyCamera(e.camera);
    // The saved view rectangle is handed back when there is no camera to apply, and also when the
    // camera is the current view's own.
    if (!exists || isViewCamera || e.camera == -2) {
      if (g_hooks.restoreView) g_hooks.restoreView(e.view);
    }
    return;
  }
  Graphics_SetViewArea(e.view[0], e.view[1], e.view[2], e.view[3], e.view[4]);
}

}  // namespace

const char* Surface_FormatName(int format) {
  switch (format) {
    case 6: return "surface_rgba8unorm";
    case 9: return "surface_r16float";
    case 10: return "surface_r32float";
    case 11: return "surface_rgba4unorm";
    case 12: return "surface_r8unorm";
    case 13: return "surface_rg8unorm";
    case 14: return "surface_rgba16float";
    case 15: return "surface_rgba32float";
    default: return "surface_unknown";
  }
}

// Whatever Surface_FormatName can name is valid, so a format added there is accepted here too.
bool Surface_FormatIsValid(int format) { return std::strcmp(Surface_FormatName(format), "surface_unknown") != 0; }

// A negative id makes a new surface; any other id must exist already and gets a new texture in its
// record. Returns the id, or -1 on failure.
int32_t Surface_Create(int width, int height, int32_t id, int format) {
  SurfaceRecord* r = nullptr;
  const bool fresh = id < 0;
  if (fresh) {
    // The search starts at the next id and skips those in use, going from INT32_MAX back to 0.
    // With 5 next and 5 and 6 taken, the new surface is 7.
    id = g_nextId < 0 ? 0 : g_nextId;
    while (FindNode(id)) id = id == INT32_MAX ? 0 : id + 1;
    r = static_cast<SurfaceRecord*>(MemAlloc(sizeof(SurfaceRecord), __FILE__, __LINE__, true));
    if (!r) return -1;
    r->id = id;
    // The zero-filled record would otherwise name texture 0, which is a valid index.
    r->texture = -1;
    g_nextId = id == INT32_MAX ? 0 : id + 1;
    g_table.Insert(static_cast<uint32_t>(id), r);
  } else {
    r = Surface_Find(id);
    if (!r) return -1;
  }
  // An unknown format never reaches the texture table and fails like a refused allocation.
  const int texture = Surface_FormatIsValid(format) ? CreateBlank(width, height, format) : -1;
  if (texture >= 0) {
    // A surface given a new texture lets go of the old one.
    if (r->texture >= 0) FreeTextureIndex(r->texture);
    r->texture = texture;
    r->width = width;
    r->height = height;
    if (id == g_appSurface) g_appWidth = width, g_appHeight = height;
    return id;
  }
  if (id == g_appSurface) g_appWidth = g_appHeight = 1;
  // An existing surface keeps what it had; a new one leaves nothing behind.
  if (fresh) RemoveRecord(id);
  return -1;
}

SurfaceRecord* Surface_Find(int32_t id) {
  HashNode* n = FindNode(id);
  return n ? static_cast<SurfaceRecord*>(n->m_pData) : nullptr;
}

bool Surface_Exists(int32_t id) { return Surface_Find(id) != nullptr; }

int32_t Surface_GetWidth(int32_t id) {
  if (id == g_appSurface) return g_appWidth;
  const SurfaceRecord* r = Surface_Find(id);
  return r ? r->width : -1;
}

int32_t Surface_GetHeight(int32_t id) {
  if (id == g_appSurface) return g_appHeight;
  const SurfaceRecord* r = Surface_Find(id);
  return r ? r->height : -1;
}

int32_t Surface_GetTexture(int32_t id) {
  const SurfaceRecord* r = Surface_Find(id);
  return r ? r->texture : -1;
}

DeviceTexture* Surface_GetDeviceTexture(int32_t id) {
  const SurfaceRecord* r = Surface_Find(id);
  return r ? DeviceOf(r->texture) : nullptr;
}

int Surface_GetFormat(int32_t id) {
  const DeviceTexture* t = Surface_GetDeviceTexture(id);
  return t ? t->format : 0;
}

void Surface_Free(int32_t id, bool force) {
  // The application surface goes only when forced; otherwise the call does nothing.
  if (id == g_appSurface && !force) return;
  FlushBatch();
  // The texture goes first, since freeing it needs the record to find its index and to unbind it.
  Surface_FreeTexture(id);
  RemoveRecord(id);
}

// Unbinds the surface if it is a current target, then frees its texture. The record stays with
// texture -1, so the surface still exists until RemoveRecord runs.
SurfaceRecord* Surface_FreeTexture(int32_t id) {
  SurfaceRecord* r = Surface_Find(id);
  if (!r) return nullptr;
  for (int slot = 0; slot < 4; ++slot) {
    if (g_current[slot] != id) continue;
    // Slots 1-3 are bound without a push: with nothing pushed the slot is only cleared.
    if (g_stackCount > 0) Surface_PopTarget();
    else if (slot > 0) RenderTarget_Set(slot, nullptr);
    // The pop can bring the same id back from the saved entry, and several slots can hold it, so
    // each match is cleared before the texture goes.
    for (int32_t& s : g_current)
      if (s == id) s = -1;
    break;
  }
  if (r->texture >= 0) FreeTextureIndex(r->texture);
  r->texture = -1;
  return r;
}

void Surface_FreeAllTextures() {
  FlushBatch();
  // Nodes stay in the table during the walk because Next still needs them. Their data is set to
  // null once freed, and the table is emptied afterwards.
  for (HashNode* n = g_table.First(); n; n = g_table.Next(n)) {
    SurfaceRecord* r = static_cast<SurfaceRecord*>(n->m_pData);
    if (r && r->texture >= 0) FreeTextureIndex(r->texture);
    MemFree(r);
    n->m_pData = nullptr;
  }
  g_table.Clear(Hash::kClearKeep);
  g_appSurface = kNoApplicationSurface;
}

// Gives the surface a new blank texture of format 6, whatever format it had. The old pixels are
// not carried over.
bool Surface_Resize(int32_t id, int width, int height) {
  if (Surface_IsTarget(id)) {
    ReportRuntimeError(
        "Surface in use via surface_set_target(). It can not be resized until it has been removed from the surface "
        "stack.");
    return false;
  }
  FlushBatch();
  SurfaceRecord* r = Surface_Find(id);
  if (!r) return false;
  // The new texture is made before the old one goes: a refused size keeps the surface.
  const int texture = CreateBlank(width, height, 6);
  if (texture < 0) return false;
  if (r->texture >= 0) FreeTextureIndex(r->texture);
  r->texture = texture;
  r->width = width;
  r->height = height;
  if (id == g_appSurface) g_appWidth = width, g_appHeight = height;
  return true;
}

// Saved entries count as well, because popping them binds their surfaces again.
bool Surface_IsTarget(int32_t id) {
  if (InCurrentSlots(id)) return true;
  for (int i = 0; i < g_stackCount; ++i)
    for (int32_t s : g_stack[i].targets)
      if (s == id) return true;
  return false;
}

int32_t Surface_GetTarget() { return g_current[0]; }
int32_t Surface_GetTargetExt(int slot) { return slot >= 0 && slot < 4 ? g_current[slot] : -1; }

// Marks saved entries so that a pop does not apply a later camera that happens to get the same id.
void Surface_StackForgetCamera(int32_t cameraId) {
  for (int i = 0; i < g_stackCount; ++i)
    if (g_stack[i].camera == cameraId) g_stack[i].camera = -2;
}

int Surface_StackCount() { return g_stackCount; }
// Throws away the saved entries without restoring their views or culling, and leaves nothing bound
// at level 0.
void Surface_DropTargetStack() {
  FlushBatch();
  g_stackCount = 0;
  for (int32_t& s : g_current) s = -1;
  RenderTarget_Reset();
}
int Surface_Count() { return g_table.Count(); }

void Surface_SetApplicationSurface(int32_t id) {
  g_appSurface = id;
  // An id without a record still becomes the application surface, but the cached size stays as it
  // was.
  if (const SurfaceRecord* r = Surface_Find(id)) g_appWidth = r->width, g_appHeight = r->height;
}
int32_t Surface_GetApplicationSurface() { return g_appSurface; }
void Surface_GetApplicationSurfaceSize(int* width, int* height) {
  if (width) *width = g_appWidth;
  if (height) *height = g_appHeight;
}
// Existing surfaces keep their ids; Surface_Create steps over any still in use.
void Surface_ResetIds() { g_nextId = 0; }

void Surface_Draw(int32_t id, float x, float y) {
  const SurfaceRecord* r = Surface_Find(id);
  if (!r) return;
  uint32_t colours[4];
  // White leaves the texture's colours unchanged, so only the current draw alpha has an effect.
  SameColours(colours, 0xFFFFFFu, Draw_GetAlpha());
  EmitQuad(id, 0, 0, static_cast<float>(r->width), static_cast<float>(r->height), x, y, 1, 1, 0, colours);
}

// The angle is in degrees, counter-clockwise, and turns the surface around its top-left corner at
// (x, y).
void Surface_DrawExt(int32_t id, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                     float alpha) {
  const SurfaceRecord* r = Surface_Find(id);
  if (!r) return;
  uint32_t colours[4];
  SameColours(colours, colour, alpha);
  EmitQuad(id, 0, 0, static_cast<float>(r->width), static_cast<float>(r->height), x, y, xscale, yscale,
           angle * kDegToRad, colours);
}

void Surface_DrawStretched(int32_t id, float x, float y, float width, float height, uint32_t colour, float alpha) {
  const SurfaceRecord* r = Surface_Find(id);
  // Written as !(width > 0) so that a NaN size is refused along with zero and negative ones.
  if (!r || !(width > 0) || !(height > 0) || r->width <= 0 || r->height <= 0) return;
  uint32_t colours[4];
  SameColours(colours, colour, alpha);
  const float w = static_cast<float>(r->width), h = static_cast<float>(r->height);
  // The target size becomes a scale: a 64-wide surface drawn 160 wide gets 2.5.
  EmitQuad(id, 0, 0, w, h, x, y, width / w, height / h, 0, colours);
}

void Surface_DrawTiled(int32_t id, float x, float y, float xscale, float yscale, float left, float top, float width,
                       float height, uint32_t colour, float alpha) {
  const SurfaceRecord* r = Surface_Find(id);
  if (!r || r->width <= 0 || r->height <= 0) return;
  // Signs are dropped, so tiles are never mirrored and the grid step is positive.
  const float tw = static_cast<float>(r->width) * std::fabs(xscale), th = static_cast<float>(r->height) * std::fabs(yscale);
  if (!(tw > 0) || !(th > 0) || !(width > 0) || !(height > 0)) return;
  uint32_t colours[4];
  SameColours(colours, colour, alpha);
  // Whole tiles on the grid through (x, y) that touch the area; a bounded count.
  const float startX = x + std::floor((left - x) / tw) * tw, startY = y + std::floor((top - y) / th) * th;
  // With 32-wide tiles, x = 10 and an area from 0 to 100, startX is -22 and across is ceil(122 /
  // 32) = 4. Edge tiles are drawn whole and can reach past the area.
  const double across = std::ceil((left + width - startX) / tw), down = std::ceil((top + height - startY) / th);
  // At most a million quads; the negated test turns away NaN counts as well.
  if (!(across * down <= 1e6)) return;
  for (int j = 0; j < static_cast<int>(down); ++j)
    for (int i = 0; i < static_cast<int>(across); ++i)
      EmitQuad(id, 0, 0, static_cast<float>(r->width), static_cast<float>(r->height), startX + static_cast<float>(i) * tw,
               startY + static_cast<float>(j) * th, std::fabs(xscale), std::fabs(yscale), 0, colours);
}

void Surface_DrawGeneral(int32_t id, float left, float top, float width, float height, float x, float y,
                         float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                         float alpha) {
  if (!Surface_Find(id)) return;
  // One colour per corner in EmitQuad's order: top-left, top-right, bottom-right, bottom-left.
  const uint32_t colours[4] = {WithAlpha(c1, alpha), WithAlpha(c2, alpha), WithAlpha(c3, alpha), WithAlpha(c4, alpha)};
  EmitQuad(id, left, top, width, height, x, y, xscale, yscale, angle * kDegToRad, colours);
}

bool Surface_DrawPart(int32_t id, float left, float top, float width, float height, float x, float y, float xscale,
                      float yscale, uint32_t colour, float alpha) {
  // Unlike the other drawing calls, which skip a missing surface silently, this one reports an
  // error.
  if (!Surface_Find(id)) {
    ReportRuntimeError("Trying to use non-existing surface.");
    return false;
  }
  uint32_t colours[4];
  SameColours(colours, colour, alpha);
  EmitQuad(id, left, top, width, height, x, y, xscale, yscale, 0, colours);
  return true;
}

TBitmap* GR_Surface_Screenshot_Part(int32_t id, int x, int y, int w, int h) {
  DeviceTexture* t = Display_GetDevice() ? Surface_GetDeviceTexture(id) : nullptr;
  // 2^28 pixels of 4 bytes make 2^30 bytes, the same limit Texture_ReadPixels sets.
  if (!t || w < 1 || h < 1 || static_cast<int64_t>(w) * h > (int64_t{1} << 28)) return nullptr;
  FlushBatch();
  // The row copy below assumes 4 bytes per pixel, so other formats are refused.
  if (t->format != 6) {
    Graphics_Log("GR_Surface_Screenshot_Part - can't add surface with format %s, must be %s\n",
                 Surface_FormatName(t->format), "surface_rgba8unorm");
    return nullptr;
  }
  // Added in 64 bits, so a large x and w cannot wrap and pass as inside.
  const bool inside = x >= 0 && y >= 0 && static_cast<int64_t>(x) + w <= t->width &&
                      static_cast<int64_t>(y) + h <= t->height;
  if (!inside)
    Graphics_Log("Trying to grab data from outside surface bounds: x = %d, y = %d, w = %d, h = %d\n", x, y, w, h);
  uint8_t* pixels = Texture_ReadPixelsRect(t, x, y, w, h);
  // Nothing of the rectangle on the surface: all of it stays zero.
  if (!pixels && !inside) pixels = static_cast<uint8_t*>(MemAlloc(static_cast<size_t>(w) * h * 4, __FILE__, __LINE__, true));
  // Still null here means that the read failed for a rectangle inside the surface, or that the
  // zero block could not be allocated.
  if (!pixels) return nullptr;
  TBitmap* bitmap = new (std::nothrow) TBitmap;
  if (!bitmap) {
    MemFree(pixels);
    return nullptr;
  }
  bitmap->SetPixelFormat(kBitmapFormat32);
  bitmap->SetWidth(w);
  bitmap->SetHeight(h);
  uint8_t* first = bitmap->GetScanLine(0, nullptr, nullptr);
  if (!first) {
    MemFree(pixels);
    delete bitmap;
    return nullptr;
  }
  // Each row's address is asked of the bitmap, so the copy does not depend on how its rows are
  // laid out.
  for (int row = 0; row < h; ++row) {
    uint8_t* dst = nullptr;
    bitmap->GetScanLine(row, &dst, nullptr);
    std::memcpy(dst, pixels + static_cast<size_t>(row) * w * 4, static_cast<size_t>(w) * 4);
  }
  bitmap->ReleaseScanLine(first);
  MemFree(pixels);
  return bitmap;
}

// Slot 0 saves the current state and starts a new stack entry. Slots 1 to 3 join the current
// entry, and the next pop that restores older ids unbinds them.
bool Surface_PushTarget(int slot, int32_t id) {
  if (slot < 0 || slot > 3) return false;
  const bool changes = id != g_current[slot];
  if (changes) {
    if (!Display_GetDevice()) return false;
    FlushBatch();
  }
  SurfaceRecord* r = Surface_Find(id);
  DeviceTexture* t = r ? DeviceOf(r->texture) : nullptr;
  if (!t) {
    ReportRuntimeError("Trying to set a surface target that does not exist.");
    return false;
  }
  if (slot > 0) {
    if (!changes) return true;
    g_current[slot] = id;
    return RenderTarget_Set(slot, t);
  }
  if (g_stackCount >= kSurfaceStackDepth) {
    ReportRuntimeError("Surface stack is full - ensure surface_reset_target() is called for each surface_set_target().");
    return false;
  }
  StackEntry& e = g_stack[g_stackCount];
  // Viewport and view are saved before the new target is bound, because binding it replaces both.
  Graphics_GetViewport(&e.viewport[0], &e.viewport[1], &e.viewport[2], &e.viewport[3]);
  SaveView(e);
  e.culling = g_hooks.getCulling ? g_hooks.getCulling() : 0;
  std::memcpy(e.targets, g_current, sizeof e.targets);
  // Setting the surface that is already bound still adds an entry, so sets and resets stay paired,
  // but no render-target level is pushed for it.
  ++g_stackCount;
  if (changes) {
    if (!RenderTarget_Push()) {
      ReportRuntimeError(
          "surface stack is full - ensure surface_reset_target() is called for each surface_set_target().");
      return false;
    }
    // The pushed level is a copy of the one below, so slots 1 to 3 stay bound beside the new slot
    // 0.
    RenderTarget_Set(0, t);
    Graphics_SetViewport(0, 0, r->width, r->height);
    // The view covers the whole surface unrotated, so drawing at (0, 0) lands on its top-left
    // pixel.
    const float view[5] = {0, 0, static_cast<float>(r->width), static_cast<float>(r->height), 0};
    if (CameraMode() && g_hooks.setSurfaceView) g_hooks.setSurfaceView(view);
    else Graphics_SetViewArea(view[0], view[1], view[2], view[3], view[4]);
    g_current[0] = id;
    ViewChanged();
  }
  return true;
}

bool Surface_PopTarget() {
  if (g_stackCount < 1) {
    ReportRuntimeError("Unbalanced surface stack. you are trying to pop a surface that has not been set.");
    return false;
  }
  const StackEntry& e = g_stack[g_stackCount - 1];
  // All four slots are compared; if none differs, the device targets and the view are left alone.
  const bool changed = std::memcmp(e.targets, g_current, sizeof g_current) != 0;
  if (changed) {
    // Returns before the count drops, so the entry is still there for a later pop.
    if (!Display_GetDevice()) return false;
    FlushBatch();
    RenderTarget_Pop();
  }
  // The reference e stays valid: lowering the count does not touch the fixed array, and no push
  // happens before its last use.
  --g_stackCount;
  std::memcpy(g_current, e.targets, sizeof g_current);
  if (g_hooks.setCulling) g_hooks.setCulling(e.culling);
  const bool drawingApp = g_hooks.drawingAppSurface && g_hooks.drawingAppSurface();
  // When the last entry goes while the application surface is being drawn, the hook sets the view
  // in place of the saved one, even if no target changed.
  if (drawingApp && g_stackCount == 0 && g_hooks.restoreAppSurfaceView) {
    g_hooks.restoreAppSurfaceView();
  } else if (changed) {
    RestoreView(e);
  }
  if (changed) ViewChanged();
  return true;
}

// Install the provider before creating surfaces: indices already stored in records would be looked
// up in the wrong table.
void Surface_SetTextureProvider(const SurfaceTextureProvider& provider) { g_provider = provider; }
void Surface_SetViewHooks(const SurfaceViewHooks& hooks) { g_hooks = hooks; }
void Surface_InstallHooks() {
  Graphics_Hooks().freeAllSurfaces = Surface_FreeAllTextures;
  // Static because its address is handed over and has to stay valid after this function returns.
  static const BufferSurfaceHooks buffers = {
      Surface_Exists,
      [](int32_t id, int32_t* w, int32_t* h, int32_t* format) {
        const SurfaceRecord* r = Surface_Find(id);
        DeviceTexture* t = r ? DeviceOf(r->texture) : nullptr;
        // The size is reported only once the device resource exists, so success also means the
        // texture can be read.
        if (!t || !Texture_EnsureDeviceResource(t)) return false;
        *w = r->width, *h = r->height, *format = t->format;
        return true;
      },
      [](int32_t id) {
        const SurfaceRecord* r = Surface_Find(id);
        // A surface without a texture passes null on, and Texture_ReadPixels answers that with
        // null. Otherwise the caller receives the block and must free it.
        return r ? Texture_ReadPixelsRect(DeviceOf(r->texture), 0, 0, r->width, r->height) : nullptr;
      },
      [](int32_t id, const uint8_t* pixels) {
        if (const SurfaceRecord* r = Surface_Find(id)) Texture_WritePixels(pixels, DeviceOf(r->texture), 0, 0, r->width, r->height);
      },
  };
  Buffer_SetSurfaceHooks(&buffers);
}
