// The script file "scr_lengthdir_z".
#include "game/support/kfl.h"

#include <cmath>

KFL_FILE(scr_lengthdir_z)

// scr_lengthdir_z(length, angle): the angle folded into -90 to 90 first
KFL_SCRIPT(scr_lengthdir_z, scr_lengthdir_z) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  if (kfl::ge(a[1], 0.0)) {
    a[1] = std::fmod(kfl::real(a[1]), 180.0) - 90.0;
  } else {
    a[1] = (a[1] + 360.0) % 180.0 - 90.0;
  }
  return f.ret(a[0] * f.builtin("dsin"_b, a[1]));
}
