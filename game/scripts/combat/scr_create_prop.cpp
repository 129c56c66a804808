// The script file "scr_create_prop": every script that puts an instance into the 3D world comes
// through here, so that the instance already holds its height (and the caller's settings) when
// its Create event runs.
#include "game/support/kfl.h"

KFL_FILE(scr_create_prop)

// { z: z }
KFL_CTOR_LITERAL(scr_create_prop, scr_create_prop, 1) {
  kfl::Frame f(code, self, other, result);
  f.fields(argc, argv, "z"_v);
  return f.ret();
}

// scr_create_prop(x, y, z, obj, target_layer = "instances")
KFL_SCRIPT(scr_create_prop, scr_create_prop) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 5);
  kfl::Value& x = a[0];
  kfl::Value& y = a[1];
  kfl::Value& z = a[2];
  kfl::Value& obj = a[3];
  kfl::Value& target_layer = a[4];
  a.default_to(4, "instances"_s);
  kfl::Value settings = f.literal(scr_create_prop_literal_1_code, "___struct___1"_v, z);
  return f.ret(f.builtin("instance_create_layer"_b, x, y, target_layer, obj, settings));
}

// { z: z }
KFL_CTOR_LITERAL(scr_create_prop_ext, scr_create_prop, 1) {
  kfl::Frame f(code, self, other, result);
  f.fields(argc, argv, "z"_v);
  return f.ret();
}

// scr_create_prop_ext(x, y, z, obj, settings = { z }, target_layer = "instances"): the caller's
// settings are written, so they hold z afterwards
KFL_SCRIPT(scr_create_prop_ext, scr_create_prop) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 6);
  kfl::Value& x = a[0];
  kfl::Value& y = a[1];
  kfl::Value& z = a[2];
  kfl::Value& obj = a[3];
  kfl::Value& settings = a[4];
  kfl::Value& target_layer = a[5];
  a.default_to(5, "instances"_s);
  if (kfl::is_undefined(settings)) {
    settings = f.literal(scr_create_prop_ext_literal_1_code, "___struct___1"_v, z);
  }
  else {
    f.builtin("variable_struct_set"_b, settings, "z"_s, z);
  }
  return f.ret(f.builtin("instance_create_layer"_b, x, y, target_layer, obj, settings));
}

// { z: z }
KFL_CTOR_LITERAL(scr_create_prop_scaled, scr_create_prop, 1) {
  kfl::Frame f(code, self, other, result);
  f.fields(argc, argv, "z"_v);
  return f.ret();
}

// scr_create_prop_scaled(x, y, z, obj, target_layer = "instances", xscale, yscale, zscale): a
// scale is applied only when it reads as true, so 0.5 and below keep the object's own
KFL_SCRIPT(scr_create_prop_scaled, scr_create_prop) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 8);
  kfl::Value& x = a[0];
  kfl::Value& y = a[1];
  kfl::Value& z = a[2];
  kfl::Value& obj = a[3];
  kfl::Value& target_layer = a[4];
  kfl::Value& xscale = a[5];
  kfl::Value& yscale = a[6];
  kfl::Value& zscale = a[7];
  a.default_to(4, "instances"_s);
  kfl::Value settings = f.literal(scr_create_prop_scaled_literal_1_code, "___struct___1"_v, z);
  if (kfl::truthy(xscale)) f.set(settings, "image_xscale"_v, xscale);
  if (kfl::truthy(yscale)) f.set(settings, "image_yscale"_v, yscale);
  if (kfl::truthy(zscale)) f.set(settings, "image_zscale"_v, zscale);
  return f.ret(f.builtin("instance_create_layer"_b, x, y, target_layer, obj, settings));
}
