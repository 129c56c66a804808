#include "game/support/kfl.h"

KFL_FILE(script_by_global)

// debug_line(x, y): a line for debugging, from the origin
KFL_SCRIPT(scr_debug_line, script_by_global) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f.builtin("draw_line"_b, 0.0, 0.0, a[0], a[1]);
  return f.ret();
}

// A compiled script called through the global its file body binds, which nothing assigns.
KFL_SCRIPT(scr_debug_cross, script_by_global) {
  kfl::Frame f(code, self, other, result);
  f.call(f.global("scr_debug_line"_v), 8.0, 8.0);
  return f.ret();
}
