// Sprites whose images arrive later: downloads for sprite_add and sprite_replace, decoded on
// the main thread when the asynchronous pass delivers them, and sprite_add_ext, whose file or
// download is decoded on job-manager workers and finished on the main thread through the
// texture-load manager's image requests, which post the image-loaded event.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "drawing/sprites/CSprite.h"
#include "drawing/skeleton/SkeletonSprite.h"
#include "drawing/sprites/SpriteBuiltins.h"
#include "graphics/texture/DeviceTexture.h"
#include "graphics/image/Bitmap.h"
#include "graphics/image/ImageDecode.h"
#include "graphics/vertex/Primitives2D.h"
#include "graphics/surface/Surface.h"
#include "graphics/texture/TextureLoadManager.h"
#include "graphics/texture/TextureTable.h"
#include "library/ds/CDS_Map.h"
#include "library/http/Http.h"
#include "library/file/LoadSave.h"
#include "library/extension/RunnerInterface.h"
#include "runtime/JobManager.h"
#include "runtime/memory/MemoryManager.h"
#include "script/ScriptCall.h"

namespace {

constexpr int32_t kImageLoadedEvent = 60;
// Image request states this module sets.
constexpr int32_t kDecoded = 6, kReadFailed = 13, kDecodeFailed = 14;

// ---------------------------------------------------------------- Downloads for sprite_add and sprite_replace.

struct HttpImageRecord {
  int32_t sprite, frames, xOrigin, yOrigin;
  int32_t flags;  // bit 0 collision kind, bit 1 background removal, bit 2 smooth
  bool placeholder;  // a failed download shows the placeholder image instead of an event
};

int32_t OnHttpImage(HTTP_REQ_CONTEXT* r, void* user, int32_t* map) {
  const auto* rec = static_cast<const HttpImageRecord*>(user);
  if (rec->placeholder && r->m_httpStatus != 200) {
    *map = -1;
    Sprite_NewPlaceholder(rec->sprite);
    return 0;
  }
  *map = DsMap_CreateFromPairs(4, "filename", 0.0, r->m_pURL, "id", double(rec->sprite), nullptr, "http_status",
                               double(r->m_httpStatus), nullptr, "status", r->m_bytesReceived <= 0 ? -1.0 : 0.0,
                               nullptr);
  CSprite* s = Sprite_Get(rec->sprite);
  if (r->m_httpStatus != 200 || r->m_bytesReceived <= 0 || !r->m_pData || !s) return kImageLoadedEvent;
  const bool removeBackground = (rec->flags & 2) != 0;
  const std::string name = s->m_name;
  if (!s->LoadFromImageData(r->m_pData, size_t(r->m_bytesReceived), rec->frames, rec->flags & 1, removeBackground,
                            (rec->flags & 4) != 0, rec->xOrigin, rec->yOrigin, removeBackground ? 0 : 1))
    DebugConsolePrintf("Failed to decode data in Sprite_Add %s\n", r->m_pURL ? r->m_pURL : "");
  s->m_index = rec->sprite;
  s->m_name = name;
  Sprite_RefreshBBoxes(rec->sprite);
  return kImageLoadedEvent;
}

void FreeHttpImageRecord(HTTP_REQ_CONTEXT* r) {
  delete static_cast<HttpImageRecord*>(r->m_pUserData);
  r->m_pUserData = nullptr;
}


// The extension service: an empty sprite and the record its download completes with.
void* NewForExtension(int32_t* sprite, int32_t xOrigin, int32_t yOrigin, int32_t images, int32_t flags) {
  const int32_t index = Sprite_New();
  if (sprite) *sprite = index;
  return new HttpImageRecord{index, images, xOrigin, yOrigin, flags, false};
}

// ---------------------------------------------------------------- sprite_add_ext.

void* RequestValue(int32_t id) { return reinterpret_cast<void*>(static_cast<intptr_t>(id)); }
int32_t RequestId(const void* value) { return int32_t(reinterpret_cast<intptr_t>(value)); }

void PostImageEvent(const char* name, int32_t status) {
  const int32_t map = DsMap_CreateFromPairs(4, "filename", 0.0, name, "id", -1.0, nullptr, "http_status", 0.0,
                                            nullptr, "status", double(status), nullptr);
  Async_PostMapEvent(map, kImageLoadedEvent);
}

// File data on its way through a decoder. The data joins its request only once decoded, so
// a request let go meanwhile (game end) never leaves the decoder reading freed data.
struct PendingDecode {
  int32_t id;
  uint8_t* data;
  int32_t size;
};

// Worker or main thread. The request stays in its waiting state until this module moves it
// on, so the manager frees nothing it is still writing.
void OnDecoded(void* pixels, int width, int height, int64_t user) {
  auto* p = reinterpret_cast<PendingDecode*>(static_cast<intptr_t>(user));
  ImageLoadRequest* r = TextureLoadManager::FindRequest(p->id);
  if (!r || !pixels || width <= 0 || height <= 0) {
    MemFree(pixels);
    MemFree(p->data);
    if (r) TextureLoadManager::SetRequestState(r, kDecodeFailed);
    delete p;
    return;
  }
  r->data = p->data;
  r->size = p->size;
  r->pixels.assign(1, pixels);
  r->widths.assign(1, width);
  r->heights.assign(1, height);
  delete p;
  TextureLoadManager::SetRequestState(r, kDecoded);
}

// Starts the decoder that the data's first bytes choose; owns the data.
void DecodeAsync(ImageLoadRequest* r, uint8_t* data, int32_t size) {
  const size_t n = size_t(size);
  auto* p = new PendingDecode{r->id, data, size};
  const int64_t user = static_cast<int64_t>(reinterpret_cast<intptr_t>(p));
  bool started = false;
  const char* what = nullptr;
  switch (ImageBlob_GetKind(data, n)) {
    case ImageBlobKind::GIF:
      what = "GIF", started = GIF_DecodeMemoryAsync(data, n, OnDecoded, user, -1, true);
      break;
    case ImageBlobKind::PNG:
      what = "PNG", started = PNG_DecodeMemoryAsync(data, n, OnDecoded, user, -1, true);
      break;
    case ImageBlobKind::QOIF:
    case ImageBlobKind::QOZ2:
      what = "QIOF", started = QOIF_DecodeMemoryAsync(data, n, OnDecoded, user, -1, true);
      break;
    case ImageBlobKind::JPEG:
      what = "JPEG", started = JPEG_DecodeMemoryAsync(data, n, OnDecoded, user, -1, true);
      break;
    default:
      break;
  }
  if (started) return;
  if (what) DebugConsolePrintf("sprite_add_ext() - couldn't decompress %s\n", what);
  MemFree(data);
  delete p;
  TextureLoadManager::SetRequestState(r, kDecodeFailed);
}

// Takes the data (a memory-manager block, or null) for the request.
void OnFileRead(uint8_t* data, int32_t size, void* value) {
  ImageLoadRequest* r = TextureLoadManager::FindRequest(RequestId(value));
  if (!r) {
    MemFree(data);
    return;
  }
  if (!data || size <= 0) {
    MemFree(data);
    TextureLoadManager::SetRequestState(r, kReadFailed);
    return;
  }
  DecodeAsync(r, data, size);
}

// A finished download of sprite_add_ext, handed from the asynchronous pass to a worker so
// that the request lock is never taken inside the pass's own locks.
struct HttpDelivery {
  int32_t id, httpStatus, size;
  uint8_t* data;  // null when the download is of no use
};

void DeliverHttp(void* argument) {
  auto* d = static_cast<HttpDelivery*>(argument);
  if (ImageLoadRequest* r = TextureLoadManager::FindRequest(d->id)) {
    r->httpStatus = d->httpStatus;
    if (d->data && Sprite_Exists(r->sprite)) {
      OnFileRead(d->data, d->size, RequestValue(d->id));
      d->data = nullptr;
    } else {
      TextureLoadManager::SetRequestState(r, kReadFailed);
    }
  }
  MemFree(d->data);
  delete d;
}

int32_t OnHttpAsync(HTTP_REQ_CONTEXT* h, void* user, int32_t* map) {
  *map = -1;
  auto* d = new HttpDelivery{RequestId(user), h->m_httpStatus, h->m_bytesReceived, nullptr};
  if (h->m_httpStatus == 200 && h->m_bytesReceived > 0 && h->m_pData) {
    d->data = static_cast<uint8_t*>(MemAlloc(size_t(h->m_bytesReceived), __FILE__, __LINE__, false));
    std::memcpy(d->data, h->m_pData, size_t(h->m_bytesReceived));
  }
  if (!g_pJobManager || g_pJobManager->SubmitTask(DeliverHttp, 0, d, -1, nullptr, 0, false) < 0) DeliverHttp(d);
  return 0;  // the texture-load manager posts the event
}

ImageLoadRequest* NewRequest(const char* name, int32_t sprite, int32_t frames, int32_t xOrigin, int32_t yOrigin,
                             bool prefetch) {
  ImageLoadRequest* r = TextureLoadManager::InitRequest(new ImageLoadRequest, name, sprite, frames == 0 ? 1 : frames,
                                                        xOrigin, yOrigin, prefetch ? 1 : 0, 0);
  TextureLoadManager::CompleteRequest(r, true);  // registers it; it waits for its data
  return r;
}

bool HasExtension(const char* name, const char* ext) {
  const size_t n = std::strlen(name), e = std::strlen(ext);
  return n > e && strcasecmp(name + n - e, ext) == 0;
}

// A skeleton and its atlas: the request holds the skeleton until the sprite takes it.
void LoadSkeletonAsync(ImageLoadRequest* r, const char* name) {
  auto* skeleton = new CSkeletonSprite();
  TextureLoadManager::Lock();
  r->skeleton = skeleton;
  r->freeSkeleton = [](void* s) { delete static_cast<CSkeletonSprite*>(s); };
  TextureLoadManager::Unlock();
  if (!skeleton->LoadFromFile(name, r->id)) TextureLoadManager::SetRequestState(r, kReadFailed);
}

void LoadFromFileAsync(const char* name, int32_t sprite, int32_t frames, int32_t xOrigin, int32_t yOrigin,
                       bool prefetch) {
  ImageLoadRequest* r = NewRequest(name, sprite, frames, xOrigin, yOrigin, prefetch);
  if (HasExtension(name, ".json")) return LoadSkeletonAsync(r, name);
  void* value = RequestValue(r->id);
  int32_t size = 0;
  uint8_t* data = nullptr;
  if (LoadSave_SavePathWide(name)) {
    data = LoadSave_ReadSaveFile(name, &size);
  } else {
    if (LoadSave_ReadFileAsync(name, OnFileRead, value)) return;
    data = LoadSave_ReadBundleFile(name, &size);  // no workers: read it here
  }
  OnFileRead(data, size, value);
}

// Gives the last slot back (a failed add); the next new sprite takes it.
void DropLastSprite(int32_t index) {
  Sprite_Delete(index);
  if (index == Sprite_Count() - 1) Sprite_Resize(index);
}

// The opaque span of frame i (columns i x c up to (i + 1) x c) of a strip: its page entry on
// the whole-strip texture; false when no pixel of the frame is opaque.
bool FrameSpan(const uint32_t* px, int32_t width, int32_t height, int32_t c, int32_t i, TPE* out) {
  int32_t minX = INT32_MAX, maxX = -1, minY = INT32_MAX, maxY = -1;
  for (int32_t y = 0; y < height; ++y) {
    const uint32_t* row = px + size_t(y) * size_t(width);
    for (int32_t x = i * c; x < (i + 1) * c; ++x)
      if (row[x] >> 24) minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
  }
  if (maxX < 0) {
    *out = TPE{int16_t(i * c), 0, 0, 0, 0, 0, 0, 0, int16_t(c), int16_t(height), -1};
    return false;
  }
  const int16_t w = int16_t(maxX - minX + 1), h = int16_t(maxY - minY + 1);
  *out = TPE{int16_t(minX), int16_t(minY), w, h, int16_t(minX - i * c), int16_t(minY), w, h, int16_t(c),
             int16_t(height), -1};
  return true;
}

}  // namespace

bool Sprite_IsUrl(const char* name) {
  return name && (std::strncmp(name, "http://", 7) == 0 || std::strncmp(name, "https://", 8) == 0);
}

void Sprite_AddFromUrl(int32_t index, const char* url, int32_t frames, int32_t collisionKind, bool removeBackground,
                       bool smooth, int32_t xOrigin, int32_t yOrigin, bool placeholder) {
  auto* rec = new HttpImageRecord{index, frames, xOrigin, yOrigin,
                                  (collisionKind & 1) | (removeBackground ? 2 : 0) | (smooth ? 4 : 0), placeholder};
  if (HTTP_Get(url, OnHttpImage, FreeHttpImageRecord, rec) < 0) delete rec;
}

int32_t Sprite_AddAsync(const char* name, int32_t frames, int32_t xOrigin, int32_t yOrigin, bool prefetch) {
  if (!name) return -1;
  const int32_t index = Sprite_New(false);
  if (Sprite_IsUrl(name)) {
    const ImageLoadRequest* r = NewRequest(name, index, frames, xOrigin, yOrigin, prefetch);
    if (HTTP_Get(name, OnHttpAsync, nullptr, RequestValue(r->id)) < 0)
      TextureLoadManager::SetRequestState(const_cast<ImageLoadRequest*>(r), kReadFailed);
    return index;
  }
  if (!LoadSave_SavePathWide(name) && !LoadSave_BundlePathWide(name)) {
    PostImageEvent(name, -3);
    DropLastSprite(index);
    return -1;
  }
  if (HasExtension(name, ".zqs")) {
    // Vector sprite files are read at once.
    if (CSprite* s = Sprite_Get(index); s && s->LoadVectorFile(name, xOrigin, yOrigin)) return index;
    PostImageEvent(name, -4);
    DropLastSprite(index);
    return -1;
  }
  LoadFromFileAsync(name, index, frames, xOrigin, yOrigin, prefetch);
  return index;
}

bool CSprite::FinishAsyncLoad(ImageLoadRequest* r) {
  const std::string name = m_name;
  const int32_t index = m_index;
  Clear();
  m_name = name;
  m_index = index;
  if (r && r->skeleton) {
    if (!CSkeletonSprite::CreatePageTextures(r->id)) return false;
    auto* skeleton = static_cast<CSkeletonSprite*>(r->skeleton);
    if (!skeleton->IsValid()) return false;
    r->skeleton = nullptr;  // the sprite's now
    SetSkeleton(std::shared_ptr<CSkeletonSprite>(skeleton));
    return true;
  }
  if (!r || r->pixels.empty() || !r->pixels[0] || !r->data || r->size <= 0) return false;
  const int32_t n = r->frameCount <= 0 ? 1 : r->frameCount;
  const int32_t width = r->widths[0], height = r->heights[0], c = width / n;
  if (c <= 0 || height <= 0 || width > INT16_MAX || height > INT16_MAX) return false;
  const int texture = Texture_AddFromImageData(r->data, size_t(r->size));
  if (texture < 0) return false;
  // The texture keeps its own copy of the file data.
  MemFree(r->data);
  r->data = nullptr;
  r->size = 0;
  const auto* px = static_cast<const uint32_t*>(r->pixels[0]);
  if (r->values[2]) {
    if (TextureEntry* e = Texture_GetEntry(texture); e && e->texture) Texture_PrefetchRegion(e->texture, px, width, height);
  }
  m_transparent = false, m_smooth = false;
  m_frameCount = n;
  m_width = c, m_height = height;
  m_bboxMode = SPRITE_BBOX_AUTO;
  m_preload = true;
  m_collisionKind = SPRITE_COLLIDE_BBOX;
  m_xOrigin = r->values[0], m_yOrigin = r->values[1];
  m_textures.assign(1, texture);
  float left = float(c), top = float(height), right = -1, bottom = -1;
  for (int32_t i = 0; i < n; ++i) {
    TPE t;
    if (FrameSpan(px, width, height, c, i, &t)) {
      left = std::min(left, float(t.cropX)), right = std::max(right, float(t.cropX + t.width - 1));
      top = std::min(top, float(t.cropY)), bottom = std::max(bottom, float(t.cropY + t.height - 1));
    }
    t.texture = int16_t(texture);
    m_ownedTPEs.push_back(std::make_unique<TPE>(t));
    m_frames.push_back(m_ownedTPEs.back().get());
    TPE_Register(m_ownedTPEs.back().get());
  }
  m_ownsTPEs = true;
  ComputeRadius();
  // A strip without one opaque pixel keeps the box of its first pixel.
  if (right < 0) left = top = right = bottom = 0;
  m_bboxLeft = left, m_bboxTop = top, m_bboxRight = right, m_bboxBottom = bottom;
  Sprite_RefreshBBoxes(m_index);
  return true;
}

int32_t Sprite_NewPlaceholder(int32_t index) {
  CSprite* s = Sprite_Get(index);
  if (!s) return -1;
  constexpr int kSize = 64;
  const int32_t surface = Surface_Create(kSize, kSize, -1, 6);
  if (surface < 0) return -1;
  if (!Surface_PushTarget(0, surface)) {
    Surface_Free(surface, true);
    return -1;
  }
  Draw_Circle(kSize / 2, kSize / 2, kSize / 2, false);
  const std::unique_ptr<TBitmap> bitmap(GR_Surface_Screenshot_Part(surface, 0, 0, kSize, kSize));
  Surface_PopTarget();
  Surface_Free(surface, true);
  if (bitmap) s->SetFromBitmap(bitmap.get(), SPRITE_COLLIDE_PRECISE, true, true, false, 0, 0, 0);
  return index;
}

void Sprite_InstallAsyncLoads() {
  ImageLoadHooks hooks;
  hooks.spriteExists = [](int sprite) { return Sprite_Exists(sprite); };
  hooks.buildSprite = [](ImageLoadRequest* r) {
    CSprite* s = Sprite_Get(r->sprite);
    return s && s->FinishAsyncLoad(r);
  };
  Skeleton_InstallAsyncLoads(&hooks);
  TextureLoadManager::SetImageLoadHooks(hooks);
  RunnerSpriteServices services;
  services.process = OnHttpImage;
  services.cleanup = FreeHttpImageRecord;
  services.addNew = NewForExtension;
  RunnerInterface_SetSpriteServices(services);
}
