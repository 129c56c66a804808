// The texture chunks: TPAG (a count and offsets of 22-byte page entries, each 4-aligned),
// TGIN (version 1, groups with their four lists), TXTR (pages with their image data inside
// the chunk) and EMBI (embedded images naming page entries).
#include "datafile/Format.h"
#include "datafile/FormWriter.h"
#include "datafile/GameData.h"

namespace DataFile {

namespace {

// A count, a table of offsets, then each item 4-aligned as `entry` writes it.
template <typename T, typename F>
void WriteAlignedList(CChunk& c, const std::vector<T>& items, F&& entry) {
  c.U32(uint32_t(items.size()));
  // Reserves the offset words first, since an item's position is known only once the items before
  // it are written.
  const size_t table = c.Table(items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    c.Align(4);
    c.PatchOffset(table + 4 * i, c.Size());
    entry(i, items[i]);
  }
}

// An empty list writes nothing, not even a zero count, and leaves its placeholder unpatched.
void WriteIndexList(CChunk& c, size_t placeholder, const std::vector<int32_t>& list) {
  if (list.empty()) return;
  c.Align(4);
  c.PatchOffset(placeholder, c.Size());
  c.U32(uint32_t(list.size()));
  for (int32_t v : list) c.I32(v);
}

// Returns the position of each entry within the chunk, in entry order. Sprites and embedded images
// turn their entry numbers into references through this list.
std::vector<size_t> WritePageEntries(CChunk& c, const GameData& game) {
  std::vector<size_t> positions;
  WriteAlignedList(c, game.pageEntries, [&](size_t i, const PageEntryDef& e) {
    if (e.page < 0 || size_t(e.page) >= game.texturePages.size())
      throw CWriteError("page entry " + std::to_string(i) + " names texture page " + std::to_string(e.page) +
                        ", which does not exist");
    // Taken after WriteAlignedList has aligned the chunk and before the first field, so it equals
    // the offset in the table.
    positions.push_back(c.Size());
    // Eleven 16-bit fields make 22 bytes, so the next entry follows after 2 bytes of padding: one
    // at 100 ends at 122 and the next starts at 124.
    for (int16_t v : {e.x, e.y, e.width, e.height, e.cropX, e.cropY, e.cropWidth, e.cropHeight, e.frameWidth,
                      e.frameHeight, e.page})
      c.U16(uint16_t(v));
  });
  return positions;
}

void WriteGroups(CChunk& c, const GameData& game) {
  c.U32(Tgin::kVersion);
  WriteAlignedList(c, game.textureGroups, [&](size_t, const TextureGroupDef& g) {
    c.StringRef(g.name);
    c.StringRef(g.directory);
    c.StringRef(g.extension);
    c.I32(g.loadType);
    // Four offset words in a row, for pages, sprites, fonts and tilesets. The lists themselves
    // follow this group's record and come before the next group.
    const size_t lists = c.Table(4);
    WriteIndexList(c, lists, g.pages);
    WriteIndexList(c, lists + 4, g.sprites);
    WriteIndexList(c, lists + 8, g.fonts);
    WriteIndexList(c, lists + 12, g.tilesets);
  });
}

void WritePages(CChunk& c, const GameData& game) {
  WriteAlignedList(c, game.texturePages, [&](size_t, const TexturePageDef& p) {
    c.U32(p.flags);
    c.U32(p.mipLevels);
    c.U32(uint32_t(p.image.size()));
    c.I32(p.width);
    c.I32(p.height);
    c.I32(p.groupSlot);
    const size_t data = c.Table(1);
    // Leaves only this page's callback. The page keeps its record, with image size 0 and the data
    // offset unpatched.
    if (p.image.empty()) return;
    c.Align(4);
    c.PatchOffset(data, c.Size());
    c.Bytes(p.image.data(), p.image.size());
  });
}

void WriteEmbedded(CChunk& c, const CChunk& tpag, const std::vector<size_t>& entries, const GameData& game) {
  c.U32(Embi::kVersion);
  c.U32(uint32_t(game.embeddedImages.size()));
  for (const EmbeddedImageDef& e : game.embeddedImages) {
    // An empty name is stored as a zero word, not as a reference to an empty string.
    if (e.name.empty()) c.U32(0); else c.StringRef(e.name);
    // A negative entry means no picture. Ruling it out first also keeps the cast to size_t below
    // from wrapping.
    if (e.entry < 0) {
      c.U32(0);
      continue;
    }
    if (size_t(e.entry) >= entries.size())
      throw CWriteError("embedded image \"" + e.name + "\" names page entry " + std::to_string(e.entry) +
                        ", which does not exist");
    c.OffsetRef(tpag, entries[size_t(e.entry)]);
  }
}

}  // namespace

// TPAG has to come first, because EMBI and the caller's sprites refer to the positions it returns.
// The form must already hold the chunk of every list that is not empty, as the result of Find is
// dereferenced directly. Without page entries the returned list is empty, and an embedded image
// that names one throws.
std::vector<size_t> WriteTextureChunks(CFormWriter& form, const GameData& game) {
  std::vector<size_t> entries;
  if (!game.pageEntries.empty()) entries = WritePageEntries(*form.Find(Tag::TPAG), game);
  if (!game.textureGroups.empty()) WriteGroups(*form.Find(Tag::TGIN), game);
  if (!game.texturePages.empty()) WritePages(*form.Find(Tag::TXTR), game);
  if (!game.embeddedImages.empty()) WriteEmbedded(*form.Find(Tag::EMBI), *form.Find(Tag::TPAG), entries, game);
  return entries;
}

}  // namespace DataFile
