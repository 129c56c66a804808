#include "game/support/kfl.h"

KFL_FILE(asset_kind)

// An asset reference by its kind's number where the typed one names the kind.
KFL_SCRIPT(scr_draw_glint, asset_kind) {
  kfl::Frame f(code, self, other, result);
  f.builtin("draw_sprite"_b, kfl::asset_ref(1, kfl::asset::spr_light_glint), 0.0, 0.0, 0.0);
  return f.ret();
}
