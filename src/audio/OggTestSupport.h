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
  const std::string path = ::testing::TempDir() + "kf_ogg_reference.ogg";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(ogg.data()), std::streamsize(ogg.size()));
  std::vector<int16_t> out;
  FILE* f = std::fopen(path.c_str(), "rb");
  OggVorbis_File vf;
  if (!f || ov_open(f, &vf, nullptr, 0) != 0) {
    ADD_FAILURE() << "the reference decode could not open " << path;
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
