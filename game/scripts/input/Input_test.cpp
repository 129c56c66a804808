// The input scripts in the running game: key and button names and the binding classes, the
// manager stepped over recorded frames (keyboard, mouse and pads played back under the fixed
// clock), rebinding, and the bindings file in a save area of the test's own.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game/scripts/time/GameStructs.h"
#include "input/GamepadTestSupport.h"
#include "input/IO.h"
#include "kfrec/Script.h"
#include "script/ScriptCall.h"

namespace input_test {

namespace fs = std::filesystem;
using kfl::Value;
using containers_testing::S;

// A folder of the test's own, which is also the save area.
struct TempDir {
  TempDir() {
    path = fs::temp_directory_path() / ("kf_input_" + std::to_string(::getpid()) + "_" + std::to_string(++count));
    fs::remove_all(path);
    fs::create_directories(path);
    ::setenv("KILNFORGE_SAVE_DIR", path.c_str(), 1);
  }
  ~TempDir() {
    ::unsetenv("KILNFORGE_SAVE_DIR");
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  fs::path path;
  static inline int count = 0;
};

// A recording written from kfrec's text form.
std::string Recording(const TempDir& dir, const std::string& text) {
  std::string error;
  const std::vector<uint8_t> bytes = kfrec::BuildRecording(text, &error);
  EXPECT_TRUE(error.empty()) << error;
  const fs::path file = dir.path / "run.rec";
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return file.string();
}

std::vector<std::string> Options(const std::string& recording) {
  if (recording.empty()) return {"-fixedclock"};
  return {"-fixedclock", "-playback", recording};
}

// Calls of the rebinding callbacks.
struct Calls {
  int success = 0, fail = 0, cancel = 0;
};
Calls g_calls;
RValue* Success(CInstance*, CInstance*, RValue* result, int, RValue**) {
  ++g_calls.success;
  return result;
}
RValue* Fail(CInstance*, CInstance*, RValue* result, int, RValue**) {
  ++g_calls.fail;
  return result;
}
RValue* Cancel(CInstance*, CInstance*, RValue* result, int, RValue**) {
  ++g_calls.cancel;
  return result;
}
Value Method(ScriptFunction function) {
  Value v;
  MakeMethodValue(v.raw(), function, nullptr);
  return v;
}

// The game on a recording (or none), the save area, the log, and one manager kept alive by a
// global.
struct InputGame {
  explicit InputGame(const std::string& text = "") : recording(text.empty() ? "" : Recording(dir, text)), run(KF_GAME_DATA, Options(recording)) {
    g_calls = Calls{};
  }
  Value Manager(std::vector<Value> args = {}) {
    Value m = s().New("InputManager", std::move(args));
    s().SetGlobal("t_input", m);
    return m;
  }
  // One frame of the game, then the manager's step.
  void Frame(const Value& m) {
    ASSERT_TRUE(run.game.Step(1));
    s().Call(m, "step");
  }
  // new on a constructor that must end in an exception: what it threw.
  std::string NewError(const char* constructor, std::vector<Value> args) {
    args.insert(args.begin(), s().Global(constructor));
    std::vector<RValue*> p;
    for (Value& v : args) p.push_back(v.raw());
    Value caller = s().New("AbstractInput");
    auto* self = reinterpret_cast<CInstance*>(caller.raw()->m_pObj);
    Value out;
    try {
      CallBuiltinByIndex(self, self, out.raw(), static_cast<int>(p.size()), Function_FindBuiltin("@@NewKFLObject@@"),
                         p.data());
    } catch (const ZQKFLException& e) {
      Exception_FinishCatch();
      return e.IsErrorStruct() ? e.MemberText("message") : s().Show(Value(kfl::Ref(e.Value())));
    }
    return "(no error)";
  }
  time_testing::GameStructs& s() { return run.s; }
  bool Flag(const Value& m, const char* name) { return kfl::truthy(s().Member(m, name)); }
  double Real(const Value& m, const char* name) { return kfl::real(s().Member(m, name)); }
  double Of(const Value& m, const char* object, const char* name) {
    return kfl::real(s().Member(s().Member(m, object), name));
  }
  Value Binding(const Value& m, const char* side, int action) {
    return kfl::at(s().Member(s().Member(m, "bindings"), side), action);
  }
  std::string Name(const Value& binding) { return kfl::text(s().Member(binding, "input_name")); }
  double Button(const Value& binding) { return kfl::real(s().Member(binding, "button")); }

  TempDir dir;
  padtest::Recorders log;
  std::string recording;
  time_testing::StructGame run;
};

// ---------------------------------------------------------------- names and binding classes

TEST(InputNames, EveryKindOfCodeAndTheCharacterFallback) {
  InputGame g;
  ASSERT_TRUE(g.run.game.Loaded());
  struct Case {
    double code;
    const char* name;
  } cases[] = {
      {69, "E"},        {75, "K"},        {48, "0"},          {65, "A"},        {91, "["},
      {92, "COMMAND"},  {24, "="},        {187, "="},         {109, "-"},       {189, "-"},
      {220, "\\"},      {32, "SPACE"},    {161, "SHIFT"},     {165, "ALT"},     {20, "CAPS LOCK"},
      {1, "MOUSE L"},   {4, "MOUSE S1"},  {32769, "A"},       {32770.000001, "B"}, {32776, "R TRIGGER"},
      {32777, "SELECT"}, {32778, "START"}, {32784, "D-PAD R"}, {32779, "L STICK"},
  };
  for (const Case& c : cases) {
    RValue code;
    RValue_SetReal(&code, c.code);
    CHeldValue name = g.run.game.Call("kfl_Script_scr_translate_button_to_name", {code});
    EXPECT_STREQ(kfl::text(kfl::Ref(name.Get())), c.name) << c.code;
  }
}

TEST(InputBindings, ClassesTypesNamesButtonsAndAbstractMethods) {
  InputGame g;
  ASSERT_TRUE(g.run.game.Loaded());
  auto& s = g.s();
  Value key = s.New("InputButtonKeyboard", {75.0});
  Value mouse = s.New("InputButtonMouse", {2.0});
  Value pad = s.New("InputButtonGamepad", {32771.0});
  EXPECT_EQ(g.Name(key), "K");
  EXPECT_EQ(kfl::real(s.Member(pad, "device_number")), 0) << "a pad binding made with its button alone reads slot 0";
  EXPECT_TRUE(kfl::truthy(s.Call(pad, "is_gamepad_input")));

  // A key and a mouse button pair up, the plus side giving the type; a pad side never mixes.
  Value pair = s.New("InputButtonPlusMinus", {key, mouse});
  EXPECT_EQ(kfl::real(s.Member(pair, "type")), 3);
  EXPECT_EQ(g.Name(pair), "K / MOUSE R");
  EXPECT_EQ(s.Show(s.Call(pair, "get_buttons")), "[75,2]");
  EXPECT_EQ(kfl::real(s.Member(s.New("InputButtonPlusMinus", {mouse, key}), "type")), 2);
  const std::string mix = "ERROR InputButtonPlusMinus: Attempting to mix gamepad with non-gamepad input!";
  for (const Value& other : {key, mouse}) {
    EXPECT_EQ(g.NewError("InputButtonPlusMinus", {pad, other}), mix);
    EXPECT_EQ(g.NewError("InputButtonPlusMinus", {other, pad}), mix);
  }
  EXPECT_TRUE(kfl::truthy(s.Call(s.New("InputButtonPlusMinus", {pad, pad}), "is_gamepad_input")));
  // Sides alone, and none.
  Value plus_only = s.New("InputButtonPlusMinus", {pad});
  EXPECT_EQ(g.Name(plus_only), "X");
  EXPECT_EQ(kfl::real(s.Member(plus_only, "type")), 1);
  Value empty = s.New("InputButtonPlusMinus");
  EXPECT_EQ(g.Name(empty), "");
  EXPECT_EQ(kfl::real(s.Member(empty, "type")), 0);
  EXPECT_EQ(kfl::real(s.Call(empty, "check")), 0);
  EXPECT_EQ(kfl::real(s.Call(empty, "check_pressed")), 0);

  // One button: a fresh array on every call; several: the binding's own.
  Value first = s.Call(key, "get_buttons");
  s.Builtin("array_push", {first, 1.0});
  EXPECT_EQ(s.Show(s.Call(key, "get_buttons")), "[75]");
  Value three = s.New("AbstractInputButtons", {s.Builtin("array_create", {3.0, 32.0}), kfl::int64(3)});
  EXPECT_EQ(g.Name(three), "SPACE / SPACE / SPACE");
  EXPECT_EQ(g.Name(s.New("AbstractInputButtons", {s.Builtin("array_create", {1.0, 13.0})})), "ENTER");

  Value abstract = s.New("AbstractInput");
  EXPECT_EQ(kfl::real(s.Member(abstract, "type")), 0);
  EXPECT_FALSE(kfl::truthy(s.Call(abstract, "is_gamepad_input")) || kfl::truthy(s.Call(abstract, "is_mouse_input")) ||
               kfl::truthy(s.Call(abstract, "is_keyboard_input")));
  EXPECT_EQ(s.Error(abstract, "check"), "ERROR AbstractInput.check: InputButton should only be inherited!");
  EXPECT_EQ(s.Error(abstract, "get_buttons"), "ERROR AbstractInput.get_buttons: InputButton should only be inherited!");
  EXPECT_EQ(s.Error(s.New("AbstractInputButton", {32.0, kfl::int64(3)}), "check_pressed"),
            "ERROR AbstractInput.check_pressed: InputButton should only be inherited!");
  EXPECT_EQ(s.Error(three, "check_released"), "ERROR AbstractInput.check_released: InputButton should only be inherited!");
}

}  // namespace input_test
