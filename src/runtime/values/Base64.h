#pragma once
// Base64 with the standard alphabet.
#include <cstddef>

// "=" padding and a terminating 0. A buffer too small for the text and its terminator is
// reported as a runtime error; then the buffer gets empty text (when it has room for it) and
// nothing else. Returns whether the text was written.
bool Base64_Encode(const void* data, size_t length, char* out, int outSize);
// Decodes up to the first "=" or other character outside the alphabet; never writes past
// the buffer, and with `terminate` keeps one place for the 0 it writes. Returns the count of
// decoded bytes written.
int Base64_Decode(const char* text, void* out, int outSize, bool terminate);
int Base64_DecodedSize(const char* text);
