// The script file "scr_spring_to_point": a spring from one instance to a fixed point; the whole
// change goes to the instance.
#include "game/support/kfl.h"

// scr_spring_to_point(inst, x, y, rest, stiffness, push, pull): flags as scr_spring's
KFL_FN(kfl_Script_scr_spring_to_point) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L kfl::Value push = a.count() > 5 ? kfl::Value(a[5]) : kfl::Value(true);
  KFL_L kfl::Value pull = a.count() > 6 ? kfl::Value(a[6]) : kfl::Value(true);
  KFL_L kfl::Value dx = f.get(a[0], "x"_v) - a[1];
  KFL_L kfl::Value dy = f.get(a[0], "y"_v) - a[2];
  KFL_L kfl::Value d2 = dx * dx + dy * dy;
  KFL_L if (kfl::eq(d2, 0.0)) return f.ret(false);
  KFL_L kfl::Value r2 = a[3] * a[3];
  KFL_L if (!((kfl::lt(d2, r2) && kfl::truthy(push)) || (kfl::gt(d2, r2) && kfl::truthy(pull)))) return f.ret(false);
  KFL_L kfl::Value dist = f.builtin("sqrt"_b, d2);
  KFL_L kfl::Value force = a[4] * (dist - a[3]) / dist;
  KFL_L kfl::Value v = f.get(a[0], "velocity"_v);
  KFL_L f.set(v, "x"_v, f.get(v, "x"_v) - dx * force);
  KFL_L f.set(v, "y"_v, f.get(v, "y"_v) - dy * force);
  KFL_L return f.ret(true);
}

KFL_BODY(kfl_GlobalScript_scr_spring_to_point) {
  kfl::BodyFrame f(code, self, other, result);
  KFL_L f.bind_global("scr_spring_to_point"_v, kfl_Script_scr_spring_to_point, kfl::BodyFrame::Bound);
  return f.ret();
}
