// The object "obj_dock_9x0_floatingstairs_tl": block type 8.
#include "game/support/kfl.h"

// Variable definitions: the block's, then its own
KFL_EVENT(kfl_Object_obj_dock_9x0_floatingstairs_tl_PreCreate_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f["block_type"_v] = kfl::int64(8);
}
