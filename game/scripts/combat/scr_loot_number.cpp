// The script file "scr_loot_number": how many pieces of one kind of loot drop. A roll of 0 to 99
// plus luck picks a band; luck also adds a bonus of at most 8 outside the lowest band.
#include "game/support/kfl.h"

KFL_FILE(scr_loot_number)

// scr_loot_number(low = 0, high = 99, luck = 0): a whole number from low to high
KFL_SCRIPT(scr_loot_number, scr_loot_number) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 3);
  kfl::Value& low = a[0];
  kfl::Value& high = a[1];
  kfl::Value& luck = a[2];
  a.default_to(0, 0.0);
  a.default_to(1, 99.0);
  a.default_to(2, 0.0);
  kfl::Value roll = f.builtin("irandom"_b, 99.0) + luck;
  kfl::Value n;
  if (kfl::le(roll, 15.0)) {
    n = low;
  } else {
    if (kfl::lt(roll, 70.0)) {
      kfl::Value share = high * 0.2;
      n = share + f.builtin("random"_b, share);
    } else if (kfl::gt(roll, 95.0)) {
      n = 0.7 * high + f.builtin("random"_b, 0.3 * high);
    } else {
      n = 0.1 * high + f.builtin("random"_b, 0.3 * high);
    }
    n += f.builtin("min"_b, 8.0, f.builtin("random"_b, luck * 0.25));
  }
  return f.ret(f.builtin("round"_b, f.builtin("clamp"_b, n, low, high)));
}
