#include "game/support/kfl.h"
#include "game/scripts/line_marker.h"

KFL_FILE(line_marker)

// A line marker where the comparison records its own line.
KFL_SCRIPT(scr_is_negative, line_marker) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L return f.ret(kfl::lt(a[0], 0.0));
}
