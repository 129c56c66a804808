#include "game/support/kfl.h"

KFL_FILE(script_by_global_set_before)

// The global read as a controller's that must have been set.
KFL_SCRIPT(scr_report_set_before, script_by_global_set_before) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref text = a[0];
  f.call(f.global_set_before("colmesh_debug_message"_v), text);
  return f.ret();
}
