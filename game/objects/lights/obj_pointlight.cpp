// The object "obj_pointlight": a 3D point light, 16 above the ground, reaching 128.
#include "game/scripts/foundation/enums.h"
#include "game/support/kfl.h"

// Variable definitions: the parent's colour, then height and range
KFL_EVENT(kfl_Object_obj_pointlight_PreCreate_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f["z"_v] = 16.0;
  f["range"_v] = 128.0;
}

// Create: a point light
KFL_EVENT(kfl_Object_obj_pointlight_Create_0) {
  kfl::EventFrame f(code, self, other);
  f["light_type"_v] = kfl::int64(kfl::enums::LightType::POINT);
}
