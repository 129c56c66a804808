#pragma once
// The game of the actor components' tests: the tests' game file (game_file::Room) with the real
// prop actor classes and the real speech bubble in its room of its own; the test's own objects
// where the game has none of the kind: a plain probe, and a movable actor and a shot under the
// real movable class (the attack pushes only its strict children) with a health and a mover
// (ActorProbes_test.cpp). Every instance made here wears an 8 x 8 box mask centred on its
// position; a static actor gets the model and health a descendant would give. Run on the fixed
// clock with the WAV output.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "game/generated/asset_ids.h"
#include "game/objects/entities/EntityRoom.h"
#include "game/scripts/time/GameStructs.h"
#include "game/testing/GameFile.h"
#include "script/Console.h"
#include "script/Variables.h"

namespace actor_testing {

using containers_testing::S;
using kfl::Value;

// The classes by index: the game's, then the test's own, known once the game is written.
using Object = int;
constexpr Object kActor = kfl::asset::obj_prop_actor;
constexpr Object kStatic = kfl::asset::obj_prop_actor_static;
constexpr Object kBubble = kfl::asset::obj_speech_bubble;
inline Object kProbe = -1, kMovable = -1, kShot = -1, kBox = -1;  // kBox: the mask's sprite

// The game's file, written once a process (the test's own objects' indices known from then on).
inline const std::string& GamePath() {
  game_file::RoomGame room;
  room.own = {{"obj_t_probe", ""},
              {"obj_t_movable", "obj_prop_actor_movable"},
              {"obj_t_shot", "obj_prop_actor_movable"}};
  room.edit = [](DataFile::GameData& g) { kBox = game_file::AddBoxSprite(g, "spr_t_box", 8); };
  room.finish = [](DataFile::GameData& g) {
    kProbe = game_file::ObjectIndex(g, "obj_t_probe");
    kMovable = game_file::ObjectIndex(g, "obj_t_movable");
    kShot = game_file::ObjectIndex(g, "obj_t_shot");
    for (int own : {kProbe, kMovable, kShot}) g.objects[size_t(own)].mask = kBox;
  };
  return game_file::WriteOnce(room, "actors");
}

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

// Every log line while a test runs.
inline std::vector<std::string>& Lines() {
  static std::vector<std::string> lines;
  return lines;
}

class Actors : public ::testing::Test {
 protected:
  static void TearDownTestSuite() { std::filesystem::remove(wav()); }
  static std::string wav() {
    return (std::filesystem::temp_directory_path() / ("kf_actors_" + std::to_string(getpid()) + ".wav")).string();
  }
  void SetUp() override {
    ASSERT_TRUE(game.Loaded());
    Lines().clear();
    Console_SetLogHook([](const char* text) {
      std::string line = text;
      while (!line.empty() && line.back() == '\n') line.pop_back();
      Lines().push_back(line);
    });
    // the sound helpers read the effects switch of the sound controller
    s.SetGlobal("sound_controller", s.Builtin("json_parse", {S("{\"is_sfx_disabled\": false}")}));
  }
  void TearDown() override { Console_SetLogHook(nullptr); }

  static Value GlobalObject() { return time_testing::GameStructs::GlobalObject(); }
  // A global script, with the global object as self.
  Value Script(const char* name, std::vector<Value> args = {}) { return s.Call(GlobalObject(), name, std::move(args)); }
  // A new struct kept in a global, so that it lives while frames run; made from the code of
  // `caller` when given (a mover takes its creator's position).
  Value Made(const char* constructor, std::vector<Value> args = {}, double caller = -4) {
    Value v = s.New(constructor, std::move(args), caller == -4 ? nullptr : Instance(caller));
    s.SetGlobal(("t_made_" + std::to_string(++made)).c_str(), v);
    return v;
  }
  double Make(Object object, double x, double y) {
    const double id = kfl::real(s.Builtin("instance_create_layer", {x, y, S("instances"), double(object)}));
    Set(id, "mask_index", double(kBox));
    if (object == kProbe) Set(id, "z", 0.0);
    if (object == kStatic) {
      Set(id, "zmodel", s.New("ZModelBufferSprite", {kfl::asset::spr_bush, 0.0}));
      Set(id, "hp", s.New("HealthConfig", {5.0, 5.0}));
    }
    return id;
  }
  ZQObjectBase* Instance(double id) { return s.Builtin("@@GetInstance@@", {id}).raw()->m_pObj; }
  Value Get(double id, const char* name) { return s.Builtin("variable_instance_get", {id, S(name)}); }
  void Set(double id, const char* name, const Value& v) { s.Builtin("variable_instance_set", {id, S(name), v}); }
  double Num(const Value& object, const char* name) { return kfl::real(s.Member(object, name)); }
  std::string Show(const Value& v) { return s.Show(v); }
  // The text `string` gives of a value (structs member by member).
  std::string Text(const Value& v) { return s.Show(s.Builtin("string", {v})); }
  // A Vector3 of these components as `string` writes it, in its member table's order (which
  // follows the names' ids, not the order of writing).
  std::string VecText(double x, double y, double z) { return Text(s.New("Vector3", {x, y, z})); }
  // A voice started now: voice ids count up, so two probes tell how many sounds played between.
  double ProbeVoice() {
    const double voice = kfl::real(s.Builtin("audio_play_sound", {kfl::SoundRef(0), 1.0, false}));
    s.Builtin("audio_stop_sound", {voice});
    return voice;
  }

  time_testing::StructGame run{GamePath(), {"-fixedclock", "-wavaudio", wav()}};
  CGameRun& game = run.game;
  time_testing::GameStructs& s = run.s;
  int made = 0;
};

// The actor components in the shared level (EntityRoom.h): the real objects a player meets as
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
  void TearDown() override {
    for (int i = 1; i <= kept; ++i) s.SetGlobal(("t_made_" + std::to_string(i)).c_str(), Value());
    PlacingRoom::TearDown();
  }
  static Value GlobalObject() { return time_testing::GameStructs::GlobalObject(); }
  // A global script, with the global object as self.
  Value Script(const char* name, std::vector<Value> args = {}) { return s.Call(GlobalObject(), name, std::move(args)); }
  // A new struct kept in a global while frames run; made from the code of `caller` when given (a
  // mover takes its creator's position).
  Value Made(const char* constructor, std::vector<Value> args = {}, double caller = -4) {
    Value v = s.New(constructor, std::move(args), caller == -4 ? nullptr : Pointer(caller));
    Keep(v);
    return v;
  }
  void Keep(const Value& v) { s.SetGlobal(("t_made_" + std::to_string(++kept)).c_str(), v); }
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

 private:
  int kept = 0;
};

}  // namespace actor_testing
