// The FEDS chunk: an unread word, the effect count, a table of entry offsets, then the
// entries (name and JSON info text).
#include "datafile/Format.h"
#include "datafile/FormWriter.h"
#include "datafile/GameData.h"

namespace DataFile {

void DataFile_WriteEffects(CChunk& c, const GameData& game) {
  c.U32(1);
  c.U32(uint32_t(game.effects.size()));
  const size_t table = c.Table(game.effects.size());
  for (size_t i = 0; i < game.effects.size(); ++i) {
    const EffectDef& e = game.effects[i];
    c.PatchOffset(table + 4 * i, c.Size());
    c.StringRef(e.name);
    c.StringRef(e.info);
  }
}

}  // namespace DataFile
