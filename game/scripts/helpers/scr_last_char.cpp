// The script file "scr_last_char".
#include "game/support/kfl.h"

KFL_FILE(scr_last_char)

// scr_last_char(text): "" for ""
KFL_SCRIPT(scr_last_char, scr_last_char) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  return f.ret(f.builtin("string_char_at"_b, a[0], f.builtin("string_length"_b, a[0])));
}
