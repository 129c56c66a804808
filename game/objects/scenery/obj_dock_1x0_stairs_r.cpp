// The object "obj_dock_1x0_stairs_r": block type 17, not blocking path-finding.
#include "game/support/kfl.h"

// Variable definitions: the block's, then its own
KFL_EVENT(kfl_Object_obj_dock_1x0_stairs_r_PreCreate_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f["block_type"_v] = kfl::int64(17);
  f["is_obstacle"_v] = false;
}
