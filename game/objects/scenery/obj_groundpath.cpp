// The object "obj_groundpath": every frame of its sprite as a layer, stacked 1 apart.
#include "game/objects/scenery/SceneryModel.h"

KFL_DECLARE(kfl_Script_ZModelSpriteStack);

// Variable definitions: the unit z scale (xrotation stays the prop base's)
KFL_EVENT(kfl_Object_obj_groundpath_PreCreate_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f["image_zscale"_v] = 1.0;
}

// Create: the sprite stack
KFL_EVENT(kfl_Object_obj_groundpath_Create_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  kfl::Value matrix = Scenery_WorldMatrix(f);
  f["zmodel"_v] = f.make(kfl_Script_ZModelSpriteStack_code, f["sprite_index"_v], matrix,
                                 f["image_blend"_v], f["image_alpha"_v]);
}
