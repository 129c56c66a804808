// The script file "scr_approach".
#include "game/support/kfl.h"

KFL_FILE(scr_approach)

// scr_approach(current, target, step): never past the target
KFL_SCRIPT(scr_approach, scr_approach) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref current = a[0];
  kfl::Ref target = a[1];
  kfl::Ref step = a[2];
  if (kfl::lt(current, target)) return f.ret(f.builtin("min"_b, current + step, target));
  return f.ret(f.builtin("max"_b, current - step, target));
}
