// The script file "scr_string_contains".
#include "game/support/kfl.h"

// scr_string_contains(sought, searched): ignoring letter case; the sought text first
KFL_FN(kfl_Script_scr_string_contains) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L return f.ret(kfl::gt(f.builtin("string_count"_b, f.builtin("string_lower"_b, a[0]),
                                       f.builtin("string_lower"_b, a[1])), 0.0));
}

KFL_BODY(kfl_GlobalScript_scr_string_contains) {
  kfl::BodyFrame f(code, self, other, result);
  KFL_L f.bind_global("scr_string_contains"_v, kfl_Script_scr_string_contains, kfl::BodyFrame::Bound);
  return f.ret();
}
