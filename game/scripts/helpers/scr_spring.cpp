// The script file "scr_spring": a spring between two instances that changes both velocities,
// each by the other's share of the total mass, halved.
#include "game/scripts/helpers/scr_spring.h"

KFL_FILE(scr_spring)

// scr_spring(a, b, rest, stiffness, push, pull): the flags default by the argument count
KFL_SCRIPT(scr_spring, scr_spring) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref a_ = a[0];
  kfl::Ref b = a[1];
  kfl::Ref rest = a[2];
  kfl::Ref stiffness = a[3];
  kfl::Ref push = a[4];
  kfl::Ref pull = a[5];
  if (!kfl::truthy(f.builtin("instance_exists"_b, a_))) return f.ret(false);
  if (!kfl::truthy(f.builtin("instance_exists"_b, b))) return f.ret(false);
  kfl::Value dx = f.get(a_, "x"_v) - f.get(b, "x"_v);
  kfl::Value dy = f.get(a_, "y"_v) - f.get(b, "y"_v);
  kfl::Value d2 = dx * dx + dy * dy;
  if (kfl::eq(d2, 0.0)) return f.ret(false);
  kfl::Value r2 = rest * rest;
  if (!((kfl::lt(d2, r2) && kfl::truthy(spring::Flag(push, a.count() > 4))) ||
              (kfl::gt(d2, r2) && kfl::truthy(spring::Flag(pull, a.count() > 5))))) {
    return f.ret(false);
  }
  kfl::Value dist = f.builtin("sqrt"_b, d2);
  kfl::Value force = stiffness * (dist - rest) / dist;
  dx *= force;
  dy *= force;
  kfl::Value inv = 1.0 / (f.get(b, "mass"_v) + f.get(a_, "mass"_v));
  kfl::Value shareA = f.get(b, "mass"_v) * inv / 2.0;
  kfl::Value shareB = f.get(a_, "mass"_v) * inv / 2.0;
  kfl::Value va = f.get(a_, "velocity"_v);
  f.of(va, "x"_v) -= dx * shareA;
  f.of(va, "y"_v) -= dy * shareA;
  kfl::Value vb = f.get(b, "velocity"_v);
  f.of(vb, "x"_v) += dx * shareB;
  f.of(vb, "y"_v) += dy * shareB;
  return f.ret(true);
}
