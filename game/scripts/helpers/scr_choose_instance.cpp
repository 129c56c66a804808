// The script file "scr_choose_instance".
#include "game/scripts/foundation/enums.h"
#include "game/support/kfl.h"

KFL_FILE(scr_choose_instance)

// scr_choose_instance(object = all): noone when the object has no instance
KFL_SCRIPT(scr_choose_instance, scr_choose_instance) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 1);
  a.default_to(0, kfl::enums::all);
  return f.ret(f.builtin("instance_find"_b, a[0], f.builtin("irandom"_b, f.builtin("instance_number"_b, a[0]) - 1.0)));
}
