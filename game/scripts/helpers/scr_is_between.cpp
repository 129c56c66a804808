// The script file "scr_is_between": range tests, bounds in either order.
#include "game/support/kfl.h"

// scr_is_between(value, bound1, bound2): both bounds included
KFL_FN(kfl_Script_scr_is_between) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L if (!kfl::le(f.builtin("min"_b, a[1], a[2]), a[0])) return f.ret(false);
  KFL_L return f.ret(kfl::le(a[0], f.builtin("max"_b, a[1], a[2])));
}

// scr_is_between_exclusive(value, bound1, bound2)
KFL_FN(kfl_Script_scr_is_between_exclusive) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L if (!kfl::lt(f.builtin("min"_b, a[1], a[2]), a[0])) return f.ret(false);
  KFL_L return f.ret(kfl::lt(a[0], f.builtin("max"_b, a[1], a[2])));
}

KFL_BODY(kfl_GlobalScript_scr_is_between) {
  kfl::BodyFrame f(code, self, other, result);
  KFL_L f.bind_global("scr_is_between"_v, kfl_Script_scr_is_between, kfl::BodyFrame::Bound);
  KFL_L f.bind_global("scr_is_between_exclusive"_v, kfl_Script_scr_is_between_exclusive, kfl::BodyFrame::Bound);
  return f.ret();
}
