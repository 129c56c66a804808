// The object "obj_cliff_5x3": block type 11.
#include "game/support/kfl.h"

// Variable definitions: the block's, then its own
KFL_EVENT(kfl_Object_obj_cliff_5x3_PreCreate_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f["block_type"_v] = kfl::int64(11);
}
