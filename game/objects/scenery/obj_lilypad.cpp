// The object "obj_lilypad": a random frame of its sprite floating flat, each pad turned a
// quarter turn at random and tinted a little off its colour; it sits just above the water.
#include "game/objects/scenery/SceneryModel.h"

KFL_DECLARE(kfl_Script_ZModelBufferSprite);
KFL_DECLARE(kfl_Script_scr_colour_random_offset);

// Variable definitions: lying flat
KFL_EVENT(kfl_Object_obj_lilypad_PreCreate_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f["xrotation"_v] = 0.0;
}

// Create: the tint, the quarter turn (90 to 360) and the lift, then the model of a random frame
KFL_EVENT(kfl_Object_obj_lilypad_Create_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f["image_blend"_v] = f.script(kfl_Script_scr_colour_random_offset, f["image_blend"_v], 40.0);
  f["image_angle"_v] = f.builtin("irandom_range"_b, 1.0, 4.0) * 90.0;
  f["z"_v] += 0.001;
  kfl::Value matrix = Scenery_WorldMatrix(f);
  f["zmodel"_v] = f.make(kfl_Script_ZModelBufferSprite_code, f["sprite_index"_v], kfl::undefined(),
                                 matrix, f["image_blend"_v], f["image_alpha"_v]);
}
