/*
 * Tests the runner from command-line parsing through single frame steps to whole runs of a small
 * generated game. The step tests swap the stage runner for a recorder that logs each stage and can
 * request a room change or throw at a chosen one, then compare the log with the expected order.
 * The run tests register native event functions, write a game file whose events name them, and
 * check which calls two frames produce. Options, pending room, running flag and hooks are shared
 * by the process, so tests set them up before use and mostly put them back afterwards.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "datafile/Format.h"
#include "datafile/GameData.h"
#include "graphics/display/Display.h"
#include "graphics/GraphicsHooks.h"
#include "input/overlay/DebugOverlay.h"
#include "library/MiscBuiltins.h"
#include "runner/gametests/GameRunTestSupport.h"
#include "runner/rooms/CRoom.h"
#include "runner/CommandLine.h"
#include "runner/loop/GameStep.h"
#include "runner/loop/MainLoop.h"
#include "graphics/display/Display.h"
#include "runner/Runner.h"
#include "runtime/ArgGet.h"
#include "runtime/memory/GarbageCollector.h"
#include "runtime/values/RValue.h"
#include "runtime/objects/ZQObject.h"
#include "script/CompiledCode.h"
#include "script/Console.h"
#include "script/FunctionTable.h"
#include "script/RuntimeError.h"
#include "script/ScriptException.h"
#include "testing/ScriptTestSupport.h"

namespace MainLoop_test {

namespace fs = std::filesystem;

// ---------------------------------------------------------------- Command line

TEST(CommandLine, OptionsAndTokens) {
  // The chosen game file outlives a parse, unlike the options, and decides whether -debug is
  // accepted, so it is cleared before each parse here.
  Runner_GameFile().clear();
  ParseCommandLine("marrowkeel -game \"my game/data.win\" -debug -sleepmargin 4 -sleepmargin 7 -bogus "
                   "-profiledump prof.txt 5 -noaudio -frames 12");
  const RunnerOptions& o = Runner_Options();
  EXPECT_EQ(Runner_GameFile(), "my game/data.win");
  EXPECT_FALSE(o.debug);  // a game file was already chosen
  EXPECT_TRUE(o.sleepMarginGiven);
  // A repeated option overwrites the earlier one: 4, then 7, leaves 7.
  EXPECT_EQ(o.sleepMargin, 7);
  EXPECT_EQ(o.profileDump, "prof.txt");
  EXPECT_EQ(o.profileInterval, 5);
  EXPECT_TRUE(o.noAudio);
  EXPECT_EQ(o.frames, 12);
  // Parameters are the raw tokens, so option values and the unknown -bogus count too. The quoted
  // path is one token without its quotes, which gives indices 0 to 14; 15 and -1 lie outside and
  // yield null.
  ASSERT_EQ(Runner_ParameterCount(), 15);
  EXPECT_STREQ(Runner_ParameterString(0), "marrowkeel");
  EXPECT_STREQ(Runner_ParameterString(2), "my game/data.win");
  EXPECT_EQ(Runner_ParameterString(15), nullptr);
  EXPECT_EQ(Runner_ParameterString(-1), nullptr);

  Runner_GameFile().clear();
  // Here -debug comes before -game, so no file is chosen yet and the option takes effect.
  ParseCommandLine("x -debug -game g.win -audiodebug");
  EXPECT_TRUE(Runner_Options().debug);
  // Each option contributes its own overlay bits and they are combined with or, giving 0x40000012.
  EXPECT_EQ(Runner_Options().overlayFlags, 0x40000002u | 0x40000010u);
  EXPECT_FALSE(Runner_Options().noAudio);  // defaults come back with each parse
  Runner_GameFile().clear();
}

// The text after -exit becomes the command line of a second pass. That line carries no -exit
// itself, so the chain stops after one restart.
TEST(CommandLine, ExitRebuildsTheLineForOneMorePass) {
  Runner_GameFile().clear();
  ParseCommandLine("x -exit \"next game.win\"");
  ASSERT_TRUE(Runner_PrepareRestart());
  EXPECT_TRUE(Runner_RestartPending());
  EXPECT_EQ(Runner_CommandLine(), "-game \"next game.win\"");
  ParseCommandLine(Runner_CommandLine().c_str());
  // The rebuilt line has no program name in front, so the parser must treat token 0 as an option
  // too, or the game file would be missed.
  EXPECT_STREQ(Runner_ParameterString(0), "-game");
  EXPECT_EQ(Runner_GameFile(), "next game.win");
  Runner_ClearRestart();
  EXPECT_FALSE(Runner_PrepareRestart());  // no third pass
  Runner_GameFile().clear();
  Runner_CommandLine().clear();
}

// The console hook below is a lambda without captures, so the lines it collects need a home
// outside the test body.
std::vector<std::string> g_consoleLines;

TEST(CommandLine, GameDirectory) {
  Runner_ResetGameDirectory();
  Runner_GameFile() = "/games/one/data.win";
  g_consoleLines.clear();
  Console_SetLogHook([](const char* text) { g_consoleLines.emplace_back(text); });
  EXPECT_STREQ(Runner_GameDirectory(), "/games/one/");
  Runner_GameFile() = "data.win";
  // Changing the game file alone does not move the directory; only a reset makes the next call
  // work it out again.
  EXPECT_STREQ(Runner_GameDirectory(), "/games/one/");  // cached
  Console_SetLogHook(nullptr);
  // Logged once, when it is worked out.
  EXPECT_EQ(std::count(g_consoleLines.begin(), g_consoleLines.end(), "####!!!!$$$$$$ pwd - /games/one/\n"), 1)
      << testing::PrintToString(g_consoleLines);
  Runner_ResetGameDirectory();
  // After the reset the bare name "data.win" has no folder part, and the result is the root.
  EXPECT_STREQ(Runner_GameDirectory(), "/");
  Runner_GameFile().clear();
  Runner_ResetGameDirectory();
}

TEST(CommandLine, AtFilesMoveIntoFolders) {
  // The process id in the name keeps test processes running at the same time out of each other's
  // folder.
  const fs::path dir = fs::temp_directory_path() / ("kf_at_" + std::to_string(getpid()));
  fs::create_directories(dir);
  auto touch = [&](const std::string& name) { std::ofstream(dir / name) << name; };
  touch("a@b@c.txt");
  touch("x@y.dat");
  touch("plain.txt");
  touch("ro@file.txt");
  chmod((dir / "ro@file.txt").c_str(), 0444);
  touch("up@@z.txt");
  EXPECT_EQ(Runner_MoveAtFiles(dir.c_str()), 2);
  EXPECT_TRUE(fs::exists(dir / "a" / "b" / "c.txt"));
  EXPECT_TRUE(fs::exists(dir / "x" / "y.dat"));
  EXPECT_TRUE(fs::exists(dir / "plain.txt"));
  EXPECT_TRUE(fs::exists(dir / "ro@file.txt"));  // read-only: left alone
  EXPECT_TRUE(fs::exists(dir / "up@@z.txt"));    // an empty folder name: left alone
  chmod((dir / "ro@file.txt").c_str(), 0644);
  fs::remove_all(dir);
}

// ---------------------------------------------------------------- Frame timing

TEST(FramePacing, VerticalBlankOrSleep) {
  struct Case {
    float refresh;
    int32_t target;
    bool fromRate, sleepOnly;
    int32_t swap;
    int64_t wait;
  } cases[] = {
      {120, 60, true, false, 2, 0},         // a whole multiple: the presentation paces
      {144, 60, true, false, 1, 5000},      // 2.4: the sleep path
      {60, 1000, true, false, 1, 0},        // n = 0: swap stays, no wait
      {60, 60, true, true, -1, 5000},       // sleep only: swap left alone
      {60, 60, false, false, 1, 5000},      // no rate given: no ratio
      {300, 60, true, false, 1, 5000},      // ratio 5 is too large
  };
  // Vertical sync is on and 5000 microseconds remain in every case, so a swap of 1 with a wait of
  // 5000 means both inputs came back unchanged. 144/60 is 2.4, which is 0.4 from 2 and outside the
  // 0.1 tolerance. 60/1000 is 0.06, which rounds to 0 and is close enough to drop the wait, but 0
  // is not above 1, so the interval stays.
  for (const Case& c : cases) {
    const FramePacing p = MainLoop_ComputePacing(c.refresh, c.target, c.fromRate, true, c.sleepOnly, false, 5000);
    EXPECT_EQ(p.swapInterval, c.swap) << c.refresh << "/" << c.target;
    EXPECT_EQ(p.wait, c.wait) << c.refresh << "/" << c.target;
  }
}

TEST(FramePacing, FrameTimerStepsByItsRate) {
  FrameTimer t;
  FrameTimer_SetRate(t, 50);
  // With a rate set, a tick adds 1000000 / rate to the timer's own last time and does not read the
  // clock. At 50 that is 20000 a tick, so two ticks make exactly 40000 however slowly the test
  // runs.
  const int64_t start = t.last;
  FrameTimer_Tick(t);
  FrameTimer_Tick(t);
  EXPECT_EQ(t.last - start, 40000);
  EXPECT_EQ(t.total, 40000);
  EXPECT_DOUBLE_EQ(FrameTimer_GetFps(t), 50);
  FrameTimer none;
  // Without a rate the speed comes from the last delta: 30 while that is still zero, and 1000000 /
  // 20000 = 50 below.
  EXPECT_DOUBLE_EQ(FrameTimer_GetFps(none), 30);
  none.delta = 20000;
  EXPECT_DOUBLE_EQ(FrameTimer_GetFps(none), 50);
}

// ---------------------------------------------------------------- Frame step

namespace {

std::vector<GameStage> g_stages;
GameStage g_gotoAt = GameStage::UpdateActiveLists;  // never recorded: no room change
bool g_throwAtStep = false;

// The stage is logged before the room change or the throw, so expected lists include the stage
// that caused it. UpdateActiveLists is dropped first, which is what lets g_gotoAt use it to mean
// nowhere.
void RecordStage(GameStage stage) {
  if (stage == GameStage::UpdateActiveLists) return;
  g_stages.push_back(stage);
  if (stage == g_gotoAt) Game_SetPendingRoom(3);
  if (g_throwAtStep && stage == GameStage::Step) {
    RValue v;
    RValue_SetReal(&v, 1);
    throw ZQKFLException(&v);
  }
}

// Pending room -1 means no change is wanted. A value left from another test would be acted on by
// the next tick, so it is reset on both sides of each test.
struct StepFixture : ::testing::Test {
  void SetUp() override {
    g_stages.clear();
    g_gotoAt = GameStage::UpdateActiveLists;
    g_throwAtStep = false;
    Game_SetPendingRoom(-1);
    Game_SetStageRunner(RecordStage);
  }
  void TearDown() override {
    Game_SetStageRunner(nullptr);
    Game_SetPendingRoom(-1);
    Runner_SetRunning(false);
    MainLoop_SetTimingEnabled(true);
  }
};

// The 20 recorded stages of one undisturbed frame, in the order they must run. A stage added,
// removed or moved in the step has to be changed here too.
const std::vector<GameStage> kFrame = {
    GameStage::Input,    GameStage::PrepareInstances, GameStage::BeginStep, GameStage::Networking,
    GameStage::Timelines, GameStage::TimeSources,     GameStage::Alarms,    GameStage::Keyboard,
    GameStage::Gamepad,  GameStage::Mouse,            GameStage::Step,      GameStage::Motion,
    GameStage::Other,    GameStage::Async,            GameStage::Collision, GameStage::EndStep,
    GameStage::Particles, GameStage::Draw,            GameStage::Scroll,    GameStage::Collect,
};

}  // namespace

TEST_F(StepFixture, FramesRunTheStagesInOrder) {
  constexpr int kFrames = 3;
  const int64_t before = Game_FrameCount();
  for (int i = 0; i < kFrames; ++i) Game_Step();
  std::vector<GameStage> expected;
  // The frames are compared as one list, so a stage slipping over a frame boundary would also show
  // up.
  for (int i = 0; i < kFrames; ++i) expected.insert(expected.end(), kFrame.begin(), kFrame.end());
  EXPECT_EQ(g_stages, expected);
  EXPECT_EQ(Game_FrameCount() - before, kFrames);
}

TEST_F(StepFixture, StepStagesAreProfilerSectionsOfTheFrame) {
  DebugOverlay_BeginFrame();
  Game_Step();
  // The first "Garbage Collector" only marks the start of the step.
  ASSERT_EQ(DebugSection_Count(), 7);
  const char* names[7] = {"Total", "Garbage Collector", "IO&Zoqo", "Update", "Draw", "Scroll", "Garbage Collector"};
  const uint32_t colours[7] = {0xFF000080u, 0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu,
                               0xFF00FFFFu, 0xFF008080u, 0xFFFF0000u};
  for (int i = 0; i < 7; ++i) {
    EXPECT_STREQ(DebugSection_Records()[i].name, names[i]);
    EXPECT_EQ(DebugSection_Records()[i].colour, colours[i]);
    if (i > 0) {
      // Equal start times are allowed, since two sections can open within the same clock reading.
      EXPECT_GE(DebugSection_Records()[i].start, DebugSection_Records()[i - 1].start);
    }
  }
  // A throwing stage still closes its section: only the root stays open.
  g_throwAtStep = true;
  DebugOverlay_BeginFrame();
  EXPECT_THROW(Game_Step(), ZQKFLException);
  g_throwAtStep = false;
  // The four records are Total, Garbage Collector, IO&Zoqo and Update. Step throws while Update,
  // index 3, is open, so a nonzero end there shows that unwinding closed it.
  EXPECT_EQ(DebugSection_Count(), 4);
  EXPECT_NE(DebugSection_Records()[3].end, 0);
  DebugOverlay_EndFrame();
  EXPECT_NE(DebugSection_Records()[0].end, 0);
}

TEST(OverlayLinks, DebugOptionsOpenTheirWindows) {
  // Both hook tables are copied first, because linking the overlay writes into the live ones and
  // later tests must find them as they were.
  const GraphicsHooks graphics = Graphics_Hooks();
  const DebugOverlayHooks overlay = DebugOverlay_Hooks();
  DebugOverlay_State() = DebugOverlayState{0, 0, 1.0f, 0.8f};
  Runner_LinkOverlay(0x40000002u | 0x40000010u);  // -debug -audiodebug
  EXPECT_EQ(DebugOverlay_State().flags, 0x40000012u);
  // Only the -debug value starts collapsed; the 0x10 bit from -audiodebug appears in flags but not
  // here.
  EXPECT_EQ(DebugOverlay_State().collapsed, 0x40000002u);
  EXPECT_NE(Graphics_Hooks().overlayBeginFrame, nullptr);
  EXPECT_NE(DebugOverlay_Hooks().deferCall, nullptr);
  DebugOverlay_State() = DebugOverlayState{0, 0, 1.0f, 0.8f};
  Graphics_Hooks() = graphics;
  DebugOverlay_Hooks() = overlay;
}

// A room change requested in Begin Step cuts off all the later stages, drawing included. The step
// itself leaves the request pending at 3; the main loop's tick is what acts on it.
TEST_F(StepFixture, RoomChangeInBeginStepEndsTheUpdate) {
  g_gotoAt = GameStage::BeginStep;
  Game_Step();
  const std::vector<GameStage> expected = {GameStage::Input, GameStage::PrepareInstances, GameStage::BeginStep};
  EXPECT_EQ(g_stages, expected);
  EXPECT_EQ(Game_PendingRoom(), 3);
}

TEST_F(StepFixture, ThrowingStepReleasesTheFrameLock) {
  g_throwAtStep = true;
  // The tick returns before taking the lock or stepping when the running flag is off, so without
  // this nothing would throw. Waiting is turned off to keep the test quick.
  Runner_SetRunning(true);
  MainLoop_SetTimingEnabled(false);
  // The unguarded tick is used because the guarded one would catch the exception. The lock
  // object's destructor releases the buffer mutex while the stack unwinds, bringing the held count
  // back to 0.
  EXPECT_THROW(MainLoop_TickUnguarded(), ZQKFLException);
  EXPECT_EQ(BufferLock_HeldCount(), 0);
  g_throwAtStep = false;
  g_stages.clear();
  MainLoop_TickUnguarded();  // the next frame takes the lock again and runs whole
  EXPECT_EQ(g_stages, kFrame);
  EXPECT_EQ(BufferLock_HeldCount(), 0);
}

// A number drawn as text every frame takes its text from the frame's scratch memory, which
// each tick hands back: ten thousand frames reuse the same bytes.
TEST_F(StepFixture, FrameTextsReuseTheSameMemory) {
  // Static, so that the stage lambda can reach it without a capture.
  static std::vector<const char*> texts;
  texts.clear();
  Game_SetStageRunner([](GameStage stage) {
    if (stage != GameStage::Draw) return;
    RValue args[1];
    // The number differs every frame, so the text really is written anew each time: the last one
    // is 12345.5 + 9999 = 22344.5.
    RValue_SetReal(&args[0], 12345.5 + double(texts.size()));
    texts.push_back(ArgGetString(args, 0));
  });
  Runner_SetRunning(true);
  MainLoop_SetTimingEnabled(false);
  MainLoop_SetFrameLimit(-1);
  Game_SetFrameCount(0);
  for (int i = 0; i < 10000; ++i) MainLoop_TickUnguarded();
  ASSERT_EQ(texts.size(), 10000u);
  // Only the newest pointer may be read as text. The older ones point at memory that later ticks
  // reused, so they are compared by address alone, starting from frame 1.
  EXPECT_STREQ(texts.back(), "22344.50");
  for (size_t i = 2; i < texts.size(); ++i) ASSERT_EQ(texts[i], texts[1]) << "frame " << i;
}

TEST_F(StepFixture, FrameLimitEndsTheGame) {
  Runner_SetRunning(true);
  MainLoop_SetTimingEnabled(false);
  // Setting the limit also restarts its count. The first tick makes it 1; the second reaches 2,
  // sets the pending room to -100 and ends the game.
  MainLoop_SetFrameLimit(2);
  int ticks = 0;
  // The bound of 10 keeps a limit that never triggers from hanging the test.
  while (Runner_IsRunning() && ticks < 10) {
    MainLoop_TickUnguarded();
    ++ticks;
  }
  EXPECT_EQ(ticks, 2);
  EXPECT_EQ(Game_PendingRoom(), -100);
  MainLoop_SetFrameLimit(-1);
}

// In the newer format the target comes from the speed timer, not the room. The tick passes it to
// the display before it decides whether to wait, so the check holds with timing off.
TEST_F(StepFixture, TheGameSpeedPacesTheDisplay) {
  Runner_SetRunning(true);
  MainLoop_SetTimingEnabled(false);
  MainLoop_SetNewFormat(true);
  const double saved = Game_SpeedTimer().rate;
  for (double speed : {30.0, 144.0}) {
    FrameTimer_SetRate(Game_SpeedTimer(), speed);
    MainLoop_TickUnguarded();
    EXPECT_EQ(Display_GetTargetFrameRate(), static_cast<int>(speed));
  }
  FrameTimer_SetRate(Game_SpeedTimer(), saved);
  MainLoop_SetNewFormat(false);
  Display_SetTargetFrameRate(60);
}

// ---------------------------------------------------------------- A whole run over a small game

namespace {

std::vector<std::string> g_log;
// Room that obj_a's Begin Step goes to; a negative value means it stays where it is.
int32_t g_gotoRoom = -1;

void CallBuiltin(const char* name, double arg) {
  RValue result = gametest::Call(name, {gametest::Real(arg)});
  RValue_Destroy(&result);
}

void A_Create(CInstance*, CInstance*) { g_log.push_back("a create"); }
void A_BeginStep(CInstance*, CInstance*) {
  g_log.push_back("a begin step");
  if (g_gotoRoom >= 0) CallBuiltin("room_goto", g_gotoRoom);
}
void A_Step(CInstance*, CInstance*) { g_log.push_back("a step"); }
void B_Create(CInstance*, CInstance*) { g_log.push_back("b create"); }
void B_Step(CInstance*, CInstance*) { g_log.push_back("b step"); }
void B_EndStep(CInstance*, CInstance*) { g_log.push_back("b end step"); }

// These objects register the functions during static initialisation, under the same names that
// WriteGame puts in the event lists. The two spellings must match for an event to reach its
// function.
CCompiledRegistration g_ra("kfl_Test_a_Create", A_Create);
CCompiledRegistration g_rb("kfl_Test_a_BeginStep", A_BeginStep);
CCompiledRegistration g_rc("kfl_Test_a_Step", A_Step);
CCompiledRegistration g_rd("kfl_Test_b_Create", B_Create);
CCompiledRegistration g_re("kfl_Test_b_Step", B_Step);
CCompiledRegistration g_rf("kfl_Test_b_EndStep", B_EndStep);

// Writes a two-room game with one instance in each room, so every event adds a single line to the
// log. The caller removes the file.
std::string WriteGame() {
  using namespace DataFile;
  GameData g;
  g.header.formatVersion = 17;
  g.header.majorVersion = 2;
  g.header.gameName = "steps";
  g.header.gameSpeed = 0;  // no waiting between frames
  ObjectDef a;
  a.name = "obj_a";
  // The number after the step kind picks its part: 1 is Begin Step, 0 is Step and 2 is End Step.
  a.events = {{Objt::kEventCreate, 0, "kfl_Test_a_Create"},
              {Objt::kEventStep, 1, "kfl_Test_a_BeginStep"},
              {Objt::kEventStep, 0, "kfl_Test_a_Step"}};
  ObjectDef b;
  b.name = "obj_b";
  // The parent is an index into g.objects, so 0 is obj_a. Create and Step are defined by obj_b
  // itself and therefore replace the inherited ones.
  b.parent = 0;  // inherits Begin Step
  b.events = {{Objt::kEventCreate, 0, "kfl_Test_b_Create"},
              {Objt::kEventStep, 0, "kfl_Test_b_Step"},
              {Objt::kEventStep, 2, "kfl_Test_b_EndStep"}};
  g.objects = {a, b};
  RoomDef r0;
  r0.name = "rm_a";
  r0.speed = 60;
  r0.instances.push_back({});
  r0.instances.back().object = 0;
  RoomDef r1;
  r1.name = "rm_b";
  r1.speed = 60;
  r1.instances.push_back({});
  r1.instances.back().object = 1;
  g.rooms = {r0, r1};
  g.header.roomOrder = {0, 1};
  return gametest::WriteGameFile(g, gametest::TempGamePath("steps"));
}

int RunGame(const std::string& game, const char* frames) {
  return gametest::RunRunner({"-game", game, "-frames", frames});
}

}  // namespace

TEST(RunnerRun, RoomGotoInBeginStepEndsThatFrame) {
  const std::string game = WriteGame();
  g_log.clear();
  g_gotoRoom = 1;
  // Both frames change room, yet both count towards the limit of 2. In the second the pending room
  // is already 1, so the limit does not overwrite it: the room is entered first and the end of the
  // game follows.
  EXPECT_EQ(RunGame(game, "2"), 0);
  const std::vector<std::string> expected = {
      "a create",
      "a begin step",  // room_goto: no Step in this frame
      "b create",
      "a begin step",  // inherited by obj_b; room_goto(1) again
      "b create",      // the room is entered again before the frame limit ends the game
  };
  EXPECT_EQ(g_log, expected);

  g_log.clear();
  g_gotoRoom = -1;
  EXPECT_EQ(RunGame(game, "2"), 0);
  // Without a room change both frames stay in rm_a and run whole, and Create runs once.
  const std::vector<std::string> plain = {"a create", "a begin step", "a step", "a begin step", "a step"};
  EXPECT_EQ(g_log, plain);
  EXPECT_EQ(Room_CurrentIndex(), -1);  // shut down
  fs::remove(game);
}

// The frame wait spends idle time deleting pooled freed objects, eight between clock reads.
TEST(FrameWait, PooledObjectsAreTrimmedWithinTheBudget) {
  CScriptHarness harness;
  ASSERT_TRUE(harness.Prepare());
  const int before = ObjectPool_Count(OBJECT_KIND_PLAIN);
  std::vector<ZQObjectBase*> freed;
  for (int k = 0; k < 20; ++k) freed.push_back(ZQObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false));
  for (ZQObjectBase* o : freed) GC_FreeObject(o);
  // Freed objects go to the pool of their kind instead of being deleted, which gives the trim
  // something to work on.
  ASSERT_EQ(ObjectPool_Count(OBJECT_KIND_PLAIN), before + 20);
  EXPECT_EQ(ObjectPools_Trim(0), 0);  // no time at all: one batch of eight before the first look
  // With a budget of 0 the first clock check already says stop, but it comes after eight
  // deletions: 20 - 8 = 12.
  EXPECT_EQ(ObjectPool_Count(OBJECT_KIND_PLAIN), before + 12);
  const int64_t budget = 10000000;  // ample: the rest go
  const int64_t left = ObjectPools_Trim(budget);
  EXPECT_GE(left, 0);
  EXPECT_LE(left, budget);
  // The pool ends at 0 and not at its earlier count, since trimming also deletes objects that were
  // there before the test.
  EXPECT_EQ(ObjectPool_Count(OBJECT_KIND_PLAIN), 0);
}

TEST(RunnerRun, NoGameFileEndsWithCodeOne) {
  EXPECT_EQ(gametest::RunRunner({"-headless"}), 1);
}

}  // namespace MainLoop_test
