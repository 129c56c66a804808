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
  for (int i = 0; i < 2; ++i) total += a[i];  // a C++ index: the argument list is read by position
  return f.ret(total);
}

// arguments by position: the script reads argument0 and argument3
KFL_SCRIPT(scr_pick_allowed, allowed_forms) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  return f.ret(a[0] + a[3]);
}

// A default that reads a member, made only when taken; a built-in passed as a value; the
// undefined test of a local.
// scale_all(factor = size)
KFL_SCRIPT(scr_scale_allowed, allowed_forms) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 1);
  a.default_to(0, [&] { return f["size"_v]; });
  kfl::Value scaled = f.call_on(f["points"_v], "foreach"_v, kfl::builtin_value("floor"_b));
  kfl::Value colour = f["colour"_v];
  if (kfl::is_undefined(colour)) colour = 0.0;
  return f.ret(scaled * a[0] + colour);
}

// An undefined test the script has as a step of its body, after its first statement.
// spread(n, k): k is 30 when undefined
KFL_SCRIPT(scr_spread_allowed, allowed_forms) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  kfl::Value& n = a[0];
  kfl::Value& k = a[1];
  if (kfl::le(n, 0.0)) return f.ret(0.0);
  // a step of the body: k is tested after the early return
  if (kfl::eq(k, kfl::undefined())) k = 30.0;
  return f.ret(n * k);
}

// The script's loop counter as a value; a C++ count that says why, and another with its own
// reason on the line above.
KFL_SCRIPT(scr_count_allowed, allowed_forms) {
  kfl::Frame f(code, self, other, result);
  kfl::Value n = f.builtin("array_length"_b, f["list"_v]);
  for (kfl::Value i = 0.0; kfl::lt(i, n); ++i) f["total"_v] += kfl::at(f["list"_v], kfl::to_int(i));
  for (int32_t k = kfl::to_int(n); k > 0; --k) {  // repeat truncates
    // C++ integers: the halves are whole
    const int32_t half = k / 2;
    f["total"_v] += half;
  }
  return f.ret();
}

// scr_mean_allowed(list): one reason above the function covers both its typed locals, one at the
// top of the body those of the next.
// C++ integers: the length and the index that walks it are whole
KFL_SCRIPT(scr_mean_allowed, allowed_forms) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  const int32_t n = kfl::to_int(f.builtin("array_length"_b, a[0]));
  kfl::Value sum = 0.0;
  for (int32_t i = 0; i < n; ++i) sum += kfl::at(a[0], i);
  return f.ret(sum / kfl::Value(n));
}

KFL_SCRIPT(scr_halves_allowed, allowed_forms) {
  kfl::Frame f(code, self, other, result);
  // C++ integers: the halves are whole
  const int32_t n = kfl::to_int(f["count"_v]);
  const int32_t half = n / 2;
  return f.ret(kfl::Value(half) + (n - half));
}

// scr_axes_allowed(list, index): two parameters read by a computed index, and a variadic list.
KFL_SCRIPT(scr_axes_allowed, allowed_forms) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  for (int k = 0; k < 2; ++k) f["total"_v] += a[k];  // a C++ index: the two read in turn
  return f.ret();
}

// scr_any_allowed(...)
KFL_SCRIPT(scr_any_allowed, allowed_forms) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  for (int k = 0; k < argc; ++k) f["total"_v] += a[k];  // a C++ index: as many as the caller gave
  return f.ret();
}

// Built-in constants by name, a value read from a member, a number where no constant is taken, a
// -4 handed to a method (an increment) and one given to a member with its reason.
KFL_SCRIPT(scr_draw_allowed, allowed_forms) {
  kfl::Frame f(code, self, other, result);
  f.builtin("gpu_set_blendmode"_b, kfl::enums::bm_add);
  f.builtin("draw_set_halign"_b, f["halign"_v]);
  f.builtin("gpu_set_blendmode_ext"_b, kfl::enums::bm_src_alpha, kfl::enums::bm_inv_src_alpha);
  f.builtin("draw_set_alpha"_b, 1.0);
  f.call_on(f["parttype"_v], "set_speed"_v, 40.0, 66.0, -4.0, 0.66);
  f["depth_step"_v] = -4.0;  // not noone: four layers towards the viewer
  return f.ret(f.builtin("clamp"_b, -4.0, 0.0, 1.0));
}

// A compiled script whose global the code assigns (another function may be there), called
// through that global.
KFL_SCRIPT(scr_hooked_allowed, allowed_forms) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f.set_global("scr_sum_allowed"_v, a[0]);
  return f.ret(f.call(f.global("scr_sum_allowed"_v), 1.0, 2.0));
}

// A compiled script's global handed on as a value, not called here.
KFL_SCRIPT(scr_map_allowed, allowed_forms) {
  kfl::Frame f(code, self, other, result);
  kfl::Value each = f.global("scr_lerp_allowed"_v);
  return f.ret(f.builtin("array_map"_b, f["list"_v], each));
}

// A parameter named as the last function's local, called.
// Serves: scr_apply_allowed.
static kfl::Value allowed_apply(kfl::Frame& f, const kfl::Value& each) { return f.call(each, 1.0); }

// A global that is no compiled script called through a local, and a local that held a script's
// global called once it holds another value.
KFL_SCRIPT(scr_apply_allowed, allowed_forms) {
  kfl::Frame f(code, self, other, result);
  kfl::Value hook = f.global("debug_hook"_v);
  f.call(hook, "ready"_s);
  kfl::Value step = f.global("scr_lerp_allowed"_v);
  step = f["step"_v];
  f.call(step, 1.0);
  return f.ret(allowed_apply(f, f["each"_v]));
}
