#pragma once
// Line tables and source texts of byte code, from the game's debug side file (".zqdebug").
// The side file is a FORM file; the chunks read here (offsets from the file's start):
//   "DBGI": u32 n, n x i32 entry index per code index (-1: none), u32 m, m x u32 entry
//           offsets (0: none); an entry is u32 byte size, then {i32 code offset,
//           i32 source position} pairs sorted by code offset.
//   "SCPT": u32 n, n x u32 offsets of each code index's UTF-8 source text (0: none).
// Main thread only.
#include <cstddef>
#include <cstdint>

#include "script/VM.h"

struct DebugLineTable {
  const VMLineEntry* entries = nullptr;
  int32_t count = 0;
};

// Takes a copy of the side file's bytes; null or empty forgets what was loaded. Damaged
// tables are left out with a line on the DiagnosticConsole.
void DebugInfo_Load(const uint8_t* file, size_t size);
void DebugInfo_Free();
// The line table of a code index, or null.
const DebugLineTable* DebugInfo_Find(int32_t codeIndex);
// The source text of a code index, or null.
const char* DebugInfo_Source(int32_t codeIndex);
// The line (from 1) and, when asked, the source line's text of a code offset: -1 and
// "<unknown source line>" without a table.
int32_t DebugInfo_Line(int32_t codeIndex, const char* source, int32_t codeOffset, const char** lineText);
