// The script file "BodyPart": one sprite of a composed 2D figure whose frames show it from the
// eight 45-degree sectors. The frame follows the facing; drawing mirrors by right_left alone.
#include "game/support/kfl.h"

KFL_FILE(BodyPart)

// update(moving = false, direction = 0): moving plays no part here
KFL_METHOD(BodyPart, BodyPart, update, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  a.default_to(0, false);
  a.default_to(1, 0.0);
  f.call_on(self, "find_image_index"_v, a[1]);
  return f.ret();
}

// find_image_index(direction): neither wrapped nor whole; the drawing takes the frame
KFL_METHOD(BodyPart, BodyPart, find_image_index, 2) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f["image_index"_v] = a[0] * 0.02222222222;
  return f.ret();
}

// draw(x, y, xscale = 1, yscale = 1, colour = c_white, alpha = 1)
KFL_METHOD(BodyPart, BodyPart, draw, 3) {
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
  f.builtin("draw_sprite_ext"_b, f["sprite"_v], f["image_index"_v], x, y,
            f.builtin("abs"_b, xscale) * f["right_left"_v], yscale, f["image_angle"_v], colour, alpha);
  return f.ret();
}

// BodyPart(sprite = -1, image_angle = 0): the sizes and texture of a sprite that exists
KFL_CONSTRUCTOR(BodyPart, BodyPart) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  a.default_to(0, -1.0);
  a.default_to(1, 0.0);
  f.set_prototype_to_statics();
  f.bind_methods();
  f["sprite"_v] = a[0];
  f["image_angle"_v] = a[1];
  f["image_index"_v] = 0.0;
  f["num_imgs"_v] = kfl::truthy(f.builtin("sprite_exists"_b, f["sprite"_v]))
                                      ? f.builtin("sprite_get_number"_b, f["sprite"_v])
                                      : kfl::Value(0.0);
  f["sprite_h"_v] = kfl::truthy(f.builtin("sprite_exists"_b, f["sprite"_v]))
                                      ? f.builtin("sprite_get_height"_b, f["sprite"_v])
                                      : kfl::Value(0.0);
  f["sprite_w"_v] = kfl::truthy(f.builtin("sprite_exists"_b, f["sprite"_v]))
                                      ? f.builtin("sprite_get_width"_b, f["sprite"_v])
                                      : kfl::Value(0.0);
  f["sprite_xoff"_v] = kfl::truthy(f.builtin("sprite_exists"_b, f["sprite"_v]))
                                         ? f.builtin("sprite_get_xoffset"_b, f["sprite"_v])
                                         : kfl::Value(0.0);
  f["sprite_yoff"_v] = kfl::truthy(f.builtin("sprite_exists"_b, f["sprite"_v]))
                                         ? f.builtin("sprite_get_yoffset"_b, f["sprite"_v])
                                         : kfl::Value(0.0);
  f["texture"_v] = kfl::truthy(f.builtin("sprite_exists"_b, f["sprite"_v]))
                                     ? f.builtin("sprite_get_texture"_b, f["sprite"_v], f["image_index"_v])
                                     : kfl::Value(-1.0);
  f["right_left"_v] = 1.0;
  return f.ret();
}
