// The object "obj_parrot": a flying enemy that goes after the player. A light flyer in a small
// capsule, steered twice a step by an AI that sees everywhere; in its "default" state it polls
// the ground under it, holds up to 32 above it while it moves (and wherever the ground lies at
// or below -1) and settles when it stands still, facing the way it flies. It shows one of two
// sprites in the 3D world, standing or flying, and draws only its blob shadow itself.
#include <limits>

#include "game/generated/asset_ids.h"
#include "game/scripts/foundation/enums.h"
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_MoverFlyer);
KFL_DECLARE(kfl_Script_ColmeshColliderCapsule);
KFL_DECLARE(kfl_Script_AIController);
KFL_DECLARE(kfl_Script_TargetInstance);
KFL_DECLARE(kfl_Script_scr_ai_init);
KFL_DECLARE(kfl_Script_ZModelSprite);
KFL_DECLARE(kfl_Script_scr_matrix_build);
KFL_DECLARE(kfl_Script_scr_is_between);

// "default" enter: the collider keeps its ground height up to date
KFL_EVENT_ANON(obj_parrot, Create_0, default_enter, 1) {
  kfl::Frame f(code, self, other, result);
  f.call_on(f["collider"_v], "start_polling_for_z_ground"_v, f.global("room_colmesh"_v));
  return f.ret();
}

// "default" step: moving, or over ground at or below -1, it flies and faces the way it goes;
// standing still it settles
KFL_EVENT_ANON(obj_parrot, Create_0, default_step, 2) {
  kfl::Frame f(code, self, other, result);
  kfl::Value z_ground = f.get(f["collider"_v], "z_ground"_v);
  if (kfl::truthy(f.get(f["mover"_v], "is_moving"_v)) || kfl::le(z_ground, -1.0)) {
    f.call_on(f["mover"_v], "fly"_v, z_ground);
    if (kfl::truthy(f.script(kfl_Script_scr_is_between, f["direction"_v], 90.0, 270.0))) {
      f["image_xscale"_v] = -1.0;
    } else {
      f["image_xscale"_v] = 1.0;
    }
  } else {
    f.call_on(f["mover"_v], "descend"_v);
  }
  return f.ret();
}

// "default" leave: the ground poll stops
KFL_EVENT_ANON(obj_parrot, Create_0, default_leave, 3) {
  kfl::Frame f(code, self, other, result);
  f.call_on(f["collider"_v], "stop_polling_for_z_ground"_v);
  return f.ret();
}

// Create: the enemy's, the flyer, the capsule, the AI with the first player as its target (none
// is an error), the AI's time sources, the sprite model in the render queue, and "default"
KFL_EVENT(kfl_Object_obj_parrot_Create_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f["mover"_v] = f.make(kfl_Script_MoverFlyer_code, 0.2, 0.0, 0.15, 0.7, 0.9, 0.8, 1.25, 4.0, 1.0, 32.0);
  f["collider"_v] = f.make(kfl_Script_ColmeshColliderCapsule_code, f["x"_v], f["y"_v],
                                   f["z"_v], 0.0, 0.0, 1.0, 4.0, 4.0);
  f["ai"_v] = f.make(kfl_Script_AIController_code, std::numeric_limits<double>::infinity(), true, false);
  kfl::Value player = f.builtin("instance_find"_b, kfl::asset::obj_player, 0.0);
  if (!kfl::truthy(f.builtin("instance_exists"_b, player))) {
    kfl::throw_value("ERROR obj_parrot: No player found to target"_s);
  }
  f.call_on(f["ai"_v], "set_target"_v, f.make(kfl_Script_TargetInstance_code, player, false, false, true, kfl::enums::TargetIntention::FOLLOW));
  f.script(kfl_Script_scr_ai_init);
  f["zmodel"_v] =
        f.make(kfl_Script_ZModelSprite_code, f["sprite_index"_v], f["image_index"_v],
               f.script(kfl_Script_scr_matrix_build, f["x"_v], f["y"_v], f["z"_v],
                        f["xrotation"_v], f["yrotation"_v], f["image_angle"_v],
                        f["image_xscale"_v], f["image_yscale"_v], f["image_zscale"_v]),
               f["image_blend"_v], f["image_alpha"_v]);
  f.call_on(f.global("renderer"_v), "model_add"_v, f["zmodel"_v]);
  f.call_on(f["states"_v], "set_state_enter"_v, "default"_s, f.local_function(obj_parrot_Create_0_default_enter));
  f.call_on(f["states"_v], "set_state_step"_v, "default"_s, f.local_function(obj_parrot_Create_0_default_step));
  f.call_on(f["states"_v], "set_state_leave"_v, "default"_s, f.local_function(obj_parrot_Create_0_default_leave));
  f.call_on(f["states"_v], "set_state"_v, "default"_s);
}

// Step: the AI's steering into the flyer, the enemy's Step (which steers once more), the sprite
// for standing or flying, the model placed where the parrot is
KFL_EVENT(kfl_Object_obj_parrot_Step_0) {
  kfl::EventFrame f(code, self, other);
  f.call_on(f["mover"_v], "add_move_vector"_v,
            f.call_on(f["ai"_v], "steer"_v, f["x"_v], f["y"_v], f["z"_v]));
  f.builtin("event_inherited"_b);
  if (kfl::truthy(f.get(f["collider"_v], "is_on_ground"_v))) {
    f["sprite_index"_v] = kfl::asset::spr_parrot_ground;
  } else {
    f["sprite_index"_v] = kfl::asset::spr_parrot_air;
  }
  f.call_on(f["zmodel"_v], "set_sprite"_v, f["sprite_index"_v], f["image_index"_v]);
  f.call_on(f["zmodel"_v], "set"_v, f["x"_v], f["y"_v], f["z"_v],
            f["xrotation"_v], f["yrotation"_v], f["image_angle"_v],
            f["image_xscale"_v], f["image_yscale"_v], f["image_zscale"_v]);
}

// Draw: the blob shadow alone; the renderer draws the model from its queue
KFL_EVENT(kfl_Object_obj_parrot_Draw_0) {
  kfl::EventFrame f(code, self, other);
  f.call_on(f["shadow"_v], "draw"_v, f["x"_v], f["y"_v], f["z"_v]);
}

// Clean Up: the enemy's
KFL_EVENT(kfl_Object_obj_parrot_CleanUp_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
}
