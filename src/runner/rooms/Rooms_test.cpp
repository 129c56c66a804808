// A three-room game written by kfdata, walked by a persistent instance's Begin Step through
// room_goto_next, room_goto_previous and game_end; the events and codes log what ran.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "datafile/Format.h"
#include "datafile/Assembler.h"
#include "datafile/GameData.h"
#include "runner/gametests/GameRunTestSupport.h"
#include "runner/rooms/CRoom.h"
#include "runner/collision/Collision.h"
#include "runner/loop/RunCommands.h"
#include "runner/Runner.h"
#include "runtime/memory/GarbageCollector.h"
#include "runtime/values/RValue.h"
#include "script/CompiledCode.h"
#include "script/DebugInfo.h"
#include "script/FunctionTable.h"
#include "script/RuntimeError.h"
#include "script/ScriptTypes.h"
#include "script/SideFileTestSupport.h"

namespace Rooms_test {

namespace fs = std::filesystem;

namespace {

std::vector<std::string> g_log;
int g_frame = 0;
std::vector<const char*> g_walk;  // the built-in each frame calls

void Log(const std::string& what) { g_log.push_back(what); }
std::string RoomName() {
  const char* n = Room_GetName(Room_CurrentIndex());
  return n ? n : "?";
}

using gametest::CallBuiltin;

void K_Create(CInstance*, CInstance*) { Log("keeper create"); }
std::function<void(int frame)> g_stepHook;  // runs instead of the walk when set
CInstance* g_keeper = nullptr;  // the keeper whose Begin Step runs
void K_BeginStep(CInstance* self, CInstance*) {
  g_keeper = self;
  if (g_stepHook) g_stepHook(g_frame);
  else if (size_t(g_frame) < g_walk.size()) CallBuiltin(g_walk[size_t(g_frame)]);
  ++g_frame;
}
void K_GameStart(CInstance*, CInstance*) { Log("keeper game start"); }
void K_GameEnd(CInstance*, CInstance*) { Log("keeper game end"); }
void K_RoomStart(CInstance*, CInstance*) { Log("keeper room start " + RoomName()); }
void K_RoomEnd(CInstance*, CInstance*) { Log("keeper room end " + RoomName()); }
void K_CleanUp(CInstance*, CInstance*) { Log("keeper clean up"); }
void L_PreCreate(CInstance*, CInstance*) { Log("log pre-create"); }
std::function<void()> g_createHook;  // runs in the logger's Create when set
void L_Create(CInstance*, CInstance*) {
  Log("log create");
  if (g_createHook) g_createHook();
}
std::function<void()> g_roomStartHook;  // runs in the logger's Room Start when set
void L_RoomStart(CInstance*, CInstance*) {
  Log("log room start " + RoomName());
  if (g_roomStartHook) g_roomStartHook();
}
void L_RoomEnd(CInstance*, CInstance*) { Log("log room end " + RoomName()); }
void L_CleanUp(CInstance*, CInstance*) { Log("log clean up"); }
void C_PreCode(CInstance*, CInstance*) { Log("pre-create code"); }
void C_InstCode(CInstance*, CInstance*) { Log("instance code"); }
void C_RoomCode(CInstance* self, CInstance* other) {
  // Its own scope, so an unqualified assignment does not make a global.
  EXPECT_NE(self, Script_AsInstance(GC_GetGlobalObject()));
  EXPECT_EQ(self, other);
  // A runtime error here would name the room's creation code and this room.
  EXPECT_EQ(g_ErrorContext.m_eventType, kErrorEventRoomCreation);
  EXPECT_EQ(g_ErrorContext.m_roomIndex, Room_CurrentIndex());
  Log("room code " + RoomName());
}
void C_EndScript(CInstance*, CInstance*) { Log("game-end script"); }

CCompiledRegistration g_r1("kfl_Rooms_k_Create", K_Create);
CCompiledRegistration g_r2("kfl_Rooms_k_BeginStep", K_BeginStep);
CCompiledRegistration g_r3("kfl_Rooms_k_GameStart", K_GameStart);
CCompiledRegistration g_r4("kfl_Rooms_k_GameEnd", K_GameEnd);
CCompiledRegistration g_r5("kfl_Rooms_k_RoomStart", K_RoomStart);
CCompiledRegistration g_r6("kfl_Rooms_k_RoomEnd", K_RoomEnd);
CCompiledRegistration g_r7("kfl_Rooms_k_CleanUp", K_CleanUp);
CCompiledRegistration g_r8("kfl_Rooms_l_PreCreate", L_PreCreate);
CCompiledRegistration g_r9("kfl_Rooms_l_Create", L_Create);
CCompiledRegistration g_r10("kfl_Rooms_l_RoomStart", L_RoomStart);
CCompiledRegistration g_r11("kfl_Rooms_l_RoomEnd", L_RoomEnd);
CCompiledRegistration g_r12("kfl_Rooms_l_CleanUp", L_CleanUp);
CCompiledRegistration g_r13("kfl_Rooms_PreCode", C_PreCode);
CCompiledRegistration g_r14("kfl_Rooms_InstCode", C_InstCode);
CCompiledRegistration g_r15("kfl_Rooms_RoomCode", C_RoomCode);
CCompiledRegistration g_r16("kfl_Rooms_EndScript", C_EndScript);

std::string WriteGame() {
  using namespace DataFile;
  GameData g;
  g.header.formatVersion = 17;
  g.header.majorVersion = 2;
  g.header.gameName = "rooms";
  g.header.gameSpeed = 0;
  ObjectDef keeper;
  keeper.name = "obj_keeper";
  keeper.persistent = true;
  keeper.events = {{Objt::kEventCreate, 0, "kfl_Rooms_k_Create"},
                   {Objt::kEventStep, 1, "kfl_Rooms_k_BeginStep"},
                   {Objt::kEventOther, 2, "kfl_Rooms_k_GameStart"},
                   {Objt::kEventOther, 3, "kfl_Rooms_k_GameEnd"},
                   {Objt::kEventOther, 4, "kfl_Rooms_k_RoomStart"},
                   {Objt::kEventOther, 5, "kfl_Rooms_k_RoomEnd"},
                   {Objt::kEventCleanUp, 0, "kfl_Rooms_k_CleanUp"}};
  ObjectDef logger;
  logger.name = "obj_log";
  logger.events = {{Objt::kEventPreCreate, 0, "kfl_Rooms_l_PreCreate"},
                   {Objt::kEventCreate, 0, "kfl_Rooms_l_Create"},
                   {Objt::kEventOther, 4, "kfl_Rooms_l_RoomStart"},
                   {Objt::kEventOther, 5, "kfl_Rooms_l_RoomEnd"},
                   {Objt::kEventCleanUp, 0, "kfl_Rooms_l_CleanUp"}};
  g.objects = {keeper, logger};
  RoomDef a;
  a.name = "rm_a";
  a.creationCode = "kfl_Rooms_RoomCode";
  a.instances.resize(2);
  a.instances[0].object = 0;
  a.instances[1].object = 1;
  a.instances[1].preCreateCode = "kfl_Rooms_PreCode";
  a.instances[1].creationCode = "kfl_Rooms_InstCode";
  RoomDef b;
  b.name = "rm_b";
  b.persistent = true;
  b.creationCode = "kfl_Rooms_RoomCode";
  b.instances.resize(1);
  b.instances[0].object = 1;
  RoomDef c;
  c.name = "rm_c";
  c.instances.resize(1);
  c.instances[0].object = 1;
  g.rooms = {a, b, c};
  g.header.roomOrder = {0, 1, 2};
  g.gameEndScripts = {"kfl_Rooms_EndScript"};
  return gametest::WriteGameFile(g, gametest::TempGamePath("rooms"));
}

int RunGame(const std::string& game) {
  return gametest::RunRunner({"-game", game, "-frames", "10"});
}

}  // namespace

TEST(RoomWalk, EnteringAndLeavingRoomsRunsEventsInOrder) {
  const std::string game = WriteGame();
  g_log.clear();
  g_frame = 0;
  g_walk = {"room_goto_next", "room_goto_next", "room_goto_previous", "game_end", "game_end"};
  EXPECT_EQ(RunGame(game), 0);
  const std::vector<std::string> expected = {
      // rm_a, the first room: per record Pre-Create, pre-create code, Create, instance code
      "keeper create", "log pre-create", "pre-create code", "log create", "instance code",
      "keeper game start", "room code rm_a", "keeper room start rm_a", "log room start rm_a",
      // to rm_b (persistent): the keeper is carried to the head of the list
      "keeper room end rm_a", "log room end rm_a", "log clean up",
      "log pre-create", "log create", "room code rm_b", "keeper room start rm_b", "log room start rm_b",
      // to rm_c: rm_b keeps its instance without Clean Up
      "keeper room end rm_b", "log room end rm_b",
      "log pre-create", "log create", "keeper room start rm_c", "log room start rm_c",
      // back to rm_b: no Create and no room code again
      "keeper room end rm_c", "log room end rm_c", "log clean up",
      "keeper room start rm_b", "log room start rm_b",
      // game_end: the game-end script once, then Room End, Game End and Clean Up
      "game-end script",
      "keeper room end rm_b", "log room end rm_b", "keeper game end", "keeper clean up", "log clean up"};
  EXPECT_EQ(g_log, expected);
  EXPECT_EQ(Room_CurrentIndex(), -1);
  EXPECT_EQ(Room_CarriedCount(), 0);
  fs::remove(game);
}

TEST(RoomWalk, NextPastTheLastRoomEndsTheGame) {
  const std::string game = WriteGame();
  g_log.clear();
  g_frame = 0;
  g_walk = {"room_goto_next", "room_goto_next", "room_goto_next", "room_goto_next"};
  EXPECT_EQ(RunGame(game), 0);
  ASSERT_FALSE(g_log.empty());
  // rm_c is the last room: the third call is an error that ends the game, with the script.
  EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "game-end script"), 1);
  EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "keeper room start rm_c"), 1);
  EXPECT_EQ(g_log.back(), "log clean up");
  fs::remove(game);
}

TEST(RoomWalk, RoomsMadeAtRunTimeAreEnteredLikeLoadedOnes) {
  const std::string game = WriteGame();
  g_log.clear();
  g_frame = 0;
  int32_t copy = -1, empty = -1;
  g_stepHook = [&](int frame) {
    if (frame == 0) {
      copy = Room_Duplicate(1);
      empty = Room_Add();
      EXPECT_EQ(Room_Duplicate(42), -1);
      EXPECT_FALSE(Room_Assign(2, 42));
      EXPECT_TRUE(Room_Assign(2, 0));  // rm_c now holds rm_a's records under its own name
      Room_Goto(copy);
    } else if (frame == 1) {
      EXPECT_EQ(Room_CurrentIndex(), copy);
      Room_Goto(empty);
    } else if (frame == 2) {
      EXPECT_EQ(Query_InstanceCount(1), 0);  // no records: the persistent keeper only
      EXPECT_EQ(Query_InstanceCount(0), 1);
      EXPECT_EQ(Room_CurrentIndex(), empty);
      Room_Goto(2);
    } else if (frame == 3) {
      Game_RunEndCode();
    }
  };
  EXPECT_EQ(RunGame(game), 0);
  g_stepHook = nullptr;
  EXPECT_EQ(copy, 3);
  EXPECT_EQ(empty, 4);
  EXPECT_NE(std::find(g_log.begin(), g_log.end(), "room code __newroom3"), g_log.end());
  EXPECT_NE(std::find(g_log.begin(), g_log.end(), "keeper room start __newroom4"), g_log.end());
  EXPECT_NE(std::find(g_log.begin(), g_log.end(), "room code rm_c"), g_log.end());  // rm_a's creation code
  EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "instance code"), 2);  // rm_a and rm_c
  fs::remove(game);
}

namespace {

using gametest::Call;
using gametest::CallAs;
using gametest::Real;
using gametest::Text;

RValue Copy(const RValue& v) {
  RValue c;
  RValue_CopyConstruct(&c, &v);
  return c;
}
double Number(RValue v) {
  const double d = (v.m_kind & kKindMask) == VALUE_REAL || (v.m_kind & kKindMask) == VALUE_BOOL ? v.m_real : -1;
  RValue_Destroy(&v);
  return d;
}
void Drop(RValue v) { RValue_Destroy(&v); }

}  // namespace

// A room change, to another room or the same one again, frees what only the old room's
// instances held before the new room makes its first instance (so that the new room's data
// takes the freed memory in address order, not what the collector frees beside it later),
// also when that garbage lies in an older generation; what the carried keeper holds stays.
TEST(RoomWalk, TheOldRoomsGarbageIsFreedBeforeTheNewRoomsFirstCreate) {
  const std::string game = WriteGame();
  const std::vector<std::string> names = {"logger's struct", "its child", "its array's struct", "keeper's struct"};
  auto keeper = [] { return Call("instance_find", {Real(0), Real(0)}); };
  auto make = [](std::vector<RValue> members) { return CallAs(g_keeper, "@@NewObject@@", std::move(members)); };
  auto weak = [](const RValue& v) { return Call("weak_ref_create", {Copy(v)}); };
  auto alive = [&] {
    std::vector<double> now;
    for (size_t k = 0; k < names.size(); ++k)
      now.push_back(Number(Call("weak_ref_alive", {Call("array_get", {Call("variable_global_get", {Text("refs")}), Real(double(k))})})));
    return now;
  };
  for (const char* change : {"room_goto_next", "room_restart"}) {
    g_log.clear();
    g_frame = 0;
    std::vector<std::vector<double>> seen;  // before the change, and in the new room's first Create
    g_createHook = [&] {
      if (g_frame == 4) seen.push_back(alive());
    };
    g_stepHook = [&](int frame) {
      if (frame == 0) {
        RValue inner = make({Text("x"), Real(1)});
        RValue items = CallAs(g_keeper, "@@NewKFLArray@@", {Text("row"), Copy(inner)});
        RValue child = make({Text("x"), Real(2)});
        RValue held = make({Text("items"), items, Text("child"), Copy(child)});
        RValue kept = make({Text("n"), Real(-1)});
        RValue refs = CallAs(g_keeper, "@@NewKFLArray@@", {weak(held), weak(child), weak(inner), weak(kept)});
        Drop(Call("variable_instance_set", {Call("instance_find", {Real(1), Real(0)}), Text("held"), held}));
        Drop(Call("variable_instance_set", {keeper(), Text("held"), kept}));
        Drop(Call("variable_global_set", {Text("refs"), refs}));
        for (RValue* v : {&inner, &child}) RValue_Destroy(v);
      }
      if (frame < 3) CallBuiltin("gc_collect");  // into an older generation
      if (frame == 3) {
        seen.push_back(alive());
        CallBuiltin(change);
      }
      if (frame == 4) CallBuiltin("game_end");
    };
    EXPECT_EQ(RunGame(game), 0);
    g_stepHook = nullptr;
    g_createHook = nullptr;
    ASSERT_EQ(seen.size(), 2u) << change;
    for (size_t k = 0; k < names.size(); ++k) {
      EXPECT_EQ(seen[0][k], 1) << change << ": " << names[k] << " before the change";
      EXPECT_EQ(seen[1][k], k < 3 ? 0 : 1) << change << ": " << names[k] << " in the new room's first Create";
    }
  }
  fs::remove(game);
}

// A room whose instances' Create events made a great many objects is collected before its Room
// Start events: the garbage is gone by then and what an instance holds is whole; fewer objects,
// or the collector switched off, leave the garbage for the frames' collections.
TEST(RoomWalk, ARoomStartFreesTheGarbageOfItsCreatesWhenTheyMadeAGreatMany) {
  const std::string game = WriteGame();
  struct Case {
    const char* name;
    int garbage;
    bool automatic;
    double garbageAliveAtRoomStart;
  };
  const Case cases[] = {
      {"a great many", kRoomStartCollectObjects, true, 0},
      {"fewer", kRoomStartCollectObjects / 2, true, 1},
      {"a great many, collector off", kRoomStartCollectObjects, false, 1},
  };
  auto make = [](std::vector<RValue> members) { return CallAs(g_keeper, "@@NewObject@@", std::move(members)); };
  auto alive = [](int k) {
    return Number(Call("weak_ref_alive", {Call("array_get", {Call("variable_global_get", {Text("refs")}), Real(double(k))})}));
  };
  for (const Case& c : cases) {
    g_log.clear();
    g_frame = 0;
    std::vector<double> seen;  // the garbage's first and last struct, the kept one, its member
    g_createHook = [&] {
      if (RoomName() != "rm_c") return;
      if (!c.automatic) Drop(Call("gc_enable", {Real(0)}));
      RValue first, last;
      for (int k = 0; k < c.garbage; ++k) {
        RValue junk = make({Text("n"), Real(k)});
        if (k == 0) first = Copy(junk);
        if (k == c.garbage - 1) last = Copy(junk);
        Drop(junk);
      }
      RValue kept = make({Text("n"), Real(-1)});
      RValue refs = CallAs(g_keeper, "@@NewKFLArray@@",
                           {Call("weak_ref_create", {first}), Call("weak_ref_create", {last}), Call("weak_ref_create", {Copy(kept)})});
      Drop(Call("variable_global_set", {Text("refs"), refs}));
      Drop(Call("variable_instance_set", {Call("instance_find", {Real(1), Real(0)}), Text("held"), kept}));
    };
    g_roomStartHook = [&] {
      if (RoomName() != "rm_c") return;
      for (int k = 0; k < 3; ++k) seen.push_back(alive(k));
      RValue held = Call("variable_instance_get", {Call("instance_find", {Real(1), Real(0)}), Text("held")});
      seen.push_back(Number(Call("variable_struct_get", {held, Text("n")})));
      if (!c.automatic) Drop(Call("gc_enable", {Real(1)}));
    };
    g_stepHook = [&](int frame) {
      if (frame == 0) Room_Goto(2);
      if (frame == 1) CallBuiltin("game_end");
    };
    EXPECT_EQ(RunGame(game), 0);
    g_stepHook = nullptr;
    g_createHook = nullptr;
    g_roomStartHook = nullptr;
    ASSERT_EQ(seen.size(), 4u) << c.name;
    EXPECT_EQ(seen[0], c.garbageAliveAtRoomStart) << c.name << ": the garbage's first struct";
    EXPECT_EQ(seen[1], c.garbageAliveAtRoomStart) << c.name << ": the garbage's last struct";
    EXPECT_EQ(seen[2], 1) << c.name << ": the struct an instance holds";
    EXPECT_EQ(seen[3], -1) << c.name << ": its member";
  }
  fs::remove(game);
}

namespace {

// rm_a's creation code is byte code that calls a built-in through the FUNC link.
std::string WriteByteCodeGame(const char* function) {
  using namespace DataFile;
  GameData g;
  g.header.formatVersion = 17;
  g.header.majorVersion = 2;
  g.header.gameName = "bytecode rooms";
  g.header.gameSpeed = 0;
  ObjectDef keeper;
  keeper.name = "obj_keeper";
  keeper.persistent = true;
  keeper.events = {{Objt::kEventCreate, 0, "kfl_Rooms_k_Create"}, {Objt::kEventOther, 4, "kfl_Rooms_k_RoomStart"}};
  g.objects = {keeper};
  std::vector<uint8_t> bytes;
  std::string error;
  EXPECT_TRUE(Assemble("call.i 0 0\npopz.v\nexit.i\n", &bytes, &error)) << error;
  g.code.push_back({"kfl_RoomCC_rm_a", bytes});
  g.hasFunctions = true;
  g.functions.push_back({function, 1, {"kfl_RoomCC_rm_a", 4}});
  RoomDef a;
  a.name = "rm_a";
  a.creationCode = "kfl_RoomCC_rm_a";
  a.instances.resize(1);
  a.instances[0].object = 0;
  RoomDef b;
  b.name = "rm_b";
  g.rooms = {a, b};
  g.header.roomOrder = {0, 1};
  return gametest::WriteGameFile(g, gametest::TempGamePath("bytecode_rooms"));
}

}  // namespace

TEST(RoomWalk, ByteCodeRoomCodeCallsThroughTheFunctionLinks) {
  const std::string game = WriteByteCodeGame("room_goto_next");
  g_log.clear();
  g_frame = 0;
  RunGame(game);
  // The room change asked for in rm_a's creation code happens before rm_a's Room Start.
  const std::vector<std::string> expected = {"keeper create", "keeper room start rm_b"};
  EXPECT_EQ(g_log, expected);
  fs::remove(game);

  // A name nothing resolves fails the load: the game never starts.
  const std::string bad = WriteByteCodeGame("no_such_function_anywhere");
  g_log.clear();
  RunGame(bad);
  EXPECT_EQ(g_log, std::vector<std::string>{});
  fs::remove(bad);
}

TEST(RoomWalk, TheDebugSideFileNextToTheGameGivesByteCodeItsLines) {
  const std::string game = WriteByteCodeGame("room_goto_next");
  fs::path side = game;
  side.replace_extension(".zqdebug");
  const std::vector<uint8_t> bytes = MakeSideFile({{"room_goto_next()\n", {{0, 0}}}});
  std::ofstream(side, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  RunGame(game);
  ASSERT_NE(DebugInfo_Find(0), nullptr);
  EXPECT_EQ(DebugInfo_Find(0)->count, 1);
  EXPECT_STREQ(DebugInfo_Source(0), "room_goto_next()\n");
  DebugInfo_Free();
  fs::remove(game);
  fs::remove(side);
}

}  // namespace Rooms_test
