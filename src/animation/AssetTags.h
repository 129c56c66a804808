#pragma once
// Asset tags (the TAGS chunk plus run-time changes) and the language tables of the LANG
// chunk. Main thread only. An asset key is kind << 24 | (index & 0xFFFFFF).
#include <cstddef>
#include <cstdint>

struct RValue;

inline int32_t Tags_AssetKey(int32_t index, int32_t kind) {
  return static_cast<int32_t>((static_cast<uint32_t>(kind) << 24) | (static_cast<uint32_t>(index) & 0xFFFFFFu));
}

// Payload at file[offset .. offset+size); string offsets are from the start of file.
// False on a version other than 1 (console line) or a truncated chunk; the tables stay empty.
bool Tags_Load(const uint8_t* file, size_t fileSize, size_t offset, size_t size);
void Tags_Reset();  // empty tables (tests, a new game)

// Canonical texts written over names, packed to the front; the count produced.
int32_t Tags_ResolveNames(const char** names, int32_t count, bool create);
bool Tags_AddTags(int32_t index, int32_t kind, const char** names, int32_t count);
bool Tags_RemoveTags(int32_t index, int32_t kind, const char** names, int32_t count);
bool Tags_ClearTags(int32_t index, int32_t kind);
// The asset's tags (count in *count), or null when it has no list.
const char* const* Tags_GetTags(int32_t index, int32_t kind, int32_t* count);
bool Tags_HasTags(int32_t index, int32_t kind, const char** names, int32_t count, bool all);
// Memory-manager arrays the caller frees with MemFree; null when nothing matches.
const char** Tags_GetAssetsWithTags(const char** names, int32_t count, int32_t* outCount);
int32_t* Tags_GetAssetIdsWithTags(const char** names, int32_t count, int32_t kind, int32_t* outCount);
// Argument i as a string or array of strings (texts borrowed from the arguments); null
// with a console line for anything else. Free the result with MemFree.
const char** Tags_ParseNames(const RValue* args, int32_t i, const char* builtinName, int32_t* outCount);

// LANG chunk.
void Language_Reset();  // no languages
void Language_Load(const uint8_t* file, size_t fileSize, size_t offset, size_t size);
int32_t Language_Count();
int32_t Language_EntryCount();
int32_t Language_Current();  // -1 when no languages were loaded
const char* Language_EntryName(int32_t entry);
// The two texts heading a language's record (which 0 or 1).
const char* Language_Header(int32_t language, int32_t which);
const char* Language_Text(int32_t language, int32_t entry);
