// The object "obj_cannonball_regular": the player's plain cannonball, its sprite frame as a quad
// on the frame's shared buffer and a mover that reaches 3 units a step.
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_scr_zmodel_render_queue_init);
KFL_DECLARE(kfl_Script_Mover);

// Variable definitions: the base's, then its lifetime
KFL_EVENT(kfl_Object_obj_cannonball_regular_PreCreate_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f["time_to_live"_v] = 480.0;
}

// Create: the base's, the queued quad, the mover
KFL_EVENT(kfl_Object_obj_cannonball_regular_Create_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f.script(kfl_Script_scr_zmodel_render_queue_init);
  f["mover"_v] = f.make(kfl_Script_Mover_code, 0.001, 0.0, 1.0, 1.0, 0.99, 0.6, 2.0, 3.0, 5.0);
}
