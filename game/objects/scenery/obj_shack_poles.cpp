// The object "obj_shack_poles": the shack's poles, frame 0 of its sprite standing upright.
#include "game/objects/scenery/SceneryModel.h"

KFL_DECLARE(kfl_Script_ZModelBufferSprite);

// Variable definitions: the upright xrotation stays
KFL_EVENT(kfl_Object_obj_shack_poles_PreCreate_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f["image_zscale"_v] = 1.0;
}

// Create: the upright sprite props' height, whatever the room gave, then the model of frame 0
KFL_EVENT(kfl_Object_obj_shack_poles_Create_0) {
  kfl::EventFrame f(code, self, other);
  f["image_yscale"_v] = 1.34;
  f.builtin("event_inherited"_b);
  kfl::Value matrix = Scenery_WorldMatrix(f);
  f["zmodel"_v] = f.make(kfl_Script_ZModelBufferSprite_code, f["sprite_index"_v], 0.0, matrix,
                                 f["image_blend"_v], f["image_alpha"_v]);
}
