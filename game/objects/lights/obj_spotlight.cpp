// The object "obj_spotlight": a 3D spot light, 64 above the ground, reaching 128, its cone 45
// degrees wide about the direction of `angle` in the ground plane raised by `z_angle`.
#include "game/scripts/foundation/enums.h"
#include "game/support/kfl.h"

// Variable definitions: the parent's colour, then height, range and cone
KFL_EVENT(kfl_Object_obj_spotlight_PreCreate_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f["z"_v] = 64.0;
  f["range"_v] = 128.0;
  f["cutoff_angle"_v] = 45.0;
  f["angle"_v] = 0.0;
  f["z_angle"_v] = 0.0;
}

// Create: a spot light
KFL_EVENT(kfl_Object_obj_spotlight_Create_0) {
  kfl::EventFrame f(code, self, other);
  f["light_type"_v] = kfl::int64(kfl::enums::LightType::CONE);
}
