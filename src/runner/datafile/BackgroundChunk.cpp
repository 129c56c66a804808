/*
 * Reads the background chunk into a table of CBackground records plus their names, then installs
 * both and the tileset lookup. Background_LoadChunk walks the offset table and has LoadRecord fill
 * each present record, which resolves its texture page through PageEntry. Page entries and frame
 * tables are pointers into the loaded file image, not copies, so the game data must outlive the
 * backgrounds.
 */
#include "runner/datafile/BackgroundChunk.h"

#include <algorithm>

#include "datafile/Format.h"
#include "graphics/texture/TextureTable.h"
#include "layers/Background.h"
#include "runner/datafile/DataFileInternal.h"

namespace {

using namespace DataFile::Bgnd;

// A page entry must be one of the TPAG records' places: inside that chunk, aligned, whole.
TPE* PageEntry(CChunkReader& rec, const LoadedGameData& game, uint32_t offset) {
  // Zero means the background has no page entry; this is no error, and its width and height are
  // left unset.
  if (offset == 0) return nullptr;
  const ChunkInfo* tpag = game.FindChunk(DataFile::Tag::TPAG);
  if (!tpag || offset % 2 || offset < tpag->offset ||
      size_t(offset) + DataFile::Tpag::kRecordSize > tpag->offset + tpag->size) {
    // The null result looks the same as "no page", so LoadRecord reports this failure through its
    // final Failed() check.
    rec.Fail(kPageEntry, "a background names offset %u, which is no page entry", offset);
    return nullptr;
  }
  return reinterpret_cast<TPE*>(const_cast<uint8_t*>(rec.File()) + offset);
}

bool LoadRecord(CChunkReader& rec, const LoadedGameData& game, CBackground& b) {
  b.tpe = PageEntry(rec, game, rec.U32(kPageEntry));
  if (b.tpe) {
    b.width = b.tpe->frameWidth;
    b.height = b.tpe->frameHeight;
  }
  b.transparent = rec.Bool(kTransparent);
  b.smooth = rec.Bool(kSmooth);
  b.preload = rec.Bool(kPreload);
  // Otherwise the tile fields keep the defaults of CBackground, and for major version 1 the format
  // word is not even read.
  if (game.header.majorVersion > 1 && rec.U32(kFormat) >= kTilesetFormat) {
    b.tileWidth = rec.I32(kTileWidth);
    b.tileHeight = rec.I32(kTileHeight);
    b.tileHSep = rec.I32(kTileHSep);
    b.tileVSep = rec.I32(kTileVSep);
    b.tileColumns = rec.I32(kTileColumns);
    b.framesPerTile = rec.I32(kFramesPerTile);
    b.tileCount = rec.I32(kTileCount);
    b.extra = rec.I32(kSpare);
    b.frameLength = int64_t(rec.U64(kFrameLength));
    // The fields are kept as they are: a layout without tiles or frames draws nothing, and
    // its table holds no words.
    const uint64_t cells = uint64_t(std::max(b.tileCount, 0)) * uint64_t(std::max(b.framesPerTile, 0));
    // Negative counts were clamped to 0, so a tile count of -1 needs no words, while 3 tiles of 2
    // frames need 6 words, or 24 bytes.
    if (!rec.Fits(kFrameTable, cells, 4)) return false;
    b.frameTable = reinterpret_cast<const uint32_t*>(rec.Bytes(kFrameTable, size_t(cells) * 4));
  }
  return !rec.Failed();
}

}  // namespace

void Background_RegisterChunkLoader() { DataFile_RegisterChunkLoader(DataFile::Tag::BGND, Background_LoadChunk); }

bool Background_LoadChunk(CChunkReader& chunk, LoadedGameData& game) {
  const uint32_t n = chunk.U32(kOffCount);
  // Checked before the vectors are sized, so a count too large for the chunk is refused without
  // allocating for it.
  if (!chunk.Fits(kOffTable, n, 4)) return false;
  std::vector<CBackground*> table(n, nullptr);
  std::vector<std::string> names(n);
  auto freeAll = [&] {
    for (CBackground* b : table) delete b;
  };
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t offset = chunk.U32(kOffTable + 4 * size_t(i));
    // The slot stays null instead of being dropped, because a background's index is its position
    // in this table.
    if (offset == 0) continue;
    CChunkReader rec = chunk.At(offset);
    auto* b = new CBackground();
    // Stored before the record is read, so freeAll also releases the one that fails.
    table[i] = b;
    const char* name = rec.String(kName);
    names[i] = name ? name : "";
    if (!LoadRecord(rec, game, *b)) {
      freeAll();
      return false;
    }
  }
  // Reached only when all records have loaded; a failed chunk installs nothing.
  Background_SetTable(std::move(table), std::move(names));
  Background_InstallTilesetLookup();
  return true;
}
