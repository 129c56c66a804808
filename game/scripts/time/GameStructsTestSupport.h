#pragma once
// Structs of the running game in a test: made with `new` on the constructor a global names,
// their methods called with the struct as self, members read and written, values shown as
// the container tests show them. Over a CGameRun, on the main thread.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "game/scripts/containers/ContainerTestSupport.h"
#include "runner/instances/CInstance.h"
#include "script/Variables.h"
#include "testing/GameRun.h"

namespace time_testing {

// Taken before each CGameRun of a process: the game's constructors bind their methods again
// into the new run's statics.
struct FreshBindings {
  FreshBindings() { kfl::Code_ResetBound(); }
};

class GameStructs {
 public:
  using Value = kfl::Value;

  explicit GameStructs(CGameRun& game) : m_game(game) {}

  // The global object as a value: self of the game's global scripts.
  static Value GlobalObject() {
    Value g;
    g.raw()->m_pObj = g_pGlobal;
    g.raw()->m_kind = VALUE_OBJECT;
    return g;
  }
  // A global script of the game, called through its global with the global object as self.
  Value Script(const char* name, std::vector<Value> args = {}) { return Call(GlobalObject(), name, std::move(args)); }

  Value Global(const char* name) const {
    const RValue* g = m_game.Global(name);
    return g ? Value(kfl::Ref(g)) : Value();
  }
  // A built-in called from the global object, or from the code of `caller`.
  Value Builtin(const char* name, std::vector<Value> args = {}, ZQObjectBase* caller = nullptr) {
    if (!caller) {
      std::vector<RValue> raw;
      for (Value& v : args) raw.push_back(Release(v));
      CHeldValue out = m_game.Builtin(name, raw);
      return Value::Adopt(*out.Get());
    }
    std::vector<RValue*> p;
    for (Value& v : args) p.push_back(v.raw());
    Value out;
    auto* self = reinterpret_cast<CInstance*>(caller);
    try {
      CallBuiltinByIndex(self, self, out.raw(), static_cast<int>(p.size()), Function_FindBuiltin(name), p.data());
    } catch (const ZQKFLException& e) {
      Exception_FinishCatch();
      ADD_FAILURE() << name << " threw: " << Thrown(e);
    }
    return out;
  }
  // new on the constructor a global names, from the global object or the code of `caller`.
  Value New(const char* constructor, std::vector<Value> args = {}, ZQObjectBase* caller = nullptr) {
    args.insert(args.begin(), Global(constructor));
    return Builtin("@@NewKFLObject@@", std::move(args), caller);
  }
  // A member of a struct, or of an instance given as a struct or by its id; undefined for a
  // value that is neither.
  Value Member(const Value& object, const char* name) const {
    ZQObjectBase* o = ObjectOf(object);
    if (!o) {
      ADD_FAILURE() << "no struct or instance to read " << name << " from: " << Show(object);
      return Value();
    }
    const RValue* slot = o->FindMemberInChain(Code_Variable_FindAlloc(name));
    return slot ? Value(kfl::Ref(slot)) : Value();
  }
  static ZQObjectBase* ObjectOf(const Value& v) {
    if (RValue_GetKind(v.raw()) == VALUE_OBJECT) return v.raw()->m_pObj;
    if (RValue_GetKind(v.raw()) == VALUE_REAL) return Instance_FindById(int32_t(v.raw()->m_real));
    return nullptr;
  }
  // Written as scripts write (struct_set), so that a collection under way sees the new value.
  void SetMember(const Value& object, const char* name, const Value& value) {
    Builtin("struct_set", {object, containers_testing::S(name), value});
  }
  // A global, the collector's root while frames run.
  void SetGlobal(const char* name, const Value& value) {
    Builtin("variable_global_set", {containers_testing::S(name), value});
  }
  // A method of the struct, with the struct as self; an escaping error fails the test.
  Value Call(const Value& object, const char* method, std::vector<Value> args = {}) {
    try {
      return Run(object, method, args);
    } catch (const ZQKFLException& e) {
      Exception_FinishCatch();
      ADD_FAILURE() << method << " threw: " << Thrown(e);
    }
    return Value();
  }
  // The same call, which must end in an error: its message or the thrown value's text.
  std::string Error(const Value& object, const char* method, std::vector<Value> args = {}) {
    try {
      Run(object, method, args);
    } catch (const ZQKFLException& e) {
      Exception_FinishCatch();
      return Thrown(e);
    }
    return "(no error)";
  }
  // The error a built-in called from the code of the instance `caller` (or of the global
  // object, below 0) ends in: its message or the thrown value's text.
  std::string BuiltinError(const char* builtin, std::vector<Value> args, double caller = -1) {
    std::vector<RValue*> p;
    for (Value& v : args) p.push_back(v.raw());
    Value out;
    auto* self = caller < 0 ? nullptr : Instance_FindById(int32_t(caller));
    try {
      CallBuiltinByIndex(self, self, out.raw(), int(p.size()), Function_FindBuiltin(builtin), p.data());
    } catch (const ZQKFLException& e) {
      Exception_FinishCatch();
      return Thrown(e);
    }
    return "(no error)";
  }
  static std::string Show(const Value& v) { return Shower::Show(v); }
  double Real(const Value& object, const char* method, std::vector<Value> args = {}) {
    return kfl::real(Call(object, method, std::move(args)));
  }

 private:
  struct Shower : containers_testing::Containers {
    using Containers::Show;
    void TestBody() override {}
  };
  static RValue Release(Value& v) {
    RValue out = *v.raw();
    RValue_SetUndefined(v.raw());
    return out;
  }
  static std::string Thrown(const ZQKFLException& e) {
    return e.IsErrorStruct() ? e.MemberText("message") : Show(Value(kfl::Ref(e.Value())));
  }
  Value Run(const Value& object, const char* method, std::vector<Value>& args) {
    std::vector<RValue*> p;
    for (Value& v : args) p.push_back(v.raw());
    Value callee = Member(object, method);
    EXPECT_FALSE(kfl::is_undefined(callee)) << "no method " << method;
    Value out;
    auto* self = reinterpret_cast<CInstance*>(ObjectOf(object));
    if (!self) return out;
    CallMethodValue(self, self, out.raw(), static_cast<int>(p.size()), callee.raw(), p.data());
    return out;
  }

  CGameRun& m_game;
};

// A game of its own for a test: the bindings made afresh, the game started, the helpers.
struct StructGame {
  explicit StructGame(const std::string& data, const std::vector<std::string>& options = {})
      : game(data, options), s(game) {}
  FreshBindings fresh;
  CGameRun game;
  GameStructs s;
};

// A square surface that drawing goes into (on the OpenGL device: -realgraphics), cleared to
// black for each drawing, read back a pixel at a time.
class Canvas {
 public:
  Canvas(GameStructs& s, double size) : m_s(s), m_surface(s.Builtin("surface_create", {size, size})) {}
  ~Canvas() { m_s.Builtin("surface_free", {m_surface}); }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;
  void Draw(const std::function<void()>& draw) {
    m_s.Builtin("surface_set_target", {m_surface});
    m_s.Builtin("draw_clear_alpha", {0.0, 1.0});
    draw();
    m_s.Builtin("surface_reset_target");
  }
  // The red of a pixel (surface_getpixel gives the colour as blue, green, red from the top).
  int64_t Red(double x, double y) {
    return static_cast<int64_t>(kfl::real(m_s.Builtin("surface_getpixel", {m_surface, x, y}))) & 0xFF;
  }

 private:
  GameStructs& m_s;
  kfl::Value m_surface;
};

}  // namespace time_testing
