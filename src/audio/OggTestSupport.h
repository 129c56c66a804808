#pragma once
// Test support for Ogg sounds: Tremor's own decode of an image, to compare what plays with.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "audio/Tremor.h"

inline std::vector<int16_t> DecodeOgg(const std::vector<uint8_t>& ogg) {
  // Read from memory: test programs run side by side, so no shared file name.
  std::vector<int16_t> out;
  FILE* f = ogg.empty() ? nullptr : fmemopen(const_cast<uint8_t*>(ogg.data()), ogg.size(), "rb");
  OggVorbis_File vf;
  if (!f || ov_open(f, &vf, nullptr, 0) != 0) {
    ADD_FAILURE() << "the reference decode could not open the image";
    if (f) std::fclose(f);
    return out;
  }
  char block[4096];
  int bitstream = 0;
  for (long n; (n = ov_read(&vf, block, sizeof block, &bitstream)) > 0;)
    out.insert(out.end(), reinterpret_cast<int16_t*>(block), reinterpret_cast<int16_t*>(block + n));
  ov_clear(&vf);
  return out;
}

// A sound data block (u32 length, then the bytes).
inline std::vector<uint8_t> OggDataBlock(const std::vector<uint8_t>& ogg) {
  std::vector<uint8_t> block(ogg.size() + 4);
  const uint32_t n = uint32_t(ogg.size());
  std::memcpy(block.data(), &n, 4);
  std::memcpy(block.data() + 4, ogg.data(), ogg.size());
  return block;
}
