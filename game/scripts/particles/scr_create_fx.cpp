// The script file "scr_create_fx": a one-shot sprite effect, an obj_fx on the "instances" layer
// that holds its height, sprite, callback and blend before its Create event runs.
#include "game/generated/asset_ids.h"
#include "game/support/kfl.h"

KFL_FILE(scr_create_fx)

// { z, sprite_index, func_callback, image_blend }
KFL_CTOR_LITERAL(scr_create_fx, scr_create_fx, 1) {
  kfl::Frame f(code, self, other, result);
  f.fields(argc, argv, "z"_v, "sprite_index"_v, "func_callback"_v, "image_blend"_v);
  return f.ret();
}

// scr_create_fx(sprite, x, y, z = 0, callback = undefined, blend = c_white)
KFL_SCRIPT(scr_create_fx, scr_create_fx) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 6);
  a.default_to(3, 0.0);
  a.default_to(5, 16777215.0);
  kfl::Value settings = f.literal(scr_create_fx_literal_1_code, "___struct___1"_v, a[3], a[0], a[4], a[5]);
  return f.ret(f.builtin("instance_create_layer"_b, a[1], a[2], "instances"_s,
                         kfl::asset::obj_fx, settings));
}
