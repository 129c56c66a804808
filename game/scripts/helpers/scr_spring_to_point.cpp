// The script file "scr_spring_to_point": a spring from one instance to a fixed point; the whole
// change goes to the instance, which is not tested for existence.
#include "game/scripts/helpers/scr_spring.h"

KFL_FILE(scr_spring_to_point)

// scr_spring_to_point(inst, x, y, rest, stiffness, push, pull): flags as scr_spring's
KFL_SCRIPT(scr_spring_to_point, scr_spring_to_point) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref inst = a[0];
  kfl::Ref x = a[1];
  kfl::Ref y = a[2];
  kfl::Ref rest = a[3];
  kfl::Ref stiffness = a[4];
  kfl::Ref push = a[5];
  kfl::Ref pull = a[6];
  kfl::Value dx = f.get(inst, "x"_v) - x;
  kfl::Value dy = f.get(inst, "y"_v) - y;
  kfl::Value d2 = dx * dx + dy * dy;
  if (kfl::eq(d2, 0.0)) return f.ret(false);
  kfl::Value r2 = rest * rest;
  if (!((kfl::lt(d2, r2) && kfl::truthy(spring::Flag(push, a.count() > 5))) ||
              (kfl::gt(d2, r2) && kfl::truthy(spring::Flag(pull, a.count() > 6))))) {
    return f.ret(false);
  }
  kfl::Value dist = f.builtin("sqrt"_b, d2);
  kfl::Value force = stiffness * (dist - rest) / dist;
  dx *= force;
  dy *= force;
  kfl::Value v = f.get(inst, "velocity"_v);
  f.of(v, "x"_v) -= dx;
  f.of(v, "y"_v) -= dy;
  return f.ret(true);
}
