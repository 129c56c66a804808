#pragma once
// The lighting scripts' test fixture: one game per suite drawing through OpenGL (headless),
// what the log and the runtime error reporter received, the CPU copies of a shader's uniforms,
// and pictures drawn into a surface and read back; a constructor's error, and the sprite draws a
// stand-in records in place of draw_sprite_ext.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/scripts/camera/CameraTestSupport.h"
#include "game/scripts/drawing/DrawingTestSupport.h"
#include "game/scripts/time/GameStructsTestSupport.h"
#include "graphics/shader/Shader.h"
#include "script/Console.h"
#include "script/RuntimeError.h"
#include "testing/MesaDrivers.h"

namespace lighting_testing {

using kfl::Value;

class Lighting : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { StartGame({}); }
  static void TearDownTestSuite() { run.reset(); }
  static std::vector<std::string> Options() { return {"-realgraphics", "-fixedclock"}; }
  // The suite's game with these options after the usual ones (a derived suite's SetUpTestSuite).
  static void StartGame(const std::vector<std::string>& more) {
    std::vector<std::string> options = Options();
    options.insert(options.end(), more.begin(), more.end());
    run = std::make_unique<time_testing::StructGame>(KF_GAME_DATA, options);
  }
  void SetUp() override {
    ASSERT_TRUE(run && run->game.Loaded());
    logged.clear();
    errors.clear();
    Console_SetLogHook([](const char* text) { logged.emplace_back(text); });
    RuntimeError_SetSink([](const char* text) { errors.emplace_back(text); });
  }
  void TearDown() override {
    for (double id : made) B("instance_destroy", {id});
    Step();
    Console_SetLogHook(nullptr);
    RuntimeError_SetSink(nullptr);
  }

  static time_testing::GameStructs& s() { return run->s; }
  static Value S(const std::string& text) { return containers_testing::S(text.c_str()); }
  static std::string Show(const Value& v) { return time_testing::GameStructs::Show(v); }
  Value B(const char* name, std::vector<Value> args = {}) { return s().Builtin(name, std::move(args)); }
  Value M(const Value& object, const char* name) { return s().Member(object, name); }
  double R(const Value& object, const char* name) { return kfl::real(M(object, name)); }
  static void Step(int frames = 1) { ASSERT_TRUE(run->game.Step(frames)); }

  // An instance of the named object at (x, y) with these members, counted in the room's
  // iteration from the next frame.
  double Make(const char* object, double x, double y, const std::vector<std::pair<const char*, Value>>& members) {
    const Value index = B("asset_get_index", {S(object)});
    const double id = kfl::real(B("instance_create_depth", {x, y, 0.0, index}));
    for (const auto& [name, value] : members) B("variable_instance_set", {id, S(name), value});
    made.push_back(id);
    return id;
  }

  // The floats (or integers) a shader's uniform holds on the CPU side.
  static std::vector<double> Uniform(const char* shader, const char* name, int count, bool integers = false) {
    const Shader* sh = Shader_Get(Shader_FindByName(shader));
    int bytes = 0;
    const uint8_t* p = sh ? Shader_PeekUniform(sh, Shader_GetUniformIndex(sh, name), &bytes) : nullptr;
    std::vector<double> out;
    for (int i = 0; p && i < count && 4 * i < bytes; ++i) {
      int32_t n;
      float v;
      std::memcpy(&n, p + 4 * i, 4);
      std::memcpy(&v, p + 4 * i, 4);
      out.push_back(integers ? double(n) : double(v));
    }
    return out;
  }

  // new on the constructor a global names, which must end in an error: its message or the
  // thrown value's text.
  std::string NewError(const char* constructor, std::vector<Value> args = {}) {
    args.insert(args.begin(), s().Global(constructor));
    std::vector<RValue*> p;
    for (Value& v : args) p.push_back(v.raw());
    Value out;
    try {
      CallBuiltinByIndex(nullptr, nullptr, out.raw(), static_cast<int>(p.size()), Function_FindBuiltin("@@NewKFLObject@@"),
                         p.data());
    } catch (const ZQKFLException& e) {
      Exception_FinishCatch();
      return e.IsErrorStruct() ? e.MemberText("message") : kfl::text(kfl::Ref(e.Value()));
    }
    return "(no error)";
  }

  static inline std::unique_ptr<time_testing::StructGame> run;
  static inline std::vector<std::string> logged, errors;
  std::vector<double> made;
};

// Every draw_sprite_ext while it lives, recorded and not drawn: sprite, frame, x, y, xscale,
// yscale, rotation, colour, alpha.
class SpriteDraws {
 public:
  using Draw = std::array<double, 9>;
  SpriteDraws() : m_standIn("draw_sprite_ext", Record) { Seen().clear(); }
  const std::vector<Draw>& seen() const { return Seen(); }

 private:
  static std::vector<Draw>& Seen() {
    static std::vector<Draw> seen;
    return seen;
  }
  static void Record(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_SetUndefined(&result);
    Draw d{};
    for (int i = 0; i < argc && i < 9; ++i) d[size_t(i)] = kfl::real(kfl::Ref(&args[i]));
    Seen().push_back(d);
  }
  camera_testing::StandIn m_standIn;
};

}  // namespace lighting_testing
