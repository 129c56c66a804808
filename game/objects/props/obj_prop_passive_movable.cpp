// The object "obj_prop_passive_movable": a piece of debris. Flung by a force on its mover, it
// spins, draws its frame upright in 3D and destroys itself after 130 to 180 steps; it has no
// model. The debris spawner chooses its look and may give it smoke.
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_Mover);
KFL_DECLARE(kfl_Script_scr_draw_sprite_3d);
KFL_DECLARE(kfl_Script_scr_smoke_cleanup);

// Create: the frame stays, a random spin, a light mover, the lifetime
KFL_EVENT(kfl_Object_obj_prop_passive_movable_Create_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f["image_speed"_v] = 0.0;
  f["image_angle"_v] = f.builtin("random"_b, 360.0);
  f["mover"_v] = f.make(kfl_Script_Mover_code, 0.45, 0.0, 1.0, 0.9, 0.9, 0.65, 1.5, 5.0, 5.0);
  f.set_elem(self, "alarm"_v, 0, f.builtin("irandom_range"_b, 130.0, 180.0));
}

// Step: one step of the mover's flight, and 5 degrees more spin
KFL_EVENT(kfl_Object_obj_prop_passive_movable_Step_0) {
  kfl::EventFrame f(code, self, other);
  kfl::Value position = f.call_on(f["mover"_v], "get_moved_position"_v, f["x"_v],
                                  f["y"_v], f["z"_v]);
  f["x"_v] = f.get(position, "x"_v);
  f["y"_v] = f.get(position, "y"_v);
  f["z"_v] = f.get(position, "z"_v);
  f["image_angle"_v] += 5.0;
}

// Alarm 0: the lifetime is over
KFL_EVENT(kfl_Object_obj_prop_passive_movable_Alarm_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("instance_destroy"_b);
}

// Draw: the frame standing upright at the debris, turned in its own plane
KFL_EVENT(kfl_Object_obj_prop_passive_movable_Draw_0) {
  kfl::EventFrame f(code, self, other);
  f.script(kfl_Script_scr_draw_sprite_3d, f["sprite_index"_v], f["image_index"_v],
           f["x"_v], f["y"_v], f["z"_v], f["image_xscale"_v],
           f["image_yscale"_v], f["image_zscale"_v], f["image_blend"_v],
           f["image_alpha"_v], f["image_angle"_v]);
}

// Clean Up: the prop base's, then the smoke, when there is any
KFL_EVENT(kfl_Object_obj_prop_passive_movable_CleanUp_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f.script(kfl_Script_scr_smoke_cleanup);
}
