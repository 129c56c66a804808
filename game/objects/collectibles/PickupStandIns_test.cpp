// The stand-ins of the pickups' room (PickupRoom.h): an enemy as a collector, an entity with its
// two emitters, no weapon and three hit points; and the enemy base's disarm as the dropped
// weapon's creator. Members are named by text where the game's code does not name them already.
#include <gtest/gtest.h>

#include "game/objects/collectibles/PickupRoom.h"

KFL_DECLARE(kfl_Script_scr_entity_particle_init);
KFL_DECLARE(kfl_Script_scr_entity_particle_retire);
KFL_DECLARE(kfl_Script_HealthConfig);

// An enemy under the enemy base's index: unarmed, three hit points.
KFL_EVENT(kfl_Object_obj_t_pickup_enemy_PreCreate_0) {
  kfl::EventFrame f(code, self, other);
  f["z"_v] = 0.0;
  f["weapon"_v] = kfl::undefined();
}
KFL_EVENT(kfl_Object_obj_t_pickup_enemy_Create_0) {
  kfl::EventFrame f(code, self, other);
  f["hp"_v] = f.make(kfl_Script_HealthConfig_code, 3.0, 3.0);
  f.script(kfl_Script_scr_entity_particle_init);
}
KFL_EVENT(kfl_Object_obj_t_pickup_enemy_CleanUp_0) {
  kfl::EventFrame f(code, self, other);
  f.script(kfl_Script_scr_entity_particle_retire);
}

// t_disarm(): the enemy base's disarm once its roll has succeeded, run on the enemy: the dropped
// weapon at the enemy on its layer with its height and weapon, knocked away, the enemy unarmed;
// the dropped weapon answered
KFL_FN(kfl_Script_t_disarm) {
  kfl::Frame f(code, self, other, result);
  kfl::Value settings = f.builtin("json_parse"_b, "{}"_s);
  f.builtin("struct_set"_b, settings, "z"_s, f["z"_v]);
  f.builtin("struct_set"_b, settings, "weapon"_s, f["weapon"_v]);
  kfl::Value dropped = f.builtin("instance_create_layer"_b, f["x"_v], f["y"_v], f["layer"_v],
                                 kfl::asset::obj_weapon_disarmed, settings);
  f.call_on(f.get(dropped, "mover"_v), "add_force"_v, f.builtin("random_range"_b, 0.2, 0.9),
            f.builtin("irandom"_b, 359.0), f.builtin("random_range"_b, 0.45, 0.9));
  f["weapon"_v] = kfl::undefined();
  return f.ret(dropped);
}

namespace pickup_stand_ins_test {

using pickup_room::PickupRoom;

TEST_F(PickupRoom, TheStandInsStandInTheirPlacesAndTheLevelsPartsAreThere) {
  namespace asset = kfl::asset;
  const double enemy = Make(kfl::to_int(s.Builtin("asset_get_index", {pickup_room::S("obj_t_pickup_enemy")})), 20, 20);
  EXPECT_EQ(Show(s.Builtin("object_get_name", {double(asset::obj_player)})), "obj_player");
  EXPECT_TRUE(kfl::truthy(s.Builtin("object_is_ancestor", {Get(enemy, "object_index"), double(asset::obj_enemy_parent)})));
  EXPECT_EQ(Show(Get(enemy, "weapon")), "undefined");
  EXPECT_EQ(Show(s.Builtin("instanceof", {Get(enemy, "pe_entity")})), "SpartEmitter");
  EXPECT_EQ(s.Real(Get(enemy, "hp"), "get"), 3);
  for (const char* system : {"fire", "entity"}) EXPECT_TRUE(kfl::truthy(s.Builtin("is_struct", {System(system)}))) << system;
  // the camera sees the left half of the room
  EXPECT_TRUE(kfl::truthy(s.Call(s.Global("camera"), "is_in_view", {63.0, 120.0, 40.0})));
  EXPECT_FALSE(kfl::truthy(s.Call(s.Global("camera"), "is_in_view", {65.0, 10.0, 0.0})));
  EXPECT_EQ(Gold(), 0);
  EXPECT_EQ(Faults(), std::vector<std::string>{});
}

}  // namespace pickup_stand_ins_test
