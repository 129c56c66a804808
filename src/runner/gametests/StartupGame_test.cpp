// Whole games as the executable runs them: what start-up switches on from the game options,
// the runner options file and the command line, what the profile report measures, what an
// instance left behind in an old room reads as, and the dialogs of a start without a game
// file or with scripts that cannot be prepared.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "datafile/Assembler.h"
#include "datafile/Format.h"
#include "datafile/GameData.h"
#include "input/dialogs/DialogHost.h"
#include "runner/events/EventDispatch.h"
#include "runner/gametests/GameRunTestSupport.h"
#include "runner/instances/CInstance.h"
#include "runner/loop/RunCommands.h"
#include "runner/rooms/CRoom.h"
#include "runtime/memory/Bucket.h"
#include "runtime/memory/GarbageCollector.h"
#include "runtime/memory/MemoryManager.h"
#include "runtime/objects/ZQObject.h"
#include "script/CompiledCode.h"
#include "script/FunctionTable.h"
#include "script/RuntimeError.h"
#include "script/ScriptCall.h"

namespace StartupGame_test {

namespace fs = std::filesystem;

namespace {

// The probe's events call these; each test sets what it needs.
std::function<void(CInstance*)> g_onCreate, g_onStep, g_onRoomEnd, g_onGameEnd;
void Probe_Create(CInstance* self, CInstance*) {
  if (g_onCreate) g_onCreate(self);
}
void Probe_Step(CInstance* self, CInstance*) {
  if (g_onStep) g_onStep(self);
}
void Probe_RoomEnd(CInstance* self, CInstance*) {
  if (g_onRoomEnd) g_onRoomEnd(self);
}
void Probe_GameEnd(CInstance* self, CInstance*) {
  if (g_onGameEnd) g_onGameEnd(self);
}
CCompiledRegistration g_create("kfl_StartupGame_Probe_Create", Probe_Create);
CCompiledRegistration g_step("kfl_StartupGame_Probe_Step", Probe_Step);
CCompiledRegistration g_roomEnd("kfl_StartupGame_Probe_RoomEnd", Probe_RoomEnd);
CCompiledRegistration g_gameEnd("kfl_StartupGame_Probe_GameEnd", Probe_GameEnd);

struct Hooks {
  ~Hooks() { g_onCreate = g_onStep = g_onRoomEnd = g_onGameEnd = nullptr; }
};

DataFile::GameData ProbeGame() {
  return gametest::OneProbeGame("startupgame", {{DataFile::Objt::kEventCreate, 0, "kfl_StartupGame_Probe_Create"},
                                                {DataFile::Objt::kEventStep, 0, "kfl_StartupGame_Probe_Step"},
                                                {DataFile::Objt::kEventOther, 5, "kfl_StartupGame_Probe_RoomEnd"},
                                                {DataFile::Objt::kEventOther, 3, "kfl_StartupGame_Probe_GameEnd"}});
}

// A folder of its own per test process, for the game file and its options file.
struct GameDir {
  GameDir() : path(fs::temp_directory_path() / ("kf_startupgame_" + std::to_string(getpid()))) {
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~GameDir() { fs::remove_all(path); }
  std::string Write(const DataFile::GameData& g) const { return gametest::WriteGameFile(g, path / "game.win"); }
  fs::path path;
};

// Runs the game; what it printed on stdout and stderr together.
std::string RunCaptured(const std::vector<std::string>& args, int* code) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  *code = gametest::RunRunner(args);
  std::string out = testing::internal::GetCapturedStdout();
  return out + testing::internal::GetCapturedStderr();
}

}  // namespace

// Bit 21 makes any error end the game, even one the game would go on after; bit 29 turns
// array copy-on-write on.
TEST(StartupGame, OptionBitsEndTheGameAfterAnyErrorAndCopyArraysOnWrite) {
  struct Case {
    const char* what;
    uint64_t bits;
    int steps;
    bool copyOnWrite;
  };
  const Case cases[] = {
      {"neither", 0, 3, false},
      {"end after any error", uint64_t(1) << 21, 1, false},
      {"copy on write", uint64_t(1) << 29, 3, true},
  };
  const Hooks hooks;
  GameDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DataFile::GameData g = ProbeGame();
    g.options.bits = c.bits;
    const std::string game = dir.Write(g);
    int steps = 0;
    bool copyOnWrite = !c.copyOnWrite;
    g_onStep = [&](CInstance*) {
      if (++steps == 1) {
        copyOnWrite = g_fCopyOnWrite;
        Error_Report("probe error", false, true);  // reported, not thrown: the game may go on
      }
    };
    ASSERT_EQ(gametest::RunRunner({"-game", game, "-frames", "3", "-noaudio", "-noerrors"}), 0);
    EXPECT_EQ(steps, c.steps);
    EXPECT_EQ(copyOnWrite, c.copyOnWrite);
    Error_ClearAborting();
  }
}

// The options file's Trace key traces byte code as -trace does; either one is enough.
TEST(StartupGame, TheOptionsFileTraceKeyTracesByteCodeAsTheCommandLineDoes) {
  struct Case {
    const char* what;
    const char* ini;  // null: no options file
    bool flag;
    bool traced;
  };
  const Case cases[] = {
      {"neither", nullptr, false, false},
      {"Trace=1", "[DEFAULT]\nTrace=1\n", false, true},
      {"Trace=0", "[DEFAULT]\nTrace=0\n", false, false},
      {"-trace alone", "[DEFAULT]\nTrace=0\n", true, true},
  };
  GameDir dir;
  DataFile::GameData g = ProbeGame();
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(DataFile::Assemble("exit.i\n", &bytes, &error)) << error;
  g.code.push_back({"kfl_RoomCC_rm_start", bytes});
  g.rooms[0].creationCode = "kfl_RoomCC_rm_start";
  const std::string game = dir.Write(g);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(dir.path / "options.ini");
    if (c.ini) std::ofstream(dir.path / "options.ini") << c.ini;
    std::vector<std::string> args = {"-game", game, "-frames", "1", "-noaudio"};
    if (c.flag) args.push_back("-trace");
    int code = 0;
    const std::string out = RunCaptured(args, &code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(out.find("script = kfl_RoomCC_rm_start") != std::string::npos, c.traced) << out;
  }
}

// A profiled run reports the frame stages of the runner core by name.
TEST(StartupGame, TheProfileReportMeasuresTheRunnersStages) {
  GameDir dir;
  const std::string game = dir.Write(ProbeGame());
  const fs::path report = dir.path / "profile.txt";
  ASSERT_EQ(gametest::RunRunner({"-game", game, "-frames", "3", "-noaudio", "-profiledump", report.string(), "0"}),
            0);
  std::ifstream in(report);
  ASSERT_TRUE(in.good());
  std::stringstream text;
  text << in.rdbuf();
  for (const char* stage : {"[DoAStep]", "[HandleStep]", "[HandleAlarm]", "[HandleOther]", "[HandleCollision]",
                            "[HandleInstanceMovement]", "[UpdateActiveLists]", "[SoundTick]", "[TickDebugger]",
                            "[ProcessMessages]"})
    EXPECT_NE(text.str().find(stage), std::string::npos) << stage << "\n" << text.str();
}

// Start-up ends by printing the memory figures; small blocks come from the buckets. Sanitizer
// builds keep every block on the heap for the tools to watch, and their heap gives no figures.
TEST(StartupGame, StartUpSwitchesTheMemoryManagerOnAndPrintsItsTotals) {
  const Hooks hooks;
  GameDir dir;
  const std::string game = dir.Write(ProbeGame());
  bool stepped = false, fromBucket = false;
  g_onStep = [&](CInstance*) {
    void* p = MemAlloc(16, __FILE__, __LINE__, false);
    stepped = true;
    fromBucket = MemoryManager_FindBucket(p) != nullptr;
    MemFree(p);
  };
  int code = 0;
  const std::string out = RunCaptured({"-game", game, "-frames", "1", "-noaudio"}, &code);
  EXPECT_EQ(code, 0);
  ASSERT_TRUE(stepped);
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  EXPECT_FALSE(fromBucket);
#else
  EXPECT_TRUE(fromBucket);
  const size_t room = out.find("About to startroom\n"), totals = out.find("Total memory used = ");
  ASSERT_NE(room, std::string::npos) << out;
  ASSERT_NE(totals, std::string::npos) << out;
  EXPECT_GT(totals, room);
#endif
}

// Skeletons that do not read are each reported while the game loads, and summed up once as
// an error after start-up; the game goes on.
TEST(StartupGame, SkeletonsThatDoNotReadAreSummedUpOnceAfterStartUp) {
  GameDir dir;
  DataFile::GameData g = ProbeGame();
  for (const char* name : {"spr_bones_a", "spr_bones_b"}) {
    DataFile::SpriteDef bones;
    bones.name = name, bones.kind = 2, bones.skeletonText = "{}", bones.atlasText = "a";
    g.sprites.push_back(bones);
  }
  const std::string game = dir.Write(g);
  int code = 0;
  const std::string out = RunCaptured({"-game", game, "-frames", "2", "-noaudio", "-noerrors"}, &code);
  EXPECT_EQ(code, 0);
  const std::string summary = "Spine Errors Detected: 2 errors found - last error:\n";
  const size_t at = out.find(summary);
  ASSERT_NE(at, std::string::npos) << out;
  EXPECT_EQ(out.find(summary, at + 1), std::string::npos);
  EXPECT_NE(out.find("see console output for further errors", at), std::string::npos);
  EXPECT_GT(at, out.find("Entering main loop."));
}

// An instance the room freed at its end reads dead from the next room on, while something
// still holds it: it no longer exists by id and destroying it runs no event. (The runtime
// room table has a slot for every room from the start.)
TEST(StartupGame, AnInstanceFreedAtRoomEndReadsDeadWhereItIsStillHeld) {
  const Hooks hooks;
  GameDir dir;
  DataFile::GameData g = ProbeGame();
  DataFile::ObjectDef keeper;
  keeper.name = "obj_keeper";
  keeper.persistent = true;
  keeper.events = {{DataFile::Objt::kEventStep, 1, "kfl_StartupGame_Probe_Step"}};
  g.objects.push_back(keeper);
  g.objects[0].events = {{DataFile::Objt::kEventCreate, 0, "kfl_StartupGame_Probe_Create"},
                         {DataFile::Objt::kEventDestroy, 0, "kfl_StartupGame_Probe_Step"}};
  g.rooms[0].instances.resize(2);
  g.rooms[0].instances[1].object = 1;
  g.rooms[0].layers[0].instances = {0, 1};
  DataFile::RoomDef next;
  next.name = "rm_next";
  g.rooms.push_back(next);
  g.header.roomOrder = {0, 1};
  const std::string game = dir.Write(g);

  CInstance* held = nullptr;
  int32_t heldId = -1, frame = 0, destroyEvents = 0, roomSlots = 0;
  bool checked = false, flaggedDestroyed = false, existsById = true;
  g_onCreate = [&](CInstance* self) {
    held = self;
    heldId = self->m_id;
    GC_SetScratchRoot(2, self);  // held, so the collector cannot take it meanwhile
  };
  g_onStep = [&](CInstance* self) {
    if (self == held) {  // the probe's Destroy event
      ++destroyEvents;
      return;
    }
    if (++frame == 1) {
      roomSlots = Room_RuntimeRoomCount();
      Room_GotoNext();
      return;
    }
    if (checked) return;
    checked = true;
    flaggedDestroyed = (held->m_instFlags & kInstDestroyed) != 0;
    existsById = Instance_FindById(heldId) != nullptr;
    // instance_destroy run for it, as a method bound to it would run it.
    TRoutine destroy = nullptr;
    const char* name = nullptr;
    int32_t argc = 0;
    Function_GetInfo(Function_FindBuiltin("instance_destroy"), &name, &destroy, &argc);
    ASSERT_NE(destroy, nullptr);
    RValue result;
    RValue_SetUndefined(&result);
    destroy(result, held, held, 0, nullptr);
    GC_SetScratchRoot(2, nullptr);
    Game_SetPendingRoom(-100);
  };
  ASSERT_EQ(gametest::RunRunner({"-game", game, "-frames", "5", "-noaudio"}), 0);
  ASSERT_TRUE(checked);
  EXPECT_TRUE(flaggedDestroyed);
  EXPECT_FALSE(existsById);
  EXPECT_EQ(destroyEvents, 0);
  EXPECT_EQ(roomSlots, 2);
}

}  // namespace StartupGame_test

namespace StartupGame_test {

namespace {

// A dialog host that answers the open-file dialog as told and keeps the message boxes' texts.
struct ScriptedDialogs {
  static inline int fileResult = 0;  // 1 chosen, 0 cancelled, kDialogCannotCreate
  static inline std::string chosen;
  static inline std::vector<std::string> filters, messages;
  ScriptedDialogs() {
    filters.clear();
    messages.clear();
    static constexpr DialogHost kHost{
        [](const char*, const char*, std::string*) { return 1; },
        [](const char*, const char*) { return 1; },
        [](const char*, const char* text) {
          messages.emplace_back(text);
          return 1;
        },
        [](DialogKind, const char*, const char*, const char*) { return false; },
        [](const DialogFileRequest& request, std::string* path) {
          filters.emplace_back(request.filter);
          if (fileResult == 1) *path = chosen;
          return fileResult;
        }};
    Dialog_SetHost(&kHost);
  }
  ~ScriptedDialogs() { Dialog_SetHost(nullptr); }
};

}  // namespace

// A game started without its main loop (-headless, as with no display and no -frames) ends
// there as a game ended by script does: its Room End and Game End events run with their
// built-ins (a call by index read the freed function table and crashed), and what the game end
// tears down goes with it, so a game started next in the same process finds none of it left.
TEST(StartupGame, AGameEndedWithoutItsMainLoopRunsItsEndEventsWithItsBuiltIns) {
  const Hooks hooks;
  GameDir dir;
  const std::string game = dir.Write(ProbeGame());
  int created = 0, steps = 0, gameEnds = 0;
  std::vector<double> roomEnds;  // what abs(-2) gave at each Room End
  g_onCreate = [&](CInstance*) { ++created; };
  g_onStep = [&](CInstance*) { ++steps; };
  g_onRoomEnd = [&](CInstance* self) {
    const int32_t index = Function_FindBuiltin("abs");
    ASSERT_GE(index, 0);
    RValue minusTwo;
    RValue_SetReal(&minusTwo, -2);
    RValue* args[] = {&minusTwo};
    RValue result;
    RValue_SetUndefined(&result);
    CallBuiltinByIndex(self, self, &result, 1, index, args);
    roomEnds.push_back(RValue_GetKind(&result) == VALUE_REAL ? result.m_real : -1);
  };
  g_onGameEnd = [&](CInstance*) { ++gameEnds; };
  EXPECT_EQ(gametest::RunRunner({"-game", game, "-headless", "-noaudio"}), 0);
  EXPECT_EQ(created, 1);
  EXPECT_EQ(steps, 0);
  EXPECT_EQ(roomEnds, std::vector<double>{2.0});
  EXPECT_EQ(gameEnds, 1);
  // The next game of the process starts and plays its frames.
  created = steps = gameEnds = 0;
  roomEnds.clear();
  EXPECT_EQ(gametest::RunRunner({"-game", game, "-frames", "3", "-noaudio"}), 0);
  EXPECT_EQ(created, 1);
  EXPECT_GE(steps, 2);
  EXPECT_EQ(roomEnds, std::vector<double>{2.0});
  EXPECT_EQ(gameEnds, 1);
}

// Without a game file and without -headless the open-file dialog asks for one; cancelling it,
// or a dialog that cannot be made, ends the process with code 1 as no game file does.
TEST(StartupGame, WithoutAGameFileTheOpenFileDialogAsksForOne) {
  const Hooks hooks;
  GameDir dir;
  const std::string game = dir.Write(ProbeGame());
  struct Case {
    const char* what;
    int fileResult;
    int code;
    bool ran;
  };
  const Case cases[] = {
      {"a game chosen", 1, 0, true},
      {"cancelled", 0, 1, false},
      {"no dialog can be made", kDialogCannotCreate, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ScriptedDialogs dialogs;
    ScriptedDialogs::fileResult = c.fileResult;
    ScriptedDialogs::chosen = game;
    bool ran = false;
    g_onCreate = [&](CInstance*) { ran = true; };
    EXPECT_EQ(gametest::RunRunner({"-frames", "1", "-noaudio"}), c.code);
    EXPECT_EQ(ran, c.ran);
    EXPECT_EQ(ScriptedDialogs::filters, std::vector<std::string>{"All Files (*.*)|*.*|"});
  }
  // -headless asks nobody.
  const ScriptedDialogs dialogs;
  EXPECT_EQ(gametest::RunRunner({"-headless", "-noaudio"}), 1);
  EXPECT_TRUE(ScriptedDialogs::filters.empty());
}

// Scripts that cannot be prepared are told in a message box, not only on the console.
TEST(StartupGame, ScriptsThatFailToCompileAreShownInAMessageBox) {
  GameDir dir;
  DataFile::GameData g = ProbeGame();
  DataFile::ScriptDef broken;
  broken.name = "scr_broken";
  broken.code = "kfl_StartupGame_Probe_Step";  // an event's function, not a script's
  g.scripts = {broken};
  const std::string game = dir.Write(g);
  const ScriptedDialogs dialogs;
  std::vector<std::string> errors;
  static std::vector<std::string>* sink = nullptr;
  sink = &errors;
  RuntimeError_SetSink([](const char* text) { sink->emplace_back(text); });
  int code = 0;
  const std::string out = RunCaptured({"-game", game, "-frames", "1", "-noaudio"}, &code);
  RuntimeError_SetSink(nullptr);
  EXPECT_NE(out.find("Failed to compile the scripts.\n"), std::string::npos) << out;
  EXPECT_EQ(ScriptedDialogs::messages, std::vector<std::string>{"Failed to compile the scripts."});
  ASSERT_FALSE(errors.empty());
  EXPECT_NE(errors[0].find("scr_broken"), std::string::npos) << errors[0];
}

}  // namespace StartupGame_test
