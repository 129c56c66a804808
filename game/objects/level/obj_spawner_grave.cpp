// The object "obj_spawner_grave": the spawner of skeletons, up to four a request, 30 frames
// apart. A still model of its sprite's frame.
#include "game/generated/asset_ids.h"
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_scr_matrix_build);
KFL_DECLARE(kfl_Script_ZModelBufferSprite);

// Create: the spawner's, the still model, the skeletons and their number
KFL_EVENT(kfl_Object_obj_spawner_grave_Create_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f["zmodel"_v] =
        f.make(kfl_Script_ZModelBufferSprite_code, f["sprite_index"_v], f["image_index"_v],
               f.script(kfl_Script_scr_matrix_build, f["x"_v], f["y"_v], f["z"_v],
                        f["xrotation"_v], f["yrotation"_v], f["image_angle"_v],
                        f["image_xscale"_v], f["image_yscale"_v], f["image_zscale"_v]),
               f["image_blend"_v], f["image_alpha"_v]);
  f.call_on(f["zmodel"_v], "create_vertex_buffer"_v);
  f["enemy_spawn_type"_v] = kfl::asset::obj_skeleton;
  f["max_spawn_enemies_at_once"_v] = 4.0;
}
