// The object "obj_lilyflower": a flat sprite stack at half height, lifted a little at random
// so that flowers on pads do not fight over the same depth.
#include "game/objects/scenery/SceneryModel.h"

KFL_DECLARE(kfl_Script_ZModelSpriteStack);

// Variable definitions: flat, half as tall
KFL_EVENT(kfl_Object_obj_lilyflower_PreCreate_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f["xrotation"_v] = 0.0;
  f["image_zscale"_v] = 0.5;
}

// Create: the lift, then the sprite stack
KFL_EVENT(kfl_Object_obj_lilyflower_Create_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f["z"_v] += f.builtin("random_range"_b, 0.001, 0.01);
  kfl::Value matrix = Scenery_WorldMatrix(f);
  f["zmodel"_v] = f.make(kfl_Script_ZModelSpriteStack_code, f["sprite_index"_v], matrix,
                                 f["image_blend"_v], f["image_alpha"_v]);
}
