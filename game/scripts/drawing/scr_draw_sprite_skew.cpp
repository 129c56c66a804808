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
  kfl::Value c = f.builtin("dcos"_b, a[6]);
  kfl::Value s = -f.builtin("dsin"_b, a[6]);
  kfl::Value left = -f.builtin("sprite_get_xoffset"_b, a[0]) * a[4];
  kfl::Value right = left + f.builtin("sprite_get_width"_b, a[0]) * a[4];
  kfl::Value top = -f.builtin("sprite_get_yoffset"_b, a[0]) * a[5];
  kfl::Value bottom = top + f.builtin("sprite_get_height"_b, a[0]) * a[5];
  kfl::Value xs[4], ys[4];
  for (int i = 0; i < 4; ++i) {
    const kfl::Value& px = (i & 1) ? right : left;
    const kfl::Value& py = (i & 2) ? bottom : top;
    kfl::Value rx = px * c - py * s;
    kfl::Value ry = py * c + px * s;
    xs[i] = a[2] + (rx + ry * a[8]) * a[10];
    ys[i] = a[3] + (ry + rx * a[9]) * a[11];
  }
  f.builtin("draw_sprite_pos"_b, a[0], a[1], xs[0], ys[0], xs[1], ys[1], xs[3], ys[3], xs[2], ys[2], a[7]);
  return f.ret();
}
