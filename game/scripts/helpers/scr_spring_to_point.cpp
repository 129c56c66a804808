// The script file "scr_spring_to_point": a spring from one instance to a fixed point; the whole
// change goes to the instance, which is not tested for existence.
#include "game/scripts/helpers/scr_spring.h"

KFL_FILE(scr_spring_to_point)

// scr_spring_to_point(inst, x, y, rest, stiffness, push, pull): flags as scr_spring's
KFL_SCRIPT(scr_spring_to_point, scr_spring_to_point) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value dx = f.get(a[0], "x"_v) - a[1];
  kfl::Value dy = f.get(a[0], "y"_v) - a[2];
  kfl::Value d2 = dx * dx + dy * dy;
  if (kfl::eq(d2, 0.0)) return f.ret(false);
  kfl::Value r2 = a[3] * a[3];
  if (!((kfl::lt(d2, r2) && kfl::truthy(spring::Flag(a, 5))) ||
              (kfl::gt(d2, r2) && kfl::truthy(spring::Flag(a, 6))))) {
    return f.ret(false);
  }
  kfl::Value dist = f.builtin("sqrt"_b, d2);
  kfl::Value force = a[4] * (dist - a[3]) / dist;
  dx *= force;
  dy *= force;
  kfl::Value v = f.get(a[0], "velocity"_v);
  f.of(v, "x"_v) -= dx;
  f.of(v, "y"_v) -= dy;
  return f.ret(true);
}
