#pragma once
// Shared between the loader's source files only.
#include "runner/datafile/DataFile.h"

void DataFile_Log(LoadConsole console, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
const DataFileParams& DataFile_Params();
// CODE, renumbering the byte code of old formats in place when asked.
bool DataFile_ReadCodeEntries(CChunkReader& chunk, LoadedGameData& game, bool renumber);

// Work a chunk may cause: one unit per element stored (object, event, vertex, room entry, chain
// link). A file without shared records never needs more than one unit per four bytes, so
// records shared over and over (a hostile file) cannot make the load run for ever.
class CWorkBudget {
 public:
  explicit CWorkBudget(size_t bytes) : m_left(bytes / 4 + 1) {}
  bool Take(CChunkReader& chunk, size_t pos, size_t units = 1) {
    if (units <= m_left) {
      m_left -= units;
      return true;
    }
    m_left = 0;
    return chunk.Fail(pos, "the chunk refers to more entries than it can hold");
  }

 private:
  size_t m_left;
};
