// The object "obj_moveable": a body that floats and wobbles. It keeps a drift speed that
// buoyancy pulls upwards and damping slows, though nothing moves the body by it, and squashes
// and stretches its sprite by a wobble that decays to its floor.
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_scr_handle_wobble);

// Create: the drift, buoyancy, size, mass and the wobble at rest with a random phase
KFL_EVENT(kfl_Object_obj_moveable_Create_0) {
  kfl::EventFrame f(code, self, other);
  f.set(self, "hspd"_v, 0.0);
  f.set(self, "vspd"_v, 0.0);
  f.set(self, "buoy"_v, 0.2);
  f.set(self, "radius"_v, 24.0);
  f.set(self, "mass"_v, 1.0);
  f.set(self, "wobble"_v, 0.0);
  f.set(self, "wobblerot"_v, f.builtin("random"_b, 360.0));
  f.set(self, "min_wobble"_v, 0.0);
  f.set(self, "wobble_fric"_v, 0.96);
  f.set(self, "wobble_speed"_v, 4.0);
  f.set(self, "wobble_amt"_v, 0.1);
}

// End Step: buoyancy, then both speeds damped, then the wobble
KFL_EVENT(kfl_Object_obj_moveable_Step_2) {
  kfl::EventFrame f(code, self, other);
  KFL_L f["vspd"_v] -= f.get(self, "buoy"_v);
  KFL_L f["hspd"_v] *= 0.98;
  KFL_L f["vspd"_v] *= 0.98;
  f.script(kfl_Script_scr_handle_wobble);
}
