// The object "obj_shack": the island's hut, assembled from five part instances around its own
// upright model, with one box over the whole hut that ignores the shack's turn.
#include "game/objects/scenery/SceneryModel.h"

KFL_DECLARE(kfl_Script_scr_create_prop);
KFL_DECLARE(kfl_Script_scr_create_prop_scaled);
KFL_DECLARE(kfl_Script_ColmeshBlock);
KFL_DECLARE(kfl_Script_ZModelBufferSprite);

// Variable definitions: upright, unscaled in depth
KFL_EVENT(kfl_Object_obj_shack_PreCreate_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f["image_zscale"_v] = 1.0;
}

// Create: the upright height, the parents' Create, the roof on top and the parts along y (the
// floor at scale 5), the model of frame 0, then the box (unless the mesh came from the cache)
KFL_EVENT(kfl_Object_obj_shack_Create_0) {
  kfl::EventFrame f(code, self, other);
  kfl::Value cache_loaded = f.global("colmesh_cache_loaded"_v);
  kfl::Value colmesh = f.global("room_colmesh"_v);
  f["image_yscale"_v] = 1.34;
  f.builtin("event_inherited"_b);
  kfl::Value roof_height = f["sprite_height"_v] + f.builtin("random_range"_b, 0.001, 0.01);
  f.script(kfl_Script_scr_create_prop, f["x"_v], f["y"_v], roof_height, 149.0, f["layer"_v]);
  f.script(kfl_Script_scr_create_prop, f["x"_v], f["y"_v] + 36.0, 0.0, 125.0,
                 f["layer"_v]);
  f.script(kfl_Script_scr_create_prop, f["x"_v], f["y"_v] + 22.0, 0.0, 124.0,
                 f["layer"_v]);
  f.script(kfl_Script_scr_create_prop_scaled, f["x"_v], f["y"_v] - 1.0, 0.0, 77.0,
                 f["layer"_v], 5.0, 5.0, kfl::undefined());
  f.script(kfl_Script_scr_create_prop, f["x"_v], f["y"_v] - 48.0, 0.0, 64.0,
                 f["layer"_v]);
  kfl::Value matrix = Scenery_WorldMatrix(f);
  f["zmodel"_v] = f.make(kfl_Script_ZModelBufferSprite_code, f["sprite_index"_v], 0.0, matrix,
                                 f["image_blend"_v], f["image_alpha"_v]);
  if (!kfl::truthy(cache_loaded)) {
    f.call_on(colmesh, "add_shape"_v,
                    f.make(kfl_Script_ColmeshBlock_code,
                           f.script(kfl_Script_scr_matrix_build, f["x"_v], f["y"_v],
                                    f["z"_v] - 2.0, 0.0, 0.0, 0.0, f["sprite_width"_v] * 0.5, 44.0,
                                    f["sprite_height"_v] + 20.0)));
  }
}
