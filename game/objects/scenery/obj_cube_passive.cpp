// The object "obj_cube_passive": a white textured block of edge 16 whose placement is its
// lower corner, so the block's centre is half an edge off in every axis.
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_scr_matrix_build);
KFL_DECLARE(kfl_Script_ZModelBlockTextured);

// Variable definitions: flat (the block is built along the world axes)
KFL_EVENT(kfl_Object_obj_cube_passive_PreCreate_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f["image_zscale"_v] = 1.0;
  f["xrotation"_v] = 0.0;
}

// Create: the block, always white, with the instance's alpha
KFL_EVENT(kfl_Object_obj_cube_passive_Create_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  kfl::Value matrix = f.script(kfl_Script_scr_matrix_build, f["x"_v] - 8.0, f["y"_v] - 8.0,
                                     f["z"_v] + 8.0, f["xrotation"_v], f["yrotation"_v],
                                     f["image_angle"_v], f["image_xscale"_v],
                                     f["image_yscale"_v], f["image_zscale"_v]);
  f["zmodel"_v] = f.make(kfl_Script_ZModelBlockTextured_code, f["sprite_index"_v], 0.0, 16.0, 16.0,
                                 16.0, matrix, 16777215.0, f["image_alpha"_v]);
}
