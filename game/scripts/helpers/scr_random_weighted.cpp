// The script file "scr_random_weighted".
#include "game/support/kfl.h"

KFL_FILE(scr_random_weighted)

// scr_random_weighted(value, weight, value, weight, ...): weights are relative; an unpaired
// last argument is ignored
// a C++ index: the argument list is read by position
KFL_SCRIPT(scr_random_weighted, scr_random_weighted) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  const int n = a.count() >> 1;
  kfl::Value values = f.builtin("array_create"_b, n);
  kfl::Value limits = f.builtin("array_create"_b, n);
  kfl::Value total = 0;
  for (int i = 0; i < n; ++i) {
    kfl::set_at(values, i, a[i * 2]);
    total += a[i * 2 + 1];
    kfl::set_at(limits, i, total);
  }
  kfl::Value r = f.builtin("random"_b, total);
  for (int k = 0; k < n; ++k) {  // a C++ index: the limits in the arguments' order
    if (kfl::lt(r, kfl::at(limits, k))) return f.ret(kfl::at(values, k));
  }
  return f.ret(kfl::at(values, n - 1));
}
