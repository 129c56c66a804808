#include "game/support/kfl.h"

KFL_FILE(script_by_global_split)

// A call through the global over two lines.
KFL_SCRIPT(scr_report_split, script_by_global_split) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref text = a[0];
  f.call(
      f.global("colmesh_debug_message"_v), text);
  return f.ret();
}
