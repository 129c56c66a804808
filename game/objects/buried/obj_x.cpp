// The object "obj_x": the X painted on the sand where treasure lies. Holding the interact input
// beside it for 5 seconds, while the digging sound plays, digs up one of four buried things in
// its place and removes the X; letting go early stops the sound and leaves it to be dug anew.
// It counts in the buried-objects register from its Create on.
#include "game/generated/asset_ids.h"
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_scr_zmodel_render_queue_init);
KFL_DECLARE(kfl_Script_InteractionHandler);
KFL_DECLARE(kfl_Script_scr_create_prop);
KFL_DECLARE(kfl_Script_scr_play_sound_at);
KFL_DECLARE(kfl_Script_scr_stop_sound);

// Variable definitions: the static actor's, then flat on the ground
KFL_EVENT(kfl_Object_obj_x_PreCreate_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f["xrotation"_v] = 0.0;
}

// The dig-up: the treasure where the X lies, at its height, and the X goes
KFL_EVENT_ANON(obj_x, Create_0, dig_up, 1) {
  kfl::Frame f(code, self, other, result);
  f.script(kfl_Script_scr_create_prop, f["x"_v], f["y"_v], f["z"_v],
           f.builtin("choose"_b, kfl::asset::obj_chest, kfl::asset::obj_crate,
                     kfl::asset::obj_crate, kfl::asset::obj_crate,
                     kfl::asset::obj_jar, kfl::asset::obj_jar,
                     kfl::asset::obj_jar, kfl::asset::obj_barrel_exp));
  f.builtin("instance_destroy"_b);
  return f.ret();
}

// The hold let go or left: the digging stops
KFL_EVENT_ANON(obj_x, Create_0, dig_aborted, 2) {
  kfl::Frame f(code, self, other, result);
  f.script(kfl_Script_scr_stop_sound, kfl::asset::snd_dig);
  return f.ret();
}

// The hold begins: the digging sound at the X, once, at its own pitch
KFL_EVENT_ANON(obj_x, Create_0, dig_start, 3) {
  kfl::Frame f(code, self, other, result);
  f.script(kfl_Script_scr_play_sound_at, kfl::asset::snd_dig, f["x"_v],
           f["y"_v], f["z"_v], false, false, false);
  return f.ret();
}

// Create: the static actor's, a hair above the ground, the tinted model of its frame, the held
// "unbury" within 22, and a place in the register
KFL_EVENT(kfl_Object_obj_x_Create_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f["z"_v] = f["z"_v] + f.builtin("random_range"_b, 0.001, 0.01);
  f.script(kfl_Script_scr_zmodel_render_queue_init, kfl::undefined(),
           f.builtin("merge_colour"_b, 3817408.0, 12311535.0, 0.5));
  f["interaction_handler"_v] = f.make(kfl_Script_InteractionHandler_code, 22.0);
  f.call_on(f["interaction_handler"_v], "add_interaction"_v, "unbury"_s, false, "?"_s,
            f.local_function(obj_x_Create_0_dig_up), kfl::undefined(), kfl::undefined(),
            f.local_function(obj_x_Create_0_dig_aborted), f.local_function(obj_x_Create_0_dig_start), 5.0);
  f.call_on(f.global("buried_controller"_v), "add"_v, f["id"_v]);
}

// Destroy: the model out of the queue, every voice of the digging sound stops, out of the register
KFL_EVENT(kfl_Object_obj_x_Destroy_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f.script(kfl_Script_scr_stop_sound, kfl::asset::snd_dig);
  if (!kfl::truthy(f.call_on(f.global("buried_controller"_v), "remove"_v, f["id"_v]))) {
    f.builtin("show_debug_message"_b, "WARN obj_x.destroy: Could not remove from buried controller"_s);
  }
}
