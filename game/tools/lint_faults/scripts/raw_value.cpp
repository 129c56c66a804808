#include "game/support/kfl.h"

KFL_FN(kfl_Script_raw_value) {
  kfl::Frame f(code, self, other, result);
  RValue copy = *result;  // never released on an exception
  return f.ret();
}
