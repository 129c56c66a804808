#include "game/support/kfl.h"

KFL_FILE(constant_arguments)

// Built-in constants given by their values where the built-in takes the name: a blend mode, an
// alignment over two lines, the second factor of an extended blend, a comparison, noone; and
// noone given to members as -4.
KFL_SCRIPT(scr_draw_constants, constant_arguments) {
  kfl::Frame f(code, self, other, result);
  f.builtin("gpu_set_blendmode"_b, 1.0);
  f.builtin("draw_set_halign"_b,
            2.0);
  f.builtin("gpu_set_blendmode_ext"_b, kfl::enums::bm_src_alpha, 6.0);
  f.builtin("gpu_set_zfunc"_b, 4.0);
  if (kfl::truthy(f.builtin("instance_exists"_b, -4.0))) return f.ret(false);
  f["target"_v] = -4.0;
  f.set(f["owner"_v], "target"_v, -4);
  return f.ret(true);
}
