#include "game/support/kfl.h"

KFL_FILE(positional_arguments)

// Three arguments, none named.
KFL_SCRIPT(scr_lerp_positional, positional_arguments) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  return f.ret(a[0] + (a[1] - a[0]) * a[2]);
}
