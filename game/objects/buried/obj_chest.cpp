// The object "obj_chest": buried treasure full of coins. "OPEN" or any hit opens it: a sound,
// a squash, the lid plays once, and every 12 frames of the game's clock one to three coins fly
// out as particles straight into the gold until it is empty; breaking it hands out the rest at
// once. An opened chest goes once a check finds it out of the camera's view; every such check
// it started is cancelled when it is cleaned up, so none outlives it.
#include "game/generated/asset_ids.h"
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_scr_matrix_build);
KFL_DECLARE(kfl_Script_ZModelSprite);
KFL_DECLARE(kfl_Script_SpartEmitter);
KFL_DECLARE(kfl_Script_scr_play_sound_at);

// The damage function: any hit opens the chest, unless told not to
KFL_EVENT_ANON(obj_chest, Create_0, damaged, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 1);
  a.default_to(0, false);
  if (!kfl::truthy(a[0])) f.call_on(f["states"_v], "set_state"_v, "opening"_s);
  return f.ret();
}

// The spray's tick: one to three coins (never more than are left) and a shower of sparkles, the
// coins straight into the gold; the tick that finds none leaves the chest open
KFL_EVENT_ANON(obj_chest, Create_0, spray_coins, 2) {
  kfl::Frame f(code, self, other, result);
  if (kfl::gt(f["coin_count"_v], 0.0)) {
    kfl::Value n = f.builtin("min"_b, f.builtin("irandom_range"_b, 1.0, 3.0), f["coin_count"_v]);
    f["coin_count"_v] -= n;
    f.call_on(f["pe_general"_v], "burst_sparticles"_v, f["pt_sparkle"_v],
              f.builtin("irandom_range"_b, 10.0, 15.0));
    f.call_on(f["pe_general"_v], "burst_sparticles"_v, f["pt_coin"_v], n);
    f.call_on(f.get(f.global("stats"_v), "gold"_v), "add"_v, n);
  } else {
    f.call_on(f["states"_v], "set_state"_v, "open"_s);
  }
  return f.ret();
}

// The out-of-view check: a chest the camera no longer sees goes
KFL_EVENT_ANON(obj_chest, Create_0, view_check, 3) {
  kfl::Frame f(code, self, other, result);
  if (!kfl::truthy(f.call_on(f.global("camera"_v), "is_in_view"_v, f["x"_v], f["y"_v],
                                   f["z"_v]))) {
    f.builtin("instance_destroy"_b);
  }
  return f.ret();
}

// "opening", enter: the sound, the squash, the lid, the spray's clock and one more repeating
// out-of-view check, whose handle is kept
KFL_EVENT_ANON(obj_chest, Create_0, opening_enter, 4) {
  kfl::Frame f(code, self, other, result);
  f.script(kfl_Script_scr_play_sound_at, kfl::asset::snd_chest, f["x"_v],
           f["y"_v], f["z"_v]);
  f.call_on(f["scaler"_v], "big_squish"_v);
  f["image_speed"_v] = 1.0;
  f.builtin("time_source_start"_b, f["ts_spray_coins"_v]);
  f.builtin("array_push"_b, f["view_checks"_v],
            f.builtin("call_later"_b, 1800.0, 1.0, f.local_function(obj_chest_Create_0_view_check), true));
  return f.ret();
}

// "opening", leave: the sound stops, the emitter ends at once, the spray stops
KFL_EVENT_ANON(obj_chest, Create_0, opening_leave, 5) {
  kfl::Frame f(code, self, other, result);
  f.builtin("audio_stop_sound"_b, kfl::asset::snd_chest);
  f.call_on(f["pe_general"_v], "retire"_v, true);
  f.builtin("time_source_stop"_b, f["ts_spray_coins"_v]);
  return f.ret();
}

// The interaction's success: the chest opens
KFL_EVENT_ANON(obj_chest, Create_0, open_success, 6) {
  kfl::Frame f(code, self, other, result);
  f.call_on(f["states"_v], "set_state"_v, "opening"_s);
  return f.ret();
}

// Create: closed and still, the buried object's set-up, the model of its frame, its own emitter
// 12 above it (the parent's ends first), two hit points whose every loss opens it, its coins, the
// spray's stopped clock, "opening" and "open", and the prompt "OPEN"
KFL_EVENT(kfl_Object_obj_chest_Create_0) {
  kfl::EventFrame f(code, self, other);
  f["image_index"_v] = 0.0;
  f["image_speed"_v] = 0.0;
  f.builtin("event_inherited"_b);
  kfl::Value matrix = f.script(kfl_Script_scr_matrix_build, f["x"_v], f["y"_v], f["z"_v],
                               f["xrotation"_v], f["yrotation"_v], f["image_angle"_v],
                               f["image_xscale"_v], f["image_yscale"_v],
                               f["image_zscale"_v]);
  f["zmodel"_v] = f.make(kfl_Script_ZModelSprite_code, f["sprite_index"_v],
                                 f["image_index"_v], matrix, f["image_blend"_v],
                                 f["image_alpha"_v]);
  f.call_on(f.global("renderer"_v), "model_add"_v, f["zmodel"_v]);
  kfl::Value ps = f.call_on(f.global("spart_controller"_v), "get_system"_v, "general"_s);
  f["pt_sparkle"_v] = f.call_on(f.global("spart_controller"_v), "get_parttype"_v, "sparkle"_s);
  f["pt_coin"_v] = f.call_on(f.global("spart_controller"_v), "get_parttype"_v, "coin"_s);
  // ruling 36.2: the parent's emitter is retired
  f.call_on(f["pe_general"_v], "retire"_v, true);
  f["pe_general"_v] = f.make(kfl_Script_SpartEmitter_code, ps);
  f.call_on(f["pe_general"_v], "set_region"_v,
                  f.builtin("matrix_build"_b, f["x"_v], f["y"_v] + 2.0, f["z"_v] + 12.0,
                            0.0, 0.0, 0.0, 1.0, 1.0, 1.0),
                  16.0, 1.0, 4.0, 3.0, 1.0);
  f.call_on(f["pe_general"_v], "set_dynamic"_v, true);
  f.call_on(f["hp"_v], "set_max"_v, 2.0);
  f.call_on(f["hp"_v], "set"_v, 2.0);
  f.call_on(f["hp"_v], "set_damage_func"_v, f.local_function(obj_chest_Create_0_damaged));
  kfl::Value luck = f.call_on(f.get(f.get(f.global("item_manager"_v), "modifiers"_v), "luck"_v), "get"_v);
  f["coin_count"_v] =
              f.builtin("min"_b, f.builtin("round"_b, luck * 0.1 + f.builtin("irandom_range"_b, 12.0, 20.0)), 50.0);
  f["ts_spray_coins"_v] = f.builtin("time_source_create"_b, 1.0, 12.0, 1.0,
                                                 f.local_function(obj_chest_Create_0_spray_coins), f.array(), -1.0);
  f["view_checks"_v] = f.array();
  f.call_on(f["states"_v], "add_state"_v, "opening"_s, f.local_function(obj_chest_Create_0_opening_enter),
            kfl::undefined(), f.local_function(obj_chest_Create_0_opening_leave));
  f.call_on(f["states"_v], "add_state"_v, "open"_s);
  f.call_on(f["interaction_handler"_v], "add_interaction"_v, "open"_s, true, "OPEN"_s,
            f.local_function(obj_chest_Create_0_open_success));
}

// Step: the static actor's, then the model shows the lid's frame
KFL_EVENT(kfl_Object_obj_chest_Step_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f.call_on(f["zmodel"_v], "set_sprite"_v, f["sprite_index"_v], f["image_index"_v]);
}

// Animation End: the lid stays open on the last frame
KFL_EVENT(kfl_Object_obj_chest_Other_7) {
  kfl::EventFrame f(code, self, other);
  f["image_speed"_v] = 0.0;
  f["image_index"_v] = f["image_number"_v] - 1.0;
}

// Destroy: every coin left flies out at once into the gold, then the buried object's break; the
// sound and the spray stop
KFL_EVENT(kfl_Object_obj_chest_Destroy_0) {
  kfl::EventFrame f(code, self, other);
  f.call_on(f["pe_general"_v], "burst_sparticles"_v, f["pt_coin"_v], f["coin_count"_v]);
  f.call_on(f.get(f.global("stats"_v), "gold"_v), "add"_v, f["coin_count"_v]);
  f.builtin("event_inherited"_b);
  if (kfl::truthy(f.builtin("audio_is_playing"_b, kfl::asset::snd_chest))) {
    f.builtin("audio_stop_sound"_b, kfl::asset::snd_chest);
  }
  if (kfl::truthy(f.builtin("time_source_exists"_b, f["ts_spray_coins"_v]))) {
    f.builtin("time_source_stop"_b, f["ts_spray_coins"_v]);
  }
}

// Clean Up: the buried object's, the spray's clock with its children, and every out-of-view
// check the chest started
KFL_EVENT(kfl_Object_obj_chest_CleanUp_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  if (kfl::truthy(f.builtin("time_source_exists"_b, f["ts_spray_coins"_v]))) {
    f.builtin("time_source_destroy"_b, f["ts_spray_coins"_v], true);
  }
  // ruling 36.1: the chest's checks are cancelled with it
  for (kfl::Value i = 0.0; kfl::lt(i, f.builtin("array_length"_b, f["view_checks"_v])); ++i) {
    f.builtin("call_cancel"_b, kfl::at(f["view_checks"_v], kfl::to_int(i)));
  }
}
