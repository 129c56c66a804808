#pragma once
// The walking actors' game: the game as built, booted on the fixed clock and taken to the island
// room with its level controller alone (one run for a suite, a level start being the slow
// part), so the statistics, the island, the particle controller and its types are the real
// ones. The room's collision world is four flat strips, 400 wide and 800 deep, at heights the
// island reads as sand, shallows, sea and grass; the island keeps its footprints queued (its
// pre-draw is held back) where a test reads them; every positional sound is recorded on its way
// to the real built-in. Actors made by a test go at its end.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "game/generated/asset_ids.h"
#include "game/objects/controllers/ControllerRun.h"
#include "game/support/kfl.h"
#include "script/FunctionTable.h"
#include "script/ScriptCall.h"

// The island's pre-draw held back: the footprints stay queued (obj_entity_test.cpp).
KFL_DECLARE(kfl_Script_t_entity_hold_predraw);

namespace entity_room {

using controller_testing::BootedGame;
using kfl::Value;
namespace asset = kfl::asset;

inline Value S(const char* text) { return containers_testing::S(text); }
inline std::string Show(const Value& v) { return BootedGame::Show(v); }

// The strips by the land type their height gives.
enum Strip : int { kSand = 0, kShallows = 1, kSea = 2, kGrass = 3 };
constexpr double kStripHeight[] = {4, -10, -28, 20};
constexpr double kStripWidth = 400, kStripDepth = 800;
inline double StripX(Strip s) { return double(s) * kStripWidth; }

// One positional sound: the sound and where it was played.
struct Sound {
  int sound;
  double x, y, z;
};
inline std::vector<Sound>& Sounds() {
  static std::vector<Sound> sounds;
  return sounds;
}
inline TRoutine& RealSound() {
  static TRoutine real = nullptr;
  return real;
}
inline void SoundRecorder(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
  if (argc >= 4)
    Sounds().push_back({kfl::to_int(kfl::Ref(&args[0])), kfl::real(kfl::Ref(&args[1])), kfl::real(kfl::Ref(&args[2])),
                        kfl::real(kfl::Ref(&args[3]))});
  RealSound()(result, self, other, argc, args);
}
inline TRoutine Routine(const char* name) {
  const char* found = nullptr;
  TRoutine routine = nullptr;
  int32_t count = 0;
  Function_GetInfo(Function_FindBuiltin(name), &found, &routine, &count);
  return routine;
}
inline Value Method(ScriptFunction function) {
  Value out;
  MakeMethodValue(out.raw(), function, nullptr);
  return out;
}

inline Value Reals(time_testing::GameStructs& s, std::initializer_list<double> values) {
  Value out = s.Builtin("array_create", {double(values.size())});
  int i = 0;
  for (double v : values) s.Builtin("array_set", {out, double(i++), v});
  return out;
}

// A booted game taken to the island room with its level controller alone, on the four strips.
inline void TakeToIsland(BootedGame& game) {
  ASSERT_TRUE(game.Game().Loaded());
  time_testing::GameStructs& s = game.S();
  s.Builtin("room_instance_clear", {double(asset::rm_island)});
  s.Builtin("room_instance_add", {double(asset::rm_island), 0.0, 0.0, kfl::asset_ref(0, asset::obj_level_controller)});
  s.Builtin("room_goto", {double(asset::rm_island)});
  ASSERT_TRUE(game.Game().Step(1));
  // The opening's end would play the intro, whose skeleton is an enemy these actors do not meet
  s.SetMember(s.Member(game.Global("gui"), "transition"), "func_transition_after", Value());
  const Value world = s.New("Colmesh");
  for (Strip strip : {kSand, kShallows, kSea, kGrass}) {
    const double x0 = StripX(strip), x1 = x0 + kStripWidth, z = kStripHeight[strip];
    s.Call(world, "add_triangle", {Reals(s, {x0, 0, z, x1, 0, z, x1, kStripDepth, z})});
    s.Call(world, "add_triangle", {Reals(s, {x0, 0, z, x1, kStripDepth, z, x0, kStripDepth, z})});
  }
  s.Call(world, "subdivide", {100.0});
  s.SetGlobal("room_colmesh", world);
  s.SetMember(game.Global("island"), "predraw", Method(kfl_Script_t_entity_hold_predraw));
}

class EntityRoom : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { StartGame({}); }
  // The suite's game with runner options of its own (-realgraphics for pictures).
  static void StartGame(std::vector<std::string> options) {
    area = new controller_testing::SaveArea;
    area->AddLevelCache();
    log = new controller_testing::LogFromStart;
    game = new BootedGame(*area, std::move(options));
    TakeToIsland(*game);
  }
  static void TearDownTestSuite() {
    delete game;
    delete log;
    delete area;
    game = nullptr;
  }
  void SetUp() override {
    Sounds().clear();
    RealSound() = Routine("audio_play_sound_at");
    Function_Replace("audio_play_sound_at", SoundRecorder);
    s.SetMember(g.Global("island"), "footprints", s.Builtin("array_create", {0.0}));
    g.Call("stats", "reset");
  }
  void TearDown() override {
    Function_Replace("audio_play_sound_at", RealSound());
    for (double id : made)
      if (kfl::truthy(s.Builtin("instance_exists", {id}))) s.Builtin("instance_destroy", {id});
    s.Builtin("instance_destroy", {kfl::asset_ref(0, asset::obj_bedroll)});
  }

  static Value Reals(std::initializer_list<double> values) { return entity_room::Reals(game->S(), values); }
  // An instance of `object` at (x, y) on "instances" with its z set before its Create.
  double Make(int object, double x, double y, double z) {
    const Value settings = s.Builtin("json_parse", {S(("{\"z\": " + std::to_string(z) + "}").c_str())});
    const double id = kfl::real(s.Builtin("instance_create_layer", {x, y, S("instances"), double(object), settings}));
    made.push_back(id);
    return id;
  }
  // A bare actor on a strip's ground (or `lift` above it): the mover it is made with and a
  // capsule at its feet, as a child gives them.
  double Walker(double x, double y, Strip strip, double lift = 0) {
    const double z = kStripHeight[strip] + lift;
    const double id = Make(asset::obj_entity, x, y, z);
    Set(id, "mover", s.New("Mover", {}, Pointer(id)));
    Set(id, "collider", s.New("ColmeshColliderCapsule", {x, y, z}));
    return id;
  }
  ZQObjectBase* Pointer(double id) { return s.Builtin("@@GetInstance@@", {id}).raw()->m_pObj; }
  Value Get(double id, const char* name) { return s.Builtin("variable_instance_get", {id, S(name)}); }
  double Num(double id, const char* name) { return kfl::real(Get(id, name)); }
  void Set(double id, const char* name, const Value& v) { s.Builtin("variable_instance_set", {id, S(name), v}); }
  Value Of(double id, const char* member, const char* name) { return s.Member(Get(id, member), name); }
  int Count(int object) { return kfl::to_int(s.Builtin("instance_number", {double(object)})); }
  int TimeSources() { return kfl::to_int(s.Builtin("array_length", {s.Builtin("time_source_get_children", {1.0})})); }
  // The footprints queued on the island: x, y, angle each.
  std::vector<std::vector<double>> Footprints() {
    const Value list = s.Member(g.Global("island"), "footprints");
    std::vector<std::vector<double>> out;
    const int n = kfl::to_int(s.Builtin("array_length", {list}));
    for (int i = 0; i + 2 < n; i += 3)
      out.push_back({kfl::real(kfl::at(list, i)), kfl::real(kfl::at(list, i + 1)), kfl::real(kfl::at(list, i + 2))});
    return out;
  }

  static controller_testing::SaveArea* area;
  static controller_testing::LogFromStart* log;
  static BootedGame* game;
  BootedGame& g = *game;
  time_testing::GameStructs& s = game->S();
  std::vector<double> made;
};
inline controller_testing::SaveArea* EntityRoom::area = nullptr;
inline controller_testing::LogFromStart* EntityRoom::log = nullptr;
inline BootedGame* EntityRoom::game = nullptr;

}  // namespace entity_room
