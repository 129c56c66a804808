// The frame driver in real games: a data file with a controller that creates the rollback game
// and a managed player object that moves by its input and by random numbers, run by the runner.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "datafile/Format.h"
#include "datafile/GameData.h"
#include "library/math/Random.h"
#include "rollback/RollbackBackend.h"
#include "rollback/RollbackBuiltins.h"
#include "rollback/RollbackDriver.h"
#include "rollback/RollbackFrameState.h"
#include "rollback/RollbackInput.h"
#include "rollback/RollbackSession.h"
#include "runner/gametests/GameRunTestSupport.h"
#include "runner/instances/CInstance.h"
#include "runner/loop/GameStep.h"
#include "runner/loop/RunCommands.h"
#include "runner/rooms/CRoom.h"
#include "runtime/values/Conversions.h"
#include "script/CompiledCode.h"
#include "script/Variables.h"

namespace RollbackDriver_test {

struct PlayerSeen {
  std::string name, type;
  bool local = false;
};

struct Scenario {
  int players = 2;
  bool syncTest = true;
  bool nondeterministic = false;
  bool replayCheck = false;  // the step driver wrapped by the rollback-and-replay check
  bool roomChange = false;   // player 0 goes to the second room in frame 10
};

struct Record {
  std::map<int32_t, PlayerSeen> players;  // by player_id
  int32_t startEvents = 0;
  int32_t room = -1;          // the room of the last step
  int64_t lastFrame = -1;
  std::vector<int64_t> deltas;
  bool runningSeen = false;
  // The replay check.
  std::vector<uint8_t> straight, replayed;
  float movedX = 0;
};

Scenario g_scenario;
Record g_record;
int g_counter = 0;

RValue ReadVariable(const char* name) {
  RValue v;
  RValue_SetUndefined(&v);
  GetBuiltinVariable(nullptr, FindBuiltinVariable(name), 0, &v);
  return v;
}

std::string Text(ZQObjectBase* o, const char* member) {
  const RValue* v = o->FindSlotByName(member);
  return v && RValue_GetKind(v) == VALUE_STRING && v->m_pString ? v->m_pString->m_text : "";
}

// ---------------------------------------------------------------- the replay check: from frame kFrom the next kReplay frames are played twice

constexpr int64_t kFrom = 30;
constexpr int64_t kReplay = 5;
std::vector<uint8_t> g_fromState, g_fromIds;

// The right arrow is held two frames out of three, by the session frame: a replay sees the
// same keys as the straight run.
bool MockKey(int32_t key, int which) {
  const int64_t f = Rollback_State().currentFrame;
  const bool down = f % 3 != 0;
  const bool before = (f - 1) % 3 != 0;
  if (key != 39) return false;
  return which == 0 ? down : which == 1 ? (down && !before) : (!down && before);
}
bool NoButton(int32_t, int) { return false; }
bool NoWheel(bool) { return false; }
bool NoPad() { return false; }
float NoValue(int32_t) { return 0; }
void NoMouse(int32_t* x, int32_t* y) { *x = *y = 0; }
void SameRoom(double wx, double wy, double* rx, double* ry) { *rx = wx, *ry = wy; }
const RollbackInputDevices kMockDevices = {MockKey, NoButton, NoWheel, NoPad, NoButton, NoValue, NoValue, NoMouse, SameRoom};

// The state of the game's frames: saved and loaded with the game's random state installed.
void SaveGameState(std::vector<uint8_t>* state, std::vector<uint8_t>* ids) {
  RandomState runner;
  Random_SaveState(&runner);
  Random_RestoreState(&Rollback_State().gameRandomState);
  RollbackState_Save(state, ids);
  Random_RestoreState(&runner);
}

void ReplayDriver() {
  Rollback_StepFrame();
  const int64_t frame = Rollback_State().currentFrame;
  if (frame == kFrom) SaveGameState(&g_fromState, &g_fromIds);
  if (frame != kFrom + kReplay || g_fromState.empty()) return;
  std::vector<uint8_t> ids;
  SaveGameState(&g_record.straight, &ids);
  RandomState runner;
  Random_SaveState(&runner);
  Random_RestoreState(&Rollback_State().gameRandomState);
  ASSERT_TRUE(RollbackState_Load(g_fromState.data(), int32_t(g_fromState.size()), g_fromIds.data(),
                                 int32_t(g_fromIds.size())));
  for (int64_t k = 0; k < kReplay; ++k) {
    InputBytes& local = RollbackInput_GatherLocal();
    ASSERT_EQ(RollbackSession_AddLocalInput(Rollback_Session(), 0, local.data.data(), local.Size()), 0);
    ASSERT_TRUE(Rollback_AdvanceFrame());
  }
  RollbackState_Save(&g_record.replayed, &ids);
  Random_RestoreState(&runner);
  g_fromState.clear();
}

// ---------------------------------------------------------------- the game's code

void Control_Create(CInstance* self, CInstance*) {
  RValue none = gametest::CallAs(self, "rollback_define_player", {gametest::Real(1)});
  RValue_Destroy(&none);
  std::vector<RValue> args = {gametest::Real(g_scenario.players)};
  if (!g_scenario.syncTest) args.push_back(gametest::Real(0));
  RValue made = gametest::CallAs(self, "rollback_create_game", args);
  RValue_Destroy(&made);
  if (g_scenario.replayCheck) Step_SetDriver(ReplayDriver);
}

void Player_Step(CInstance* self, CInstance*) {
  const RValue* idSlot = self->FindSlotByName("player_id");
  const int32_t id = idSlot ? static_cast<int32_t>(RValueToReal(idSlot)) : -1;
  if (!g_record.players.count(id)) {
    const RValue* local = self->FindSlotByName("player_local");
    g_record.players[id] = {Text(self, "player_name"), Text(self, "player_type"), local && RValueToReal(local) > 0.5};
  }
  RValue input = gametest::CallAs(self, "rollback_get_input", {});
  const RValue* right = RValue_GetKind(&input) == VALUE_OBJECT ? input.m_pObj->FindSlotByName("right") : nullptr;
  const float step = right && RValueToReal(right) > 0.5 ? 2.0f : 0.0f;
  self->m_x += step + static_cast<float>(Random_IRandom(3));
  g_record.movedX += step;
  RValue_Destroy(&input);
  if (g_scenario.nondeterministic) self->m_x += 0.5f * static_cast<float>(++g_counter);
  if (id == 0) g_record.deltas.push_back(Game_DeltaTime());
  g_record.room = Room_CurrentIndex();
  if (g_scenario.roomChange && id == 0 && Room_CurrentIndex() == 0 && Rollback_State().currentFrame == 10) Room_Goto(1);
  RValue frame = ReadVariable("rollback_current_frame");
  g_record.lastFrame = frame.m_i64;
  RValue running = ReadVariable("rollback_game_running");
  g_record.runningSeen = g_record.runningSeen || running.m_real > 0.5;
}

void Player_RollbackStart(CInstance*, CInstance*) { ++g_record.startEvents; }

CCompiledRegistration g_control("kfl_RollbackDriver_Control_Create", Control_Create);
CCompiledRegistration g_step("kfl_RollbackDriver_Player_Step", Player_Step);
CCompiledRegistration g_start("kfl_RollbackDriver_Player_Start", Player_RollbackStart);

struct GameRun {
  int exit = -1;
  std::string out, err;
};

// Object 0 the controller (unmanaged), object 1 the managed player, one controller in the room.
GameRun RunGame(const Scenario& scenario, int frames) {
  namespace Objt = DataFile::Objt;
  DataFile::GameData g = gametest::OneProbeGame("rollbackdriver", {{Objt::kEventCreate, 0, "kfl_RollbackDriver_Control_Create"}});
  DataFile::ObjectDef player;
  player.name = "obj_player";
  player.managed = true;
  player.events = {{Objt::kEventStep, 0, "kfl_RollbackDriver_Player_Step"},
                   {Objt::kEventOther, 77, "kfl_RollbackDriver_Player_Start"}};
  g.objects.push_back(player);
  DataFile::RoomDef next;
  next.name = "rm_next";
  next.layers.resize(1);
  next.layers[0].name = "Instances";
  g.rooms.push_back(next);
  const std::string game = gametest::WriteGameFile(g, gametest::TempGamePath("rollbackdriver"));
  g_scenario = scenario;
  g_record = Record{};
  g_counter = 0;
  Rollback_SetResumeTime(0);
  RollbackInput_SetDevices(scenario.replayCheck ? &kMockDevices : nullptr);
  Rollback_Install();  // the rollback names, as the executable has them
  GameRun run;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  run.exit = gametest::RunRunner({"-game", game, "-frames", std::to_string(frames), "-noaudio", "-fixedclock"});
  run.err = testing::internal::GetCapturedStderr();
  run.out = testing::internal::GetCapturedStdout();
  std::filesystem::remove(game);
  // The next game starts from no session, as a new run would.
  if (Rollback_Session()) Rollback_ResetSession();
  Rollback_State() = RollbackSessionState{};
  RollbackInput_SetDevices(nullptr);
  RollbackInput_Free();
  return run;
}

int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(RollbackDriver, ATwoPlayerSyncTestRunsThreeHundredFramesInSync) {
  const GameRun run = RunGame({}, 300);
  ASSERT_EQ(run.exit, 0) << run.err;
  EXPECT_EQ(Count(run.out, "Starting in local synctest mode, all events will fire twice.\n"), 1);
  EXPECT_EQ(Count(run.out, "Creating 2 player objects in room.\n"), 1);
  EXPECT_EQ(Count(run.out, "Creating player object for player 1.\n"), 1);
  EXPECT_EQ(run.err.find("does not match"), std::string::npos) << run.err;
  EXPECT_EQ(run.out.find("============= Diff"), std::string::npos);
  ASSERT_EQ(g_record.players.size(), 2u);
  EXPECT_EQ(g_record.players[0].name, "player 0");
  EXPECT_EQ(g_record.players[0].type, "User");
  EXPECT_TRUE(g_record.players[0].local);
  EXPECT_EQ(g_record.players[1].name, "player 1");
  EXPECT_EQ(g_record.players[1].type, "Guest");
  EXPECT_FALSE(g_record.players[1].local);
  // Once per game; the player objects come after it.
  EXPECT_EQ(g_record.startEvents, 0);
  EXPECT_TRUE(g_record.runningSeen);
  // The frame being played, read inside it: 0 first, 299 for the last of 300.
  EXPECT_EQ(g_record.lastFrame, 299);
  // Each frame is played and replayed: the step of player 0 runs twice in all but the first.
  EXPECT_EQ(g_record.deltas.size(), 599u);
  EXPECT_EQ(g_record.room, 0);
  // The fixed clock advances one frame of the game speed (60) per runner frame.
  for (size_t k = 1; k < g_record.deltas.size(); ++k) {
    EXPECT_GE(g_record.deltas[k], 16666) << k;
    EXPECT_LE(g_record.deltas[k], 16667) << k;
  }
}

TEST(RollbackDriver, ANonDeterministicRoomReportsTheChecksumAndTheDifferingVariable) {
  const GameRun run = RunGame({2, true, true, false}, 4);
  ASSERT_EQ(run.exit, 0) << run.err;
  EXPECT_NE(run.err.find("Checksum for frame 2 does not match saved ("), std::string::npos) << run.err;
  EXPECT_NE(run.out.find("============= Diff =============\n"), std::string::npos);
  EXPECT_NE(run.out.find("Instance 0 (obj_player) diff in i_x: "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Instance 1 (obj_player) diff in i_x: "), std::string::npos);
  EXPECT_NE(run.out.find("=========== End Diff ===========\n"), std::string::npos);
}

TEST(RollbackDriver, AStateRolledBackFiveFramesAndReplayedEqualsTheStraightRun) {
  const GameRun run = RunGame({1, false, false, true}, int(kFrom + kReplay) + 3);
  ASSERT_EQ(run.exit, 0) << run.err;
  EXPECT_EQ(Count(run.out, "Starting in single player mode.\n"), 1);
  ASSERT_EQ(g_record.players.size(), 1u);
  EXPECT_EQ(g_record.players[0].name, "player 0");
  // The mock held the key: the player moved by its input, not only by the random numbers.
  EXPECT_GT(g_record.movedX, 20.0f);
  ASSERT_FALSE(g_record.straight.empty());
  EXPECT_EQ(g_record.replayed, g_record.straight);
}


TEST(RollbackDriver, ARoomChangeInASyncTestFrameRestartsThePlayersInTheNewRoom) {
  Scenario scenario;
  scenario.roomChange = true;
  const GameRun run = RunGame(scenario, 40);
  ASSERT_EQ(run.exit, 0) << run.err;
  EXPECT_EQ(Count(run.out, "Success sync_on_frame: 10, change room to 1.\n"), 1) << run.out;
  EXPECT_EQ(Count(run.out, "Creating 2 player objects in room.\n"), 2);
  EXPECT_EQ(run.err.find("does not match"), std::string::npos) << run.err;
  EXPECT_EQ(g_record.room, 1);
  // The players of the new room hear the start again, not as the first.
  EXPECT_EQ(g_record.startEvents, 2);
  // The frame of the change still counts one: 40 frames played, 0 to 39.
  EXPECT_EQ(g_record.lastFrame, 39);
}

}  // namespace RollbackDriver_test
