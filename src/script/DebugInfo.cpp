#include "script/DebugInfo.h"

#include <cstring>
#include <vector>

#include "script/Console.h"

namespace {

struct Loaded {
  std::vector<uint8_t> bytes;
  std::vector<DebugLineTable> tables;  // by code index; count 0 for none
  std::vector<const char*> sources;    // by code index
};
Loaded& Info() {
  static auto* info = new Loaded();
  return *info;
}

uint32_t U32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

bool Fits(size_t size, size_t offset, size_t length) { return offset <= size && length <= size - offset; }

void ReadLineTables(Loaded& d, size_t at, size_t length) {
  const uint8_t* file = d.bytes.data();
  const size_t size = d.bytes.size();
  if (length < 4) return;
  const uint32_t codes = U32(file + at);
  if (codes > (length - 4) / 4 || length - 4 - 4 * size_t(codes) < 4) {
    DiagnosticConsole.Output("DebugInfo: DBGI code count %u does not fit the chunk\n", codes);
    return;
  }
  const size_t entriesAt = at + 4 + 4 * size_t(codes);
  const uint32_t entries = U32(file + entriesAt);
  if (entries > (length - (entriesAt + 4 - at)) / 4) {
    DiagnosticConsole.Output("DebugInfo: DBGI entry count %u does not fit the chunk\n", entries);
    return;
  }
  d.tables.assign(codes, DebugLineTable{});
  for (uint32_t code = 0; code < codes; ++code) {
    const int32_t entry = static_cast<int32_t>(U32(file + at + 4 + 4 * size_t(code)));
    if (entry < 0) continue;
    if (static_cast<uint32_t>(entry) >= entries) {
      DiagnosticConsole.Output("DebugInfo: code %u names entry %d of %u\n", code, entry, entries);
      continue;
    }
    const uint32_t offset = U32(file + entriesAt + 4 + 4 * size_t(entry));
    if (offset == 0) continue;
    if (!Fits(size, offset, 4) || !Fits(size, offset + 4, U32(file + offset)) || (offset & 3u) != 0) {
      DiagnosticConsole.Output("DebugInfo: line table of code %u lies outside the side file\n", code);
      continue;
    }
    d.tables[code].entries = reinterpret_cast<const VMLineEntry*>(file + offset + 4);
    d.tables[code].count = static_cast<int32_t>(U32(file + offset) / sizeof(VMLineEntry));
  }
}

void ReadSources(Loaded& d, size_t at, size_t length) {
  const uint8_t* file = d.bytes.data();
  const size_t size = d.bytes.size();
  if (length < 4) return;
  const uint32_t count = U32(file + at);
  if (count > (length - 4) / 4) {
    DiagnosticConsole.Output("DebugInfo: SCPT count %u does not fit the chunk\n", count);
    return;
  }
  d.sources.assign(count, nullptr);
  for (uint32_t code = 0; code < count; ++code) {
    const uint32_t offset = U32(file + at + 4 + 4 * size_t(code));
    if (offset == 0) continue;
    // The text must end inside the file.
    if (offset >= size || !std::memchr(file + offset, 0, size - offset)) {
      DiagnosticConsole.Output("DebugInfo: source of code %u lies outside the side file\n", code);
      continue;
    }
    d.sources[code] = reinterpret_cast<const char*>(file + offset);
  }
}

}  // namespace

void DebugInfo_Free() {
  Loaded& d = Info();
  d.tables.clear();
  d.sources.clear();
  d.bytes.clear();
  d.bytes.shrink_to_fit();
  Code_ForgetLineMaps();
}

void DebugInfo_Load(const uint8_t* file, size_t size) {
  DebugInfo_Free();
  if (!file || size < 8) return;
  Loaded& d = Info();
  if (std::memcmp(file, "FORM", 4) != 0 || U32(file + 4) != size - 8) {
    DiagnosticConsole.Output("DebugInfo: the side file is no FORM file of its size\n");
    return;
  }
  // Line tables are read in place: a 4-aligned copy (vector storage is).
  d.bytes.assign(file, file + size);
  for (size_t at = 8; at + 8 <= size;) {
    const uint32_t length = U32(d.bytes.data() + at + 4);
    if (!Fits(size, at + 8, length)) {
      DiagnosticConsole.Output("DebugInfo: chunk at %zu runs past the side file\n", at);
      break;
    }
    const uint8_t* tag = d.bytes.data() + at;
    if (std::memcmp(tag, "DBGI", 4) == 0) ReadLineTables(d, at + 8, length);
    if (std::memcmp(tag, "SCPT", 4) == 0) ReadSources(d, at + 8, length);
    at += 8 + size_t(length);
  }
}

const DebugLineTable* DebugInfo_Find(int32_t codeIndex) {
  const Loaded& d = Info();
  if (codeIndex < 0 || static_cast<size_t>(codeIndex) >= d.tables.size()) return nullptr;
  const DebugLineTable& t = d.tables[static_cast<size_t>(codeIndex)];
  return t.entries ? &t : nullptr;
}

const char* DebugInfo_Source(int32_t codeIndex) {
  const Loaded& d = Info();
  if (codeIndex < 0 || static_cast<size_t>(codeIndex) >= d.sources.size()) return nullptr;
  return d.sources[static_cast<size_t>(codeIndex)];
}

int32_t DebugInfo_Line(int32_t codeIndex, const char* source, int32_t codeOffset, const char** lineText) {
  const DebugLineTable* table = DebugInfo_Find(codeIndex);
  const VMLineEntry* entry = table ? Code_FindLineEntry(table->entries, table->count, codeOffset) : nullptr;
  if (!source || !*source) source = DebugInfo_Source(codeIndex);
  if (lineText) *lineText = Code_GetSourceLine(entry, source);
  return Code_GetLineNumber(entry, source, nullptr);
}
