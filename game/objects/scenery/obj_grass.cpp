// The object "obj_grass": one placed plant. Its land type picks the model: a tilted plant in the
// shallows, now and then a plant stack on sand or grass, else a tilted frame of its own sprite.
#include "game/generated/asset_ids.h"
#include "game/scripts/foundation/enums.h"
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_scr_matrix_build);
KFL_DECLARE(kfl_Script_scr_percent_chance);
KFL_DECLARE(kfl_Script_ZModelBufferSprite);
KFL_DECLARE(kfl_Script_ZModelSpriteStack);

// Variable definitions: the static prop's, then the land and no obstacle
KFL_EVENT(kfl_Object_obj_grass_PreCreate_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f["land_type"_v] = kfl::int64(kfl::enums::LandType::GRASS);
  f["is_obstacle"_v] = false;
}

// Create: the model by land type, a random frame tilted 45 degrees unless a stack was rolled
KFL_EVENT(kfl_Object_obj_grass_Create_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  kfl::Value sprite;
  kfl::Value land_type = f["land_type"_v];
  if (kfl::eq(land_type, kfl::enums::LandType::SHALLOWS)) {
    sprite = kfl::asset::spr_plant;
  } else if (kfl::eq(land_type, kfl::enums::LandType::SAND) || kfl::eq(land_type, kfl::enums::LandType::GRASS)) {
    if (kfl::truthy(f.script(kfl_Script_scr_percent_chance, 10.0))) {
      f["zmodel"_v] =
            f.make(kfl_Script_ZModelSpriteStack_code, kfl::asset::spr_plant_stack,
                   f.script(kfl_Script_scr_matrix_build, f["x"_v], f["y"_v], f["z"_v],
                            0.0, 0.0, 0.0, 1.0, 1.0, 1.0));
    } else {
      sprite = f["sprite_index"_v];
    }
  } else {
    sprite = f["sprite_index"_v];
  }
  if (kfl::is_undefined(f["zmodel"_v])) {
    f["zmodel"_v] =
          f.make(kfl_Script_ZModelBufferSprite_code, sprite, kfl::undefined(),
                 f.script(kfl_Script_scr_matrix_build, f["x"_v], f["y"_v], f["z"_v], 45.0,
                          0.0, 0.0, 1.0, 1.0, 1.0));
  }
}
