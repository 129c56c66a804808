/*
 * Keeps the recorded lines, the errors and the throw flag in function-local statics that last for
 * the whole process, and decodes a blob into a copy the caller owns. A test calls Install first:
 * it empties the records and sets a host whose callbacks fill them. DecodeBlob copies the pixels
 * out before it releases them, through PNG_FreeReader for PNG and MemFree for the other decoders.
 */
#include <cstring>
#include <stdexcept>

#include "graphics/image/ImageDecode.h"
#include "graphics/image/ImageDecodeTestSupport.h"
#include "runtime/memory/MemoryManager.h"

std::vector<std::string>& RecordingHost::Lines() {
  static std::vector<std::string> lines;
  return lines;
}
std::vector<std::string>& RecordingHost::Errors() {
  static std::vector<std::string> errors;
  return errors;
}
bool& RecordingHost::ThrowOnError() {
  static bool t = false;
  return t;
}

void RecordingHost::Install() {
  Lines().clear();
  Errors().clear();
  ThrowOnError() = false;
  ImageDecodeHost host;
  host.consoleLine = [](const char* text) { Lines().push_back(text); };
  // The text is recorded before the throw, so a test can check both the exception and the record.
  host.reportRuntimeError = [](const char* text) {
    Errors().push_back(text);
    if (ThrowOnError()) throw std::runtime_error(text);
  };
  // Runs the task at once on the calling thread, so it is over before submitTask returns.
  host.submitTask = [](ImageDecodeTaskFn fn, void* arg, int64_t) -> int64_t {
    fn(arg);
    return 1;
  };
  ImageDecode_SetHost(host);
}

std::optional<DecodedImage> DecodeBlob(const Bytes& blob, bool scale, bool bleed) {
  DecodedImage out;
  void* px = nullptr;
  int w = -1, h = -1;
  switch (ImageBlob_GetKind(blob.data(), blob.size())) {
    case ImageBlobKind::Raw: {
      RawImageInfo raw;
      if (!ImageBlob_GetRaw(blob.data(), blob.size(), &raw)) return std::nullopt;
      // Format 1 takes 2 bytes a pixel and is copied unexpanded: a 2 x 1 picture gives 4 bytes,
      // not 8.
      size_t n = size_t(raw.width) * size_t(raw.height) * (raw.rawFormat == 1 ? 2 : 4);
      const auto* p = static_cast<const uint8_t*>(raw.pixels);
      out.width = raw.width;
      out.height = raw.height;
      out.rgba.assign(p, p + n);
      return out;
    }
    case ImageBlobKind::PNG: {
      px = PNG_DecodeMemory(blob.data(), blob.size(), &w, &h, scale);
      if (!px) return std::nullopt;
      const auto* p = static_cast<const uint8_t*>(px);
      out.rgba.assign(p, p + size_t(w) * size_t(h) * 4);
      PNG_FreeReader();
      out.width = w;
      out.height = h;
      return out;
    }
    case ImageBlobKind::GIF: px = ReadGIF(blob.data(), blob.size(), &w, &h, bleed); break;
    case ImageBlobKind::JPEG: px = ReadJPEG(blob.data(), blob.size(), &w, &h); break;
    case ImageBlobKind::QOIF:
    case ImageBlobKind::QOZ2: px = QOIF_DecodeMemory(blob.data(), blob.size(), &w, &h); break;
    case ImageBlobKind::None: return std::nullopt;
  }
  if (!px) return std::nullopt;
  const auto* p = static_cast<const uint8_t*>(px);
  out.rgba.assign(p, p + size_t(w) * size_t(h) * 4);
  out.width = w;
  out.height = h;
  MemFree(px);
  return out;
}
