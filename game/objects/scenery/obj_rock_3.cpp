// The object "obj_rock_3": a decorative rock without collision.
#include "game/support/kfl.h"

// Variable definitions: the rock's, and its flags again
KFL_EVENT(kfl_Object_obj_rock_3_PreCreate_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f["is_small"_v] = true;
  f["is_on_water"_v] = false;
}
