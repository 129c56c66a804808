// The object "obj_sound_controller": the persistent owner of the game's audio. Its Create sets
// the distance model, loads the two audio groups one after the other (music first) and points
// the listeners; its methods apply the settings' volumes and play, swap and stop the one music
// track; its Step keeps the listeners on the camera and its Room Start starts the title's music
// or the level's ambience. `is_sfx_disabled` is the switch the sound scripts read.
#include <limits>

#include "game/generated/asset_ids.h"
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_scr_load_audio_groups);
KFL_DECLARE(kfl_Script_scr_move_audio_listeners_orientation);
KFL_DECLARE(kfl_Script_scr_move_audio_listeners_vector);
KFL_DECLARE(kfl_Script_scr_play_sound);
KFL_DECLARE(kfl_Script_scr_get_all_audio_playing);
KFL_DECLARE(kfl_Script_scr_bool_to_string);
KFL_DECLARE(kfl_Script_scr_is_approx_less_equal);
KFL_DECLARE(kfl_Script_scr_do_later);
KFL_DECLARE(kfl_Script_Vector3);

// set_master_volume(): every listener's master gain
KFL_EVENT_FUNCTION(obj_sound_controller, Create_0, set_master_volume) {
  kfl::Frame f(code, self, other, result);
  for (kfl::Value j = 0.0; kfl::lt(j, f.builtin("audio_get_listener_count"_b)); j += 1.0) {
    kfl::Value info = f.builtin("audio_get_listener_info"_b, j);
    f.builtin("audio_set_master_gain"_b, f.builtin("ds_map_find_value"_b, info, "index"_s),
              f.get(f.global("settings"_v), "master_volume"_v));
    f.builtin("ds_map_destroy"_b, info);
  }
  return f.ret();
}

// set_music_volume(): the music group's gain, at once
KFL_EVENT_FUNCTION(obj_sound_controller, Create_0, set_music_volume) {
  kfl::Frame f(code, self, other, result);
  f.builtin("audio_group_set_gain"_b, 2.0, f.get(f.global("settings"_v), "music_volume"_v), 0.0);
  return f.ret();
}

// set_sound_volume(): the effects group's gain, at once
KFL_EVENT_FUNCTION(obj_sound_controller, Create_0, set_sound_volume) {
  kfl::Frame f(code, self, other, result);
  f.builtin("audio_group_set_gain"_b, 1.0, f.get(f.global("settings"_v), "sound_volume"_v), 0.0);
  return f.ret();
}

// set_all_volumes()
KFL_EVENT_FUNCTION(obj_sound_controller, Create_0, set_all_volumes) {
  kfl::Frame f(code, self, other, result);
  f.call_on(self, "set_master_volume"_v);
  f.call_on(self, "set_music_volume"_v);
  f.call_on(self, "set_sound_volume"_v);
  return f.ret();
}

// play_music(sound = -1, loop = true, instant = true): false when the sound is missing or
// already plays; the track before it is left as it is
KFL_EVENT_FUNCTION(obj_sound_controller, Create_0, play_music) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 3);
  kfl::Value& sound = a[0];
  kfl::Value& loop = a[1];
  kfl::Value& instant = a[2];
  a.default_to(0, -1.0);
  a.default_to(1, true);
  a.default_to(2, true);
  if (!kfl::truthy(f.builtin("audio_exists"_b, sound))) {
    f.builtin("show_debug_message"_b,
              "WARN obj_sound_controller.play_music: No music found for id: "_s + f.builtin("string"_b, sound));
    return f.ret(false);
  }
  if (kfl::truthy(f.builtin("audio_is_paused"_b, sound))) f.builtin("audio_stop_sound"_b, sound);
  if (kfl::truthy(f.builtin("audio_is_playing"_b, sound))) return f.ret(false);
  f["current_music"_v] =
        f.builtin("audio_play_sound"_b, sound, std::numeric_limits<double>::infinity(), loop);
  if (kfl::truthy(instant)) {
    f.builtin("audio_sound_gain"_b, sound, 1.0, 0.0);
  } else {
    f.builtin("audio_sound_gain"_b, sound, 1.0, 10000.0);
  }
  return f.ret(true);
}

// The swap's delayed stop of the voice that fades out
KFL_EVENT_ANON(obj_sound_controller, Create_0, swap_stop, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f.builtin("audio_stop_sound"_b, a[0]);
  return f.ret();
}

// music_swap(sound = -1, fade = true, loop = true): the old voice fades out over 5 s and stops
// 301 frames later (or stops at once), the new one fades in over 10 s (or starts at full gain)
KFL_EVENT_FUNCTION(obj_sound_controller, Create_0, music_swap) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 3);
  kfl::Value& sound = a[0];
  kfl::Value& fade = a[1];
  kfl::Value& loop = a[2];
  a.default_to(0, -1.0);
  a.default_to(1, true);
  a.default_to(2, true);
  if (kfl::truthy(f.builtin("audio_exists"_b, f["current_music"_v]))) {
    if (kfl::truthy(fade) &&
              !kfl::truthy(f.script(kfl_Script_scr_is_approx_less_equal,
                                    f.builtin("audio_sound_get_gain"_b, f["current_music"_v]), 0.0)) &&
              !kfl::truthy(f.builtin("audio_is_paused"_b, f["current_music"_v]))) {
      f.builtin("audio_sound_gain"_b, f["current_music"_v], 0.0, 5000.0);
      f.script(kfl_Script_scr_do_later, 301.0, 1.0, f.array(f["current_music"_v]), 1.0,
                     f.local_function(obj_sound_controller_Create_0_swap_stop));
    } else {
      f.builtin("audio_stop_sound"_b, f["current_music"_v]);
    }
  }
  if (kfl::truthy(f.builtin("audio_exists"_b, sound))) {
    f["current_music"_v] =
                f.builtin("audio_play_sound"_b, sound, std::numeric_limits<double>::infinity(), loop,
                          kfl::truthy(fade) ? 0.0 : 1.0, 0.0);
    if (kfl::truthy(fade)) f.builtin("audio_sound_gain"_b, f["current_music"_v], 1.0, 10000.0);
  } else {
    f["current_music"_v] = -1.0;
  }
  return f.ret();
}

// The fade-out's delayed stop, with its line
KFL_EVENT_ANON(obj_sound_controller, Create_0, fade_stop, 2) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f.builtin("show_debug_message"_b, f.builtin("string"_b, "Stopping audio '{0}' with gain {1}"_s,
                                              f.builtin("audio_get_name"_b, a[0]),
                                              f.builtin("audio_sound_get_gain"_b, a[0])));
  f.builtin("audio_stop_sound"_b, a[0]);
  return f.ret();
}

// stop_music(seconds = 0): true when the music is stopped or there was none, false when a
// fade-out started (the fading voice stays the current music until its delayed stop)
KFL_EVENT_FUNCTION(obj_sound_controller, Create_0, stop_music) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 1);
  a.default_to(0, 0.0);
  if (!kfl::truthy(f.builtin("audio_exists"_b, f["current_music"_v]))) return f.ret(true);
  if (kfl::gt(a[0], 0.0) &&
            !kfl::truthy(f.script(kfl_Script_scr_is_approx_less_equal,
                                  f.builtin("audio_sound_get_gain"_b, f["current_music"_v]), 0.0)) &&
            !kfl::truthy(f.builtin("audio_is_paused"_b, f["current_music"_v]))) {
    if (kfl::truthy(f.builtin("audio_is_playing"_b, f["current_music"_v]))) {
      f.builtin("audio_sound_gain"_b, f["current_music"_v], 0.0, a[0] * 1000.0);
      f.script(kfl_Script_scr_do_later, a[0] * 60.0, 1.0, f.array(f["current_music"_v]), 1.0,
                     f.local_function(obj_sound_controller_Create_0_fade_stop));
      return f.ret(false);
    }
    return f.ret(true);
  }
  f.builtin("audio_stop_sound"_b, f["current_music"_v]);
  f["current_music"_v] = -1.0;
  return f.ret(true);
}

// get_debug_text(): the music, the emitter, the sounds playing and every listener's position
KFL_EVENT_FUNCTION(obj_sound_controller, Create_0, get_debug_text) {
  kfl::Frame f(code, self, other, result);
  kfl::Value text = ""_s;
  text += "\nMusic: "_s + (kfl::truthy(f.builtin("audio_exists"_b, f["current_music"_v]))
                                     ? f.builtin("audio_get_name"_b, f["current_music"_v])
                                     : f.builtin("string"_b, kfl::undefined()));
  text += "\nMusic gain: "_s +
                (kfl::truthy(f.builtin("audio_exists"_b, f["current_music"_v]))
                     ? f.builtin("string"_b, f.builtin("audio_sound_get_gain"_b, f["current_music"_v]))
                     : "undefined"_s);
  text += "\nMusic playing: "_s +
                f.script(kfl_Script_scr_bool_to_string,
                         kfl::truthy(f.builtin("audio_exists"_b, f["current_music"_v])) &&
                             !kfl::truthy(f.builtin("audio_is_paused"_b, f["current_music"_v])) &&
                             kfl::truthy(f.builtin("audio_is_playing"_b, f["current_music"_v])));
  text += "\nSFX emitter gain: "_s +
                f.builtin("string"_b, f.builtin("audio_emitter_get_gain"_b, f["emitter_sfx"_v]));
  text += "\nNum audio playing: "_s +
                f.builtin("string"_b, f.builtin("array_length"_b, f.script(kfl_Script_scr_get_all_audio_playing)));
  text += "\nNum audio listeners: "_s + f.builtin("string"_b, f.builtin("audio_get_listener_count"_b));
  for (kfl::Value j = 0.0; kfl::lt(j, f.builtin("audio_get_listener_count"_b)); j += 1.0) {
    kfl::Value info = f.builtin("audio_get_listener_info"_b, j);
    kfl::Value index = f.builtin("ds_map_find_value"_b, info, "index"_s);
    kfl::Value data = f.builtin("audio_listener_get_data"_b, index);
    kfl::Value position = f.make(kfl_Script_Vector3_code, f.builtin("ds_map_find_value"_b, data, "x"_s),
                                 f.builtin("ds_map_find_value"_b, data, "y"_s),
                                 f.builtin("ds_map_find_value"_b, data, "z"_s));
    f.builtin("ds_map_destroy"_b, info);
    f.builtin("ds_map_destroy"_b, data);
    text += "\nListener "_s + f.builtin("string"_b, index) + " pos: "_s +
                  f.call_on(position, "to_string"_v, true);
  }
  return f.ret(text);
}

// Create: the groups load music first; the volumes wait for the boot, which applies them once
// both groups are loaded
KFL_EVENT(kfl_Object_obj_sound_controller_Create_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("audio_falloff_set_model"_b, 3.0);
  f.builtin("audio_stop_all"_b);
  f["current_music"_v] = -1.0;
  f["emitter_sfx"_v] = f.builtin("audio_emitter_create"_b);
  f["is_sfx_disabled"_v] = false;
  f["started_groups"_v] = f.array();
  f["failed_groups"_v] = f.array();
  f["loaded"_v] = f.script(kfl_Script_scr_load_audio_groups, f.array(2.0, 1.0));
  f["set_master_volume"_v] = f.local_function(obj_sound_controller_Create_0_set_master_volume);
  f["set_music_volume"_v] = f.local_function(obj_sound_controller_Create_0_set_music_volume);
  f["set_sound_volume"_v] = f.local_function(obj_sound_controller_Create_0_set_sound_volume);
  f["set_all_volumes"_v] = f.local_function(obj_sound_controller_Create_0_set_all_volumes);
  f["play_music"_v] = f.local_function(obj_sound_controller_Create_0_play_music);
  f["music_swap"_v] = f.local_function(obj_sound_controller_Create_0_music_swap);
  f["stop_music"_v] = f.local_function(obj_sound_controller_Create_0_stop_music);
  f.script(kfl_Script_scr_move_audio_listeners_orientation);
  f["get_debug_text"_v] = f.local_function(obj_sound_controller_Create_0_get_debug_text);
}

// Step: the listeners on the camera, at height 0
KFL_EVENT(kfl_Object_obj_sound_controller_Step_0) {
  kfl::EventFrame f(code, self, other);
  f.script(kfl_Script_scr_move_audio_listeners_vector, f.get(f.global("camera"_v), "position"_v));
}

// Async Save-Load: a group has loaded; the next one starts, or all are in
KFL_EVENT(kfl_Object_obj_sound_controller_Other_72) {
  kfl::EventFrame f(code, self, other);
  f["loaded"_v] = f.script(kfl_Script_scr_load_audio_groups, f.array(2.0, 1.0));
  f.builtin("show_debug_message"_b,
            "INFO obj_sound_controller: An audio group was loaded in async, current aggregate loaded value: "_s +
                f.script(kfl_Script_scr_bool_to_string, f["loaded"_v]));
}

// Room Start: the title's music after every other sound stops; the level's ambience even while
// effects are off
KFL_EVENT(kfl_Object_obj_sound_controller_Other_4) {
  kfl::EventFrame f(code, self, other);
  if (kfl::eq(f.game_variable("room"_v), kfl::asset::rm_title)) {
    f.builtin("audio_stop_all"_b);
    f.call_on(self, "play_music"_v, kfl::asset::snd_music_title, true);
  } else {
    if (kfl::eq(f.game_variable("room"_v), kfl::asset::rm_island)) {
      f.script(kfl_Script_scr_play_sound, kfl::asset::snd_ambience, true, true, false, 1.0, true);
    }
  }
}

// Clean Up: the effects emitter
KFL_EVENT(kfl_Object_obj_sound_controller_CleanUp_0) {
  kfl::EventFrame f(code, self, other);
  if (kfl::truthy(f.builtin("audio_emitter_exists"_b, f["emitter_sfx"_v]))) {
    f.builtin("audio_emitter_free"_b, f["emitter_sfx"_v]);
  }
}
