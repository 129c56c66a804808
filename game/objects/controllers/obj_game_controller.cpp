// The object "obj_game_controller": the persistent controller of the whole game. Its Create
// builds the game-wide services into globals (input, settings and stats from "save.ini", the
// GUI with its scenes, the clock, the camera, the lighting, the pause flag); its events step
// input and GUI, draw the world and the GUI, follow the pads, and write "save.ini" and the
// bindings at game end. It keeps no instance variables of its own.
#include "game/generated/asset_ids.h"
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_InputManager);
KFL_DECLARE(kfl_Script_scr_ini_read_real);
KFL_DECLARE(kfl_Script_scr_ini_read_int);
KFL_DECLARE(kfl_Script_scr_ini_write_real);
KFL_DECLARE(kfl_Script_Stat);
KFL_DECLARE(kfl_Script_HealthConfig);
KFL_DECLARE(kfl_Script_scr_do_later_init);
KFL_DECLARE(kfl_Script_scr_do_later_cleanup);
KFL_DECLARE(kfl_Script_GUIController);
KFL_DECLARE(kfl_Script_GUIScene);
KFL_DECLARE(kfl_Script_GUISceneBackdrop);
KFL_DECLARE(kfl_Script_Clock);
KFL_DECLARE(kfl_Script_Camera);
KFL_DECLARE(kfl_Script_LightingController);

// The settings struct {master_volume, music_volume, sound_volume, zoom_level, show_hud,
// allow_scroll_input, nice_graphics, wavy_menu, screen_shake, fullscreen}
KFL_EVENT_LITERAL(obj_game_controller, Create_0, 1) {
  kfl::Frame f(code, self, other, result);
  KFL_L f.fields(argc, argv, "master_volume"_v, "music_volume"_v, "sound_volume"_v, "zoom_level"_v, "show_hud"_v,
                 "allow_scroll_input"_v, "nice_graphics"_v, "wavy_menu"_v, "screen_shake"_v, "fullscreen"_v);
  return f.ret();
}

// stats.reset(): the per-run counters back to their start values; the health is hittable at
// once (a reset while invincible would otherwise keep the new run's player unhittable)
KFL_EVENT_FUNCTION(obj_game_controller, Create_0, reset) {
  kfl::Frame f(code, self, other, result);
  kfl::Value stats = f.global("stats"_v);
  f.call_on(f.get(stats, "latest_score"_v), "reset"_v);
  f.call_on(f.get(stats, "kills"_v), "reset"_v);
  f.call_on(f.get(stats, "gold"_v), "reset"_v);
  f.call_on(f.get(stats, "hp"_v), "reset"_v);
  f.call_on(f.get(stats, "hp"_v), "set_vincible"_v);
  f.call_on(f.get(stats, "roll_duration"_v), "reset"_v);
  return f.ret();
}

// The statistics struct {games_played, high_score, latest_score, kills, gold, hp,
// roll_duration, reset}
KFL_EVENT_LITERAL(obj_game_controller, Create_0, 2) {
  kfl::Frame f(code, self, other, result);
  KFL_L f.fields(argc, argv, "games_played"_v, "high_score"_v, "latest_score"_v, "kills"_v, "gold"_v, "hp"_v,
                 "roll_duration"_v, "reset"_v);
  return f.ret();
}

// Create: the services in the order each needs the one before (reading the scroll setting
// asks the input manager)
KFL_EVENT(kfl_Object_obj_game_controller_Create_0) {
  kfl::EventFrame f(code, self, other);
  f.set_global("input"_v, f.make(kfl_Script_InputManager_code));

  f.builtin("ini_open"_b, "save.ini"_s);
  kfl::Value a = f.script(kfl_Script_scr_ini_read_real, "settings"_s, "allow_scroll_input"_s, -1.0);
  KFL_L if (kfl::eq(a, -1.0)) a = kfl::undefined();
  kfl::Value master_volume = f.script(kfl_Script_scr_ini_read_real, "settings"_s, "master_volume"_s, 0.5, 0.0, 1.0);
  kfl::Value music_volume = f.script(kfl_Script_scr_ini_read_real, "settings"_s, "music_volume"_s, 0.6, 0.0, 1.0);
  kfl::Value sound_volume = f.script(kfl_Script_scr_ini_read_real, "settings"_s, "sound_volume"_s, 1.0, 0.0, 1.0);
  kfl::Value zoom_level = f.script(kfl_Script_scr_ini_read_real, "settings"_s, "zoom"_s, 3.0, 0.0, 1.0);
  kfl::Value show_hud = f.script(kfl_Script_scr_ini_read_real, "settings"_s, "hud"_s, 1.0, 0.0, 1.0);
  kfl::Value allow_scroll_input = f.call_on(f.global("input"_v), "set_scroll_enabled"_v, a);
  kfl::Value nice_graphics = f.script(kfl_Script_scr_ini_read_real, "settings"_s, "nice_graphics"_s, 1.0, 0.0, 1.0);
  kfl::Value wavy_menu = f.script(kfl_Script_scr_ini_read_real, "settings"_s, "wavy_menu"_s, 1.0, 0.0, 1.0);
  kfl::Value screen_shake = f.script(kfl_Script_scr_ini_read_real, "settings"_s, "screen_shake"_s, 1.0, 0.0, 1.0);
  kfl::Value fullscreen =
      f.script(kfl_Script_scr_ini_read_real, "settings"_s, "fullscreen"_s, f.builtin("window_get_fullscreen"_b), 0.0, 1.0);
  f.set_global("settings"_v, f.make(obj_game_controller_Create_0_literal_1_code, master_volume, music_volume,
                                    sound_volume, zoom_level, show_hud, allow_scroll_input, nice_graphics, wavy_menu,
                                    screen_shake, fullscreen));

  kfl::Value games_played =
      f.make(kfl_Script_Stat_code, f.script(kfl_Script_scr_ini_read_int, "stats"_s, "games"_s, 0.0, 0.0, 999999.0),
             999999.0, 0.0);
  kfl::Value high_score =
      f.make(kfl_Script_Stat_code, f.script(kfl_Script_scr_ini_read_int, "stats"_s, "high_score"_s, 0.0, 0.0, 999999.0),
             999999.0, 0.0);
  kfl::Value latest_score = f.make(kfl_Script_Stat_code, 0.0, 999999.0, 0.0);
  kfl::Value kills = f.make(kfl_Script_Stat_code, 0.0, 999999.0);
  kfl::Value gold = f.make(kfl_Script_Stat_code, 0.0, 99.0);
  kfl::Value hp = f.make(kfl_Script_HealthConfig_code, 5.0, 5.0);
  kfl::Value roll_duration = f.make(kfl_Script_Stat_code, 15.0, 30.0);
  f.set_global("stats"_v, f.make(obj_game_controller_Create_0_literal_2_code, games_played, high_score, latest_score,
                                 kills, gold, hp, roll_duration, f.local_function(obj_game_controller_Create_0_reset)));
  f.builtin("ini_close"_b);

  f.script(kfl_Script_scr_do_later_init);
  f.set_global("gui"_v, f.make(kfl_Script_GUIController_code, 2.0));
  f.set_global("clock"_v, f.make(kfl_Script_Clock_code, kfl::asset_ref(1, kfl::asset::spr_clock_dial),
                                 kfl::asset_ref(1, kfl::asset::spr_clock_hand)));

  kfl::Value gui = f.global("gui"_v);
  f.call_on(gui, "add_scene"_v, f.make(kfl_Script_GUISceneBackdrop_code, "scene_settings"_s));
  f.call_on(gui, "add_scene"_v, f.make(kfl_Script_GUISceneBackdrop_code, "scene_controls"_s));
  f.call_on(gui, "add_scene"_v, f.make(kfl_Script_GUIScene_code, "scene_title_screen"_s));
  f.call_on(gui, "add_scene"_v, f.make(kfl_Script_GUISceneBackdrop_code, "scene_credits"_s));
  f.call_on(gui, "add_scene"_v, f.make(kfl_Script_GUISceneBackdrop_code, "scene_paused"_s));
  f.call_on(gui, "add_scene"_v, f.make(kfl_Script_GUISceneBackdrop_code, "scene_gameover"_s));

  f.set_global("camera"_v, f.make(kfl_Script_Camera_code));
  f.call_on(f.global("camera"_v), "set_shake"_v, f.get(f.global("settings"_v), "screen_shake"_v));
  f.call_on(f.global("camera"_v), "set_fullscreen"_v, f.get(f.global("settings"_v), "fullscreen"_v));
  f.call_on(f.global("gui"_v), "update_gui_size"_v);
  f.set_global("lighting"_v, f.make(kfl_Script_LightingController_code));
  f.set_global("paused"_v, false);
}

// Step: the frame's input settles before the GUI reacts to it
KFL_EVENT(kfl_Object_obj_game_controller_Step_0) {
  kfl::EventFrame f(code, self, other);
  f.call_on(f.global("input"_v), "step"_v);
  f.call_on(f.global("gui"_v), "step"_v);
}

// Room Start: a full collection at each room change; the cursor stays hidden in every room
KFL_EVENT(kfl_Object_obj_game_controller_Other_4) {
  kfl::EventFrame f(code, self, other);
  f.builtin("gc_collect"_b);
  f.call_on(f.global("camera"_v), "room_start"_v);
  f.call_on(f.global("gui"_v), "update_gui_size"_v);
  f.builtin("window_set_cursor"_b, -1.0);
  KFL_L if (kfl::eq(f.game_variable("room"_v), kfl::asset_ref(3, kfl::asset::rm_island))) {
    f.call_on(f.global("camera"_v), "level_start"_v);
  }
}

// Room End: the room's camera and lights go with the room
KFL_EVENT(kfl_Object_obj_game_controller_Other_5) {
  kfl::EventFrame f(code, self, other);
  f.call_on(f.global("camera"_v), "room_end"_v);
  f.call_on(f.global("lighting"_v), "clear"_v);
}

// Pre-Draw: GUI and light surface; the island in the level room
KFL_EVENT(kfl_Object_obj_game_controller_Draw_76) {
  kfl::EventFrame f(code, self, other);
  f.call_on(f.global("gui"_v), "predraw"_v);
  f.call_on(f.global("lighting"_v), "predraw"_v, f.get(f.global("camera"_v), "zoom_to"_v),
            f.builtin("surface_get_width"_b, f.game_variable("application_surface"_v)),
            f.builtin("surface_get_height"_b, f.game_variable("application_surface"_v)));
  KFL_L if (kfl::eq(f.game_variable("room"_v), kfl::asset_ref(3, kfl::asset::rm_island))) {
    f.call_on(f.global("island"_v), "predraw"_v);
  }
}

// Draw: the island and the render queue in the level room
KFL_EVENT(kfl_Object_obj_game_controller_Draw_0) {
  kfl::EventFrame f(code, self, other);
  KFL_L if (kfl::eq(f.game_variable("room"_v), kfl::asset_ref(3, kfl::asset::rm_island))) {
    f.call_on(f.global("island"_v), "draw"_v);
    f.call_on(f.global("renderer"_v), "draw"_v);
  }
}

// Draw End: the GPU particles in the level room
KFL_EVENT(kfl_Object_obj_game_controller_Draw_73) {
  kfl::EventFrame f(code, self, other);
  KFL_L if (kfl::eq(f.game_variable("room"_v), kfl::asset_ref(3, kfl::asset::rm_island))) {
    f.call_on(f.global("spart_controller"_v), "draw"_v);
  }
}

// Post-Draw: the application surface to the window, through the lighting in the level room
// and as it is everywhere else
KFL_EVENT(kfl_Object_obj_game_controller_Draw_77) {
  kfl::EventFrame f(code, self, other);
  KFL_L if (kfl::eq(f.game_variable("room"_v), kfl::asset_ref(3, kfl::asset::rm_island))) {
    f.call_on(f.global("lighting"_v), "draw"_v);
  } else {
    f.builtin("draw_surface_ext"_b, f.game_variable("application_surface"_v), 0.0, 0.0, 1.0, 1.0, 0.0, 16777215.0, 1.0);
  }
}

// Draw GUI: the wavy setting switches the GUI's screen shader from this frame on
KFL_EVENT(kfl_Object_obj_game_controller_Draw_64) {
  kfl::EventFrame f(code, self, other);
  f.call_on(f.global("gui"_v), "draw_gui"_v, f.get(f.global("settings"_v), "wavy_menu"_v));
}

// Async System: every notice is logged; a pad found becomes the input, any pad lost hands it
// back to keyboard and mouse
KFL_EVENT(kfl_Object_obj_game_controller_Other_75) {
  kfl::EventFrame f(code, self, other);
  f.builtin("show_debug_message"_b,
            "Event = "_s + f.builtin("ds_map_find_value"_b, f.game_variable("async_load"_v), "event_type"_s));
  f.builtin("show_debug_message"_b,
            "Pad = "_s +
                f.builtin("string"_b, f.builtin("ds_map_find_value"_b, f.game_variable("async_load"_v), "pad_index"_s)));
  kfl::Value event_type = f.builtin("ds_map_find_value"_b, f.game_variable("async_load"_v), "event_type"_s);
  KFL_L if (kfl::eq(event_type, "gamepad discovered"_s)) {
    f.call_on(f.global("input"_v), "set_gamepad"_v,
              f.builtin("ds_map_find_value"_b, f.game_variable("async_load"_v), "pad_index"_s));
  } else {
    KFL_L if (kfl::eq(event_type, "gamepad lost"_s)) {
      f.call_on(f.global("input"_v), "set_keyboard"_v);
    }
  }
}

// Game End: the settings and statistics into "save.ini", then the bindings file
KFL_EVENT(kfl_Object_obj_game_controller_Other_3) {
  kfl::EventFrame f(code, self, other);
  f.builtin("ini_open"_b, "save.ini"_s);
  kfl::Value settings = f.global("settings"_v);
  f.script(kfl_Script_scr_ini_write_real, "settings"_s, "master_volume"_s, f.get(settings, "master_volume"_v), 0.5, 0.0, 1.0);
  f.script(kfl_Script_scr_ini_write_real, "settings"_s, "music_volume"_s, f.get(settings, "music_volume"_v), 1.0, 0.0, 1.0);
  f.script(kfl_Script_scr_ini_write_real, "settings"_s, "sound_volume"_s, f.get(settings, "sound_volume"_v), 1.0, 0.0, 1.0);
  f.script(kfl_Script_scr_ini_write_real, "settings"_s, "zoom"_s, f.get(settings, "zoom_level"_v), 1.0, 0.0, 1.0);
  f.script(kfl_Script_scr_ini_write_real, "settings"_s, "allow_scroll_input"_s, f.get(settings, "allow_scroll_input"_v),
           0.0, 0.0, 1.0);
  f.script(kfl_Script_scr_ini_write_real, "settings"_s, "hud"_s, f.get(settings, "show_hud"_v), 1.0, 0.0, 1.0);
  f.script(kfl_Script_scr_ini_write_real, "settings"_s, "wavy_menu"_s, f.get(settings, "wavy_menu"_v), 1.0, 0.0, 1.0);
  f.script(kfl_Script_scr_ini_write_real, "settings"_s, "screen_shake"_s, f.get(settings, "screen_shake"_v), 1.0, 0.0, 1.0);
  f.script(kfl_Script_scr_ini_write_real, "settings"_s, "fullscreen"_s, f.get(settings, "fullscreen"_v), 1.0, 0.0, 1.0);
  kfl::Value stats = f.global("stats"_v);
  f.script(kfl_Script_scr_ini_write_real, "stats"_s, "games"_s, f.call_on(f.get(stats, "games_played"_v), "get"_v), 0.0,
           0.0, 999999.0);
  f.script(kfl_Script_scr_ini_write_real, "stats"_s, "high_score"_s, f.call_on(f.get(stats, "high_score"_v), "get"_v),
           0.0, 0.0, 999999.0);
  f.builtin("ini_close"_b);
  f.call_on(f.global("input"_v), "save_bindings_to_file"_v);
}

// Clean Up: the services release what they hold, the delayed calls last
KFL_EVENT(kfl_Object_obj_game_controller_CleanUp_0) {
  kfl::EventFrame f(code, self, other);
  f.call_on(f.global("camera"_v), "cleanup"_v);
  f.call_on(f.global("input"_v), "cleanup"_v);
  f.call_on(f.global("lighting"_v), "cleanup"_v);
  f.call_on(f.global("gui"_v), "cleanup"_v);
  f.script(kfl_Script_scr_do_later_cleanup);
}
