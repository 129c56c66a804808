// The object "obj_cannonball_bomb": the player's bomb. Its sprite's animation is its fuse: one
// pass, with small flames streaming from the fuse, and it explodes where it is. It hurts what it
// touches on the way and flies on.
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_ZModelSprite);
KFL_DECLARE(kfl_Script_scr_matrix_build);
KFL_DECLARE(kfl_Script_Mover);
KFL_DECLARE(kfl_Script_SpartEmitter);
KFL_DECLARE(kfl_Script_scr_create_explosion);

// Variable definitions: the base's, then it survives its hits
KFL_EVENT(kfl_Object_obj_cannonball_bomb_PreCreate_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f["is_destroyed_on_hit"_v] = false;
}

// Create: the base's, the queued sprite model, the animation at its speed, the mover, the top of
// the sprite, the fuse's flames
KFL_EVENT(kfl_Object_obj_cannonball_bomb_Create_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f["zmodel"_v] =
        f.make(kfl_Script_ZModelSprite_code, f["sprite_index"_v], f["image_index"_v],
               f.script(kfl_Script_scr_matrix_build, f["x"_v], f["y"_v], f["z"_v],
                        f["xrotation"_v], f["yrotation"_v], f["image_angle"_v],
                        f["image_xscale"_v], f["image_yscale"_v], f["image_zscale"_v]),
               f["image_blend"_v], f["image_alpha"_v]);
  f.call_on(f.global("renderer"_v), "model_add"_v, f["zmodel"_v]);
  f["image_speed"_v] = 1.0;
  f["mover"_v] = f.make(kfl_Script_Mover_code, 0.015, 0.0, 1.0, 1.0, 0.99, 0.6, 1.0, 1.0, 5.0);
  f["sprite_top"_v] = f["z"_v] + f["sprite_height"_v];
  f["pe_fire"_v] =
        f.make(kfl_Script_SpartEmitter_code, f.call_on(f.global("spart_controller"_v), "get_system"_v, "fire"_s));
  kfl::Value pt = f.call_on(f.global("spart_controller"_v), "get_parttype"_v, "flames_small"_s);
  f.call_on(f["pe_fire"_v], "set_region"_v,
                  f.builtin("matrix_build"_b, f["x"_v], f["y"_v] - 7.0, f["sprite_top"_v],
                            0.0, 0.0, 0.0, 1.0, 1.0, 1.0),
                  2.0, 2.0, 1.0, 2.0, 1.0);
  f.call_on(f["pe_fire"_v], "stream"_v, pt, 32.0);
  f.call_on(f["pe_fire"_v], "set_dynamic"_v, true);
}

// Step: the base's, then the model shows the current frame and the flames follow the fuse
KFL_EVENT(kfl_Object_obj_cannonball_bomb_Step_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f.call_on(f["zmodel"_v], "set_sprite"_v, f["sprite_index"_v], f["image_index"_v]);
  f.call_on(f["pe_fire"_v], "set_position"_v, f["x"_v] - 4.0, f["y"_v] + 1.0,
                  f["z"_v] + f.builtin("sprite_get_height"_b, f["sprite_index"_v]) + 4.0);
}

// Animation End: the fuse has burnt down
KFL_EVENT(kfl_Object_obj_cannonball_bomb_Other_7) {
  kfl::EventFrame f(code, self, other);
  f.script(kfl_Script_scr_create_explosion, f["x"_v], f["y"_v], f["z"_v]);
  f.builtin("instance_destroy"_b);
}

// Destroy: the inherited one (the model out of the queue), then the flames stopped at once
KFL_EVENT(kfl_Object_obj_cannonball_bomb_Destroy_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f.call_on(f["pe_fire"_v], "retire"_v, true);
}
