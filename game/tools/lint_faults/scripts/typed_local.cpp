#include "game/support/kfl.h"

KFL_FILE(typed_local)

// The script's `var n = array_length(list)` and its loop counter made C++ types, unexplained.
KFL_SCRIPT(scr_sum_typed, typed_local) {
  kfl::Frame f(code, self, other, result);
  kfl::Value sum = 0.0;
  const int32_t n = kfl::to_int(f.builtin("array_length"_b, f["list"_v]));
  for (int32_t i = 0; i < n; ++i) sum += kfl::at(f["list"_v], i);
  return f.ret(sum);
}

// The script's flag as a C++ bool.
KFL_SCRIPT(scr_found_typed, typed_local) {
  kfl::Frame f(code, self, other, result);
  bool found = false;
  if (kfl::truthy(f["ready"_v])) found = true;
  return f.ret(found);
}

// A comment that names no reason, and a reason that stands by another local only.
KFL_SCRIPT(scr_halves_typed, typed_local) {
  kfl::Frame f(code, self, other, result);
  const int32_t n = kfl::to_int(f["count"_v]);  // C++ integers: the halves are whole
  const int32_t half = n / 2;
  const int32_t rest = n - half;  // n
  return f.ret(kfl::Value(half) + rest);
}
