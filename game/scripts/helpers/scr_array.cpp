// The script file "scr_array": helpers on plain arrays, written into the caller's array in place.
#include "game/support/kfl.h"

// scr_array(values...): the arguments as a new array
KFL_FN(kfl_Script_scr_array) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L kfl::Value array = f.builtin("array_create"_b, a.count());
  for (int i = 0; i < a.count(); ++i) {
    KFL_L kfl::set_at(array, i, a[i]);
  }
  KFL_L return f.ret(array);
}

// scr_array_add_unique(array, values...)
KFL_FN(kfl_Script_scr_array_add_unique) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L kfl::Value len = f.builtin("array_length"_b, a[0]);
  for (int i = 1; i < a.count(); ++i) {
    KFL_L if (kfl::le(f.builtin("array_get_index"_b, a[0], a[i]), -1.0)) {
      KFL_L f.builtin("array_set"_b, a[0], len, a[i]);
      KFL_L ++len;
    }
  }
  return f.ret();
}

// The swap of the two swap scripts: new in the place of the first old, or at the end.
static void scr_array_swap_into(kfl::Frame& f, kfl::Args& a) {
  KFL_L kfl::Value idx = f.builtin("array_get_index"_b, a[0], a[1]);
  KFL_L if (kfl::eq(idx, -1.0)) idx = f.builtin("array_length"_b, a[0]);
  KFL_L f.builtin("array_set"_b, a[0], idx, a[2]);
}

// scr_array_swap_values_if_absent(array, old, new)
KFL_FN(kfl_Script_scr_array_swap_values_if_absent) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L if (kfl::truthy(f.builtin("array_contains"_b, a[0], a[2]))) return f.ret(false);
  KFL_L scr_array_swap_into(f, a);
  KFL_L return f.ret(true);
}

// scr_array_swap_values(array, old, new)
KFL_FN(kfl_Script_scr_array_swap_values) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L scr_array_swap_into(f, a);
  return f.ret();
}

// scr_array_difference(a, b): the elements of a that b does not hold, in a's order
KFL_FN(kfl_Script_scr_array_difference) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L kfl::Value out = f.builtin("array_create"_b, 0);
  KFL_L kfl::Value len = f.builtin("array_length"_b, a[0]);
  KFL_L for (kfl::Value i = 0; kfl::lt(i, len); ++i) {
    KFL_L kfl::Value v = f.builtin("array_get"_b, a[0], i);
    KFL_L if (kfl::eq(f.builtin("array_get_index"_b, a[1], v), -1.0)) f.builtin("array_push"_b, out, v);
  }
  KFL_L return f.ret(out);
}

KFL_BODY(kfl_GlobalScript_scr_array) {
  kfl::BodyFrame f(code, self, other, result);
  KFL_L f.bind_global("scr_array"_v, kfl_Script_scr_array, kfl::BodyFrame::Bound);
  KFL_L f.bind_global("scr_array_add_unique"_v, kfl_Script_scr_array_add_unique, kfl::BodyFrame::Bound);
  KFL_L f.bind_global("scr_array_swap_values_if_absent"_v, kfl_Script_scr_array_swap_values_if_absent, kfl::BodyFrame::Bound);
  KFL_L f.bind_global("scr_array_swap_values"_v, kfl_Script_scr_array_swap_values, kfl::BodyFrame::Bound);
  KFL_L f.bind_global("scr_array_difference"_v, kfl_Script_scr_array_difference, kfl::BodyFrame::Bound);
  return f.ret();
}
