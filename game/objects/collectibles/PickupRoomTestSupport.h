#pragma once
// The pickups' room, PickupLevel: the island level of the walking actors (EntityRoomTestSupport.h), its
// player and its enemies the real ones, on the flat floor at height 0, the run's gold put back and
// the particle emitters listed since gone after each test, every positional sound recorded on its
// way to the engine.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/objects/enemies/EnemyRoomTestSupport.h"
#include "game/objects/props/RecordedSoundsTestSupport.h"

namespace pickup_room {

using kfl::Value;
using entity_room::S;
namespace asset = kfl::asset;

using recorded_sounds::SoundsAt;

// What the pickups' tests read (`Room` makes an instance with Make and names it to the room's
// clean-up with Placed).
template <class Room>
class Pickups : public Room {
 protected:
  using Room::Room;
  // A struct of the test's own, kept in a global: the collector's root while frames run.
  Value Kept(const Value& v) {
    this->s.SetGlobal(("t_kept_" + std::to_string(++kept)).c_str(), v);
    return v;
  }
  Value Instance(double id) { return this->s.Builtin("@@GetInstance@@", {id}); }
  ZQObjectBase* Object(double id) { return Instance(id).raw()->m_pObj; }
  Value Call(double id, const char* method, std::vector<Value> args = {}) {
    return this->s.Call(Instance(id), method, std::move(args));
  }
  // An instance made with a creation struct of values (not only JSON's).
  double MakeWith(int object, double x, double y, const Value& settings) {
    return this->Placed(kfl::real(this->s.Builtin("instance_create_layer", {x, y, S("instances"), double(object), settings})));
  }
  double Alarm0(double id) { return kfl::real(this->s.Builtin("alarm_get", {0.0}, Object(id))); }
  double Gold() { return this->s.Real(this->s.Member(this->s.Global("stats"), "gold"), "get"); }
  Value System(const char* name) { return this->s.Call(this->s.Global("spart_controller"), "get_system", {S(name)}); }
  // Emitters of a system that stream (type 1), and the pairs its active list holds.
  int Streaming(const char* system) {
    const Value list = this->s.Member(System(system), "active_emitter_list");
    int live = 0;
    for (int i = 1; i < kfl::to_int(this->s.Builtin("array_length", {list})); i += 2)
      live += kfl::real(this->s.Member(kfl::at(list, i), "type")) == 1;
    return live;
  }
  int Listed(const char* system) {
    return kfl::to_int(this->s.Builtin("array_length", {this->s.Member(System(system), "active_emitter_list")})) / 2;
  }
  // Errors and warnings logged, but for the renderer's note on each model it queues that builds
  // no vertex buffer of its own (the coin's sprite model, the shells on shared buffers).
  std::vector<std::string> Faults() {
    std::vector<std::string> out;
    for (const std::string& l : this->Logged())
      if ((l.find("ERROR") != std::string::npos || l.find("WARN") != std::string::npos) &&
          l.rfind("WARN Renderer.model_add: Method 'create_vertex_buffer' does not exist", 0) != 0)
        out.push_back(l);
    return out;
  }
  // The flat floor at height 0 in the room's collision world.
  void LayFloor(const Value& colmesh) {
    this->s.Call(colmesh, "add_triangle", {this->s.Builtin("json_parse", {S("[-512, -512, 0, 640, -512, 0, 640, 640, 0]")})});
    this->s.Call(colmesh, "add_triangle", {this->s.Builtin("json_parse", {S("[-512, -512, 0, 640, 640, 0, -512, 640, 0]")})});
  }
  int kept = 0;
  std::unique_ptr<recorded_sounds::SoundsAtRecording> sounds;
};

// The level's room: a test's instances go at its end, the pickups among them.
class LevelRoom : public enemy_room::EnemyRoom {
 protected:
  // An instance made as the game makes pickups: on a layer, with creation variables (a JSON
  // text) set before its Create.
  double Make(int object, double x, double y, const char* layer = "instances", const char* settings = nullptr) {
    std::vector<Value> args = {x, y, S(layer), double(object)};
    if (settings) args.push_back(s.Builtin("json_parse", {S(settings)}));
    return Placed(kfl::real(s.Builtin("instance_create_layer", std::move(args))));
  }
  double Placed(double id) {
    made.push_back(id);
    return id;
  }
  std::string Show(const Value& v) { return entity_room::Show(v); }
  const std::vector<std::string>& Logged() { return controller_testing::Lines(); }
  // Log lines that hold `text`.
  std::vector<std::string> LinesWith(const std::string& text) {
    std::vector<std::string> out;
    for (const std::string& l : Logged())
      if (l.find(text) != std::string::npos) out.push_back(l);
    return out;
  }
};

class PickupLevel : public Pickups<LevelRoom> {
 protected:
  void SetUp() override {
    LevelRoom::SetUp();
    const Value floor = s.New("Colmesh");
    LayFloor(floor);
    s.SetGlobal("room_colmesh", floor);
    gold = g.Of("stats", "gold");
    sounds = std::make_unique<recorded_sounds::SoundsAtRecording>();
    emitters.Keep(g);
  }
  void TearDown() override {
    sounds.reset();
    s.SetMember(g.Global("stats"), "gold", gold);
    LevelRoom::TearDown();
    emitters.Restore(g);
  }
  // The level's player standing on the floor.
  double Player(double x, double y) { return Make(asset::obj_player, x, y, "instances", R"({"z": 0})"); }
  // A skeleton standing on the floor (not risen out of it), armed with its gun; with no player
  // about it has no target and stands still.
  double Skeleton(double x, double y) {
    return Make(asset::obj_skeleton, x, y, "instances", R"({"z": 0, "start_buried": false})");
  }

  Value gold;  // the run's, which a test may replace
  entity_room::KeptEmitters emitters;  // a bomb's fuse stays listed after the bomb
};

}  // namespace pickup_room
