// The script file "BodyPartBobbing": a body part that rocks from side to side while its owner
// moves, at a fixed 0.01 radians per millisecond of current_time, and settles upright when it
// stops. The second argument is taken and not read.
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_BodyPart);

KFL_FILE(BodyPartBobbing)

// update(moving = false, direction = 0)
KFL_METHOD(BodyPartBobbing, BodyPartBobbing, update, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  a.default_to(0, false);
  a.default_to(1, 0.0);
  f.call_on(self, "find_image_index"_v, a[1]);
  if (kfl::truthy(a[0])) {
    f["image_angle"_v] =
                f["bobbing_angle_range"_v] * f.builtin("sin"_b, f.game_variable("current_time"_v) * 0.01);
  } else {
    f["image_angle"_v] = f.builtin("lerp"_b, f["image_angle"_v], 0.0, 0.1);
  }
  return f.ret();
}

// BodyPartBobbing(sprite, rate, bobbing_angle_range = 10)
KFL_CONSTRUCTOR(BodyPartBobbing, BodyPartBobbing) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 3);
  kfl::Value& sprite = a[0];
  kfl::Value& bobbing_angle_range = a[2];
  a.default_to(1, 0.75);
  a.default_to(2, 10.0);
  f.script(kfl_Script_BodyPart, sprite, kfl::undefined());
  f.inherit();
  f.bind_methods();
  f["bobbing_angle_range"_v] = bobbing_angle_range;
  return f.ret();
}
