#pragma once
// The secure form of maps: the 80-character key text of this machine followed by the
// base64 text of the map's JSON (with its terminating zero). Readable only where written.
#include <cstddef>
#include <cstdint>

// Result of the load operations when no map was made.
constexpr int32_t kDsSecureNoMap = -2;

// A new memory-manager text of 80 lower-case hex digits (caller frees).
char* DsSecure_DeriveKey();
// True when the 80 characters equal this machine's key text.
bool DsSecure_CheckDigest(const char* key80);

// Hooks of other modules. The JSON module converts maps: encode gives a memory-manager text
// (null: the map gives none), decode makes a new map and returns its index (-1 when the text
// is not JSON). The host gives the machine identifier (null: a fixed fallback). The file
// layer writes and reads whole files of the save area (read: a memory-manager block).
using DsJsonEncode = char* (*)(int32_t map);
using DsJsonDecode = int32_t (*)(const char* text);
using DsMachineId = const char* (*)();
using DsSaveWrite = bool (*)(const char* name, const void* bytes, size_t length);
using DsSaveRead = bool (*)(const char* name, uint8_t** bytes, size_t* length);
void DsSecure_SetJson(DsJsonEncode encode, DsJsonDecode decode);
void DsSecure_SetMachineId(DsMachineId provider);
void DsSecure_SetFiles(DsSaveWrite write, DsSaveRead read);

// The secure form of a map: a new memory-manager text (caller frees).
char* DsSecure_Build(int32_t map);
// The map index read from a secure form of length bytes, or kDsSecureNoMap on a key mismatch.
int32_t DsSecure_Parse(const uint8_t* bytes, size_t length);

bool DsSecure_SaveFile(int32_t map, const char* name);
// The buffer write's result.
int32_t DsSecure_SaveBuffer(int32_t map, int32_t buffer);
int32_t DsSecure_LoadFile(const char* name);
int32_t DsSecure_LoadBuffer(int32_t buffer);
