// The object "obj_prop_actor": the props that take part in the game. Every actor gets hit
// points, sounds, an interaction handler, a squash-and-stretch scaler and a state machine, all
// harmless until a descendant replaces them, and the four methods through which attacks, the
// pot and the debug overlay reach it.
#include "game/generated/asset_ids.h"
#include "game/scripts/foundation/enums.h"
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_HealthConfigDefault);
KFL_DECLARE(kfl_Script_ActorSoundManager);
KFL_DECLARE(kfl_Script_InteractionHandlerDefault);
KFL_DECLARE(kfl_Script_Scaler);
KFL_DECLARE(kfl_Script_FiniteStateMachine);
KFL_DECLARE(kfl_Script_scr_play_sound_at);
KFL_DECLARE(kfl_Script_Vector3);

// actor_take_damage_type(damage_type, bonus_damage = 0): true when the hit damaged or killed; a
// fatal hit enters "dead" (every mortal descendant adds that state) and does not squash
KFL_EVENT_FUNCTION(obj_prop_actor, Create_0, actor_take_damage_type) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  a.default_to(1, 0.0);
  kfl::Value damage_result = f.call_on(f["hp"_v], "take_damage_type"_v, a[0], a[1]);
  if (kfl::eq(damage_result, kfl::enums::DamageResult::damaged)) {
    f.call_on(f["scaler"_v], "squish"_v);
    kfl::Value sound = f.call_on(f["sounds"_v], "get_sound"_v, 1.0);
    if (kfl::truthy(f.builtin("audio_exists"_b, sound))) {
      f.script(kfl_Script_scr_play_sound_at, sound, f["x"_v], f["y"_v], f["z"_v]);
    }
    return f.ret(true);
  } else if (kfl::eq(damage_result, kfl::enums::DamageResult::fatal)) {
    f.call_on(f["states"_v], "set_state"_v, "dead"_s);
    kfl::Value sound = f.call_on(f["sounds"_v], "get_sound"_v, 2.0);
    if (kfl::truthy(f.builtin("audio_exists"_b, sound))) {
      f.script(kfl_Script_scr_play_sound_at, sound, f["x"_v], f["y"_v], f["z"_v]);
    }
    return f.ret(true);
  }
  return f.ret(false);
}

// heal(amount): one of the three healing sounds, and hearts above an entity. The default
// health has no heal of its own, so it is asked first: an actor on it does nothing
KFL_EVENT_FUNCTION(obj_prop_actor, Create_0, heal) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  if (kfl::truthy(f.call_on(f["hp"_v], "can_be_healed"_v, a[0])) &&
            kfl::truthy(f.call_on(f["hp"_v], "heal"_v, a[0]))) {
    f.script(kfl_Script_scr_play_sound_at,
             f.builtin("choose"_b, kfl::asset::snd_heal_warm, kfl::asset::snd_heal_bell,
                       kfl::asset::snd_heal_sparkle),
             f["x"_v], f["y"_v], f["z"_v]);
    if (kfl::truthy(f.builtin("variable_instance_exists"_b, f["id"_v], "pe_entity"_s))) {
      kfl::Value pt = f.call_on(f.global("spart_controller"_v), "get_parttype"_v, "heart"_s);
      f.call_on(f["pe_entity"_v], "set_position"_v, f["x"_v], f["y"_v],
                f["z"_v] + 28.0);
      f.call_on(f["pe_entity"_v], "burst_sparticles"_v, pt, f.builtin("irandom_range"_b, 5.0, 6.0));
    }
  }
  return f.ret();
}

// can_actor_be_healed()
KFL_EVENT_FUNCTION(obj_prop_actor, Create_0, can_actor_be_healed) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f.call_on(f["hp"_v], "can_be_healed"_v));
}

// get_debug_text(): the position, then the handler's, the machine's and the health's texts
KFL_EVENT_FUNCTION(obj_prop_actor, Create_0, get_debug_text) {
  kfl::Frame f(code, self, other, result);
  kfl::Value text = ""_s;
  text += "\nPosition: "_s +
                f.call_on(f.make(kfl_Script_Vector3_code, f["x"_v], f["y"_v], f["z"_v]),
                          "to_string"_v, 1.0);
  text += f.call_on(f["interaction_handler"_v], "get_debug_text"_v);
  text += f.call_on(f["states"_v], "get_debug_text"_v);
  text += f.call_on(f["hp"_v], "get_debug_text"_v);
  return f.ret(text);
}

// Create: the prop base's, the default components, the scaler from the scales of this moment,
// then the methods bound to the instance
KFL_EVENT(kfl_Object_obj_prop_actor_Create_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f["hp"_v] = f.make(kfl_Script_HealthConfigDefault_code);
  f["sounds"_v] = f.make(kfl_Script_ActorSoundManager_code);
  f["interaction_handler"_v] = f.make(kfl_Script_InteractionHandlerDefault_code);
  f["scaler"_v] = f.make(kfl_Script_Scaler_code, f["image_xscale"_v], f["image_yscale"_v]);
  f["states"_v] = f.make(kfl_Script_FiniteStateMachine_code);
  f["actor_take_damage_type"_v] = f.local_function(obj_prop_actor_Create_0_actor_take_damage_type);
  f["heal"_v] = f.local_function(obj_prop_actor_Create_0_heal);
  f["can_actor_be_healed"_v] = f.local_function(obj_prop_actor_Create_0_can_actor_be_healed);
  f["get_debug_text"_v] = f.local_function(obj_prop_actor_Create_0_get_debug_text);
}

// Step: the state machine
KFL_EVENT(kfl_Object_obj_prop_actor_Step_0) {
  kfl::EventFrame f(code, self, other);
  f.call_on(f["states"_v], "step"_v);
}

// End Step: the squash and stretch into the instance's scale
KFL_EVENT(kfl_Object_obj_prop_actor_Step_2) {
  kfl::EventFrame f(code, self, other);
  f.call_on(f["scaler"_v], "step"_v);
  f["image_xscale"_v] = f.get(f["scaler"_v], "xscale"_v);
  f["image_yscale"_v] = f.get(f["scaler"_v], "yscale"_v);
}

// Clean Up: the prop base's, then the state machine's
KFL_EVENT(kfl_Object_obj_prop_actor_CleanUp_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f.call_on(f["states"_v], "cleanup"_v);
}
