// Burying in the prop room: an actor of the test's own rises out of the ground after its Create,
// or stays as it is with start_buried false; sinking moves or makes the ground emitter and ends
// with the instance gone through its Clean Up and not its Destroy.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/objects/props/PropRoom.h"
#include "script/FunctionTable.h"

KFL_DECLARE(kfl_Script_HealthConfig);
KFL_DECLARE(kfl_Script_scr_bury_init);

// Create: the actor's components, a health, then the burying
KFL_EVENT(kfl_Object_obj_t_buried_Create_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f["hp"_v] = f.make(kfl_Script_HealthConfig_code, 5.0, 5.0);
  f.script(kfl_Script_scr_bury_init);
}
// Clean Up and Destroy: counted in globals
KFL_EVENT(kfl_Object_obj_t_buried_CleanUp_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f.builtin("variable_global_set"_b, "t_cleanups"_s, f.builtin("variable_global_get"_b, "t_cleanups"_s) + 1.0);
}
KFL_EVENT(kfl_Object_obj_t_buried_Destroy_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("variable_global_set"_b, "t_destroys"_s, f.builtin("variable_global_get"_b, "t_destroys"_s) + 1.0);
}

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
  static void SetUpTestSuite() { path() = prop_room::WriteGame("buried_room", {{"obj_t_buried", "obj_prop_actor"}}); }
  void SetUp() override {
    PropRoom::SetUp();
    s.SetGlobal("sound_controller", s.Builtin("json_parse", {S(R"({"is_sfx_disabled": false})")}));
    s.New("SpartSystem", {s.Builtin("json_parse", {S("[128, 256, 512]")}), S("general")});
    s.New("SpartType", {S("ground_chunks")});
    s.SetGlobal("t_cleanups", 0.0);
    s.SetGlobal("t_destroys", 0.0);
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
    return Make(kfl::real(s.Builtin("asset_get_index", {S("obj_t_buried")})), 40, 40, "instances", settings);
  }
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
  const double id = Buried(R"({"start_buried": false, "z": 5})");
  // an emitter already there is moved to 8 above the actor, and kept
  const Value emitter = s.New("SpartEmitter", {s.Call(s.Global("spart_controller"), "get_system", {S("general")})});
  s.SetMember(emitter, "t_mark", 1.0);
  Set(id, "pe_ground", emitter);
  s.Call(Get(id, "states"), "set_state", {S("disappearing")});
  EXPECT_EQ(kfl::real(s.Member(Get(id, "pe_ground"), "t_mark")), 1);
  for (const char* m : {"start_mat", "end_mat"}) {
    const Value at = s.Member(emitter, m);
    EXPECT_EQ((std::vector<double>{kfl::real(kfl::at(at, 12)), kfl::real(kfl::at(at, 13)), kfl::real(kfl::at(at, 14))}),
              (std::vector<double>{40, 40, 13})) << m;
  }
  ASSERT_EQ(Sounds().size(), 1u);
  EXPECT_TRUE(IsDigging(Sounds()[0]));
  for (int i = 0; i < 300 && Exists(id); ++i) ASSERT_TRUE(game.Step());
  EXPECT_FALSE(Exists(id));
  EXPECT_EQ(kfl::real(s.Global("t_cleanups")), 1);
  EXPECT_EQ(kfl::real(s.Global("t_destroys")), 0);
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
  EXPECT_FALSE(Exists(id));
  EXPECT_EQ(kfl::real(s.Global("t_destroys")), 0);
  EXPECT_EQ(kfl::real(s.Global("t_cleanups")), 1);
}

}  // namespace scr_bury_init_test
