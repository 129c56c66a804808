// The script file "BodyPartRotated": a body part that keeps frame 0 and shows its facing as a
// flat board turning about its vertical axis: half width edge-on, mirrored past the edge. The
// first argument of update is taken and not read.
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_BodyPart);

KFL_FILE(BodyPartRotated)

// update(flag = false, angle = 0)
KFL_METHOD(BodyPartRotated, BodyPartRotated, update, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  a.default_to(0, false);
  a.default_to(1, 0.0);
  kfl::Value d = f.builtin("lengthdir_x"_b, 1.0, a[1] + 90.0);
  f["rotated_xscale"_v] =
              f.builtin("max"_b, 0.5, f.builtin("abs"_b, d)) * (kfl::le(d, 0.0) ? -1.0 : 1.0);
  return f.ret();
}

// draw(x, y, xscale = 1, yscale = 1, colour = c_white, alpha = 1)
KFL_METHOD(BodyPartRotated, BodyPartRotated, draw, 2) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 6);
  kfl::Value& x = a[0];
  kfl::Value& y = a[1];
  kfl::Value& xscale = a[2];
  kfl::Value& yscale = a[3];
  kfl::Value& colour = a[4];
  kfl::Value& alpha = a[5];
  a.default_to(2, 1.0);
  a.default_to(3, 1.0);
  a.default_to(4, 16777215.0);
  a.default_to(5, 1.0);
  f.builtin("draw_sprite_ext"_b, f["sprite"_v], 0.0, x, y,
                  f.builtin("abs"_b, xscale) * f["rotated_xscale"_v], yscale, f["image_angle"_v],
                  colour, alpha);
  return f.ret();
}

// BodyPartRotated(sprite, image_angle) : BodyPart(sprite, image_angle)
KFL_CONSTRUCTOR(BodyPartRotated, BodyPartRotated) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f.script(kfl_Script_BodyPart, a[0], a[1]);
  f.inherit();
  f.bind_methods();
  f["rotated_xscale"_v] = 1.0;
  return f.ret();
}
