// The PATH chunk: every entry read bounds-checked, then handed to the path table.
#include "animation/Path.h"
#include "datafile/Format.h"
#include "runner/datafile/DataFile.h"

using namespace DataFile;

bool DataFile_ReadPaths(CChunkReader& chunk, LoadedGameData&) {
  const uint32_t count = chunk.U32(Path::kCount);
  // Checked before the vector is sized, so a bad count is refused and not allocated. A failed read
  // of the count gives 0, and Fits refuses that too.
  if (!chunk.Fits(Path::kTable, count, 4)) return false;
  std::vector<PathLoadEntry> entries(count);
  for (uint32_t i = 0; i < count; ++i) {
    PathLoadEntry& e = entries[i];
    const uint32_t offset = chunk.U32(Path::kTable + 4 * size_t(i));
    // A zero offset is a hole. It keeps its slot, so the paths after it keep their indices.
    e.present = offset != 0;
    if (!e.present) continue;
    CChunkReader r = chunk.At(offset);
    e.name = r.String(0);
    e.kind = r.I32(Path::kEntryKind) == 1 ? 1 : 0;
    e.closed = r.U32(Path::kEntryClosed) != 0;
    e.precision = r.I32(Path::kEntryPrecision);
    const int32_t points = r.I32(Path::kEntryPointCount);
    if (r.Failed()) return false;
    // Must come before the cast below, which would turn -1 into 4294967295.
    if (points < 0) return r.Fail(Path::kEntryPointCount, "path %u has a negative point count %d", i, points);
    if (!r.Fits(Path::kEntryHeader, uint32_t(points), Path::kPointSize)) return false;
    e.points.resize(size_t(points));
    size_t pos = Path::kEntryHeader;
    for (PathPoint& p : e.points) {
      p = {r.F32(pos), r.F32(pos + 4), r.F32(pos + 8)};
      pos += Path::kPointSize;
    }
    // Reads that fail return 0, so one check after the loop covers the points.
    if (r.Failed()) return false;
  }
  return Path_Load(entries);
}
