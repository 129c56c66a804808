// The script file "scr_array": helpers on plain arrays, written into the caller's array in place.
#include "game/support/kfl.h"

KFL_FILE(scr_array)

// scr_array(values...): the arguments as a new array
KFL_SCRIPT(scr_array, scr_array) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value array = f.builtin("array_create"_b, a.count());
  for (int i = 0; i < a.count(); ++i) {  // a C++ index: the argument list is read by position
    kfl::set_at(array, i, a[i]);
  }
  return f.ret(array);
}

// scr_array_add_unique(array, values...)
KFL_SCRIPT(scr_array_add_unique, scr_array) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value len = f.builtin("array_length"_b, a[0]);
  for (int i = 1; i < a.count(); ++i) {  // a C++ index: the argument list is read by position
    if (kfl::le(f.builtin("array_get_index"_b, a[0], a[i]), -1.0)) {
      f.builtin("array_set"_b, a[0], len, a[i]);
      ++len;
    }
  }
  return f.ret();
}

// The swap of the two swap scripts: new in the place of the first old, or at the end.
// Serves: scr_array_swap_values_if_absent, scr_array_swap_values.
static void scr_array_swap_into(kfl::Frame& f, kfl::Args& a) {
  kfl::Value idx = f.builtin("array_get_index"_b, a[0], a[1]);
  if (kfl::eq(idx, -1.0)) idx = f.builtin("array_length"_b, a[0]);
  f.builtin("array_set"_b, a[0], idx, a[2]);
}

// scr_array_swap_values_if_absent(array, old, new)
KFL_SCRIPT(scr_array_swap_values_if_absent, scr_array) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref array = a[0];
  kfl::Ref new_ = a[2];
  if (kfl::truthy(f.builtin("array_contains"_b, array, new_))) return f.ret(false);
  scr_array_swap_into(f, a);
  return f.ret(true);
}

// scr_array_swap_values(array, old, new)
KFL_SCRIPT(scr_array_swap_values, scr_array) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  scr_array_swap_into(f, a);
  return f.ret();
}

// scr_array_difference(a, b): the elements of a that b does not hold, in a's order
KFL_SCRIPT(scr_array_difference, scr_array) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value out = f.builtin("array_create"_b, 0);
  kfl::Value len = f.builtin("array_length"_b, a[0]);
  for (kfl::Value i = 0; kfl::lt(i, len); ++i) {
    kfl::Value v = f.builtin("array_get"_b, a[0], i);
    if (kfl::eq(f.builtin("array_get_index"_b, a[1], v), -1.0)) f.builtin("array_push"_b, out, v);
  }
  return f.ret(out);
}
