// The object "obj_cliff_0x3": a cube that leaves its grid cell free.
#include "game/support/kfl.h"

// Variable definitions: the block's, then its own
KFL_EVENT(kfl_Object_obj_cliff_0x3_PreCreate_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f["is_obstacle"_v] = false;
}
