#pragma once
// Test support: a host that records console lines and errors, and one decode entry that
// picks the decoder by magic and returns an owned copy of the pixels.
#include <optional>
#include <string>
#include <vector>

#include "graphics/image/ImageDecode.h"
#include "graphics/image/ImageEncodersTestSupport.h"

struct DecodedImage {
  int width = 0;
  int height = 0;
  Bytes rgba;
};

struct RecordingHost {
  static std::vector<std::string>& Lines();
  static std::vector<std::string>& Errors();
  static bool& ThrowOnError();
  // Installs the recording host (console, errors, inline task runner) and clears it.
  static void Install();
};

// Puts back, when it goes, the host installed when it was made: the texture loader installs
// its own only once per process, and its later tests must find it, not a test's.
class ImageDecodeHostScope {
 public:
  ImageDecodeHostScope() : m_saved(ImageDecode_GetHost()) {}
  ~ImageDecodeHostScope() { ImageDecode_SetHost(m_saved); }
  ImageDecodeHostScope(const ImageDecodeHostScope&) = delete;
  ImageDecodeHostScope& operator=(const ImageDecodeHostScope&) = delete;

 private:
  ImageDecodeHost m_saved;
};

std::optional<DecodedImage> DecodeBlob(const Bytes& blob, bool scale = false, bool bleed = false);
