#pragma once
// Shaders loaded as a game loads them, from the shader chunk of a written data file: the
// definitions in slot order. The image stays alive for the records' blobs.
#include <cstdint>
#include <string>
#include <vector>

#include "datafile/Format.h"
#include "datafile/GameData.h"
#include "graphics/shader/Shader.h"

inline DataFile::ShaderDef Bench_ShaderDef(const char* name, std::string vs, std::string ps) {
  DataFile::ShaderDef d;
  d.name = name;
  d.vertex = std::move(vs);
  d.fragment = std::move(ps);
  d.type = 2;
  return d;
}

// False when the chunk is missing, fails to load or a shader of `checked` did not compile.
inline bool Bench_LoadShaders(const std::vector<DataFile::ShaderDef>& defs, const std::vector<int>& checked) {
  static std::vector<uint8_t> image;
  DataFile::GameData game;
  game.shaders = defs;
  image = DataFile::DataFile_Write(game);
  size_t at = DataFile::kFormHeaderSize;
  auto u32 = [](const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; };
  while (at + DataFile::kChunkHeaderSize <= image.size()) {
    const uint32_t tag = u32(&image[at]), size = u32(&image[at + 4]);
    const size_t data = at + DataFile::kChunkHeaderSize;
    if (tag == DataFile::Tag::SHDR) {
      std::string error;
      if (!SHDR_Load(image.data(), image.size(), data, data + size, &error) ||
          Shader_Count() != static_cast<int>(defs.size()))
        return false;
      for (int i : checked)
        if (Shader_Get(i)->hasError) return false;
      return true;
    }
    at = data + size;
  }
  return false;
}
