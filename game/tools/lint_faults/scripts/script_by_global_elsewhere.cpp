#include "game/support/kfl.h"

KFL_FILE(script_by_global_elsewhere)

// A compiled script's global that another file assigns (allowed_forms.cpp), called here: what
// may be there is that file's doing, which this call does not show.
KFL_SCRIPT(scr_sum_elsewhere, script_by_global_elsewhere) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f.call(f.global("scr_sum_allowed"_v), 1.0, 2.0));
}
