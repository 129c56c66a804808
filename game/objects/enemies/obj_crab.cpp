// The object "obj_crab": the small melee crab. On the enemy's health, buried life cycle and death
// it keeps the names of its three looks, a claw that swings a box twenty wide of melee damage, a
// speed of its own and a mirror image drawn at random; dying with its Destroy event, it leaves
// the member list of the swarm it belongs to. It makes no mover, collider, AI or model of its
// own, so nothing may place one in a room.
#include "game/generated/asset_ids.h"
#include "game/scripts/foundation/enums.h"
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_WeaponMelee);
KFL_DECLARE(kfl_Script_Hitbox);
KFL_DECLARE(kfl_Script_scr_ds_list_delete_value);

// Variable definitions: the entity's, then no swarm until a creator names one
KFL_EVENT(kfl_Object_obj_crab_PreCreate_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f["swarm"_v] = kfl::enums::noone;
}

// Create: the enemy's, the looks, the claw with its box, the death, the speed, the height, then
// faced left or right whatever its scale was
KFL_EVENT(kfl_Object_obj_crab_Create_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f["sprite_idle"_v] = kfl::asset::spr_crab_idle;
  f["sprite_move"_v] = kfl::asset::spr_crab_move;
  f["sprite_attack_melee"_v] = kfl::asset::spr_crab_attack;
  f["weapon"_v] =
        f.make(kfl_Script_WeaponMelee_code, -1.0, -1.0, 3.0, kfl::undefined(), kfl::undefined(), 1.0, 0.0, 0.0,
               kfl::asset::snd_crab_claw,
               f.make(kfl_Script_Hitbox_code, 20.0, 20.0, 0.0, 0.0, kfl::undefined(), kfl::undefined(), 3.0));
  f["death_type"_v] = kfl::enums::eDeathType::chunks;
  f["sound_death"_v] = kfl::asset::snd_crab_death;
  f["max_speed"_v] = f.builtin("random_range"_b, 1.0, 2.0);
  f["height"_v] = 16.0;
  f["image_xscale"_v] *= f.builtin("choose"_b, 1.0, -1.0);
}

// Destroy: the enemy's death, then out of its swarm's member list (the first copy of its id);
// without a swarm the with runs for no one
KFL_EVENT(kfl_Object_obj_crab_Destroy_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  for (kfl::With w(f, f["swarm"_v]); w.next();) {
    f.script(kfl_Script_scr_ds_list_delete_value, f["swarm_enemies"_v], f.get(f.other(), "id"_v));
  }
}

// Alarm 3: nothing
KFL_EVENT(kfl_Object_obj_crab_Alarm_3) {
  kfl::EventFrame f(code, self, other);
}
