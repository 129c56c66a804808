// The script file "scr_is_equal".
#include "game/support/kfl.h"

KFL_FILE(scr_is_equal)

// scr_is_equal(value, others...): every further argument equals the first
KFL_SCRIPT(scr_is_equal, scr_is_equal) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  for (int i = 1; i < a.count(); ++i) {  // a C++ index: the argument list is read by position
    if (kfl::ne(a[0], a[i])) return f.ret(false);
  }
  return f.ret(true);
}
