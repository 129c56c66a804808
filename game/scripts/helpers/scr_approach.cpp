// The script file "scr_approach".
#include "game/support/kfl.h"

// scr_approach(current, target, step): never past the target
KFL_FN(kfl_Script_scr_approach) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L if (kfl::lt(a[0], a[1])) return f.ret(f.builtin("min"_b, a[0] + a[2], a[1]));
  KFL_L return f.ret(f.builtin("max"_b, a[0] - a[2], a[1]));
}

KFL_BODY(kfl_GlobalScript_scr_approach) {
  kfl::BodyFrame f(code, self, other, result);
  KFL_L f.bind_global("scr_approach"_v, kfl_Script_scr_approach, kfl::BodyFrame::Bound);
  return f.ret();
}
