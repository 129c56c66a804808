// The object "obj_breakable_chunk": one piece of a broken sprite frame. It flies, spins and goes
// as the debris it descends from does, but lies flat and shows only the rectangle its creator
// cut out of the frame, each piece a little higher than the next so overlapping pieces do not
// fight for the same depth.
#include "game/generated/asset_ids.h"
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_scr_matrix_build);
KFL_DECLARE(kfl_Script_scr_matrix_reset);
KFL_DECLARE(kfl_Script_scr_draw_sprite_part_ext);

// Variable definitions: the debris', then lying flat
KFL_EVENT(kfl_Object_obj_breakable_chunk_PreCreate_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f["xrotation"_v] = 0.0;
}

// Create: the debris', then a whole starting turn and the piece's own small lift
KFL_EVENT(kfl_Object_obj_breakable_chunk_Create_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f["image_angle"_v] = f.builtin("irandom"_b, 359.0);
  f["zfight"_v] = 1.0 + f.builtin("random_range"_b, 0.001, 0.01);
}

// Draw: the piece flat in its plane at the chunk, through the world shader; the matrix and the
// shader reset afterwards
KFL_EVENT(kfl_Object_obj_breakable_chunk_Draw_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("matrix_set"_b, 2.0,
                  f.script(kfl_Script_scr_matrix_build, f["x"_v], f["y"_v],
                           f["z"_v] + f["zfight"_v], f["xrotation"_v],
                           f["yrotation"_v], f["image_angle"_v], f["image_xscale"_v],
                           f["image_yscale"_v], f["image_zscale"_v]));
  f.builtin("shader_set"_b, kfl::asset::sh_world);
  f.script(kfl_Script_scr_draw_sprite_part_ext, f["sprite_index"_v], f["image_index"_v],
           f["left"_v], f["top"_v], f["width"_v], f["height"_v], 0.0, 0.0,
           f["sprite_width"_v], f["sprite_height"_v], f["sprite_xoffset"_v],
           f["sprite_yoffset"_v], 1.0, 1.0, f["image_blend"_v], f["image_alpha"_v]);
  f.builtin("shader_reset"_b);
  f.script(kfl_Script_scr_matrix_reset);
}
