/*
 * Forwards its first argument to whatever the global colmesh_debug_message holds when the script
 * runs.
 */
#include "game/support/kfl.h"

KFL_FILE(script_by_global_execute)

// The global handed to script_execute.
KFL_SCRIPT(scr_report_execute, script_by_global_execute) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref text = a[0];
  f.builtin("script_execute"_b, f.global("colmesh_debug_message"_v), text);
  return f.ret();
}
