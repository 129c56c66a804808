// The script file "scr_bool_to_string": the flags of the debug texts.
#include "game/support/kfl.h"

// scr_bool_to_string(value): "TRUE", "FALSE" or the value's text
KFL_FN(kfl_Script_scr_bool_to_string) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L if (kfl::eq(a[0], kfl::Value(true))) return f.ret("TRUE"_s);
  KFL_L if (kfl::eq(a[0], kfl::Value(false))) return f.ret("FALSE"_s);
  KFL_L return f.ret(f.builtin("string"_b, a[0]));
}

KFL_BODY(kfl_GlobalScript_scr_bool_to_string) {
  kfl::BodyFrame f(code, self, other, result);
  KFL_L f.bind_global("scr_bool_to_string"_v, kfl_Script_scr_bool_to_string, kfl::BodyFrame::Bound);
  return f.ret();
}
