#pragma once
// Shader fixtures: GLSL pairs written into a data file by the writer library and read back by
// SHDR_Load, and calls of built-ins with numbers, strings and arrays of reals.
#include "datafile/Format.h"
#include "datafile/GameData.h"
#include "datafile/TestFile.h"
#include "graphics/GraphicsBuiltins.h"
#include "graphics/Shader.h"
#include "library/LibraryBuiltins.h"
#include "runtime/MemoryManager.h"
#include "runtime/RValue.h"
#include "runtime/RefArray.h"
#include "runtime/RefString.h"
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

struct Arg {
  Arg(double d) : reals{d} {}  // NOLINT: plain numbers read better
  Arg(int i) : reals{double(i)} {}  // NOLINT
  Arg(const char* s) : text(s), isString(true) {}  // NOLINT
  Arg(std::vector<double> a) : reals(std::move(a)), isArray(true) {}  // NOLINT
  std::vector<double> reals;
  std::string text;
  bool isArray = false, isString = false;
};

// The result's reals (one for a number, none for undefined); a string result goes to `text`.
inline std::vector<double> Call(const char* name, std::vector<Arg> args = {}, std::string* text = nullptr) {
  const int32_t index = Function_FindBuiltin(name);
  EXPECT_GE(index, 0) << name;
  const char* n = nullptr;
  TRoutine f = nullptr;
  int32_t count = 0;
  Function_GetInfo(index, &n, &f, &count);
  std::vector<RValue> a(args.size());
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i].isString) {
      RValue_SetString(&a[i], args[i].text.c_str());
    } else if (!args[i].isArray) {
      RValue_SetReal(&a[i], args[i].reals[0]);
    } else {
      RefArray* array = RefArray_Create();
      const size_t len = args[i].reals.size();
      array->m_pElements = static_cast<RValue*>(MemAlloc(sizeof(RValue) * (len ? len : 1), __FILE__, __LINE__, false));
      for (size_t j = 0; j < len; ++j) RValue_SetReal(array->m_pElements + j, args[i].reals[j]);
      array->m_length = static_cast<int32_t>(len);
      a[i].m_pArray = array;
      a[i].m_flags = 0;
      a[i].m_kind = VALUE_ARRAY;
    }
  }
  RValue result;
  RValue_SetUndefined(&result);
  if (f) f(result, nullptr, nullptr, static_cast<int>(a.size()), a.data());
  std::vector<double> out;
  if (RValue_GetKind(&result) == VALUE_REAL) out.push_back(result.m_real);
  if (RValue_GetKind(&result) == VALUE_STRING && text && result.m_pString) *text = result.m_pString->Text();
  RValue_Destroy(&result);
  for (RValue& v : a) RValue_Destroy(&v);
  return out;
}

inline void RegisterOnce() {
  static const bool registered = [] {
    Builtins_Register_Shaders();
    Builtins_Register_Lights();
    Builtins_Register_Matrix();
    Builtins_Register_Buffers();
    return true;
  }();
  (void)registered;
}

}  // namespace shader_test
