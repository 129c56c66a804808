#include "game/support/kfl.h"

KFL_FILE(named_arguments)

// Names its arguments, then reads one of them, and one it did not name, by position.
KFL_SCRIPT(scr_lerp_named, named_arguments) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref from = a[0], to = a[1];
  return f.ret(from + (to - a[0]) * a[2]);
}
