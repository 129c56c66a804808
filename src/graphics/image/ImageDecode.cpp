/*
 * Common ground of the image decoders: tells blob kinds apart by their first bytes, checks sizes,
 * halves pictures and passes messages to the host. Asynchronous decodes start in
 * ImageDecode_SubmitJob, which packs the request into a job for the host's task runner;
 * ImageDecode_RunJob then decodes on a worker, calls back and frees the job. g_host is read
 * without a lock, so it must be set before jobs run.
 */
#include "graphics/image/ImageDecode.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "graphics/image/ImageDecodeInternal.h"
#include "runtime/memory/MemoryManager.h"

namespace {

ImageDecodeHost g_host;
std::atomic<int> g_textureScale{1};

// blob is borrowed, not copied: the caller must keep the bytes alive until the callback has run.
struct ImageDecodeJob {
  const void* blob;
  uint32_t length;
  bool flag;
  ImageDecodedCallback callback;
  int64_t userData;
  ImageDecodeJobFn decode;
};

void ImageDecode_RunJob(void* arg) {
  auto* job = static_cast<ImageDecodeJob*>(arg);
  int w = -1, h = -1;
  void* pixels = nullptr;
  try {
    pixels = job->decode(job->blob, job->length, job->flag, &w, &h);
  } catch (...) {
    // A reported decoder error has no script to go to on a worker: the job just fails.
    pixels = nullptr;
  }
  // A decoder may have set the sizes before it failed; the callback must see -1 for both.
  if (!pixels) w = h = -1;
  job->callback(pixels, w, h, job->userData);
  MemFree(job);
}

}  // namespace

void ImageDecode_SetHost(const ImageDecodeHost& host) { g_host = host; }
ImageDecodeHost ImageDecode_GetHost() { return g_host; }

namespace {
// A decode made ahead of need says nothing: the upload that finds it failed decodes again and
// reports then, as it would have without it.
thread_local bool t_quiet = false;
}  // namespace

void ImageDecode_SetQuietOnThisThread(bool quiet) { t_quiet = quiet; }
bool ImageDecode_IsQuietOnThisThread() { return t_quiet; }

void ImageDecode_Console(const char* text) {
  if (t_quiet) return;
  if (g_host.consoleLine) {
    g_host.consoleLine(text);
  } else {
    std::fputs(text, stdout);
    std::fflush(stdout);
  }
}

// Quiet threads silence only the fallback through ImageDecode_Console; an installed reporter is
// called regardless.
void ImageDecode_ReportError(const char* text) {
  if (g_host.reportRuntimeError) {
    g_host.reportRuntimeError(text);
  } else {
    ImageDecode_Console(text);
    ImageDecode_Console("\n");
  }
}

size_t ImageDecode_ByteSize(int64_t width, int64_t height) {
  if (width <= 0 || height <= 0) return 0;
  // Dividing first avoids an overflow in the product, and the byte count stays within INT32_MAX.
  // 30000 x 30000 is refused, as 536870911 / 30000 allows 17895 rows. Callers take 0 as a refusal.
  if (width > INT32_MAX / 4 || height > INT32_MAX / 4 / width) return 0;
  return size_t(width * height * 4);
}

ImageBlobKind ImageBlob_GetKind(const void* blob, size_t length) {
  if (!blob || length < 3) return ImageBlobKind::None;
  const auto* b = static_cast<const uint8_t*>(blob);
  if (length >= 4) {
    switch (ImageDecode_ReadU32(b)) {
      case kImageMagicRaw: return ImageBlobKind::Raw;
      case kImageMagicGIF: return ImageBlobKind::GIF;
      case kImageMagicPNG: return ImageBlobKind::PNG;
      case kImageMagicQOIF: return ImageBlobKind::QOIF;
      case kImageMagicQOZ2: return ImageBlobKind::QOZ2;
      default: break;
    }
  }
  if (b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return ImageBlobKind::JPEG;
  return ImageBlobKind::None;
}

bool ImageBlob_GetRaw(const void* blob, size_t length, RawImageInfo* out) {
  if (!blob || length < 16 || ImageDecode_ReadU32(blob) != kImageMagicRaw) return false;
  const auto* b = static_cast<const uint8_t*>(blob);
  uint32_t w = ImageDecode_ReadU32(b + 4), h = ImageDecode_ReadU32(b + 8);
  uint32_t format = ImageDecode_ReadU32(b + 12);
  size_t bytes = ImageDecode_ByteSize(w, h);
  if (bytes == 0) return false;
  if (format == 1) bytes /= 2;
  // Subtracting from length cannot wrap, as at least 16 bytes were checked above, while adding to
  // bytes might.
  if (length - 16 < bytes) return false;
  out->width = int(w);
  out->height = int(h);
  out->rawFormat = format;
  // Points into the blob, so it is valid only as long as the blob is.
  out->pixels = b + 16;
  return true;
}

void ImageDecode_SetGlobalTextureScale(int scale) { g_textureScale.store(scale); }
int ImageDecode_GetGlobalTextureScale() { return g_textureScale.load(); }

void Image_HalveBox(int dstWidth, int dstHeight, const void* src, int srcWidth, int srcHeight,
                    void* dst) {
  if (dstWidth <= 0 || dstHeight <= 0 || srcWidth < 2 || srcHeight < 2) return;
  // 16.16 steps; products in 64 bits so that wide images do not overflow.
  const int64_t stepX = (int64_t(srcWidth) << 16) / dstWidth;
  const int64_t stepY = (int64_t(srcHeight) << 16) / dstHeight;
  const auto* s = static_cast<const uint8_t*>(src);
  auto* d = static_cast<uint8_t*>(dst);
  for (int y = 0; y < dstHeight; ++y) {
    int64_t sy = (y * stepY) >> 16;
    // The block also reads the next row and column, so the last start is srcHeight - 2. From 4
    // rows to 4, row 3 would start at 3 and is pulled back to 2.
    if (sy > srcHeight - 2) sy = srcHeight - 2;
    const uint8_t* row0 = s + size_t(sy) * size_t(srcWidth) * 4;
    const uint8_t* row1 = row0 + size_t(srcWidth) * 4;
    uint8_t* out = d + size_t(y) * size_t(dstWidth) * 4;
    for (int x = 0; x < dstWidth; ++x) {
      int64_t sx = (x * stepX) >> 16;
      if (sx > srcWidth - 2) sx = srcWidth - 2;
      const uint8_t* a = row0 + sx * 4;
      const uint8_t* b = row1 + sx * 4;
      uint8_t px[4];
      for (int c = 0; c < 4; ++c) px[c] = uint8_t((a[c] + a[c + 4] + b[c] + b[c + 4]) >> 2);
      std::memcpy(out + size_t(x) * 4, px, 4);
    }
  }
}

// Halves in place, once per factor of two, until a side falls below 2. Scale 4 takes 100 x 60 to
// 50 x 30, then 25 x 15; scale 8 stops 8 x 3 at 4 x 1. The block keeps its allocated size.
void ImageDecode_HalveByGlobalScale(void* pixels, int* width, int* height) {
  int factor = ImageDecode_GetGlobalTextureScale();
  while (factor >= 2 && *width >= 2 && *height >= 2) {
    int w = *width / 2, h = *height / 2;
    Image_HalveBox(w, h, pixels, *width, *height, pixels);
    *width = w;
    *height = h;
    factor /= 2;
  }
}

bool ImageDecode_SubmitJob(ImageDecodeJobFn decode, const void* blob, size_t length,
                           ImageDecodedCallback callback, int64_t userData, int64_t token,
                           bool flag) {
  if (!blob || length == 0 || length > UINT32_MAX || !callback || !g_host.submitTask) {
    return false;
  }
  auto* job = static_cast<ImageDecodeJob*>(KF_ALLOC(sizeof(ImageDecodeJob)));
  if (!job) return false;
  *job = ImageDecodeJob{blob, uint32_t(length), flag, callback, userData, decode};
  // An accepted job belongs to ImageDecode_RunJob and may already be freed, so it is not touched
  // again. A refused one is freed here and its callback never runs.
  if (g_host.submitTask(ImageDecode_RunJob, job, token) < 0) {
    MemFree(job);
    return false;
  }
  return true;
}
