/*
 * Builds a debug side file as bytes: a FORM header, a DBGI chunk with the line tables and an SCPT
 * chunk with the source texts. Sizes and offsets are written as zeros first and patched once the
 * data they describe has been appended.
 */
#pragma once
// Test support: debug side files (".zqdebug") made in memory. Test code only.
#include <cstdint>
#include <string>
#include <vector>

#include "script/VM.h"

// A debug side file: for each code index, its source text (null: none) and line table.
struct SideFileCode {
  const char* source;
  std::vector<VMLineEntry> lines;
};
inline std::vector<uint8_t> MakeSideFile(const std::vector<SideFileCode>& codes) {
  std::vector<uint8_t> f;
  auto u32 = [&f](uint32_t v) {
    for (int i = 0; i < 4; ++i) f.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  auto patch = [&f](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) f[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  const uint32_t n = static_cast<uint32_t>(codes.size());
  f = {'F', 'O', 'R', 'M', 0, 0, 0, 0, 'D', 'B', 'G', 'I', 0, 0, 0, 0};
  const size_t dbgi = f.size();
  u32(n);
  for (uint32_t i = 0; i < n; ++i) u32(i);
  u32(n);
  const size_t offsets = f.size();
  for (uint32_t i = 0; i < n; ++i) u32(0);
  for (uint32_t i = 0; i < n; ++i) {
    // The offset stays 0 for a code without lines; the others count from the start of the file,
    // not of the chunk.
    if (codes[i].lines.empty()) continue;
    patch(offsets + 4 * i, static_cast<uint32_t>(f.size()));
    u32(static_cast<uint32_t>(codes[i].lines.size() * 8));
    for (const VMLineEntry& e : codes[i].lines) {
      u32(static_cast<uint32_t>(e.codeOffset));
      u32(static_cast<uint32_t>(e.sourcePosition));
    }
  }
  // The size leaves out the eight-byte chunk header: one code without lines fills bytes 16 to 31,
  // so 16 is written at position 12.
  patch(dbgi - 4, static_cast<uint32_t>(f.size() - dbgi));
  for (char c : std::string("SCPT")) f.push_back(static_cast<uint8_t>(c));
  u32(0);
  const size_t scpt = f.size();
  u32(n);
  const size_t texts = f.size();
  for (uint32_t i = 0; i < n; ++i) u32(0);
  for (uint32_t i = 0; i < n; ++i) {
    if (!codes[i].source) continue;
    patch(texts + 4 * i, static_cast<uint32_t>(f.size()));
    for (const char* p = codes[i].source; *p; ++p) f.push_back(static_cast<uint8_t>(*p));
    f.push_back(0);
  }
  while (f.size() % 4) f.push_back(0);
  // This size includes the padding just added.
  patch(scpt - 4, static_cast<uint32_t>(f.size() - scpt));
  patch(4, static_cast<uint32_t>(f.size() - 8));
  return f;
}
