// The script file "scr_is_invalid_texture": whether a value is no usable texture.
#include "game/support/kfl.h"

KFL_FILE(scr_is_invalid_texture)

// scr_is_invalid_texture(tex): a value the ordered comparison cannot place against -1 goes on to
// the equality tests
KFL_SCRIPT(scr_is_invalid_texture, scr_is_invalid_texture) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  return f.ret(kfl::le(a[0], -1.0) || kfl::eq(a[0], f.game_variable("pointer_null"_v)) ||
                     kfl::eq(a[0], f.game_variable("pointer_invalid"_v)) || kfl::eq(a[0], kfl::undefined()));
}
