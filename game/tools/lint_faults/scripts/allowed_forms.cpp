#include "game/support/kfl.h"

KFL_FILE(allowed_forms)

// The forms the rules leave standing: nothing here is a fault.
// lerp(from, to, amount = 0.5): the names over two lines and beside the defaults
KFL_SCRIPT(scr_lerp_allowed, allowed_forms) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 3);
  a.default_to(2, 0.5);
  kfl::Value &from = a[0],
             &to = a[1];
  kfl::Value& amount = a[2];
  return f.ret(from + (to - from) * amount);
}

// Two arguments by position; members of self through the proxy, of another struct through get
// and set; a typed asset reference.
KFL_SCRIPT(scr_sum_allowed, allowed_forms) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value total = a[0] + a[1];
  f["total"_v] = total + f["bonus"_v];
  f.set(other, "total"_v, f.get(other, "total"_v) + total);
  f.builtin("draw_sprite"_b, kfl::asset::spr_light_glint, 0.0, 0.0, 0.0);
  return f.ret(total);
}

// The whole argument list passed on: the helper reads it.
// Serves: scr_swap_allowed.
static void allowed_swap(kfl::Frame& f, const kfl::Args& a) { f.builtin("array_set"_b, a[0], a[1], a[2]); }

KFL_SCRIPT(scr_swap_allowed, allowed_forms) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  if (kfl::truthy(f.builtin("array_contains"_b, a[0], a[2]))) return f.ret(false);
  allowed_swap(f, a);
  return f.ret(true);
}

// A computed index beside the names.
KFL_SCRIPT(scr_total_allowed, allowed_forms) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref last = a[2];
  kfl::Value total = last;
  for (int i = 0; i < 2; ++i) total += a[i];
  return f.ret(total);
}

// arguments by position: the script reads argument0 and argument3
KFL_SCRIPT(scr_pick_allowed, allowed_forms) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  return f.ret(a[0] + a[3]);
}
