// The script file "scr_choose_instance".
#include "game/support/kfl.h"

// scr_choose_instance(object = all): noone when the object has no instance
KFL_FN(kfl_Script_scr_choose_instance) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 1);
  KFL_L if (kfl::is_undefined(a[0])) a[0] = -3;
  KFL_L return f.ret(f.builtin("instance_find"_b, a[0], f.builtin("irandom"_b, f.builtin("instance_number"_b, a[0]) - 1.0)));
}

KFL_BODY(kfl_GlobalScript_scr_choose_instance) {
  kfl::BodyFrame f(code, self, other, result);
  KFL_L f.bind_global("scr_choose_instance"_v, kfl_Script_scr_choose_instance, kfl::BodyFrame::Bound);
  return f.ret();
}
