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

// A free comment above the function and at the top of its body, a reason a sentence above it
// only mentions (the pairs are C++ integers: whole), and a reason on a line of its own further
// down the body cover none of the locals above it.
// n
KFL_SCRIPT(scr_pairs_typed, typed_local) {
  kfl::Frame f(code, self, other, result);
  // n
  const int32_t pairs = kfl::to_int(f["count"_v]) / 2;
  for (int32_t k = 0; k < pairs; ++k) f["total"_v] += 2.0;
  // C++ integers: the rest is whole
  const int32_t rest = kfl::to_int(f["count"_v]) - 2 * pairs;
  return f.ret(kfl::Value(rest));
}
