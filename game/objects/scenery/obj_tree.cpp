// The object "obj_tree": a palm or other tree of one of five kinds, drawn at random unless the
// room fixes it, standing at its path-finding cell's corner as a thin tall cylinder. Its grid
// cell and cylinder take the snapped height before the static prop's Create raises its z.
#include "game/generated/asset_ids.h"
#include "game/objects/scenery/SceneryModel.h"

KFL_DECLARE(kfl_Script_ZModelBufferSprite);

// Variable definitions: the kind drawn in Create
KFL_EVENT(kfl_Object_obj_tree_PreCreate_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f["type"_v] = kfl::int64(5);
}

// Create: snap, obstacle, cylinder (unless the mesh came from the cache), kind, sprite and
// frame, the parents' Create, then the model with a frame of its own
KFL_EVENT(kfl_Object_obj_tree_Create_0) {
  kfl::EventFrame f(code, self, other);
  kfl::Value mp_controller = f.global("mp_controller"_v);
  kfl::Value cache_loaded = f.global("colmesh_cache_loaded"_v);
  kfl::Value colmesh = f.global("room_colmesh"_v);
  f["image_yscale"_v] = 1.34;
  Scenery_StandOnGrid(f, mp_controller, cache_loaded, colmesh, 8.0, 300.0);
  if (kfl::eq(f["type"_v], 5.0)) {
    f["type"_v] = f.builtin("irandom"_b, 4.0);
  }
  // the candidates drawn row by row (a call's arguments have no order of their own)
  kfl::Value row0 = f.builtin("choose"_b, kfl::asset::spr_tree_palm_tall, kfl::asset::spr_tree_palm_tall_b,
                               kfl::asset::spr_tree_palm_tall_c, kfl::asset::spr_tree_palm_tall_d,
                               kfl::asset::spr_tree_palm_tall_e);
  kfl::Value row1 = f.builtin("choose"_b, kfl::asset::spr_tree_palm_bent, kfl::asset::spr_tree_palm_bent_b,
                               kfl::asset::spr_tree_palm_bent_c);
  kfl::Value row2 = f.builtin("choose"_b, kfl::asset::spr_tree_palm_young, kfl::asset::spr_tree_palm_young_b);
  kfl::Value row3 = f.builtin("choose"_b, kfl::asset::spr_tree_broadleaf, kfl::asset::spr_tree_broadleaf_b);
  kfl::Value sprites = f.array(row0, row1, row2, row3, kfl::asset::spr_tree_dead);
  f["sprite_index"_v] = kfl::at(sprites, kfl::to_int(f["type"_v]));
  f["image_index"_v] =
              f.builtin("irandom_range"_b, 0.0, f.builtin("sprite_get_number"_b, f["sprite_index"_v]) - 1.0);
  f.builtin("event_inherited"_b);
  kfl::Value matrix = Scenery_WorldMatrix(f);
  f["zmodel"_v] = f.make(kfl_Script_ZModelBufferSprite_code, f["sprite_index"_v], kfl::undefined(),
                                 matrix, f["image_blend"_v], f["image_alpha"_v]);
}
