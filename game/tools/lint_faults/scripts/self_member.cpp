#include "game/support/kfl.h"

KFL_FILE(self_member)

// Members of self read and written by hand where the member proxy says `x`: through self, through
// f.self() and through a local copy of it.
KFL_SCRIPT(scr_step, self_member) {
  kfl::Frame f(code, self, other, result);
  kfl::Value x = f.get(self, "x"_v);
  f.set(self, "x"_v, x + 1.0);
  f.set(f.self(), "y"_v, f.get(f.self(), "y"_v) + 1.0);
  CInstance* me = f.self();
  f.of(me, "z"_v) += 1.0;
  return f.ret();
}
