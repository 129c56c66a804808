// The object "obj_initialize_game": the boot room's one instance. It sets the drawing state the
// whole game relies on, creates the two persistent controllers, shows the splash from step 20,
// waits from step 140 until the sound controller has loaded its groups and then leaves for the
// title room behind a GUI transition. The room change destroys it.
#include "game/generated/asset_ids.h"
#include "game/scripts/foundation/enums.h"
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_scr_texture_prefetch);

// Create: the game controller reads the global sound_controller in its Create, so the sound
// controller comes first
KFL_EVENT(kfl_Object_obj_initialize_game_Create_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("window_set_cursor"_b, -1.0);
  f.builtin("application_surface_draw_enable"_b, false);
  f.builtin("layer_set_visible"_b, "Background"_s, false);
  f.builtin("draw_set_font"_b, kfl::asset::fnt_main);
  f.builtin("randomise"_b);
  f.builtin("gpu_set_tex_repeat"_b, true);
  f.builtin("gpu_set_tex_filter"_b, false);
  f.builtin("gpu_set_tex_mip_enable"_b, 1.0);
  f.builtin("gpu_set_tex_mip_filter"_b, 2.0);
  f.builtin("gpu_set_tex_mip_bias"_b, -1.0);
  f.script(kfl_Script_scr_texture_prefetch, "texgroup_splash"_s);
  f.script(kfl_Script_scr_texture_prefetch, "texgroup_gui"_s);
  f.set_global("sound_controller"_v, f.builtin("instance_create_layer"_b, 0.0, 0.0, f["layer"_v],
                                               kfl::asset::obj_sound_controller));
  f.builtin("instance_create_layer"_b, 0.0, 0.0, f["layer"_v], kfl::asset::obj_game_controller);
  f.set_elem(self, "alarm"_v, 0, 20.0);
  f.set_elem(self, "alarm"_v, 1, 140.0);
}

// Alarm 0: the background layer and the splash show from this step on
KFL_EVENT(kfl_Object_obj_initialize_game_Alarm_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("layer_set_visible"_b, "Background"_s, true);
  f["visible"_v] = true;
}

// The transition's end: the title room; the boot room's mipmapping ends with it
KFL_EVENT_ANON(obj_initialize_game, Alarm_1, to_title, 1) {
  kfl::Frame f(code, self, other, result);
  f.builtin("room_goto"_b, kfl::asset::rm_title);
  f.builtin("gpu_set_tex_mip_enable"_b, 0.0);
  f.builtin("gpu_set_tex_mip_filter"_b, 0.0);
  f.builtin("gpu_set_tex_mip_bias"_b, 0.0);
  return f.ret();
}

// Alarm 1: once every audio group is loaded, the volumes and the transition; until then the
// test repeats every 10 steps, without limit
KFL_EVENT(kfl_Object_obj_initialize_game_Alarm_1) {
  kfl::EventFrame f(code, self, other);
  if (kfl::truthy(f.get(f.global("sound_controller"_v), "loaded"_v))) {
    f.call_on(f.global("sound_controller"_v), "set_all_volumes"_v);
    f.call_on(f.global("gui"_v), "play_transition"_v, kfl::enums::TransitionState::CLOSE, f.local_function(obj_initialize_game_Alarm_1_to_title));
  } else {
    f.builtin("show_debug_message"_b, "INFO obj_initialize_game: Not everything loaded yet..."_s);
    f.set_elem(self, "alarm"_v, 1, 10.0);
  }
}

// Draw: the application surface and view 0 take the target's size, and the splash covers half
// its width, rounded up to the next hundredth and never below 0.075, centred
KFL_EVENT(kfl_Object_obj_initialize_game_Draw_0) {
  kfl::EventFrame f(code, self, other);
  kfl::Value w;
  kfl::Value h;
  if (kfl::truthy(f.builtin("window_get_fullscreen"_b))) {
    w = f.builtin("display_get_width"_b);
    h = f.builtin("display_get_height"_b);
  } else {
    w = f.builtin("window_get_width"_b);
    h = f.builtin("window_get_height"_b);
  }
  if (kfl::le(w, 0.0) || kfl::le(h, 0.0)) {
    f.builtin("show_debug_message"_b,
              f.builtin("string"_b, "WARN obj_initialize_game.draw: Target width or height are zero! Width: {0} x {1}"_s, w, h));
    return;
  }
  f.builtin("surface_resize"_b, f.game_variable("application_surface"_v), w, h);
  kfl::Value cx = w * 0.5;
  kfl::Value cy = h * 0.5;
  const kfl::Value splash = kfl::asset::spr_boot_splash;
  kfl::Value sw = f.builtin("sprite_get_width"_b, splash);
  kfl::Value sh = f.builtin("sprite_get_height"_b, splash);
  f.builtin("camera_set_view_size"_b, f.get_elem(self, "view_camera"_v, 0), w, h);
  f.builtin("view_set_wport"_b, 0.0, w);
  f.builtin("view_set_hport"_b, 0.0, h);
  kfl::Value scale = f.builtin("max"_b, f.builtin("ceil"_b, cx / sw * 100.0) * 0.01, 0.075);
  kfl::Value x = f.builtin("round"_b, cx - sw * scale * 0.5);
  kfl::Value y = f.builtin("round"_b, cy - sh * scale * 0.5);
  const double c = 16777215.0;  // a C++ constant: the one colour of the four corners
  f.builtin("draw_sprite_general"_b, splash, 0.0, 0.0, 0.0, sw, sh, x, y, scale, scale, 0.0, c, c, c, c, 1.0);
}

// Clean Up: the splash's pages go; the GUI's stay loaded
KFL_EVENT(kfl_Object_obj_initialize_game_CleanUp_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("texture_flush"_b, "texgroup_splash"_s);
}
