#pragma once
// Small platform services used all over the runner. Texts handed out here are new
// allocations of the memory manager (free them with MemFree) unless said otherwise.
#include <cstddef>
#include <cstdint>
#include "runtime/values/Base64.h"  // Base64_*
#include "runtime/containers/Hash.h"    // Hash_Murmur3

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


// The shared do-nothing body of several classes' virtual slots.
bool ReturnFalse();
