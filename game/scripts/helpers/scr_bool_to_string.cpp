// The script file "scr_bool_to_string": the flags of the debug texts.
#include "game/support/kfl.h"

KFL_FILE(scr_bool_to_string)

// scr_bool_to_string(value): "TRUE", "FALSE" or the value's text
KFL_SCRIPT(scr_bool_to_string, scr_bool_to_string) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  if (kfl::eq(a[0], kfl::Value(true))) return f.ret("TRUE"_s);
  if (kfl::eq(a[0], kfl::Value(false))) return f.ret("FALSE"_s);
  return f.ret(f.builtin("string"_b, a[0]));
}
