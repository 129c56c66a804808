#pragma once
// Shared pieces of the image decoders; not for use outside them.
#include <cstddef>
#include <cstdint>

#include "graphics/image/ImageDecode.h"

void ImageDecode_Console(const char* text);
// Console lines of the decoders on the calling thread are dropped while set.
void ImageDecode_SetQuietOnThisThread(bool quiet);
bool ImageDecode_IsQuietOnThisThread();
void ImageDecode_ReportError(const char* text);

// Bytes of a width x height image of 4-byte pixels, or 0 when a side is not positive or
// the size does not fit in 31 bits.
size_t ImageDecode_ByteSize(int64_t width, int64_t height);

inline uint32_t ImageDecode_ReadU32(const void* p) {
  const auto* b = static_cast<const uint8_t*>(p);
  return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}
inline uint16_t ImageDecode_ReadU16(const void* p) {
  const auto* b = static_cast<const uint8_t*>(p);
  return uint16_t(b[0] | b[1] << 8);
}

// Synchronous body of an asynchronous job: returns pixels (memory-manager block) or null.
using ImageDecodeJobFn = void* (*)(const void* blob, size_t length, bool flag, int* width,
                                   int* height);
bool ImageDecode_SubmitJob(ImageDecodeJobFn decode, const void* blob, size_t length,
                           ImageDecodedCallback callback, int64_t userData, int64_t token,
                           bool flag);

// Halves pixels in place by the global texture scale; width and height are updated.
void ImageDecode_HalveByGlobalScale(void* pixels, int* width, int* height);
