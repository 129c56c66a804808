// The script file "scr_percent_chance".
#include "game/support/kfl.h"

KFL_FILE(scr_percent_chance)

// scr_percent_chance(percent): true for percent draws in 100; a fraction counts as the next whole number
KFL_SCRIPT(scr_percent_chance, scr_percent_chance) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  return f.ret(kfl::lt(f.builtin("irandom"_b, 99) - a[0], -f.builtin("math_get_epsilon"_b)));
}
