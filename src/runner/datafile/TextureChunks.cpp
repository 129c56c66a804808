/*
 * Reads the texture chunks of a loaded game file into the texture table, the page entries, the
 * texture groups and the embedded images. TPAG collects pointers to records inside the file image,
 * and TXTR later rewrites their page numbers to texture table indices. The lists here carry that
 * state from one loader to the next, so TPAG has to run before TXTR and EMBI, and TGIN before
 * TXTR, which remaps the groups. A loader returns false to refuse the file.
 */
#include "runner/datafile/TextureChunks.h"

#include "datafile/Format.h"
#include "graphics/texture/DeviceTexture.h"
#include "graphics/texture/TextureLoadManager.h"
#include "graphics/texture/TextureTable.h"
#include "runner/datafile/DataFileInternal.h"

#include <unordered_map>

namespace {
// TPAG records by file offset, in chunk order.
std::vector<TPE*> g_tpag;
// Offsets found elsewhere in the file are looked up here, so only a record listed by TPAG is ever
// taken for a page entry.
std::unordered_map<uint32_t, TPE*> g_tpagByOffset;
// Indexed by TXTR page number; -1 until the page has been added.
std::vector<int32_t> g_pageMap;
std::vector<EmbeddedImage> g_embedded;

// A list of u32 indices at a file offset (0: empty).
bool ReadList(CChunkReader& chunk, uint32_t offset, std::vector<int32_t>& out) {
  out.clear();
  if (offset == 0) return true;
  CChunkReader list = chunk.At(offset);
  const uint32_t n = list.U32(0);
  // Checked before the reserve, so a corrupt count cannot ask for a huge allocation.
  if (!list.Fits(4, n, 4)) return false;
  out.reserve(n);
  for (uint32_t i = 0; i < n; ++i) out.push_back(list.I32(4 + 4 * size_t(i)));
  return !chunk.Failed();
}
}  // namespace

void Texture_RegisterChunkLoaders() {
  DataFile_RegisterChunkLoader(DataFile::Tag::TPAG, TPAG_Load);
  DataFile_RegisterChunkLoader(DataFile::Tag::TGIN, TGIN_Load);
  DataFile_RegisterChunkLoader(DataFile::Tag::TXTR, TXTR_Load);
  DataFile_RegisterChunkLoader(DataFile::Tag::EMBI, EMBI_Load);
}

bool TPAG_Load(CChunkReader& chunk, LoadedGameData&) {
  using namespace DataFile::Tpag;
  // Pointers from an earlier load refer to that load's image and must not survive into this one.
  g_tpag.clear();
  g_tpagByOffset.clear();
  TPE_UnregisterAll();
  const uint32_t n = chunk.U32(kOffCount);
  if (!chunk.Fits(kOffTable, n, 4)) return false;
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t offset = chunk.U32(kOffTable + 4 * size_t(i));
    // The record is used in place as a TPE, which has 16-bit fields, so an odd address would be
    // misaligned.
    if (offset % 2) return chunk.Fail(kOffTable + 4 * size_t(i), "page entry %u is not 2-byte aligned", i);
    uint8_t* bytes = chunk.At(offset).Bytes(0, kRecordSize);
    if (!bytes) return false;
    // No copy is made: the image must stay in memory as long as the entries are used, and a write
    // to tpe changes the image.
    TPE* tpe = reinterpret_cast<TPE*>(bytes);
    g_tpag.push_back(tpe);
    g_tpagByOffset[offset] = tpe;
    TPE_Register(tpe);
  }
  return true;
}

bool TGIN_Load(CChunkReader& chunk, LoadedGameData&) {
  using namespace DataFile::Tgin;
  TextureGroup_Clear();
  // Groups of these versions are not read. The group table stays empty and the load goes on.
  if (chunk.U32(kOffVersion) >= 2) return true;
  const uint32_t n = chunk.U32(kOffCount);
  if (!chunk.Fits(kOffTable, n, 4)) return false;
  for (uint32_t i = 0; i < n; ++i) {
    CChunkReader rec = chunk.At(chunk.U32(kOffTable + 4 * size_t(i)));
    TextureGroup g;
    const char* name = rec.String(kGroupName);
    const char* dir = rec.String(kGroupDirectory);
    const char* ext = rec.String(kGroupExtension);
    g.name = name ? name : "";
    g.directory = dir ? dir : "";
    g.extension = ext ? ext : "";
    g.loadType = rec.I32(kGroupLoadType);
    // In the order of the four list offsets in the record: l = 2 reads the word 8 bytes after
    // kGroupLists and fills the fonts.
    std::vector<int32_t>* lists[4] = {&g.pages, &g.sprites, &g.fonts, &g.tilesets};
    for (size_t l = 0; l < 4; ++l)
      if (!ReadList(chunk, rec.U32(kGroupLists + 4 * l), *lists[l])) return false;
    if (chunk.Failed() || rec.Failed()) return false;
    TextureGroup_Add(g);
  }
  return true;
}

bool TXTR_Load(CChunkReader& chunk, LoadedGameData&) {
  using namespace DataFile::Txtr;
  const uint32_t n = chunk.U32(kOffCount);
  if (!chunk.Fits(kOffTable, n, 4)) return false;
  g_pageMap.assign(n, -1);
  for (uint32_t i = 0; i < n; ++i) {
    CChunkReader entry = chunk.At(chunk.U32(kOffTable + 4 * size_t(i)));
    const uint32_t flags = entry.U32(kEntryFlags);
    const uint32_t levels = entry.U32(kEntryLevels);
    const uint32_t size = entry.U32(kEntryDataSize);
    const int16_t width = static_cast<int16_t>(entry.U32(kEntryWidth));
    const int16_t height = static_cast<int16_t>(entry.U32(kEntryHeight));
    const int32_t slot = entry.I32(kEntryGroupSlot);
    const uint32_t dataOffset = entry.U32(kEntryData);
    if (entry.Failed()) return false;
    const uint8_t* data = nullptr;
    // A page without an offset or a size has no pixels in the file and is added with null data.
    if (dataOffset && size) {
      data = chunk.At(dataOffset).Bytes(0, size);
      if (!data) return false;
    }
    const int index = Texture_AddFromPageData(data, data ? size : 0, flags);
    g_pageMap[i] = index;
    TextureEntry* e = Texture_GetEntry(index);
    if (!e) continue;
    e->pageNumber = static_cast<int32_t>(i);
    e->groupSlot = slot;
    e->mipLevels = static_cast<int32_t>(levels);
    // Without a device texture the size comes from the record: a 16 x 8 page gets texels of 1/16
    // by 1/8. The test for positive values also keeps the divisions from dividing by zero.
    if (!e->texture && width > 0 && height > 0) {
      // An external page: the real size until its file is loaded.
      e->width = e->deviceWidth = width;
      e->height = e->deviceHeight = height;
      e->texelWidth = 1.0f / width;
      e->texelHeight = 1.0f / height;
    }
    if (e->texture && levels) {
      e->texture->flags |= kTextureWantsMips;
      e->texture->mipLimit = static_cast<int>(levels);
    }
  }
  // Until here the field holds a TXTR page number, afterwards a texture table index, so this may
  // run only once per load. A number outside the table is logged and left as it is: with three
  // pages, 9 stays 9.
  for (TPE* tpe : g_tpag) {
    if (tpe->texture >= 0 && static_cast<uint32_t>(tpe->texture) < n)
      tpe->texture = static_cast<int16_t>(g_pageMap[static_cast<size_t>(tpe->texture)]);
    else
      DataFile_Log(LoadConsole::Diagnostic, "what!!!!\n");
  }
  // The group lists also hold page numbers. They are translated first, so that assigning pages to
  // groups works on texture indices.
  TextureGroup_RemapPages(g_pageMap.data(), static_cast<int>(n));
  TextureGroup_AssignPages();
  return true;
}

bool EMBI_Load(CChunkReader& chunk, LoadedGameData&) {
  using namespace DataFile::Embi;
  if (chunk.U32(kOffVersion) != kVersion)
    return chunk.Fail(kOffVersion, "embedded images of version %u cannot be read", chunk.U32(kOffVersion));
  const uint32_t n = chunk.U32(kOffCount);
  if (!chunk.Fits(kOffTable, n, kEntrySize)) return false;
  g_embedded.clear();
  for (uint32_t i = 0; i < n; ++i) {
    const size_t at = kOffTable + kEntrySize * size_t(i);
    EmbeddedImage image{chunk.String(at), nullptr};
    const uint32_t tpeOffset = chunk.U32(at + 4);
    if (tpeOffset) {
      // Only the page entries TPAG holds: nothing else in the file is read as one.
      auto it = g_tpagByOffset.find(tpeOffset);
      if (it == g_tpagByOffset.end()) return chunk.Fail(at + 4, "embedded image %u names no page entry", i);
      image.tpe = it->second;
    }
    if (chunk.Failed()) return false;
    g_embedded.push_back(image);
  }
  // Done after the loop, because push_back can move the storage and leave an earlier data()
  // pointer dangling.
  EmbeddedImage_SetTable(g_embedded.data(), g_embedded.size());
  // The fallback is one of the embedded images, so the table has to be set before the search.
  Texture_FindFallback();
  return true;
}

const std::vector<int32_t>& TXTR_PageMap() { return g_pageMap; }

void Texture_FreeGame() {
  Texture_FreeEverything();
  g_tpag.clear();
  g_tpagByOffset.clear();
  g_pageMap.clear();
  g_embedded.clear();
}
