// The object "obj_prop_passive": props without health, sounds or interactions; it only adds
// the path-finding flag that its obstacle-placing descendants read.
#include "game/support/kfl.h"

// Variable definitions: the prop base's, then the flag
KFL_EVENT(kfl_Object_obj_prop_passive_PreCreate_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f["is_obstacle"_v] = true;
}

// Create: the prop base's only
KFL_EVENT(kfl_Object_obj_prop_passive_Create_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
}
