#pragma once
// The model tests' fixture: the vertex-buffer fixture with the colour, matrix, model and
// texture-check bodies, the sprite-drawing and texture built-ins, two more sprites (a 32 x 16
// frame with origin (16, 16) and a stack of five 8 x 8 frames), the debug console's lines, the
// vertices each frozen buffer held when it was frozen, and the live vertex-buffer count.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "game/scripts/vbuffers/VertexTestSupport.h"
#include "game/support/BuiltinRecorderTestSupport.h"
#include "graphics/GraphicsBuiltins.h"

namespace model_testing {

using kfl::Value;
using vbuffer_testing::Vertex;

inline std::vector<std::string>& Lines() {
  static std::vector<std::string> lines;
  return lines;
}
inline void KeepLine(const char* text) {
  std::string line(text);
  while (!line.empty() && line.back() == '\n') line.pop_back();
  Lines().push_back(line);
}

// The vertices of every buffer as it was frozen, by id.
inline std::map<int, std::vector<Vertex>>& Frozen() {
  static std::map<int, std::vector<Vertex>> frozen;
  return frozen;
}
inline void KeepFrozen(int argc, RValue* args) {
  if (argc >= 1) {
    const int id = static_cast<int>(args[0].m_real);
    if (Buffer_Vertex* vb = VertexBuffer_Get(id)) {
      std::vector<Vertex> vs(vb->usedLength / sizeof(Vertex));
      if (vb->data && !vs.empty()) std::memcpy(vs.data(), vb->data, vs.size() * sizeof(Vertex));
      Frozen()[id] = vs;
    }
  }
}

class Models : public vbuffer_testing::VertexBuffers {
 protected:
  void SetUp() override {
    Builtins_Register_DrawSprite();
    Builtins_Register_Shaders();  // the texel sizes
    Builtins_Register_Texture();
    Builtins_Register_Matrix();
    if (Function_FindBuiltin("draw_texture_flush") < 0) InitGraphicsStateFunctions(2, false);
    h.AddGlobalScriptEntry("kfl_GlobalScript_matrices");
    h.AddGlobalScriptEntry("kfl_GlobalScript_Colour");
    h.AddGlobalScriptEntry("kfl_GlobalScript_ZModels");
    h.AddGlobalScriptEntry("kfl_GlobalScript_scr_texture_prefetch");
    h.AddGlobalScriptEntry("kfl_GlobalScript_scr_is_invalid_texture");
    VertexBuffers::SetUp();
    Lines().clear();
    Frozen().clear();
    Console_SetLogHook(KeepLine);
    freezes_.emplace("vertex_freeze", KeepFrozen);
    MoreSprites();
  }

  // Sprite 1 gets its origin at (16, 16); sprite 2 is five 8 x 8 frames in a row at v 0.5.
  void MoreSprites() {
    CSprite* wide = Sprite_Get(1);
    wide->m_xOrigin = 16;
    wide->m_yOrigin = 16;
    wide->ComputeRadius();
    for (int i = 0; i < 5; ++i) stack_[i] = TPE{int16_t(8 * i), 16, 8, 8, 0, 0, 8, 8, 8, 8, tpes_[0].texture};
    TPE_RegisterRange(stack_, 5);
    Sprite_Resize(3);
    auto* s = new CSprite();
    s->m_name = "spr_layers";
    s->m_width = 8;
    s->m_height = 8;
    s->m_frameCount = 5;
    for (TPE& t : stack_) s->m_frames.push_back(&t);
    s->ComputeRadius();
    Sprite_Set(2, s);
  }

  // Lines of the console that begin with `prefix`.
  static std::vector<std::string> LinesStarting(const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& l : Lines())
      if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
  }
  static int LiveVertexBuffers() {
    int live = 0;
    for (int32_t i = 0; i < VertexBuffer_Count(); ++i) live += VertexBuffer_Get(kVertexBufferFirst + i) != nullptr;
    return live;
  }
  static bool VertexBufferLive(const Value& id) { return VertexBuffer_Get(kfl::to_int(id)) != nullptr; }
  // new on a constructor that must fail: its message.
  std::string NewError(const char* constructor, std::vector<Value> args = {}) {
    args.insert(args.begin(), Value(kfl::Ref(h.Global()->FindSlotByName(constructor))));
    std::vector<RValue*> p;
    for (Value& v : args) p.push_back(v.raw());
    Value out;
    try {
      CallBuiltinByIndex(G(), G(), out.raw(), static_cast<int>(p.size()), Function_FindBuiltin("@@NewKFLObject@@"),
                         p.data());
    } catch (const ZQKFLException& e) {
      Exception_FinishCatch();
      return e.IsErrorStruct() ? e.MemberText("message") : Show(Value(kfl::Ref(e.Value())));
    }
    return "(no error)";
  }
  static std::vector<double> Elements(const Value& m) {
    std::vector<double> out;
    for (int i = 0; i < 16; ++i) out.push_back(kfl::real(kfl::at(m, i)));
    return out;
  }
  static std::vector<double> Identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }
  Value WorldMatrix() { return Builtin("matrix_get", {2.0}); }
  static bool Same(const Value& a, const Value& b) { return a.raw()->m_pArray == b.raw()->m_pArray; }

  TPE stack_[5];
  std::optional<builtin_recorder::BuiltinRecorder> freezes_;
};

}  // namespace model_testing
