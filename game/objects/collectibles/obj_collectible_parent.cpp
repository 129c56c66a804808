// The object "obj_collectible_parent": the base of every pickup. It slides under its own mover
// against the room's collision mesh, bobs while it rests, and after a short cooldown is pulled
// towards the nearest instance of its target and collected by it; its children choose the
// target and the reward. A pickup nobody collects goes at the end of its lifetime, but only
// while the camera does not see it.
#include "game/generated/asset_ids.h"
#include "game/scripts/foundation/enums.h"
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_Mover);
KFL_DECLARE(kfl_Script_ColmeshColliderCapsule);
KFL_DECLARE(kfl_Script_scr_prop_actor_movable_move_collider);
KFL_DECLARE(kfl_Script_scr_float_up_and_down_alt);
KFL_DECLARE(kfl_Script_scr_play_sound_at);

// Variable definitions: the movable actor's, then the lifetime that Create varies
KFL_EVENT(kfl_Object_obj_collectible_parent_PreCreate_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f["destroy_time"_v] = 480.0;
}

// function() { is_pickup_cooldown_complete = true; }: the cooldown's end
KFL_EVENT_ANON(obj_collectible_parent, Create_0, cooldown_complete, 1) {
  kfl::Frame f(code, self, other, result);
  f["is_pickup_cooldown_complete"_v] = true;
  return f.ret();
}

// collect_child(collector): the reward hook every child replaces
KFL_EVENT_FUNCTION(obj_collectible_parent, Create_0, collect_child) {
  kfl::Frame f(code, self, other, result);
  f.builtin("show_debug_message"_b, "WARN "_s + f.builtin("object_get_name"_b, f["object_index"_v]) +
                                        ".collect_child: Method not overwritten by child object"_s);
  return f.ret();
}

// collect(collector): a sparkle at the collector, the sound at the pickup, the reward, and the
// pickup goes
KFL_EVENT_FUNCTION(obj_collectible_parent, Create_0, collect) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  for (kfl::With w(f, a[0]); w.next();) {
    kfl::Value pt = f.call_on(f.global("spart_controller"_v), "get_parttype"_v, "sparkle"_s);
    f.call_on(f["pe_entity"_v], "set_position"_v, f["x"_v], f["y"_v], f["z"_v]);
    f.call_on(f["pe_entity"_v], "burst_sparticles"_v, pt, f.builtin("irandom_range"_b, 2.0, 3.0));
  }
  f.script(kfl_Script_scr_play_sound_at, f["sound_pickup"_v], f["x"_v], f["y"_v],
           f["z"_v]);
  f.call_on(self, "collect_child"_v, a[0]);
  f.builtin("instance_destroy"_b);
  return f.ret();
}

// Create: the defaults, the varied lifetime and its alarm, the mover, the capsule fitted to the
// sprite, the cooldown's delayed call and the two methods
KFL_EVENT(kfl_Object_obj_collectible_parent_Create_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f["sound_pickup"_v] = kfl::asset::snd_pickup;
  f["target"_v] = kfl::enums::noone;
  f["pick_up_distance"_v] = 14.0;
  f["move_distance"_v] = 22.0;
  f["is_pickup_cooldown_complete"_v] = false;
  f["can_destroy_in_view"_v] = false;
  f["z_float"_v] = 0.0;
  f["destroy_time"_v] =
              f.builtin("round"_b, f["destroy_time"_v] * f.builtin("random_range"_b, 0.95, 1.05));
  f["zfight"_v] = f.builtin("random_range"_b, 0.001, 0.01);
  if (!kfl::truthy(f.builtin("is_infinity"_b, f["destroy_time"_v])) &&
            kfl::gt(f["destroy_time"_v], 0.0)) {
    f.set_elem(self, "alarm"_v, 0, f["destroy_time"_v]);
  }
  f["mover"_v] = f.make(kfl_Script_Mover_code, 0.55, 0.0, 1.0, 0.9, 0.9, 0.65, 2.0, 3.0, 4.0);
  f["collider"_v] =
              f.make(kfl_Script_ColmeshColliderCapsule_code, f["x"_v], f["y"_v], f["z"_v],
                     0.0, 0.0, 1.0,
                     f.builtin("max"_b,
                               f.builtin("ceil"_b, f.builtin("sprite_get_width"_b, f["sprite_index"_v]) * 0.5) +
                                   1.0,
                               8.0),
                     f.builtin("max"_b, f.builtin("sprite_get_height"_b, f["sprite_index"_v]), 8.0), 0.0, 0.0);
  f.builtin("call_later"_b, 20.0, 1.0, f.local_function(obj_collectible_parent_Create_0_cooldown_complete), false);
  f["collect_child"_v] = f.local_function(obj_collectible_parent_Create_0_collect_child);
  f["collect"_v] = f.local_function(obj_collectible_parent_Create_0_collect);
}

// Step: the movable actor's, the move through the mesh, the bob while resting, then the pull
// towards and the collection by the nearest target instance once the cooldown is over
KFL_EVENT(kfl_Object_obj_collectible_parent_Step_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f.script(kfl_Script_scr_prop_actor_movable_move_collider, false);
  if (kfl::truthy(f.get(f["collider"_v], "is_on_ground"_v))) {
    f["z_float"_v] = f["zfight"_v] + f.script(kfl_Script_scr_float_up_and_down_alt, 0.1, 4.0);
  }
  if (kfl::truthy(f["is_pickup_cooldown_complete"_v])) {
    kfl::Value inst = f.builtin("instance_nearest"_b, f["x"_v], f["y"_v], f["target"_v]);
    if (kfl::truthy(f.builtin("instance_exists"_b, inst))) {
      kfl::Value d = f.builtin("point_distance"_b, f["x"_v], f["y"_v], f.get(inst, "x"_v),
                               f.get(inst, "y"_v));
      if (kfl::le(d, f["pick_up_distance"_v])) {
        f.call_on(self, "collect"_v, inst);
      } else if (kfl::le(d, f["move_distance"_v])) {
        f.call_on(f["mover"_v], "add_move"_v, 1.0,
                  f.builtin("point_direction"_b, f["x"_v], f["y"_v], f.get(inst, "x"_v),
                            f.get(inst, "y"_v)));
      }
    }
  }
}

// Draw: the blob shadow only; the model is the render queue's
KFL_EVENT(kfl_Object_obj_collectible_parent_Draw_0) {
  kfl::EventFrame f(code, self, other);
  f.call_on(f["shadow"_v], "draw"_v, f["x"_v], f["y"_v], f["z"_v]);
}

// Alarm 0: the lifetime is over; a pickup the camera sees stays for good
KFL_EVENT(kfl_Object_obj_collectible_parent_Alarm_0) {
  kfl::EventFrame f(code, self, other);
  if (kfl::truthy(f["can_destroy_in_view"_v])) {
    f.builtin("instance_destroy"_b);
  } else if (!kfl::truthy(f.call_on(f.global("camera"_v), "is_in_view"_v, f["x"_v], f["y"_v],
                                    f["z"_v]))) {
    f.builtin("instance_destroy"_b);
  }
}

// Clean Up: the movable actor's, then the collider's
KFL_EVENT(kfl_Object_obj_collectible_parent_CleanUp_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f.call_on(f["collider"_v], "cleanup"_v);
}
