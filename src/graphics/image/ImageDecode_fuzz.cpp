// libFuzzer target over every image decoder. Each input goes to all decoders, whatever its
// magic, plus the size queries and the raw header check.
#include <cstddef>
#include <cstdint>

#include "graphics/image/ImageDecode.h"
#include "runtime/MemoryManager.h"

namespace {

// Decoding a legitimately huge image is not a fault; keep runs inside the fuzzer's memory.
constexpr int64_t kMaxPixels = 4096 * 4096;

bool Small(int w, int h) { return w > 0 && h > 0 && int64_t(w) * h <= kMaxPixels; }

void Touch(const void* pixels, int w, int h) {
  const auto* p = static_cast<const uint8_t*>(pixels);
  volatile uint8_t sum = 0;
  for (int64_t i = 0, n = int64_t(w) * h * 4; i < n; i += 61) sum = uint8_t(sum + p[i]);
}

void QuietLine(const char*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool init = [] {
    ImageDecodeHost host;
    host.consoleLine = QuietLine;
    host.reportRuntimeError = QuietLine;
    ImageDecode_SetHost(host);
    return true;
  }();
  (void)init;

  int w = 0, h = 0;
  void* px = nullptr;
  RawImageInfo raw;
  if (ImageBlob_GetRaw(data, size, &raw)) Touch(raw.pixels, raw.width, raw.height / 2);
  (void)ImageBlob_GetKind(data, size);

  if (PNG_GetSize(data, size, &w, &h) && Small(w, h)) {
    ImageDecode_SetGlobalTextureScale(size & 1 ? 2 : 1);
    if ((px = PNG_DecodeMemory(data, size, &w, &h, true))) Touch(px, w, h);
    PNG_FreeReader();
  }
  if (GIF_GetSize(data, size, &w, &h) && Small(w, h)) {
    if ((px = ReadGIF(data, size, &w, &h, true))) {
      Touch(px, w, h);
      MemFree(px);
    }
  }
  if (JPEG_GetSize(data, size, &w, &h) && Small(w, h)) {
    if ((px = ReadJPEG(data, size, &w, &h))) {
      Touch(px, w, h);
      MemFree(px);
    }
  }
  if (QOIF_GetSize(data, size, &w, &h) && Small(w, h)) {
    if ((px = QOIF_DecodeMemory(data, size, &w, &h))) {
      Touch(px, w, h);
      MemFree(px);
    }
  }
  return 0;
}
