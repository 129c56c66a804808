// The object "obj_lighthouse": frame 0 of its sprite with a turning light 0.82 of the way up;
// it neither snaps to the grid nor blocks it, and has no collision shape.
#include "game/objects/scenery/SceneryModel.h"

KFL_DECLARE(kfl_Script_Light2D);
KFL_DECLARE(kfl_Script_ZModelBufferSprite);

// Create: upright, the static prop's, the model, then the light
KFL_EVENT(kfl_Object_obj_lighthouse_Create_0) {
  kfl::EventFrame f(code, self, other);
  kfl::Value light = f.global("lighting"_v);
  f["image_yscale"_v] = 1.34;
  f.builtin("event_inherited"_b);
  kfl::Value matrix = Scenery_WorldMatrix(f);
  f["zmodel"_v] = f.make(kfl_Script_ZModelBufferSprite_code, f["sprite_index"_v], 0.0, matrix,
                                 f["image_blend"_v], f["image_alpha"_v]);
  f.call_on(light, "add_light_static"_v, f.make(kfl_Script_Light2D_code, 0.0, 0.6, 65535.0, 0.0, 2.0, false, 128.0),
                  f["x"_v], f["y"_v],
                  f["z"_v] + f["sprite_height"_v] * f["image_zscale"_v] * 0.82);
}
