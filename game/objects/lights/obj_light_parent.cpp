// The object "obj_light_parent": the 3D lights' common ancestor. Lights are variables only: the
// 3D lighting controller finds them by this object whenever it sets its shader.
#include "game/support/kfl.h"

// Variable definitions: white, all four bytes set (a 64-bit integer, not -1)
KFL_EVENT(kfl_Object_obj_light_parent_PreCreate_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f["colour"_v] = kfl::int64(4294967295);
}
