// The BGND chunk: the background count, a table of record offsets, then the records.
#include "datafile/Format.h"
#include "datafile/FormWriter.h"
#include "datafile/GameData.h"

namespace DataFile {

// Page entries are referred to by their place in tpag, with entries turning an entry index into
// that place, so it has to be filled before this call.
void DataFile_WriteBackgrounds(CChunk& c, const CChunk& tpag, const std::vector<size_t>& entries,
                               const GameData& game) {
  using namespace Bgnd;
  c.U32(uint32_t(game.backgrounds.size()));
  const size_t table = c.Table(game.backgrounds.size());
  for (size_t i = 0; i < game.backgrounds.size(); ++i) {
    const BackgroundDef& b = game.backgrounds[i];
    // An absent background writes no record but keeps its table slot, so later indices don't
    // shift.
    if (!b.present) continue;
    c.PatchOffset(table + 4 * i, c.Size());
    if (b.name.empty()) c.U32(0); else c.StringRef(b.name);
    for (bool flag : {b.transparent, b.smooth, b.preload}) c.U32(flag ? 1 : 0);
    // A negative index means no image and is stored as a zero word.
    if (b.pageEntry < 0) {
      c.U32(0);
    } else {
      if (size_t(b.pageEntry) >= entries.size())
        throw CWriteError("background " + b.name + " names a page entry that does not exist");
      c.OffsetRef(tpag, entries[size_t(b.pageEntry)]);
    }
    c.U32(b.format);
    // Records below the tileset format end here, right after their format word.
    if (b.format < kTilesetFormat) continue;
    for (int32_t v : {b.tileWidth, b.tileHeight, b.tileHSep, b.tileVSep, b.tileColumns, b.framesPerTile,
                      b.tileCount, b.spare})
      c.I32(v);
    // The 64-bit length goes out low word first: 0x100000002 becomes 2, then 1.
    c.U32(uint32_t(b.frameLength));
    c.U32(uint32_t(b.frameLength >> 32));
    // 10 tiles of 2 frames need 20 cells. A frame count of zero or less counts as 0, so the cell
    // list has to be empty then.
    if (b.frames.size() != size_t(b.tileCount) * size_t(b.framesPerTile > 0 ? b.framesPerTile : 0))
      throw CWriteError("background " + b.name + " needs tile count x frames image cells");
    for (uint32_t cell : b.frames) c.U32(cell);
  }
}

}  // namespace DataFile
