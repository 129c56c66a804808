// The script file "scr_is_between": range tests, bounds in either order.
#include "game/support/kfl.h"

KFL_FILE(scr_is_between)

// scr_is_between(value, bound1, bound2): both bounds included
KFL_SCRIPT(scr_is_between, scr_is_between) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref value = a[0];
  kfl::Ref bound1 = a[1];
  kfl::Ref bound2 = a[2];
  if (!kfl::le(f.builtin("min"_b, bound1, bound2), value)) return f.ret(false);
  return f.ret(kfl::le(value, f.builtin("max"_b, bound1, bound2)));
}

// scr_is_between_exclusive(value, bound1, bound2)
KFL_SCRIPT(scr_is_between_exclusive, scr_is_between) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref value = a[0];
  kfl::Ref bound1 = a[1];
  kfl::Ref bound2 = a[2];
  if (!kfl::lt(f.builtin("min"_b, bound1, bound2), value)) return f.ret(false);
  return f.ret(kfl::lt(value, f.builtin("max"_b, bound1, bound2)));
}
