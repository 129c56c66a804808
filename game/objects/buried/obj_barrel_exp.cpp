// The object "obj_barrel_exp": a buried barrel that explodes. Lit by the player it swells and
// smokes and blows up four seconds later; any hit its one hit point takes sets it off at once,
// so a blast that reaches another barrel sets that one off in the same step.
#include "game/generated/asset_ids.h"
#include "game/scripts/foundation/enums.h"
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_scr_zmodel_render_queue_init);
KFL_DECLARE(kfl_Script_CurveHandlerTimed);
KFL_DECLARE(kfl_Script_scr_create_explosion);

// The interaction's success: the barrel is lit
KFL_EVENT_ANON(obj_barrel_exp, Create_0, on_explode, 1) {
  kfl::Frame f(code, self, other, result);
  f.call_on(f["scaler"_v], "play_curve"_v, f["explode_timer_curve"_v]);
  f.call_on(f["pe_general"_v], "stream"_v,
                  f.call_on(f.global("spart_controller"_v), "get_parttype"_v, "smoke_fire_grow"_s), 1.0);
  f.set_elem(self, "alarm"_v, 0, 240.0);
  return f.ret();
}

// Create: the buried object's, the queued model of its frame, the swell's stopped curve, the
// single-use interaction "explode"
KFL_EVENT(kfl_Object_obj_barrel_exp_Create_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f.script(kfl_Script_scr_zmodel_render_queue_init);
  f["explode_timer_curve"_v] =
        f.make(kfl_Script_CurveHandlerTimed_code, kfl::asset::ac_barrel, 4.0, kfl::enums::CurveLoopType::ONCE, false, false);
  f.call_on(f["interaction_handler"_v], "add_interaction"_v, "explode"_s, true, ""_s,
            f.local_function(obj_barrel_exp_Create_0_on_explode));
}

// Alarm 0: the fuse has run out
KFL_EVENT(kfl_Object_obj_barrel_exp_Alarm_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("instance_destroy"_b);
}

// Destroy: the buried object's break, then the blast
KFL_EVENT(kfl_Object_obj_barrel_exp_Destroy_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f.script(kfl_Script_scr_create_explosion, f["x"_v], f["y"_v], f["z"_v]);
}
