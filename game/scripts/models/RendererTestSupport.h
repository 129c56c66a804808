#pragma once
// The renderer tests' fixture: the model fixture with the renderer's script files, the window,
// layer and GPU-state built-ins, texture groups of one and of two pages, a stand-in for the
// lighting controller that notes its calls, and a recorder of vertex-buffer deletes that
// notes each delete of an id that named no live buffer.
#include <optional>
#include <string>
#include <vector>

#include "game/scripts/models/ModelTestSupport.h"
#include "game/support/BuiltinRecorderTestSupport.h"
#include "graphics/shader/ShaderTestSupport.h"
#include "graphics/texture/TextureLoadManager.h"

void Builtins_Register_Window();
void RegisterLayerFunctions();
void LayerBuiltins_ResetForTests();

namespace renderer_testing {

using kfl::Value;

// The stand-in lighting controller's calls, in order.
inline std::string& LightingCalls() {
  static std::string calls;
  return calls;
}
// Deletes of vertex buffers: all of them, and those of an id that was not live.
struct Deletes {
  int all = 0, dead = 0;
};
inline Deletes& SeenDeletes() {
  static Deletes d;
  return d;
}
inline void KeepDelete(int argc, RValue* args) {
  ++SeenDeletes().all;
  if (argc < 1 || VertexBuffer_Get(static_cast<int>(args[0].m_real)) == nullptr) ++SeenDeletes().dead;
}

class Renderers : public model_testing::Models {
 protected:
  void SetUp() override {
    Builtins_Register_Window();
    if (Function_FindBuiltin("layer_force_draw_depth") < 0) RegisterLayerFunctions();
    LayerBuiltins_ResetForTests();
    for (const char* body : {"kfl_GlobalScript_scr_bool_to_string", "kfl_GlobalScript_Renderer",
                             "kfl_GlobalScript_scr_zmodel_render_queue_init", "kfl_GlobalScript_scr_draw_sprite_3d"})
      h.AddGlobalScriptEntry(body);
    Models::SetUp();
    LightingCalls().clear();
    SeenDeletes() = Deletes{};
    SetGlobal("LightingController3D", Predicate("LightingController3D"));
    std::vector<uint8_t> px(4 * 4 * 4, 0xFF);
    TextureGroup one;
    one.name = "tg_one";
    one.pages = {tpes_[0].texture};
    TextureGroup_Add(one);
    TextureGroup two;
    two.name = "tg_two";
    two.pages = {tpes_[0].texture, Texture_AddFromPixels(4, 4, px.data(), px.size(), 6)};
    TextureGroup_Add(two);
    TextureGroup fallback;
    fallback.name = "Default";
    fallback.pages = {tpes_[0].texture};
    TextureGroup_Add(fallback);
    LoadFlatShaders();
    deletes_.emplace("vertex_delete_buffer", KeepDelete);
  }
  void TearDown() override {
    deletes_.reset();
    TextureGroup_Clear();
    Shader_FreeAll();
    LayerBuiltins_ResetForTests();
    Models::TearDown();
  }

  // Shader slots 0 to 16 as flat pass-throughs (the pictures load the game's own over them).
  void LoadFlatShaders(std::vector<DataFile::ShaderDef> defs = {}) {
    while (defs.size() < 17) defs.push_back(shader_test::Def("sh_flat", shader_test::kColourVS, shader_test::kColourPS));
    std::string error;
    ASSERT_TRUE(shader_test::LoadShaders(defs, &error)) << error;
  }
  // The level's renderer, set as the global `renderer`.
  Value MakeRenderer(std::vector<Value> args = {2.0, false, false}) {
    Value r = New("Renderer", std::move(args));
    SetGlobal("renderer", r);
    return r;
  }
  // A text value.
  static Value Text(const char* s) { return containers_testing::S(s); }
  std::string Str(const Value& v) { return Show(v); }
  int Count(const Value& structValue) { return static_cast<int>(kfl::real(Builtin("struct_names_count", {structValue}))); }

  std::optional<builtin_recorder::BuiltinRecorder> deletes_;
};

}  // namespace renderer_testing
