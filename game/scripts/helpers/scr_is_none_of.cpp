// The script file "scr_is_none_of".
#include "game/support/kfl.h"

KFL_FILE(scr_is_none_of)

// scr_is_none_of(value, candidates...)
KFL_SCRIPT(scr_is_none_of, scr_is_none_of) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  for (int i = 1; i < a.count(); ++i) {  // a C++ index: the argument list is read by position
    if (kfl::eq(a[0], a[i])) return f.ret(false);
  }
  return f.ret(true);
}
