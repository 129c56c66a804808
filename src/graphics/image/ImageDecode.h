#pragma once
// Image blob decoding: every decoder produces width x height pixels of 4 bytes in the
// order R, G, B, A, rows top to bottom, no padding.
#include <cstddef>
#include <cstdint>

// What the first bytes of a blob say it is.
enum class ImageBlobKind { None, Raw, GIF, PNG, QOIF, QOZ2, JPEG };

constexpr uint32_t kImageMagicRaw = 0x20574152;   // "RAW "
constexpr uint32_t kImageMagicGIF = 0x38464947;   // "GIF8"
constexpr uint32_t kImageMagicPNG = 0x474E5089;   // 89 "PNG"
constexpr uint32_t kImageMagicQOIF = 0x716F6966;  // "fioq"
constexpr uint32_t kImageMagicQOZ2 = 0x716F7A32;  // "2zoq"

ImageBlobKind ImageBlob_GetKind(const void* blob, size_t length);

// A "RAW " blob: header fields and the pixels in place. False when the blob is shorter
// than its header says. rawFormat 1 is 16 bits per pixel (B4G4R4A4), anything else 32.
struct RawImageInfo {
  int width;
  int height;
  uint32_t rawFormat;
  const void* pixels;
};
bool ImageBlob_GetRaw(const void* blob, size_t length, RawImageInfo* out);

// Host services the decoders call; the runner installs them at start-up, before any
// decode. Jobs call consoleLine from worker threads too. Unset members fall back to: console lines on stdout, errors as console lines,
// and no job manager (asynchronous submits are refused).
using ImageDecodeTaskFn = void (*)(void* arg);
struct ImageDecodeHost {
  void (*consoleLine)(const char* text) = nullptr;
  // May throw (a script error); never called from inside a C library callback.
  void (*reportRuntimeError)(const char* text) = nullptr;
  // Runs fn(arg) once on a worker; returns the task number, or -1 when refused.
  int64_t (*submitTask)(ImageDecodeTaskFn fn, void* arg, int64_t token) = nullptr;
};
void ImageDecode_SetHost(const ImageDecodeHost& host);
ImageDecodeHost ImageDecode_GetHost();

// The global texture scale (a power of two, default 1) that PNG decoding with the scale
// flag halves by. The built-in that sets it checks the value.
void ImageDecode_SetGlobalTextureScale(int scale);
int ImageDecode_GetGlobalTextureScale();

// Box halving into dst (dst may equal src): each destination pixel is the rounded-down
// mean of a 2x2 source block.
void Image_HalveBox(int dstWidth, int dstHeight, const void* src, int srcWidth, int srcHeight,
                    void* dst);

// Called once per asynchronous job, on the worker thread; pixels is a memory-manager
// block that the callback owns, or null with width = height = -1 when decoding failed.
using ImageDecodedCallback = void (*)(void* pixels, int width, int height, int64_t userData);

// PNG. The synchronous decoder's pixels belong to one shared reader: copy them, then call
// PNG_FreeReader. Main thread only.
void* PNG_DecodeMemory(const void* blob, size_t length, int* width, int* height, bool scale);
void PNG_FreeReader();
bool PNG_GetSize(const void* blob, size_t length, int* width, int* height);
bool PNG_DecodeMemoryAsync(const void* blob, size_t length, ImageDecodedCallback callback,
                           int64_t userData, int64_t token, bool scale);
// The same job without console lines: a decode made ahead of an upload, which decodes again
// (and reports) when this one failed.
bool PNG_DecodeMemoryAheadAsync(const void* blob, size_t length, ImageDecodedCallback callback,
                                int64_t userData, bool scale);

// GIF: the first image over the logical screen. Pixels are a memory-manager block.
void* ReadGIF(const void* blob, size_t length, int* width, int* height, bool bleed);
bool GIF_GetSize(const void* blob, size_t length, int* width, int* height);
bool GIF_DecodeMemoryAsync(const void* blob, size_t length, ImageDecodedCallback callback,
                           int64_t userData, int64_t token, bool scale);

// JPEG. Pixels are a memory-manager block. A library error is reported through the host's
// runtime-error reporter after the decoder has been torn down.
void* ReadJPEG(const void* blob, size_t length, int* width, int* height);
bool JPEG_GetSize(const void* blob, size_t length, int* width, int* height);
bool JPEG_DecodeMemoryAsync(const void* blob, size_t length, ImageDecodedCallback callback,
                            int64_t userData, int64_t token, bool scale);

// qoif and its bzip2-packed form qoz2. Pixels are a memory-manager block.
void* QOIF_DecodeMemory(const void* blob, size_t length, int* width, int* height);
bool QOIF_GetSize(const void* blob, size_t length, int* width, int* height);
bool QOIF_DecodeMemoryAsync(const void* blob, size_t length, ImageDecodedCallback callback,
                            int64_t userData, int64_t token, bool scale);
