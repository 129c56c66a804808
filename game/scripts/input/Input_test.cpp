// The input scripts in the running game: key and button names and the binding classes, the
// manager stepped over recorded frames (keyboard, mouse and pads played back under the fixed
// clock), rebinding, and the bindings file in a save area of the test's own.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game/scripts/foundation/enums.h"
#include "game/scripts/time/GameStructsTestSupport.h"
#include "input/gamepad/GamepadTestSupport.h"
#include "input/IO.h"
#include "kfrec/Script.h"
#include "script/ScriptCall.h"

namespace input_test {

namespace fs = std::filesystem;
using kfl::Value;
using containers_testing::S;

// A folder of the test's own, which is also the save area.
struct TempDir {
  // Two things keep folders apart: the process id for test programs running side by side, the
  // counter for several folders in one program. The third folder of process 4711 is
  // kf_input_4711_3.
  TempDir() {
    path = fs::temp_directory_path() / ("kf_input_" + std::to_string(::getpid()) + "_" + std::to_string(++count));
    // Process ids come round again, so a folder left by an earlier run may bear this name; what it
    // holds must not pass for this test's save area.
    fs::remove_all(path);
    fs::create_directories(path);
    ::setenv("KILNFORGE_SAVE_DIR", path.c_str(), 1);
  }
  // The overload taking an error code is used because a destructor must not throw. A folder that
  // cannot be removed is left behind without failing the test.
  ~TempDir() {
    ::unsetenv("KILNFORGE_SAVE_DIR");
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  fs::path path;
  // Shared by the instances of one process and raised before use, so numbering starts at 1. It is
  // a plain int, which asks that folders be made on one thread.
  static inline int count = 0;
};

// A recording written from kfrec's text form.
std::string Recording(const TempDir& dir, const std::string& text) {
  // The expectation on the error text is not fatal: a bad script marks the test failed, yet the
  // file is still written and the game still starts on it.
  std::string error;
  const std::vector<uint8_t> bytes = kfrec::BuildRecording(text, &error);
  EXPECT_TRUE(error.empty()) << error;
  // The name is fixed, so one folder holds one recording at a time; a second call on the same
  // folder overwrites the first.
  const fs::path file = dir.path / "run.rec";
  std::ofstream out(file, std::ios::binary);
  // Written as raw bytes, hence the binary mode. The stream is closed by its destructor as the
  // function returns, so the caller can open the file at once.
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return file.string();
}

// The fixed clock is asked for with and without a recording, so steps that depend on elapsed time
// come out the same on every run.
std::vector<std::string> Options(const std::string& recording) {
  if (recording.empty()) return {"-fixedclock"};
  return {"-fixedclock", "-playback", recording};
}

// Calls of the rebinding callbacks.
struct Calls {
  int success = 0, fail = 0, cancel = 0;
};
// Global because the callbacks are plain functions with no object to count in. InputGame's
// constructor sets it back to zero, so counts do not leak from one test into the next.
Calls g_calls;
// The three callbacks just count and hand back the result slot as they got it, so a test can tell
// from the counters which one the manager called and how often.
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
// Turns a native function into a method value, the form in which the tests pass callbacks to
// listen_for_rebind.
Value Method(ScriptFunction function) {
  Value v;
  MakeMethodValue(v.raw(), function, nullptr);
  return v;
}

// The game on a recording (or none), the save area, the log, and one manager kept alive by a
// global.
struct InputGame {
  // Members are built in the order they are declared, not the order written here: the folder
  // first, then the recording written into it, then the game that plays it. Moving the
  // declarations would hand the game a path not yet made. Empty text means no recording at all.
  explicit InputGame(const std::string& text = "") : recording(text.empty() ? "" : Recording(dir, text)), run(KF_GAME_DATA, Options(recording)) {
    g_calls = Calls{};
  }
  // The arguments go to the constructor as they are. A later call puts its manager into the same
  // global, which then no longer holds the earlier one.
  Value Manager(std::vector<Value> args = {}) {
    Value m = s().New("InputManager", std::move(args));
    s().SetGlobal("t_input", m);
    return m;
  }
  // One frame of the game, then the manager's step.
  void Frame(const Value& m) {
    // The game moves first, so the manager reads the input of the frame just played. The assertion
    // leaves this helper only; the calling test marks a failure but runs on.
    ASSERT_TRUE(run.game.Step(1));
    s().Call(m, "step");
  }
  // new on a constructor that must end in an exception: what it threw.
  std::string NewError(const char* constructor, std::vector<Value> args) {
    // The builtin takes the constructor as its first argument and the constructor's own arguments
    // after it. The list was passed by value, so the caller's is untouched.
    args.insert(args.begin(), s().Global(constructor));
    std::vector<RValue*> p;
    // Pointers into the vector are taken after the insertion, which may move its elements. From
    // here to the end of the call the list must not grow.
    for (Value& v : args) p.push_back(v.raw());
    // A throwaway struct that serves as both self and other for the call, since there is no script
    // code around it to supply them.
    Value caller = s().New("AbstractInput");
    auto* self = reinterpret_cast<CInstance*>(caller.raw()->m_pObj);
    Value out;
    try {
      CallBuiltinByIndex(self, self, out.raw(), static_cast<int>(p.size()), Function_FindBuiltin("@@NewKFLObject@@"),
                         p.data());
    } catch (const ZQKFLException& e) {
      Exception_FinishCatch();
      // A script can throw an error struct or a bare value. The first gives its message, the
      // second its printed form, so both can be compared as text.
      return e.IsErrorStruct() ? e.MemberText("message") : s().Show(Value(kfl::Ref(e.Value())));
    }
    // Returned rather than failed on, so that the caller's comparison shows what was expected
    // beside it.
    return "(no error)";
  }
  time_testing::GameStructs& s() { return run.s; }
  bool Flag(const Value& m, const char* name) { return kfl::truthy(s().Member(m, name)); }
  double Real(const Value& m, const char* name) { return kfl::real(s().Member(m, name)); }
  // Reads one level deeper than Real, for members that are structs: the y of move_vector, say.
  double Of(const Value& m, const char* object, const char* name) {
    return kfl::real(s().Member(s().Member(m, object), name));
  }
  // The side is "kb" or "gp" and the action an index into that side's seven entries. The tests
  // below use 0 for jump, 1 for interact, 2 for back and 3 for fire.
  Value Binding(const Value& m, const char* side, int action) {
    return kfl::at(s().Member(s().Member(m, "bindings"), side), action);
  }
  std::string Name(const Value& binding) { return kfl::text(s().Member(binding, "input_name")); }
  // Meant for bindings of one button. Those with several are compared through get_buttons instead.
  double Button(const Value& binding) { return kfl::real(s().Member(binding, "button")); }

  // Declared first so that it goes last: the folder and the environment variable are there for the
  // whole life of the game, its shutdown included.
  TempDir dir;
  std::string recording;
  time_testing::StructGame run;
  padtest::Recorders log;  // after the game, whose start sets the log's hooks
};

// ---------------------------------------------------------------- names and binding classes

TEST(InputNames, EveryKindOfCodeAndTheCharacterFallback) {
  InputGame g;
  ASSERT_TRUE(g.run.game.Loaded());
  // The table mixes characters that name themselves, keys with a word for a name (32 is SPACE),
  // mouse buttons (1 is MOUSE L) and pad codes from 32769 up. Several codes may share a name, as
  // 24 and 187 do, and 32770.000001 must still read as B, so an exact match on the real is not
  // enough.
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
    // Compared as characters, since the name lives in the script runtime and its address says
    // nothing. The code is printed to show which row failed.
    EXPECT_STREQ(kfl::text(kfl::Ref(name.Get())), c.name) << c.code;
  }
}

// The classes are built directly here, with no manager and no frame stepped, so what is checked
// comes from the constructors and the methods alone.
TEST(InputBindings, ClassesTypesNamesButtonsAndAbstractMethods) {
  InputGame g;
  ASSERT_TRUE(g.run.game.Loaded());
  auto& s = g.s();
  // One binding of each device, reused below: 75 is K, 2 the right mouse button, 32771 the pad's
  // X.
  Value key = s.New("InputButtonKeyboard", {75.0});
  Value mouse = s.New("InputButtonMouse", {2.0});
  Value pad = s.New("InputButtonGamepad", {32771.0});
  EXPECT_EQ(g.Name(key), "K");
  EXPECT_EQ(kfl::real(s.Member(pad, "device_number")), 0) << "a pad binding made with its button alone reads slot 0";
  EXPECT_TRUE(kfl::truthy(s.Call(pad, "is_gamepad_input")));

  // A key and a mouse button pair up, the plus side giving the type; a pad side never mixes.
  Value pair = s.New("InputButtonPlusMinus", {key, mouse});
  // The types seen in this test are 0 for none, 1 for pad, 2 for mouse and 3 for keyboard. K on
  // the plus side gives 3; the same two swapped give 2.
  EXPECT_EQ(kfl::real(s.Member(pair, "type")), 3);
  EXPECT_EQ(g.Name(pair), "K / MOUSE R");
  // The plus side's button comes first, then the minus side's.
  EXPECT_EQ(s.Show(s.Call(pair, "get_buttons")), "[75,2]");
  EXPECT_EQ(kfl::real(s.Member(s.New("InputButtonPlusMinus", {mouse, key}), "type")), 2);
  const std::string mix = "ERROR InputButtonPlusMinus: Attempting to mix gamepad with non-gamepad input!";
  // Key and mouse are each tried on both sides of the pad binding, four pairs in all, because the
  // check must not depend on which side holds the pad.
  for (const Value& other : {key, mouse}) {
    EXPECT_EQ(g.NewError("InputButtonPlusMinus", {pad, other}), mix);
    EXPECT_EQ(g.NewError("InputButtonPlusMinus", {other, pad}), mix);
  }
  EXPECT_TRUE(kfl::truthy(s.Call(s.New("InputButtonPlusMinus", {pad, pad}), "is_gamepad_input")));
  // Sides alone, and none.
  Value plus_only = s.New("InputButtonPlusMinus", {pad});
  // With the minus side left out the name has no separator, and the type still comes from the plus
  // side.
  EXPECT_EQ(g.Name(plus_only), "X");
  EXPECT_EQ(kfl::real(s.Member(plus_only, "type")), 1);
  Value empty = s.New("InputButtonPlusMinus");
  EXPECT_EQ(g.Name(empty), "");
  EXPECT_EQ(kfl::real(s.Member(empty, "type")), 0);
  // A pair with no sides answers 0, the same as a pair at rest, so a caller can poll it without
  // asking first whether it is bound.
  EXPECT_EQ(kfl::real(s.Call(empty, "check")), 0);
  EXPECT_EQ(kfl::real(s.Call(empty, "check_pressed")), 0);

  // One button: a fresh array on every call; several: the binding's own.
  Value first = s.Call(key, "get_buttons");
  // The push changes the array it is given in place. Had get_buttons handed out the binding's own,
  // the next call would show [75,1].
  s.Builtin("array_push", {first, 1.0});
  EXPECT_EQ(s.Show(s.Call(key, "get_buttons")), "[75]");
  // An array of three entries, each 32, which shows that names are joined one by one and that
  // repeats are not merged.
  Value three = s.New("AbstractInputButtons", {s.Builtin("array_create", {3.0, 32.0}), kfl::int64(kfl::enums::InputType::KEYBOARD)});
  EXPECT_EQ(g.Name(three), "SPACE / SPACE / SPACE");
  // The type is left out, and the name still comes from the code: 13 is ENTER.
  EXPECT_EQ(g.Name(s.New("AbstractInputButtons", {s.Builtin("array_create", {1.0, 13.0})})), "ENTER");

  Value abstract = s.New("AbstractInput");
  EXPECT_EQ(kfl::real(s.Member(abstract, "type")), kfl::enums::InputType::NONE);
  EXPECT_FALSE(kfl::truthy(s.Call(abstract, "is_gamepad_input")) || kfl::truthy(s.Call(abstract, "is_mouse_input")) ||
               kfl::truthy(s.Call(abstract, "is_keyboard_input")));
  // The message names AbstractInput and the method called, but its text says InputButton. The
  // comparison is letter for letter, so the wording in the script and here must change together.
  EXPECT_EQ(s.Error(abstract, "check"), "ERROR AbstractInput.check: InputButton should only be inherited!");
  EXPECT_EQ(s.Error(abstract, "get_buttons"), "ERROR AbstractInput.get_buttons: InputButton should only be inherited!");
  // The one-button class does not supply check_pressed itself, so the call reaches AbstractInput
  // and the error names that class, not the one constructed. The class for several buttons does
  // the same for check_released below.
  EXPECT_EQ(s.Error(s.New("AbstractInputButton", {32.0, kfl::int64(kfl::enums::InputType::KEYBOARD)}), "check_pressed"),
            "ERROR AbstractInput.check_pressed: InputButton should only be inherited!");
  EXPECT_EQ(s.Error(three, "check_released"), "ERROR AbstractInput.check_released: InputButton should only be inherited!");
}

// ---------------------------------------------------------------- the step over recorded frames

TEST(InputStep, KeyboardAndMouseOverRecordedFrames) {
  InputGame g(R"(frames 110
frame 2 key 38 down    # Up, held (what W gives through the game's keyboard map)
frame 50 key 38 up
frame 55 mouse move 200 150
frame 60 mouse wheel down
frame 62 mouse wheel up
frame 70 key 13 down   # Enter: select, then three steps without
frame 71 key 13 up
frame 72 key 13 down
frame 73 key 13 up
frame 75 key 13 down
frame 76 key 13 up
frame 80 key 55 down   # the digit 7 typed
frame 80 char 55
frame 81 key 55 up
frame 85 key 65 down   # a letter typed
frame 85 char 97
frame 86 key 65 up
frame 90 key 112 down  # F1 twice
frame 91 key 112 up
frame 93 key 112 down
frame 94 key 112 up
frame 100 key 75 down  # a key and a mouse button as one pair
frame 100 mouse button 2 down
frame 102 key 75 up
frame 104 mouse button 2 up
frame 106 key 75 down
frame 106 mouse button 2 down
frame 108 key 75 up
frame 108 mouse button 2 up
)");
  ASSERT_TRUE(g.run.game.Loaded());
  auto& s = g.s();
  // Made before the first frame, so the manager's steps and the recording's frame numbers run
  // together from 1.
  Value m = g.Manager();
  Value pair = s.New("InputButtonPlusMinus", {s.New("InputButtonKeyboard", {75.0}), s.New("InputButtonMouse", {2.0})});
  // The pair belongs to no manager, so it needs a global of its own to stay alive over the 110
  // frames.
  s.SetGlobal("t_pair", pair);
  std::vector<int> up;
  // The bound must match the frame count at the head of the recording, and the frame numbers below
  // are those of its lines.
  for (int frame = 1; frame <= 110; ++frame) {
    g.Frame(m);
    if (g.Flag(m, "up")) up.push_back(frame);
    // Up is -1 because y grows downward, while the direction is an angle that counts from the
    // right with up at 90.
    if (frame == 3) {
      EXPECT_EQ(g.Of(m, "move_vector", "y"), -1);
      EXPECT_EQ(g.Real(m, "move_direction"), 90);
    }
    if (frame == 55) {
      EXPECT_EQ(g.Of(m, "aim_position", "x"), 200);
      EXPECT_EQ(g.Of(m, "aim_position", "y"), 150);
    }
    // The wheel gives different sizes by direction: down on frame 60 reads 1, up on frame 62 reads
    // -0.1. Frame 61 has no wheel event and reads 0, so the value is not carried over.
    if (frame >= 60 && frame <= 62) {
      EXPECT_NEAR(g.Real(m, "mouse_scroll"), frame == 60 ? 1 : frame == 61 ? 0 : -0.1, 1e-9) << frame;
    }
    // Enter goes down on 70, 72 and 75. The first closes the menu gate, the press on 72 falls
    // inside it and is dropped, and 75 is the first that counts again.
    if (frame >= 70 && frame <= 75) {
      EXPECT_EQ(g.Flag(m, "select"), frame == 70 || frame == 75) << frame;
      EXPECT_FALSE(g.Flag(m, "nope")) << frame;
    }
    // Called after frame 75's step has raised select, so on 76, with Enter up, a step that still
    // ran would clear it. Input is enabled again straight after the check and frame 77 is read as
    // usual.
    if (frame == 75) s.Call(m, "disable_input");
    if (frame == 76) {
      EXPECT_TRUE(g.Flag(m, "select")) << "a disabled step changes nothing";
      s.Call(m, "enable_input");
    }
    // Character 55 less 48, the code of the digit 0, gives 7. The second step is called on the
    // manager directly, because g.Frame would also move the game on to the next frame. -1 stands
    // for no digit.
    if (frame == 80) {
      EXPECT_EQ(g.Real(m, "number_key"), 7);
      s.Call(m, "step");  // the same frame again: the typed digit was taken
      EXPECT_EQ(g.Real(m, "number_key"), -1);
    }
    // Frame 81 has no character and frame 85 has one that is a letter; both must read as no digit.
    if (frame == 81 || frame == 85) {
      EXPECT_EQ(g.Real(m, "number_key"), -1) << frame;
    }
    if (frame == 90 || frame == 93) {
      EXPECT_TRUE(g.Flag(m, "debug")) << frame;
    }
    if (frame == 91 || frame == 92 || frame == 94) {
      EXPECT_FALSE(g.Flag(m, "debug")) << frame << ": raised only in the step of the press";
    }
    // With both sides held the plus side wins: K and the mouse button are down on 100 and 101 and
    // the result is 1, not 0.
    if (frame == 100 || frame == 101) {
      EXPECT_EQ(s.Real(pair, "check"), 1) << frame;
    }
    if (frame == 100) {
      EXPECT_EQ(s.Real(pair, "check_pressed"), 1);
    }
    // K went up on 102 and the mouse button stays down to 104, so the minus side alone gives -1.
    if (frame == 103) {
      EXPECT_EQ(s.Real(pair, "check"), -1);
    }
    if (frame == 105) {
      EXPECT_EQ(s.Real(pair, "check"), 0);
    }
    // Both sides are let go in the same frame, and as with check the plus side decides: 1.
    if (frame == 108) {
      EXPECT_EQ(s.Real(pair, "check_released"), 1);
    }
  }
  // A held direction repeats every 21 frames in the menus: pressed on 2, then 23, then 44. The
  // next would fall on 65, but the key went up on 50.
  EXPECT_EQ(up, (std::vector<int>{2, 23, 44}));
}

// The keys D and S typed into the window go through the game's maps, and the recording made
// of them plays back the same.
TEST(InputStep, DAndSThroughTheMapsRecordedAndPlayedBack) {
  // InputGame is not used because the two games share one folder and one of them records instead
  // of playing back.
  TempDir dir;
  const std::string recording = (dir.path / "ds.rec").string();
  // The order matters: the first pass writes the file that the second one reads.
  for (bool playback : {false, true}) {
    // The game lives for one pass, so the recording one has been torn down before the next opens
    // its file.
    time_testing::StructGame run(KF_GAME_DATA, {"-fixedclock", playback ? "-playback" : "-record", recording});
    ASSERT_TRUE(run.game.Loaded());
    Value m = run.s.New("InputManager");
    run.s.SetGlobal("t_input", m);
    ASSERT_TRUE(run.game.Step(1));  // the window's input counts from the first frame's update on
    if (!playback) {
      // Key events are sent in the recording pass alone; on playback the same movement can come
      // only from the file. Neither key is let go, so both are down on frames 2 and 3.
      IO_OnKeyDown(68, 0, false);
      IO_OnKeyDown(83, 0, false);
    }
    for (int frame = 2; frame <= 3; ++frame) {
      ASSERT_TRUE(run.game.Step(1));
      run.s.Call(m, "step");
    }
    Value move = run.s.Member(m, "move_vector");
    // D gives x 1 and S gives y 1, downward.
    EXPECT_EQ(kfl::real(run.s.Member(move, "x")), 1) << playback;
    EXPECT_EQ(kfl::real(run.s.Member(move, "y")), 1) << playback;
    // The length is that of the vector (1, 1), the root of 2: a diagonal is not scaled back to 1.
    // Right and down is 315 as an angle.
    EXPECT_NEAR(kfl::real(run.s.Member(m, "move_speed")), 1.41421, 1e-5) << playback;
    EXPECT_EQ(kfl::real(run.s.Member(m, "move_direction")), 315) << playback;
    if (!playback) run.s.Call(m, "cleanup");
  }
}

TEST(InputStep, PadAimFromTheRightStickAndPadsInOtherSlots) {
  InputGame g(R"(frames 12
frame 1 pad 0 connect
frame 2 pad 0 axis 2 1          # right stick right
frame 4 pad 2 button 12 down    # A on pad 2
frame 5 pad 2 button 12 up
frame 6 pad 2 button 9 down     # right shoulder
frame 7 pad 2 button 9 up
frame 8 pad 2 button 8 down     # left shoulder
frame 9 pad 2 button 8 up
)");
  ASSERT_TRUE(g.run.game.Loaded());
  auto& s = g.s();
  // The pad connects on frame 1, so that frame is played before the manager exists. Its
  // constructor then finds the pad, which the flag shows before any step of the manager.
  ASSERT_TRUE(g.run.game.Step(1));
  Value m = g.Manager();
  EXPECT_TRUE(g.Flag(m, "is_gamepad")) << "the connected pad is found";
  g.Frame(m);
  EXPECT_EQ(g.Real(m, "aim_dir"), 0);
  // With the stick fully right the aim point lies 200 to the right of the window's centre and
  // level with it. The centre is read from the window, so the test does not depend on its size.
  EXPECT_NEAR(g.Of(m, "aim_position", "x"), kfl::real(s.Builtin("window_get_width")) / 2 + 200, 1e-9);
  EXPECT_NEAR(g.Of(m, "aim_position", "y"), kfl::real(s.Builtin("window_get_height")) / 2, 1e-9);
  g.Frame(m);
  // Three frames have been played by now, and pad 2's first button comes on frame 4. The bindings
  // themselves are moved to the new slot, as the device number of jump's shows.
  s.Call(m, "set_gamepad", {2.0});
  EXPECT_EQ(kfl::real(s.Member(g.Binding(m, "gp", 0), "device_number")), 2);
  // The right shoulder on 6 gives 1 and the left on 8 gives -1. The list starts at frame 4, so
  // these are its third and fifth values.
  std::vector<double> ammo;
  for (int frame = 4; frame <= 9; ++frame) {
    g.Frame(m);
    if (frame == 4) {
      EXPECT_TRUE(g.Flag(m, "jump")) << "A on pad 2 jumps";
    }
    ammo.push_back(g.Real(m, "change_ammo"));
  }
  EXPECT_EQ(ammo, (std::vector<double>{0, 0, 1, 0, -1, 0}));
}

// ---------------------------------------------------------------- rebinding

TEST(InputRebind, ListeningOnTheKeyboardRefusesBindsAndCancels) {
  InputGame g(R"(frames 22
frame 3 key 87 down    # W: forbidden
frame 4 key 87 up
frame 6 key 69 down    # E: interact's
frame 7 key 69 up
frame 9 key 75 down    # K
frame 10 key 75 up
frame 14 mouse button 1 down  # fire's button, held three steps
frame 17 mouse button 1 up
frame 19 key 27 down   # Escape
frame 20 key 27 up
)");
  ASSERT_TRUE(g.run.game.Loaded());
  auto& s = g.s();
  Value m = g.Manager();
  // Back and the last two actions cannot be rebound. The call must refuse them before it starts
  // listening, or the request for jump further down would find the manager busy.
  for (double action : {2.0, 5.0, 6.0}) {
    EXPECT_FALSE(kfl::truthy(s.Call(m, "listen_for_rebind", {action, Method(Success), Method(Fail), Method(Cancel)})));
    // The action is turned into an int first, since std::to_string of the double 2.0 would give
    // 2.000000 and not match the log line.
    EXPECT_TRUE(padtest::Logged(
        "WARN InputManager.listen_for_rebind: Tried to start listening for rebind on non-rebindable action: " +
        std::to_string(static_cast<int>(action))))
        << action;
  }
  EXPECT_EQ(kfl::text(s.Call(m, "get_action_input_name", {0.0})), std::string("SPACE"));
  ASSERT_TRUE(kfl::truthy(s.Call(m, "listen_for_rebind", {0.0, Method(Success), Method(Fail), Method(Cancel)})));
  // The refusal leaves the first request standing: the manager goes on listening for jump, as the
  // prompt in place of its name shows.
  EXPECT_FALSE(kfl::truthy(s.Call(m, "listen_for_rebind", {1.0, Method(Success), Method(Fail), Method(Cancel)})));
  EXPECT_TRUE(padtest::Logged(
      "WARN InputManager.listen_for_rebind: Tried to start listening for rebind when already rebinding for action: 1"));
  EXPECT_EQ(kfl::text(s.Call(m, "get_action_input_name", {0.0})), std::string("PRESS ANY KEY"));
  for (int frame = 1; frame <= 22; ++frame) {
    g.Frame(m);
    // A refused key calls the fail callback and listening goes on, which is why E three frames
    // later is counted as a second failure and K can still succeed.
    if (frame == 3) {
      EXPECT_EQ(g_calls.fail, 1) << "W is forbidden";
    }
    if (frame == 6) {
      EXPECT_EQ(g_calls.fail, 2) << "E is in use";
    }
    // K is free, so it ends the listening with success. Listening for interact begins after the
    // manager's step, so the first input offered to it is that of frame 10.
    if (frame == 9) {
      EXPECT_EQ(g_calls.success, 1);
      EXPECT_FALSE(g.Flag(m, "is_rebinding"));
      EXPECT_EQ(kfl::text(s.Call(m, "get_action_input_name", {0.0})), std::string("K"));
      ASSERT_TRUE(kfl::truthy(s.Call(m, "listen_for_rebind", {1.0, Method(Success), Method(Fail), Method(Cancel)})));
    }
    // Two failures from W and E, then one for each of the frames 14, 15 and 16: 2 + 3 = 5. Key
    // presses count once, on the frame they go down.
    if (frame == 16) {
      EXPECT_EQ(g_calls.fail, 5) << "a held mouse button is offered on every step";
    }
    // Escape ends the listening and must not also count as back in the same step, or cancelling a
    // rebind would leave the menu too.
    if (frame == 19) {
      EXPECT_EQ(g_calls.cancel, 1);
      EXPECT_FALSE(g.Flag(m, "nope"));
      EXPECT_FALSE(g.Flag(m, "is_rebinding"));
    }
  }
  // Nothing moved after the cancel: interact keeps E, and jump keeps the K it took earlier.
  EXPECT_EQ(g_calls.success, 1);
  EXPECT_EQ(g_calls.fail, 5);
  EXPECT_EQ(kfl::text(s.Call(m, "get_action_input_name", {1.0})), std::string("E"));
  EXPECT_EQ(g.Button(g.Binding(m, "kb", 0)), 75);
}

TEST(InputRebind, BAloneOnAPadDuringTheMenuGateBindsNothing) {
  InputGame g(R"(frames 8
frame 1 pad 0 connect
frame 3 pad 0 button 12 down   # A: select, the menu gate closes
frame 4 pad 0 button 12 up
frame 5 pad 0 button 13 down   # B alone while back is gated
frame 6 pad 0 button 13 up
)");
  ASSERT_TRUE(g.run.game.Loaded());
  auto& s = g.s();
  ASSERT_TRUE(g.run.game.Step(1));
  Value m = g.Manager();
  for (int frame = 2; frame <= 8; ++frame) {
    g.Frame(m);
    // Listening starts after the step that raised select, so the A that chose the entry is not
    // itself offered as the new button.
    if (frame == 3) {
      EXPECT_TRUE(g.Flag(m, "select"));
      ASSERT_TRUE(kfl::truthy(s.Call(m, "listen_for_rebind", {0.0, Method(Success), Method(Fail), Method(Cancel)})));
    }
  }
  // B comes two frames after select, inside the gate, the same distance at which Enter was dropped
  // in the keyboard test. It may not cancel, since back is gated, nor be bound to jump, so the
  // manager is still listening with no callback run.
  EXPECT_TRUE(g.Flag(m, "is_rebinding"));
  EXPECT_EQ(g_calls.success + g_calls.fail + g_calls.cancel, 0);
  EXPECT_EQ(g.Button(g.Binding(m, "gp", 0)), 32769);
}

// On a pad jump and interact share A. Jump taken to X leaves A with interact, so neither A nor X
// can be fire's; the binding made on pad 0 follows the manager to slot 2.
TEST(InputRebind, ListeningOnAPadKeepsEveryButtonAnActionHolds) {
  // The recording numbers pad buttons differently from the scripts: 12, 13 and 14 here are A, B
  // and X, which the bindings hold as 32769, 32770 and 32771.
  InputGame g(R"(frames 40
frame 1 pad 0 connect
frame 3 pad 0 button 12 down    # A: select the entry
frame 4 pad 0 button 12 up
frame 6 pad 0 button 0 down     # D-pad up: forbidden
frame 7 pad 0 button 0 up
frame 9 pad 0 button 14 down    # X: jump's now
frame 10 pad 0 button 14 up
frame 12 pad 0 button 12 down   # A, for fire: still interact's
frame 13 pad 0 button 12 up
frame 15 pad 0 button 14 down   # X, for fire: jump's
frame 16 pad 0 button 14 up
frame 24 pad 0 button 13 down   # B: cancel
frame 25 pad 0 button 13 up
frame 30 pad 2 button 14 down   # X on pad 2
frame 31 pad 2 button 14 up
)");
  ASSERT_TRUE(g.run.game.Loaded());
  auto& s = g.s();
  ASSERT_TRUE(g.run.game.Step(1));
  Value m = g.Manager();
  for (int frame = 2; frame <= 29; ++frame) {
    g.Frame(m);
    if (frame == 3) {
      EXPECT_TRUE(g.Flag(m, "select"));
      ASSERT_TRUE(kfl::truthy(s.Call(m, "listen_for_rebind", {0.0, Method(Success), Method(Fail), Method(Cancel)})));
    }
    if (frame == 6) {
      EXPECT_EQ(g_calls.fail, 1) << "the D-pad is forbidden";
    }
    // Only jump's own entry changes. Interact had the same button and still reads 32769, which the
    // next refusal rests on.
    if (frame == 9) {
      EXPECT_EQ(g_calls.success, 1);
      EXPECT_EQ(g.Button(g.Binding(m, "gp", 0)), 32771);
      EXPECT_EQ(g.Button(g.Binding(m, "gp", 1)), 32769);
      ASSERT_TRUE(kfl::truthy(s.Call(m, "listen_for_rebind", {3.0, Method(Success), Method(Fail), Method(Cancel)})));
    }
    // Jump has given A up, yet A is refused because interact still holds it. Giving up a shared
    // button must not free it for a third action.
    if (frame == 12) {
      EXPECT_EQ(g_calls.fail, 2) << "A is interact's";
    }
    if (frame == 15) {
      EXPECT_EQ(g_calls.fail, 3) << "X is jump's";
    }
    if (frame == 24) {
      EXPECT_EQ(g_calls.cancel, 1);
      EXPECT_FALSE(g.Flag(m, "is_rebinding"));
    }
  }
  EXPECT_EQ(g_calls.success, 1);
  EXPECT_EQ(g.Button(g.Binding(m, "gp", 3)), 32776) << "fire kept its trigger";
  // Called directly, with no listening in progress. Y is 32772 and no action holds it, so fire can
  // take it.
  EXPECT_TRUE(kfl::truthy(s.Call(m, "rebind_input", {3.0, s.New("InputButtonGamepad", {32772.0})}))) << "Y is free";
  s.Call(m, "set_gamepad", {2.0});
  EXPECT_EQ(kfl::real(s.Member(g.Binding(m, "gp", 0), "device_number")), 2);
  // The loop ended with frame 29, so this plays frame 30, where X goes down on pad 2. Jump's
  // binding was made while the manager was on pad 0 and answers only if set_gamepad moved it.
  g.Frame(m);
  EXPECT_TRUE(g.Flag(m, "jump")) << "X on pad 2 jumps";
}

TEST(InputRebind, RulesOfTheTableAndItsErrors) {
  InputGame g;
  ASSERT_TRUE(g.run.game.Loaded());
  auto& s = g.s();
  Value m = g.Manager();
  // Fire starts on a mouse button, so this also shows that an action on the keyboard side may go
  // from mouse to key.
  Value f_key = s.New("InputButtonKeyboard", {70.0});
  EXPECT_TRUE(kfl::truthy(s.Call(m, "rebind_input", {3.0, f_key}))) << "fire on a key";
  // Kept to compare identity afterwards. Rebinding an action to the key it already has succeeds,
  // though that key is in use, and leaves the same struct in the table.
  Value space = g.Binding(m, "kb", 0);
  EXPECT_TRUE(kfl::truthy(s.Call(m, "rebind_input", {0.0, s.New("InputButtonKeyboard", {32.0})})));
  EXPECT_EQ(g.Binding(m, "kb", 0).raw()->m_pObj, space.raw()->m_pObj) << "its own key keeps the struct";
  // With no pad connected, a pad binding is refused with a warning and a false result, not with an
  // exception.
  EXPECT_FALSE(kfl::truthy(s.Call(m, "rebind_input", {0.0, s.New("InputButtonGamepad", {32771.0})})));
  EXPECT_TRUE(padtest::Logged("WARN InputManager.rebind_input: Tried to rebind a gamepad input, but we're not using a gamepad!"));
  EXPECT_FALSE(kfl::truthy(s.Call(m, "rebind_input", {2.0, s.New("InputButtonKeyboard", {80.0})})));
  EXPECT_TRUE(padtest::Logged("WARN InputManager.rebind_input: Tried to rebind non-rebindable input: 2"));

  // A keyboard binding on the pad side cannot become a pad binding, checks or not.
  Value gp = s.Member(s.Member(m, "bindings"), "gp");
  // Counted before the failing call: if the list of used buttons were changed before the error is
  // raised, a button no action holds would stay blocked.
  Value used = s.Builtin("array_length", {s.Member(m, "used_buttons_gp")});
  // Put into the array directly, past rebind_input, since this is a state the method itself will
  // not produce.
  s.Builtin("array_set", {gp, 0.0, s.New("InputButtonKeyboard", {75.0})});
  EXPECT_EQ(s.Error(m, "rebind_input", {0.0, s.New("InputButtonGamepad", {32771.0}), false}),
            "ERROR InputManager.rebind_input: Attempting to rebind non-gamepad input with gamepad input!");
  EXPECT_EQ(g.Button(g.Binding(m, "gp", 0)), 75);
  EXPECT_EQ(kfl::real(s.Builtin("array_length", {s.Member(m, "used_buttons_gp")})), kfl::real(used));
  // The actions run from 0 to 6. An index outside them is not answered with false: the script's
  // own array access raises the error.
  EXPECT_EQ(s.Error(m, "rebind_input", {9.0, s.New("InputButtonKeyboard", {75.0})}),
            "index out of bounds request 9 maximum size is 7");
}

// ---------------------------------------------------------------- the bindings file

TEST(InputFile, SavedAtTheEndAndLoadedByANewManager) {
  InputGame g;
  ASSERT_TRUE(g.run.game.Loaded());
  auto& s = g.s();
  Value m = g.Manager();
  // One binding is changed from its default, so a load that did nothing could not pass the
  // comparison below.
  ASSERT_TRUE(kfl::truthy(s.Call(m, "rebind_input", {0.0, s.New("InputButtonKeyboard", {75.0})})));
  // Joins the buttons of actions 0 to 5 on both sides into one string, so that twelve bindings are
  // compared at once and a difference is readable.
  auto buttons = [&](const Value& manager) {
    std::string out;
    for (const char* side : {"kb", "gp"})
      for (int i = 0; i < 6; ++i) out += s.Show(s.Call(g.Binding(manager, side, i), "get_buttons")) + " ";
    return out;
  };
  const std::string before = buttons(m);
  // Called without a name, which means bindings.json in the save area, here the test's own folder.
  ASSERT_TRUE(kfl::truthy(s.Call(m, "save_bindings_to_file")));
  const fs::path file = g.dir.path / "bindings.json";
  std::ifstream in(file);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The loader reads the first line and no more, so a line break in what is written would cut off
  // the bindings after it.
  EXPECT_EQ(text.find('\n'), std::string::npos) << text;
  Value parsed = s.Builtin("json_parse", {S(text.c_str())});
  std::string nulls;
  for (const char* side : {"kb", "gp"}) {
    Value array = s.Member(parsed, side);
    ASSERT_EQ(kfl::real(s.Builtin("array_length", {array})), 7) << side;
    for (int i = 0; i < 7; ++i) {
      // Collects the entries written as null. They are the actions that cannot be rebound, 2, 5
      // and 6 on both sides, and 4 on the pad as well.
      if (!kfl::truthy(s.Builtin("is_struct", {kfl::at(array, i)}))) nulls += side + std::to_string(i) + " ";
    }
  }
  EXPECT_EQ(nulls, "kb2 kb5 kb6 gp2 gp4 gp5 gp6 ");
  // The slot is left out of the file because it belongs to the session: a file written by one
  // manager can be loaded by another on a different pad, as the one made for slot 2 below does.
  EXPECT_FALSE(kfl::truthy(s.Builtin("variable_struct_exists", {kfl::at(s.Member(parsed, "gp"), 0), S("device_number")})));

  Value fresh = g.Manager({2.0});
  ASSERT_TRUE(kfl::truthy(s.Call(fresh, "load_bindings_from_file")));
  EXPECT_EQ(buttons(fresh), before);
  EXPECT_EQ(kfl::text(s.Call(fresh, "get_action_input_name", {0.0})), std::string("K"));
  EXPECT_EQ(kfl::real(s.Member(g.Binding(fresh, "gp", 0), "device_number")), 2);
  // Entry 6 is null in the file and has to come from the manager's defaults.
  EXPECT_EQ(g.Name(g.Binding(fresh, "kb", 6)), "ARROW KEYS/WASD");
  // The used lists follow the loaded table: K is jump's, Space no one's.
  EXPECT_FALSE(kfl::truthy(s.Call(fresh, "rebind_input", {1.0, s.New("InputButtonKeyboard", {75.0})})));
  // The refusal before it left interact as it was. Space belonged to jump by default, so it is
  // free only if the load rebuilt the used list instead of adding to it.
  EXPECT_TRUE(kfl::truthy(s.Call(fresh, "rebind_input", {1.0, s.New("InputButtonKeyboard", {32.0})})));
}

// A compact JSON text laid out as an editor's pretty printer does: each member and element on a
// line of its own, indented by `indent` spaces a level, lines ended by `eol`.
std::string Pretty(const std::string& json, int indent, const std::string& eol) {
  // Walks the text once with two pieces of state, the nesting depth and whether it is inside a
  // string, where brackets, commas and colons are plain characters. The object {"a":1} with indent
  // 2 becomes three lines: the brace, two spaces with "a": 1, and the closing brace.
  std::string out;
  int depth = 0;
  bool quoted = false;
  // Uses the depth at the moment of the call, so an opening bracket raises it before the break and
  // a closing one lowers it before.
  const auto line = [&] { out += eol + std::string(static_cast<size_t>(depth * indent), ' '); };
  for (size_t i = 0; i < json.size(); ++i) {
    const char c = json[i];
    if (quoted) {
      out += c;
      // Takes the escaped character along with its backslash, so that an escaped quote does not
      // end the string. The next line still sees the backslash in c and stays quoted.
      if (c == '\\') out += json[++i];
      quoted = c != '"';
    } else if (c == '{' || c == '[') {
      out += c;
      ++depth;
      line();
    } else if (c == '}' || c == ']') {
      --depth;
      line();
      out += c;
    } else {
      out += c;
      if (c == ',') line();
      if (c == ':') out += ' ';
      // Reached only outside a string, so a quote here opens one.
      quoted = c == '"';
    }
  }
  return out + eol;
}

TEST(InputFile, WrongNamesAndDamagedFilesAreRefused) {
  InputGame g;
  ASSERT_TRUE(g.run.game.Loaded());
  auto& s = g.s();
  Value m = g.Manager();
  // The check on the extension heeds case: .JSON is refused for saving and for loading, and no
  // file may appear.
  const std::string upper = (g.dir.path / "bindings.JSON").string();
  EXPECT_FALSE(kfl::truthy(s.Call(m, "save_bindings_to_file", {S(upper.c_str())})));
  EXPECT_FALSE(kfl::truthy(s.Call(m, "load_bindings_from_file", {S(upper.c_str())})));
  EXPECT_FALSE(fs::exists(upper));
  EXPECT_TRUE(padtest::Logged("WARN InputManager.save_bindings_to_file: File name must include json extension, you gave: " + upper));
  EXPECT_TRUE(padtest::Logged("WARN InputManager.load_bindings_from_file: File name must include json extension, you gave: " + upper));
  // A folder where the file goes: the close cannot write it, which is said, and nothing claims it saved.
  const fs::path folder = g.dir.path / "taken.json";
  // A folder under the wanted name makes the write fail on any account, even one whose rights
  // would get past a read-only file.
  fs::create_directories(folder);
  EXPECT_FALSE(kfl::truthy(s.Call(m, "save_bindings_to_file", {S(folder.c_str())})));
  EXPECT_TRUE(padtest::Logged("WARN Could not write file '" + folder.string() + "': Is a directory"));
  EXPECT_FALSE(padtest::Logged("Saved input bindings to file"));

  const std::string seven = "[{\"type\":3,\"button\":32},null,null,null,null,null,null]";
  const std::string q = "{\"kb\":[{\"type\":3,\"input_name\":\"Q\",\"button\":81}],\"gp\":[]}";
  // Built by count, because a string made from the literal "\0" would stop at the NUL and be
  // empty.
  const std::string nul(1, '\0');
  // What these have in common is that not one entry can be read whole, either because there is
  // none or because the text read ends before it. The first entry, if any, must be the damaged
  // one: a good entry before the damage would make the load succeed.
  const std::string damaged[] = {
      "",
      "{",
      "[]",
      "5",
      "{\"kb\":3,\"gp\":[]}",
      "{\"kb\":[],\"gp\":[]}",
      "{\"kb\":[5,\"x\"],\"gp\":[{\"type\":1}]}",  // entries, none of which can be read
      std::string(1000000, '\0'),                   // zeros where the text was
      std::string(2000, '\0') + "{\"kb\":[{\"type\":3,\"button\":81}]}",  // after a NUL, which ends the text
      // the first line, all that is read, ends before the first entry is whole: a line break...
      "{\n\"kb\":[{\"type\":3,\"button\":81}]}",
      "{\"kb\":[{\"type\":3,\n\"button\":},\r\n{\"type\":3,\"button\":81}]}",
      Pretty(q, 2, "\n"),
      Pretty(q, 2, "\r\n"),
      "\xEF\xBB\xBF" + Pretty(q, 4, "\r\n"),
      // ...or a NUL
      "{\"kb\":[{\"type\":3,\"input_name\":\"SP" + nul + "ACE\",\"button\":32},{\"type\":3,\"button\":81}]}",
      "{\"kb\":[{\"type\":3,\"input_name\":\"\\" + nul + "n\",\"button\":32},{\"type\":3,\"button\":81}]}",
      "{\"kb\":[" + nul + "{\"type\":3,\"button\":81}]}",
  };
  const fs::path file = g.dir.path / "bindings.json";
  for (const std::string& text : damaged) {
    // Cut to 60 characters, as one of the cases is a million NULs long; PrintToString shows NULs
    // and line breaks as escapes.
    SCOPED_TRACE(testing::PrintToString(text.substr(0, 60)));
    { std::ofstream(file, std::ios::binary) << text; }
    // Emptied for every text, or the warning of an earlier one would satisfy the check.
    padtest::Lines().clear();
    EXPECT_FALSE(kfl::truthy(s.Call(m, "load_bindings_from_file")));
    EXPECT_TRUE(padtest::Logged("WARN InputManager.load_bindings_from_file: Exception while parsing json: "));
    // A file from which nothing can be read is removed, and the manager keeps its defaults: Space
    // for jump and the right trigger for fire.
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(g.Button(g.Binding(m, "kb", 0)), 32);
    EXPECT_EQ(g.Button(g.Binding(m, "gp", 3)), 32776);
  }
  { std::ofstream(file) << "{\"kb\":" << seven << ",\"gp\":[null,null,null,null,null,null,null]}"; }
  // Fourteen entries, thirteen of them null, still make a good file. A null means the action keeps
  // its default, which is how the writer stores actions that cannot be rebound.
  EXPECT_TRUE(kfl::truthy(s.Call(m, "load_bindings_from_file"))) << "nulls read as entries to fill";
  EXPECT_EQ(g.Button(g.Binding(m, "gp", 3)), 32776);
  // A missing file has a warning of its own, apart from the one for a file that cannot be parsed.
  EXPECT_FALSE(kfl::truthy(s.Call(m, "load_bindings_from_file", {S((g.dir.path / "none.json").c_str())})));
  EXPECT_TRUE(padtest::Logged("WARN InputManager.load_bindings_from_file: File with name does not exist: "));
}

// Each entry of the file's first line is read on its own: a short array keeps what it holds,
// damage (text that is no JSON, a NUL, which ends the text read, a cut, a line break, which ends
// the line) drops only the entry it is in and those after it, entries past the actions' seven
// are neither kept nor written back, and the file is kept: the player's Q for interact survives
// every case, in this manager, in the file it writes and in the next manager, and so does the
// pad's X for fire wherever the line holds it whole.
TEST(InputFile, EachEntryIsReadOnItsOwnAndAPlayersRebindSurvives) {
  InputGame g;
  ASSERT_TRUE(g.run.game.Loaded());
  auto& s = g.s();
  const fs::path file = g.dir.path / "bindings.json";
  const std::string space = "{\"type\":3,\"input_name\":\"SPACE\",\"button\":32}";
  const std::string q = "{\"type\":3,\"input_name\":\"Q\",\"button\":81}";
  const std::string x = "{\"type\":1,\"button\":32771}";  // fire on the pad
  const std::string gp = "[null,null,null," + x + ",null,null,null]";
  const std::string nul(1, '\0');
  std::string past;  // a kb side with 20,000 entries past the seven
  // Objects and nulls take turns, starting with an object, and each brings its leading comma so
  // that the text can follow the seventh entry directly.
  for (int i = 0; i < 20000; ++i) past += i % 2 ? ",null" : ",{\"type\":3,\"button\":80}";
  struct Case {
    const char* what;
    std::string json;
    // An entry that is begun but not whole is said; one that is absent or null is not. After Q,
    // the cut text ",nu" starts back's entry, so "kb back" is expected, while a kb side that
    // simply closes after Q expects nothing.
    std::vector<std::string> said;  // the actions said to take their default, as "kb back"
    // X survives only if the line holds it whole at index 3 of gp. In the short gp it sits at
    // index 1, and in several cases the damage or the line's end comes before gp, so fire falls
    // back to 32776.
    double fire;                    // the pad's fire afterwards: X kept (32771) or its default
  } cases[] = {
      {"kb short", "{\"kb\":[" + space + "," + q + "],\"gp\":" + gp + "}", {}, 32771},
      {"gp short", "{\"kb\":[" + space + "," + q + ",null,null,null,null,null],\"gp\":[null," + x + "]}", {}, 32776},
      {"no gp", "{\"kb\":[" + space + "," + q + "]}", {}, 32776},
      {"no JSON in one entry", "{\"kb\":[{\"type\":3,\"button\":},"  + q + "],\"gp\":" + gp + "}", {"kb jump"}, 32771},
      {"a NUL in an entry", "{\"kb\":[" + space + "," + q + ",{\"type\":3,\"bu" + nul + "tton\":27}],\"gp\":" + gp + "}",
       {"kb back"}, 32776},
      {"NULs after the text", "{\"kb\":[" + space + "," + q + "],\"gp\":" + gp + "}" + nul + nul + nul, {}, 32771},
      {"zeros after the text", "{\"kb\":[" + space + "," + q + "],\"gp\":" + gp + "}" + std::string(1000000, '\0'), {},
       32771},
      {"cut in an entry", "{\"kb\":[" + space + "," + q + ",{\"type\":3,\"input_name\":\"ESC\",\"butt", {"kb back"}, 32776},
      {"cut after an entry", "{\"kb\":[" + space + "," + q + ",nu", {"kb back"}, 32776},
      {"past the seven", "{\"kb\":[" + space + "," + q + ",null,null,null,null,null" + past + "],\"gp\":" + gp + "}", {}, 32771},
      {"a break before gp", "{\"kb\":[" + space + "," + q + "],\n\"gp\":" + gp + "}", {}, 32776},
      {"a CR LF in an entry", "{\"kb\":[" + space + "," + q + ",{\"type\":3,\r\n\"button\":27}],\"gp\":" + gp + "}",
       {"kb back"}, 32776},
      {"a byte-order mark", "\xEF\xBB\xBF{\"kb\":[" + space + "," + q + "],\"gp\":" + gp + "}", {}, 32771},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh manager for each case, so that Q cannot be left over from the case before.
    Value m = g.Manager();
    { std::ofstream(file, std::ios::binary) << c.json; }
    padtest::Lines().clear();
    const bool loaded = kfl::truthy(s.Call(m, "load_bindings_from_file"));
    EXPECT_TRUE(loaded);
    // Skips the rest of this case but lets the others run; an assertion would end the whole test
    // here.
    if (!loaded) continue;
    std::vector<std::string> said;
    for (const std::string& l : padtest::Lines()) {
      if (l.rfind("WARN", 0) != 0) continue;
      const std::string prefix = "WARN InputManager.load_bindings_from_file: The ";
      const size_t action = l.find(" binding of action ");
      // A warning of any other form ends the test, so the list below accounts for all that was
      // said.
      ASSERT_TRUE(l.rfind(prefix, 0) == 0 && action != std::string::npos) << l;
      // Cuts the side and the action out of the sentence; 19 is the length of " binding of action
      // ". "The kb binding of action back cannot be read" gives "kb back".
      said.push_back(l.substr(prefix.size(), action - prefix.size()) + " " +
                     l.substr(action + 19, l.find(" cannot be read") - action - 19));
    }
    EXPECT_EQ(said, c.said);
    EXPECT_TRUE(std::any_of(padtest::Lines().begin(), padtest::Lines().end(), [](const std::string& l) {
      return l.rfind("INFO InputManager.load_bindings_from_file: Input bindings struct constructed from file: { ", 0) == 0 &&
             l.find("kb : [ { ") != std::string::npos && l.find("input_name : \"Q\"") != std::string::npos;
    })) << "the table said";
    // Here the file stays, unlike one that yields no entry at all, which is removed.
    ASSERT_TRUE(fs::exists(file)) << "kept";
    EXPECT_EQ(g.Button(g.Binding(m, "kb", 1)), 81) << "Q kept";
    // Holds in both kinds of case: the file says Space for jump, or jump's entry is damaged and
    // Space is its default.
    EXPECT_EQ(g.Button(g.Binding(m, "kb", 0)), 32);
    EXPECT_EQ(g.Button(g.Binding(m, "kb", 2)), 27) << "back: its default";
    EXPECT_EQ(kfl::real(s.Member(g.Binding(m, "kb", 3), "type")), 2) << "fire: the left mouse button, its default";
    EXPECT_EQ(g.Button(g.Binding(m, "gp", 3)), c.fire);
    EXPECT_EQ(g.Button(g.Binding(m, "gp", 0)), 32769);
    EXPECT_EQ(kfl::real(s.Builtin("array_length", {s.Member(s.Member(m, "bindings"), "kb")})), 7);
    // Written back whole and only the seven: the next manager reads Q from it without a word.
    ASSERT_TRUE(kfl::truthy(s.Call(m, "save_bindings_to_file")));
    std::ifstream in(file, std::ios::binary);
    const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The 20,000 extra entries would take far more than this, so the bound shows they were dropped
    // and not carried through a save.
    EXPECT_LT(saved.size(), 2000u) << saved.substr(0, 200);
    Value fresh = g.Manager();
    padtest::Lines().clear();
    ASSERT_TRUE(kfl::truthy(s.Call(fresh, "load_bindings_from_file")));
    // What was repaired on the first load must not be reported again: the file written back has no
    // damaged entry left.
    EXPECT_FALSE(padtest::Logged("WARN")) << saved;
    EXPECT_EQ(g.Button(g.Binding(fresh, "kb", 1)), 81) << saved;
    EXPECT_EQ(g.Button(g.Binding(fresh, "gp", 3)), c.fire) << saved;
  }
}

// Well-formed UTF-8: no stray continuation byte, no cut or overlong sequence, no surrogate.
bool ValidUtf8(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // The top bits of the first byte give the length: 0xE2 shifted right by 4 is 14, so three
    // bytes. A continuation byte in first place fits no pattern and gives 0.
    const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > text.size()) return false;
    // Keeps the payload bits of the first byte: the mask is 0x1F for two bytes, 0x0F for three,
    // 0x07 for four. For C3 A9 that leaves 3, and 3 * 64 + 41 is 233.
    uint32_t cp = n == 1 ? c : c & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) {
      const unsigned char d = static_cast<unsigned char>(text[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    // The smallest code point that needs each length, indexed by n. The pair C0 80 decodes to 0,
    // below 0x80, and is refused as overlong.
    const uint32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += n;
  }
  return true;
}

// One element that cannot be read among good ones (not an object, no button, a button that is
// no key, mouse or pad button): that action takes its default with one line naming it, every
// other element is kept, and what is written back is UTF-8 JSON that reads back the same.
TEST(InputFile, AnElementThatCannotBeReadTakesItsDefaultAndTheRestIsKept) {
  InputGame g;
  ASSERT_TRUE(g.run.game.Loaded());
  auto& s = g.s();
  Value m = g.Manager();
  const fs::path file = g.dir.path / "bindings.json";
  // Each goes in as the button of a keyboard entry. They cover numbers out of range or not whole,
  // values of other kinds, and NaN, which is not JSON at all; the damage must stay inside the one
  // entry in each case.
  const char* bad[] = {"-5", "1e300", "NaN", "2.5", "0", "256", "\"x\"", "[1]", "{\"b\":1}", "null"};
  // kb: jump bad (or interact, at the end), interact K, fire the right mouse button; gp: fire X.
  const auto text = [](const std::string& jump, const std::string& interact) {
    // Fire is set away from its default on both sides, so the checks after the damaged entry can
    // tell a kept binding from a default one.
    return "{\"kb\":[" + jump + "," + interact +
           ",null,{\"type\":2,\"button\":2},null,null,null],\"gp\":[null,null,null,{\"type\":1,\"button\":32771},"
           "null,null,null]}";
  };
  struct Case {
    std::string json;
    const char* action;  // the action said, null for none
  };
  std::vector<Case> cases;
  // Interact's K follows the bad entry directly, so a reader that lost its place would fail on it
  // first.
  for (const char* b : bad) cases.push_back({text("{\"type\":3,\"button\":" + std::string(b) + "}", "{\"type\":3,\"button\":75}"), "jump"});
  cases.push_back({text("5", "{\"type\":3,\"button\":75}"), "jump"});
  cases.push_back({text("{\"type\":3}", "{\"type\":3,\"button\":75}"), "jump"});
  cases.push_back({text("{\"button\":75}", "{\"type\":3,\"button\":75}"), "jump"});  // no type
  cases.push_back({text("{\"type\":2,\"button\":9}", "{\"type\":3,\"button\":75}"), "jump"});  // no such mouse button
  cases.push_back({text("{\"type\":1,\"buttons\":[32774,32773]}", "{\"type\":3,\"button\":75}"), "jump"});
  // The control: a good entry for jump, with no warning expected.
  cases.push_back({text("{\"type\":3,\"button\":32}", "{\"type\":3,\"button\":75}"), nullptr});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    { std::ofstream(file) << c.json; }
    padtest::Lines().clear();
    ASSERT_TRUE(kfl::truthy(s.Call(m, "load_bindings_from_file")));
    int said = 0;
    // Counts the warnings, so that a second line about the same entry fails the test as well.
    for (const std::string& l : padtest::Lines()) said += l.rfind("WARN", 0) == 0;
    EXPECT_EQ(said, c.action ? 1 : 0);
    if (c.action) {
      EXPECT_TRUE(padtest::Logged(std::string("WARN InputManager.load_bindings_from_file: The kb binding of action ") +
                                  c.action + " cannot be read; it takes its default"));
    }
    EXPECT_TRUE(fs::exists(file)) << "kept";
    // True for the damaged cases through the default and for the control through the file, which
    // also names 32.
    EXPECT_EQ(g.Button(g.Binding(m, "kb", 0)), 32) << "jump's default";
    EXPECT_EQ(g.Button(g.Binding(m, "kb", 1)), 75) << "kept";
    // Type and button are checked together, since the default is a mouse binding too and only
    // button 2 shows that the file's was kept.
    EXPECT_EQ(kfl::real(s.Member(g.Binding(m, "kb", 3), "type")), 2) << "a mouse binding, kept";
    EXPECT_EQ(g.Button(g.Binding(m, "kb", 3)), 2);
    EXPECT_EQ(g.Button(g.Binding(m, "gp", 3)), 32771) << "kept";
    EXPECT_EQ(g.Button(g.Binding(m, "gp", 0)), 32769) << "left out: its default";
    // Written back: valid UTF-8, and a new manager reads the same buttons from it.
    ASSERT_TRUE(kfl::truthy(s.Call(m, "save_bindings_to_file")));
    std::ifstream in(file, std::ios::binary);
    const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(ValidUtf8(saved)) << saved;
    Value fresh = g.Manager();
    padtest::Lines().clear();
    ASSERT_TRUE(kfl::truthy(s.Call(fresh, "load_bindings_from_file")));
    EXPECT_FALSE(padtest::Logged("WARN")) << saved;
    // Jump, interact and fire are the entries this file sets or damages; the rest are null in it.
    for (const char* side : {"kb", "gp"})
      for (int i : {0, 1, 3}) EXPECT_EQ(g.Button(g.Binding(fresh, side, i)), g.Button(g.Binding(m, side, i))) << side << i;
    // The next case starts from a manager with default bindings, so K and X have to come from its
    // own file.
    m = g.Manager();
  }
}

}  // namespace input_test
