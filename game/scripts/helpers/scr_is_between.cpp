// The script file "scr_is_between": range tests, bounds in either order.
#include "game/support/kfl.h"

KFL_FILE(scr_is_between)

// scr_is_between(value, bound1, bound2): both bounds included
KFL_SCRIPT(scr_is_between, scr_is_between) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  if (!kfl::le(f.builtin("min"_b, a[1], a[2]), a[0])) return f.ret(false);
  return f.ret(kfl::le(a[0], f.builtin("max"_b, a[1], a[2])));
}

// scr_is_between_exclusive(value, bound1, bound2)
KFL_SCRIPT(scr_is_between_exclusive, scr_is_between) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  if (!kfl::lt(f.builtin("min"_b, a[1], a[2]), a[0])) return f.ret(false);
  return f.ret(kfl::lt(a[0], f.builtin("max"_b, a[1], a[2])));
}
