#pragma once
// The pickups' room: the prop room (PropRoom.h) with stand-ins for the collectors not built yet,
// named for their role: "obj_t_pickup_player" in the player's place (index 51),
// "obj_t_pickup_enemy_parent" in the enemy base's place (index 29, no events) and its child
// "obj_t_pickup_enemy", each with its entity emitters, no weapon and, for the enemy, three hit
// points (PickupStandIns_test.cpp); a bare child of the pickup base, "obj_t_pickup_child". The
// level's parts that pickups use are the real ones, made in SetUp: the "fire" system with
// "flames_small", "sparkle", the sound switch, a camera that sees the room's left half (x below
// 64) and a gold stat; a flat floor at height 0 lies in room_colmesh, wide enough for a weapon
// knocked out of the room. Every positional sound is recorded on its way to the engine.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/objects/props/PropRoom.h"
#include "game/objects/props/RecordedSounds.h"

namespace pickup_room {

using kfl::Value;
using prop_room::S;
namespace asset = kfl::asset;

using recorded_sounds::SoundsAt;

// The stand-ins in place of the player and the enemy base, bound to their test events.
inline void StandIns(DataFile::GameData& g) {
  const auto replace = [&](int index, const char* name) {
    DataFile::ObjectDef& o = g.objects[size_t(index)];
    o.name = name;
    o.parent = -1;
    o.events.clear();
  };
  replace(asset::obj_player, "obj_t_pickup_player");
  replace(asset::obj_enemy_parent, "obj_t_pickup_enemy_parent");
  game_file::BindEventsOf(g, "obj_t_pickup_player");
}

class PickupRoom : public prop_room::PropRoom {
 protected:
  static void SetUpTestSuite() {
    path() = prop_room::WriteGame("pickup_room",
                                  {{"obj_t_pickup_enemy", "obj_t_pickup_enemy_parent"}, {"obj_t_pickup_child", "obj_collectible_parent"}},
                                  "", {}, StandIns);
  }
  void SetUp() override {
    PropRoom::SetUp();
    s.SetGlobal("sound_controller", s.Builtin("json_parse", {S(R"({"is_sfx_disabled": false})")}));
    Kept(s.New("SpartSystem", {s.Builtin("json_parse", {S("[16, 64, 256, 512]")}), S("fire")}));
    Kept(s.New("SpartType", {S("flames_small")}));
    Kept(s.New("SpartType", {S("sparkle")}));
    const Value camera = s.New("Camera");
    // what the camera sees: x from 0 to 64, any y and height (w = 1, x' = x / 32 - 1)
    s.SetMember(camera, "in_view_mat",
                s.Builtin("json_parse", {S("[0.03125, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0,  -1, 0, 0.5, 1]")}));
    s.SetGlobal("camera", camera);
    s.SetGlobal("stats", s.Builtin("json_parse", {S("{}")}));
    s.SetMember(s.Global("stats"), "gold", s.New("Stat", {0.0, 999.0}));
    const Value colmesh = s.Global("room_colmesh");
    s.Call(colmesh, "add_triangle", {s.Builtin("json_parse", {S("[-512, -512, 0, 640, -512, 0, 640, 640, 0]")})});
    s.Call(colmesh, "add_triangle", {s.Builtin("json_parse", {S("[-512, -512, 0, 640, 640, 0, -512, 640, 0]")})});
    sounds = std::make_unique<recorded_sounds::SoundsAtRecording>();
  }
  void TearDown() override {
    sounds.reset();
    PropRoom::TearDown();
  }

  // A struct of the test's own, kept in a global: the collector's root while frames run.
  Value Kept(const Value& v) {
    s.SetGlobal(("t_kept_" + std::to_string(++kept)).c_str(), v);
    return v;
  }
  Value Instance(double id) { return s.Builtin("@@GetInstance@@", {id}); }
  ZQObjectBase* Object(double id) { return Instance(id).raw()->m_pObj; }
  Value Call(double id, const char* method, std::vector<Value> args = {}) {
    return s.Call(Instance(id), method, std::move(args));
  }
  // An instance made with a creation struct of values (not only JSON's).
  double MakeWith(int object, double x, double y, const Value& settings) {
    return kfl::real(s.Builtin("instance_create_layer", {x, y, S("instances"), double(object), settings}));
  }
  double Alarm0(double id) { return kfl::real(s.Builtin("alarm_get", {0.0}, Object(id))); }
  double Gold() { return s.Real(s.Member(s.Global("stats"), "gold"), "get"); }
  Value System(const char* name) { return s.Call(s.Global("spart_controller"), "get_system", {S(name)}); }
  // Emitters of a system that stream (type 1), and the pairs its active list holds.
  int Streaming(const char* system) {
    const Value list = s.Member(System(system), "active_emitter_list");
    int live = 0;
    for (int i = 1; i < kfl::to_int(s.Builtin("array_length", {list})); i += 2)
      live += kfl::real(s.Member(kfl::at(list, i), "type")) == 1;
    return live;
  }
  int Listed(const char* system) {
    return kfl::to_int(s.Builtin("array_length", {s.Member(System(system), "active_emitter_list")})) / 2;
  }
  // Errors and warnings logged, but for the renderer's note on each model it queues that builds
  // no vertex buffer of its own (the coin's sprite model, the shells on shared buffers).
  std::vector<std::string> Faults() {
    std::vector<std::string> out;
    for (const std::string& l : prop_room::Lines())
      if ((l.find("ERROR") != std::string::npos || l.find("WARN") != std::string::npos) &&
          l.rfind("WARN Renderer.model_add: Method 'create_vertex_buffer' does not exist", 0) != 0)
        out.push_back(l);
    return out;
  }
  int kept = 0;
  std::unique_ptr<recorded_sounds::SoundsAtRecording> sounds;
};

}  // namespace pickup_room
