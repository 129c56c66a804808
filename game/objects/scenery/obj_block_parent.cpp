// The object "obj_block_parent": a cliff or dock block on the room's 16-unit grid. Its model is
// the sprite stack of its own sprite under the instance's full transform; its collision comes
// from its block type and grid cell alone, so a turned or scaled block keeps its type's shape.
#include "game/objects/scenery/SceneryModel.h"

KFL_DECLARE(kfl_Script_ZModelSpriteStack);

// Variable definitions: a full cube by default, lying flat
KFL_EVENT(kfl_Object_obj_block_parent_PreCreate_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f["block_type"_v] = kfl::int64(9);
  f["image_zscale"_v] = 1.0;
  f["xrotation"_v] = 0.0;
}

// Create: the model, the type's shape unless the mesh came from the cache, then the grid cell
KFL_EVENT(kfl_Object_obj_block_parent_Create_0) {
  kfl::EventFrame f(code, self, other);
  kfl::Value cache_loaded = f.global("colmesh_cache_loaded"_v);
  kfl::Value block_manager = f.global("block_manager"_v);
  kfl::Value colmesh = f.global("room_colmesh"_v);
  kfl::Value mp_controller = f.global("mp_controller"_v);
  f.builtin("event_inherited"_b);
  kfl::Value matrix = Scenery_WorldMatrix(f);
  f["zmodel"_v] = f.make(kfl_Script_ZModelSpriteStack_code, f["sprite_index"_v], matrix,
                                 f["image_blend"_v], f["image_alpha"_v]);
  if (!kfl::truthy(cache_loaded)) {
    f.call_on(block_manager, "add_colmesh_block"_v, colmesh, f["block_type"_v], f["x"_v],
              f["y"_v], f["z"_v]);
  }
  if (kfl::truthy(f["is_obstacle"_v])) {
    f.call_on(mp_controller, "add_obstacle_at_position"_v, f["x"_v], f["y"_v], f["z"_v]);
  }
}
