#pragma once
// The actor components' tests: what a script file binds, and the shared level as their fixture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/objects/entities/EntityRoomTestSupport.h"
#include "game/scripts/time/GameStructsTestSupport.h"

namespace actor_testing {

using kfl::Value;

// What a script file's body binds, in order: its globals, a constructor's methods.
inline std::vector<std::string> GlobalNames(const kfl::GlobalList& list) {
  std::vector<std::string> out;
  for (const kfl::GlobalEntry* e = list.first; e; e = e->next) out.push_back(e->name.name());
  return out;
}
inline std::string MethodNames(const kfl::MethodList& list) {
  std::string out;
  for (const kfl::MethodEntry* e = list.first; e; e = e->next) out += std::string(out.empty() ? "" : " ") + e->name.name();
  return out;
}

// The actor components in the shared level (EntityRoomTestSupport.h): the real objects a player meets as
// the instances the components work on, the level's own services, sound and log. The structs a
// test makes are kept in globals while frames run and let go at its end; the effects are on, as
// a new game has them, so that every positional sound is recorded.
class ActorsInLevel : public entity_room::PlacingRoom {
 protected:
  using PlacingRoom::Num;
  void SetUp() override {
    PlacingRoom::SetUp();
    controller_testing::Lines().clear();
    s.SetMember(g.Global("sound_controller"), "is_sfx_disabled", false);
  }
  static Value GlobalObject() { return time_testing::GameStructs::GlobalObject(); }
  // A global script, with the global object as self.
  Value Script(const char* name, std::vector<Value> args = {}) { return s.Call(GlobalObject(), name, std::move(args)); }
  double Num(const Value& object, const char* name) { return kfl::real(s.Member(object, name)); }
  std::string Show(const Value& v) { return entity_room::Show(v); }
  // The text `string` gives of a value (structs member by member).
  std::string Text(const Value& v) { return Show(s.Builtin("string", {v})); }
  // A Vector3 of these components as `string` writes it, in its member table's order (which
  // follows the names' ids, not the order of writing).
  std::string VecText(double x, double y, double z) { return Text(s.New("Vector3", {x, y, z})); }
  // The positional sounds played so far in the test.
  double Played() { return double(entity_room::Sounds().size()); }
  int Played(int sound) {
    int n = 0;
    for (const entity_room::Sound& p : entity_room::Sounds()) n += p.sound == sound;
    return n;
  }
  bool Steps(int frames = 1) { return g.Game().Step(frames); }
};

}  // namespace actor_testing
