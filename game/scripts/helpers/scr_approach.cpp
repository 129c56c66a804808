// The script file "scr_approach".
#include "game/support/kfl.h"

KFL_FILE(scr_approach)

// scr_approach(current, target, step): never past the target
KFL_SCRIPT(scr_approach, scr_approach) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  if (kfl::lt(a[0], a[1])) return f.ret(f.builtin("min"_b, a[0] + a[2], a[1]));
  return f.ret(f.builtin("max"_b, a[0] - a[2], a[1]));
}
