// The object "obj_projectile_parent": the base of every shot. A shot lives a number of steps,
// flies through its capsule collider (pushed out of solid shapes, never stopped by them), and
// carries a trigger capsule in the collision world: whoever touches it calls the hit function,
// which hurts the toucher by the shot's damage type. It draws a blob shadow, and a second pass
// of its model where nearer geometry hides it.
#include "game/generated/asset_ids.h"
#include "game/scripts/foundation/enums.h"
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_ColmeshColliderCapsule);
KFL_DECLARE(kfl_Script_scr_prop_actor_movable_move_collider);
KFL_DECLARE(kfl_Script_Vector3);

// Variable definitions: the movable actor's, then the shot's own six
KFL_EVENT(kfl_Object_obj_projectile_parent_PreCreate_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f["knockback"_v] = 5.0;
  f["is_destroyed_on_hit"_v] = true;
  f["bonus_damage"_v] = 0.0;
  f["time_to_live"_v] = 720.0;
  f["radius"_v] = 8.0;
  f["damage_type"_v] = kfl::int64(1);
}

// get_debug_text(): the rounded position, the direction to one decimal, the mover's text
KFL_EVENT_FUNCTION(obj_projectile_parent, Create_0, get_debug_text) {
  kfl::Frame f(code, self, other, result);
  kfl::Value text = ""_s;
  text += "\nPosition: "_s +
                f.call_on(f.make(kfl_Script_Vector3_code, f["x"_v], f["y"_v], f["z"_v]),
                          "to_string"_v, true);
  text += "\nDirection: "_s +
                f.builtin("string"_b, f.builtin("round"_b, f["direction"_v] * 10.0) * 0.1);
  text += f.call_on(f["mover"_v], "get_debug_text"_v);
  return f.ret(text);
}

// The hit (the touching instance): it is hurt by the shot's type and bonus; a hurt toucher
// ends a shot that is destroyed on hit. A gone toucher is passed over
KFL_EVENT_ANON(obj_projectile_parent, Create_0, hit, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  if (!kfl::truthy(f.builtin("instance_exists"_b, a[0]))) return f.ret();
  kfl::Value hurt = f.call_on(a[0], "actor_take_damage_type"_v, f["damage_type"_v], f["bonus_damage"_v]);
  if (kfl::truthy(hurt) && kfl::truthy(f["is_destroyed_on_hit"_v])) f.builtin("instance_destroy"_b);
  return f.ret();
}

// Create: the movable actor's, the lifetime's alarm when it is finite and positive, the debug
// text, the capsule with its trigger at the creator's position
KFL_EVENT(kfl_Object_obj_projectile_parent_Create_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  if (kfl::gt(f["time_to_live"_v], 0.0) &&
            !kfl::truthy(f.builtin("is_infinity"_b, f["time_to_live"_v]))) {
    f.set_elem(self, "alarm"_v, 0, f["time_to_live"_v]);
  }
  f["get_debug_text"_v] = f.local_function(obj_projectile_parent_Create_0_get_debug_text);
  f["collider"_v] =
              f.make(kfl_Script_ColmeshColliderCapsule_code, f["x"_v], f["y"_v], f["z"_v],
                     0.0, 0.0, 1.0, f["radius"_v], f["radius"_v] * 2.0, 0.0, kfl::undefined(),
                     kfl::undefined(), f.local_function(obj_projectile_parent_Create_0_hit));
}

// Alarm 0: the lifetime is over
KFL_EVENT(kfl_Object_obj_projectile_parent_Alarm_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("instance_destroy"_b);
}

// Step: the machines, the move through the collider with the touched triggers run, the model
// placed
KFL_EVENT(kfl_Object_obj_projectile_parent_Step_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f.script(kfl_Script_scr_prop_actor_movable_move_collider, true);
  f.call_on(f["zmodel"_v], "set"_v, f["x"_v], f["y"_v], f["z"_v],
            f["xrotation"_v], f["yrotation"_v], f["image_angle"_v],
            f["image_xscale"_v], f["image_yscale"_v], f["image_zscale"_v]);
}

// Draw: the shadow alone
KFL_EVENT(kfl_Object_obj_projectile_parent_Draw_0) {
  kfl::EventFrame f(code, self, other);
  f.call_on(f["shadow"_v], "draw"_v, f["x"_v], f["y"_v], f["z"_v]);
}

// Draw End: the model again through the silhouette shader where it lies behind what is drawn,
// then the depth test, fog and shader as the scene expects them
KFL_EVENT(kfl_Object_obj_projectile_parent_Draw_73) {
  kfl::EventFrame f(code, self, other);
  f.builtin("shader_set"_b, kfl::asset::sh_silhouette);
  f.builtin("gpu_set_zfunc"_b, kfl::enums::cmpfunc_greater);
  f.call_on(f["zmodel"_v], "draw"_v);
  f.builtin("gpu_set_zfunc"_b, kfl::enums::cmpfunc_lessequal);
  f.builtin("gpu_set_fog"_b, false, 0.0, 0.0, 0.0);
  f.builtin("shader_reset"_b);
}

// Clean Up: the movable actor's, then the collider's, which takes its trigger out of the world
KFL_EVENT(kfl_Object_obj_projectile_parent_CleanUp_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f.call_on(f["collider"_v], "cleanup"_v);
}
