// The object "obj_spawn_controller": one night's wave. At random intervals it places spawners on
// free ground away from the player and asks them for enemies, within 15 living enemies and 4
// spawners; destroyed at sunrise, it sends the enemies away and kills the spawners.
#include "game/generated/asset_ids.h"
#include "game/scripts/foundation/enums.h"
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_Vector3);
KFL_DECLARE(kfl_Script_scr_random_weighted);
KFL_DECLARE(kfl_Script_scr_create_prop);
KFL_DECLARE(kfl_Script_scr_choose_instance);

// Failed placements one wave step may make before it asks the spawners it has: without a bound
// the search never ends where no cell qualifies (a small island, every cell near the player).
constexpr double kSpawnControllerPlacementTries = 32.0;

// The empty struct {} of the spawners asked in a step
KFL_EVENT_LITERAL(obj_spawn_controller, Create_0, 1) {
  kfl::Frame f(code, self, other, result);
  return f.ret();
}

// try_spawn_enemies(num = 3 to 5): new spawners first, then the spawners asked for the enemies
// the wave still lacks
KFL_EVENT_FUNCTION(obj_spawn_controller, Create_0, try_spawn_enemies) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 1);
  if (kfl::is_undefined(a[0])) {
    a[0] = f.builtin("irandom_range"_b, f.builtin("floor"_b, f["wave_enemy_max"_v] * 0.25),
                     f.builtin("floor"_b, f["wave_enemy_max"_v] * 0.34));
  }
  if (kfl::le(f.call_on(f.global("clock"_v), "get_time_to_sunrise"_v), 1.0)) return f.ret();
  kfl::Value spawners = f.builtin("instance_number"_b, kfl::asset::obj_spawner_parent);
  kfl::Value enemies = f.builtin("instance_number"_b, kfl::asset::obj_enemy_parent);
  if (kfl::ge(enemies, f["wave_enemy_max"_v]) && kfl::ge(spawners, f["wave_spawners_max"_v])) {
    return f.ret();
  }
  kfl::Value k = kfl::gt(spawners, 0.0)
                           ? f.builtin("choose"_b, 0.0,
                                       f.builtin("min"_b, 1.0, f["wave_spawners_max"_v] - spawners))
                           : f.builtin("choose"_b, 1.0, 2.0);
  kfl::Value player = f.builtin("instance_find"_b, kfl::asset::obj_player, 0.0);
  kfl::Value fails = 0.0;
  while (kfl::gt(k, 0.0) && kfl::lt(fails, kSpawnControllerPlacementTries)) {  // ruling 32.1: at most 32 failures
    kfl::Value candidate;
    if (!kfl::eq(player, kfl::enums::noone) && kfl::truthy(f.builtin("choose"_b, true, false))) {
      kfl::Value d = f.builtin("irandom_range"_b, 0.0, 360.0);
      kfl::Value r = f["closest_spawn_distance"_v] * 0.67;
      // The search runs over cells: the point goes in as its cell and the cell found comes back
      // as its corner in the room, as find_free_room_position answers
      candidate = f.call_on(
          f.global("mp_controller"_v), "find_free_cell"_v,
          f.call_on(f.global("mp_controller"_v), "world_position_to_cell"_v,
                    f.get(player, "x"_v) - f.builtin("lengthdir_x"_b, r, d),
                    f.get(player, "y"_v) - f.builtin("lengthdir_y"_b, r, d), 0.0));
      if (kfl::truthy(f.builtin("is_struct"_b, candidate))) {
        f.call_on(candidate, "multiply_real"_v, f.get(f.global("mp_controller"_v), "cell_size"_v));
      }
    } else {
      candidate = f.call_on(f.global("mp_controller"_v), "find_free_room_position"_v);
    }
    kfl::Value accepted = !kfl::is_undefined(candidate);
    if (kfl::truthy(accepted)) {
      // Without a player there is no distance to keep (reading noone's position would stop the game)
      accepted = kfl::eq(player, kfl::enums::noone) ||
                       kfl::ge(f.call_on(candidate, "get_distance_to_components"_v, f.get(player, "x"_v),
                                         f.get(player, "y"_v), f.get(player, "z"_v)),
                               f["closest_spawn_distance"_v]);
      if (kfl::truthy(accepted) && kfl::truthy(f.builtin("instance_exists"_b,
                                                   kfl::asset::obj_prop_actor_static))) {
        kfl::Value nearest = f.builtin("instance_nearest"_b, f.get(candidate, "x"_v), f.get(candidate, "y"_v),
                                       kfl::asset::obj_prop_actor_static);
        accepted = kfl::ge(f.builtin("point_distance"_b, f.get(nearest, "x"_v), f.get(nearest, "y"_v),
                                           f.get(candidate, "x"_v), f.get(candidate, "y"_v)),
                                 f["closest_spawn_distance"_v] * 0.67);
      }
    }
    if (!kfl::truthy(accepted)) {
      f["wave_spawner_create_fails_count"_v] += 1.0;
      fails += 1.0;
      continue;
    }
    kfl::Value object =
        !kfl::truthy(f.builtin("instance_exists"_b, kfl::asset::obj_spawner_grave))
            ? kfl::asset::obj_spawner_grave
            : f.script(kfl_Script_scr_random_weighted, kfl::asset::obj_spawner_portal, 1.0,
                       kfl::asset::obj_spawner_grave, 3.0,
                       kfl::asset::obj_spawner_eggs, 1.0);
    f.script(kfl_Script_scr_create_prop, f.get(candidate, "x"_v), f.get(candidate, "y"_v), f.get(candidate, "z"_v),
             object, "instances"_s);
    k -= 1.0;
    spawners += 1.0;
  }
  kfl::Value to_spawn =
      f.builtin("clamp"_b, a[0], 0.0, f.builtin("max"_b, 0.0, f["wave_enemy_max"_v] - enemies));
  kfl::Value spawned = 0.0;
  kfl::Value asked = f.make(obj_spawn_controller_Create_0_literal_1_code);
  for (kfl::Value i = 0.0; kfl::lt(i, spawners) && kfl::lt(spawned, to_spawn); i += 1.0) {
    kfl::Value spawner = f.script(kfl_Script_scr_choose_instance, kfl::asset::obj_spawner_parent);
    if (!kfl::truthy(f.builtin("instance_exists"_b, spawner))) break;
    kfl::Value key = f.builtin("string"_b, f.get(spawner, "id"_v));
    if (!kfl::truthy(f.builtin("variable_struct_exists"_b, asked, key))) {
      kfl::Value n = f.call_on(spawner, "try_spawn_enemies"_v, to_spawn);
      spawned += n;
      f.builtin("variable_struct_set"_b, asked, key, spawner);
    }
  }
  return f.ret();
}

// get_debug_text(): the wave's counts, five lines
KFL_EVENT_FUNCTION(obj_spawn_controller, Create_0, get_debug_text) {
  kfl::Frame f(code, self, other, result);
  kfl::Value text =
      "\nEnemy num: "_s +
      f.builtin("string"_b, f.builtin("instance_number"_b, kfl::asset::obj_enemy_parent)) + "/"_s +
      f.builtin("string"_b, f["wave_enemy_max"_v]);
  text += "\nSpawners num: "_s +
                f.builtin("string"_b, f.builtin("instance_number"_b, kfl::asset::obj_spawner_parent));
  text += "\nWave enemy kills: "_s + f.builtin("string"_b, f["wave_enemies_killed"_v]);
  text += "\nEnemy spawn fails: "_s + f.builtin("string"_b, f["wave_enemy_spawn_fail_count"_v]);
  text += "\nSpawner create fails: "_s + f.builtin("string"_b, f["wave_spawner_create_fails_count"_v]);
  return f.ret(text);
}

// Create: the wave's bounds and counts, the first step at once and the second one step later
KFL_EVENT(kfl_Object_obj_spawn_controller_Create_0) {
  kfl::EventFrame f(code, self, other);
  f["wave_enemy_max"_v] = 15.0;
  f["wave_spawners_max"_v] = 4.0;
  f["wave_enemies_killed"_v] = 0.0;
  f["wave_spawner_create_fails_count"_v] = 0.0;
  f["wave_enemy_spawn_fail_count"_v] = 0.0;
  f["closest_spawn_distance"_v] = 300.0;
  f.set_elem(self, "alarm"_v, 0, 1.0);
  f["try_spawn_enemies"_v] = f.local_function(obj_spawn_controller_Create_0_try_spawn_enemies);
  f.call_on(self, "try_spawn_enemies"_v, f.builtin("irandom_range"_b, 5.0, 7.0));
  f["get_debug_text"_v] = f.local_function(obj_spawn_controller_Create_0_get_debug_text);
}

// Alarm 0: a wave step, the next in 60 to 240 steps
KFL_EVENT(kfl_Object_obj_spawn_controller_Alarm_0) {
  kfl::EventFrame f(code, self, other);
  f.call_on(self, "try_spawn_enemies"_v);
  f.set_elem(self, "alarm"_v, 0, f.builtin("irandom_range"_b, 60.0, 240.0));
}

// Destroy: every enemy leaves and every spawner dies, the deactivated ones too
KFL_EVENT(kfl_Object_obj_spawn_controller_Destroy_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("instance_activate_object"_b, kfl::asset::obj_enemy_parent);
  for (kfl::With w(f, kfl::asset::obj_enemy_parent); w.next();) {
    f.call_on(f["states"_v], "set_state"_v, "disappearing"_s);
  }
  f.builtin("instance_activate_object"_b, kfl::asset::obj_spawner_parent);
  for (kfl::With w(f, kfl::asset::obj_spawner_parent); w.next();) {
    f.call_on(f["states"_v], "set_state"_v, "dead"_s);
  }
}
