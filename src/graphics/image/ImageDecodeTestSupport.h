#pragma once
// Test support: a host that records console lines and errors, and one decode entry that
// picks the decoder by magic and returns an owned copy of the pixels.
#include <optional>
#include <string>
#include <vector>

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

std::optional<DecodedImage> DecodeBlob(const Bytes& blob, bool scale = false, bool bleed = false);
