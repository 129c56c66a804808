#include "game/support/kfl.h"

KFL_FILE(default_form)

// Parameter defaults written as undefined tests, where the signatures give them:
// hit(damage, bonus = 0, scale = 1) and heal(amount, bonus = 0).
KFL_SCRIPT(scr_hit, default_form) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 3);
  kfl::Value& damage = a[0];
  kfl::Value& bonus = a[1];
  kfl::Value& scale = a[2];
  if (kfl::eq(scale, kfl::undefined())) scale = 1.0;
  if (kfl::is_undefined(bonus)) bonus = 0.0;
  return f.ret((damage + bonus) * scale);
}

KFL_SCRIPT(scr_heal, default_form) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  if (kfl::is_undefined(a[1])) a[1] = 0.0;
  return f.ret(a[0] + a[1]);
}
