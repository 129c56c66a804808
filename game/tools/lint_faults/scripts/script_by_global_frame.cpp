/*
 * Passes its first argument to a ReportOf, which makes the call through the global.
 */
#include "game/support/kfl.h"
#include "game/scripts/script_by_global_frame.h"

KFL_FILE(script_by_global_frame)

KFL_SCRIPT(scr_report_frame, script_by_global_frame) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref text = a[0];
  // Keeps a reference to f, so it must not outlive the frame.
  ReportOf report(f);
  report(text);
  return f.ret();
}
