// The object "obj_rock_parent": every rock's upright flat model, a little taller than its
// sprite and nudged off its neighbours so that rocks at one spot never fight over a depth.
#include "game/objects/scenery/SceneryModel.h"

KFL_DECLARE(kfl_Script_ZModelBufferSprite);

// Variable definitions: the level data's two flags
KFL_EVENT(kfl_Object_obj_rock_parent_PreCreate_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f["is_small"_v] = true;
  f["is_on_water"_v] = false;
}

// Create: the upright height, the parents' Create, the offsets, then the model of its frame
KFL_EVENT(kfl_Object_obj_rock_parent_Create_0) {
  kfl::EventFrame f(code, self, other);
  f["image_yscale"_v] = 1.34;
  f.builtin("event_inherited"_b);
  f["y"_v] += f.builtin("random_range"_b, 0.001, 0.01);
  f["z"_v] += f.builtin("random_range"_b, 0.001, 0.01);
  kfl::Value matrix = Scenery_WorldMatrix(f);
  f["zmodel"_v] = f.make(kfl_Script_ZModelBufferSprite_code, f["sprite_index"_v],
                                 f["image_index"_v], matrix, f["image_blend"_v],
                                 f["image_alpha"_v]);
}
