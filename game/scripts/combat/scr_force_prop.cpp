// The script file "scr_force_prop": a push on the caller's mover, random by default.
#include "game/support/kfl.h"

KFL_FILE(scr_force_prop)

// scr_force_prop(dir = irandom(359), force = random_range(0.2, 0.9), force_z = random_range(0.45, 0.9)):
// run on the instance pushed, which has a mover
KFL_SCRIPT(scr_force_prop, scr_force_prop) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 3);
  kfl::Value& dir = a[0];
  kfl::Value& force = a[1];
  kfl::Value& force_z = a[2];
  a.default_to(0, [&] { return f.builtin("irandom"_b, 359.0); });
  a.default_to(1, [&] { return f.builtin("random_range"_b, 0.2, 0.9); });
  a.default_to(2, [&] { return f.builtin("random_range"_b, 0.45, 0.9); });
  f["direction"_v] = dir;
  f.call_on(f["mover"_v], "add_force"_v, force, dir, force_z);
  return f.ret();
}
