// A two-room game with room layers, written by kfdata: record instances land on the layers the
// room data assigns, the create built-ins place by layer and depth, depth changes move
// instances at the list update, and a persistent instance finds its layer's name next door.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "datafile/Format.h"
#include "datafile/GameData.h"
#include "layers/Layers.h"
#include "runner/gametests/GameRunTestSupport.h"
#include "runner/instances/CInstance.h"
#include "runner/rooms/CRoom.h"
#include "runner/rooms/RoomLists.h"
#include "runner/Runner.h"
#include "runtime/values/RValue.h"
#include "script/CompiledCode.h"
#include "script/FunctionTable.h"
#include "script/Variables.h"

namespace RoomLayers_test {

namespace fs = std::filesystem;

namespace {

using gametest::Call;
using gametest::Real;
using gametest::Text;

std::vector<std::string> g_log;
// Counts the keeper's Begin Steps over the whole run. The keeper is persistent, so the count goes
// on across room changes and step 2 is its first in rm_b.
int g_frame = 0;
// An id, not a pointer, so steps 1 and 3 look the instance up afresh; -1 means the create gave
// nothing.
int32_t g_made = -1;

void Log(const std::string& what) { g_log.push_back(what); }

// "<layer name or depth>" of the instance's layer in the current room.
std::string LayerOf(const CInstance* i) {
  if (!i) return "no instance";
  const CLayer* l = LayerManager_GetLayer(Room_Current()->m_pLayers, i->m_layer);
  // The flag counts as well as the id: an instance that is not layer managed gives "none" even if
  // its layer id can be found.
  if (!l || !(i->m_instFlags & kInstLayerManaged)) return "none";
  return l->m_pName ? l->m_pName : "dynamic " + std::to_string(l->m_depth);
}

// Step 0 creates instances and changes a depth, step 1 sees the result and leaves rm_a, step 2
// looks around rm_b and step 3 is back in rm_a and ends the game. Later steps do nothing.
void K_BeginStep(CInstance* self, CInstance*) {
  switch (g_frame++) {
    case 0: {
      Log("keeper on " + LayerOf(self));
      Log("thing on " + LayerOf(Instance_FindById(100002)));
      // Lower-case "top" has to find the layer named "Top": names match regardless of case.
      RValue r = Call("instance_create_layer", {Real(1), Real(2), Text("top"), Real(1)});
      // The instance id is in the low 32 bits of the returned value.
      CInstance* top = Instance_FindById(int32_t(r.m_i64 & 0xFFFFFFFF));
      Log(top ? "created on " + LayerOf(top) : "nothing created");
      r = Call("instance_create_layer", {Real(1), Real(2), Real(9999), Real(1)});
      Log("unknown layer gives " + std::to_string(int32_t(r.m_i64 & 0xFFFFFFFF)));
      // The fraction is dropped, 33.7 giving depth 33. The room's own layers lie at 100 and -50,
      // so the instance lands on a dynamic layer.
      r = Call("instance_create_depth", {Real(0), Real(0), Real(33.7), Real(1)});
      CInstance* deep = Instance_FindById(int32_t(r.m_i64 & 0xFFFFFFFF));
      g_made = deep ? deep->m_id : -1;
      Log(deep ? "depth create on " + LayerOf(deep) : "nothing created");
      RValue d = Real(80);
      // Writing the depth does not move the instance at once: the next log line still reads 33,
      // and 80 shows only in step 1, after UpdateActiveLists has applied the depth changes.
      SetBuiltinVariable(deep, FindBuiltinVariable("depth"), 0, &d);
      Log("before the list update on " + LayerOf(deep));
      break;
    }
    case 1: {
      CInstance* deep = Instance_FindById(g_made);
      Log("after the list update on " + LayerOf(deep));
      RValue v;
      RValue_SetUndefined(&v);
      GetBuiltinVariable(deep, FindBuiltinVariable("layer"), 0, &v);
      Log(v.m_real == deep->m_layer ? "layer variable agrees" : "layer variable differs");
      Layer_SetTargetRoom(1);  // not entered yet: its asset
      // Both rooms have a layer of this name, so the depth tells them apart: 5 is rm_b's, 100
      // would be rm_a's.
      const CLayer* next = LayerManager_FindLayerByName(Layer_GetTargetRoom(), "instances");
      Log("next room's layer at depth " + std::to_string(next ? next->m_depth : -1));
      // -1 drops the target, so that layer lookups use the current room again.
      Layer_SetTargetRoom(-1);
      Log(Layer_GetTargetRoom() == Room_Current()->m_pLayers ? "target is the current room" : "target elsewhere");
      Call("room_goto_next", {});
      break;
    }
    case 2:
      Log("keeper next door on " + LayerOf(self));
      Call("room_goto_previous", {});
      break;
    case 3:
      // rm_a is persistent: its layers and instances were kept.
      Log("back: keeper on " + LayerOf(self) + ", thing on " + LayerOf(Instance_FindById(100002)) +
          ", made one on " + LayerOf(Instance_FindById(g_made)));
      Call("game_end", {});
      break;
    default:
      break;
  }
}

CCompiledRegistration g_r1("kfl_RoomLayers_k_BeginStep", K_BeginStep);

std::string WriteGame() {
  using namespace DataFile;
  GameData g;
  g.header.formatVersion = 17;
  g.header.majorVersion = 2;
  g.header.gameName = "roomlayers";
  g.header.gameSpeed = 0;
  ObjectDef keeper;
  keeper.name = "obj_keeper";
  keeper.persistent = true;
  // The code name must equal the one registered with g_r1, which ties the event to K_BeginStep.
  keeper.events = {{Objt::kEventStep, 1, "kfl_RoomLayers_k_BeginStep"}};
  ObjectDef thing;
  thing.name = "obj_thing";
  g.objects = {keeper, thing};
  RoomDef a;
  a.name = "rm_a";
  // Without this, step 3 would not find the instance made in step 0, nor its dynamic layer at 80.
  a.persistent = true;
  a.instances.resize(2);
  a.instances[0].object = 0;
  a.instances[1].object = 1;
  LayerDef inst;
  inst.name = "Instances";
  inst.id = 10;
  inst.depth = 100;
  // Indices into a.instances: the keeper's record and the thing's both start on this layer.
  inst.instances = {0, 1};
  LayerDef top;
  top.name = "Top";
  top.depth = -50;
  a.layers = {inst, top};
  RoomDef b;
  b.name = "rm_b";
  LayerDef other;
  other.name = "Instances";
  other.depth = 5;
  b.layers = {other};
  g.rooms = {a, b};
  g.header.roomOrder = {0, 1};
  return gametest::WriteGameFile(g, gametest::TempGamePath("roomlayers"));
}

}  // namespace

TEST(RoomLayers, InstancesFollowTheRoomDataTheCreateCallsAndTheirDepth) {
  const std::string game = WriteGame();
  g_log.clear();
  g_frame = 0;
  // Four steps are enough to reach game_end; the limit of ten frames stops a run that never gets
  // there.
  EXPECT_EQ(gametest::RunRunner({"-game", game, "-frames", "10"}), 0);
  const std::vector<std::string> expected = {
      "keeper on Instances", "thing on Instances", "created on Top", "unknown layer gives -4",
      "depth create on dynamic 33", "before the list update on dynamic 33", "after the list update on dynamic 80",
      "layer variable agrees", "next room's layer at depth 5", "target is the current room",
      "keeper next door on Instances",
      "back: keeper on Instances, thing on Instances, made one on dynamic 80"};
  EXPECT_EQ(g_log, expected);
  fs::remove(game);
}

}  // namespace RoomLayers_test
