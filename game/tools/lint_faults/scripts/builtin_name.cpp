#include "game/support/kfl.h"

KFL_FILE(builtin_name)

// A game function that would hide the built-in of its name.
KFL_SCRIPT(array_push, builtin_name) {
  kfl::Frame f(code, self, other, result);
  return f.ret();
}
