// A game written by kfdata whose room holds a sequence element and lists a sequence: the runner
// loads the SEQN chunk, each element gets its instance when the room starts, the sequences
// advance once per frame before the Step event and drive an instance of their instance track.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "animation/Sequence.h"
#include "datafile/Format.h"
#include "datafile/GameData.h"
#include "runner/gametests/GameRunTestSupport.h"
#include "runner/instances/CInstance.h"
#include "runner/Runner.h"
#include "runtime/values/RValue.h"
#include "script/CompiledCode.h"
#include "script/FunctionTable.h"

namespace SequenceGame_test {

namespace fs = std::filesystem;

namespace {

std::vector<std::string> g_log;
int g_frame = 0;

void Log(const std::string& what) { g_log.push_back(what); }

std::string Head() {
  CSequenceInstance* inst = CSequenceManager::GetInstance(0);
  return inst ? std::to_string(int(inst->m_headPosition)) : "none";
}

void Keeper_Step(CInstance*, CInstance*) {
  std::string actors;
  for (int32_t id = 100001; id < 100010; ++id)
    if (CInstance* i = Instance_FindById(id); i && i->m_objectIndex == 1)
      actors += (i->m_instFlags & kInstInSequence) ? " driven" : " free";
  Log("step head " + Head() + actors);
  if (++g_frame == 3) {
    RValue result;
    RValue_SetUndefined(&result);
    TRoutine fn = nullptr;
    const char* name = nullptr;
    int32_t argc = 0;
    Function_GetInfo(Function_FindBuiltin("game_end"), &name, &fn, &argc);
    if (fn) fn(result, nullptr, nullptr, 0, nullptr);
  }
}
void Actor_Create(CInstance*, CInstance*) { Log("actor made at head " + Head()); }

CCompiledRegistration g_r1("kfl_SequenceGame_keeper_Step", Keeper_Step);
CCompiledRegistration g_r2("kfl_SequenceGame_actor_Create", Actor_Create);

std::string WriteGame() {
  using namespace DataFile;
  GameData g;
  g.header.formatVersion = 17;
  g.header.majorVersion = 2;
  g.header.gameName = "sequencegame";
  g.header.gameSpeed = 0;
  ObjectDef keeper;
  keeper.name = "obj_keeper";
  keeper.events = {{Objt::kEventStep, 0, "kfl_SequenceGame_keeper_Step"}};
  ObjectDef actor;
  actor.name = "obj_actor";
  actor.events = {{Objt::kEventCreate, 0, "kfl_SequenceGame_actor_Create"}};
  g.objects = {keeper, actor};

  SequenceDef walk;
  walk.name = "seq_walk";
  walk.loopMode = 1;
  walk.length = 100;
  walk.speed = 5;
  walk.speedType = 1;
  SequenceTrackDef actors;
  actors.model = "InstanceTrack";
  actors.name = "actor";
  SequenceKeyframeDef frame;
  frame.length = 100;
  SequenceKeyDef key;
  key.index = 1;
  frame.channels = {key};
  actors.keyframes = {frame};
  walk.tracks = {actors};
  g.sequences = {walk};

  RoomDef room;
  room.name = "rm_stage";
  room.instances.resize(1);
  room.instances[0].object = 0;
  LayerDef instances;
  instances.name = "Instances";
  instances.instances = {0};
  LayerDef assets;
  assets.name = "Assets";
  assets.type = 3;
  assets.depth = 10;
  LayerAssetDef element;
  element.name = "walker";
  element.index = 0;
  element.frame = 20;
  assets.sequences = {element};
  room.layers = {instances, assets};
  room.sequences = {0, 7};  // 7 names no sequence
  g.rooms = {room};
  g.header.roomOrder = {0};
  return gametest::WriteGameFile(g, gametest::TempGamePath("sequencegame"));
}

}  // namespace

TEST(SequenceGame, RoomSequenceElementsPlayAndDriveTheirInstances) {
  const std::string game = WriteGame();
  g_log.clear();
  g_frame = 0;
  EXPECT_EQ(gametest::RunRunner({"-game", game, "-frames", "10"}), 0);
  // The room's listed sequence (instance 0, on the "Sequence" layer at depth 0) updates first.
  // A first update prepares (the actor is made), then advances by 5 frames.
  const std::vector<std::string> expected = {"actor made at head 0", "actor made at head 5",
                                             "step head 5 driven driven", "step head 10 driven driven",
                                             "step head 15 driven driven"};
  EXPECT_EQ(g_log, expected);
  fs::remove(game);
}

}  // namespace SequenceGame_test
