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

// The same with a reason given: a test's look at what a script is handed is a stand-in for it
// (kfl::Script_Replace), not a call through its global.
KFL_SCRIPT(scr_debug_box, script_by_global) {
  kfl::Frame f(code, self, other, result);
  // through its global: a test reads what it is handed through a recorder put there
  f.call(f.global("scr_debug_line"_v), 4.0, 4.0);
  return f.ret();
}
