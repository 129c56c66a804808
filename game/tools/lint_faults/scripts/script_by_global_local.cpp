#include "game/support/kfl.h"

KFL_FILE(script_by_global_local)

// A compiled script's global taken into a local first, then called.
KFL_SCRIPT(scr_report_local, script_by_global_local) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref text = a[0];
  kfl::Value hook = f.global("colmesh_debug_message"_v);
  f.call(hook, text);
  return f.ret();
}
