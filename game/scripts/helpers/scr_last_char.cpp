// The script file "scr_last_char".
#include "game/support/kfl.h"

// scr_last_char(text): "" for ""
KFL_FN(kfl_Script_scr_last_char) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L return f.ret(f.builtin("string_char_at"_b, a[0], f.builtin("string_length"_b, a[0])));
}

KFL_BODY(kfl_GlobalScript_scr_last_char) {
  kfl::BodyFrame f(code, self, other, result);
  KFL_L f.bind_global("scr_last_char"_v, kfl_Script_scr_last_char, kfl::BodyFrame::Bound);
  return f.ret();
}
