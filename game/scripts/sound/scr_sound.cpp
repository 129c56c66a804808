// The script file "scr_sound": sounds played with the game's defaults (a random pitch, no
// overlap of the same sound, the sound controller's switch for effects), stopped, listed,
// audio groups loaded one after another with a progress log, and the listeners moved.
#include "game/scripts/foundation/enums.h"
#include "game/support/kfl.h"

KFL_FILE(scr_sound)

// scr_play_sound(sound, only_if_not_playing = true, loop = false, random_pitch = true,
//                priority = 1, ignore_sfx_disabled = false): the voice, or noone
KFL_SCRIPT(scr_play_sound, scr_sound) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 6);
  kfl::Value& sound = a[0];
  kfl::Value& only_if_not_playing = a[1];
  kfl::Value& loop = a[2];
  kfl::Value& random_pitch = a[3];
  kfl::Value& priority = a[4];
  kfl::Value& ignore_sfx_disabled = a[5];
  a.default_to(1, true);
  a.default_to(2, false);
  a.default_to(3, true);
  a.default_to(4, 1.0);
  a.default_to(5, false);
  if (kfl::truthy(f.get(f.global("sound_controller"_v), "is_sfx_disabled"_v)) && !kfl::truthy(ignore_sfx_disabled)) {
    return f.ret(kfl::enums::noone);
  }
  if (kfl::truthy(only_if_not_playing) && kfl::truthy(f.builtin("audio_is_playing"_b, sound))) return f.ret(kfl::enums::noone);
  kfl::Value voice = f.builtin("audio_play_sound"_b, sound, priority, loop);
  if (kfl::truthy(random_pitch)) f.builtin("audio_sound_pitch"_b, voice, f.builtin("random_range"_b, 0.85, 1.15));
  return f.ret(voice);
}

// scr_stop_sound(sound)
KFL_SCRIPT(scr_stop_sound, scr_sound) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f.builtin("audio_stop_sound"_b, a[0]);
  return f.ret();
}

// scr_play_sound_at(sound, x, y, z, only_if_not_playing = false, loop = false,
//                   random_pitch = true, priority = 1, ignore_sfx_disabled = false)
KFL_SCRIPT(scr_play_sound_at, scr_sound) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 9);
  kfl::Value& sound = a[0];
  kfl::Value& x = a[1];
  kfl::Value& y = a[2];
  kfl::Value& z = a[3];
  kfl::Value& only_if_not_playing = a[4];
  kfl::Value& loop = a[5];
  kfl::Value& random_pitch = a[6];
  kfl::Value& priority = a[7];
  kfl::Value& ignore_sfx_disabled = a[8];
  a.default_to(4, false);
  a.default_to(5, false);
  a.default_to(6, true);
  a.default_to(7, 1.0);
  a.default_to(8, false);
  if (kfl::truthy(f.get(f.global("sound_controller"_v), "is_sfx_disabled"_v)) && !kfl::truthy(ignore_sfx_disabled)) {
    return f.ret(kfl::enums::noone);
  }
  if (kfl::truthy(only_if_not_playing) && kfl::truthy(f.builtin("audio_is_playing"_b, sound))) return f.ret(kfl::enums::noone);
  kfl::Value voice = f.builtin("audio_play_sound_at"_b, sound, x, y, z, 150.0, 500.0, 1.0, loop, priority);
  if (kfl::truthy(random_pitch)) f.builtin("audio_sound_pitch"_b, voice, f.builtin("random_range"_b, 0.85, 1.15));
  return f.ret(voice);
}

// scr_move_audio_listeners_matrix(values = undefined): position, look-at and up from nine
// numbers read before any listener moves
KFL_SCRIPT(scr_move_audio_listeners_matrix, scr_sound) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 1);
  if (kfl::is_undefined(a[0])) {
    a[0] = f.array(0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0);
  }
  kfl::Value x = kfl::at(a[0], 0);
  kfl::Value y = kfl::at(a[0], 1);
  kfl::Value z = kfl::at(a[0], 2);
  kfl::Value look_x = kfl::at(a[0], 3);
  kfl::Value look_y = kfl::at(a[0], 4);
  kfl::Value look_z = kfl::at(a[0], 5);
  kfl::Value up_x = kfl::at(a[0], 6);
  kfl::Value up_y = kfl::at(a[0], 7);
  kfl::Value up_z = kfl::at(a[0], 8);
  kfl::Value count = f.builtin("audio_get_listener_count"_b);
  for (kfl::Value i = 0.0; kfl::lt(i, count); i += 1.0) {
    kfl::Value info = f.builtin("audio_get_listener_info"_b, i);
    kfl::Value index = f.builtin("ds_map_find_value"_b, info, "index"_s);
    f.builtin("audio_listener_set_position"_b, index, x, y, z);
    f.builtin("audio_listener_set_orientation"_b, index, look_x, look_y, look_z, up_x, up_y, up_z);
    f.builtin("ds_map_destroy"_b, info);
  }
  return f.ret();
}

// scr_is_any_audio_is_playing(): a scan of the sounds from 0 to the first that does not exist
KFL_SCRIPT(scr_is_any_audio_is_playing, scr_sound) {
  kfl::Frame f(code, self, other, result);
  for (kfl::Value i = 0.0; kfl::truthy(f.builtin("audio_exists"_b, i)); i += 1.0) {
    if (kfl::truthy(f.builtin("audio_is_playing"_b, i))) return f.ret(true);
  }
  return f.ret(false);
}

// scr_get_all_audio_playing(): the names of the sounds playing, in index order
KFL_SCRIPT(scr_get_all_audio_playing, scr_sound) {
  kfl::Frame f(code, self, other, result);
  kfl::Value playing = f.array();
  for (kfl::Value i = 0.0; kfl::truthy(f.builtin("audio_exists"_b, i)); i += 1.0) {
    if (kfl::truthy(f.builtin("audio_is_playing"_b, i))) {
      f.builtin("array_push"_b, playing, f.builtin("audio_get_name"_b, i));
    }
  }
  return f.ret(playing);
}

// load_group(group), local to scr_load_audio_groups: true once loaded; otherwise starts the
// loading or logs its progress. A group whose load was refused (its file missing or damaged,
// which the runner has named) counts as loaded from then on, its sounds silent: no event
// would ever come for it, and the boot waits for all of them.
KFL_LOCAL(scr_load_audio_groups, scr_sound, load_group) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  if (kfl::truthy(f.builtin("audio_group_is_loaded"_b, a[0]))) return f.ret(true);
  // ruling 33.1: a group that failed to load counts as loaded
  if (kfl::truthy(f.builtin("array_contains"_b, f["failed_groups"_v], a[0]))) return f.ret(true);
  if (kfl::truthy(f.builtin("audio_group_load"_b, a[0]))) {
    f.builtin("show_debug_message"_b,
                    "INFO scr_load_audio_groups: Audio group loading was initialized for "_s +
                        f.builtin("audio_group_name"_b, a[0]));
    f.builtin("array_push"_b, f["started_groups"_v], a[0]);
  } else if (!kfl::truthy(f.builtin("array_contains"_b, f["started_groups"_v], a[0]))) {
    // ruling 33.1: a refused load is said once and counts as loaded
    f.builtin("show_debug_message"_b, "WARN scr_load_audio_groups: Audio group '"_s +
                                                f.builtin("audio_group_name"_b, a[0]) +
                                                "' failed to load; its sounds stay silent"_s);
    f.builtin("array_push"_b, f["failed_groups"_v], a[0]);
    return f.ret(true);
  } else {
    f.builtin("show_debug_message"_b,
                    "INFO scr_load_audio_groups: Audio group '"_s + f.builtin("audio_group_name"_b, a[0]) +
                        "' loading progress: "_s + f.builtin("string"_b, f.builtin("audio_group_load_progress"_b, a[0])) +
                        "%"_s);
  }
  return f.ret(false);
}

// scr_load_audio_groups(groups): at most one group starts loading per call; true when all are.
// Audio that is off or has no output device counts as loaded, said once: no group would load.
KFL_SCRIPT(scr_load_audio_groups, scr_sound) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value load_group = f.local_function(scr_load_audio_groups_load_group);
  // ruling 33.1: audio that is off or absent counts as loaded
  if (!kfl::truthy(f.builtin("audio_system_is_available"_b))) {
    f.builtin("show_debug_message"_b,
              "WARN scr_load_audio_groups: Audio is off or has no output device; the game plays without sound"_s);
    return f.ret(true);
  }
  kfl::Value all_loaded = true;
  for (kfl::Value i = 0.0; kfl::lt(i, f.builtin("array_length"_b, a[0])); i += 1.0) {
    all_loaded = kfl::truthy(all_loaded) && kfl::truthy(f.call(load_group, kfl::at(a[0], kfl::to_int(i))));
  }
  return f.ret(all_loaded);
}

// scr_move_audio_listeners_vector(position, z = 0): x and y read anew for each listener
KFL_SCRIPT(scr_move_audio_listeners_vector, scr_sound) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  a.default_to(1, 0.0);
  kfl::Value count = f.builtin("audio_get_listener_count"_b);
  for (kfl::Value i = 0.0; kfl::lt(i, count); i += 1.0) {
    kfl::Value info = f.builtin("audio_get_listener_info"_b, i);
    f.builtin("audio_listener_set_position"_b, f.builtin("ds_map_find_value"_b, info, "index"_s),
              f.get(a[0], "x"_v), f.get(a[0], "y"_v), a[1]);
    f.builtin("ds_map_destroy"_b, info);
  }
  return f.ret();
}

// scr_move_audio_listeners_orientation(look_x = 0, look_y = 1, look_z = 0, up_x = 0, up_y = 0,
//                                      up_z = 1)
KFL_SCRIPT(scr_move_audio_listeners_orientation, scr_sound) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 6);
  kfl::Value& look_x = a[0];
  kfl::Value& look_y = a[1];
  kfl::Value& look_z = a[2];
  kfl::Value& up_x = a[3];
  kfl::Value& up_y = a[4];
  kfl::Value& up_z = a[5];
  a.default_to(0, 0.0);
  a.default_to(1, 1.0);
  a.default_to(2, 0.0);
  a.default_to(3, 0.0);
  a.default_to(4, 0.0);
  a.default_to(5, 1.0);
  kfl::Value count = f.builtin("audio_get_listener_count"_b);
  for (kfl::Value i = 0.0; kfl::lt(i, count); i += 1.0) {
    kfl::Value info = f.builtin("audio_get_listener_info"_b, i);
    f.builtin("audio_listener_set_orientation"_b, f.builtin("ds_map_find_value"_b, info, "index"_s), look_x, look_y, look_z,
              up_x, up_y, up_z);
    f.builtin("ds_map_destroy"_b, info);
  }
  return f.ret();
}
