// The script file "scr_collision_line_first": the instance a line meets first from its start,
// by halving a step along the line; each probe tests the whole stretch from the start point.
#include "game/scripts/foundation/enums.h"
#include "game/support/kfl.h"

KFL_FILE(scr_collision_line_first)

// scr_collision_line_first(x1, y1, x2, y2, object, [precise], [notme])
KFL_SCRIPT(scr_collision_line_first, scr_collision_line_first) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 7);
  kfl::Value& x1 = a[0];
  kfl::Value& y1 = a[1];
  kfl::Value& x2 = a[2];
  kfl::Value& y2 = a[3];
  kfl::Value& object = a[4];
  kfl::Value& precise = a[5];
  kfl::Value& notme = a[6];
  a.default_to(5, false);
  a.default_to(6, true);
  kfl::Value sx = x2 - x1;
  kfl::Value sy = y2 - y1;
  kfl::Value hit = f.builtin("collision_line"_b, x1, y1, x2, y2, object, precise, notme);
  if (kfl::ne(hit, kfl::enums::noone)) {
    while (kfl::ge(f.builtin("abs"_b, sx), 1.0) || kfl::ge(f.builtin("abs"_b, sy), 1.0)) {
      sx /= kfl::Value(2.0);
      sy /= kfl::Value(2.0);
      kfl::Value probe = f.builtin("collision_line"_b, x1, y1, x2, y2, object, precise, notme);
      if (kfl::truthy(probe)) {
        x2 -= sx;
        y2 -= sy;
        hit = probe;
      } else {
        x2 += sx;
        y2 += sy;
      }
    }
  }
  return f.ret(hit);
}
