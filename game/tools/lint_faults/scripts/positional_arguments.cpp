#include "game/support/kfl.h"

KFL_FILE(positional_arguments)

// Three arguments, none named.
KFL_SCRIPT(scr_lerp_positional, positional_arguments) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  return f.ret(a[0] + (a[1] - a[0]) * a[2]);
}

// A computed index beside the reads by a literal one does not excuse them.
KFL_SCRIPT(scr_total_positional, positional_arguments) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value total = a[2];
  for (int i = 0; i < 2; ++i) total += a[i];  // a C++ index: the argument list is read by position
  return f.ret(total);
}

static bool positional_flag(const kfl::Args& a, int i) { return kfl::truthy(a[i]); }

// Nor does the list handed to a helper with a position: the helper reads one argument.
KFL_SCRIPT(scr_flagged_positional, positional_arguments) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  return f.ret(positional_flag(a, 3) ? a[0] : a[2]);
}

// Nor the count read beside them.
KFL_SCRIPT(scr_counted_positional, positional_arguments) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  return f.ret(argc > 2 ? a[2] : a[0]);
}

// scr_spread_positional(from, to, steps): three parameters by its signature, read only by a
// computed index.
KFL_SCRIPT(scr_spread_positional, positional_arguments) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value total = 0.0;
  for (int k = 0; k < 3; ++k) total += a[k];  // a C++ index: the arguments in turn
  return f.ret(total);
}
