// The PATH chunk: the path count, a table of entry offsets, then the entries.
#include "datafile/Format.h"
#include "datafile/FormWriter.h"
#include "datafile/GameData.h"

namespace DataFile {

void DataFile_WritePaths(CChunk& c, const GameData& game) {
  c.U32(uint32_t(game.paths.size()));
  const size_t table = c.Table(game.paths.size());
  for (size_t i = 0; i < game.paths.size(); ++i) {
    const PathDef& p = game.paths[i];
    if (!p.present) continue;
    c.PatchOffset(table + 4 * i, c.Size());
    if (p.name.empty()) c.U32(0); else c.StringRef(p.name);
    c.I32(p.kind);
    c.U32(p.closed ? 1 : 0);
    c.I32(p.precision);
    c.I32(int32_t(p.points.size()));
    for (const PathPointDef& pt : p.points)
      for (float v : {pt.x, pt.y, pt.speed}) c.F32(v);
  }
}

}  // namespace DataFile
