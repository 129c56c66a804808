#pragma once
// Texture groups (TGIN) and the texture-load manager: page requests, group requests and image
// load requests, each a small state machine the main thread advances once per frame while
// job-manager workers read files and decode images and report back through callbacks.
// Request lists and callbacks are guarded by "TextureLoadMutex"; texture entries and device
// textures change only on the main thread.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct TextureGroup {
  std::string name;
  std::string directory;
  std::string extension;  // with its dot
  int32_t loadType = 0;   // 0 in the data file, 1 whole group on first need, else page by page
  bool loaded = false;
  bool fetched = false;
  bool failed = false;
  std::vector<int32_t> pages;  // texture indices (TXTR page numbers until remapped)
  std::vector<int32_t> sprites, fonts, tilesets;
};

// The group table.
void TextureGroup_Add(const TextureGroup& group);
void TextureGroup_Clear();
int TextureGroup_Count();
TextureGroup* TextureGroup_Get(int index);
TextureGroup* TextureGroup_FindByName(const char* name, int* outIndex);
TextureGroup* TextureGroup_FindByPage(int textureIndex);
int TextureGroup_GetStatus(int group);
// Decodes the group's pages on workers for their next upload (Texture_DecodeAhead): asked
// for before a scene that draws them, so that its first frame does not wait for them.
void TextureGroup_DecodeAhead(int group);
void TextureGroup_UpdateStatus(int group);
// After TXTR: page numbers become texture indices, and each page learns its group.
void TextureGroup_RemapPages(const int32_t* pageToTexture, int pageCount);
void TextureGroup_AssignPages();

// Whether the entry's page is resident (or, with countPending, just valid), queueing or
// running its load as asked.
bool Texture_EnsureLoaded(int index, bool countPending, bool force, bool synchronous, bool useGroups);

struct ImageLoadRequest;

// Hooks of the sprite module for image load requests. Each may be null.
struct ImageLoadHooks {
  bool (*spriteExists)(int sprite) = nullptr;
  // State 2: the read callback for the request's files; it stores data and moves the state.
  void (*onFileRead)(uint8_t* data, int32_t size, void* value) = nullptr;
  // Jobs waiting for the reads (state 3) and the decodes (state 5); false when not submitted.
  bool (*submitWaitForReads)(ImageLoadRequest* request) = nullptr;
  bool (*submitWaitForDecodes)(ImageLoadRequest* request, int32_t token) = nullptr;
  // State 6: builds the sprite's frames from the decoded images.
  bool (*buildSprite)(ImageLoadRequest* request) = nullptr;
};

struct ImageLoadRequest {
  int32_t id = 0;
  int32_t sprite = -1;
  int32_t frameCount = 0;
  int32_t values[3] = {};
  uint8_t flagByte = 0;
  std::string fileName;
  uint8_t* data = nullptr;  // downloaded data (MemFree)
  int32_t size = 0;
  int32_t httpStatus = 200;
  std::vector<std::string> files;
  std::vector<uint8_t*> fileData;  // MemFree
  std::vector<int32_t> fileSizes;
  std::vector<void*> pixels;  // MemFree
  std::vector<int> widths, heights;
  void* skeleton = nullptr;  // the sprite module's object
  // Skeleton loads: the atlas directory, the atlas and skeleton texts (MemFree), the atlas
  // pages whose images `files` names, and what frees `skeleton` when the request goes.
  std::string directory;
  uint8_t* atlasText = nullptr;
  int32_t atlasSize = 0;
  uint8_t* jsonText = nullptr;
  int32_t jsonSize = 0;
  std::vector<void*> pages;
  void (*freeSkeleton)(void* skeleton) = nullptr;
  int64_t jobId = -1;
  int32_t pendingReads = 0;
  int32_t state = 0;  // atomic
  bool cancelled = false, abandoned = false, handedOver = false;
};
void ImageLoadRequest_Free(ImageLoadRequest* request);

namespace TextureLoadManager {
void Init();
// Forgets every request, group and setting (game end and tests).
void Reset();
// Reset, and then frees the requests a worker was still on: only once no worker can report
// any more (the job manager is gone), so that a game ending mid-load leaves nothing behind.
void Shutdown();
void Update();
bool LoadGroup(int group, bool fetch, bool asynchronous);
bool UnloadGroup(int group);
int32_t FindGroupRequest(int group, bool fetch);
// Whether a group request with that id is still queued.
bool HasGroupRequest(int32_t id);
bool HasPageRequest(int32_t id);
void CancelGroup(int group, bool withPages);
void CancelPage(int textureIndex, bool withGroup);
int PageRequestCount();
int GroupRequestCount();
int ImageRequestCount();
// The worker callbacks.
void OnFileRead(uint8_t* data, int32_t size, int32_t requestId);
void OnImageDecoded(void* pixels, int width, int height, int32_t requestId);

// Settings: load on demand, debug view, asynchronous loading, fallback sprite.
void SetLoadOnDemand(bool on);
bool LoadOnDemand();
void SetDebugView(bool on);
bool DebugView();
void SetAsynchronous(bool on);
bool Asynchronous();
void SetFallbackSprite(int sprite);
int FallbackSprite();

// Image load requests.
ImageLoadRequest* InitRequest(ImageLoadRequest* request, const char* fileName, int sprite, int frameCount,
                              int32_t v1, int32_t v2, int32_t v3, uint8_t flagByte);
bool CompleteRequest(ImageLoadRequest* request, bool asynchronous);
ImageLoadRequest* FindRequest(int32_t id);
void AbandonImageRequest(int sprite);
// Sets a request's state under the manager's mutex (the sprite module's callbacks).
void SetRequestState(ImageLoadRequest* request, int32_t state);
// The manager's mutex ("TextureLoadMutex", recursive), for callbacks that find a request and
// then change several of its fields.
void Lock();
void Unlock();
void SetImageLoadHooks(const ImageLoadHooks& hooks);
}  // namespace TextureLoadManager

// Game end (and tests): queued loads, the texture table, known page entries, embedded images
// and groups are all let go.
void Texture_FreeEverything();

// Texture debug lines, printed while the texture debug level is not 0.
void Texture_SetDebugLevel(int level);
int Texture_GetDebugLevel();
void Texture_LogFlushed(int textureIndex, int width, int height);
void Texture_LogUnpacked(int textureIndex, int width, int height);
