// The object "obj_spawner_parent": the base of the night's enemy spawners. A spawner stands on
// its grid cell as an obstacle and in the collision world as a solid trigger box, takes two hits
// of cannonballs or one explosion, releases enemies of its child's kind beside itself when the
// spawn controller asks, then cools down; dead, it shrinks away and takes cell and box with it.
#include "game/generated/asset_ids.h"
#include "game/scripts/foundation/enums.h"
#include "game/support/kfl.h"
#include "script/ScriptException.h"

KFL_DECLARE(kfl_Script_scr_align_to_grid);
KFL_DECLARE(kfl_Script_scr_matrix_build);
KFL_DECLARE(kfl_Script_ColmeshBlock);
KFL_DECLARE(kfl_Script_HealthConfig);
KFL_DECLARE(kfl_Script_scr_create_prop);
KFL_DECLARE(kfl_Script_scr_do_later);

// The trigger callback (touching): tells the touching actor's own trigger that it met this
// spawner; anything missing on the way is dropped
KFL_EVENT_ANON(obj_spawner_parent, Create_0, on_touch, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Try t;
  try {
    kfl::Value collider = f.get(a[0], "collider"_v);
    kfl::Value shape = f.get(collider, "trigger_shape"_v);
    f.call(f.get(shape, "col_func"_v), f["id"_v]);
  } catch (const ZQKFLException& ex) {
    t.caught(ex);
  }
  return f.ret();
}

// The "dead" state's enter: the shrink-away
KFL_EVENT_ANON(obj_spawner_parent, Create_0, dead_enter, 2) {
  kfl::Frame f(code, self, other, result);
  f.call_on(f["scaler"_v], "disappear"_v);
  return f.ret();
}

// The "dead" state's step: gone once shrunk
KFL_EVENT_ANON(obj_spawner_parent, Create_0, dead_step, 3) {
  kfl::Frame f(code, self, other, result);
  if (kfl::truthy(f.call_on(f["scaler"_v], "is_disappeared"_v))) {
    f.builtin("instance_destroy"_b, f["id"_v]);
  }
  return f.ret();
}

// release(w, h): one enemy at a corner of the rectangle around the spawner, read now
KFL_EVENT_ANON(obj_spawner_parent, Create_0, release, 4) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f.script(kfl_Script_scr_create_prop, f["x"_v] + f.builtin("choose"_b, -a[0], a[0]),
                 f["y"_v] + f.builtin("choose"_b, -a[1], a[1]), f["z"_v],
                 f["enemy_spawn_type"_v]);
  return f.ret();
}

// try_spawn_enemies(num): the count granted, 0 while cooling down; more than one come through a
// delayed call, whose source the Clean Up ends so that no release outlives the spawner
KFL_EVENT_FUNCTION(obj_spawner_parent, Create_0, try_spawn_enemies) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  if (kfl::truthy(f["is_spawn_cooldown_active"_v])) return f.ret(0.0);
  kfl::Value w = f.builtin("sprite_get_width"_b, f["sprite_index"_v]) + 1.0;
  kfl::Value h = f.builtin("sprite_get_height"_b, f["sprite_index"_v]) + 1.0;
  kfl::Value count = f.builtin("clamp"_b, a[0], 0.0, f["max_spawn_enemies_at_once"_v]);
  kfl::Value release = f.local_function(obj_spawner_parent_Create_0_release);
  if (kfl::gt(count, 1.0)) {
    f["spawn_later"_v] =
          f.script(kfl_Script_scr_do_later, f["spawn_delay_frames"_v], 1.0, f.array(w, h), count, release);
  } else {
    f.call(release, w, h);
  }
  f["is_spawn_cooldown_active"_v] = true;
  f.set_elem(self, "alarm"_v, 0, 240.0);
  return f.ret(count);
}

// Create: the prop actor's, the grid cell, the box, the health, the sounds, the "dead" state and
// the spawn settings
KFL_EVENT(kfl_Object_obj_spawner_parent_Create_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f.script(kfl_Script_scr_align_to_grid);
  f.call_on(f.global("mp_controller"_v), "add_obstacle_at_position"_v, f["x"_v], f["y"_v],
            f["z"_v], false);
  f["colmesh_shape"_v] =
              f.make(kfl_Script_ColmeshBlock_code,
                     f.script(kfl_Script_scr_matrix_build, f.builtin("round"_b, f["x"_v]),
                              f.builtin("round"_b, f["y"_v]), f.builtin("round"_b, f["z"_v] - 2.0),
                              0.0, 0.0, 0.0,
                              f.builtin("max"_b, f.builtin("ceil"_b, f["sprite_width"_v] * 0.5), 10.0), 4.0,
                              f.builtin("max"_b, 32.0, f["sprite_height"_v] + 2.0)));
  f.call_on(f.global("room_colmesh"_v), "add_shape"_v, f["colmesh_shape"_v], true, false, true, false,
            kfl::undefined(), f.local_function(obj_spawner_parent_Create_0_on_touch));
  f["hp"_v] = f.make(kfl_Script_HealthConfig_code, 2.0, 2.0);
  f.call_on(f["hp"_v], "set_damage_for_type"_v, 0.0, 3.0);
  f.call_on(f["hp"_v], "set_damage_for_type"_v, 1.0, 1.0);
  f.call_on(f["hp"_v], "set_damage_for_type"_v, 2.0, 0.0);
  f.call_on(f["sounds"_v], "add_sounds"_v, 1.0, kfl::asset::snd_spawner_hit);
  f.call_on(f["sounds"_v], "add_sounds"_v, 2.0, kfl::asset::snd_spawner_hit);
  f.call_on(f["states"_v], "add_state"_v, "dead"_s, f.local_function(obj_spawner_parent_Create_0_dead_enter),
            f.local_function(obj_spawner_parent_Create_0_dead_step));
  f["is_spawn_cooldown_active"_v] = false;
  f["spawn_delay_frames"_v] = 30.0;
  f["enemy_spawn_type"_v] = kfl::enums::noone;
  f["max_spawn_enemies_at_once"_v] = 1.0;
  f["spawn_later"_v] = -1.0;
  f["try_spawn_enemies"_v] = f.local_function(obj_spawner_parent_Create_0_try_spawn_enemies);
}

// Alarm 0: the cool-down is over
KFL_EVENT(kfl_Object_obj_spawner_parent_Alarm_0) {
  kfl::EventFrame f(code, self, other);
  f["is_spawn_cooldown_active"_v] = false;
}

// Draw: the model, flashing while the hit's invincibility lasts
KFL_EVENT(kfl_Object_obj_spawner_parent_Draw_0) {
  kfl::EventFrame f(code, self, other);
  if (kfl::truthy(f.call_on(f["hp"_v], "is_invincible"_v))) {
    f.builtin("shader_set"_b, kfl::asset::sh_hit_flash);
  } else {
    f.builtin("shader_set"_b, kfl::asset::sh_world);
  }
  f.call_on(f["zmodel"_v], "draw"_v);
  f.builtin("shader_reset"_b);
}

// Destroy: the prop actor's, then the cell and the box
KFL_EVENT(kfl_Object_obj_spawner_parent_Destroy_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f.call_on(f.global("mp_controller"_v), "remove_obstacle_at_position"_v, f["x"_v], f["y"_v],
            f["z"_v]);
  f.call_on(f.global("room_colmesh"_v), "remove_shape"_v, f["colmesh_shape"_v]);
}

// Clean Up: the prop actor's, the health, and releases still pending
KFL_EVENT(kfl_Object_obj_spawner_parent_CleanUp_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f.call_on(f["hp"_v], "cleanup"_v);
  // ruling 32.2: releases do not outlive their spawner
  if (kfl::truthy(f.builtin("time_source_exists"_b, f["spawn_later"_v]))) {
    f.builtin("time_source_destroy"_b, f["spawn_later"_v]);
  }
}
