#pragma once
// The shader particles' test fixture: the game drawing through OpenGL (headless), a fresh
// SpartController in the global spart_controller for each test, recording stand-ins for the
// emitters (and, where a count of uploads is wanted, for types), a recording vertex_submit, what
// the log, the runtime error reporter and the graphics log received, and the CPU copies of the
// particle shaders' uniforms.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "game/scripts/time/GameStructsTestSupport.h"
#include "game/support/BuiltinRecorderTestSupport.h"
#include "graphics/GraphicsLog.h"
#include "graphics/shader/Shader.h"
#include "graphics/vertex/VertexBuffer.h"
#include "library/buffer/BufferTable.h"
#include "library/buffer/IBuffer.h"
#include "script/Console.h"
#include "script/FunctionTable.h"
#include "script/RuntimeError.h"
#include "script/ScriptCall.h"
#include "testing/MesaDrivers.h"

namespace spart_testing {

using kfl::Value;

// What the stand-ins and the hooks saw, in order.
inline std::vector<std::string>& Calls() {
  static std::vector<std::string> calls;
  return calls;
}
inline std::vector<std::string>& Logged() {
  static std::vector<std::string> lines;
  return lines;
}
inline std::vector<std::string>& Errors() {
  static std::vector<std::string> errors;
  return errors;
}
inline std::string& GraphicsLog() {
  static std::string log;
  return log;
}

// The recording stand-ins (SpartSystem_test.cpp): an emitter's submit, destroy and retire, a
// type's two uploads, a system entry's clean-up. Each records one line in Calls().
KFL_DECLARE(kfl_Script_t_spart_submit);
KFL_DECLARE(kfl_Script_t_spart_destroy);
KFL_DECLARE(kfl_Script_t_spart_retire);
KFL_DECLARE(kfl_Script_t_spart_set_uniforms);
KFL_DECLARE(kfl_Script_t_spart_set_parent_uniforms);
KFL_DECLARE(kfl_Script_t_spart_cleanup);

// On OpenGL (frozen buffers keep no bytes on the CPU side) or, in the suites that read back the
// bytes of frozen buffers, on the null graphics device, where a buffer stays readable.
class Spart : public ::testing::Test {
 protected:
  using GameStructs = time_testing::GameStructs;

  static void SetUpTestSuite() { Start({"-realgraphics"}); }
  static void Start(const std::vector<std::string>& options) {
    run = std::make_unique<time_testing::StructGame>(KF_GAME_DATA, options);
  }
  static void TearDownTestSuite() { run.reset(); }
  void SetUp() override {
    ASSERT_TRUE(run->game.Loaded());
    Calls().clear();
    Logged().clear();
    Errors().clear();
    GraphicsLog().clear();
    Console_SetLogHook([](const char* text) { Logged().emplace_back(text); });
    RuntimeError_SetSink([](const char* text) { Errors().emplace_back(text); });
    Graphics_SetLogSink([](const char* text) { GraphicsLog() += text; });
    controller = s().New("SpartController");
    s().SetGlobal("spart_controller", controller);
  }
  void TearDown() override {
    s().Call(controller, "cleanup");
    Console_SetLogHook(nullptr);
    RuntimeError_SetSink(nullptr);
    Graphics_SetLogSink(nullptr);
  }

  static GameStructs& s() { return run->s; }
  static Value S(const std::string& text) { return containers_testing::S(text.c_str()); }
  static std::string Show(const Value& v) { return GameStructs::Show(v); }
  static double Real(const Value& v) { return kfl::real(v); }
  Value B(const char* name, std::vector<Value> args = {}) { return s().Builtin(name, std::move(args)); }
  Value M(const Value& object, const char* name) { return s().Member(object, name); }
  Value Reals(const std::vector<double>& values) {
    Value a = B("array_create", {0.0});
    for (double v : values) B("array_push", {a, v});
    return a;
  }
  static Value Method(ScriptFunction function) {
    Value out;
    MakeMethodValue(out.raw(), function, nullptr);
    return out;
  }
  static bool Same(const Value& a, const Value& b) {
    return a.kind() == VALUE_OBJECT && b.kind() == VALUE_OBJECT && a.raw()->m_pObj == b.raw()->m_pObj;
  }
  int LogLines(const std::string& text) const {
    int n = 0;
    for (const std::string& l : Logged()) n += l.find(text) != std::string::npos;
    return n;
  }

  // A stand-in emitter of a system: its fields as the system reads them, the recording methods.
  Value Emitter(const char* name, const Value& system, const Value& type, double emitting, double created,
                double span, double rate, double death = 0) {
    Value e = B("json_parse", {S("{}")});
    s().SetMember(e, "name", S(name));
    s().SetMember(e, "system", system);
    s().SetMember(e, "type", emitting);
    s().SetMember(e, "creation_time", created);
    s().SetMember(e, "life_span", span);
    s().SetMember(e, "time_of_death", death);
    s().SetMember(e, "particles_per_step", rate);
    s().SetMember(e, "part_type", type);
    s().SetMember(e, "submit", Method(kfl_Script_t_spart_submit));
    s().SetMember(e, "destroy", Method(kfl_Script_t_spart_destroy));
    s().SetMember(e, "retire", Method(kfl_Script_t_spart_retire));
    return e;
  }
  // A stand-in type that counts its uploads: its lives and numbers as the system reads them.
  Value CountingType(const char* name, double life_min, double life_max, double step_number = 0,
                     double death_number = 0) {
    Value t = B("json_parse", {S("{}")});
    s().SetMember(t, "name", S(name));
    s().SetMember(t, "life", Reals({life_min, life_max}));
    s().SetMember(t, "step_number", step_number);
    s().SetMember(t, "death_number", death_number);
    s().SetMember(t, "mesh_enabled", false);
    s().SetMember(t, "set_uniforms", Method(kfl_Script_t_spart_set_uniforms));
    s().SetMember(t, "set_parent_uniforms", Method(kfl_Script_t_spart_set_parent_uniforms));
    return t;
  }
  // A named SpartType, registered with the controller.
  Value Type(const char* name) {
    Value t = s().New("SpartType", {S(name)});
    s().SetMember(t, "name", S(name));
    return t;
  }
  // Pairs (type, emitter) appended to one of a system's lists.
  void List(const Value& system, const char* list, const std::vector<std::pair<Value, Value>>& pairs) {
    Value l = M(system, list);
    for (const auto& [t, e] : pairs) {
      B("array_push", {l, t});
      B("array_push", {l, e});
    }
  }

  // A one-frame sprite of w x h filled with a colour; its surface is kept when asked for.
  Value Plain(double w, double h, double colour, Value* surface = nullptr) {
    Value paper = B("surface_create", {w, h});
    B("surface_set_target", {paper});
    B("draw_clear_alpha", {colour, 1.0});
    B("surface_reset_target");
    Value sprite = B("sprite_create_from_surface", {paper, 0.0, 0.0, w, h, false, false, 0.0, 0.0});
    if (surface)
      *surface = paper;
    else
      B("surface_free", {paper});
    return sprite;
  }

  // A raw buffer of 36-byte vertices: position, normal, texture u and v, then 4 colour bytes.
  static Value RawMesh(const std::vector<std::vector<float>>& vertices) {
    std::vector<uint8_t> bytes(36 * vertices.size(), 255);
    for (size_t v = 0; v < vertices.size(); ++v) std::memcpy(&bytes[36 * v], vertices[v].data(), 32);
    const int32_t b = Buffer_Create(static_cast<int32_t>(bytes.size()), 0, 1);
    Buffer_WriteBlockByIndex(b, bytes.data(), static_cast<int32_t>(bytes.size()));
    return Value(double(b));
  }

  // The CPU copy of a particle shader's uniform: floats (or 32-bit integers) as many as asked.
  static std::vector<double> Uniform(const char* shader, const char* name, int count, bool integers = false) {
    const Shader* sh = Shader_Get(Shader_FindByName(shader));
    int bytes = 0;
    const uint8_t* p = sh ? Shader_PeekUniform(sh, Shader_GetUniformIndex(sh, name), &bytes) : nullptr;
    std::vector<double> out;
    for (int i = 0; p && i < count && 4 * i < bytes; ++i) {
      if (integers) {
        int32_t v;
        std::memcpy(&v, p + 4 * i, 4);
        out.push_back(v);
      } else {
        float v;
        std::memcpy(&v, p + 4 * i, 4);
        out.push_back(v);
      }
    }
    return out;
  }
  // The bytes of a vertex buffer: as vertex_freeze saw them (SpartBytes), else as it holds them.
  static std::vector<uint8_t> Bytes(const Value& vertexBuffer) {
    const auto seen = Frozen().find(kfl::to_int(vertexBuffer));
    if (seen != Frozen().end()) return seen->second;
    const Buffer_Vertex* vb = VertexBuffer_Get(kfl::to_int(vertexBuffer));
    if (!vb || !vb->data) return {};
    return std::vector<uint8_t>(vb->data, vb->data + vb->usedLength);
  }
  static std::map<int32_t, std::vector<uint8_t>>& Frozen() {
    static std::map<int32_t, std::vector<uint8_t>> frozen;
    return frozen;
  }

  static inline std::unique_ptr<time_testing::StructGame> run;
  Value controller;
};

// Frozen buffers keep no bytes on the CPU side: here vertex_freeze keeps a copy of what it froze.
class SpartBytes : public Spart {
 protected:
  static void SetUpTestSuite() { Start({}); }
  void SetUp() override {
    Spart::SetUp();
    Frozen().clear();
    freezes_.emplace("vertex_freeze", Keeping);
  }
  void TearDown() override {
    freezes_.reset();
    Spart::TearDown();
  }
  static void Keeping(int argc, RValue* args) {
    const int32_t index = argc > 0 ? kfl::to_int(kfl::Ref(&args[0])) : -1;
    if (const Buffer_Vertex* vb = VertexBuffer_Get(index); vb && vb->data)
      Frozen()[index] = std::vector<uint8_t>(vb->data, vb->data + vb->usedLength);
  }

 private:
  std::optional<builtin_recorder::BuiltinRecorder> freezes_;
};

// A draw call as vertex_submit received it, with the batch uniforms of the particle shader the
// test drew with (DrawShader) at that moment.
struct Draw {
  int32_t buffer;
  int32_t kind;
  double texture;
  double batch_index;
  double part_num;
};
inline std::vector<Draw>& Draws() {
  static std::vector<Draw> draws;
  return draws;
}
inline std::string& DrawShader() {
  static std::string name = "sh_spart";
  return name;
}

// vertex_submit records each draw, then draws.
class SpartSubmits : public Spart {
 protected:
  void SetUp() override {
    Spart::SetUp();
    Draws().clear();
    DrawShader() = "sh_spart";
    submits_.emplace("vertex_submit", Recording);
  }
  void TearDown() override {
    submits_.reset();
    Spart::TearDown();
  }
  static double Last(const char* name) {
    const std::vector<double> v = Uniform(DrawShader().c_str(), name, 1);
    return v.empty() ? -12345 : v[0];
  }
  static void Recording(int argc, RValue* args) {
    auto arg = [&](int i) { return i < argc ? kfl::real(kfl::Ref(&args[i])) : -1.0; };
    Draws().push_back({static_cast<int32_t>(arg(0)), static_cast<int32_t>(arg(1)), arg(2), Last("u_batchInd"),
                       Last("u_partNum")});
  }

 private:
  std::optional<builtin_recorder::BuiltinRecorder> submits_;
};

// Built-ins that record each call in Calls() as "name(arg, ...)", then run: numbers with ten
// significant digits, arrays as [a, b, ...], other values as the test shows them.
// Up to kRecordable built-ins at a time.
class Recorded {
 public:
  static constexpr int kRecordable = 8;
  explicit Recorded(std::vector<std::string> names) {
    EXPECT_LE(names.size(), static_cast<size_t>(kRecordable));
    for (std::string& name : names) {
      auto keep = [name](int argc, RValue* args) {
        std::string line = name + "(";
        for (int i = 0; i < argc; ++i) line += (i ? ", " : "") + Text(&args[i]);
        Calls().push_back(line + ")");
      };
      m_recorders.push_back(std::make_unique<builtin_recorder::BuiltinRecorder>(std::move(name), keep));
    }
  }
  Recorded(const Recorded&) = delete;
  Recorded& operator=(const Recorded&) = delete;
  // The recorded calls of one built-in.
  static std::vector<std::string> Of(const std::string& name) {
    std::vector<std::string> out;
    for (const std::string& c : Calls())
      if (c.compare(0, name.size() + 1, name + "(") == 0) out.push_back(c);
    return out;
  }
  static std::string Text(const RValue* v) {
    const uint32_t kind = v->m_kind & kKindMask;
    if (kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL) {
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.10g", kfl::real(kfl::Ref(v)));
      return buf;
    }
    if (kind == VALUE_ARRAY) {
      std::string out = "[";
      const int32_t n = kfl::to_int(ArrayLength(v));
      for (int32_t i = 0; i < n; ++i) {
        Value e = kfl::at(kfl::Ref(v), i);
        out += (i ? ", " : "") + Text(e.raw());
      }
      return out + "]";
    }
    return GameStructs::Show(Value(kfl::Ref(v)));
  }

 private:
  using GameStructs = time_testing::GameStructs;
  static Value ArrayLength(const RValue* v) {
    Value array{kfl::Ref(v)};
    RValue* argv[] = {array.raw()};
    return kfl::Call_Builtin(nullptr, nullptr, "array_length"_b, 1, argv);
  }
  std::vector<std::unique_ptr<builtin_recorder::BuiltinRecorder>> m_recorders;
};

}  // namespace spart_testing
