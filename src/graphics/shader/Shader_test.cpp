// Shaders without a device: the table read from a written SHDR chunk, names with their prefixed
// forms, the packing store into the constant-buffer copies, and the shader built-ins' checks.
#include "datafile/Description.h"
#include "gameassets/GameAssets.h"
#include "graphics/GraphicsDevice.h"
#include "graphics/GraphicsLog.h"
#include "graphics/gl/GLContent.h"
#include "graphics/gl/GLShader.h"
#include "graphics/matrix/Matrix.h"
#include "graphics/shader/ShaderTestSupport.h"
#include "script/RuntimeError.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <ios>
#include <iterator>
#include <string>

namespace Shader_test {

namespace {

using namespace shader_test;

const char* const kPackVS = R"(#version 330 core
// uniform float commented_out;
in vec3 in_Position;
in vec4 in_Colour;
in vec2 in_TextureCoord;
uniform float u_arr[4];
uniform vec2 u_pairs[2], u_single[1];
uniform highp float _u_time;
uniform mat4 u_mat;
uniform vec4 u_both;
layout(std140) uniform Tint { vec3 tint; float strength; };
uniform sampler2D u_noise;
void main() { gl_Position = vec4(in_Position, 1.0) * u_arr[0] * u_pairs[1].x * _u_time * u_mat[0].x; }
)";
const char* const kPackPS = R"(#version 330 core
uniform vec4 u_both;
uniform sampler2D kf_BaseTexture, sampler__gm_Extra;
out vec4 c;
void main() { c = u_both; }
)";

std::vector<std::string> g_errors;
std::string g_log;

class ShaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_errors.clear();
    g_log.clear();
    RuntimeError_SetSink([](const char* t) { g_errors.emplace_back(t); });
    Graphics_SetLogSink([](const char* t) { g_log += t; });
    RegisterOnce();
    // The matrices are the graphics layer's own: an earlier test may have left a view or a
    // projection set, which kf_Matrices' products would carry.
    Graphics_ResetMatrices();
  }
  void TearDown() override {
    Shader_FreeAll();
    RuntimeError_SetSink(nullptr);
    Graphics_SetLogSink(nullptr);
  }
  static std::string LastError() { return g_errors.empty() ? "" : g_errors.back(); }
  static std::vector<float> Floats(const Shader* s, const char* name, int count) {
    int bytes = 0;
    const uint8_t* p = Shader_PeekUniform(s, Shader_GetUniformIndex(s, name), &bytes);
    std::vector<float> out(size_t(count), -1.0f);
    if (p) std::memcpy(out.data(), p, sizeof(float) * size_t(count));
    return out;
  }
  Shader* LoadPack(uint32_t type = 2) {
    std::string error;
    EXPECT_TRUE(LoadShaders({Def("sh_pack", kPackVS, kPackPS, type)}, &error)) << error;
    Shader* s = Shader_Get(0);
    EXPECT_NE(s, nullptr);
    EXPECT_FALSE(s && s->hasError) << (s ? s->compileError : "");
    Call("shader_set", {0});
    return s;
  }
};

TEST_F(ShaderTest, TableHoldsEveryRecordAndReportsBadOnes) {
  DataFile::ShaderDef hole;
  hole.present = false;
  ASSERT_TRUE(LoadShaders({Def("sh_ok", kColourVS, kColourPS), hole, Def("sh_lone", "0:3 syntax error", ""),
                           Def("sh_empty", "", "")}));
  EXPECT_EQ(Shader_Count(), 4);
  EXPECT_FALSE(Shader_Exists(1));
  EXPECT_STREQ(Shader_GetName(1), "<undefined>");
  EXPECT_EQ(Shader_FindByName("sh_lone"), 2);
  EXPECT_EQ(Shader_FindByName("SH_LONE"), -1);
  EXPECT_EQ(Shader_Get(0)->attributes, std::vector<std::string>{"in_Position"});
  EXPECT_EQ(Shader_Get(0)->builtinUniforms[kShaderUniformMatrices], Shader_GetUniformIndex(Shader_Get(0), "kf_Matrices"));
  EXPECT_EQ(Shader_Get(0)->baseTextureStage, -1);

  EXPECT_EQ(Call("shader_is_compiled", {0}), std::vector<double>{1});
  EXPECT_EQ(Call("shader_is_compiled", {2}), std::vector<double>{0});
  EXPECT_EQ(Call("shader_is_compiled", {3}), std::vector<double>{0});
  EXPECT_EQ(Shader_Get(3)->compileError, "Invalid shader");
  EXPECT_NE(g_log.find("Invalid shader (is it marked as incompatible type for this target?) \"sh_empty\":\n"),
            std::string::npos)
      << g_log;
  EXPECT_EQ(Call("shader_is_compiled", {1}), std::vector<double>{0});
  EXPECT_EQ(LastError(), "Illegal shader handle");

  // Setting a shader that failed reports its error at once: the apply runs inside shader_set.
  g_errors.clear();
  Call("shader_set", {3});
  EXPECT_EQ(LastError(), "Invalid shader");
  Call("shader_set", {2});
  EXPECT_EQ(LastError(), "0:3 syntax error");
  EXPECT_EQ(Shader_GetCurrent(), Shader_Get(2));

  g_errors.clear();
  Call("shader_set", {7});
  EXPECT_EQ(LastError(), "Illegal shader handle");
  EXPECT_EQ(Call("shader_current"), std::vector<double>{2});
  Call("shader_set", {0});
  EXPECT_EQ(Call("shader_current"), std::vector<double>{0});
  std::string name;
  Call("shader_get_name", {0}, &name);
  EXPECT_EQ(name, "sh_ok");
  Call("shader_get_name", {9});
  EXPECT_EQ(LastError(), "Illegal shader index 9");
  Call("shader_reset", {0});
  EXPECT_EQ(Call("shader_current"), std::vector<double>{-1});
  EXPECT_EQ(Shader_GetCurrent(), nullptr);
  EXPECT_EQ(Call("shaders_are_supported"), std::vector<double>{1});
}

TEST_F(ShaderTest, NamesAndTheirPrefixedForms) {
  const Shader* s = LoadPack();
  EXPECT_GE(Shader_GetUniformIndex(s, "u_time"), 0);
  EXPECT_EQ(Shader_GetUniformIndex(s, "u_time"), Shader_GetUniformIndex(s, "_u_time"));
  EXPECT_EQ(Shader_GetUniformIndex(s, "commented_out"), -1);
  EXPECT_EQ(Shader_GetUniformIndex(s, "missing"), -1);
  EXPECT_EQ(Shader_GetUniformIndex(nullptr, "u_time"), -1);
  EXPECT_EQ(Call("shader_get_uniform", {0, "strength"}), std::vector<double>{double(Shader_GetUniformIndex(s, "strength"))});
  // Units: the base texture 0, then the others in order of first declaration.
  EXPECT_EQ(s->baseTextureStage, 0);
  EXPECT_EQ(Shader_GetSamplerIndex(s, "u_noise"), 1);
  EXPECT_EQ(Shader_GetSamplerIndex(s, "gm_Extra"), 2);
  EXPECT_EQ(Call("shader_get_sampler_index", {0, "nothing"}), std::vector<double>{-1});
  // A name too long for its prefixed form is matched plainly only.
  EXPECT_EQ(Shader_GetUniformIndex(s, std::string(2000, 'x').c_str()), -1);
  EXPECT_EQ(Shader_Get(0)->attributes, (std::vector<std::string>{"in_Position", "in_Colour", "in_TextureCoord"}));
}

TEST_F(ShaderTest, StoresPackArraysIntoRegisters) {
  const Shader* s = LoadPack();
  const int arr = Shader_GetUniformIndex(s, "u_arr");
  const float four[5] = {1, 2, 3, 4, 5};
  ASSERT_TRUE(Shader_SetUniformFArray(arr, 4, four));
  int bytes = 0;
  const float* p = reinterpret_cast<const float*>(Shader_PeekUniform(s, arr, &bytes));
  EXPECT_EQ(bytes, 52);
  EXPECT_EQ(p[0], 1);
  EXPECT_EQ(p[4], 2);
  EXPECT_EQ(p[8], 3);
  EXPECT_EQ(p[12], 4);

  // More than fits: "Array too large" from the built-in; a console line and nothing stored
  // from the store itself.
  Call("shader_set_uniform_f_array", {double(arr), std::vector<double>{9, 9, 9, 9, 9}});
  EXPECT_EQ(LastError(), "shader_set_uniform_f_array: Array too large for shader");
  const float sixteen[16] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
  EXPECT_TRUE(Shader_SetUniformMatrices(arr, 1, sixteen));
  EXPECT_NE(g_log.find("Trying to set too much data for shader uniform u_arr...\n"), std::string::npos) << g_log;
  EXPECT_EQ(p[0], 1);
  EXPECT_EQ(p[4], 2);

  // Two-component elements: one whole element, then the third float at the next register.
  const int pairs = Shader_GetUniformIndex(s, "u_pairs");
  const float three[3] = {7, 8, 9};
  ASSERT_TRUE(Shader_SetUniformFArray(pairs, 3, three));
  EXPECT_EQ(Floats(s, "u_pairs", 5), (std::vector<float>{7, 8, 0, 0, 9}));
  // An element without room for the rest keeps the rest out.
  const int single = Shader_GetUniformIndex(s, "u_single");
  EXPECT_TRUE(Shader_SetUniformF(single, 3, three));
  EXPECT_EQ(Floats(s, "u_single", 2), (std::vector<float>{7, 8}));
  g_log.clear();
  EXPECT_TRUE(Shader_SetUniformF(pairs, 0, three));
  EXPECT_NE(g_log.find("Trying to set too little data for shader uniform u_pairs...\n"), std::string::npos) << g_log;

  // std140: the float after a vec3 shares its register.
  const uint8_t* tint = Shader_PeekUniform(s, Shader_GetUniformIndex(s, "tint"), nullptr);
  const uint8_t* strength = Shader_PeekUniform(s, Shader_GetUniformIndex(s, "strength"), nullptr);
  EXPECT_EQ(strength - tint, 12);
}

TEST_F(ShaderTest, SettersNeedACurrentShaderAndAValidIndex) {
  const float v[4] = {1, 2, 3, 4};
  EXPECT_TRUE(LoadShaders({Def("sh", kPackVS, kPackPS)}));
  EXPECT_FALSE(Shader_SetUniformF(0, 4, v));  // nothing current yet
  Call("shader_set", {0});
  EXPECT_TRUE(Shader_SetUniformF(0, 4, v));
  EXPECT_FALSE(Shader_SetUniformF(-1, 4, v));
  EXPECT_FALSE(Shader_SetUniformF(Shader_GetUniformCount(Shader_Get(0)), 4, v));
  // Only a handle: count 0, nothing changes.
  const int both = Shader_GetUniformIndex(Shader_Get(0), "u_both");
  Call("shader_set_uniform_f", {double(both), 0.5, 0.25});
  Call("shader_set_uniform_f", {double(both)});
  EXPECT_EQ(Floats(Shader_Get(0), "u_both", 4), (std::vector<float>{0.5f, 0.25f, 0, 0}));
  Call("shader_set_uniform_i", {double(both), 3.9, -2.5, 1, 1, 1, 1});
  int32_t ints[4];
  std::memcpy(ints, Shader_PeekUniform(Shader_Get(0), both, nullptr), sizeof ints);
  EXPECT_EQ(ints[0], 3);
  EXPECT_EQ(ints[1], -2);
}

TEST_F(ShaderTest, MatrixUniforms) {
  for (uint32_t type : {2u, 1u}) {
    const Shader* s = LoadPack(type);
    const int mat = Shader_GetUniformIndex(s, "u_mat");
    std::vector<double> m(20);
    for (int i = 0; i < 20; ++i) m[size_t(i)] = i;
    g_errors.clear();
    Call("shader_set_uniform_matrix_array", {double(mat), m});  // 20 elements: one matrix
    EXPECT_TRUE(g_errors.empty());
    const std::vector<float> got = Floats(s, "u_mat", 16);
    // Type 1 stores each matrix transposed.
    EXPECT_EQ(got[1], type == 1 ? 4.0f : 1.0f) << type;
    EXPECT_EQ(got[4], type == 1 ? 1.0f : 4.0f) << type;
    Call("shader_set_uniform_matrix_array", {double(mat), std::vector<double>(15, 1.0)});
    EXPECT_EQ(LastError(), "Illegal array count");
    Call("shader_set_uniform_matrix_array", {double(mat), 3.0});
    EXPECT_EQ(LastError(), "Illegal argument type");
    Call("shader_set_uniform_f_array", {double(mat), std::vector<double>{}});
    EXPECT_EQ(LastError(), "Illegal array count");
  }
  // The world matrix as it is now, and kf_Matrices following every matrix change.
  ASSERT_TRUE(LoadShaders({Def("sh", kColourVS, kColourPS)}));
  Call("shader_set", {0});
  Matrix world;
  Matrix_Build(&world, 5, 6, 7, 0, 0, 0, 1, 1, 1);
  Graphics_SetMatrix(kMatrixWorld, world);
  EXPECT_EQ(Floats(Shader_Get(0), "kf_Matrices", 80)[2 * 16 + 12], 5.0f);
  EXPECT_EQ(Floats(Shader_Get(0), "kf_Matrices", 80)[4 * 16 + 13], 6.0f);
  Graphics_ResetMatrices();
  EXPECT_EQ(Floats(Shader_Get(0), "kf_Matrices", 80)[2 * 16 + 12], 0.0f);
}

TEST_F(ShaderTest, CorruptRecordsAreRefusedOrMarkedInvalid) {
  DataFile::GameData game;
  game.shaders = {Def("sh", kColourVS, kColourPS)};
  std::vector<uint8_t> image = DataFile::DataFile_Write(game);
  TestFile f(image);
  const TestFile::Chunk c = f.Find(DataFile::Tag::SHDR);
  const size_t record = f.U32(c.data + 4);
  const size_t blob = f.U32(record + 4 * DataFile::Shdr::kWordVertexBlob);
  auto put = [&](size_t at, uint32_t v) { std::memcpy(&image[at], &v, 4); };
  std::string error;

  // A blob whose table leaves the file: the shader is invalid, the chunk still loads.
  std::vector<uint8_t> badBlob = image;
  std::memcpy(&badBlob[blob + DataFile::Shdr::kBlobBufferTable], "\x00\xff\xff\x7f", 4);
  std::memcpy(&badBlob[blob + DataFile::Shdr::kBlobBufferCount], "\x10\x00\x00\x00", 4);
  EXPECT_TRUE(SHDR_Load(badBlob.data(), badBlob.size(), c.data, c.data + c.size, &error)) << error;
  ASSERT_EQ(Shader_Count(), 1);
  EXPECT_EQ(Shader_Get(0)->compileError, "Invalid shader");

  // A count larger than the chunk and a record outside it are errors naming the chunk.
  std::vector<uint8_t> saved = image;
  put(c.data, 0x40000000u);
  EXPECT_FALSE(SHDR_Load(image.data(), image.size(), c.data, c.data + c.size, &error));
  EXPECT_NE(error.find("SHDR"), std::string::npos) << error;
  EXPECT_EQ(Shader_Count(), 0);
  image = saved;
  put(c.data + 4, uint32_t(image.size() + 100));
  error.clear();
  EXPECT_FALSE(SHDR_Load(image.data(), image.size(), c.data, c.data + c.size, &error));
  EXPECT_NE(error.find("outside the chunk"), std::string::npos) << error;
}

TEST_F(ShaderTest, BufferUniformsReadFloatsInsideTheBuffer) {
  const Shader* s = LoadPack();
  const int arr = Shader_GetUniformIndex(s, "u_arr");
  const double buffer = Call("buffer_create", {16, 0, 4}).at(0);
  for (int i = 0; i < 4; ++i) Call("buffer_poke", {buffer, double(4 * i), 8, double(i + 1)});
  g_errors.clear();
  Call("shader_set_uniform_f_buffer", {double(arr), buffer, 0, 4});  // ends exactly at the size
  EXPECT_TRUE(g_errors.empty()) << LastError();
  EXPECT_EQ(Floats(s, "u_arr", 13)[12], 4.0f);
  Call("shader_set_uniform_f_buffer", {double(arr), buffer, 4, 4});
  EXPECT_EQ(LastError(), "Illegal Buffer Count 4. Trying to read outside of the buffer.");
  Call("shader_set_uniform_f_buffer", {double(arr), buffer, -4, 1});
  EXPECT_EQ(LastError(), "Illegal Buffer Offset -4");
  Call("shader_set_uniform_f_buffer", {double(arr), 999, 0, 1});
  EXPECT_EQ(LastError(), "Illegal Buffer Index 999");
  Call("buffer_delete", {buffer});
}

// A stage's text as its blob in the loaded data file holds it (empty when it is not there).
std::string StoredText(const ShaderBlob& blob) {
  const auto word = [&](size_t at) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4 && at + i < blob.size; ++i) v |= uint32_t(blob.data[at + i]) << (8 * i);
    return size_t(v);
  };
  if (!blob.data) return {};
  const size_t at = word(DataFile::Shdr::kBlobCode), size = word(DataFile::Shdr::kBlobCodeSize);
  return at <= blob.size && size <= blob.size - at ? std::string(reinterpret_cast<const char*>(blob.data) + at, size)
                                                   : std::string();
}

// The game's shaders as its data file is built from its manifests (the one place in the
// repository whose shaders reach the shortcuts below: the sample game has none).
std::vector<DataFile::ShaderDef> GameShaders() {
  DataFile::GameData game = DataFile::Description_Load(KF_GAME_ASSETS_DIR "/game.json");
  GameAssets::Assets_Build(KF_GAME_ASSETS_DIR, game, false);
  return game.shaders;
}

// A shader of the loaded table, current, with its stages' texts as stored.
struct LoadedShader {
  std::string vertex, fragment;
  uint64_t vertexHash = 0, fragmentHash = 0;
};

// What the runner does faster for a shader because of its stages' texts, and whether it does so
// for the current one.
struct Shortcut {
  std::string name;  // as the pins below name it
  std::string by;    // what recognises it
  std::function<bool(const LoadedShader&)> takes;
};

std::vector<Shortcut> Shortcuts() {
  static const std::string kPlain = "gl_Position=kf_Matrices[4]*vec4(in_Position,1.0);";
  const uint64_t plain = Shader_Hash(kShaderHashStart, kPlain.data(), kPlain.size());
  std::vector<Shortcut> out = {
      {"frozen-buffer view culling", "Shader_VertexStagePlacesAsGiven",
       [](const LoadedShader&) { return Shader_CurrentPlacesAsGiven(); }},
      {"culling what is above the water", "Shader_DiscardHeightUniform",
       [](const LoadedShader&) {
         float height;
         return Shader_CurrentDiscardsFrom(&height);
       }},
      {"opaque blending", "Shader_FragmentStageWritesOpaque",
       [](const LoadedShader& s) { return Shader_FragmentStageWritesOpaque(s.fragment.c_str()); }},
      {"the plain placing's depth key", "GLContent_PlacingHash",
       [plain](const LoadedShader& s) { return GLContent_PlacingHash(s.vertex) == plain; }},
      {"every fragment reaching the depth test", "GLContent_MayDiscard",
       [](const LoadedShader& s) { return !GLContent_MayDiscard(s.fragment); }},
      {"drawing in the target's cell", "GLContent_ReadsFragCoord",
       [](const LoadedShader& s) { return !GLContent_ReadsFragCoord(s.fragment); }},
      {"the celled program", "GLShader_StageTakesCells",
       [](const LoadedShader& s) {
         return GLShader_StageTakesCells(s.vertex) && GLShader_StageTakesCells(s.fragment);
       }},
  };
  for (const ShaderKnownOutput& k : Shader_KnownOutputs())
    out.push_back({k.what, "Shader_KnownOutputs", [hash = k.hash](const LoadedShader& s) {
                     GpuProgramOutput output;
                     return s.fragmentHash == hash && Shader_CurrentOutput(64, 64, &output);
                   }});
  for (const ShaderKnownReach& k : Shader_KnownReaches())
    out.push_back({k.what, "Shader_KnownReaches", [hash = k.hash](const LoadedShader& s) {
                     float reach;
                     return s.vertexHash == hash && Shader_CurrentPlacesWithin(&reach);
                   }});
  return out;
}

// Every game shader each shortcut takes, and so the only ones: a harmless rewording of a stage
// loses a shortcut without a picture changing, and a shader newly taken must be named here too.
// "sh_slot_*" is every slot the manifest fills with its plain pass-through; "*" every shader,
// and a name after "!" one that is not taken.
struct Pin {
  const char* shortcut;
  std::vector<std::string> shaders;
};
const std::vector<Pin>& GamePins() {
  // The shaders with the manifest's plain vertex stage (no "vertex_file" of their own).
  const std::vector<std::string> plain = {"sh_outline_solid", "sh_silhouette", "sh_shadow", "sh_outline",
                                          "sh_title_sea", "sh_hit_flash", "sh_title_clouds", "sh_grading",
                                          "sh_transition", "sh_gui_wavy", "sh_pixelate", "sh_slot_*"};
  const auto andPlain = [&](std::vector<std::string> named) {
    named.insert(named.end(), plain.begin(), plain.end());
    return named;
  };
  static const std::vector<Pin> pins = {
      {"frozen-buffer view culling", andPlain({"sh_world", "sh_sprite_3d_flat", "sh_island", "sh_sea", "sh_lighting"})},
      {"culling what is above the water", {"sh_sea"}},
      {"opaque blending", {"sh_grading"}},
      {"the plain placing's depth key", plain},
      {"every fragment reaching the depth test",
       {"sh_shadow", "sh_debug", "sh_debug_lines", "sh_island", "sh_title_sea", "sh_title_clouds", "sh_grading",
        "sh_transition", "sh_gui_wavy", "sh_pixelate", "sh_slot_*"}},
      {"drawing in the target's cell", {"*"}},
      {"the celled program", {"*", "!sh_transition", "!sh_spart*"}},
      {"The GUI's wave", {"sh_gui_wavy"}},
      {"The screen's cover", {"sh_transition"}},
      {"The collision shapes, flat", {"sh_debug"}},
      {"The collision shapes, shaded by their normals", {"sh_debug_lines"}},
  };
  return pins;
}

bool Named(const std::string& pin, const std::string& shader) {
  return pin.back() == '*' ? shader.compare(0, pin.size() - 1, pin, 0, pin.size() - 1) == 0 : pin == shader;
}

bool Pinned(const std::vector<std::string>& pins, const std::string& shader) {
  bool taken = false, refused = false;
  for (const std::string& pin : pins) {
    if (pin[0] == '!')
      refused = refused || Named(pin.substr(1), shader);
    else
      taken = taken || Named(pin, shader);
  }
  return taken && !refused;
}

// What is untrue of the pins for these shaders, loaded as a data file holds them: one line a
// shortcut lost or newly taken, naming the shader.
std::vector<std::string> PinFaults(const std::vector<DataFile::ShaderDef>& defs) {
  std::vector<std::string> faults;
  std::string error;
  if (!LoadShaders(defs, &error)) return {"the shaders do not load: " + error};
  const std::vector<Shortcut> shortcuts = Shortcuts();
  std::vector<std::vector<std::string>> pins(shortcuts.size());
  for (size_t k = 0; k < shortcuts.size(); ++k) {
    for (const Pin& row : GamePins())
      if (shortcuts[k].name == row.shortcut) pins[k] = row.shaders;
    if (pins[k].empty()) faults.push_back(shortcuts[k].name + " (" + shortcuts[k].by + ") names no game shader");
  }
  for (const Pin& row : GamePins()) {
    if (std::none_of(shortcuts.begin(), shortcuts.end(), [&](const Shortcut& k) { return k.name == row.shortcut; }))
      faults.push_back(std::string(row.shortcut) + ": no such shortcut");
    for (const std::string& pin : row.shaders) {
      const std::string name = pin[0] == '!' ? pin.substr(1) : pin;
      bool found = false;
      for (int i = 0; i < Shader_Count(); ++i) found = found || (Shader_Exists(i) && Named(name, Shader_GetName(i)));
      if (!found) faults.push_back(pin + ": pinned to " + row.shortcut + " but not among the game's shaders");
    }
  }
  for (int i = 0; i < Shader_Count(); ++i) {
    const Shader* shader = Shader_Get(i);
    if (!shader) continue;
    if (shader->hasError) faults.push_back(shader->name + ": " + shader->compileError);
    LoadedShader s{StoredText(shader->vertex), StoredText(shader->pixel)};
    if (!Shader_StageHash(s.vertex.c_str(), &s.vertexHash) || !Shader_StageHash(s.fragment.c_str(), &s.fragmentHash))
      faults.push_back(shader->name + ": a stage has an unclosed comment");
    Call("shader_set", {i});
    for (size_t k = 0; k < shortcuts.size(); ++k) {
      const bool pinned = Pinned(pins[k], shader->name);
      if (pinned != shortcuts[k].takes(s))
        faults.push_back(shader->name + ": " + shortcuts[k].name + " (" + shortcuts[k].by + ") is " +
                         (pinned ? "no longer recognised" : "recognised but not pinned to it"));
    }
  }
  Call("shader_reset", {});
  return faults;
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

// Each shortcut taken from shader text takes the game's shaders pinned to it and no other; a
// harmless rewording of sh_world's vertex stage is named as the culling it loses.
TEST_F(ShaderTest, EveryShortcutTakesTheGameShadersPinnedToIt) {
  std::vector<DataFile::ShaderDef> defs = GameShaders();
  ASSERT_GT(defs.size(), 10u);
  const std::vector<std::string> faults = PinFaults(defs);
  EXPECT_TRUE(faults.empty()) << Lines(faults);

  const std::string placed = "vec4(in_Position, 1.0)";
  size_t reworded = 0;
  for (DataFile::ShaderDef& d : defs)
    if (d.name == "sh_world" && d.vertex.find(placed) != std::string::npos)
      d.vertex.replace(d.vertex.find(placed), placed.size(), "vec4(in_Position, 1.)"), ++reworded;
  ASSERT_EQ(reworded, 1u) << "sh_world's vertex stage no longer holds " << placed << ": reword it another way here";
  std::vector<std::string> lost;
  for (const std::string& fault : PinFaults(defs))
    if (std::find(faults.begin(), faults.end(), fault) == faults.end()) lost.push_back(fault);
  EXPECT_EQ(lost, std::vector<std::string>{"sh_world: frozen-buffer view culling (Shader_VertexStagePlacesAsGiven) is "
                                           "no longer recognised"})
      << Lines(lost);
}

// The reach the game's wave is known by, read from its file: the nearest whole texel to 1.5 times
// |pixel_scale| across and none down, in texels of its image; when the image is not its base
// texture, half an image texel more, less the half base texel the device allows already. In
// texels of the base texture (40 x 30).
TEST_F(ShaderTest, TheGamesWaveReachesWholeTexelsAcross) {
  std::ifstream in(KF_GAME_ASSETS_DIR "/shaders/sh_gui_wavy.frag.glsl", std::ios::binary);
  ASSERT_TRUE(in) << KF_GAME_ASSETS_DIR;
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string error;
  ASSERT_TRUE(LoadShaders({Def("sh_wave", kShaderTexturedVertexGLSL, text)}, &error)) << error;
  Call("shader_set", {0});
  const Shader* s = Shader_Get(0);
  const struct {
    double width, height, scale, across, down;
  } cases[] = {
      {40, 30, 1, 2, 0},    {40, 30, 2, 3, 0},     {40, 30, 1.2, 2, 0},       {40, 30, 0.7, 1, 0},
      {40, 30, 0.3, 0, 0},  {40, 30, -2, 3, 0},    {40, 30, 4, 6, 0},         {40, 30, 1.0 / 3, 1, 0},
      {20, 15, 1, 4.5, 0.5}, {80, 60, 2, 1.25, 0}, {0, -5, 1, 2.5 * 40 - 0.5, 14.5},
  };
  for (const auto& c : cases) {
    for (const auto& [name, value] : {std::pair{"width", c.width}, {"height", c.height}, {"pixel_scale", c.scale}})
      Call("shader_set_uniform_f", {Shader_GetUniformIndex(s, name), value});
    GpuProgramOutput out;
    ASSERT_TRUE(Shader_CurrentOutput(40, 30, &out)) << c.width << " x " << c.height << " at " << c.scale;
    EXPECT_NEAR(out.du * 40, c.across, 1e-4) << c.width << " x " << c.height << " at " << c.scale;
    EXPECT_NEAR(out.dv * 30, c.down, 1e-4) << c.width << " x " << c.height << " at " << c.scale;
    EXPECT_EQ(out.reachStage, 0);
  }
  // A scale or an image size that is no number: nothing known.
  for (const char* name : {"pixel_scale", "width"}) {
    const float nan[4] = {std::nanf("")}, one[4] = {1};
    ASSERT_TRUE(Shader_SetUniformF(Shader_GetUniformIndex(s, name), 1, nan));
    GpuProgramOutput out;
    EXPECT_FALSE(Shader_CurrentOutput(40, 30, &out)) << name;
    ASSERT_TRUE(Shader_SetUniformF(Shader_GetUniformIndex(s, name), 1, one));
  }
}

}  // namespace

// Which vertex stages put vertices where the matrices put their positions (frozen buffers
// outside the view may be left out under them), and which may move them.
TEST(ShaderVertexStage, OnlyKnownFormsPlaceVerticesAsGiven) {
  const char* const head = "#version 330 core\nin vec3 in_Position;\nin vec4 in_Colour;\nuniform mat4 kf_Matrices[5];\n"
                           "uniform float u_time;\nout vec3 v_world;\n";
  const struct {
    const char* body;
    bool asGiven;
  } cases[] = {
      {"void main() { gl_Position = kf_Matrices[1] * (kf_Matrices[0] * (kf_Matrices[2] * vec4(in_Position, 1.0))); }", true},
      {"void main() {\n  gl_Position = kf_Matrices[4] * vec4(in_Position, 1.0); // placed\n}", true},
      {"void main() { vec4 world = kf_Matrices[2] * vec4(in_Position, 1.0);\n gl_Position = kf_Matrices[1] * "
       "(kf_Matrices[0] * world); v_world = world.xyz; }",
       true},
      // Displaced: a moved copy of the position, a written world position, a second read.
      {"void main() { vec3 p = in_Position; p.z += sin(u_time); gl_Position = kf_Matrices[1] * (kf_Matrices[0] * "
       "(kf_Matrices[2] * vec4(p, 1.0))); }",
       false},
      {"void main() { vec4 world = kf_Matrices[2] * vec4(in_Position, 1.0); world.z += u_time; gl_Position = "
       "kf_Matrices[1] * (kf_Matrices[0] * world); }",
       false},
      {"void main() { vec4 world = kf_Matrices[2] * vec4(in_Position, 1.0); world = world * 2.0; gl_Position = "
       "kf_Matrices[1] * (kf_Matrices[0] * world); }",
       false},
      {"void main() { gl_Position = kf_Matrices[4] * vec4(in_Position, 1.0); gl_Position.x += in_Position.y; }", false},
      {"#define kf_Matrices m\nvoid main() { gl_Position = kf_Matrices[4] * vec4(in_Position, 1.0); }", false},
      {"void main() { gl_Position = kf_Matrices[4] * vec4(in_Colour.rgb, 1.0); }", false},
      {"void main() { gl_Position = kf_Matrices[4] * vec4(in_Position, 1.0); /* open", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Shader_VertexStagePlacesAsGiven((std::string(head) + c.body).c_str()), c.asGiven) << c.body;
  EXPECT_FALSE(Shader_VertexStagePlacesAsGiven(nullptr));
}

// Which program pairs discard every fragment at and above a uniform's world height (geometry
// wholly above it may be left out), and which forms are not taken as saying so.
TEST(ShaderFragmentStage, OnlyThePlainFormDiscardsAboveAHeight) {
  const std::string vs =
      "#version 330 core\nin vec3 in_Position;\nuniform mat4 kf_Matrices[5];\nout vec3 v_world;\nvoid main() {\n"
      "  vec4 world = kf_Matrices[2] * vec4(in_Position, 1.0);\n  gl_Position = kf_Matrices[1] * (kf_Matrices[0] * world);\n"
      "  v_world = world.xyz;\n}\n";
  const std::string fsHead = "#version 330 core\nin vec3 v_world;\nout vec4 out_Colour;\nuniform float u_level;\n";
  const std::string water = "void main() {\n  float depth = u_level - v_world.z; // how deep\n  if (depth <= 0.0) discard;\n"
                            "  out_Colour = vec4(depth);\n}\n";
  const struct {
    std::string vertex, fragment;
    const char* uniform;
  } cases[] = {
      {vs, fsHead + water, "u_level"},
      // Another test, another order, another input, a macro: not the form.
      {vs, fsHead + "void main() { float d = u_level - v_world.z; if (d < 0.0) discard; out_Colour = vec4(d); }", ""},
      {vs, fsHead + "void main() { float d = v_world.z - u_level; if (d <= 0.0) discard; out_Colour = vec4(d); }", ""},
      {vs, fsHead + "void main() { out_Colour = vec4(1.0); float d = u_level - v_world.z; if (d <= 0.0) discard; }", ""},
      {vs, fsHead + "void main() { float d = u_level - v_world.y; if (d <= 0.0) discard; out_Colour = vec4(d); }", ""},
      {vs, "#define u_level 1.0\n" + fsHead + water, ""},
      // The vertex stage must hand the placed world position on, written once.
      {"#version 330 core\nin vec3 in_Position;\nuniform mat4 kf_Matrices[5];\nout vec3 v_world;\nvoid main() {\n"
       "  vec4 world = kf_Matrices[2] * vec4(in_Position, 1.0);\n  gl_Position = kf_Matrices[1] * (kf_Matrices[0] * world);\n"
       "  v_world = world.xyz;\n  v_world.z += 1.0;\n}\n",
       fsHead + water, ""},
      {"#version 330 core\nin vec3 in_Position;\nuniform mat4 kf_Matrices[5];\nout vec3 v_world;\nvoid main() {\n"
       "  gl_Position = kf_Matrices[4] * vec4(in_Position, 1.0);\n  v_world = in_Position;\n}\n",
       fsHead + water, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Shader_DiscardHeightUniform(c.vertex.c_str(), c.fragment.c_str()), c.uniform) << c.vertex << c.fragment;
  EXPECT_EQ(Shader_DiscardHeightUniform(nullptr, (fsHead + water).c_str()), "");
  EXPECT_EQ(Shader_DiscardHeightUniform(vs.c_str(), nullptr), "");
}

// A comment parts the words around it as white space does: the output is still seen declared.
TEST(ShaderFragmentStage, ACommentPartsWordsAsASpaceDoes) {
  EXPECT_TRUE(Shader_FragmentStageWritesOpaque(
      "#version 330 core\nout/* the one */vec4 out_Colour;\nvoid main() { out_Colour = vec4(1.0); }"));
}

}  // namespace Shader_test
