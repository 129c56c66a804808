// Burying in the prop room: the game's crate rises out of the ground after its Create, or stays
// as it is with start_buried false; sinking moves or makes the ground emitter and ends with the
// crate gone through its Clean Up (its box out of the collision world) and not its Destroy (no
// debris, no chunks).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/objects/props/PropRoom.h"
#include "script/FunctionTable.h"

namespace scr_bury_init_test {

using kfl::Value;
using prop_room::S;
namespace asset = kfl::asset;

std::vector<double>& Sounds() {
  static std::vector<double> sounds;
  return sounds;
}
TRoutine& RealPlaySoundAt() {
  static TRoutine real = nullptr;
  return real;
}
void PlaySoundAtRecorder(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
  Sounds().push_back(kfl::real(Value(kfl::Ref(&args[0]))));
  RealPlaySoundAt()(result, self, other, argc, args);
}

class Burying : public prop_room::PropRoom {
 protected:
  void SetUp() override {
    PropRoom::SetUp();
    s.SetGlobal("sound_controller", s.Builtin("json_parse", {S(R"({"is_sfx_disabled": false})")}));
    s.New("SpartSystem", {s.Builtin("json_parse", {S("[128, 256, 512]")}), S("general")});
    for (const char* type : {"ground_chunks", "collectible_bomb", "collectible_beachball"}) s.New("SpartType", {S(type)});
    Sounds().clear();
    const char* name = nullptr;
    int32_t count = 0;
    Function_GetInfo(Function_FindBuiltin("audio_play_sound_at"), &name, &RealPlaySoundAt(), &count);
    Function_Replace("audio_play_sound_at", PlaySoundAtRecorder);
  }
  void TearDown() override {
    Function_Replace("audio_play_sound_at", RealPlaySoundAt());
    PropRoom::TearDown();
  }
  double Buried(const char* settings = nullptr) {
    shapes = Shapes();
    return Make(asset::obj_crate, 40, 40, "instances", settings);
  }
  double Shapes() { return kfl::real(s.Member(s.Global("room_colmesh"), "shape_num")); }
  // Gone through its Clean Up, which takes the box out of the collision world, and not through
  // its Destroy, which breaks it into debris and chunks (children of the debris).
  void ExpectCleanedUpNotDestroyed(double id) {
    EXPECT_FALSE(Exists(id));
    EXPECT_EQ(Shapes(), shapes);
    EXPECT_EQ(kfl::real(s.Builtin("instance_number", {double(asset::obj_prop_passive_movable)})), 0);
  }
  double shapes = 0;  // in the collision world before the crate
  std::string State(double id, const char* which = "state_name") { return Show(s.Member(Get(id, "states"), which)); }
  bool IsDigging(double sound) {
    return sound == asset::snd_ground_dig || sound == asset::snd_ground_rise || sound == asset::snd_ground_sink;
  }
};

TEST_F(Burying, AfterCreateTheActorRisesVincibleFromScaleZero) {
  const double id = Buried(R"({"z": 3})");
  EXPECT_EQ(State(id), "appearing");
  EXPECT_EQ(State(id, "state_prev_name"), "buried");
  EXPECT_EQ(kfl::real(s.Member(Get(id, "hp"), "invincible_type")), 0) << "vincible";
  EXPECT_EQ(kfl::real(s.Member(Get(id, "scaler"), "yscale")), 0) << "rising from height 0";
  EXPECT_EQ(kfl::real(s.Member(Get(id, "scaler"), "state")), 0) << "appearing";
  EXPECT_TRUE(kfl::truthy(Get(id, "disable_collisions")));
  EXPECT_TRUE(kfl::truthy(Get(id, "start_buried")));
  EXPECT_TRUE(kfl::truthy(s.Builtin("is_struct", {Get(id, "pe_ground")})));
  ASSERT_EQ(Sounds().size(), 1u);
  EXPECT_TRUE(IsDigging(Sounds()[0])) << Sounds()[0];
  // risen: no state, the emitter retired, still out of collisions
  for (int i = 0; i < 200 && State(id) == "appearing"; ++i) ASSERT_TRUE(game.Step());
  EXPECT_EQ(State(id), "undefined");
  EXPECT_EQ(Show(Get(id, "pe_ground")), "undefined");
  EXPECT_TRUE(kfl::truthy(Get(id, "disable_collisions")));
  EXPECT_TRUE(Exists(id));
}

TEST_F(Burying, WithStartBuriedFalseNothingHappens) {
  const double id = Buried(R"({"start_buried": false})");
  EXPECT_EQ(State(id), "undefined");
  EXPECT_EQ(Show(Get(id, "pe_ground")), "undefined");
  EXPECT_FALSE(kfl::truthy(s.Builtin("variable_instance_exists", {id, S("disable_collisions")})));
  EXPECT_TRUE(Sounds().empty());
  EXPECT_EQ(Show(Get(id, "pt_ground")), Show(s.Call(s.Global("spart_controller"), "get_parttype", {S("ground_chunks")})));
}

TEST_F(Burying, SinkingMovesAnEmitterThereIsAndEndsWithoutTheDestroyEvent) {
  const double id = Buried(R"({"start_buried": false})");
  Set(id, "z", 5.0);  // the crate stands where the grid put it, at a height of the test's
  // an emitter already there is moved to 8 above the actor, and kept
  const Value emitter = s.New("SpartEmitter", {s.Call(s.Global("spart_controller"), "get_system", {S("general")})});
  s.SetMember(emitter, "t_mark", 1.0);
  Set(id, "pe_ground", emitter);
  s.Call(Get(id, "states"), "set_state", {S("disappearing")});
  EXPECT_EQ(kfl::real(s.Member(Get(id, "pe_ground"), "t_mark")), 1);
  for (const char* m : {"start_mat", "end_mat"}) {
    const Value at = s.Member(emitter, m);
    EXPECT_EQ((std::vector<double>{kfl::real(kfl::at(at, 12)), kfl::real(kfl::at(at, 13)), kfl::real(kfl::at(at, 14))}),
              (std::vector<double>{Num(id, "x"), Num(id, "y"), 13})) << m;
  }
  ASSERT_EQ(Sounds().size(), 1u);
  EXPECT_TRUE(IsDigging(Sounds()[0]));
  EXPECT_EQ(Shapes(), shapes + 1);
  for (int i = 0; i < 300 && Exists(id); ++i) ASSERT_TRUE(game.Step());
  ExpectCleanedUpNotDestroyed(id);
}

TEST_F(Burying, SinkingDuringTheRiseTakesANewEmitter) {
  const double id = Buried();
  const Value rising = Get(id, "pe_ground");
  s.SetMember(rising, "t_mark", 1.0);
  s.Call(Get(id, "states"), "set_state", {S("disappearing")});
  // the rise's leave retired its emitter before the sinking's enter ran
  EXPECT_FALSE(kfl::truthy(s.Builtin("struct_exists", {Get(id, "pe_ground"), S("t_mark")})));
  EXPECT_EQ(Sounds().size(), 2u);
  for (int i = 0; i < 300 && Exists(id); ++i) ASSERT_TRUE(game.Step());
  ExpectCleanedUpNotDestroyed(id);
}

}  // namespace scr_bury_init_test
