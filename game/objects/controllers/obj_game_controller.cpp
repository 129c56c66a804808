// The object "obj_game_controller": the persistent controller of the whole game. Its Create
// builds the game-wide services into globals (input, settings and stats from "save.ini", the
// GUI with its scenes, the clock, the camera, the lighting, the pause flag); its events step
// input and GUI, draw the world and the GUI, follow the pads, and write "save.ini" and the
// bindings at game end. It keeps no instance variables of its own.
#include "game/generated/asset_ids.h"
#include "game/scripts/foundation/enums.h"
#include "game/support/TextureAhead.h"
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
KFL_DECLARE(kfl_Script_GUIElementText);
KFL_DECLARE(kfl_Script_GUIElementSprite);
KFL_DECLARE(kfl_Script_GUIElementTextSprite);
KFL_DECLARE(kfl_Script_GUIElementTextSpriteCustom);
KFL_DECLARE(kfl_Script_GUIElementIncrementalStat);
KFL_DECLARE(kfl_Script_GUIElementInteractable);
KFL_DECLARE(kfl_Script_GUIElementInteractableValue);
KFL_DECLARE(kfl_Script_GUIElementToggleStruct);
KFL_DECLARE(kfl_Script_GUIElementToggleFunction);
KFL_DECLARE(kfl_Script_GUIElementBars);
KFL_DECLARE(kfl_Script_GUIElementGroupRandom);
KFL_DECLARE(kfl_Script_GUIElementGroupVertical);
KFL_DECLARE(kfl_Script_GUIMenu);
KFL_DECLARE(kfl_Script_scr_play_sound);

// The settings struct {master_volume, music_volume, sound_volume, zoom_level, show_hud,
// allow_scroll_input, nice_graphics, wavy_menu, screen_shake, fullscreen}
KFL_EVENT_LITERAL(obj_game_controller, Create_0, 1) {
  kfl::Frame f(code, self, other, result);
  f.fields(argc, argv, "master_volume"_v, "music_volume"_v, "sound_volume"_v, "zoom_level"_v, "show_hud"_v,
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
  f.call_on(f.get(stats, "hp"_v), "set_vincible"_v);  // ruling 31.1: the shared health keeps its timer
  f.call_on(f.get(stats, "roll_duration"_v), "reset"_v);
  return f.ret();
}

// The statistics struct {games_played, high_score, latest_score, kills, gold, hp,
// roll_duration, reset}
KFL_EVENT_LITERAL(obj_game_controller, Create_0, 2) {
  kfl::Frame f(code, self, other, result);
  f.fields(argc, argv, "games_played"_v, "high_score"_v, "latest_score"_v, "kills"_v, "gold"_v, "hp"_v,
                 "roll_duration"_v, "reset"_v);
  return f.ret();
}

// handle_menu_input(menu): at most one cursor move (up first) and one use of the item (left,
// then right, then select) a frame; the use's sound wins over the cursor's
KFL_EVENT_FUNCTION(obj_game_controller, Create_0, handle_menu_input) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value sound = -1.0;
  kfl::Value input = f.global("input"_v);
  if (kfl::truthy(f.get(input, "up"_v)) && kfl::truthy(f.call_on(a[0], "move_selection_up"_v))) {
    sound = kfl::asset::snd_menu_move;
  } else if (kfl::truthy(f.get(input, "down"_v)) && kfl::truthy(f.call_on(a[0], "move_selection_down"_v))) {
    sound = kfl::asset::snd_menu_move;
  }
  if (kfl::truthy(f.get(input, "left"_v)) && kfl::truthy(f.call_on(a[0], "interact_left"_v))) {
    sound = kfl::asset::snd_ammo_switch;
  } else if (kfl::truthy(f.get(input, "right"_v)) && kfl::truthy(f.call_on(a[0], "interact_right"_v))) {
    sound = kfl::asset::snd_ammo_switch;
  } else if (kfl::truthy(f.get(input, "select"_v)) && kfl::truthy(f.call_on(a[0], "interact"_v))) {
    sound = kfl::asset::snd_ammo_switch;
  }
  if (kfl::ne(sound, -1.0)) f.script(kfl_Script_scr_play_sound, sound, false, false, true);
  return f.ret();
}

// update_controls_row(text, action, menu): the binding's name, greyed when not rebindable
KFL_EVENT_FUNCTION(obj_game_controller, Create_0, update_controls_row) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref text = a[0];
  kfl::Ref action = a[1];
  kfl::Ref menu = a[2];
  kfl::Value row = f.call_on(menu, "get_item"_v, text);
  f.set(row, "value_label"_v, f.call_on(f.global("input"_v), "get_action_input_name"_v, action));
  f.call_on(row, "set_is_disabled"_v,
                  !kfl::truthy(f.call_on(f.global("input"_v), "is_input_action_rebindable"_v, action)));
  return f.ret();
}

// handle_controls_menu_input(menu): the navigation, then every row follows the device
KFL_EVENT_FUNCTION(obj_game_controller, Create_0, handle_controls_menu_input) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f.call_on(self, "handle_menu_input"_v, a[0]);
  f.call_on(self, "update_controls_row"_v, "JUMP"_s, 0.0, a[0]);
  f.call_on(self, "update_controls_row"_v, "INTERACT"_s, 1.0, a[0]);
  f.call_on(self, "update_controls_row"_v, "ATTACK"_s, 3.0, a[0]);
  f.call_on(self, "update_controls_row"_v, "CHANGE AMMO"_s, 4.0, a[0]);
  f.call_on(self, "update_controls_row"_v, "PAUSE"_s, 5.0, a[0]);
  f.call_on(self, "update_controls_row"_v, "BACK"_s, 2.0, a[0]);
  f.call_on(self, "update_controls_row"_v, "MOVE"_s, 6.0, a[0]);
  return f.ret();
}

// on_rebind_success()
KFL_EVENT_FUNCTION(obj_game_controller, Create_0, on_rebind_success) {
  kfl::Frame f(code, self, other, result);
  f.script(kfl_Script_scr_play_sound, kfl::asset::snd_ammo_switch, true, false, false);
  return f.ret();
}

// on_rebind_fail()
KFL_EVENT_FUNCTION(obj_game_controller, Create_0, on_rebind_fail) {
  kfl::Frame f(code, self, other, result);
  f.script(kfl_Script_scr_play_sound, kfl::asset::snd_refuse, true, false, false);
  return f.ret();
}

// on_rebind_cancel()
KFL_EVENT_FUNCTION(obj_game_controller, Create_0, on_rebind_cancel) {
  kfl::Frame f(code, self, other, result);
  f.script(kfl_Script_scr_play_sound, kfl::asset::snd_refuse, true, false, false);
  return f.ret();
}

// start_controls_row_rebind(row): a refusal is the input manager's warning only
KFL_EVENT_FUNCTION(obj_game_controller, Create_0, start_controls_row_rebind) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f.call_on(f.global("input"_v), "listen_for_rebind"_v, f.get(a[0], "value"_v),
            f["on_rebind_success"_v], f["on_rebind_fail"_v], f["on_rebind_cancel"_v]);
  return f.ret();
}

// create_controls_row(text, action)
KFL_EVENT_FUNCTION(obj_game_controller, Create_0, create_controls_row) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  return f.ret(f.make(kfl_Script_GUIElementInteractableValue_code, a[0], a[1],
                      f.call_on(f.global("input"_v), "get_action_input_name"_v, a[1]),
                      f["start_controls_row_rebind"_v]));
}

// The back buttons show the device's back key; back returns to the scene before.
// Serves: step_settings_scene, step_controls_scene, step_credits_scene.
static void obj_game_controller_back_button(kfl::Frame& f, kfl::Ref back) {
  f.call_on(back, "set_sprite"_v,
                  kfl::truthy(f.get(f.global("input"_v), "is_gamepad"_v)) ? kfl::asset::spr_back_pad
                                                                          : kfl::asset::spr_back_keyboard);
}
// Serves: step_settings_scene, step_controls_scene, step_credits_scene.
static void obj_game_controller_back(kfl::Frame& f) {
  if (kfl::truthy(f.get(f.global("input"_v), "nope"_v)) &&
            kfl::truthy(f.call_on(f.global("gui"_v), "set_scene_previous"_v))) {
    f.script(kfl_Script_scr_play_sound, kfl::asset::snd_menu_move, true, false, false);
  }
}

// step_settings_scene(scene)
KFL_EVENT_FUNCTION(obj_game_controller, Create_0, step_settings_scene) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value back = f.call_on(a[0], "get_gui_element"_v, "settings_back_button"_s);
  obj_game_controller_back_button(f, back);
  obj_game_controller_back(f);
  return f.ret();
}

// step_credits_scene(scene)
KFL_EVENT_FUNCTION(obj_game_controller, Create_0, step_credits_scene) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value back = f.call_on(a[0], "get_gui_element"_v, "credits_back_button"_s);
  obj_game_controller_back_button(f, back);
  obj_game_controller_back(f);
  return f.ret();
}

// step_controls_scene(scene): the title shows the device too
KFL_EVENT_FUNCTION(obj_game_controller, Create_0, step_controls_scene) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value back = f.call_on(a[0], "get_gui_element"_v, "controls_back_button"_s);
  kfl::Value title = f.call_on(a[0], "get_gui_element"_v, "controls_title"_s);
  obj_game_controller_back_button(f, back);
  f.call_on(title, "set_sprite"_v,
                  kfl::truthy(f.get(f.global("input"_v), "is_gamepad"_v))
                      ? kfl::asset::spr_controls_pad
                      : kfl::asset::spr_controls_keyboard);
  obj_game_controller_back(f);
  return f.ret();
}

// The title menu's START: the music fades, the closing transition covers the screen, then
// effects go quiet and the level room starts
KFL_EVENT_ANON(obj_game_controller, Create_0, start_covered, 1) {
  kfl::Frame f(code, self, other, result);
  f.set(f.global("sound_controller"_v), "is_sfx_disabled"_v, true);
  f.builtin("room_goto"_b, kfl::asset::rm_island);
  return f.ret();
}
KFL_EVENT_ANON(obj_game_controller, Create_0, start, 2) {
  kfl::Frame f(code, self, other, result);
  // Mend: the island's texture pages are decoded on workers while the transition plays, so
  // that the level's prefetch finds them ready and its first frame does not decode them
  kfl::texture_groups_decode_ahead({"texgroup_level", "texgroup_gui", "Default"});
  f.call_on(f.global("sound_controller"_v), "stop_music"_v, 5.0);
  f.call_on(f.global("gui"_v), "play_transition"_v, kfl::int64(kfl::enums::TransitionState::CLOSE),
            f.local_function(obj_game_controller_Create_0_start_covered));
  return f.ret();
}
KFL_EVENT_ANON(obj_game_controller, Create_0, open_settings, 3) {
  kfl::Frame f(code, self, other, result);
  f.call_on(f.global("gui"_v), "set_scene_active"_v, "scene_settings"_s);
  return f.ret();
}
KFL_EVENT_ANON(obj_game_controller, Create_0, open_credits, 4) {
  kfl::Frame f(code, self, other, result);
  f.call_on(f.global("gui"_v), "set_scene_active"_v, "scene_credits"_s);
  return f.ret();
}
KFL_EVENT_ANON(obj_game_controller, Create_0, open_controls, 5) {
  kfl::Frame f(code, self, other, result);
  f.call_on(f.global("gui"_v), "set_scene_active"_v, "scene_controls"_s);
  return f.ret();
}
KFL_EVENT_ANON(obj_game_controller, Create_0, exit_game, 6) {
  kfl::Frame f(code, self, other, result);
  f.builtin("game_end"_b);
  return f.ret();
}

// SCREEN SHAKE's change
KFL_EVENT_ANON(obj_game_controller, Create_0, shake_changed, 7) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f.call_on(f.global("camera"_v), "set_shake"_v, a[0]);
  return f.ret();
}
// FULL SCREEN's value, read from the window each time
KFL_EVENT_ANON(obj_game_controller, Create_0, fullscreen_value, 8) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f.builtin("window_get_fullscreen"_b));
}
// FULL SCREEN's change: the settings keep the state the window took, which Game End writes and
// the next start hands to the camera; the GUI follows the window's new size
KFL_EVENT_ANON(obj_game_controller, Create_0, fullscreen_changed, 9) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f.set(f.global("settings"_v), "fullscreen"_v, f.call_on(f.global("camera"_v), "set_fullscreen"_v, a[0]));
  f.call_on(f.global("gui"_v), "update_gui_size"_v);
  return f.ret();
}

// RESET TO DEFAULTS: both devices' bindings, and the scroll zoom back to the system's default
KFL_EVENT_ANON(obj_game_controller, Create_0, reset_controls, 10) {
  kfl::Frame f(code, self, other, result);
  f.call_on(f.global("input"_v), "set_default_bindings"_v, false);
  f.set(f.global("settings"_v), "allow_scroll_input"_v, f.call_on(f.global("input"_v), "set_scroll_enabled"_v));
  return f.ret();
}
// SCROLL TO ZOOM's change
KFL_EVENT_ANON(obj_game_controller, Create_0, scroll_changed, 11) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f.call_on(f.global("input"_v), "set_scroll_enabled"_v, a[0]);
  return f.ret();
}

// The pause menu: RESUME hands the game back to the level's states
KFL_EVENT_ANON(obj_game_controller, Create_0, resume, 12) {
  kfl::Frame f(code, self, other, result);
  f.call_on(f.global("level_states"_v), "set_state"_v, "running"_s);
  return f.ret();
}
KFL_EVENT_ANON(obj_game_controller, Create_0, restart_covered, 13) {
  kfl::Frame f(code, self, other, result);
  // The old level's music stops while it stands paused (so at once): the thaw would resume it
  // into the new level, which starts without music as one started from the title does
  f.call_on(f.global("sound_controller"_v), "stop_music"_v);
  // ruling 33.3: leaving a frozen level undoes the freeze, as RESUME does
  for (kfl::With w(f, kfl::asset::obj_level_controller); w.next();) {
    f.call_on(f.self(), "unfreeze"_v);
  }
  f.set(f.global("sound_controller"_v), "is_sfx_disabled"_v, true);
  f.builtin("room_restart"_b);
  return f.ret();
}
KFL_EVENT_ANON(obj_game_controller, Create_0, pause_restart, 14) {
  kfl::Frame f(code, self, other, result);
  f.call_on(f.global("gui"_v), "play_transition"_v, kfl::int64(kfl::enums::TransitionState::CLOSE),
            f.local_function(obj_game_controller_Create_0_restart_covered));
  return f.ret();
}
KFL_EVENT_ANON(obj_game_controller, Create_0, title_covered, 15) {
  kfl::Frame f(code, self, other, result);
  // ruling 33.3: leaving a frozen level undoes the freeze, as RESUME does
  for (kfl::With w(f, kfl::asset::obj_level_controller); w.next();) {
    f.call_on(f.self(), "unfreeze"_v);
  }
  f.set(f.global("sound_controller"_v), "is_sfx_disabled"_v, true);
  f.builtin("room_goto"_b, kfl::asset::rm_title);
  return f.ret();
}
KFL_EVENT_ANON(obj_game_controller, Create_0, pause_to_title, 16) {
  kfl::Frame f(code, self, other, result);
  f.call_on(f.global("gui"_v), "play_transition"_v, kfl::int64(kfl::enums::TransitionState::CLOSE),
            f.local_function(obj_game_controller_Create_0_title_covered));
  return f.ret();
}

// The game-over screen: the time row follows the clock
KFL_EVENT_ANON(obj_game_controller, Create_0, time_text, 17) {
  kfl::Frame f(code, self, other, result);
  return f.ret("TIME SURVIVED: "_s + f.call_on(f.global("clock"_v), "get_level_runtime_string"_v));
}
KFL_EVENT_ANON(obj_game_controller, Create_0, time_sprite, 18) {
  kfl::Frame f(code, self, other, result);
  return f.ret(kfl::asset::spr_gameover_time);
}
// Game-over RESTART and BACK TO MAIN MENU act at once, leaving the level thawed as the pause's do
KFL_EVENT_ANON(obj_game_controller, Create_0, gameover_restart, 19) {
  kfl::Frame f(code, self, other, result);
  // The music's fade-out of the game over stops here, as the pause's RESTART stops the music
  f.call_on(f.global("sound_controller"_v), "stop_music"_v);
  // ruling 33.3: leaving a frozen level undoes the freeze, as RESUME does
  for (kfl::With w(f, kfl::asset::obj_level_controller); w.next();) {
    f.call_on(f.self(), "unfreeze"_v);
  }
  f.builtin("room_restart"_b);
  return f.ret();
}
KFL_EVENT_ANON(obj_game_controller, Create_0, gameover_to_title, 20) {
  kfl::Frame f(code, self, other, result);
  // ruling 33.3: leaving a frozen level undoes the freeze, as RESUME does
  for (kfl::With w(f, kfl::asset::obj_level_controller); w.next();) {
    f.call_on(f.self(), "unfreeze"_v);
  }
  f.builtin("room_goto"_b, kfl::asset::rm_title);
  return f.ret();
}

// Create: the services in the order each needs the one before (reading the scroll setting
// asks the input manager)
KFL_EVENT(kfl_Object_obj_game_controller_Create_0) {
  kfl::EventFrame f(code, self, other);
  f.set_global("input"_v, f.make(kfl_Script_InputManager_code));
  // ruling 27.1: the bindings the last Game End wrote; a missing or damaged file leaves the defaults
  f.call_on(f.global("input"_v), "load_bindings_from_file"_v);

  f.builtin("ini_open"_b, "save.ini"_s);
  kfl::Value a = f.script(kfl_Script_scr_ini_read_real, "settings"_s, "allow_scroll_input"_s, -1.0);
  if (kfl::eq(a, -1.0)) a = kfl::undefined();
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
  f.set_global("clock"_v, f.make(kfl_Script_Clock_code, kfl::asset::spr_clock_dial,
                                 kfl::asset::spr_clock_hand));

  f["handle_menu_input"_v] = f.local_function(obj_game_controller_Create_0_handle_menu_input);
  f["handle_controls_menu_input"_v] = f.local_function(obj_game_controller_Create_0_handle_controls_menu_input);
  f["update_controls_row"_v] = f.local_function(obj_game_controller_Create_0_update_controls_row);
  f["on_rebind_success"_v] = f.local_function(obj_game_controller_Create_0_on_rebind_success);
  f["on_rebind_fail"_v] = f.local_function(obj_game_controller_Create_0_on_rebind_fail);
  f["on_rebind_cancel"_v] = f.local_function(obj_game_controller_Create_0_on_rebind_cancel);
  f["start_controls_row_rebind"_v] = f.local_function(obj_game_controller_Create_0_start_controls_row_rebind);
  f["create_controls_row"_v] = f.local_function(obj_game_controller_Create_0_create_controls_row);
  f["step_settings_scene"_v] = f.local_function(obj_game_controller_Create_0_step_settings_scene);
  f["step_controls_scene"_v] = f.local_function(obj_game_controller_Create_0_step_controls_scene);
  f["step_credits_scene"_v] = f.local_function(obj_game_controller_Create_0_step_credits_scene);

  kfl::Value grey = f.builtin("make_colour_rgb"_b, 128.0, 128.0, 128.0);
  // Mend: the version text's dark grey is 112, not 64, so that it reads at 3.7:1 on the title's
  // near-black (64 gave 1.8:1); it stays dimmer than every menu row
  kfl::Value dark_grey = f.builtin("make_colour_rgb"_b, 112.0, 112.0, 112.0);
  kfl::Value backdrop = f.builtin("make_colour_rgb"_b, 21.0, 21.0, 21.0);
  kfl::Value gui = f.global("gui"_v);
  kfl::Value sound_controller = f.global("sound_controller"_v);
  kfl::Value settings = f.global("settings"_v);

  kfl::Value scene_settings = f.make(kfl_Script_GUISceneBackdrop_code, "scene_settings"_s, backdrop,
                                     f["step_settings_scene"_v]);
  kfl::Value settings_items = f.array(
      f.make(kfl_Script_GUIElementBars_code, "MASTER VOLUME"_s, settings, "master_volume"_s,
             f.get(sound_controller, "set_master_volume"_v)),
      f.make(kfl_Script_GUIElementBars_code, "MUSIC VOLUME"_s, settings, "music_volume"_s,
             f.get(sound_controller, "set_music_volume"_v)),
      f.make(kfl_Script_GUIElementBars_code, "SOUND VOLUME"_s, settings, "sound_volume"_s,
             f.get(sound_controller, "set_sound_volume"_v)),
      f.make(kfl_Script_GUIElementToggleStruct_code, "WAVY MENU EFFECT"_s, settings, "wavy_menu"_s),
      f.make(kfl_Script_GUIElementToggleStruct_code, "SCREEN SHAKE"_s, settings, "screen_shake"_s,
             f.local_function(obj_game_controller_Create_0_shake_changed)),
      f.make(kfl_Script_GUIElementToggleFunction_code, "FULL SCREEN"_s,
             f.local_function(obj_game_controller_Create_0_fullscreen_value),
             f.local_function(obj_game_controller_Create_0_fullscreen_changed)));
  f.call_on(scene_settings, "add_gui_element"_v, "settings_title"_s, f.make(kfl_Script_GUIElementText_code, "SETTINGS"_s, grey),
            kfl::int64(kfl::enums::GUIAlign::CENTER), kfl::int64(kfl::enums::GUIAlign::START));
  f.call_on(scene_settings, "add_gui_element"_v, "menu_settings"_s,
            f.make(kfl_Script_GUIMenu_code, settings_items, f["handle_menu_input"_v]), kfl::int64(kfl::enums::GUIAlign::CENTER),
            kfl::int64(kfl::enums::GUIAlign::CENTER));
  f.call_on(scene_settings, "add_gui_element"_v, "settings_back_button"_s,
            f.make(kfl_Script_GUIElementTextSprite_code, "BACK"_s, kfl::asset::spr_back_keyboard),
            kfl::int64(kfl::enums::GUIAlign::START), kfl::int64(kfl::enums::GUIAlign::START));
  f.call_on(gui, "add_scene"_v, scene_settings);

  kfl::Value scene_controls = f.make(kfl_Script_GUISceneBackdrop_code, "scene_controls"_s, backdrop,
                                     f["step_controls_scene"_v]);
  kfl::Value controls_items = f.array(
      f.make(kfl_Script_GUIElementInteractable_code, "RESET TO DEFAULTS"_s,
             f.local_function(obj_game_controller_Create_0_reset_controls)),
      f.make(kfl_Script_GUIElementToggleStruct_code, "SCROLL TO ZOOM"_s, settings, "allow_scroll_input"_s,
             f.local_function(obj_game_controller_Create_0_scroll_changed)),
      f.call_on(self, "create_controls_row"_v, "JUMP"_s, 0.0), f.call_on(self, "create_controls_row"_v, "INTERACT"_s, 1.0),
      f.call_on(self, "create_controls_row"_v, "ATTACK"_s, 3.0),
      f.call_on(self, "create_controls_row"_v, "CHANGE AMMO"_s, 4.0),
      f.call_on(self, "create_controls_row"_v, "BACK"_s, 2.0), f.call_on(self, "create_controls_row"_v, "PAUSE"_s, 5.0),
      f.call_on(self, "create_controls_row"_v, "MOVE"_s, 6.0));
  f.call_on(scene_controls, "add_gui_element"_v, "controls_title"_s,
            f.make(kfl_Script_GUIElementTextSprite_code, "CONTROLS "_s, kfl::asset::spr_controls_keyboard,
                   grey),
            kfl::int64(kfl::enums::GUIAlign::CENTER), kfl::int64(kfl::enums::GUIAlign::START));
  f.call_on(scene_controls, "add_gui_element"_v, "menu_controls"_s,
            f.make(kfl_Script_GUIMenu_code, controls_items, f["handle_controls_menu_input"_v]),
            kfl::int64(kfl::enums::GUIAlign::CENTER), kfl::int64(kfl::enums::GUIAlign::CENTER));
  f.call_on(scene_controls, "add_gui_element"_v, "controls_back_button"_s,
            f.make(kfl_Script_GUIElementTextSprite_code, "BACK"_s, kfl::asset::spr_back_keyboard),
            kfl::int64(kfl::enums::GUIAlign::START), kfl::int64(kfl::enums::GUIAlign::START));
  f.call_on(gui, "add_scene"_v, scene_controls);

  kfl::Value scene_title = f.make(kfl_Script_GUIScene_code, "scene_title_screen"_s);
  kfl::Value title_items = f.array(
      f.make(kfl_Script_GUIElementInteractable_code, "START"_s, f.local_function(obj_game_controller_Create_0_start)),
      f.make(kfl_Script_GUIElementInteractable_code, "SETTINGS"_s,
             f.local_function(obj_game_controller_Create_0_open_settings)),
      f.make(kfl_Script_GUIElementInteractable_code, "CREDITS"_s, f.local_function(obj_game_controller_Create_0_open_credits)),
      f.make(kfl_Script_GUIElementInteractable_code, "CONTROLS"_s,
             f.local_function(obj_game_controller_Create_0_open_controls)),
      f.make(kfl_Script_GUIElementInteractable_code, "EXIT GAME"_s, f.local_function(obj_game_controller_Create_0_exit_game)));
  f.call_on(scene_title, "add_gui_element"_v, "menu_main"_s,
            f.make(kfl_Script_GUIMenu_code, title_items, f["handle_menu_input"_v]), kfl::int64(kfl::enums::GUIAlign::END),
            kfl::int64(kfl::enums::GUIAlign::END));
  f.call_on(scene_title, "add_gui_element"_v, "version"_s, f.make(kfl_Script_GUIElementText_code, "0.9.1.0"_s, dark_grey),
            kfl::int64(kfl::enums::GUIAlign::START), kfl::int64(kfl::enums::GUIAlign::END));
  f.call_on(scene_title, "add_gui_element"_v, "title"_s,
            f.make(kfl_Script_GUIElementSprite_code, kfl::asset::spr_title), kfl::int64(kfl::enums::GUIAlign::CENTER),
            kfl::int64(kfl::enums::GUIAlign::CENTER));
  f.call_on(gui, "add_scene"_v, scene_title);

  kfl::Value scene_credits =
      f.make(kfl_Script_GUISceneBackdrop_code, "scene_credits"_s, backdrop, f["step_credits_scene"_v]);
  kfl::Value credit_lines = f.array(
      f.make(kfl_Script_GUIElementText_code, "CONCEPT ART BY ISOLDE VARGA"_s),
      f.make(kfl_Script_GUIElementText_code, "COLLISION CODE CONTRIBUTIONS BY TOMAS RIEDL"_s),
      f.make(kfl_Script_GUIElementText_code, "PIXEL FONT BY MAREN OSK"_s),
      f.make(kfl_Script_GUIElementText_code, "THEME MUSIC BY COLM BRANNIGAN OF SALTWIRE SOUND"_s),
      f.make(kfl_Script_GUIElementText_code, "DAYTIME MUSIC BY PERNILLE HAUGE"_s),
      f.make(kfl_Script_GUIElementText_code, "NIGHT-TIME MUSIC BY ANSEL MORROW"_s),
      f.make(kfl_Script_GUIElementText_code, "A GAME BY JUNO CARRACK"_s));
  f.call_on(scene_credits, "add_gui_element"_v, "credits_back_button"_s,
            f.make(kfl_Script_GUIElementTextSprite_code, "BACK"_s, kfl::asset::spr_back_keyboard),
            kfl::int64(kfl::enums::GUIAlign::START), kfl::int64(kfl::enums::GUIAlign::START));
  f.call_on(scene_credits, "add_gui_element"_v, "credits_title"_s,
            f.make(kfl_Script_GUIElementText_code, "CREDITS"_s, grey), kfl::int64(kfl::enums::GUIAlign::CENTER), kfl::int64(kfl::enums::GUIAlign::START));
  f.call_on(scene_credits, "add_gui_element"_v, "credits_group"_s,
            f.make(kfl_Script_GUIElementGroupVertical_code, credit_lines), kfl::int64(kfl::enums::GUIAlign::CENTER),
            kfl::int64(kfl::enums::GUIAlign::CENTER));
  f.call_on(gui, "add_scene"_v, scene_credits);

  kfl::Value scene_paused = f.make(kfl_Script_GUISceneBackdrop_code, "scene_paused"_s, backdrop);
  kfl::Value paused_items = f.array(
      f.make(kfl_Script_GUIElementInteractable_code, "RESUME"_s, f.local_function(obj_game_controller_Create_0_resume)),
      f.make(kfl_Script_GUIElementInteractable_code, "RESTART"_s,
             f.local_function(obj_game_controller_Create_0_pause_restart)),
      f.make(kfl_Script_GUIElementInteractable_code, "BACK TO MAIN MENU"_s,
             f.local_function(obj_game_controller_Create_0_pause_to_title)),
      f.make(kfl_Script_GUIElementInteractable_code, "SETTINGS"_s,
             f.local_function(obj_game_controller_Create_0_open_settings)),
      f.make(kfl_Script_GUIElementInteractable_code, "CONTROLS"_s,
             f.local_function(obj_game_controller_Create_0_open_controls)),
      f.make(kfl_Script_GUIElementInteractable_code, "EXIT GAME"_s, f.local_function(obj_game_controller_Create_0_exit_game)));
  f.call_on(scene_paused, "add_gui_element"_v, "paused_title"_s, f.make(kfl_Script_GUIElementText_code, "PAUSED"_s, grey),
            kfl::int64(kfl::enums::GUIAlign::CENTER), kfl::int64(kfl::enums::GUIAlign::START));
  f.call_on(scene_paused, "add_gui_element"_v, "menu_paused"_s,
            f.make(kfl_Script_GUIMenu_code, paused_items, f["handle_menu_input"_v]), kfl::int64(kfl::enums::GUIAlign::CENTER),
            kfl::int64(kfl::enums::GUIAlign::CENTER));
  f.call_on(gui, "add_scene"_v, scene_paused);

  kfl::Value scene_gameover = f.make(kfl_Script_GUISceneBackdrop_code, "scene_gameover"_s, backdrop);
  kfl::Value subtitles = f.array(
      f.make(kfl_Script_GUIElementText_code, "DEAD MEN TELL NO TALES"_s, grey),
      f.make(kfl_Script_GUIElementText_code, "YARR, TO THE LOCKER WITH YOU"_s, grey),
      f.make(kfl_Script_GUIElementText_code, "Aaaarrrrgggghhhh!"_s, grey),
      f.make(kfl_Script_GUIElementText_code, "You might be the worst pirate I've ever heard of"_s, grey),
      f.make(kfl_Script_GUIElementText_code, "Marooned in Davy Jones' Locker!"_s, grey),
      f.make(kfl_Script_GUIElementText_code, "Down to the Briny Deep, Ye Go!"_s, grey),
      f.make(kfl_Script_GUIElementText_code, "Ye Be Shark Bait, Matey!"_s, grey),
      f.make(kfl_Script_GUIElementText_code, "Dashed on the Rocks of Defeat!"_s, grey),
      f.make(kfl_Script_GUIElementText_code, "Swallowed by the Sea's Fury!"_s, grey));
  kfl::Value stats = f.global("stats"_v);
  kfl::Value result_rows = f.array(
      f.make(kfl_Script_GUIElementTextSpriteCustom_code, f.local_function(obj_game_controller_Create_0_time_text),
             f.local_function(obj_game_controller_Create_0_time_sprite)),
      f.make(kfl_Script_GUIElementIncrementalStat_code, kfl::asset::spr_gameover_kills,
             f.get(stats, "kills"_v), "KILLS THIS RUN: "_s),
      f.make(kfl_Script_GUIElementIncrementalStat_code, kfl::asset::spr_gameover_games,
             f.get(stats, "games_played"_v), "TOTAL GAMES PLAYED: "_s),
      f.make(kfl_Script_GUIElementIncrementalStat_code, kfl::asset::spr_gameover_nights,
             f.get(f.global("clock"_v), "days"_v), "NIGHTS SURVIVED: "_s),
      f.make(kfl_Script_GUIElementIncrementalStat_code, kfl::asset::spr_gameover_score,
             f.get(stats, "latest_score"_v), "SCORE: "_s),
      f.make(kfl_Script_GUIElementIncrementalStat_code, kfl::asset::spr_gameover_highscore,
             f.get(stats, "high_score"_v), "HIGH SCORE: "_s));
  kfl::Value gameover_items = f.array(
      f.make(kfl_Script_GUIElementInteractable_code, "RESTART"_s,
             f.local_function(obj_game_controller_Create_0_gameover_restart)),
      f.make(kfl_Script_GUIElementInteractable_code, "BACK TO MAIN MENU"_s,
             f.local_function(obj_game_controller_Create_0_gameover_to_title)),
      f.make(kfl_Script_GUIElementInteractable_code, "EXIT GAME"_s, f.local_function(obj_game_controller_Create_0_exit_game)));
  f.call_on(scene_gameover, "add_gui_element"_v, "gameover_title"_s,
            f.make(kfl_Script_GUIElementText_code, "GAME OVER"_s, f.builtin("make_colour_rgb"_b, 192.0, 63.0, 58.0)),
            kfl::int64(kfl::enums::GUIAlign::CENTER), kfl::int64(kfl::enums::GUIAlign::START));
  f.call_on(scene_gameover, "add_gui_element"_v, "gameover_subtitle"_s,
            f.make(kfl_Script_GUIElementGroupRandom_code, subtitles), kfl::int64(kfl::enums::GUIAlign::CENTER),
            kfl::int64(kfl::enums::GUIAlign::START_FOLLOW));
  f.call_on(scene_gameover, "add_gui_element"_v, "gameover_group_stats"_s,
            f.make(kfl_Script_GUIElementGroupVertical_code, result_rows), kfl::int64(kfl::enums::GUIAlign::START),
            kfl::int64(kfl::enums::GUIAlign::START_FOLLOW));
  f.call_on(scene_gameover, "add_gui_element"_v, "menu_gameover"_s,
            f.make(kfl_Script_GUIMenu_code, gameover_items, f["handle_menu_input"_v]), kfl::int64(kfl::enums::GUIAlign::END),
            kfl::int64(kfl::enums::GUIAlign::END));
  f.call_on(gui, "add_scene"_v, scene_gameover);

  f.set_global("camera"_v, f.make(kfl_Script_Camera_code));
  f.call_on(f.global("camera"_v), "set_shake"_v, f.get(f.global("settings"_v), "screen_shake"_v));
  // The settings keep the state the window took, as the FULL SCREEN row's change does: a full
  // screen the window refuses (no window manager) stayed stored, and the next launch on a desktop
  // that grants it opened full screen though the player had last seen OFF.
  f.set(f.global("settings"_v), "fullscreen"_v,
        f.call_on(f.global("camera"_v), "set_fullscreen"_v, f.get(f.global("settings"_v), "fullscreen"_v)));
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
  if (kfl::eq(f.game_variable("room"_v), kfl::asset::rm_island)) {
    f.call_on(f.global("camera"_v), "level_start"_v);
  }
}

// Room End: the room's camera and lights go with the room
KFL_EVENT(kfl_Object_obj_game_controller_Other_5) {
  kfl::EventFrame f(code, self, other);
  f.call_on(f.global("camera"_v), "room_end"_v);
  f.call_on(f.global("lighting"_v), "clear"_v);
}

// Pre-Draw: GUI and light surface; the island in the level room. The GUI is sized to the window
// of this frame first: a change of display mode reaches the window some frames after it is asked
// for (and full screen may not be granted at all).
KFL_EVENT(kfl_Object_obj_game_controller_Draw_76) {
  kfl::EventFrame f(code, self, other);
  f.call_on(f.global("gui"_v), "update_gui_size"_v);
  f.call_on(f.global("gui"_v), "predraw"_v);
  f.call_on(f.global("lighting"_v), "predraw"_v, f.get(f.global("camera"_v), "zoom_to"_v),
            f.builtin("surface_get_width"_b, f.game_variable("application_surface"_v)),
            f.builtin("surface_get_height"_b, f.game_variable("application_surface"_v)));
  if (kfl::eq(f.game_variable("room"_v), kfl::asset::rm_island)) {
    f.call_on(f.global("island"_v), "predraw"_v);
  }
}

// Draw Begin (the script has them in Draw): the island and the render queue in the level room,
// before every instance's Draw. An instance made once the level has begun stands before this
// controller in its layer, and a shadow it laid in Draw before the ground was drawn darkened
// nothing.
KFL_EVENT(kfl_Object_obj_game_controller_Draw_72) {
  kfl::EventFrame f(code, self, other);
  if (kfl::eq(f.game_variable("room"_v), kfl::asset::rm_island)) {
    f.call_on(f.global("island"_v), "draw"_v);
    f.call_on(f.global("renderer"_v), "draw"_v);
  }
}

// Draw End: the GPU particles in the level room
KFL_EVENT(kfl_Object_obj_game_controller_Draw_73) {
  kfl::EventFrame f(code, self, other);
  if (kfl::eq(f.game_variable("room"_v), kfl::asset::rm_island)) {
    f.call_on(f.global("spart_controller"_v), "draw"_v);
  }
}

// Post-Draw: the application surface to the window, through the lighting in the level room
// and as it is everywhere else
KFL_EVENT(kfl_Object_obj_game_controller_Draw_77) {
  kfl::EventFrame f(code, self, other);
  if (kfl::eq(f.game_variable("room"_v), kfl::asset::rm_island)) {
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
  if (kfl::eq(event_type, "gamepad discovered"_s)) {
    f.call_on(f.global("input"_v), "set_gamepad"_v,
              f.builtin("ds_map_find_value"_b, f.game_variable("async_load"_v), "pad_index"_s));
  } else {
    if (kfl::eq(event_type, "gamepad lost"_s)) {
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
