/*
 * Keeps the list of texture records and the eight sampler stages, and ties each record to a device
 * resource that can be dropped and made again. Creation, pixel copies and binding go through
 * Texture_EnsureDeviceResource, so a record made without a device gets its resource on first use.
 * DeviceTexture_ReleaseAllResources leaves records and stage assignments in place, and
 * Texture_BindStages can then bind them afresh.
 */
#include "graphics/DeviceTexture.h"
#include "graphics/RenderState.h"

#include "graphics/Display.h"
#include "graphics/GraphicsDevice.h"
#include "graphics/GraphicsLog.h"
#include "graphics/RenderTarget.h"

#include <algorithm>
#include <new>
#include <vector>

namespace {
std::vector<DeviceTexture*> g_textures;
DeviceTexture* g_stages[8] = {};

// Falls back to the white texture when t is null or can't get a resource. The white != t test
// avoids a second try on the record that just failed; the result is null if white fails too.
GpuTexture* StageResource(DeviceTexture* t) {
  if (t && Texture_EnsureDeviceResource(t)) return t->gpu;
  DeviceTexture* white = Texture_GetWhite();
  if (white && white != t && Texture_EnsureDeviceResource(white)) return white->gpu;
  return nullptr;
}
}  // namespace

DeviceTexture* DeviceTexture_Create(int width, int height, int mipLimit, unsigned createFlags, int format) {
  if (width < 1 || height < 1 || !GpuFormat_IsKnown(format)) return nullptr;
  IGraphicsDevice* device = Display_GetDevice();
  if (device) {
    // Clamped to the device's largest size.
    width = std::min(width, device->MaxTextureSize());
    height = std::min(height, device->MaxTextureSize());
  }
  DeviceTexture* t = new (std::nothrow) DeviceTexture;
  if (!t) return nullptr;
  t->width = width;
  t->height = height;
  t->format = format;
  t->createFlags = createFlags;
  t->mipLevels = mipLimit < 1 ? 1 : mipLimit;
  if (t->mipLevels > 1) t->flags |= 1u << 4;
  // Without a device the record is still returned, with gpu null. A refusal by the device deletes
  // it before it joins the list.
  if (device && !Texture_EnsureDeviceResource(t)) {
    delete t;
    return nullptr;
  }
  g_textures.push_back(t);
  t->index = static_cast<int>(g_textures.size()) - 1;
  return t;
}

void Texture_Release(DeviceTexture* t) {
  if (!t) return;
  // Must come before the delete, or g_stages would keep a pointer to a freed record.
  Texture_UnbindFromStages(t);
  RenderTarget_Forget(t);
  if (t->gpu)
    if (IGraphicsDevice* device = Display_GetDevice()) device->ReleaseTexture(t->gpu);
  auto it = std::find(g_textures.begin(), g_textures.end(), t);
  if (it != g_textures.end()) g_textures.erase(it);
  delete t;
}

bool Texture_EnsureDeviceResource(DeviceTexture* t) {
  if (!t) return false;
  if (t->gpu) return true;
  IGraphicsDevice* device = Display_GetDevice();
  if (!device) return false;
  unsigned gpuFlags = 0;
  if (t->createFlags & kTextureCreateRenderTarget) gpuFlags |= kGpuTextureRenderTarget;
  if (t->createFlags & kTextureCreateDepthBuffer) gpuFlags |= kGpuTextureDepthBuffer;
  t->gpu = device->CreateTexture(t->width, t->height, t->format, gpuFlags, t->mipLevels);
  if (t->gpu) t->flags |= kTextureResident;
  return t->gpu != nullptr;
}

void DeviceTexture_ReleaseAllResources() {
  IGraphicsDevice* device = Display_GetDevice();
  for (DeviceTexture* t : g_textures) {
    if (t->gpu && device) device->ReleaseTexture(t->gpu);
    // Cleared even without a device, because Texture_EnsureDeviceResource takes a non-null gpu as
    // current and would never make a new one.
    t->gpu = nullptr;
    t->flags &= ~kTextureResident;
  }
}

int DeviceTexture_Count() { return static_cast<int>(g_textures.size()); }

namespace Graphics {
bool CopySurface(DeviceTexture* t, int x, int y, int width, int height, const void* pixels, size_t bytes, int format) {
  if (!t || !pixels) return false;
  if (format != 6 || t->format != 6) {
    Graphics_Log("CopySurface: only 8-bit RGBA pixels can be copied (format %d)\n", format);
    return false;
  }
  // Widened to size_t before multiplying, so large sizes don't overflow int; 256 x 256 needs
  // 262144 bytes.
  if (width < 1 || height < 1 || bytes < static_cast<size_t>(width) * static_cast<size_t>(height) * 4u) {
    Graphics_Log("CopySurface: too little data for %d x %d pixels\n", width, height);
    return false;
  }
  IGraphicsDevice* device = Display_GetDevice();
  if (!device || !Texture_EnsureDeviceResource(t)) return false;
  return device->UploadPixels(t->gpu, x, y, width, height, pixels);
}
}  // namespace Graphics

void Texture_SetStage(int stage, DeviceTexture* t) {
  if (stage < 0 || stage >= 8) return;
  // Stores t itself and not the fallback, so Texture_GetStage returns null for an empty stage even
  // while white is bound there.
  g_stages[stage] = t;
  RenderStates().SetStageTexture(stage, t);
  if (IGraphicsDevice* device = Display_GetDevice()) device->BindTexture(stage, StageResource(t));
}

DeviceTexture* Texture_GetStage(int stage) { return stage >= 0 && stage < 8 ? g_stages[stage] : nullptr; }

void Texture_BindStages() {
  IGraphicsDevice* device = Display_GetDevice();
  if (!device) return;
  for (int i = 0; i < 8; ++i) device->BindTexture(i, StageResource(g_stages[i]));
}

void Texture_UnbindFromStages(DeviceTexture* t) {
  for (int i = 0; i < 8; ++i)
    if (g_stages[i] == t) Texture_SetStage(i, nullptr);
}
