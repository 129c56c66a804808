// The script file "scr_ai_init": wires an enemy instance to its AI controller (separation from
// the other enemies, its attack, a facing turn every 12 frames, a state decision every 128 frames
// or 24 after a change into attack or evade) and tears the wiring down again. Both scripts run
// with the enemy as self; the functions they make are bound to it.
#include "game/generated/asset_ids.h"
#include "game/scripts/foundation/enums.h"
#include "game/support/kfl.h"

KFL_FILE(scr_ai_init)

// function() { states.set_state("attack"); }: the enemy's attack, run by the controller's timer
KFL_LOCAL(scr_ai_init, scr_ai_init, attack) {
  kfl::Frame f(code, self, other, result);
  // Mend: an enemy sinking away keeps sinking; the attack would end its "disappearing", leaving it
  // shrunk out of sight, never destroyed, and attacking on
  if (kfl::eq(f.get(f["states"_v], "state_name"_v), "disappearing"_s)) return f.ret();
  f.call_on(f["states"_v], "set_state"_v, "attack"_s);
  return f.ret();
}

// The facing of an attacking enemy: where it moves, else where its target is
KFL_LOCAL(scr_ai_init, scr_ai_init, face_attacking) {
  kfl::Frame f(code, self, other, result);
  kfl::Value mover = f["mover"_v];
  if (kfl::truthy(f.get(mover, "is_moving"_v)) &&
            kfl::ne(f.get(f["states"_v], "state_name"_v), "attack"_s)) {
    f["direction"_v] = f.get(mover, "move_direction"_v);
  } else {
    kfl::Value d = f.call_on(f["ai"_v], "get_look_direction"_v);
    if (kfl::ne(d, -1.0)) f["direction"_v] = d;
  }
  return f.ret();
}

// The facing of an enemy that does not attack: where it moves
KFL_LOCAL(scr_ai_init, scr_ai_init, face) {
  kfl::Frame f(code, self, other, result);
  kfl::Value mover = f["mover"_v];
  if (kfl::truthy(f.get(mover, "is_moving"_v))) f["direction"_v] = f.get(mover, "move_direction"_v);
  return f.ret();
}

// function(x1, y1, z1, x2, y2, z2): whether nothing of the room's collision mesh is between
KFL_LOCAL(scr_ai_init, scr_ai_init, los_check) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref x1 = a[0];
  kfl::Ref y1 = a[1];
  kfl::Ref z1 = a[2];
  kfl::Ref x2 = a[3];
  kfl::Ref y2 = a[4];
  kfl::Ref z2 = a[5];
  kfl::Value r = f.call_on(f.global("room_colmesh"_v), "cast_ray_ext"_v, x1, y1, z1, x2, y2, z2);
  if (kfl::truthy(f.builtin("is_struct"_b, r))) return f.ret(!kfl::truthy(f.get(r, "is_hit"_v)));
  return f.ret(true);
}

// func_ai_state(): the controller's decision; a change restarts the count with the new period
KFL_LOCAL(scr_ai_init, scr_ai_init, decide) {
  kfl::Frame f(code, self, other, result);
  kfl::Value weapon = f["weapon"_v];
  kfl::Value has_weapon = !kfl::is_undefined(weapon);
  kfl::Value range_max = 1.0;
  kfl::Value range_min = 0.0;
  if (kfl::truthy(has_weapon)) {
    range_max = f.get(weapon, "attack_range_max"_v);
    range_min = f.get(weapon, "attack_range_min"_v);
  }
  kfl::Value ai = f["ai"_v];
  if (kfl::truthy(f.call_on(ai, "determine_state"_v, f["x"_v], f["y"_v], f["z"_v],
                                  has_weapon, range_max, range_min))) {
    kfl::Value state = f.get(ai, "state"_v);
    kfl::Value period = kfl::eq(state, kfl::enums::AIState::ATTACK) || kfl::eq(state, kfl::enums::AIState::EVADE) ? 24.0 : 128.0;
    f.builtin("time_source_reconfigure"_b, f["ts_ai_state"_v], period, 1.0, f["func_ai_state"_v],
              f.array(), -1.0, 1.0);
    f.builtin("time_source_start"_b, f["ts_ai_state"_v]);
  }
  return f.ret();
}

// scr_ai_init(can_attack = true, use_los = false)
KFL_SCRIPT(scr_ai_init, scr_ai_init) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  a.default_to(0, true);
  a.default_to(1, false);
  kfl::Value ai = f["ai"_v];
  f.call_on(ai, "set_sb_config_separation"_v, true, kfl::asset::obj_enemy_parent, 48.0, 1.0);
  kfl::Value facing;
  if (kfl::truthy(a[0])) {
    f.call_on(ai, "set_attack_function"_v, f.local_function(scr_ai_init_attack));
    facing = f.local_function(scr_ai_init_face_attacking);
  } else {
    facing = f.local_function(scr_ai_init_face);
  }
  f["ts_ai_step"_v] = f.builtin("time_source_create"_b, 1.0, 12.0, 1.0, facing, f.array(), -1.0);
  f.builtin("time_source_start"_b, f["ts_ai_step"_v]);
  if (kfl::truthy(a[1]) && kfl::truthy(f.get(ai, "can_pathfind"_v))) {
    f.call_on(f.get(ai, "targeting"_v), "set_los_check"_v, f.local_function(scr_ai_init_los_check));
  }
  f["func_ai_state"_v] = f.local_function(scr_ai_init_decide);
  f["ts_ai_state"_v] =
              f.builtin("time_source_create"_b, 1.0, 128.0, 1.0, f["func_ai_state"_v], f.array(), -1.0, 1.0);
  f.builtin("time_source_start"_b, f["ts_ai_state"_v]);
  return f.ret();
}

// scr_ai_cleanup()
KFL_SCRIPT(scr_ai_cleanup, scr_ai_init) {
  kfl::Frame f(code, self, other, result);
  f.builtin("time_source_destroy"_b, f["ts_ai_state"_v], true);
  f.builtin("time_source_destroy"_b, f["ts_ai_step"_v], true);
  f.call_on(f["ai"_v], "cleanup"_v);
  return f.ret();
}
