// The script file "scr_turn": a turn of the caller's image_angle limited to a step per call.
#include "game/support/kfl.h"

#include <cmath>

KFL_DECLARE(kfl_Script_scr_wrap_num);
KFL_DECLARE(kfl_Script_scr_is_between);

KFL_FILE(scr_turn)

// scr_turn(target, step): true when the angle before the turn was within 2 degrees of the
// target. The wrap is into [0, 359), as the game has it.
KFL_SCRIPT(scr_turn, scr_turn) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f["image_angle"_v] = f.script(kfl_Script_scr_wrap_num, f["image_angle"_v], 0, 359);
  kfl::Value diff = f.builtin("angle_difference"_b, a[0], f["image_angle"_v]);
  f["image_angle"_v] = f["image_angle"_v] + f.builtin("median"_b, -kfl::real(a[1]), diff, a[1]);
  return f.ret(f.script(kfl_Script_scr_is_between, std::fabs(kfl::real(diff)), 0, 2));
}
