// The object "obj_timeline_controller": runs one timeline on the engine's own timeline of the
// instance, one step a frame, and calls back when the last moment has run.
#include "game/generated/asset_ids.h"
#include "game/scripts/foundation/enums.h"
#include "game/support/kfl.h"

// Create: the timeline from its start; the alarm rings one step after its last moment
KFL_EVENT(kfl_Object_obj_timeline_controller_Create_0) {
  kfl::EventFrame f(code, self, other);
  f["timeline_position"_v] = 0.0;
  f["timeline_speed"_v] = 1.0;
  f["timeline_running"_v] = true;
  f.builtin("alarm_set"_b, 0.0, f.builtin("timeline_max_moment"_b, f["timeline_index"_v]) + 1.0);
}

// Alarm 0: the timeline is done; the callback, then every timeline controller goes
KFL_EVENT(kfl_Object_obj_timeline_controller_Alarm_0) {
  kfl::EventFrame f(code, self, other);
  f["timeline_running"_v] = false;
  f["timeline_index"_v] = kfl::enums::noone;
  kfl::Value callback = f["func_timeline_completed_callback"_v];
  if (!kfl::is_undefined(callback)) f.call(callback);
  f.builtin("instance_destroy"_b, kfl::asset::obj_timeline_controller);
}
