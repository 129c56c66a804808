// The script file "scr_string_contains".
#include "game/support/kfl.h"

KFL_FILE(scr_string_contains)

// scr_string_contains(sought, searched): ignoring letter case; the sought text first
KFL_SCRIPT(scr_string_contains, scr_string_contains) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  return f.ret(kfl::gt(f.builtin("string_count"_b, f.builtin("string_lower"_b, a[0]),
                                       f.builtin("string_lower"_b, a[1])), 0.0));
}
