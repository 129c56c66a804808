// The script file "scr_spring_to_point": a spring from one instance to a fixed point; the whole
// change goes to the instance, which is not tested for existence.
#include "game/scripts/helpers/scr_spring.h"

KFL_FILE(scr_spring_to_point)

// scr_spring_to_point(inst, x, y, rest, stiffness, push, pull): flags as scr_spring's
KFL_SCRIPT(scr_spring_to_point, scr_spring_to_point) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L kfl::Value dx = f.get(a[0], "x"_v) - a[1];
  KFL_L kfl::Value dy = f.get(a[0], "y"_v) - a[2];
  KFL_L if (!spring::Scale(f, dx, dy, a[3], a[4], spring::Flag(a, 5), spring::Flag(a, 6))) return f.ret(false);
  KFL_L kfl::Value v = f.get(a[0], "velocity"_v);
  KFL_L f.set(v, "x"_v, f.get(v, "x"_v) - dx);
  KFL_L f.set(v, "y"_v, f.get(v, "y"_v) - dy);
  KFL_L return f.ret(true);
}
