#include "game/support/kfl.h"

KFL_FILE(asset_number)

// A typed asset made from its index where the asset's name says which.
KFL_SCRIPT(scr_draw_numbered, asset_number) {
  kfl::Frame f(code, self, other, result);
  f.builtin("shader_set"_b, kfl::ShaderRef{12});
  return f.ret();
}
