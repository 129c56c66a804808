/*
 * Hands the caller's first argument back through the frame's result.
 */
#include "game/support/kfl.h"

KFL_FN(kfl_Script_no_frame) {
  kfl::Args a(argc, argv);
  kfl::Frame f(code, self, other, result);
  return f.ret(a[0]);
}
