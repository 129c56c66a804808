// The script file "scr_draw_sprite_skew": a frame's corners laid out as the frame scaled and
// rotated about its origin, sheared and stretched, then drawn onto those four points. The
// default shears of 1 put all four on one line: nothing shows.
#include "game/support/kfl.h"

KFL_FILE(scr_draw_sprite_skew)

// scr_draw_sprite_skew(sprite, subimg = 0, x = 0, y = 0, xscale = 1, yscale = 1, rot = 0,
//                      alpha = 1, xskew = 1, yskew = 1, xstretch = 1, ystretch = 1)
KFL_SCRIPT(scr_draw_sprite_skew, scr_draw_sprite_skew) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 12);
  kfl::Value& sprite = a[0];
  kfl::Value& subimg = a[1];
  kfl::Value& x = a[2];
  kfl::Value& y = a[3];
  kfl::Value& xscale = a[4];
  kfl::Value& yscale = a[5];
  kfl::Value& rot = a[6];
  kfl::Value& alpha = a[7];
  kfl::Value& xskew = a[8];
  kfl::Value& yskew = a[9];
  kfl::Value& xstretch = a[10];
  kfl::Value& ystretch = a[11];
  a.default_to(1, 0.0);
  a.default_to(2, 0.0);
  a.default_to(3, 0.0);
  a.default_to(4, 1.0);
  a.default_to(5, 1.0);
  a.default_to(6, 0.0);
  a.default_to(7, 1.0);
  a.default_to(8, 1.0);
  a.default_to(9, 1.0);
  a.default_to(10, 1.0);
  a.default_to(11, 1.0);
  kfl::Value c = f.builtin("dcos"_b, rot);
  kfl::Value s = -f.builtin("dsin"_b, rot);
  kfl::Value left = -f.builtin("sprite_get_xoffset"_b, sprite) * xscale;
  kfl::Value right = left + f.builtin("sprite_get_width"_b, sprite) * xscale;
  kfl::Value top = -f.builtin("sprite_get_yoffset"_b, sprite) * yscale;
  kfl::Value bottom = top + f.builtin("sprite_get_height"_b, sprite) * yscale;
  kfl::Value xs[4], ys[4];
  for (int i = 0; i < 4; ++i) {  // a C++ index: its bits pick the corner
    const kfl::Value& px = (i & 1) ? right : left;
    const kfl::Value& py = (i & 2) ? bottom : top;
    kfl::Value rx = px * c - py * s;
    kfl::Value ry = py * c + px * s;
    xs[i] = x + (rx + ry * xskew) * xstretch;
    ys[i] = y + (ry + rx * yskew) * ystretch;
  }
  f.builtin("draw_sprite_pos"_b, sprite, subimg, xs[0], ys[0], xs[1], ys[1], xs[3], ys[3], xs[2], ys[2], alpha);
  return f.ret();
}
