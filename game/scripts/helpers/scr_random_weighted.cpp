// The script file "scr_random_weighted".
#include "game/support/kfl.h"

KFL_FILE(scr_random_weighted)

// scr_random_weighted(value, weight, value, weight, ...): weights are relative; an unpaired
// last argument is ignored
KFL_SCRIPT(scr_random_weighted, scr_random_weighted) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L const int n = a.count() >> 1;
  KFL_L kfl::Value values = f.builtin("array_create"_b, n);
  KFL_L kfl::Value limits = f.builtin("array_create"_b, n);
  KFL_L kfl::Value total = 0;
  for (int i = 0; i < n; ++i) {
    KFL_L kfl::set_at(values, i, a[i * 2]);
    KFL_L total += a[i * 2 + 1];
    KFL_L kfl::set_at(limits, i, total);
  }
  KFL_L kfl::Value r = f.builtin("random"_b, total);
  for (int k = 0; k < n; ++k) {
    KFL_L if (kfl::lt(r, kfl::at(limits, k))) return f.ret(kfl::at(values, k));
  }
  KFL_L return f.ret(kfl::at(values, n - 1));
}
