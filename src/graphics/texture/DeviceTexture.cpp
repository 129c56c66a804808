/*
 * Turns texture sources held in main memory, either plain pixels or an encoded image blob, into
 * GPU textures, and tracks which texture each of the eight stages holds. Textures can exist
 * without a device: Texture_EnsureDevice builds the GPU side when it is asked for, and
 * SetupD3DTexture picks the source, uploads level 0 and derives the mip levels. Releasing the GPU
 * side keeps the source, so the same path can rebuild it later. A PNG blob can also be decoded on
 * a worker beforehand; the next build takes those pixels if they are ready and decodes the blob
 * itself if not. Texture_Release ends a texture's life and first detaches it from stages, render
 * states and targets.
 */
#include "graphics/state/RenderState.h"
#include "graphics/texture/DeviceTexture.h"

#include "graphics/GraphicsDevice.h"
#include "graphics/GraphicsHooks.h"
#include "graphics/GraphicsLog.h"
#include "graphics/display/Display.h"
#include "graphics/image/ImageDecode.h"
#include "graphics/surface/RenderTarget.h"
#include "graphics/texture/GpuTexture.h"
#include "runtime/memory/MemoryManager.h"
#include "script/RuntimeError.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

// A decode ahead: the worker owns a copy of the blob, so a texture released meanwhile leaves
// it nothing to miss. Shared by the texture and the worker's job; the last one frees it.
struct DecodeAhead {
  std::vector<uint8_t> blob;
  // Guards done, abandoned, pixels, width and height, which the worker and the texture's side both
  // touch.
  std::mutex mutex;
  bool done = false;       // the worker has reported
  bool abandoned = false;  // the texture let go of it: the worker's pixels are dropped
  void* pixels = nullptr;  // memory-manager block, null when the decode failed
  int width = -1, height = -1;
  // Starts at two, one share for the texture and one for the worker's job, so neither side has to
  // wait for the other.
  std::atomic<int> owners{2};
};

namespace {
// Registered textures: the create functions add through Register and Texture_Release takes them
// out.
std::vector<DeviceTexture*> g_textures;
// The texture each stage is meant to hold. The device may have been given the white texture
// instead, see StageResource, so this is what Texture_BindStages works from.
DeviceTexture* g_stages[8] = {};
TextureResidencyHook g_residencyHook = nullptr;
// Device objects are made on the thread that made the first one.
std::thread::id g_ownerThread;
bool g_hasOwner = false;

// Widens before multiplying, since the product can exceed an int: 32768 x 32768 at 4 bytes is
// 4294967296.
size_t PixelBytes(int w, int h, int format) {
  return static_cast<size_t>(w) * static_cast<size_t>(h) * static_cast<size_t>(GpuFormat_BytesPerPixel(format));
}

// The first caller becomes the owner, and calls from other threads are then refused.
// DeviceTexture_ReleaseAllResources clears the claim, so the next caller may be a different
// thread.
bool OnOwnerThread() {
  if (!g_hasOwner) {
    g_ownerThread = std::this_thread::get_id();
    g_hasOwner = true;
  }
  if (g_ownerThread == std::this_thread::get_id()) return true;
  Graphics_Log("Device textures can only be created on the main thread\n");
  return false;
}

// Finds the GPU texture to bind for `t`, building it if needed. A null or unbuildable texture
// falls back to the white one; the `white != t` test avoids retrying the texture that has just
// failed. Null comes back when white cannot be had either.
GpuTexture* StageResource(DeviceTexture* t) {
  if (t && Texture_EnsureDevice(t, true, RenderStates().GetSamplerState(0, kSsMipEnable), nullptr, 0, 0) && t->gpu)
    return t->gpu;
  DeviceTexture* white = Texture_GetWhite();
  if (white && white != t && Texture_EnsureDeviceResource(white)) return white->gpu;
  return nullptr;
}

void FlushBatch() {
  if (auto flush = Graphics_Hooks().flushBatch) flush();
}

void Register(DeviceTexture* t) {
  g_textures.push_back(t);
  t->index = static_cast<int>(g_textures.size()) - 1;
}

// Pixels decoded from the blob; `owned` tells whether the caller frees them (MemFree).
const uint8_t* DecodeBlob(DeviceTexture* t, int* w, int* h, bool* owned) {
  *owned = false;
  const ImageBlobKind kind = ImageBlob_GetKind(t->blob, t->blobLength);
  void* out = nullptr;
  switch (kind) {
    case ImageBlobKind::Raw: {
      RawImageInfo raw;
      if (!ImageBlob_GetRaw(t->blob, t->blobLength, &raw)) return nullptr;
      *w = raw.width;
      *h = raw.height;
      // These pixels belong to the raw image info rather than to a fresh allocation, so `owned`
      // stays false and the caller must not free them.
      return static_cast<const uint8_t*>(raw.pixels);
    }
    case ImageBlobKind::PNG: {
      // The decoder's result is copied into a MemAlloc block because callers release owned pixels
      // with MemFree. The copy has to come before PNG_FreeReader.
      void* shared = PNG_DecodeMemory(t->blob, t->blobLength, w, h, !(t->flags & kTextureNoScale));
      if (shared && *w > 0 && *h > 0) {
        out = MemAlloc(PixelBytes(*w, *h, 6), __FILE__, __LINE__, false);
        std::memcpy(out, shared, PixelBytes(*w, *h, 6));
      }
      PNG_FreeReader();
      break;
    }
    case ImageBlobKind::QOIF:
    case ImageBlobKind::QOZ2: out = QOIF_DecodeMemory(t->blob, t->blobLength, w, h); break;
    case ImageBlobKind::GIF: out = ReadGIF(t->blob, t->blobLength, w, h, true); break;
    case ImageBlobKind::JPEG: out = ReadJPEG(t->blob, t->blobLength, w, h); break;
    default: return nullptr;
  }
  *owned = out != nullptr;
  return static_cast<const uint8_t*>(out);
}

// Decode jobs started whose callback has not finished yet.
std::atomic<int> g_aheadsRunning{0};

// fetch_sub returns the count before the decrement, so the side that sees 1 is the last: of two
// releases the first sees 2 and leaves the block alone, the second sees 1 and frees it. Pixels
// nobody took go with it.
void ReleaseAhead(DecodeAhead* a) {
  if (a && a->owners.fetch_sub(1) == 1) {
    MemFree(a->pixels);
    delete a;
  }
}

// On the worker.
void AheadDecoded(void* pixels, int width, int height, int64_t user) {
  // The 64-bit user value is the DecodeAhead pointer that Texture_DecodeAhead passed in.
  auto* a = reinterpret_cast<DecodeAhead*>(static_cast<intptr_t>(user));
  {
    std::lock_guard<std::mutex> lock(a->mutex);
    // Whoever gets the lock first decides who frees the pixels: if TakeAhead was first they are
    // dropped here, otherwise they are stored for it to collect.
    if (a->abandoned) {
      MemFree(pixels);
    } else {
      a->pixels = pixels;
      a->width = width;
      a->height = height;
    }
    a->done = true;
  }
  // Called after the lock's scope has closed, because this may delete the block together with its
  // mutex. The running count drops last, so a count of zero means no callback is still using its
  // block.
  ReleaseAhead(a);
  g_aheadsRunning.fetch_sub(1);
}

// The texture lets go of its decode ahead; the pixels when the worker had them ready (the
// caller frees them), else null.
void* TakeAhead(DeviceTexture* t, int* w, int* h) {
  DecodeAhead* a = t->ahead;
  if (!a) return nullptr;
  // Detached whatever the outcome. There is no waiting for a worker that is still decoding: the
  // caller gets null, and the worker sees `abandoned` and frees its own result.
  t->ahead = nullptr;
  void* pixels = nullptr;
  {
    std::lock_guard<std::mutex> lock(a->mutex);
    a->abandoned = true;
    if (a->done && a->pixels && a->width > 0 && a->height > 0) {
      pixels = a->pixels;
      *w = a->width;
      *h = a->height;
    }
    // Ownership has moved to the caller, so the pointer is cleared before ReleaseAhead could free
    // the same block.
    a->pixels = nullptr;
  }
  ReleaseAhead(a);
  return pixels;
}

// The flag keeps the hook to one call per stay on the device, paired with the one in
// Texture_ReleaseDevice. A texture with a negative id is flagged without a call.
void MarkResident(DeviceTexture* t) {
  if (t->flags & kTextureResident) return;
  t->flags |= kTextureResident;
  if (g_residencyHook && t->textureId >= 0) g_residencyHook(t->textureId, true);
}

// Builds and uploads every further level of an RGBA8 texture from level 0.
void UploadMips(IGraphicsDevice* device, DeviceTexture* t, const uint8_t* level0, int w, int h, int levels) {
  // Each level is made from the one before it, not from level 0, and the two buffers swap roles.
  // With 8 x 2 and four levels the uploads are 4 x 1, 2 x 1 and 1 x 1; a side that reaches 1 stays
  // there.
  std::vector<uint8_t> prev(level0, level0 + PixelBytes(w, h, 6)), next;
  for (int level = 1; level < levels && (w > 1 || h > 1); ++level) {
    const int nw = std::max(1, w / 2), nh = std::max(1, h / 2);
    next.assign(PixelBytes(nw, nh, 6), 0);
    Texture_HalveLevel(prev.data(), w, h, next.data(), nw, nh);
    device->UploadLevel(t->gpu, level, 0, 0, nw, nh, next.data());
    prev.swap(next);
    w = nw;
    h = nh;
  }
  t->mipsGenerated = true;
}

// Builds t->gpu from the best source at hand. Callers make sure t->gpu is null first, since it is
// overwritten here. On failure it returns false, with t->gpu still null and any decoded pixels
// freed.
bool SetupD3DTexture(DeviceTexture* t, int mipMode, const void* callerPixels, int cw, int ch) {
  IGraphicsDevice* device = Display_GetDevice();
  if (!device || !OnOwnerThread()) return false;
  const bool target = (t->createFlags & kTextureCreateRenderTarget) != 0;
  int w = t->width, h = t->height;
  const uint8_t* src = nullptr;
  bool owned = false;
  if (!t->blob) {
    // Null for a render target, which has no main-memory pixels; the GPU texture is then created
    // without an upload. Pixels passed by the caller are ignored when there is no blob.
    src = t->pixels;
  } else if (callerPixels) {
    src = static_cast<const uint8_t*>(callerPixels);
    w = cw;
    h = ch;
  } else {
    // Pixels decoded ahead come first. A null here means none were requested, they are not ready
    // or the decode failed, and the blob is then decoded on this thread.
    src = static_cast<const uint8_t*>(TakeAhead(t, &w, &h));
    owned = src != nullptr;
    if (!src) src = DecodeBlob(t, &w, &h, &owned);
    // A failed decoder may have changed w and h, so the recorded size is restored. The texture is
    // still created, just without an upload.
    if (!src) w = t->width, h = t->height;
  }
  const int maxSize = device->MaxTextureSize();
  if (w > maxSize || h > maxSize || w < 1 || h < 1) {
    if (w > maxSize || h > maxSize)
      Graphics_Log("Attempting to create a texture of size %d x %d in SetupD3DTexture, this is bigger than the maximum "
                   "allowable dimension (%d)\n",
                   t->width, t->height, maxSize);
    if (owned) MemFree(const_cast<uint8_t*>(src));
    return false;
  }
  // Records whether mips are possible even if this build makes one level, because
  // Texture_EnsureDevice compares it with later requests.
  t->mipCapable = t->format == 6 && !target;
  int levels = 1;
  // Mode 1 asks for mips, mode 2 follows the texture's own flag, and the other modes, 0 and -1,
  // give a single level.
  if (t->mipCapable && (mipMode == 1 || (mipMode == 2 && (t->flags & kTextureWantsMips))))
    levels = Texture_MipLevelCount(w, h, t->mipLimit);
  unsigned gpuFlags = 0;
  if (target) gpuFlags |= kGpuTextureRenderTarget;
  if (t->flags & kTextureHasDepth) gpuFlags |= kGpuTextureDepthBuffer;
  t->gpu = device->CreateTexture(w, h, t->format, gpuFlags, levels);
  if (!t->gpu) {
    if (owned) MemFree(const_cast<uint8_t*>(src));
    return false;
  }
  // Targets made while the display asks for antialiasing draw multisampled where the format
  // allows that count; otherwise they stay single-sampled.
  if (target && Display_GetMultisample() >= 2) device->MakeMultisampled(t->gpu, Display_GetMultisample());
  t->mipLevels = levels;
  t->mipsGenerated = false;
  if (src) {
    device->UploadLevel(t->gpu, 0, 0, 0, w, h, src);
    if (levels > 1) UploadMips(device, t, src, w, h, levels);
  }
  if (owned) MemFree(const_cast<uint8_t*>(src));
  MarkResident(t);
  return true;
}
}  // namespace

// Counts halvings of the longer side down to 1: 256 x 64 gives 9 levels. A limit counts the levels
// beyond level 0, so a limit of 3 gives 4 levels. Zero or less means no limit.
int Texture_MipLevelCount(int width, int height, int mipLimit) {
  int side = std::max(width, height), levels = 1;
  while (side > 1) side /= 2, ++levels;
  if (mipLimit >= 1 && mipLimit < levels) levels = mipLimit + 1;  // any larger limit, up to INT_MAX, is no limit
  return levels;
}

// Averages 2 x 2 blocks per channel, rounding down: 10, 20, 30 and 41 sum to 101 and give 25. With
// an odd size the last column or row is left out, so a width of 5 halved to 2 reads columns 0 to
// 3.
void Texture_HalveLevel(const uint8_t* src, int sw, int sh, uint8_t* dst, int dw, int dh) {
  for (int y = 0; y < dh; ++y)
    for (int x = 0; x < dw; ++x) {
      const int x0 = std::min(2 * x, sw - 1), y0 = std::min(2 * y, sh - 1);
      const int x1 = sw > 1 ? std::min(x0 + 1, sw - 1) : x0, y1 = sh > 1 ? std::min(y0 + 1, sh - 1) : y0;
      for (int c = 0; c < 4; ++c) {
        auto at = [&](int px, int py) { return unsigned(src[(size_t(py) * size_t(sw) + size_t(px)) * 4 + size_t(c)]); };
        unsigned v;
        // In a one-pixel-wide or one-pixel-high source the block shrinks to two neighbours along
        // the remaining direction, which the two corner samples pick out.
        if (sw == 1 || sh == 1)
          v = (at(x0, y0) + at(x1, y1)) / 2;
        else
          v = (at(x0, y0) + at(x1, y0) + at(x0, y1) + at(x1, y1)) / 4;
        dst[(size_t(y) * size_t(dw) + size_t(x)) * 4 + size_t(c)] = static_cast<uint8_t>(v);
      }
    }
}

DeviceTexture* DeviceTexture_Create(int width, int height, int mipLimit, unsigned createFlags, int format) {
  const bool target = (createFlags & kTextureCreateRenderTarget) != 0;
  // Compressed formats are accepted for ordinary textures but not for render targets.
  if (width < 0 || height < 0 || !(GpuFormat_IsKnown(format) || (GpuFormat_IsCompressed(format) && !target)))
    return nullptr;
  IGraphicsDevice* device = Display_GetDevice();
  // Ordinary textures are clamped to the device's limit. Targets keep their requested size, so
  // with a device present an oversized one fails in SetupD3DTexture and null is returned.
  if (device && !target) {
    width = std::min(width, device->MaxTextureSize());
    height = std::min(height, device->MaxTextureSize());
  }
  if (target && (width < 1 || height < 1)) return nullptr;
  DeviceTexture* t = new (std::nothrow) DeviceTexture;
  if (!t) return nullptr;
  t->width = width;
  t->height = height;
  t->format = format;
  t->createFlags = createFlags;
  t->mipLimit = target ? 0 : std::max(mipLimit, 0);
  if (target && (createFlags & kTextureCreateDepthBuffer)) t->flags |= kTextureHasDepth;
  if (createFlags & kTextureCreateWantsMips) t->flags |= kTextureWantsMips;
  if (createFlags & kTextureCreateKept) t->flags |= kTextureKept;
  if (!target && width > 0 && height > 0) {
    // The trailing parentheses zero the memory, so a new texture starts with all bytes 0. Targets
    // and zero-sized textures get no pixels.
    t->pixels = new (std::nothrow) uint8_t[PixelBytes(width, height, format)]();
    if (!t->pixels) {
      delete t;
      return nullptr;
    }
  }
  // Without a device this step is skipped and the GPU side is built on a later request. It runs
  // before Register, so a failed texture can be deleted without touching the list.
  if (device && width > 0 && height > 0 && !Texture_EnsureDeviceResource(t)) {
    delete[] t->pixels;
    delete t;
    return nullptr;
  }
  Register(t);
  return t;
}

DeviceTexture* DeviceTexture_CreateFromPixels(const void* pixels, size_t length, int width, int height,
                                              DeviceTextureInfo* info, int format) {
  IGraphicsDevice* device = Display_GetDevice();
  const int maxSize = device ? device->MaxTextureSize() : 16384;
  if (info) {
    info->width = std::min(width, maxSize);
    info->height = std::min(height, maxSize);
    info->bitsPerPixel = GpuFormat_BytesPerPixel(format) * 8;
    info->format = format;
  }
  DeviceTexture* t = DeviceTexture_Create(width, height, 0, 0, format);
  if (!t) return nullptr;
  // Passes the unclamped width because it is also the source's row length. With 20000 pixels per
  // row and a limit of 16384, each row copies 16384 pixels but the source still advances by 20000.
  Graphics::CopySurface(t, width, height, pixels, length, format);
  return t;
}

// Reads only the image's size and format here; the blob is decoded when the GPU texture is built.
// An unrecognised kind returns null, while a recognised one whose size cannot be read becomes a 1
// x 1 texture.
DeviceTexture* Texture_CreateFromImageData(const void* blob, size_t length, DeviceTextureInfo* info, bool scale,
                                           bool borrow) {
  const ImageBlobKind kind = ImageBlob_GetKind(blob, length);
  int w = 1, h = 1, format = 6;
  bool ok = true;
  switch (kind) {
    case ImageBlobKind::Raw: {
      RawImageInfo raw;
      ok = ImageBlob_GetRaw(blob, length, &raw);
      if (ok) w = raw.width, h = raw.height, format = raw.rawFormat == 1 ? 11 : 6;
      break;
    }
    case ImageBlobKind::PNG: ok = PNG_GetSize(blob, length, &w, &h); break;
    case ImageBlobKind::GIF: ok = GIF_GetSize(blob, length, &w, &h); break;
    case ImageBlobKind::JPEG: ok = JPEG_GetSize(blob, length, &w, &h); break;
    case ImageBlobKind::QOIF:
    case ImageBlobKind::QOZ2: ok = QOIF_GetSize(blob, length, &w, &h); break;
    default: return nullptr;
  }
  if (!ok || w < 1 || h < 1) {
    Graphics_Log("an error occured\n");
    w = h = 1;
  }
  DeviceTexture* t = new (std::nothrow) DeviceTexture;
  if (!t) return nullptr;
  t->width = w;
  t->height = h;
  t->format = format;
  if (!scale) t->flags |= kTextureNoScale;
  // A borrowed blob must stay valid as long as the texture does, since it is read again at each
  // rebuild. Otherwise a private copy is made, and Texture_Release deletes it.
  if (borrow) {
    t->blob = static_cast<const uint8_t*>(blob);
  } else {
    uint8_t* copy = new (std::nothrow) uint8_t[length];
    if (!copy) {
      delete t;
      return nullptr;
    }
    std::memcpy(copy, blob, length);
    t->blob = copy;
    t->ownsBlob = true;
  }
  t->blobLength = length;
  if (info) {
    info->width = w;
    info->height = h;
    info->bitsPerPixel = format == 6 ? 32 : 16;
    info->format = format;
  }
  Register(t);
  return t;
}

// Drops the GPU side alone. The pixels or blob remain, so Texture_EnsureDevice can build it again;
// what was drawn into a render target has no such copy.
void Texture_ReleaseDevice(DeviceTexture* t) {
  if (!t) return;
  if (t->gpu)
    if (IGraphicsDevice* device = Display_GetDevice()) device->ReleaseTexture(t->gpu);
  t->gpu = nullptr;
  if (t->flags & kTextureResident) {
    t->flags &= ~kTextureResident;
    if (g_residencyHook && t->textureId >= 0) g_residencyHook(t->textureId, false);
  }
}

void Texture_Unbind(DeviceTexture* t) {
  if (!t) return;
  // Batched draws may still use the texture, so they are flushed before its GPU side goes away.
  FlushBatch();
  Texture_UnbindFromStages(t);
  RenderTarget_Forget(t);
  Texture_ReleaseDevice(t);
}

void Texture_UnbindAll(bool all) {
  // Works on a copy because Texture_Unbind calls out to hooks, and a hook that registers a texture
  // would invalidate iterators into g_textures.
  const std::vector<DeviceTexture*> list = g_textures;
  for (DeviceTexture* t : list)
    if (all || !(t->flags & kTextureKept)) Texture_Unbind(t);
}

void Texture_Release(DeviceTexture* t) {
  if (!t) return;
  FlushBatch();
  // A texture held as a colour target is refused unless it is the screen target. After a refusal
  // `t` is still alive and registered, and nothing has been detached.
  if (t != Texture_GetScreenTarget() && RenderTarget_HoldsColour(t)) {
    ReportRuntimeError("Cannot free this surface - call surface_reset_target before calling surface_free\n");
    return;
  }
  Texture_UnbindFromStages(t);
  // Render states keep their own stage record, which can name `t` where g_stages does not.
  // Clearing it too leaves no pointer to the deleted texture there.
  for (int stage = 0; stage < kSamplerStageCount; ++stage)
    if (RenderStates().GetStageTexture(stage) == t) RenderStates().SetStageTexture(stage, nullptr);
  RenderTarget_Forget(t);
  Texture_ReleaseDevice(t);
  int w = 0, h = 0;
  // Frees pixels that were decoded ahead but never used. If the worker is still running, TakeAhead
  // returns null and the worker frees them itself.
  MemFree(TakeAhead(t, &w, &h));
  if (t->ownsBlob) delete[] t->blob;
  delete[] t->pixels;
  auto it = std::find(g_textures.begin(), g_textures.end(), t);
  if (it != g_textures.end()) g_textures.erase(it);
  delete t;
}

// Makes sure t->gpu exists and its mip levels suit mipMode: -1 accepts what is there, 0 wants
// none, 1 wants them where possible, 2 follows the texture's flag. Asking for mode 1 on a 64 x 64
// RGBA8 texture built with one level releases it and builds it anew. Render targets have one level
// and are not mip capable, so a mode change does not discard their contents.
bool Texture_EnsureDevice(DeviceTexture* t, bool /*resolve*/, int mipMode, const void* pixels, int w, int h) {
  if (!t) return false;
  if (!Display_GetDevice()) return false;
  bool mismatch = false;
  if (t->gpu && mipMode != -1) {
    const bool hasMips = t->mipLevels > 1;
    if (mipMode == 1) mismatch = t->mipCapable && !hasMips;
    else if (mipMode == 0) mismatch = hasMips;
    else if (mipMode == 2) mismatch = t->mipCapable && ((t->flags & kTextureWantsMips) != 0) != hasMips;
  }
  if (t->gpu && !mismatch) return true;
  if (t->gpu) {
    IGraphicsDevice* device = Display_GetDevice();
    // Released directly rather than through Texture_ReleaseDevice, so the resident flag stays set
    // and the residency hook does not fire for a mere rebuild.
    device->ReleaseTexture(t->gpu);
    t->gpu = nullptr;
  }
  if (t->width < 1 || t->height < 1) return false;
  // Multisampled targets are resolved by the device when next sampled or read, so nothing waits here.
  return SetupD3DTexture(t, mipMode, pixels, w, h);
}

bool Texture_EnsureDeviceResource(DeviceTexture* t) { return Texture_EnsureDevice(t, true, -1, nullptr, 0, 0); }

void Texture_Prefetch(DeviceTexture* t) {
  Texture_EnsureDevice(t, true, static_cast<int>(RenderStates().GetSamplerState(0, kSsMipEnable)), nullptr, 0, 0);
}

// Does nothing for a texture without a PNG blob or with a decode already attached. The result is
// picked up by TakeAhead at the next build.
void Texture_DecodeAhead(DeviceTexture* t) {
  if (!t || t->ahead || !t->blob || ImageBlob_GetKind(t->blob, t->blobLength) != ImageBlobKind::PNG) return;
  auto* a = new (std::nothrow) DecodeAhead;
  if (!a) return;
  a->blob.assign(t->blob, t->blob + t->blobLength);
  // Counted before the job starts, because the worker may finish and subtract before the call
  // returns.
  g_aheadsRunning.fetch_add(1);
  if (!PNG_DecodeMemoryAheadAsync(a->blob.data(), a->blob.size(), AheadDecoded,
                                  static_cast<int64_t>(reinterpret_cast<intptr_t>(a)), !(t->flags & kTextureNoScale))) {
    g_aheadsRunning.fetch_sub(1);
    // No job took the second share, so the block is deleted outright instead of through
    // ReleaseAhead.
    delete a;
    return;
  }
  // Safe to set after the job has started: the worker does not touch the texture, and the
  // texture's own share keeps the block alive.
  t->ahead = a;
}

int Texture_DecodeAheadsRunning() { return g_aheadsRunning.load(); }

// Once a build or release has taken the decode the state is None again, whether or not its pixels
// were used.
DecodeAheadState Texture_GetDecodeAhead(const DeviceTexture* t) {
  if (!t || !t->ahead) return DecodeAheadState::None;
  std::lock_guard<std::mutex> lock(t->ahead->mutex);
  if (!t->ahead->done) return DecodeAheadState::Running;
  return t->ahead->pixels ? DecodeAheadState::Ready : DecodeAheadState::Failed;
}

// Lets a caller supply pixels it has already decoded, with their size. They are used if the
// texture has a blob and its GPU side must be built now, and they remain the caller's to free.
void Texture_PrefetchRegion(DeviceTexture* t, const void* pixels, int w, int h) {
  Texture_EnsureDevice(t, true, static_cast<int>(RenderStates().GetSamplerState(0, kSsMipEnable)), pixels, w, h);
}

void DeviceTexture_ReleaseAllResources() {
  for (DeviceTexture* t : g_textures) Texture_ReleaseDevice(t);
  // Textures stay registered with their sources; whichever thread builds first afterwards becomes
  // the owner.
  g_hasOwner = false;
}

int DeviceTexture_Count() { return static_cast<int>(g_textures.size()); }
void DeviceTexture_SetResidencyHook(TextureResidencyHook hook) { g_residencyHook = hook; }

// Sends part of the main-memory pixels to the GPU. False means there are no such pixels; an absent
// GPU texture or an empty rectangle counts as success, since a later build uploads all pixels.
bool Texture_UploadRect(DeviceTexture* t, int x, int y, int w, int h) {
  if (!t || !t->pixels) return false;
  IGraphicsDevice* device = Display_GetDevice();
  if (!t->gpu || !device) return true;
  // The size shrinks before the origin is zeroed: x = -3 with w = 10 becomes x = 0 with w = 7.
  if (x < 0) w += x, x = 0;
  if (y < 0) h += y, y = 0;
  w = std::min(w, t->width - x);
  h = std::min(h, t->height - y);
  if (w <= 0 || h <= 0) return true;
  const size_t bpp = static_cast<size_t>(GpuFormat_BytesPerPixel(t->format));
  // Rows in t->pixels are a full texture width apart, so the rectangle is packed into a block
  // whose rows are w pixels long.
  std::vector<uint8_t> block(static_cast<size_t>(w) * static_cast<size_t>(h) * bpp);
  for (int row = 0; row < h; ++row)
    std::memcpy(&block[static_cast<size_t>(row) * static_cast<size_t>(w) * bpp],
                t->pixels + (static_cast<size_t>(y + row) * static_cast<size_t>(t->width) + static_cast<size_t>(x)) * bpp,
                static_cast<size_t>(w) * bpp);
  device->UploadLevel(t->gpu, 0, x, y, w, h, block.data());
  return true;
}

namespace Graphics {
bool CopySurface(DeviceTexture* t, int x, int y, int width, int height, const void* pixels, size_t bytes, int format) {
  if (!t || !pixels) return false;
  if (format != 6 || t->format != 6) {
    Graphics_Log("CopySurface: only 8-bit RGBA pixels can be copied (format %d)\n", format);
    return false;
  }
  if (width < 1 || height < 1 || bytes < static_cast<size_t>(width) * static_cast<size_t>(height) * 4u) {
    Graphics_Log("CopySurface: too little data for %d x %d pixels\n", width, height);
    return false;
  }
  // The main-memory copy is written when the whole rectangle fits, which keeps the row copies
  // inside the allocation.
  if (t->pixels && x >= 0 && y >= 0 && x + width <= t->width && y + height <= t->height)
    for (int row = 0; row < height; ++row)
      std::memcpy(t->pixels + (static_cast<size_t>(y + row) * static_cast<size_t>(t->width) + static_cast<size_t>(x)) * 4,
                  static_cast<const uint8_t*>(pixels) + static_cast<size_t>(row) * static_cast<size_t>(width) * 4,
                  static_cast<size_t>(width) * 4);
  IGraphicsDevice* device = Display_GetDevice();
  // Without a GPU texture, success rests on having main-memory pixels for a later build to upload.
  if (!device || !Texture_EnsureDeviceResource(t)) return t->pixels != nullptr;
  return device->UploadPixels(t->gpu, x, y, width, height, pixels);
}

// Replaces the texture's pixels from its top-left corner, cropping a larger source. Both formats
// must match, as no conversion takes place.
bool CopySurface(DeviceTexture* t, int w, int h, const void* pixels, size_t length, int format) {
  if (!t || !pixels || !t->pixels || t->width < 1 || t->height < 1 || w < 1 || h < 1) return false;
  if (format != t->format) {
    Graphics_Log("Graphics::CopySurface - source buffer does not match format of destination texture\n");
    return false;
  }
  const size_t b = static_cast<size_t>(GpuFormat_BytesPerPixel(format));
  const int rows = std::min(t->height, h), cols = std::min(t->width, w);
  // Counts full source rows, but just those that will be read: a 3-pixel-wide source with 2 rows
  // used at 4 bytes needs 24 bytes.
  if (length < b * static_cast<size_t>(rows) * static_cast<size_t>(w)) {
    Graphics_Log("Graphics::CopySurface - source buffer does not have enough data for specified width/height\n");
    return false;
  }
  const size_t pitch = static_cast<size_t>(t->width) * b;
  const uint8_t* src = static_cast<const uint8_t*>(pixels);
  for (int row = 0; row < rows; ++row) {
    uint8_t* dst = t->pixels + static_cast<size_t>(row) * pitch;
    std::memcpy(dst, src + static_cast<size_t>(row) * static_cast<size_t>(w) * b, static_cast<size_t>(cols) * b);
    // A smaller source has its last column, and below its last row, repeated once so that
    // filtering at the edge blends with the same colour. Copying 3 x 2 into 8 x 8 also fills
    // column 3 of rows 0 and 1, and columns 0 to 3 of row 2.
    if (w < t->width) std::memcpy(dst + static_cast<size_t>(w) * b, dst + static_cast<size_t>(w - 1) * b, b);
  }
  if (h < t->height) {
    uint8_t* dst = t->pixels + static_cast<size_t>(h) * pitch;
    std::memcpy(dst, t->pixels + static_cast<size_t>(h - 1) * pitch, static_cast<size_t>(cols) * b);
    if (w < t->width) std::memcpy(dst + static_cast<size_t>(w) * b, dst + static_cast<size_t>(w - 1) * b, b);
  }
  IGraphicsDevice* device = Display_GetDevice();
  if (t->gpu && device) {
    device->UploadLevel(t->gpu, 0, 0, 0, t->width, t->height, t->pixels);
    // The lower levels derive from level 0 and would otherwise still show the old image.
    if (t->mipLevels > 1 && t->format == 6) UploadMips(device, t, t->pixels, t->width, t->height, t->mipLevels);
  }
  return true;
}
}  // namespace Graphics

namespace {
// True, with a console line, when `t` is drawn into by the top target level: sampling it
// there would read pixels being written.
bool RefusedAsTarget(const DeviceTexture* t) {
  // Null is not refused, so a stage can be cleared while a target is set.
  if (!t || RenderTarget_GetTop() <= 0) return false;
  // Colour slots first: slot 0 also makes its texture the depth owner.
  for (int slot = 0; slot < 4; ++slot)
    if (RenderTarget_Get(slot) == t) {
      Graphics_Log("Trying to set texture that is also bound as surface - bailing...\n");
      return true;
    }
  if (RenderTarget_GetDepthOwner() == t) {
    Graphics_Log("Trying to set texture that is also bound as depth buffer - bailing...\n");
    return true;
  }
  return false;
}
}  // namespace

void Texture_BindStage(int stage, DeviceTexture* t, bool force) {
  if (stage < 0 || stage > 7) return;
  // `force` skips both tests: the one for an unchanged texture and the one for a texture being
  // drawn into.
  if (!force && (g_stages[stage] == t || RefusedAsTarget(t))) return;
  g_stages[stage] = t;
  if (IGraphicsDevice* device = Display_GetDevice()) device->BindTexture(stage, StageResource(t));
}

// Binds even when the stage already holds the texture: its device objects may be new.
void Texture_SetStage(int stage, DeviceTexture* t) {
  // The target test is made here because the forced bind below skips it. It comes first so that a
  // refusal leaves the render states and g_stages unchanged.
  if (stage < 0 || stage >= 8 || RefusedAsTarget(t)) return;
  RenderStates().SetStageTexture(stage, t);
  Texture_BindStage(stage, t, true);
}

DeviceTexture* Texture_GetStage(int stage) { return stage >= 0 && stage < 8 ? g_stages[stage] : nullptr; }

// Sends all eight stages to the device again from g_stages, building missing GPU textures on the
// way.
void Texture_BindStages() {
  IGraphicsDevice* device = Display_GetDevice();
  if (!device) return;
  for (int i = 0; i < 8; ++i) device->BindTexture(i, StageResource(g_stages[i]));
}

// Goes through Texture_SetStage so that the render states are cleared as well; the device then
// gets the white texture if it can be had.
void Texture_UnbindFromStages(DeviceTexture* t) {
  for (int i = 0; i < 8; ++i)
    if (g_stages[i] == t) Texture_SetStage(i, nullptr);
}
