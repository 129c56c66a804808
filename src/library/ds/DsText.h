#pragma once
// Values of the data-structure text forms: the encoding written (versions ending in 3) and
// the four reading modes.
#include <cstdint>
struct CStream;
struct RValue;

enum DsReadMode : int { DS_READ_LEGACY = 0, DS_READ_OLDEST = 1, DS_READ_MIDDLE = 2, DS_READ_CURRENT = 3 };

// Appends one value (marks of nested structures are not written).
void DsValue_Write(CStream* s, const RValue* value);
// Replaces *value (a valid value) with one read in the given mode; false, leaving undefined
// and the stream part-read, for an array nested past what the writer writes.
bool DsValue_Read(CStream* s, RValue* value, int mode);
// Mode of a version: legacy when the flag is set, else its last digit.
inline int DsText_Mode(int32_t version, bool legacy) { return legacy ? DS_READ_LEGACY : version % 10; }
