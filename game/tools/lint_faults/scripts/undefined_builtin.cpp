#include "game/support/kfl.h"

KFL_FILE(undefined_builtin)

// The undefined test through the built-in, where kfl::is_undefined is the one form.
KFL_SCRIPT(scr_is_missing, undefined_builtin) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  return f.ret(kfl::truthy(f.builtin("is_undefined"_b, a[0])));
}
