// The script file "scr_bury_init": an actor's rise out of the ground and its sinking back, as
// three states on its own machine. "buried" hands over to "appearing" at once; a sunk actor
// goes without its Destroy event, so it leaves no loot and no kill.
#include "game/generated/asset_ids.h"
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_SpartEmitter);
KFL_DECLARE(kfl_Script_scr_play_sound_at);

KFL_FILE(scr_bury_init)

// "disappearing", enter: the ground emitter made or moved, a burst, the shrink, the sound
KFL_ANON(scr_bury_init, scr_bury_init, disappearing_enter, 1) {
  kfl::Frame f(code, self, other, result);
  if (kfl::is_undefined(f["pe_ground"_v])) {
    kfl::Value ps = f.call_on(f.global("spart_controller"_v), "get_system"_v, "general"_s);
    f["pe_ground"_v] = f.make(kfl_Script_SpartEmitter_code, ps);
    f.call_on(f["pe_ground"_v], "set_region"_v,
                    f.builtin("matrix_build"_b, f["x"_v], f["y"_v], f["z"_v] + 8.0, 0.0,
                              0.0, 0.0, 1.0, 1.0, 1.0),
                    16.0, 16.0, 4.0, 3.0, 2.0);
    f.call_on(f["pe_ground"_v], "set_dynamic"_v, true);
  } else {
    f.call_on(f["pe_ground"_v], "set_position"_v, f["x"_v], f["y"_v],
                    f["z"_v] + 8.0);
  }
  f.call_on(f["pe_ground"_v], "burst_sparticles"_v, f["pt_ground"_v],
                  f.builtin("irandom"_b, 5.0) + 20.0);
  f.call_on(f["scaler"_v], "disappear"_v);
  f.script(kfl_Script_scr_play_sound_at,
           f.builtin("choose"_b, kfl::asset::snd_ground_dig,
                     kfl::asset::snd_ground_rise, kfl::asset::snd_ground_sink),
           f["x"_v], f["y"_v], f["z"_v]);
  return f.ret();
}

// "disappearing", step: chunks each frame; once shrunk away, the actor goes without Destroy
KFL_ANON(scr_bury_init, scr_bury_init, disappearing_step, 2) {
  kfl::Frame f(code, self, other, result);
  f.call_on(f["pe_ground"_v], "burst_sparticles"_v, f["pt_ground"_v],
                  f.builtin("irandom"_b, 6.0) + 15.0);
  if (kfl::truthy(f.call_on(f["scaler"_v], "is_disappeared"_v))) {
    f.call_on(f["pe_ground"_v], "retire"_v);
    f["pe_ground"_v] = kfl::undefined();
    f.builtin("instance_destroy"_b, f["id"_v], false);
  }
  return f.ret();
}

// "buried", enter: hidden, out of collisions, invincible, and rising at once
KFL_ANON(scr_bury_init, scr_bury_init, buried_enter, 3) {
  kfl::Frame f(code, self, other, result);
  f["disable_collisions"_v] = true;
  f.call_on(f["hp"_v], "set_invincible"_v);
  f.call_on(f["scaler"_v], "set_disappeared"_v);
  f.call_on(f["states"_v], "set_state"_v, "appearing"_s);
  return f.ret();
}

// "appearing", enter: the ground emitter made or moved (never below the ground), a burst,
// vincible, the sound, the growth
KFL_ANON(scr_bury_init, scr_bury_init, appearing_enter, 4) {
  kfl::Frame f(code, self, other, result);
  if (kfl::is_undefined(f["pe_ground"_v])) {
    kfl::Value ps = f.call_on(f.global("spart_controller"_v), "get_system"_v, "general"_s);
    f["pe_ground"_v] = f.make(kfl_Script_SpartEmitter_code, ps);
    f.call_on(f["pe_ground"_v], "set_region"_v,
                    f.builtin("matrix_build"_b, f["x"_v], f["y"_v], f["z"_v] + 8.0, 0.0,
                              0.0, 0.0, 1.0, 1.0, 1.0),
                    16.0, 16.0, 4.0, 3.0, 2.0);
    f.call_on(f["pe_ground"_v], "set_dynamic"_v, true);
  } else {
    f.call_on(f["pe_ground"_v], "set_position"_v, f["x"_v], f["y"_v],
                    f.builtin("max"_b, 0.0, f["z"_v]) + 8.0);
  }
  f.call_on(f["pe_ground"_v], "burst_sparticles"_v, f["pt_ground"_v],
                  f.builtin("irandom"_b, 5.0) + 20.0);
  f.call_on(f["hp"_v], "set_vincible"_v);
  f.script(kfl_Script_scr_play_sound_at,
           f.builtin("choose"_b, kfl::asset::snd_ground_dig,
                     kfl::asset::snd_ground_rise, kfl::asset::snd_ground_sink),
           f["x"_v], f["y"_v], f["z"_v]);
  f.call_on(f["scaler"_v], "appear"_v);
  return f.ret();
}

// "appearing", step: chunks each frame; once grown, no state: the actor's own logic takes over
KFL_ANON(scr_bury_init, scr_bury_init, appearing_step, 5) {
  kfl::Frame f(code, self, other, result);
  f.call_on(f["pe_ground"_v], "burst_sparticles"_v, f["pt_ground"_v],
                  f.builtin("irandom"_b, 6.0) + 8.0);
  if (kfl::truthy(f.call_on(f["scaler"_v], "is_appeared"_v))) {
    f.call_on(f["states"_v], "set_state"_v);
  }
  return f.ret();
}

// "appearing", leave: the emitter retired, its chunks live on
KFL_ANON(scr_bury_init, scr_bury_init, appearing_leave, 6) {
  kfl::Frame f(code, self, other, result);
  f.call_on(f["pe_ground"_v], "retire"_v);
  f["pe_ground"_v] = kfl::undefined();
  return f.ret();
}

// scr_bury_init(): on the actor, after its states, scaler and hp exist
KFL_SCRIPT(scr_bury_init, scr_bury_init) {
  kfl::Frame f(code, self, other, result);
  f["pt_ground"_v] = f.call_on(f.global("spart_controller"_v), "get_parttype"_v, "ground_chunks"_s);
  f["pe_ground"_v] = kfl::undefined();
  f.call_on(f["states"_v], "add_state"_v, "disappearing"_s,
            f.local_function(scr_bury_init_disappearing_enter), f.local_function(scr_bury_init_disappearing_step));
  f.call_on(f["states"_v], "add_state"_v, "buried"_s, f.local_function(scr_bury_init_buried_enter));
  f.call_on(f["states"_v], "add_state"_v, "appearing"_s, f.local_function(scr_bury_init_appearing_enter),
            f.local_function(scr_bury_init_appearing_step), f.local_function(scr_bury_init_appearing_leave));
  if (!kfl::truthy(f.builtin("variable_instance_exists"_b, f["id"_v], "start_buried"_s))) {
    f["start_buried"_v] = true;
  }
  if (kfl::truthy(f["start_buried"_v])) {
    f.call_on(f["states"_v], "set_state"_v, "buried"_s);
  }
  return f.ret();
}
