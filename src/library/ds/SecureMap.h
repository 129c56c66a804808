#pragma once
// The secure form of a ds_map: this machine's 80-character key text followed by the base64
// of the map's JSON text (with its terminating zero). Only the machine that wrote it reads
// it back. The key is derived from the machine identifier on every use and never stored.
#include <cstdint>

// New key text of this machine (81 bytes with the terminator; MemFree it).
char* DsSecure_DeriveKey();
// Whether the 80 characters equal this machine's key text.
bool DsSecure_CheckDigest(const char* text);
// The secure form of a map (MemFree it; *length without a terminator).
char* DsSecure_MakeForm(int32_t map, int32_t* length);
// Reads a secure form: -2 when it is too short or the key does not match; otherwise the
// index of the new map (-1 when the JSON part does not decode).
int32_t DsSecure_ReadForm(const uint8_t* bytes, int32_t length);

// Payload of the built-ins ds_map_secure_save / _save_buffer / _load / _load_buffer:
// save: 0 (the file written to the save area); save_buffer: the buffer write's result;
// loads: the new map's index (-1 inside a valid form that does not decode), or -2 for a
// missing file or buffer or a key that does not match (the built-in then gives real -1,
// otherwise a map ref with the index).
double DsSecure_SaveFile(int32_t map, const char* fileName);
double DsSecure_SaveBuffer(int32_t map, int32_t buffer);
int32_t DsSecure_LoadFile(const char* fileName);
int32_t DsSecure_LoadBuffer(int32_t buffer);

// The machine identifier text; tests put another machine in place (null: the system's).
using MachineIdSource = const char* (*)();
void DsSecure_SetMachineIdSource(MachineIdSource source);
