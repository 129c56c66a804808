#include "game/support/kfl.h"

KFL_FILE(builtin_value)

// A built-in passed as a value by its table index, spelled out.
KFL_SCRIPT(scr_floor_all, builtin_value) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  return f.ret(f.call_on(a[0], "foreach"_v, static_cast<double>("floor"_b.index())));
}
