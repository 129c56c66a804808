#include "game/support/kfl.h"

// A method table and a body that binds by hand, where the macros bind themselves.
KFL_CTOR(kfl_Script_Pair) {
  kfl::Frame f(code, self, other, result);
  static const kfl::Method methods[] = {};
  KFL_L f.bind_methods(methods);
  return f.ret();
}

KFL_BODY(kfl_GlobalScript_by_hand) {
  kfl::BodyFrame f(code, self, other, result);
  KFL_L f.bind_global("Pair"_v, kfl_Script_Pair, kfl::BodyFrame::Unbound);
  return f.ret();
}
