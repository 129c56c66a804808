// The script file "scr_is_none_of".
#include "game/support/kfl.h"

// scr_is_none_of(value, candidates...)
KFL_FN(kfl_Script_scr_is_none_of) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  for (int i = 1; i < a.count(); ++i) {
    KFL_L if (kfl::eq(a[0], a[i])) return f.ret(false);
  }
  KFL_L return f.ret(true);
}

KFL_BODY(kfl_GlobalScript_scr_is_none_of) {
  kfl::BodyFrame f(code, self, other, result);
  KFL_L f.bind_global("scr_is_none_of"_v, kfl_Script_scr_is_none_of, kfl::BodyFrame::Bound);
  return f.ret();
}
