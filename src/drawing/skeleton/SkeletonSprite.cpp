// Skeletal sprite data: loading from the game data and from files, page textures, name lists.
#include "drawing/skeleton/SkeletonSprite.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <string>

#include "datafile/Format.h"
#include "drawing/sprites/CSprite.h"
#include "drawing/skeleton/Skeleton.h"
#include "graphics/texture/TextureTable.h"
#include "library/buffer/BufferFiles.h"
#include "library/ds/CDS_List.h"
#include "library/ds/CDS_Map.h"
#include "library/ds/DS_Registry.h"
#include "runtime/memory/MemoryManager.h"
#include "runtime/values/RValue.h"
#include "script/ScriptCall.h"

namespace {

SkeletonHost g_host;
std::string g_lastError;

// Pages of the sprite being read from the game data, handed out one per atlas page.
struct PendingPage {
  TPE* tpe;
  uint32_t width, height, unused;
};
// Grows but never shrinks: g_pendingCount, not the vector's size, says how many entries belong to
// the current load.
std::vector<PendingPage> g_pending;
size_t g_pendingCount = 0, g_pendingCursor = 0;
thread_local bool g_disposing = false;  // a worker disposes the records of failed parses

bool g_fromGameData = false;  // pages come from the pending table only, never from files

// A page name that stays inside the atlas's directory.
bool SafePageName(const std::string& name) {
  // Refuses an empty name, a leading slash or backslash, a colon, and two dots in a row:
  // "pages/hero.png" passes, "../hero.png" and "a..b.png" do not.
  return !name.empty() && name[0] != '/' && name[0] != '\\' && name.find("..") == std::string::npos &&
         name.find(':') == std::string::npos;
}

// Called for an atlas page as the atlas is created, with three sources tried in order: the list
// for later loading, the pending table, then image files. A page for which none yields an image
// gets no texture record.
void CreatePageTexture(spAtlasPage* page, const char* path) {
  // Asynchronous loads (on a worker): the page image is read later.
  if (auto* async = static_cast<SkeletonAsyncPages*>(page->atlas ? page->atlas->rendererObject : nullptr)) {
    if (!SafePageName(page->name)) return;
    // Both lists grow together, so the path and the page at one index belong to each other.
    async->paths.emplace_back(path);
    async->pages.push_back(page);
    return;
  }
  if (g_fromGameData && g_pendingCount == 0) return;
  if (g_pendingCount > 0) {
    // With two entries and three atlas pages the cursor goes 0, 1, 1. The entry's size replaces
    // the one the page had.
    const PendingPage& p = g_pending[g_pendingCursor];
    page->rendererObject = new SkeletonPageTexture{p.tpe, -1, false};
    page->width = int(p.width), page->height = int(p.height);
    if (g_pendingCursor + 1 < g_pendingCount) ++g_pendingCursor;  // extra pages reuse the last entry
    return;
  }
  // From files: the page image next to the atlas, save area first.
  if (!SafePageName(page->name)) return;
  int32_t size = 0;
  uint8_t* data = BufferFile_ReadSave(path, &size);
  if (!data) data = BufferFile_ReadBundle(path, &size);
  if (!data) data = BufferFile_ReadWhole(path, &size);
  if (!data) return;
  const int texture = size > 0 ? Texture_AddFromImageData(data, size_t(size)) : -1;
  MemFree(data);
  if (texture < 0) return;
  page->rendererObject = new SkeletonPageTexture{nullptr, texture, false};
  if (const TextureEntry* e = Texture_GetEntry(texture)) page->width = e->width, page->height = e->height;
}

void DisposePageTexture(spAtlasPage* page) {
  // g_disposing is set only by ~CSkeletonSprite; an atlas disposed elsewhere leaves its page
  // records alone.
  if (!g_disposing || !page->rendererObject) return;
  auto* r = static_cast<SkeletonPageTexture*>(page->rendererObject);
  // Pages from the pending table hold texture -1 and borrowed textures belong elsewhere, so for
  // both just the record is deleted.
  if (r->texture != -1 && !r->borrowed) Texture_Free(r->texture);
  delete r;
  page->rendererObject = nullptr;
}

struct HooksInstalled {
  HooksInstalled() { spAtlas_setTextureHooks(CreatePageTexture, DisposePageTexture); }
};
// The function-local static registers the hooks on the first call, and once even when several
// threads arrive together.
void InstallHooks() { static HooksInstalled once; }

void AddString(int32_t list, const std::string& text) {
  CDS_List* l = DsList_Get(list);
  if (!l) return;
  RValue v;
  RValue_ConstructString(&v, text.c_str());
  l->Add(&v);
  RValue_Destroy(&v);
}

void AddReal(int32_t list, double d) {
  CDS_List* l = DsList_Get(list);
  if (!l) return;
  RValue v;
  RValue_SetReal(&v, d);
  l->Add(&v);
}

}  // namespace

void Skeleton_InstallPageHooks() { InstallHooks(); }

void Skeleton_SetHost(const SkeletonHost& host) { g_host = host; }
const SkeletonHost& Skeleton_GetHost() { return g_host; }

// Works in place with a running key that depends on the seed and the position, not on the text, so
// a text must be decoded from its start. A key of 5 is followed by 5 * 6 = 30, then by 30 * 31 =
// 930, which wraps to 162; a byte of 3 under key 5 becomes 254.
void Skeleton_Unscramble(uint8_t* text, size_t length) {
  uint8_t k = DataFile::Sprt::kSkeletonKeySeed;
  for (size_t i = 0; i < length; ++i) {
    text[i] = uint8_t(text[i] - k);
    k = uint8_t(k * (k + 1));
  }
}

const char* CSkeletonSprite::LastError() { return g_lastError.c_str(); }

CSkeletonSprite::~CSkeletonSprite() {
  // The atlas goes last because the json reader and the skeleton data were built on it.
  // g_disposing is raised just around that call, so that DisposePageTexture releases the page
  // textures.
  spSkeletonData_dispose(m_data);
  spSkeletonJson_dispose(m_json);
  spSkeletonClipping_dispose(m_clipper);
  InstallHooks();
  g_disposing = true;
  spAtlas_dispose(m_atlas);
  g_disposing = false;
}

// Both texts unscrambled in copies: the loaded file stays as it was read.
bool CSkeletonSprite::ReadTexts(const char* json, const char* atlas, size_t atlasLength, const char* dir) {
  InstallHooks();
  // The atlas must exist first, as the json reader is created from it. The json text has to end in
  // a null byte, while the atlas text comes with its length. After a failure, whatever was already
  // built stays in the members for the destructor.
  m_atlas = spAtlas_create(atlas, int(atlasLength), dir, nullptr);
  if (!m_atlas) {
    g_lastError = spAtlas_lastError();
    return false;
  }
  m_json = spSkeletonJson_create(m_atlas);
  m_data = spSkeletonJson_readSkeletonData(m_json, json);
  if (!m_data) g_lastError = m_json->error;
  return m_data != nullptr;
}

namespace {
CSkeletonSprite* LoadScrambled(CSkeletonSprite* record, const uint8_t* data, uint32_t jsonLength,
                               uint32_t atlasLength) {
  std::string json(reinterpret_cast<const char*>(data), jsonLength);
  std::string atlas(reinterpret_cast<const char*>(data) + jsonLength, atlasLength);
  Skeleton_Unscramble(reinterpret_cast<uint8_t*>(json.data()), json.size());
  Skeleton_Unscramble(reinterpret_cast<uint8_t*>(atlas.data()), atlas.size());
  // The destructor resets the pending state on every way out of the function, so a later load from
  // files cannot pick up this sprite's entries. The result of ReadTexts is not passed on: the
  // caller gets the record back after a failed parse too.
  struct Done {
    Done() { g_fromGameData = true; }
    ~Done() { g_pendingCount = 0, g_pendingCursor = 0, g_fromGameData = false; }
  } done;
  record->ReadTexts(json.c_str(), atlas.data(), atlas.size(), "");
  return record;
}
}  // namespace

CSkeletonSprite* CSkeletonSprite::LoadFromData(CSkeletonSprite* record, const uint8_t* data, uint32_t jsonLength,
                                               uint32_t atlasLength, uint32_t, uint32_t pageWidth,
                                               uint32_t pageHeight) {
  if (g_pending.empty()) g_pending.resize(1);
  // The single entry carries a size but no tpe, so right after loading GetAtlasPageTexture gives
  // -1 for such a page.
  g_pending[0] = {nullptr, pageWidth, pageHeight, 0};
  g_pendingCount = 1, g_pendingCursor = 0;
  return LoadScrambled(record, data, jsonLength, atlasLength);
}

CSkeletonSprite* CSkeletonSprite::LoadFromDataPages(CSkeletonSprite* record, const uint8_t* data,
                                                    uint32_t jsonLength, uint32_t atlasLength, uint32_t count,
                                                    const uint32_t* pages, const CSprite* sprite) {
  if (g_pending.size() < count) g_pending.resize(count);
  // The array holds three numbers per page, so page 2 reads indexes 6, 7 and 8; the first two are
  // width and height. Pages beyond the sprite's frames get a null tpe. A count of 0 makes
  // CreatePageTexture skip every page.
  for (uint32_t i = 0; i < count; ++i)
    g_pending[i] = {i < sprite->m_frames.size() ? sprite->m_frames[i] : nullptr, pages[3 * i], pages[3 * i + 1],
                    pages[3 * i + 2]};
  g_pendingCount = count, g_pendingCursor = 0;
  return LoadScrambled(record, data, jsonLength, atlasLength);
}

bool CSkeletonSprite::LoadFromFile(const char* path, int32_t requestId) {
  const std::string p = path ? path : "";
  // Splits at the last separator and at the last dot behind it: "a.b/hero.json" gives "a.b/" and
  // "hero". In "a.b/hero" the last dot lies in the directory, so the name stays whole.
  const size_t dot = p.rfind('.');
  const size_t sep = p.find_last_of("\\/");
  const size_t nameStart = sep == std::string::npos ? 0 : sep + 1;
  const std::string directory = p.substr(0, nameStart);
  const std::string base = p.substr(nameStart, dot == std::string::npos || dot < nameStart ? std::string::npos
                                                                                           : dot - nameStart);
  g_pendingCount = 0;
  // A request id of 0 or more selects the asynchronous load; a negative one loads before
  // returning.
  if (requestId >= 0) return LoadFilesAsync(base.c_str(), directory.c_str(), requestId);
  return LoadFiles(base.c_str(), directory.c_str());
}

bool CSkeletonSprite::LoadFiles(const char* base, const char* directory) {
  // Save area, bundle, then the path as the caller resolved it.
  auto read = [](const std::string& name, int32_t* size) {
    uint8_t* d = BufferFile_ReadSave(name.c_str(), size);
    if (!d) d = BufferFile_ReadBundle(name.c_str(), size);
    return d ? d : BufferFile_ReadWhole(name.c_str(), size);
  };
  int32_t atlasSize = 0, jsonSize = 0;
  // Both files are read before either is checked; whichever arrived is freed at the end, so one
  // missing file just makes the load return false.
  uint8_t* atlas = read(std::string(directory) + base + ".atlas", &atlasSize);
  uint8_t* json = read(std::string(directory) + base + ".json", &jsonSize);
  bool ok = false;
  if (atlas && json) {
    InstallHooks();
    g_pendingCount = 0;
    m_atlas = spAtlas_create(reinterpret_cast<const char*>(atlas), atlasSize, directory, nullptr);
    if (m_atlas) {
      if (!m_atlas->regions.empty()) {
        const spAtlasRegion& r = *m_atlas->regions[0];
        DebugConsolePrintf("First region name: %s, x: %d, y: %d\n", r.name.c_str(), r.x, r.y);
      }
      const spAtlasPage& pg = *m_atlas->pages[0];
      DebugConsolePrintf("First page name: %s, size: %d, %d\n", pg.name.c_str(), pg.width, pg.height);
      m_json = spSkeletonJson_create(m_atlas);
      m_data = spSkeletonJson_readSkeletonData(m_json, reinterpret_cast<const char*>(json));
      if (m_data) {
        DebugConsolePrintf("Default skin name: %s\n", m_data->defaultSkin ? m_data->defaultSkin->name.c_str() : "");
        ok = true;
      } else {
        DebugConsolePrintf("Error: %s\n", m_json->error.c_str());
      }
    } else {
      DebugConsolePrintf("Error: %s\n", spAtlas_lastError());
    }
  }
  if (atlas) MemFree(atlas);
  if (json) MemFree(json);
  return ok;
}

int32_t CSkeletonSprite::GetAtlasPageCount() const { return m_atlas ? int32_t(m_atlas->pages.size()) : 0; }

int32_t CSkeletonSprite::GetAtlasPageTexture(int32_t n) const {
  if (!m_atlas || m_atlas->pages.empty()) return -1;
  // Page numbers outside the atlas fall back to page 0; -1 is kept for no atlas, no pages or a
  // page without a texture.
  if (n <= 0 || size_t(n) >= m_atlas->pages.size()) n = 0;
  const auto* r = static_cast<const SkeletonPageTexture*>(m_atlas->pages[size_t(n)]->rendererObject);
  if (!r) return -1;
  return r->tpe ? r->tpe->texture : r->texture;
}

namespace {
template <typename T>
void AddNames(int32_t list, const std::vector<std::unique_ptr<T>>& items) {
  for (const auto& item : items) AddString(list, item->name);
}
}  // namespace

void CSkeletonSprite::GetAnimationNames(int32_t list) const {
  if (m_data) AddNames(list, m_data->animations);
}
void CSkeletonSprite::GetSkinNames(int32_t list) const {
  if (m_data) AddNames(list, m_data->skins);
}
void CSkeletonSprite::GetBoneNames(int32_t list) const {
  if (m_data) AddNames(list, m_data->bones);
}
void CSkeletonSprite::GetSlotNames(int32_t list) const {
  if (m_data) AddNames(list, m_data->slots);
}

void CSkeletonSprite::GetSlotData(int32_t list) const {
  // The list is tested first so that no map is created that nothing would hold. A slot yields one
  // map, whose id goes into the list as a number.
  if (!m_data || !DsList_Get(list)) return;
  for (const auto& s : m_data->slots) {
    const int32_t map = DsMap_CreateFromPairs(3, "name", 0.0, s->name.c_str(), "bone", 0.0, s->boneData->name.c_str(),
                                              "attachment", 0.0,
                                              s->attachmentName.empty() ? "(none)" : s->attachmentName.c_str());
    AddReal(list, map);
  }
}

std::vector<std::string> CSkeletonSprite::GetSlotAttachmentNames(const char* slot) const {
  // The set keeps one of each name, so an attachment name found in two skins is returned once. An
  // unknown slot gives an empty result.
  std::set<std::string> names;  // byte-wise order
  const spSlotData* sd = m_data ? spSkeletonData_findSlot(m_data, slot) : nullptr;
  if (sd)
    for (const auto& skin : m_data->skins)
      for (const auto& e : skin->entries)
        if (e.slotIndex == sd->index) names.insert(e.name);
  return {names.begin(), names.end()};
}

void Skeleton_AddStringToList(int32_t list, const std::string& text) { AddString(list, text); }
void Skeleton_AddRealToList(int32_t list, double value) { AddReal(list, value); }
