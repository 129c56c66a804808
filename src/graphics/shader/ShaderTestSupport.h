#pragma once
// Shader fixtures: GLSL pairs written into a data file by the writer library and read back by
// SHDR_Load, and calls of built-ins with numbers, strings and arrays of reals.
#include "datafile/Format.h"
#include "datafile/GameData.h"
#include "datafile/WrittenFileTestSupport.h"
#include "graphics/BuiltinCallTestSupport.h"
#include "graphics/GraphicsBuiltins.h"
#include "graphics/shader/Shader.h"
#include "library/LibraryBuiltins.h"
#include "runtime/memory/MemoryManager.h"
#include "runtime/values/RValue.h"
#include "runtime/values/RefArray.h"
#include "runtime/values/RefString.h"
#include "script/FunctionTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace shader_test {

// A flat-colour pair: positions through kf_Matrices, the colour from u_colour.
inline const char* const kColourVS = R"(#version 330 core
in vec3 in_Position;
uniform mat4 kf_Matrices[5];
void main() { gl_Position = kf_Matrices[4] * vec4(in_Position, 1.0); }
)";
inline const char* const kColourPS = R"(#version 330 core
uniform vec4 u_colour;
out vec4 fragColour;
void main() { fragColour = u_colour; }
)";

inline DataFile::ShaderDef Def(const char* name, std::string vs, std::string ps, uint32_t type = 2) {
  DataFile::ShaderDef d;
  d.name = name;
  d.vertex = std::move(vs);
  d.fragment = std::move(ps);
  d.type = type;
  return d;
}

// Loads the shaders into the table; the image stays alive for the records' blobs.
inline bool LoadShaders(const std::vector<DataFile::ShaderDef>& defs, std::string* error = nullptr) {
  static std::vector<uint8_t> image;
  DataFile::GameData game;
  game.shaders = defs;
  image = DataFile::DataFile_Write(game);
  TestFile f(image);
  const TestFile::Chunk& c = f.Find(DataFile::Tag::SHDR);
  std::string e;
  const bool ok = SHDR_Load(image.data(), image.size(), c.data, c.data + c.size, &e);
  if (error) *error = e;
  return ok;
}

using builtin_test::Arg;
using builtin_test::Call;

// Registered whenever the table lacks them: a game that ran and ended in the process before
// leaves the table without them.
inline void RegisterOnce() {
  if (Function_FindBuiltin("shader_set") >= 0) return;
  Builtins_Register_Shaders();
  Builtins_Register_Lights();
  Builtins_Register_Matrix();
  Builtins_Register_Buffers();
}

}  // namespace shader_test
