// The object "obj_bush": a random frame of its sprite standing upright. It keeps the prop
// base's variable definitions.
#include "game/objects/scenery/SceneryModel.h"

KFL_DECLARE(kfl_Script_ZModelBufferSprite);

// Create: the upright sprite props' height, whatever the room gave, then the model of a random
// frame (the frame left undefined)
KFL_EVENT(kfl_Object_obj_bush_Create_0) {
  kfl::EventFrame f(code, self, other);
  f["image_yscale"_v] = 1.34;
  f.builtin("event_inherited"_b);
  kfl::Value matrix = Scenery_WorldMatrix(f);
  f["zmodel"_v] = f.make(kfl_Script_ZModelBufferSprite_code, f["sprite_index"_v], kfl::undefined(),
                                 matrix, f["image_blend"_v], f["image_alpha"_v]);
}
