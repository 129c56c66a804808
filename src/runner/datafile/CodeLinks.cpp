/*
 * Patches the byte code in the image so that calls and variable accesses carry the numbers the
 * runtime gives their names. Functions are linked first, then variables; each record supplies a
 * name to look up and a chain of file offsets to overwrite. The first name that fails stops the
 * work, with earlier patches left in place.
 */
#include "runner/datafile/CodeLinks.h"

#include <cstring>

#include "runner/datafile/LoadRecords.h"
#include "script/FunctionTable.h"
#include "script/RuntimeError.h"
#include "script/VariableNames.h"

namespace {

constexpr uint32_t kScriptCallMarker = 0xFFF5;
constexpr uint32_t kScriptCallBits = 0x6000000;
constexpr uint32_t kVariableIdMask = 0x07FFFFFF;

uint32_t ReadWord(const uint8_t* p) {
  uint32_t w;
  std::memcpy(&w, p, 4);
  return w;
}

void WriteWord(uint8_t* p, uint32_t w) { std::memcpy(p, &w, 4); }

}  // namespace

bool DataFile_ApplyCodeLinks(const LoadedGameData& game) {
  if (!game.image) return true;
  // The loader hands the chunk readers a writable image; byte code is patched in place.
  auto* image = const_cast<uint8_t*>(game.image);
  const bool newLayout = game.header.version15;
  for (const FunctionRecord& f : game.functions) {
    int32_t index = -1;
    if (!Code_Function_Find(f.name, &index) || index < 0) {
      ReportRuntimeError("Error on load\nUnable to find function %s\n", f.name);
      return false;
    }
    for (uint32_t at : f.chain) {
      uint32_t value = uint32_t(index);
      // Offsets below 4 have no word before them to test. When that word starts with bytes F5 FF,
      // index 5 is stored as 0x6000005.
      if (newLayout && at >= 4) {
        const uint32_t marker = uint32_t(image[at - 4]) | uint32_t(image[at - 3]) << 8;
        if (marker == kScriptCallMarker) value |= kScriptCallBits;
      }
      WriteWord(image + at, value);
    }
  }
  const VariableTableRecord& vars = game.variables;
  for (const VariableRecord& v : vars.variables) {
    const int32_t id = vars.newLayout ? Code_Variable_FindAllocLoad(v.name) : Code_Variable_FindAllocOld(v.name);
    if (id < 0) {
      ReportRuntimeError("Error on load\nUnable to find variable %s\n", v.name);
      return false;
    }
    for (uint32_t at : v.chain) {
      const uint32_t old = ReadWord(image + at);
      // The old word's top five bits survive: 0xA0001234 with id 7 becomes 0xA0000007.
      WriteWord(image + at, (old & ~kVariableIdMask) | (uint32_t(id) & kVariableIdMask));
    }
  }
  return true;
}
