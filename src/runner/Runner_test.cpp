// Start-up of a whole game as the executable runs it: what the runner options file beside the
// game file turns on, together with the command line; and its end by a fatal script error.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "datafile/Format.h"
#include "datafile/GameData.h"
#include "library/MiscBuiltins.h"
#include "runner/CommandLine.h"
#include "runner/gametests/GameRunTestSupport.h"
#include "runner/instances/CInstance.h"
#include "script/CompiledCode.h"
#include "script/ScriptCall.h"

namespace Runner_test {

namespace fs = std::filesystem;

namespace {

// What the game sees in its first step.
struct Seen {
  // Stays false when no step ran, so a test can tell "overlay off" from "the game never got that
  // far".
  bool stepped = false;
  bool debug = false;
  uint32_t flags = 0, collapsed = 0;
};
// The game runs inside the test process, so the probe can hand its findings over through this
// global. The test clears it before each run.
Seen g_seen;

void Probe_Step(CInstance*, CInstance*) {
  // Only the first step is recorded; later steps must not overwrite what start-up left behind.
  if (g_seen.stepped) return;
  g_seen = {true, Runner_Options().debug, DebugOverlay_State().flags, DebugOverlay_State().collapsed};
}
// The name ties this function to the event in WriteGame; the two strings must match or the step
// never reaches the probe.
CCompiledRegistration g_probe("kfl_RunnerStart_Probe_Step", Probe_Step);

std::string WriteGame(const fs::path& dir) {
  const DataFile::GameData g =
      gametest::OneProbeGame("runnerstart", {{DataFile::Objt::kEventStep, 0, "kfl_RunnerStart_Probe_Step"}});
  return gametest::WriteGameFile(g, dir / "game.win");
}

// Each case builds a fresh game directory, runs one frame and compares what the first step saw
// with the wanted values.
TEST(RunnerStart, TheOptionsFileDebugKeySetsTheDebugSwitchAndOpensTheOverlay) {
  struct Case {
    const char* what;
    const char* ini;  // null: no options file
    std::vector<std::string> args;
    Seen want;
  };
  // Debug counts only in the [DEFAULT] section. It gives flags 0x40000002 by itself; -audiodebug
  // adds bit 0x10, so together they must give 0x40000012, which shows that neither source
  // overwrites the other.
  const Case cases[] = {
      {"no options file", nullptr, {}, {true, false, 0, 0}},
      {"Debug=1", "[DEFAULT]\nDebug=1\n", {}, {true, true, 0x40000002u, 0}},
      {"Debug=0", "[DEFAULT]\nDebug=0\n", {}, {true, false, 0, 0}},
      {"Debug in another section", "[Windows]\nDebug=1\n", {}, {true, false, 0, 0}},
      {"Debug=1 with -audiodebug", "[DEFAULT]\nDebug=1\n", {"-audiodebug"}, {true, true, 0x40000012u, 0}},
  };
  // The process id in the name keeps test processes running at the same time out of each other's
  // files.
  const fs::path dir = fs::temp_directory_path() / ("kf_runnerstart_" + std::to_string(getpid()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clearing the directory keeps one case's options.ini from leaking into the next.
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string game = WriteGame(dir);
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // runner reads it.
    if (c.ini) std::ofstream(dir / "options.ini") << c.ini;
    // The overlay state is global and outlives a run; without this reset the flags of the Debug=1
    // case would still be there for the next one.
    DebugOverlay_State() = DebugOverlayState{0, 0, 1.0f, 0.8f};
    g_seen = {};
    std::vector<std::string> args = {"-game", game, "-frames", "1", "-noaudio"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ASSERT_EQ(gametest::RunRunner(args), 0);
    EXPECT_TRUE(g_seen.stepped);
    EXPECT_EQ(g_seen.debug, c.want.debug);
    EXPECT_EQ(g_seen.flags, c.want.flags);
    EXPECT_EQ(g_seen.collapsed, c.want.collapsed);
  }
  // Puts the overlay back for tests that run later in the same process.
  DebugOverlay_State() = DebugOverlayState{0, 0, 1.0f, 0.8f};
  fs::remove_all(dir);
}

// No file gives exit code 1, a file that is not valid game data gives 2; both must print the path
// and the reason on one line.
TEST(RunnerStart, AGameFileThatDoesNotLoadEndsWithACodeAndOneLineNamingItAndWhy) {
  struct Case {
    const char* what;
    const char* bytes;  // null: no file at all
    int code;
    const char* reason;
  };
  const Case cases[] = {
      {"missing", nullptr, 1, "Unable to find game!!"},
      {"not a data file", "not a game at all", 2, "does not start with FORM"},
      {"empty", "", 2, "too small"},
  };
  const fs::path dir = fs::temp_directory_path() / ("kf_runnerload_" + std::to_string(getpid()));
  fs::create_directories(dir);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path game = dir / "game.win";
    // Removes the file of the previous case, since a case with null bytes writes none and relies
    // on the path being absent.
    fs::remove(game);
    if (c.bytes) std::ofstream(game, std::ios::binary) << c.bytes;
    testing::internal::CaptureStdout();
    const int code = gametest::RunRunner({"-game", game.string(), "-frames", "1", "-noaudio"});
    // The capture is closed before any check, so a failing expectation cannot leave standard
    // output redirected.
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, c.code);
    const std::string line = "Failed to load the game " + game.string() + ": ";
    const size_t at = out.find(line);
    // Has to be an ASSERT: the substr below needs a valid position.
    ASSERT_NE(at, std::string::npos) << out;
    // Takes the text from behind the prefix to the end of that line. With the prefix at 0, 40
    // characters long, and the newline at 65, that is 25 characters. Without a newline the count
    // becomes huge and substr stops at the end of the output.
    const std::string rest = out.substr(at + line.size(), out.find('\n', at) - at - line.size());
    EXPECT_NE(rest.find(c.reason), std::string::npos) << rest;
  }
  fs::remove_all(dir);
}

}  // namespace

}  // namespace Runner_test

// A fatal script error wherever game code runs ends the process as an unhandled exception: the
// error and its call stack shown once, the game's handler asked when it set one, exit code 1 (or
// the handler's answer), and no abort, no escaping C++ exception and no sanitizer report on the
// way out.
namespace FatalErrorGame_test {

namespace fs = std::filesystem;
using DataFile::Objt::kEventCreate;
using DataFile::Objt::kEventStep;
using gametest::Call;
using gametest::Real;
using gametest::Text;

// The test counts this text in the log, so it must not turn up there for any other reason.
constexpr const char* kMessage = "the harbour is on fire";

// The second argument of show_error, 1, asks for the game to be ended rather than continued.
void Fail() { Call("show_error", {Text(kMessage), Real(1)}); }

RValue* FailingCallback(CInstance*, CInstance*, RValue* result, int, RValue**) {
  Fail();
  return result;
}
// The 3 returned here must come out as the process exit code in the handler case.
RValue* HandlerAnswersThree(CInstance*, CInstance*, RValue* result, int, RValue**) {
  RValue_SetReal(result, 3);
  return result;
}

void Fail_Code(CInstance*, CInstance*) { Fail(); }
// Creating the source does not run it; time_source_start does. The callback then fails outside any
// object event, which is the point of this case.
void StartTimeSource_Create(CInstance*, CInstance*) {
  RValue method{};
  MakeMethodValue(&method, FailingCallback, nullptr);
  // The game root, one frame, in frames.
  RValue id = Call("time_source_create", {Real(1), Real(1), Real(1), method});
  Call("time_source_start", {id});
}
// Index 1 is rm_next, which WriteGame adds behind the probe game's own room; its instance fails in
// Create while the room change is under way.
void GoToNextRoom_Create(CInstance*, CInstance*) { Call("room_goto", {Real(1)}); }
void StartTimeline_Create(CInstance* self, CInstance*) {
  self->SetTimelineIndex(0);
  self->SetTimelinePosition(0);
  self->SetTimelineSpeed(1);
  self->SetTimelineRunning(true);
}
void SetHandler_Create(CInstance*, CInstance*) {
  RValue method{};
  MakeMethodValue(&method, HandlerAnswersThree, nullptr);
  Call("exception_unhandled_handler", {method});
}
// One failing function serves the Step event, obj_failing's Create, the room creation code and the
// time line moment, all found by this name.
CCompiledRegistration g_fail("kfl_FatalErrorGame_Fail", Fail_Code);
CCompiledRegistration g_timeSource("kfl_FatalErrorGame_TimeSource", StartTimeSource_Create);
CCompiledRegistration g_nextRoom("kfl_FatalErrorGame_NextRoom", GoToNextRoom_Create);
CCompiledRegistration g_timeline("kfl_FatalErrorGame_Timeline", StartTimeline_Create);
CCompiledRegistration g_handler("kfl_FatalErrorGame_Handler", SetHandler_Create);

// Builds a room with a single instance of the given object, and one layer listing it as entry 0.
DataFile::RoomDef RoomOf(const char* name, int32_t object) {
  DataFile::RoomDef room;
  room.name = name;
  room.instances.resize(1);
  room.instances[0].object = object;
  DataFile::LayerDef layer;
  layer.name = "Instances";
  layer.instances = {0};
  room.layers = {layer};
  return room;
}

// obj_probe's events in rm_start; a second room rm_next whose one instance fails in its Create;
// the room creation code and time line tl_fail's moment 2 given by the case.
struct Place {
  // Names the case in failure output; the events are those given to obj_probe, and a null
  // creationCode leaves the first room without one.
  const char* where;
  std::vector<DataFile::Event> events;
  const char* creationCode;
  int exitCode;
  bool reported;  // the error text on the console (no handler answered)
};

// Every case gets the same second room, failing object and time line; they stay idle unless the
// case's events lead to them. The order of the push_backs matters, because rooms and objects are
// addressed by index.
std::string WriteGame(const Place& place, const fs::path& path) {
  DataFile::GameData g = gametest::OneProbeGame("fatalerror", place.events);
  DataFile::ObjectDef failing;
  failing.name = "obj_failing";
  failing.events = {{kEventCreate, 0, "kfl_FatalErrorGame_Fail"}};
  g.objects.push_back(failing);
  if (place.creationCode) g.rooms[0].creationCode = place.creationCode;
  g.rooms.push_back(RoomOf("rm_next", 1));
  DataFile::TimelineDef timeline;
  timeline.name = "tl_fail";
  timeline.moments = {{2, "kfl_FatalErrorGame_Fail"}};
  g.timelines = {timeline};
  return gametest::WriteGameFile(g, path);
}

// A file that cannot be opened reads as empty text, so every count on it is 0.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Counts matches that do not overlap: "aa" is found twice in "aaaa". The searched text must not be
// empty, or the position would never advance.
int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// Each place runs in a child process of its own through EXPECT_EXIT, because the error ends the
// process. The child's console text is therefore read back from the -output log, while the death
// test itself matches only the exit code and standard error.
TEST(FatalErrorGame, AnErrorAnywhereEndsTheProcessAsAnUnhandledException) {
  const Place places[] = {
      {"a Step event", {{kEventStep, 0, "kfl_FatalErrorGame_Fail"}}, nullptr, 1, true},
      {"a time-source callback", {{kEventCreate, 0, "kfl_FatalErrorGame_TimeSource"}}, nullptr, 1, true},
      {"a Create during a room change", {{kEventCreate, 0, "kfl_FatalErrorGame_NextRoom"}}, nullptr, 1, true},
      {"a room's creation code", {}, "kfl_FatalErrorGame_Fail", 1, true},
      {"a time line's moment", {{kEventCreate, 0, "kfl_FatalErrorGame_Timeline"}}, nullptr, 1, true},
      {"a Step event with the game's handler set",
       {{kEventCreate, 0, "kfl_FatalErrorGame_Handler"}, {kEventStep, 0, "kfl_FatalErrorGame_Fail"}},
       nullptr,
       3,
       false},
  };
  const fs::path dir = fs::temp_directory_path() / ("kf_fatalerror_" + std::to_string(getpid()));
  fs::create_directories(dir);
  for (const Place& place : places) {
    SCOPED_TRACE(place.where);
    const std::string game = WriteGame(place, dir / "game.win");
    const fs::path log = dir / "log.txt";
    // The log must hold this case's output only, otherwise the counts below would include an
    // earlier error.
    fs::remove(log);
    // The child's standard error must hold no sanitizer report and no abort.
    EXPECT_EXIT(gametest::RunRunner({"-game", game, "-frames", "10", "-noaudio", "-output", log.string()}),
                ::testing::ExitedWithCode(place.exitCode),
                ::testing::Not(::testing::AnyOf(::testing::HasSubstr("Sanitizer"), ::testing::HasSubstr("terminate"))));
    const std::string text = ReadFile(log);
    // Exactly once when reported: a second copy would mean the error was shown again on the way
    // out. With a handler that answered, it must not appear at all.
    EXPECT_EQ(Count(text, kMessage), place.reported ? 1 : 0) << text;
    EXPECT_EQ(Count(text, "ERROR!!! ::"), place.reported ? 1 : 0) << text;
    if (place.reported) {
      // Two rules of 92 hash signs frame the report. Since matches do not overlap, a rule counts
      // once unless it is at least 184 long.
      EXPECT_EQ(Count(text, std::string(92, '#')), 2) << text;
    }
  }
  fs::remove_all(dir);
}

}  // namespace FatalErrorGame_test
