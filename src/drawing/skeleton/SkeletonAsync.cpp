// Skeletons of sprite_add_ext: the atlas and skeleton texts are read (save area at once,
// bundle on a worker) and parsed on a job-manager worker; the texture-load manager then reads
// and decodes the page images through the hooks below, and the main thread makes the page
// textures. Every request access holds the manager's lock; a request may be let go at any
// time, so each callback finds it again by id and frees what it carries when it is gone.
#include <memory>
#include <string>
#include <thread>

#include "drawing/skeleton/SkeletonSprite.h"
#include "drawing/skeleton/Skeleton.h"
#include "graphics/texture/DeviceTexture.h"
#include "graphics/texture/TextureLoadManager.h"
#include "graphics/texture/TextureTable.h"
#include "library/file/LoadSave.h"
#include "runtime/JobManager.h"
#include "runtime/memory/MemoryManager.h"
#include "script/ScriptCall.h"

namespace {

// Request states this module sets (their meaning is the manager's).
constexpr int32_t kParsed = 2, kPagesRead = 4, kPagesReady = 6, kNoSkeleton = 12, kReadFailed = 13;

struct ManagerLock {
  ManagerLock() { TextureLoadManager::Lock(); }
  ~ManagerLock() { TextureLoadManager::Unlock(); }
  ManagerLock(const ManagerLock&) = delete;
  ManagerLock& operator=(const ManagerLock&) = delete;
};

// A request id and a file index in one callback word, as the manager passes page reads.
void* Value(int32_t id, size_t index) {
  return reinterpret_cast<void*>(static_cast<intptr_t>((static_cast<int64_t>(id) << 32) | int64_t(index)));
}
int32_t ValueId(const void* v) { return int32_t(static_cast<int64_t>(reinterpret_cast<intptr_t>(v)) >> 32); }
size_t ValueIndex(const void* v) { return size_t(static_cast<int64_t>(reinterpret_cast<intptr_t>(v)) & 0xFFFFFFFF); }

void* IdArgument(int32_t id) { return reinterpret_cast<void*>(static_cast<intptr_t>(id)); }
int32_t IdOf(void* argument) { return int32_t(reinterpret_cast<intptr_t>(argument)); }

bool Submit(JobFunction job, int32_t id, const int32_t* dependency = nullptr) {
  return g_pJobManager &&
         g_pJobManager->SubmitTask(job, 0, IdArgument(id), -1, dependency, dependency ? 1 : 0, false) >= 0;
}

void SetState(ImageLoadRequest* r, int32_t state) { __atomic_exchange_n(&r->state, state, __ATOMIC_SEQ_CST); }

// While reads are pending, the job runs again later; true when it did (or the load failed).
bool StillReading(ImageLoadRequest* r, JobFunction job) {
  if (__atomic_load_n(&r->pendingReads, __ATOMIC_SEQ_CST) <= 0) return false;
  std::this_thread::yield();
  if (!Submit(job, r->id)) SetState(r, kReadFailed);
  return true;
}

// Takes one read's data (or null) and counts the read as done; 0 the atlas, 1 the skeleton.
void OnTextRead(uint8_t* data, int32_t size, void* value) {
  const ManagerLock lock;
  ImageLoadRequest* r = TextureLoadManager::FindRequest(ValueId(value));
  if (r) {
    const bool atlas = ValueIndex(value) == 0;
    uint8_t*& text = atlas ? r->atlasText : r->jsonText;
    if (data && size > 0 && !text) {
      text = data;
      (atlas ? r->atlasSize : r->jsonSize) = size;
      data = nullptr;
    }
    __atomic_sub_fetch(&r->pendingReads, 1, __ATOMIC_SEQ_CST);
  }
  if (data) MemFree(data);
}

// The parsed record's pointers go to the request's record, which the main thread takes later.
void HandOver(CSkeletonSprite* from, CSkeletonSprite* to) {
  std::swap(from->m_json, to->m_json);
  std::swap(from->m_data, to->m_data);
  std::swap(from->m_atlas, to->m_atlas);
}

void Parse(void* argument) {
  const int32_t id = IdOf(argument);
  uint8_t* atlas = nullptr;
  uint8_t* json = nullptr;
  int32_t atlasSize = 0;
  std::string directory;
  {
    const ManagerLock lock;
    ImageLoadRequest* r = TextureLoadManager::FindRequest(id);
    if (!r || StillReading(r, Parse)) return;
    if (!r->skeleton) return SetState(r, kNoSkeleton);
    std::swap(atlas, r->atlasText);
    std::swap(json, r->jsonText);
    atlasSize = r->atlasSize;
    directory = r->directory;
    if (!atlas || !json) {
      MemFree(atlas);
      MemFree(json);
      return SetState(r, kReadFailed);
    }
  }
  // Parsed outside the lock into a record of this job's own: the main thread is not held up,
  // and a request let go meanwhile leaves nothing half made.
  Skeleton_InstallPageHooks();
  SkeletonAsyncPages pages;
  CSkeletonSprite parsed;
  std::string error;
  parsed.m_atlas = spAtlas_create(reinterpret_cast<const char*>(atlas), atlasSize, directory.c_str(), &pages);
  if (parsed.m_atlas) {
    parsed.m_atlas->rendererObject = nullptr;
    parsed.m_json = spSkeletonJson_create(parsed.m_atlas);
    // The read left a NUL after the text.
    parsed.m_data = spSkeletonJson_readSkeletonData(parsed.m_json, reinterpret_cast<const char*>(json));
    if (!parsed.m_data) error = parsed.m_json->error;
  } else {
    error = spAtlas_lastError();
  }
  MemFree(atlas);
  MemFree(json);
  const ManagerLock lock;
  ImageLoadRequest* r = TextureLoadManager::FindRequest(id);
  if (!r) return;
  if (!r->skeleton) return SetState(r, kNoSkeleton);
  if (!parsed.m_data) {
    DebugConsolePrintf("Error: %s\n", error.c_str());
    return SetState(r, kReadFailed);
  }
  HandOver(&parsed, static_cast<CSkeletonSprite*>(r->skeleton));
  r->files = std::move(pages.paths);
  r->pages.assign(pages.pages.begin(), pages.pages.end());
  SetState(r, kParsed);
}

// Page image i read (worker, or the main thread inside the manager's step).
void OnPageRead(uint8_t* data, int32_t size, void* value) {
  {
    const ManagerLock lock;
    ImageLoadRequest* r = TextureLoadManager::FindRequest(ValueId(value));
    const size_t i = ValueIndex(value);
    if (r && i < r->fileData.size()) {
      if (data && size > 0 && !r->fileData[i]) {
        r->fileData[i] = data;
        r->fileSizes[i] = size;
        data = nullptr;
      }
      __atomic_sub_fetch(&r->pendingReads, 1, __ATOMIC_SEQ_CST);
    }
  }
  if (data) MemFree(data);
}

void WaitForPageReads(void* argument) {
  const int32_t id = IdOf(argument);
  const ManagerLock lock;
  ImageLoadRequest* r = TextureLoadManager::FindRequest(id);
  if (!r || StillReading(r, WaitForPageReads)) return;
  SetState(r, r->values[2] ? kPagesRead : kPagesReady);  // prefetch: decode the pages first
}

void PageDecodesDone(void* argument) {
  const ManagerLock lock;
  if (ImageLoadRequest* r = TextureLoadManager::FindRequest(IdOf(argument))) SetState(r, kPagesReady);
}

}  // namespace

bool CSkeletonSprite::LoadFilesAsync(const char* base, const char* directory, int32_t requestId) {
  {
    const ManagerLock lock;
    ImageLoadRequest* r = TextureLoadManager::FindRequest(requestId);
    if (!r) return false;
    r->directory = directory;
    __atomic_store_n(&r->pendingReads, 2, __ATOMIC_SEQ_CST);
  }
  const std::string names[2] = {std::string(directory) + base + ".atlas", std::string(directory) + base + ".json"};
  for (size_t i = 0; i < 2; ++i) {
    const char* name = names[i].c_str();
    void* value = Value(requestId, i);
    int32_t size = 0;
    uint8_t* data = nullptr;
    if (LoadSave_SavePathWide(name)) {
      data = LoadSave_ReadSaveFile(name, &size);
    } else if (LoadSave_BundlePathWide(name)) {
      if (LoadSave_ReadFileAsync(name, OnTextRead, value)) continue;
      data = LoadSave_ReadBundleFile(name, &size);  // no workers: read it here
    }
    // A file in neither place counts as read (with nothing), so the parse job ends the load.
    OnTextRead(data, size, value);
  }
  if (!Submit(Parse, requestId)) Parse(IdArgument(requestId));
  return true;
}

bool CSkeletonSprite::CreatePageTextures(int32_t requestId) {
  const ManagerLock lock;
  ImageLoadRequest* r = TextureLoadManager::FindRequest(requestId);
  auto* s = r ? static_cast<CSkeletonSprite*>(r->skeleton) : nullptr;
  if (!s || !s->m_atlas) return false;
  for (const void* p : r->pages)
    if (static_cast<const spAtlasPage*>(p)->atlas != s->m_atlas) return false;
  for (size_t i = 0; i < r->pages.size() && i < r->fileData.size(); ++i) {
    if (!r->fileData[i]) continue;
    const int texture = Texture_AddFromImageData(r->fileData[i], size_t(r->fileSizes[i]));
    MemFree(r->fileData[i]);  // the texture keeps its own copy
    r->fileData[i] = nullptr;
    if (texture < 0) continue;
    static_cast<spAtlasPage*>(r->pages[i])->rendererObject = new SkeletonPageTexture{nullptr, texture, false};
    if (r->values[2] && i < r->pixels.size() && r->pixels[i])
      if (TextureEntry* e = Texture_GetEntry(texture); e && e->texture)
        Texture_PrefetchRegion(e->texture, r->pixels[i], r->widths[i], r->heights[i]);
  }
  s->m_atlas->rendererObject = nullptr;
  r->pages.clear();
  return true;
}

void Skeleton_InstallAsyncLoads(ImageLoadHooks* hooks) {
  hooks->onFileRead = OnPageRead;
  hooks->submitWaitForReads = [](ImageLoadRequest* r) {
    if (!Submit(WaitForPageReads, r->id)) WaitForPageReads(IdArgument(r->id));
    return true;
  };
  hooks->submitWaitForDecodes = [](ImageLoadRequest* r, int32_t token) {
    if (token < 0 || !Submit(PageDecodesDone, r->id, &token)) PageDecodesDone(IdArgument(r->id));
    return true;
  };
}
