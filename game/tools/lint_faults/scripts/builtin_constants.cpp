#include "game/support/kfl.h"

KFL_FILE(builtin_constants)

// A file's own constant for noone, a number named in its comment, and noone as a bare default.
static constexpr double kProbeNoone = -4;

// scr_probe_constants(list, target = noone)
KFL_SCRIPT(scr_probe_constants, builtin_constants) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  a.default_to(1, -4.0);
  if (!kfl::truthy(f.builtin("ds_exists"_b, a[0], 2.0))) {  // ds_type_list
    return f.ret(kProbeNoone);
  }
  return f.ret(a[1]);
}
