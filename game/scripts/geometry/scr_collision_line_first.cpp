// The script file "scr_collision_line_first": the instance a line meets first from its start,
// by halving a step along the line; each probe tests the whole stretch from the start point.
#include "game/support/kfl.h"

KFL_FILE(scr_collision_line_first)

// scr_collision_line_first(x1, y1, x2, y2, object, [precise], [notme])
KFL_SCRIPT(scr_collision_line_first, scr_collision_line_first) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 7);
  kfl::Value &x1 = a[0], &y1 = a[1], &x2 = a[2], &y2 = a[3], &object = a[4], &precise = a[5], &notme = a[6];
  KFL_L if (kfl::eq(precise, kfl::undefined())) precise = false;
  KFL_L if (kfl::eq(notme, kfl::undefined())) notme = true;
  KFL_L kfl::Value sx = x2 - x1;
  KFL_L kfl::Value sy = y2 - y1;
  KFL_L kfl::Value hit = f.builtin("collision_line"_b, x1, y1, x2, y2, object, precise, notme);
  KFL_L if (kfl::ne(hit, -4.0)) {
    while (kfl::ge(f.builtin("abs"_b, sx), 1.0) || kfl::ge(f.builtin("abs"_b, sy), 1.0)) {
      KFL_L sx /= kfl::Value(2.0);
      KFL_L sy /= kfl::Value(2.0);
      KFL_L kfl::Value probe = f.builtin("collision_line"_b, x1, y1, x2, y2, object, precise, notme);
      KFL_L if (kfl::truthy(probe)) {
        KFL_L x2 -= sx;
        KFL_L y2 -= sy;
        KFL_L hit = probe;
      } else {
        KFL_L x2 += sx;
        KFL_L y2 += sy;
      }
    }
  }
  KFL_L return f.ret(hit);
}
