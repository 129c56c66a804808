// The object "obj_cannonball_bullet": the enemies' gun shot, hurting only the player's side; the
// same kind of quad as the cannonball, a lighter mover capped at 1 unit a step.
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_scr_zmodel_render_queue_init);
KFL_DECLARE(kfl_Script_Mover);

// Variable definitions: the base's, then the enemies' damage type and the lifetime
KFL_EVENT(kfl_Object_obj_cannonball_bullet_PreCreate_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f["damage_type"_v] = kfl::int64(2);
  f["time_to_live"_v] = 450.0;
}

// Create: the base's, the queued quad, the mover
KFL_EVENT(kfl_Object_obj_cannonball_bullet_Create_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f.script(kfl_Script_scr_zmodel_render_queue_init);
  f["mover"_v] = f.make(kfl_Script_Mover_code, 0.0001, 0.0, 1.0, 1.0, 0.99, 0.6, 1.0, 1.0, 5.0);
}
