// The object "obj_enemy_parent": what every enemy shares. One hit point that only explosions and
// cannonballs take, the rise out of the ground and the sinking back, a "dead" state that destroys
// it, the AI's steering into the mover each Step, the disarm that drops its weapon, and a silent
// removal when it has fallen out of the world. Killed, it counts towards the wave, pays the player
// coins or special ammunition at once and breaks into chunks of the frame it showed. The mover
// and the AI come from the child.
#include "game/generated/asset_ids.h"
#include "game/scripts/foundation/enums.h"
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_HealthConfig);
KFL_DECLARE(kfl_Script_scr_bury_init);
KFL_DECLARE(kfl_Script_scr_percent_chance);
KFL_DECLARE(kfl_Script_scr_force_prop);
KFL_DECLARE(kfl_Script_TargetObject);
KFL_DECLARE(kfl_Script_scr_ai_cleanup);
KFL_DECLARE(kfl_Script_scr_add_to_kill_count);
KFL_DECLARE(kfl_Script_scr_loot_number);
KFL_DECLARE(kfl_Script_scr_entity_weapon_add_ammo);
KFL_DECLARE(kfl_Script_scr_create_chunks);

// { z, weapon }
KFL_EVENT_LITERAL(obj_enemy_parent, Create_0, 1) {
  kfl::Frame f(code, self, other, result);
  f.fields(argc, argv, "z"_v, "weapon"_v);
  return f.ret();
}

// disarm(): the weapon dropped as a pickup that flies off, or noone without a weapon or when the
// roll fails; a living enemy then goes after the closest dropped weapon
KFL_EVENT_FUNCTION(obj_enemy_parent, Create_0, disarm) {
  kfl::Frame f(code, self, other, result);
  if (kfl::is_undefined(f["weapon"_v])) return f.ret(kfl::enums::noone);
  if (!kfl::truthy(f.script(kfl_Script_scr_percent_chance,
                                  f.call_on(f["weapon"_v], "get_disarm_chance"_v)))) {
    return f.ret(kfl::enums::noone);
  }
  kfl::Value z = f["z"_v];
  kfl::Value weapon = f["weapon"_v];
  kfl::Value inst = f.builtin("instance_create_layer"_b, f["x"_v], f["y"_v], f["layer"_v],
                              kfl::asset::obj_weapon_disarmed,
                              f.make(obj_enemy_parent_Create_0_literal_1_code, z, weapon));
  for (kfl::With w(f, inst); w.next();) {
    f.script(kfl_Script_scr_force_prop);
  }
  f["weapon"_v] = kfl::undefined();
  if (kfl::gt(f.call_on(f["hp"_v], "get"_v), 0.0)) {
    f.call_on(f["ai"_v], "add_priority_target"_v,
              f.make(kfl_Script_TargetObject_code, kfl::asset::obj_weapon_disarmed, true, false));
  }
  return f.ret(inst);
}

// The "dead" state's enter: destroyed with its Destroy event
KFL_EVENT_ANON(obj_enemy_parent, Create_0, dead_enter, 1) {
  kfl::Frame f(code, self, other, result);
  f.builtin("instance_destroy"_b);
  return f.ret();
}

// Create: the entity's, the disarm, one hit point (3, 1 and 0 for damage types 0, 1 and 2), the
// buried life cycle, the "dead" state, the fall check every 300 frames
KFL_EVENT(kfl_Object_obj_enemy_parent_Create_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f["disarm"_v] = f.local_function(obj_enemy_parent_Create_0_disarm);
  f["hp"_v] = f.make(kfl_Script_HealthConfig_code, 1.0, 1.0);
  f.call_on(f["hp"_v], "set_damage_for_type"_v, 0.0, 3.0);
  f.call_on(f["hp"_v], "set_damage_for_type"_v, 1.0, 1.0);
  f.call_on(f["hp"_v], "set_damage_for_type"_v, 2.0, 0.0);
  f.script(kfl_Script_scr_bury_init);
  f.call_on(f["states"_v], "add_state"_v, "dead"_s, f.local_function(obj_enemy_parent_Create_0_dead_enter));
  f.set_elem(self, "alarm"_v, 0, 300.0);
}

// Destroy: the kill counted, a reward of one kind straight to the player with its particles, the
// chunks of the frame showing, then the entity's (its emitters retire after the burst)
KFL_EVENT(kfl_Object_obj_enemy_parent_Destroy_0) {
  kfl::EventFrame f(code, self, other);
  f.script(kfl_Script_scr_add_to_kill_count);
  kfl::Value kind = f.builtin("choose"_b, "coin"_s, "collectible_bomb"_s, "collectible_beachball"_s);
  kfl::Value max = 5.0;
  kfl::Value is_gold = false;
  kfl::Value ammo_type = kfl::undefined();
  if (kfl::eq(kind, "coin"_s)) {
    max = 10.0;
    is_gold = true;
  } else if (kfl::eq(kind, "collectible_bomb"_s)) {
    ammo_type = kfl::asset::obj_cannonball_bomb;
  } else if (kfl::eq(kind, "collectible_beachball"_s)) {
    ammo_type = kfl::asset::obj_cannonball_beachball;
  }
  kfl::Value pt = f.call_on(f.global("spart_controller"_v), "get_parttype"_v, kind);
  kfl::Value n = f.script(kfl_Script_scr_loot_number, 0.0, max,
                          f.call_on(f.get(f.get(f.global("item_manager"_v), "modifiers"_v), "luck"_v), "get"_v));
  if (kfl::gt(n, 0.0)) {
    f.call_on(f["pe_entity"_v], "set_position"_v, f["x"_v], f["y"_v],
                    f["z"_v] + 10.0);
    f.call_on(f["pe_entity"_v], "burst_sparticles"_v, pt, n);
    if (kfl::truthy(is_gold)) {
      f.call_on(f.get(f.global("stats"_v), "gold"_v), "add"_v, n);
    } else {
      f.script(kfl_Script_scr_entity_weapon_add_ammo, kfl::asset::obj_player, ammo_type, n);
    }
  }
  f.script(kfl_Script_scr_create_chunks, f["x"_v], f["y"_v], f["z"_v], false,
           f["sprite_index"_v], f["image_index"_v]);
  f.builtin("event_inherited"_b);
}

// Alarm 0: an enemy that fell out of the world goes without its Destroy event; the check again
// in 300 frames
KFL_EVENT(kfl_Object_obj_enemy_parent_Alarm_0) {
  kfl::EventFrame f(code, self, other);
  if (kfl::le(f["z"_v], -500.0)) f.builtin("instance_destroy"_b, f["id"_v], false);
  f.set_elem(self, "alarm"_v, 0, 300.0);
}

// Step: the entity's, then the AI's steering from where the enemy is into its mover
KFL_EVENT(kfl_Object_obj_enemy_parent_Step_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f.call_on(f["mover"_v], "add_move_vector"_v,
            f.call_on(f["ai"_v], "steer"_v, f["x"_v], f["y"_v], f["z"_v]));
}

// Clean Up: the entity's, the AI's time sources and controller, the health
KFL_EVENT(kfl_Object_obj_enemy_parent_CleanUp_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f.script(kfl_Script_scr_ai_cleanup);
  f.call_on(f["hp"_v], "cleanup"_v);
}
