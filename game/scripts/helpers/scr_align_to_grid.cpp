// The script file "scr_align_to_grid": placing the calling instance on the path-finding grid,
// and its height from the name of its room layer.
#include "game/support/kfl.h"

KFL_FILE(scr_align_to_grid)

// scr_align_to_grid(): x, y and z snapped by the grid controller in the global mp_controller
KFL_SCRIPT(scr_align_to_grid, scr_align_to_grid) {
  kfl::Frame f(code, self, other, result);
  kfl::Value position = f.call_on(f.global("mp_controller"_v), "align_to_grid"_v, f["x"_v], f["y"_v], f["z"_v]);
  f["x"_v] = f.get(position, "x"_v);
  f["y"_v] = f.get(position, "y"_v);
  f["z"_v] = f.get(position, "z"_v);
  return f.ret();
}

// scr_align_z_to_layer(): a layer outside the table (or none: -1) leaves z as it is
KFL_SCRIPT(scr_align_z_to_layer, scr_align_to_grid) {
  kfl::Frame f(code, self, other, result);
  kfl::Value name = f.builtin("layer_get_name"_b, f["layer"_v]);
  if (kfl::eq(name, "instances_0"_s)) {
    f["z"_v] = 0.0;
  } else if (kfl::eq(name, "instances_1"_s)) {
    f["z"_v] = 16.0;
  } else if (kfl::eq(name, "instances_2"_s)) {
    f["z"_v] = 32.0;
  } else if (kfl::eq(name, "instances_3"_s)) {
    f["z"_v] = 48.0;
  }
  return f.ret();
}
