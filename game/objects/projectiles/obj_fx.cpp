// The object "obj_fx": a sprite animation played once, upright in the world, gone when it has
// played through; the creator's function is called as it goes.
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_scr_draw_sprite_3d);

// Create: a taller quad from the first frame at the sprite's speed, nudged off the plane of
// any other effect made at the same point
KFL_EVENT(kfl_Object_obj_fx_Create_0) {
  kfl::EventFrame f(code, self, other);
  f["image_yscale"_v] = 1.34;
  f["image_index"_v] = 0.0;
  f["image_speed"_v] = 1.0;
  f["y"_v] += f.builtin("random_range"_b, 0.001, 0.01);
}

// Animation End: played through
KFL_EVENT(kfl_Object_obj_fx_Other_7) {
  kfl::EventFrame f(code, self, other);
  f.builtin("instance_destroy"_b);
}

// Destroy: the creator's function, when it gave one
KFL_EVENT(kfl_Object_obj_fx_Destroy_0) {
  kfl::EventFrame f(code, self, other);
  if (!kfl::is_undefined(f["func_callback"_v])) f.call(f["func_callback"_v]);
}

// Draw: the current frame as an upright quad at the anchor
KFL_EVENT(kfl_Object_obj_fx_Draw_0) {
  kfl::EventFrame f(code, self, other);
  f.script(kfl_Script_scr_draw_sprite_3d, f["sprite_index"_v], f["image_index"_v], f["x"_v],
           f["y"_v], f["z"_v], f["image_xscale"_v], f["image_yscale"_v], 1.0,
           f["image_blend"_v], f["image_alpha"_v]);
}
