#pragma once
// Small platform services used all over the runner. Texts handed out here are new
// allocations of the memory manager (free them with MemFree) unless said otherwise.
#include <cstddef>
#include <cstdint>
#include "runtime/Hash.h"  // Hash_Murmur3

// A copy of the variable's value, or null when it is not set.
char* Env_GetUtf8(const char* name);
// The running executable's full path, computed once; empty text when it cannot be found.
// The text is owned by the runner.
const char* Runner_GetExecutablePath();
// The folder part of `path` (before its last '/' or '\'), with the separator when asked;
// empty text for a bare file name.
char* Path_GetDirectory(const char* path, bool withSeparator);

// The smallest power of two not below `a`; 0 for 0 and for values above 2^31.
uint32_t NextPowerOfTwo(uint32_t a);

// Standard Base64 with "=" padding and a terminating 0. A buffer too small for the text and
// its terminator is reported as a runtime error; then the buffer gets empty text (when it
// has room for it) and nothing else. Returns whether the text was written.
bool Base64_Encode(const void* data, size_t length, char* out, int outSize);
// Decodes up to the first "=" or other character outside the alphabet; never writes past
// the buffer, and with `terminate` keeps one place for the 0 it writes. Returns the count of
// decoded bytes written.
int Base64_Decode(const char* text, void* out, int outSize, bool terminate);
int Base64_DecodedSize(const char* text);

// The shared do-nothing body of several classes' virtual slots.
bool ReturnFalse();
