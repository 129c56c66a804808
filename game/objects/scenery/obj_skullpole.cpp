// The object "obj_skullpole": a skull on a pole at its path-finding cell's corner, solid only
// up to 32 units. Unlike the tree it takes its layer's height before it snaps.
#include "game/objects/scenery/SceneryModel.h"

KFL_DECLARE(kfl_Script_ZModelBufferSprite);

// Create: the upright height, the parents' Create, snap, obstacle, cylinder (unless the mesh
// came from the cache), then the model with a frame of its own
KFL_EVENT(kfl_Object_obj_skullpole_Create_0) {
  kfl::EventFrame f(code, self, other);
  kfl::Value mp_controller = f.global("mp_controller"_v);
  kfl::Value cache_loaded = f.global("colmesh_cache_loaded"_v);
  kfl::Value colmesh = f.global("room_colmesh"_v);
  f["image_yscale"_v] = 1.34;
  f.builtin("event_inherited"_b);
  Scenery_StandOnGrid(f, mp_controller, cache_loaded, colmesh, 2.0, 32.0);
  kfl::Value matrix = Scenery_WorldMatrix(f);
  f["zmodel"_v] = f.make(kfl_Script_ZModelBufferSprite_code, f["sprite_index"_v], kfl::undefined(),
                                 matrix, f["image_blend"_v], f["image_alpha"_v]);
}
