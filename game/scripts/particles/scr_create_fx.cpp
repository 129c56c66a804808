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
  kfl::Value& sprite = a[0];
  kfl::Value& x = a[1];
  kfl::Value& y = a[2];
  kfl::Value& z = a[3];
  kfl::Value& callback = a[4];
  kfl::Value& blend = a[5];
  a.default_to(3, 0.0);
  a.default_to(5, 16777215.0);
  kfl::Value settings = f.literal(scr_create_fx_literal_1_code, "___struct___1"_v, z, sprite, callback, blend);
  return f.ret(f.builtin("instance_create_layer"_b, x, y, "instances"_s,
                         kfl::asset::obj_fx, settings));
}
