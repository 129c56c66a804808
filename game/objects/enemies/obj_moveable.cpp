// The object "obj_moveable": a body that floats and wobbles. It keeps a drift speed that
// buoyancy pulls upwards and damping slows, though nothing moves the body by it, and squashes
// and stretches its sprite by a wobble that decays to its floor.
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_scr_handle_wobble);

// Create: the drift, buoyancy, size, mass and the wobble at rest with a random phase
KFL_EVENT(kfl_Object_obj_moveable_Create_0) {
  kfl::EventFrame f(code, self, other);
  f["hspd"_v] = 0.0;
  f["vspd"_v] = 0.0;
  f["buoy"_v] = 0.2;
  f["radius"_v] = 24.0;
  f["mass"_v] = 1.0;
  f["wobble"_v] = 0.0;
  f["wobblerot"_v] = f.builtin("random"_b, 360.0);
  f["min_wobble"_v] = 0.0;
  f["wobble_fric"_v] = 0.96;
  f["wobble_speed"_v] = 4.0;
  f["wobble_amt"_v] = 0.1;
}

// End Step: buoyancy, then both speeds damped, then the wobble
KFL_EVENT(kfl_Object_obj_moveable_Step_2) {
  kfl::EventFrame f(code, self, other);
  f["vspd"_v] -= f["buoy"_v];
  f["hspd"_v] *= 0.98;
  f["vspd"_v] *= 0.98;
  f.script(kfl_Script_scr_handle_wobble);
}
