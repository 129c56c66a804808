// The object "obj_shack_rug": the rug, lying flat on the shack floor.
#include "game/objects/scenery/SceneryModel.h"

KFL_DECLARE(kfl_Script_ZModelBufferSprite);

// Variable definitions: lying flat
KFL_EVENT(kfl_Object_obj_shack_rug_PreCreate_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f["image_zscale"_v] = 1.0;
  f["xrotation"_v] = 0.0;
}

// Create: the model of frame 0
KFL_EVENT(kfl_Object_obj_shack_rug_Create_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  kfl::Value matrix = Scenery_WorldMatrix(f);
  f["zmodel"_v] = f.make(kfl_Script_ZModelBufferSprite_code, f["sprite_index"_v], 0.0, matrix,
                                 f["image_blend"_v], f["image_alpha"_v]);
}
