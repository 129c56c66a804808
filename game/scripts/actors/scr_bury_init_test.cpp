// Burying in the level: the game's crate rises out of the ground after its Create, or stays
// as it is with start_buried false; sinking moves or makes the ground emitter and ends with the
// crate gone through its Clean Up (its box out of the collision world) and not its Destroy (no
// debris, no chunks).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/objects/entities/EntityRoomTestSupport.h"

namespace scr_bury_init_test {

using entity_room::S;
using kfl::Value;
namespace asset = kfl::asset;

class BuryingInLevel : public entity_room::PlacingRoom {
 protected:
  double Buried(const char* settings = nullptr) {
    shapes = Shapes();
    return Place(asset::obj_crate, 40, 40, "instances", settings);
  }
  std::string Show(const Value& v) { return entity_room::Show(v); }
  // The positional sounds played since the test began.
  std::vector<double> Played() {
    std::vector<double> out;
    for (const entity_room::Sound& sound : entity_room::Sounds()) out.push_back(sound.sound);
    return out;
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

TEST_F(BuryingInLevel, AfterCreateTheActorRisesVincibleFromScaleZero) {
  const double id = Buried(R"({"z": 3})");
  EXPECT_EQ(State(id), "appearing");
  EXPECT_EQ(State(id, "state_prev_name"), "buried");
  EXPECT_EQ(kfl::real(s.Member(Get(id, "hp"), "invincible_type")), 0) << "vincible";
  EXPECT_EQ(kfl::real(s.Member(Get(id, "scaler"), "yscale")), 0) << "rising from height 0";
  EXPECT_EQ(kfl::real(s.Member(Get(id, "scaler"), "state")), 0) << "appearing";
  EXPECT_TRUE(kfl::truthy(Get(id, "disable_collisions")));
  EXPECT_TRUE(kfl::truthy(Get(id, "start_buried")));
  EXPECT_TRUE(kfl::truthy(s.Builtin("is_struct", {Get(id, "pe_ground")})));
  ASSERT_EQ(Played().size(), 1u);
  EXPECT_TRUE(IsDigging(Played()[0])) << Played()[0];
  // risen: no state, the emitter retired, still out of collisions
  for (int i = 0; i < 200 && State(id) == "appearing"; ++i) ASSERT_TRUE(g.Game().Step());
  EXPECT_EQ(State(id), "undefined");
  EXPECT_EQ(Show(Get(id, "pe_ground")), "undefined");
  EXPECT_TRUE(kfl::truthy(Get(id, "disable_collisions")));
  EXPECT_TRUE(Exists(id));
}

TEST_F(BuryingInLevel, WithStartBuriedFalseNothingHappens) {
  const double id = Buried(R"({"start_buried": false})");
  EXPECT_EQ(State(id), "undefined");
  EXPECT_EQ(Show(Get(id, "pe_ground")), "undefined");
  EXPECT_FALSE(kfl::truthy(s.Builtin("variable_instance_exists", {id, S("disable_collisions")})));
  EXPECT_TRUE(Played().empty());
  EXPECT_EQ(Show(Get(id, "pt_ground")), Show(s.Call(s.Global("spart_controller"), "get_parttype", {S("ground_chunks")})));
}

TEST_F(BuryingInLevel, SinkingMovesAnEmitterThereIsAndEndsWithoutTheDestroyEvent) {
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
  ASSERT_EQ(Played().size(), 1u);
  EXPECT_TRUE(IsDigging(Played()[0]));
  EXPECT_EQ(Shapes(), shapes + 1);
  for (int i = 0; i < 300 && Exists(id); ++i) ASSERT_TRUE(g.Game().Step());
  ExpectCleanedUpNotDestroyed(id);
}

TEST_F(BuryingInLevel, SinkingDuringTheRiseTakesANewEmitter) {
  const double id = Buried();
  const Value rising = Get(id, "pe_ground");
  s.SetMember(rising, "t_mark", 1.0);
  s.Call(Get(id, "states"), "set_state", {S("disappearing")});
  // the rise's leave retired its emitter before the sinking's enter ran
  EXPECT_FALSE(kfl::truthy(s.Builtin("struct_exists", {Get(id, "pe_ground"), S("t_mark")})));
  EXPECT_EQ(Played().size(), 2u);
  for (int i = 0; i < 300 && Exists(id); ++i) ASSERT_TRUE(g.Game().Step());
  ExpectCleanedUpNotDestroyed(id);
}

}  // namespace scr_bury_init_test
