/*
 * Loads texture pages, whole texture groups and sprite images through three request lists, each
 * request a small state machine guarded by one shared mutex. Texture_EnsureLoaded and LoadGroup
 * create page and group requests: an asynchronous one joins its list and moves by one transition
 * per Update, a synchronous one runs to its end at once and is deleted by its creator. Workers
 * report through callbacks that carry a request id and look the request up again. A finishing page
 * refreshes its group's loaded, fetched and failed flags, which a waiting group request polls.
 * Init must run first, because it creates the mutex.
 */
#include "graphics/texture/TextureLoadManager.h"

#include "graphics/GraphicsHooks.h"
#include "graphics/GraphicsLog.h"
#include "graphics/image/ImageDecode.h"
#include "graphics/texture/DeviceTexture.h"
#include "graphics/texture/TextureTable.h"
#include "library/AsyncRequests.h"
#include "library/ds/CDS_Map.h"
#include "library/file/LoadSave.h"
#include "os/Mutex.h"
#include "runtime/JobManager.h"
#include "runtime/memory/MemoryManager.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

namespace {

// With fetch set, an asynchronous page that is not in the save area goes 0, 1, 2, 3, 4, 6, 8, 10.
// The same page loaded synchronously goes 0, 1, 5, 7, 8, 10. States 2 and 4 are left by a worker's
// callback, the others by StepPage.
enum PageState : int {
  kPageNew = 0, kPageLocate = 1, kPageReading = 2, kPageDecode = 3, kPageDecoding = 4, kPageCreate = 5,
  kPageDecoded = 6, kPageFetch = 7, kPageDone = 8, kPageCancelled = 9, kPageFinished = 10, kPageInvalid = 11,
  kPageReadFailed = 12, kPageDecodeFailed = 13,
};

// Work item for one texture page. With fetch set, the page is also prefetched to the device once
// its texture exists. The request owns data and pixels until exchange(nullptr) takes them out, so
// each buffer is freed by exactly one holder.
struct PageRequest {
  int32_t id = 0;
  int textureIndex = -1;
  bool fetch = false;
  std::string fileName;
  std::atomic<uint8_t*> data{nullptr};  // MemFree
  std::atomic<int32_t> size{0};
  std::atomic<void*> pixels{nullptr};  // MemFree
  std::atomic<int> width{0}, height{0};
  int decoder = -1;
  std::atomic<int> state{kPageNew};
  std::atomic<bool> cancelled{false};

  ~PageRequest() {
    if (uint8_t* d = data.exchange(nullptr)) MemFree(d);
    if (void* p = pixels.exchange(nullptr)) MemFree(p);
  }
};

// State 0 is new, 1 waits for the pages, 2 is loaded, 3 cancelled, 5 an unknown group, 6 failed
// and 4 finished. States 2 and 3 finish with result true, 5 and 6 with false.
struct GroupRequest {
  int32_t id = 0;
  int group = -1;
  bool fetch = false;
  std::atomic<int> state{0};
  std::atomic<bool> cancelled{false};
  bool result = false;
};

// The mutex guards the request lists. Locking nests on one thread, for example ProcessGroupRequest
// holds it while ProcessPageRequest takes it again, so it has to be re-entrant.
struct Manager {
  Mutex* mutex = nullptr;
  bool initialised = false;
  std::vector<PageRequest*> pages;
  std::vector<ImageLoadRequest*> images;
  std::vector<GroupRequest*> groups;
  // Requests a worker may still hold when the manager was reset: kept alive, never stepped,
  // freed once their worker has moved them on.
  std::vector<PageRequest*> retiredPages;
  std::vector<ImageLoadRequest*> retiredImages;
  bool loadOnDemand = true;
  bool debugView = false;
  bool asynchronous = true;
  int fallbackSprite = -1;
  // Each kind of request counts its own ids, so a page and an image may carry the same number.
  // Their callbacks search separate lists, which keeps them apart.
  int32_t nextPageId = 0, nextImageId = 0, nextGroupId = 0;
  ImageLoadHooks hooks;
};

Manager& M() {
  static Manager m;
  return m;
}

std::vector<TextureGroup> g_groups;
int g_debugLevel = 0;

// Hands out the current value and steps the counter, going from INT32_MAX back to 0. Ids therefore
// stay non-negative, which lets the look-ups return -1 for "no request".
int32_t NextId(int32_t& counter) {
  const int32_t id = counter;
  counter = counter == INT32_MAX ? 0 : counter + 1;
  return id;
}

// A placeholder texture does not count as resident, so a page showing one is still loaded.
bool Resident(const TextureEntry* e) { return e && e->texture && !e->placeholder; }

void SetLoadError(int index) {
  if (TextureEntry* e = Texture_GetEntry(index)) e->loadError = -1;
}

// A group "ui" with directory "tex", extension ".png" and slot 2 gives "tex/ui_2.png", or
// "ui_2.png" without a directory. An entry without a group uses its page number instead of a slot:
// page 5 gives "texture_5.zqtex". snprintf cuts a name off after 259 characters.
std::string PageFileName(const TextureEntry& e) {
  char name[260];
  const TextureGroup* g = TextureGroup_Get(e.groupIndex);
  if (!g)
    std::snprintf(name, sizeof name, "texture_%d.zqtex", e.pageNumber);
  else if (!g->directory.empty())
    std::snprintf(name, sizeof name, "%s/%s_%d%s", g->directory.c_str(), g->name.c_str(), e.groupSlot,
                  g->extension.c_str());
  else
    std::snprintf(name, sizeof name, "%s_%d%s", g->name.c_str(), e.groupSlot, g->extension.c_str());
  return name;
}

// The pointer value is the request id itself, cast in StepPage, and not an address to follow.
void FileReadCallback(uint8_t* data, int32_t size, void* value) {
  TextureLoadManager::OnFileRead(data, size, static_cast<int32_t>(reinterpret_cast<intptr_t>(value)));
}

void DecodedCallback(void* pixels, int width, int height, int64_t userData) {
  TextureLoadManager::OnImageDecoded(pixels, width, height, static_cast<int32_t>(userData));
}

// Picks the decoder from the leading bytes, not from the file extension. The numbers returned are
// the case labels of SubmitDecode, so both must change together. At least 4 bytes are needed
// because the comparisons read that many.
int DecoderFor(const uint8_t* d, int32_t size) {
  if (!d || size < 4) return -1;
  if (d[0] == 0x89 && d[1] == 0x50 && d[2] == 0x4E && d[3] == 0x47) return 1;
  if (!std::memcmp(d, "fioq", 4) || !std::memcmp(d, "2zoq", 4)) return 2;
  if (!std::memcmp(d, "GIF8", 4)) return 3;
  if (d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF) return 4;
  return -1;
}

// Decoded image i of an image load request: the user data holds the request id and i.
void ImageFileDecoded(void* pixels, int width, int height, int64_t userData) {
  MutexLock lock(M().mutex);
  ImageLoadRequest* r = TextureLoadManager::FindRequest(static_cast<int32_t>(userData >> 32));
  const size_t i = static_cast<size_t>(userData & 0xFFFFFFFF);
  // An unknown request, an index past the file list or a slot already filled leaves the pixels
  // without an owner, so they are freed here. Otherwise the request takes them and
  // ImageLoadRequest_Free releases them.
  if (!r || i >= r->pixels.size() || r->pixels[i]) {
    if (pixels) MemFree(pixels);
    return;
  }
  r->pixels[i] = pixels;
  r->widths[i] = width;
  r->heights[i] = height;
}

// Returns false for a decoder number without a case, or when the decoder call itself returns
// false. The user value comes back in the callback and has to identify the request.
bool SubmitDecode(int decoder, const uint8_t* d, int32_t size, int64_t user, ImageDecodedCallback cb, int64_t token) {
  const size_t n = static_cast<size_t>(size);
  switch (decoder) {
    case 1: return PNG_DecodeMemoryAsync(d, n, cb, user, token, true);
    case 2: return QOIF_DecodeMemoryAsync(d, n, cb, user, token, true);
    case 3: return GIF_DecodeMemoryAsync(d, n, cb, user, token, true);
    case 4: return JPEG_DecodeMemoryAsync(d, n, cb, user, token, true);
    default: return false;
  }
}

// States 5 and 6: the device texture from the file's data, stored in the entry.
DeviceTexture* CreatePage(PageRequest* r, TextureEntry* e) {
  // Takes the file data out of the request, and frees it below whether or not a texture was made.
  // A second call for the same request would find null, so StepPage checks data first.
  uint8_t* data = r->data.exchange(nullptr);
  const int32_t size = r->size.load();
  Graphics_Log("Loaded texture - %s - %d(%08x)\n", r->fileName.c_str(), size, static_cast<unsigned>(size));
  DeviceTextureInfo info;
  DeviceTexture* t = Texture_CreateFromImageData(data, static_cast<size_t>(size), &info, true);
  MemFree(data);
  if (!t) return nullptr;
  if (e->mipLevels > 0) t->flags |= kTextureWantsMips;
  t->textureId = r->textureIndex;
  e->texture = t;
  e->placeholder = false;
  e->width = e->deviceWidth = static_cast<int16_t>(info.width);
  e->height = e->deviceHeight = static_cast<int16_t>(info.height);
  // Size of one texel in texture coordinates: a page 2048 wide gets 1/2048, about 0.000488.
  e->texelWidth = 1.0f / static_cast<float>(info.width);
  e->texelHeight = 1.0f / static_cast<float>(info.height);
  return t;
}

void FreeHeld(PageRequest* r) {
  if (uint8_t* d = r->data.exchange(nullptr)) MemFree(d);
  if (void* p = r->pixels.exchange(nullptr)) MemFree(p);
}

// One transition of a page request; false when it must wait for a worker.
bool StepPage(PageRequest* r, bool asynchronous) {
  TextureEntry* e = Texture_GetEntry(r->textureIndex);
  const int fetchOrDone = r->fetch ? kPageFetch : kPageDone;
  const bool cancelled = r->cancelled.load();
  switch (r->state.load()) {
    // The index is checked once here. An invalid request still passes through the closing states,
    // so Update can remove it like the others.
    case kPageNew:
      r->state = (r->textureIndex < 0 || r->textureIndex >= Texture_Count()) ? kPageInvalid : kPageLocate;
      return true;
    case kPageLocate: {
      if (cancelled) return r->state = kPageCancelled, true;
      if (!e) return r->state = kPageInvalid, true;
      // Another request may have loaded the page since this one was made. Nothing is read then,
      // and the request goes straight to the prefetch or to done.
      if (Resident(e)) return r->state = fetchOrDone, true;
      r->fileName = PageFileName(*e);
      int32_t size = 0;
      uint8_t* data = nullptr;
      // A file in the save area takes precedence over the bundle, and is read directly even on an
      // asynchronous run.
      if (LoadSave_SavePathWide(r->fileName.c_str())) {
        data = LoadSave_ReadSaveFile(r->fileName.c_str(), &size);
      } else if (!asynchronous) {
        data = LoadSave_ReadBundleFile(r->fileName.c_str(), &size);
      } else {
        // The state is set before the read starts, because OnFileRead throws its data away unless
        // it finds the request in kPageReading. Setting it afterwards could also overwrite the
        // state that the callback had just stored.
        r->state = kPageReading;
        if (!LoadSave_ReadFileAsync(r->fileName.c_str(), FileReadCallback,
                                    reinterpret_cast<void*>(static_cast<intptr_t>(r->id))))
          r->state = kPageReadFailed;
        return true;
      }
      if (!data || size <= 0) {
        if (data) MemFree(data);
        return r->state = kPageReadFailed, true;
      }
      r->data = data;
      r->size = size;
      // Decoding ahead on a worker is used when the run is asynchronous and the page is to be
      // fetched. Otherwise the device texture is made directly from the file's data.
      r->state = asynchronous && r->fetch ? kPageDecode : kPageCreate;
      return true;
    }
    case kPageReading:
    case kPageDecoding: return false;
    case kPageDecode: {
      if (cancelled) return FreeHeld(r), r->state = kPageCancelled, true;
      if (!e) return r->state = kPageInvalid, true;
      // The entry is checked again because it may have become resident while the file was being
      // read. FreeHeld drops the data, which is no longer needed.
      if (Resident(e)) return FreeHeld(r), r->state = fetchOrDone, true;
      uint8_t* d = r->data.load();
      if (!d) return r->state = kPageReadFailed, true;
      r->decoder = DecoderFor(d, r->size.load());
      // Set before the job is submitted, for the same reason as kPageReading: OnImageDecoded
      // accepts a result in this state alone. If no decoder fits or the job is refused, the
      // request goes on to kPageCreate, which needs no decoded pixels. The file data stays in the
      // request meanwhile, since CreatePage uses it in both cases.
      r->state = kPageDecoding;
      if (r->decoder < 0 || !SubmitDecode(r->decoder, d, r->size.load(), r->id, DecodedCallback, -1)) r->state = kPageCreate;
      return true;
    }
    case kPageCreate:
    case kPageDecoded: {
      const bool decoded = r->state.load() == kPageDecoded;
      if (cancelled) return FreeHeld(r), r->state = kPageCancelled, true;
      if (!e) return r->state = kPageInvalid, true;
      if (Resident(e)) return FreeHeld(r), r->state = decoded ? kPageDone : fetchOrDone, true;
      if (!r->data.load()) return r->state = kPageReadFailed, true;
      DeviceTexture* t = CreatePage(r, e);
      if (!t) return FreeHeld(r), r->state = kPageDecodeFailed, true;
      if (!decoded) return r->state = fetchOrDone, true;
      void* px = r->pixels.exchange(nullptr);
      // The worker's pixels are handed to the prefetch directly, so this path goes to kPageDone
      // and skips kPageFetch.
      Texture_PrefetchRegion(t, px, r->width.load(), r->height.load());
      MemFree(px);
      r->state = kPageDone;
      return true;
    }
    case kPageFetch:
      // The entry is tested again because a cancel or an unload can come between creating the
      // texture and this step.
      if (!cancelled && Resident(e)) Texture_Prefetch(e->texture);
      r->state = kPageDone;
      return true;
    case kPageReadFailed:
    case kPageDecodeFailed:
      // Only the two failure states mark the entry. The fallthrough then joins the shared ending,
      // so the error is already set when the group status is worked out from it.
      SetLoadError(r->textureIndex);
      [[fallthrough]];
    case kPageDone:
    case kPageCancelled:
    case kPageInvalid:
      // Every ending, including a cancelled one, refreshes the group's flags. StepGroup in state 1
      // depends on this to notice that its pages are done.
      if (e) TextureGroup_UpdateStatus(e->groupIndex);
      r->state = kPageFinished;
      return true;
    default: return false;
  }
}

// Runs a page request: one transition (the first appends it to the list), or to its end.
void ProcessPageRequest(PageRequest* r, bool asynchronous) {
  // Once an asynchronous request is in m.pages, the list owns it and Update deletes it. A
  // synchronous request is not listed and stays with the caller, who must delete it.
  Manager& m = M();
  MutexLock lock(m.mutex);
  if (asynchronous) {
    // Read before StepPage, which moves the request out of kPageNew. Testing afterwards would
    // leave each new request out of the list.
    const bool isNew = r->state.load() == kPageNew;
    StepPage(r, true);
    if (isNew) m.pages.push_back(r);
    return;
  }
  while (r->state.load() != kPageFinished)
    if (!StepPage(r, false)) break;  // waits for a worker: never on a synchronous run
}

// One transition of a group request; false while it waits.
bool StepGroup(GroupRequest* r, bool asynchronous) {
  Manager& m = M();
  TextureGroup* g = TextureGroup_Get(r->group);
  switch (r->state.load()) {
    case 0: {
      if (!g) return r->state = 5, true;
      const std::vector<int32_t> pages = g->pages;
      for (int32_t page : pages) {
        // Indices outside the texture table get no page request.
        if (page < 0 || page >= Texture_Count()) continue;
        auto* p = new PageRequest;
        p->id = NextId(m.nextPageId);
        p->textureIndex = page;
        p->fetch = r->fetch;
        ProcessPageRequest(p, asynchronous);
        // In a synchronous run the page request has reached its end by now and is in no list, so
        // it is deleted here. An asynchronous one belongs to m.pages.
        if (!asynchronous) delete p;
      }
      r->state = 1;
      return true;
    }
    case 1:
      if (r->cancelled.load()) return r->state = 3, true;
      if (!g) return r->state = 5, true;
      // Failure is tested before loaded, so one page with a load error ends the wait. Without
      // fetch, loaded is enough; with fetch, each page must also be resident on the device.
      if (g->failed) return r->state = 6, true;
      if (g->loaded && (!r->fetch || g->fetched)) return r->state = 2, true;
      return false;
    case 2:
    case 3: r->result = true, r->state = 4; return true;
    case 5:
    case 6: r->result = false, r->state = 4; return true;
    default: return false;
  }
}

// On an asynchronous run the result tells whether the request was accepted, not whether the group
// is loaded. On a synchronous run it is the final result.
bool ProcessGroupRequest(GroupRequest* r, bool asynchronous) {
  Manager& m = M();
  MutexLock lock(m.mutex);
  if (asynchronous) {
    const bool isNew = r->state.load() == 0;
    StepGroup(r, true);
    if (isNew) m.groups.push_back(r);
    return r->state.load() != 5 && r->state.load() != 6;
  }
  while (r->state.load() != 4)
    if (!StepGroup(r, false)) {
      // Nothing left to wait for on a synchronous run: the group is neither loaded nor failed.
      r->state = 6;
    }
  return r->result;
}

// The request with that id in a list (the caller holds the mutex).
template <typename R>
R* FindById(const std::vector<R*>& list, int32_t id) {
  for (R* r : list)
    if (r->id == id) return r;
  return nullptr;
}

PageRequest* FindPage(int32_t id) { return FindById(M().pages, id); }

// The workers' look-ups also see retired requests, so a late callback writes into live memory.
PageRequest* FindPageForWorker(int32_t id) {
  PageRequest* r = FindPage(id);
  return r ? r : FindById(M().retiredPages, id);
}

bool PageOnWorker(const PageRequest* r) { return r->state == kPageReading || r->state == kPageDecoding; }

// Waiting for its data (1), its reads (3) or its decodes (5): a worker may be writing to it.
bool ImageOnWorker(ImageLoadRequest* r) {
  const int32_t s = __atomic_load_n(&r->state, __ATOMIC_SEQ_CST);
  return s == 1 || s == 3 || s == 5;
}

// Frees the retired requests no worker holds any more (the caller holds the mutex).
void FreeSettledRetired() {
  Manager& m = M();
  std::erase_if(m.retiredPages, [](PageRequest* r) { return PageOnWorker(r) ? false : (delete r, true); });
  std::erase_if(m.retiredImages,
                [](ImageLoadRequest* r) { return ImageOnWorker(r) ? false : (ImageLoadRequest_Free(r), true); });
}

// Matches the fetch flag exactly, unlike FindGroupRequest, where fetch false accepts either kind.
// The caller holds the mutex.
int32_t FindPageRequestFor(int index, bool fetch) {
  for (PageRequest* r : M().pages)
    if (r->textureIndex == index && r->fetch == fetch) return r->id;
  return -1;
}

// The "id" in the event is the sprite index, not the id of the request. A status of 0 means
// success, and negative values come from the endings in CompleteRequest.
void PostImageEvent(const ImageLoadRequest* r, int status) {
  const int32_t map = DsMap_CreateFromPairs(4, "filename", 0.0, r->fileName.c_str(), "id",
                                            static_cast<double>(r->sprite), static_cast<const char*>(nullptr),
                                            "http_status", static_cast<double>(r->httpStatus),
                                            static_cast<const char*>(nullptr), "status", static_cast<double>(status),
                                            static_cast<const char*>(nullptr));
  Async_PostMapEvent(map, 60);
}

// Packs the request id into the upper 32 bits and the file index into the lower 32: id 3 and file
// 2 give 0x300000002. The value needs a 64-bit pointer to survive the cast.
void* FileValue(int32_t id, size_t file) {
  return reinterpret_cast<void*>(static_cast<intptr_t>((static_cast<int64_t>(id) << 32) | static_cast<int64_t>(file)));
}

void StartImageReads(ImageLoadRequest* r) {
  Manager& m = M();
  const size_t n = r->files.size();
  r->fileData.assign(n, nullptr);
  r->fileSizes.assign(n, 0);
  r->pixels.assign(n, nullptr);
  r->widths.assign(n, 0);
  r->heights.assign(n, 0);
  // The arrays are sized and the full count is stored before the first read starts, because a read
  // may report while this loop is still running. With 3 files of which one is missing, the count
  // begins at 3 and the loop lowers it to 2.
  __atomic_store_n(&r->pendingReads, static_cast<int32_t>(n), __ATOMIC_SEQ_CST);
  for (size_t i = 0; i < n; ++i) {
    const char* name = r->files[i].c_str();
    int32_t size = 0;
    uint8_t* data = nullptr;
    if (LoadSave_SavePathWide(name)) {
      data = LoadSave_ReadSaveFile(name, &size);
    } else if (LoadSave_BundlePathWide(name)) {
      // When the asynchronous read is accepted, the hook will receive the data later. If it is
      // refused, the bundle file is read here and given to the same hook, so both routes are
      // handled alike.
      if (m.hooks.onFileRead && LoadSave_ReadFileAsync(name, m.hooks.onFileRead, FileValue(r->id, i))) continue;
      data = LoadSave_ReadBundleFile(name, &size);
    }
    if (!data) {
      __atomic_sub_fetch(&r->pendingReads, 1, __ATOMIC_SEQ_CST);
      continue;
    }
    if (m.hooks.onFileRead)
      m.hooks.onFileRead(data, size, FileValue(r->id, i));
    else
      MemFree(data);
  }
}

}  // namespace

// ---------------------------------------------------------------- groups

void TextureGroup_Add(const TextureGroup& group) {
  // Growing the vector can move its elements, so a TextureGroup pointer obtained earlier must not
  // be used after this call.
  g_groups.push_back(group);
  // Groups of load type 0 count as loaded from the start, whatever the passed group says.
  // UnloadGroup refuses to unload them.
  g_groups.back().loaded = group.loadType == 0;
  g_groups.back().fetched = false;
  g_groups.back().failed = false;
}
void TextureGroup_Clear() { g_groups.clear(); }
int TextureGroup_Count() { return static_cast<int>(g_groups.size()); }
TextureGroup* TextureGroup_Get(int index) {
  return index >= 0 && index < static_cast<int>(g_groups.size()) ? &g_groups[static_cast<size_t>(index)] : nullptr;
}

// outIndex is left untouched when no group has that name, so callers should test the returned
// pointer.
TextureGroup* TextureGroup_FindByName(const char* name, int* outIndex) {
  if (!name) return nullptr;
  for (size_t i = 0; i < g_groups.size(); ++i)
    if (g_groups[i].name == name) {
      if (outIndex) *outIndex = static_cast<int>(i);
      return &g_groups[i];
    }
  return nullptr;
}

TextureGroup* TextureGroup_FindByPage(int textureIndex) {
  for (TextureGroup& g : g_groups)
    if (std::find(g.pages.begin(), g.pages.end(), textureIndex) != g.pages.end()) return &g;
  return nullptr;
}

void TextureGroup_UpdateStatus(int group) {
  TextureGroup* g = TextureGroup_Get(group);
  if (!g) return;
  // Starts from the best case and lets the pages take it back. An empty group therefore ends up
  // loaded and fetched.
  g->loaded = g->fetched = true;
  g->failed = false;
  for (int32_t page : g->pages) {
    TextureEntry* e = Texture_GetEntry(page);
    if (!e) {
      g->loaded = g->fetched = false;
      return;
    }
    // Looked at before the texture, because a page that failed normally has none and the walk
    // stops at such a page.
    if (e->loadError != 0) g->failed = true;
    if (!e->texture || e->placeholder) {
      g->loaded = g->fetched = false;
      return;
    }
    if (!(e->texture->flags & kTextureResident)) g->fetched = false;
  }
}

// Returns 3 for fetched, 2 for loaded, 1 while a request is listed, 0 for not loaded, and -1 for
// an unknown group or a manager that is not initialised. Fetched is tested before the manager is,
// so that answer does not depend on Init.
int TextureGroup_GetStatus(int group) {
  TextureGroup* g = TextureGroup_Get(group);
  if (!g) return -1;
  if (g->fetched) return 3;
  Manager& m = M();
  if (!m.initialised) return -1;
  const int32_t id = TextureLoadManager::FindGroupRequest(group, false);
  if (id >= 0) return g->loaded ? 2 : (TextureLoadManager::HasGroupRequest(id) ? 1 : 0);
  return g->loaded ? 2 : 0;
}

void TextureGroup_DecodeAhead(int group) {
  const TextureGroup* g = TextureGroup_Get(group);
  if (!g) return;
  for (int32_t page : g->pages) {
    const TextureEntry* e = Texture_GetEntry(page);
    if (e && !e->placeholder) Texture_DecodeAhead(e->texture);
  }
}

// With the map {4, 7}, page 1 becomes 7 and page 2 stays as it is. The numbers are replaced in
// place, so a second run would map them again. It belongs before TextureGroup_AssignPages, which
// uses them as indices into the texture table.
void TextureGroup_RemapPages(const int32_t* pageToTexture, int pageCount) {
  for (TextureGroup& g : g_groups)
    for (int32_t& page : g.pages)
      if (page >= 0 && page < pageCount) page = pageToTexture[page];
}

void TextureGroup_AssignPages() {
  for (size_t i = 0; i < g_groups.size(); ++i)
    for (int32_t page : g_groups[i].pages)
      if (TextureEntry* e = page >= 0 && page < Texture_Count() ? Texture_GetEntry(page) : nullptr) {
        // If two groups list the same page, the later group wins.
        e->groupIndex = static_cast<int32_t>(i);
        // Internal pages are loaded by Texture_EnsureLoaded even while loading on demand is off.
        e->internal = g_groups[i].name == "__ZQ__";
      }
}

// ---------------------------------------------------------------- residency

bool Texture_EnsureLoaded(int index, bool countPending, bool force, bool synchronous, bool useGroups) {
  TextureEntry* e = Texture_GetEntry(index);
  if (!e) return false;
  Manager& m = M();
  bool resident = Resident(e);
  if (!force && !e->internal && !m.loadOnDemand) return countPending ? true : resident;
  const bool asynchronous = synchronous ? false : m.asynchronous;
  TextureGroup* g = useGroups ? TextureGroup_Get(e->groupIndex) : nullptr;
  // A page in a group of load type 1 brings in the whole group with one group request. Pages
  // outside such a group are requested one by one.
  if (g && g->loadType == 1) {
    if (g->loaded) {
      resident = true;
    } else if (TextureLoadManager::FindGroupRequest(e->groupIndex, true) < 0) {
      auto* r = new GroupRequest;
      r->id = NextId(m.nextGroupId);
      r->group = e->groupIndex;
      r->fetch = true;
      ProcessGroupRequest(r, asynchronous);
      resident = Resident(Texture_GetEntry(index));
      if (!asynchronous) delete r;
    }
  } else if (!resident) {
    // The search and the insertion happen under one lock, so two threads asking for the same page
    // cannot both queue it.
    MutexLock lock(m.mutex);
    if (FindPageRequestFor(index, true) < 0) {
      auto* r = new PageRequest;
      r->id = NextId(m.nextPageId);
      r->textureIndex = index;
      r->fetch = true;
      ProcessPageRequest(r, asynchronous);
      resident = Resident(Texture_GetEntry(index));
      if (!asynchronous) delete r;
    }
  }
  return countPending ? true : resident;
}

// ---------------------------------------------------------------- the manager

namespace TextureLoadManager {

void Init() {
  Manager& m = M();
  // A second call changes nothing, so the mutex and the decode host are set up once.
  if (m.initialised) return;
  Mutex_Create(&m.mutex, "TextureLoadMutex");
  m.initialised = true;
  // Decode jobs go to the job manager's workers.
  ImageDecodeHost host;
  host.consoleLine = [](const char* text) { Graphics_Log("%s", text); };
  host.submitTask = [](ImageDecodeTaskFn fn, void* arg, int64_t token) -> int64_t {
    // The job manager is looked up for each task, so it may be created after Init. Until then -1
    // is returned in place of a task id.
    if (!g_pJobManager) return -1;
    return g_pJobManager->SubmitTask(fn, 0, arg, static_cast<int32_t>(token), nullptr, 0, false);
  };
  ImageDecode_SetHost(host);
}

void Reset() {
  Manager& m = M();
  {
    // A worker reading or decoding for a request (a page, a sprite's image) may report at any
    // time, even after this returns: such requests are retired instead of freed.
    MutexLock lock(m.mutex);
    for (PageRequest* r : m.pages)
      if (PageOnWorker(r))
        m.retiredPages.push_back(r);
      else
        delete r;
    for (GroupRequest* r : m.groups) delete r;
    for (ImageLoadRequest* r : m.images)
      if (ImageOnWorker(r))
        m.retiredImages.push_back(r);
      else
        ImageLoadRequest_Free(r);
    m.pages.clear();
    m.groups.clear();
    m.images.clear();
    FreeSettledRetired();
    // Ids start again only when no late callback can carry an old one.
    if (m.retiredPages.empty() && m.retiredImages.empty()) m.nextPageId = m.nextImageId = 0;
  }
  m.loadOnDemand = true;
  m.debugView = false;
  m.asynchronous = true;
  m.fallbackSprite = -1;
  // Group ids can restart at once, because no worker callback carries one.
  m.nextGroupId = 0;
  m.hooks = ImageLoadHooks{};
}

void Shutdown() {
  Manager& m = M();
  if (!m.initialised) return;
  Reset();
  MutexLock lock(m.mutex);
  // No test for a working thread is made here, unlike in FreeSettledRetired, so reads and decodes
  // for these requests must have ended before this call. The mutex and the initialised flag stay,
  // and a later Init returns at once.
  for (PageRequest* r : m.retiredPages) delete r;
  for (ImageLoadRequest* r : m.retiredImages) ImageLoadRequest_Free(r);
  m.retiredPages.clear();
  m.retiredImages.clear();
  m.nextPageId = m.nextImageId = 0;
}

// Each listed request gets at most one transition per call. Pages go before groups, so a group
// request already sees the flags set by pages that finished in the same call. After an erase the
// index stays, since the next request has moved into that place.
void Update() {
  Manager& m = M();
  MutexLock lock(m.mutex);
  FreeSettledRetired();
  for (size_t i = 0; i < m.pages.size();) {
    PageRequest* r = m.pages[i];
    StepPage(r, true);
    if (r->state.load() == kPageFinished) {
      m.pages.erase(m.pages.begin() + static_cast<std::ptrdiff_t>(i));
      delete r;
    } else {
      ++i;
    }
  }
  for (size_t i = 0; i < m.images.size();) {
    ImageLoadRequest* r = m.images[i];
    CompleteRequest(r, true);
    if (__atomic_load_n(&r->state, __ATOMIC_SEQ_CST) == 11) {
      m.images.erase(m.images.begin() + static_cast<std::ptrdiff_t>(i));
      ImageLoadRequest_Free(r);
    } else {
      ++i;
    }
  }
  for (size_t i = 0; i < m.groups.size();) {
    GroupRequest* r = m.groups[i];
    StepGroup(r, true);
    if (r->state.load() == 4) {
      m.groups.erase(m.groups.begin() + static_cast<std::ptrdiff_t>(i));
      delete r;
    } else {
      ++i;
    }
  }
}

// True means that this call loaded the group synchronously. It is false for an unknown group, one
// already loaded, one with a matching request in the list, and for an asynchronous start.
bool LoadGroup(int group, bool fetch, bool asynchronous) {
  TextureGroup* g = TextureGroup_Get(group);
  if (!g) {
    Graphics_Log("TextureLoadManager::LoadGroup(): Texture group with index %d not found\n", group);
    return false;
  }
  if ((g->loaded && (!fetch || g->fetched)) || FindGroupRequest(group, fetch) >= 0) return false;
  Manager& m = M();
  auto* r = new GroupRequest;
  r->id = NextId(m.nextGroupId);
  r->group = group;
  r->fetch = fetch;
  ProcessGroupRequest(r, asynchronous);
  if (asynchronous) return false;
  delete r;
  return g->loaded && (!fetch || g->fetched);
}

bool UnloadGroup(int group) {
  TextureGroup* g = TextureGroup_Get(group);
  if (!g) {
    Graphics_Log("TextureLoadManager::UnloadGroup(): Texture group with index %d not found\n", group);
    return false;
  }
  if (g->loadType == 0) {
    Graphics_Log("TextureLoadManager::UnloadGroup(): Texture group %s is in WAD and can't be unloaded\n",
                 g->name.c_str());
    return false;
  }
  CancelGroup(group, true);
  // Drawing already batched may still refer to these textures, so it is flushed before they are
  // freed.
  if (auto flush = Graphics_Hooks().flushBatch) flush();
  for (int32_t page : g->pages)
    if (Texture_GetEntry(page)) Texture_Free(page);
  // With its textures gone the group must stop counting as loaded, or LoadGroup would refuse to
  // load it again.
  TextureGroup_UpdateStatus(group);
  return true;
}

int32_t FindGroupRequest(int group, bool fetch) {
  Manager& m = M();
  MutexLock lock(m.mutex);
  for (GroupRequest* r : m.groups)
    if (r->group == group && (!fetch || r->fetch == fetch)) return r->id;
  return -1;
}

bool HasGroupRequest(int32_t id) {
  MutexLock lock(M().mutex);
  return FindById(M().groups, id) != nullptr;
}

bool HasPageRequest(int32_t id) {
  MutexLock lock(M().mutex);
  return FindPage(id) != nullptr;
}

// Cancelling just sets flags. A page request acts on its flag at its next step, and one in
// kPageReading or kPageDecoding first waits for its callback.
void CancelGroup(int group, bool withPages) {
  Manager& m = M();
  MutexLock lock(m.mutex);
  const TextureGroup* g = TextureGroup_Get(group);
  for (GroupRequest* r : m.groups) {
    if (r->group != group) continue;
    r->cancelled = true;
    if (withPages && g)
      for (PageRequest* p : m.pages)
        if (std::find(g->pages.begin(), g->pages.end(), p->textureIndex) != g->pages.end()) p->cancelled = true;
  }
}

void CancelPage(int textureIndex, bool withGroup) {
  Manager& m = M();
  MutexLock lock(m.mutex);
  for (PageRequest* p : m.pages) {
    if (p->textureIndex != textureIndex) continue;
    p->cancelled = true;
    const TextureEntry* e = withGroup ? Texture_GetEntry(p->textureIndex) : nullptr;
    if (e)
      for (GroupRequest* r : m.groups)
        if (r->group == e->groupIndex) r->cancelled = true;
  }
}

int PageRequestCount() {
  MutexLock lock(M().mutex);
  return static_cast<int>(M().pages.size());
}
int GroupRequestCount() {
  MutexLock lock(M().mutex);
  return static_cast<int>(M().groups.size());
}
int ImageRequestCount() {
  MutexLock lock(M().mutex);
  return static_cast<int>(M().images.size());
}

// Takes over data in every case: it is either stored in the request or freed here. A retired
// request leaves kPageReading too, which is what allows FreeSettledRetired to delete it.
void OnFileRead(uint8_t* data, int32_t size, int32_t requestId) {
  MutexLock lock(M().mutex);
  PageRequest* r = FindPageForWorker(requestId);
  if (!r || r->state.load() != kPageReading) {
    if (data) MemFree(data);
    return;
  }
  if (!data || size <= 0) {
    if (data) MemFree(data);
    r->state.exchange(kPageReadFailed);
    return;
  }
  // Data and size are stored before the state that announces them, so whoever sees the new state
  // also finds the buffer.
  r->data.exchange(data);
  r->size.exchange(size);
  r->state.exchange(r->fetch ? kPageDecode : kPageCreate);
}

void OnImageDecoded(void* pixels, int width, int height, int32_t requestId) {
  MutexLock lock(M().mutex);
  PageRequest* r = FindPageForWorker(requestId);
  if (!r || r->state.load() != kPageDecoding) {
    if (pixels) MemFree(pixels);
    return;
  }
  // A null result is a failed decode and ends the request with a load error on the entry, without
  // trying kPageCreate.
  if (!pixels) {
    r->state.exchange(kPageDecodeFailed);
    return;
  }
  r->pixels.exchange(pixels);
  r->width.exchange(width);
  r->height.exchange(height);
  r->state.exchange(kPageDecoded);
}

void SetLoadOnDemand(bool on) { M().loadOnDemand = on; }
bool LoadOnDemand() { return M().loadOnDemand; }
void SetDebugView(bool on) { M().debugView = on; }
bool DebugView() { return M().debugView; }
void SetAsynchronous(bool on) { M().asynchronous = on; }
bool Asynchronous() { return M().asynchronous; }
void SetFallbackSprite(int sprite) { M().fallbackSprite = sprite; }
int FallbackSprite() { return M().fallbackSprite; }
void SetImageLoadHooks(const ImageLoadHooks& hooks) { M().hooks = hooks; }

ImageLoadRequest* InitRequest(ImageLoadRequest* r, const char* fileName, int sprite, int frameCount, int32_t v1,
                              int32_t v2, int32_t v3, uint8_t flagByte) {
  if (!r) return nullptr;
  *r = ImageLoadRequest{};
  r->id = NextId(M().nextImageId);
  r->sprite = sprite;
  r->frameCount = frameCount < 0 ? 0 : frameCount;
  r->values[0] = v1;
  r->values[1] = v2;
  r->values[2] = v3;
  r->flagByte = flagByte;
  r->fileName = fileName ? fileName : "";
  return r;
}

// The lock ends on return. A caller that goes on using the request should hold the mutex around
// both, as ImageFileDecoded does.
ImageLoadRequest* FindRequest(int32_t id) {
  MutexLock lock(M().mutex);
  ImageLoadRequest* r = FindById(M().images, id);
  return r ? r : FindById(M().retiredImages, id);
}

// The flag is noticed in states 2, 4 and 6 and leads to state 8, which posts status -2. A
// cancelled request goes through state 9 and posts no event.
void AbandonImageRequest(int sprite) {
  Manager& m = M();
  MutexLock lock(m.mutex);
  for (ImageLoadRequest* r : m.images)
    if (r->sprite == sprite) r->abandoned = true;
}

void Lock() {
  // Before Init there is no mutex and the call does nothing. Each Lock needs its own Unlock.
  if (M().mutex) Mutex_Lock(M().mutex);
}
void Unlock() {
  if (M().mutex) Mutex_Unlock(M().mutex);
}

void SetRequestState(ImageLoadRequest* r, int32_t state) {
  MutexLock lock(M().mutex);
  if (r) __atomic_exchange_n(&r->state, state, __ATOMIC_SEQ_CST);
}

// Does one transition and returns true when the request has reached 11, at which point Update
// frees it. States 1, 3 and 5 have no case: the request rests there until its state is set from
// elsewhere, for example through SetRequestState.
bool CompleteRequest(ImageLoadRequest* r, bool /*asynchronous*/) {
  Manager& m = M();
  MutexLock lock(m.mutex);
  auto set = [r](int32_t s) { __atomic_exchange_n(&r->state, s, __ATOMIC_SEQ_CST); };
  const bool noWork = !r->skeleton || r->files.empty();
  switch (__atomic_load_n(&r->state, __ATOMIC_SEQ_CST)) {
    case 0:
      set(1);
      m.images.push_back(r);
      return false;
    case 2:
      if (r->cancelled) return set(9), false;
      if (r->abandoned) return set(8), false;
      if (noWork) return set(12), false;
      StartImageReads(r);
      set(3);
      // State 3 is already set when the hook runs, so a wait that ends quickly can move the
      // request on without being overwritten. A missing or refusing hook turns into state 13.
      if (!m.hooks.submitWaitForReads || !m.hooks.submitWaitForReads(r)) set(13);
      return false;
    case 4: {
      if (r->cancelled) return set(9), false;
      if (r->abandoned) return set(8), false;
      if (noWork) return set(12), false;
      int32_t token = -1;
      if (g_pJobManager) token = g_pJobManager->CreateToken();
      for (size_t i = 0; i < r->fileData.size(); ++i) {
        const int kind = DecoderFor(r->fileData[i], r->fileSizes[i]);
        // A file that was not read or has an unknown format gets no job, and its pixels stay null.
        if (kind >= 0)
          SubmitDecode(kind, r->fileData[i], r->fileSizes[i],
                       (static_cast<int64_t>(r->id) << 32) | static_cast<int64_t>(i), ImageFileDecoded, token);
      }
      if (g_pJobManager && token >= 0) g_pJobManager->ReleaseTaskToken(token);
      set(5);
      if (!m.hooks.submitWaitForDecodes || !m.hooks.submitWaitForDecodes(r, token)) set(14);
      return false;
    }
    case 6:
      if (r->cancelled) return set(9), false;
      if (r->abandoned) return set(8), false;
      if (!m.hooks.spriteExists || !m.hooks.spriteExists(r->sprite)) return set(12), false;
      set(m.hooks.buildSprite && m.hooks.buildSprite(r) ? 7 : 15);
      return false;
    case 7:
      PostImageEvent(r, 0);
      // Tells ImageLoadRequest_Free to leave data and fileData alone. It must be set before state
      // 11, after which Update frees the request.
      r->handedOver = true;
      set(11);
      return true;
    case 8:
      PostImageEvent(r, -2);
      set(11);
      return true;
    case 9:
    case 10:
      set(11);
      return true;
    case 12:
    case 13:
    case 14:
    case 15: {
      const int32_t s = __atomic_load_n(&r->state, __ATOMIC_SEQ_CST);
      // State 12 posts -3, 13 posts -4, 14 posts -5 and 15 posts -6. The request then goes through
      // state 10 to 11, so the event is posted once.
      PostImageEvent(r, -3 - (s - 12));
      set(10);
      return false;
    }
    default: return false;
  }
}

}  // namespace TextureLoadManager

void ImageLoadRequest_Free(ImageLoadRequest* r) {
  if (!r) return;
  // After a successful build data and fileData are no longer the request's to free. The decoded
  // pixels and the two texts are freed in either case.
  if (!r->handedOver) {
    if (r->data) MemFree(r->data);
    for (uint8_t* d : r->fileData)
      if (d) MemFree(d);
  }
  for (void* p : r->pixels)
    if (p) MemFree(p);
  if (r->atlasText) MemFree(r->atlasText);
  if (r->jsonText) MemFree(r->jsonText);
  if (r->skeleton && r->freeSkeleton) r->freeSkeleton(r->skeleton);
  delete r;
}

void Texture_FreeEverything() {
  // Requests go first, so that none can create a texture again after Texture_FreeAll. The groups
  // go last.
  TextureLoadManager::Reset();
  Texture_FreeAll();
  TPE_UnregisterAll();
  EmbeddedImage_SetTable(nullptr, 0);
  TextureGroup_Clear();
}

// ---------------------------------------------------------------- debug lines

void Texture_SetDebugLevel(int level) { g_debugLevel = level; }
int Texture_GetDebugLevel() { return g_debugLevel; }

namespace {
// Level 0 logs nothing, level 1 logs pages that belong to a group, and higher levels log pages
// without one as well.
void LogResidency(const char* what, int index, int width, int height) {
  if (g_debugLevel == 0 || index < 0) return;
  if (const TextureGroup* g = TextureGroup_FindByPage(index))
    Graphics_Log("Texture %s - Group: \"%s\", Texture ID: %d, Width: %d, Height %d\n", what, g->name.c_str(), index,
                 width, height);
  else if (g_debugLevel > 1)
    Graphics_Log("Texture %s - Group: None, Texture ID: %d, Width: %d, Height %d\n", what, index, width, height);
}
}  // namespace

void Texture_LogFlushed(int textureIndex, int width, int height) {
  LogResidency("flushed", textureIndex, width, height);
}
void Texture_LogUnpacked(int textureIndex, int width, int height) {
  LogResidency("unpacked", textureIndex, width, height);
}
