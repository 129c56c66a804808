#pragma once
// The vertex-buffer tests' fixture: the vectors' fixture with the vertex, buffer, file, sprite
// and texture built-ins, a scratch game directory on the null graphics device, the game's
// 36-byte vertex format in `render_vertex_format`, two sprites on one 64 x 32 texture page,
// the game's file-name check, model files for the OBJ reader (one that goes between the check
// and the open), and the written vertices read back through a byte buffer.
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "drawing/sprites/CSprite.h"
#include "drawing/DrawBuiltins.h"
#include "drawing/sprites/SpriteBuiltins.h"
#include "drawing/sprites/SpriteRuntimeTestSupport.h"
#include "game/scripts/vectors/VectorTestSupport.h"
#include "graphics/texture/TextureTable.h"
#include "graphics/vertex/VertexBuffer.h"
#include "graphics/vertex/VertexFormat.h"
#include "input/OSServices.h"
#include "library/buffer/BufferTable.h"
#include "library/buffer/IBuffer.h"
#include "library/ds/DS_Registry.h"
#include "runner/builtins/BuiltinVariables.h"
#include "script/Console.h"
#include "script/Variables.h"

namespace vbuffer_testing {

using kfl::Value;

inline Value Real(double d) { return Value(d); }

// A built-in called from a stand-in, with the global object as self.
inline Value BuiltinOf(const char* name, std::vector<Value> args) {
  std::vector<RValue*> p;
  for (Value& v : args) p.push_back(v.raw());
  Value out;
  CallBuiltinByIndex(nullptr, nullptr, out.raw(), static_cast<int>(p.size()), Function_FindBuiltin(name), p.data());
  return out;
}
inline RValue* Answer(RValue* result, Value v) {
  RValue_Destroy(result);
  *result = *v.raw();
  RValue_SetUndefined(v.raw());
  return result;
}
inline kfl::Ref Arg(int argc, RValue** argv, int i) {
  return kfl::Ref(i < argc ? argv[i] : &g_ScriptUndefinedArgument);
}
inline double RealArg(int argc, RValue** argv, int i, double fallback) {
  const kfl::Ref a = Arg(argc, argv, i);
  return kfl::is_undefined(a) ? fallback : kfl::real(a);
}

// "gone.obj" is a model file that goes between the file-name check and the open: it exists
// for the check and is removed when the check logs that it has finished.
inline std::filesystem::path& GonePath() {
  static std::filesystem::path path;
  return path;
}
inline void RemoveGoneAfterItsCheck(const char* text) {
  if (std::strstr(text, "INFO scr_validate_filename: Finished validating file name: gone.obj"))
    std::filesystem::remove(GonePath());
}

// The model file the tests name, for the game's OBJ reader: one triangle that reads as the
// vertices (0,0,0), (1,0,0), (0,1,0) in that order (corners reversed, y and z swapped).
inline constexpr const char* kOneObj = "v 0 0 0\nv 1 0 0\nv 0 0 1\nf 3 2 1\n";



// One vertex of the game's layout as written.
struct Vertex {
  float p[3], n[3], uv[2];
  uint8_t c[4];
};

class VertexBuffers : public vectors_testing::Vectors {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sandbox_.Open("vbuffers"));
    // The runner reads bundle files by full path under its working or program directory, as
    // when the game runs beside its data file.
    cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(sandbox_.Root() / "game");
    if (FindBuiltinVariable("pointer_null") < 0) RegisterBuiltinVariables();
    InitVertexFunctions();
    InitVertexFormatFunctions();
    Builtins_Register_Buffers();
    Builtins_Register_Files();
    Builtins_Register_OS();
    Builtins_Register_Surface();
    Builtins_Register_SpriteAssets();
    h.AddScriptEntry("kfl_Script_scr_validate_filename");
    Builtins_Register_Draw();  // colour_get_red and the rest, for the OBJ reader
    WriteFile("one.obj", kOneObj);
    WriteFile("gone.obj", kOneObj);
    GonePath() = sandbox_.Root() / "game" / "gone.obj";
    Console_SetLogHook(RemoveGoneAfterItsCheck);
    h.AddGlobalScriptEntry("kfl_GlobalScript_buffers");
    h.AddGlobalScriptEntry("kfl_GlobalScript_vertex_buffers");
    MakeSprites();
    Vectors::SetUp();
    Builtin("vertex_format_begin");
    for (const char* e : {"vertex_format_add_position_3d", "vertex_format_add_normal", "vertex_format_add_texcoord",
                          "vertex_format_add_colour"})
      Builtin(e);
    format_ = Builtin("vertex_format_end");
    SetGlobal("render_vertex_format", format_);
  }
  void TearDown() override {
    Console_SetLogHook(nullptr);
    VertexBuffer_DeleteAll();
    DsAll_Destroy();
    Vectors::TearDown();
    std::filesystem::current_path(cwd_);
    sandbox_.Close();
  }

  // Sprite 0: 16 x 16, origin (8, 16), at u 0.25-0.5, v 0-0.5. Sprite 1: 32 x 16 at u 0.5-1,
  // v 0-0.5. Both on one 64 x 32 page.
  void MakeSprites() {
    std::vector<uint8_t> px(64 * 32 * 4, 0xFF);
    const int page = Texture_AddFromPixels(64, 32, px.data(), px.size(), 6);
    tpes_[0] = TPE{16, 0, 16, 16, 0, 0, 16, 16, 16, 16, int16_t(page)};
    tpes_[1] = TPE{32, 0, 32, 16, 0, 0, 32, 16, 32, 16, int16_t(page)};
    TPE_RegisterRange(tpes_, 2);
    Sprite_Resize(2);
    for (int i = 0; i < 2; ++i) {
      auto* s = new CSprite();
      s->m_name = i == 0 ? "spr_post" : "spr_wide";
      s->m_width = tpes_[i].frameWidth;
      s->m_height = tpes_[i].frameHeight;
      s->m_frameCount = 1;
      s->m_frames.push_back(&tpes_[i]);
      if (i == 0) s->m_xOrigin = 8, s->m_yOrigin = 16;
      s->ComputeRadius();
      Sprite_Set(i, s);
    }
  }

  Value Script(const char* name, std::vector<Value> args = {}) { return Call(GlobalValue(), name, args); }
  std::string ScriptError(const char* name, std::vector<Value> args = {}) { return Error(GlobalValue(), name, args); }
  Value V3(double x, double y, double z) { return New("Vector3", {x, y, z}); }

  // A new vertex buffer begun in the game's format.
  Value Begin() {
    Value vb = Builtin("vertex_create_buffer");
    Builtin("vertex_begin", {vb, format_});
    return vb;
  }
  // The vertices of a buffer, ended, read back through a byte buffer.
  std::vector<Vertex> Written(const Value& vb) {
    Builtin("vertex_end", {vb});
    std::vector<Vertex> out;
    if (kfl::real(Builtin("vertex_get_number", {vb})) < 1) return out;
    const Value b = Builtin("buffer_create_from_vertex_buffer", {vb, Real(0), Real(1)});
    IBuffer* buffer = Buffer_Get(kfl::to_int(b));
    out.resize(static_cast<size_t>(buffer->m_size) / 36);
    std::memcpy(out.data(), buffer->Data(), out.size() * 36);
    Builtin("buffer_delete", {b});
    return out;
  }
  // A file of the scratch game directory.
  void WriteFile(const std::string& name, const std::string& text) {
    std::ofstream(sandbox_.Root() / "game" / name, std::ios::binary) << text;
  }


  SpriteFileSandbox sandbox_;
  std::filesystem::path cwd_;
  TPE tpes_[2];
  Value format_;
};

}  // namespace vbuffer_testing
