// The object "obj_entity": the base of every character that walks (the player and the enemies).
// It shares one "entity" particle system with every other actor, polls the ground under it every
// 10 frames for footprints, step sounds and ripples, moves through its capsule collider once a
// Step, keeps its land type and land machine current, and releases its poll, emitters, weapon
// and collider. The mover and the collider come from the child.
#include "game/generated/asset_ids.h"
#include "game/scripts/foundation/enums.h"
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_scr_entity_particle_init);
KFL_DECLARE(kfl_Script_scr_entity_particle_retire);
KFL_DECLARE(kfl_Script_scr_prop_actor_movable_move_collider);
KFL_DECLARE(kfl_Script_scr_play_sound_at);
KFL_DECLARE(kfl_Script_Vector3);

// Variable definitions: the prop actor's, then a standing model lifted off the ground
KFL_EVENT(kfl_Object_obj_entity_PreCreate_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f.set(self, "xrotation"_v, 90.0);
  f.set(self, "z"_v, 20.0);
}

// The land-type poll: only a visible actor walking on the ground leaves a trace; water and
// shallows ripple at the surface, sand takes a footprint, grass only sounds
KFL_EVENT_ANON(obj_entity, Create_0, land_type_poll, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::Value spart = f.global("spart_controller"_v);
  kfl::Value island = f.global("island"_v);
  KFL_L if (!(kfl::truthy(f.get(self, "visible"_v)) && kfl::truthy(f.get(f.get(self, "collider"_v), "is_on_ground"_v)) &&
              kfl::truthy(f.get(f.get(self, "mover"_v), "is_moving"_v)))) {
    return f.ret();
  }
  kfl::Value land_type = f.get(self, "land_type"_v);
  KFL_L if (kfl::eq(land_type, kfl::enums::LandType::SEA) || kfl::eq(land_type, kfl::enums::LandType::SHALLOWS)) {
    kfl::Value pt = f.call_on(spart, "get_parttype"_v, "water_ripple"_s);
    KFL_L f.call_on(f.get(self, "pe_water"_v), "set_position"_v, f.get(self, "x"_v), f.get(self, "y"_v),
                    f.get(island, "sea_level"_v) + 1.1);
    f.call_on(f.get(self, "pe_water"_v), "burst_sparticles"_v, pt, 2.0);
    f.script(kfl_Script_scr_play_sound_at,
             f.builtin("choose"_b, kfl::asset::snd_step_water_splash,
                       kfl::asset::snd_step_water_slosh, kfl::asset::snd_step_water_bubble),
             f.get(self, "x"_v), f.get(self, "y"_v), f.get(self, "z"_v));
  } else if (kfl::eq(land_type, kfl::enums::LandType::SAND)) {
    f.call_on(island, "add_footprint"_v, f.get(self, "x"_v), f.get(self, "y"_v), f.get(self, "direction"_v));
    f.script(kfl_Script_scr_play_sound_at,
             f.builtin("choose"_b, kfl::asset::snd_step_sand_soft,
                       kfl::asset::snd_step_sand_dry, kfl::asset::snd_step_sand_heavy),
             f.get(self, "x"_v), f.get(self, "y"_v), f.get(self, "z"_v));
  } else if (kfl::eq(land_type, kfl::enums::LandType::GRASS)) {
    f.script(kfl_Script_scr_play_sound_at, kfl::asset::snd_step_grass, f.get(self, "x"_v),
             f.get(self, "y"_v), f.get(self, "z"_v));
  }
  return f.ret();
}

// get_debug_text(): position, land type, direction, then each component's own text; the
// collider and the brain only where the actor has them
KFL_EVENT_FUNCTION(obj_entity, Create_0, get_debug_text) {
  kfl::Frame f(code, self, other, result);
  KFL_L kfl::Value text = ""_s;
  kfl::Value p = f.make(kfl_Script_Vector3_code, f.get(self, "x"_v), f.get(self, "y"_v), f.get(self, "z"_v));
  KFL_L text += f.builtin("string"_b, "\nPosition: {0}"_s, f.call_on(p, "to_string"_v, true));
  KFL_L text += f.builtin("string"_b, "\nLand type: {0}"_s,
                          f.call_on(f.global("island"_v), "get_land_string"_v, f.get(self, "land_type"_v)));
  KFL_L text += f.builtin("string"_b, "\nDirection: {0}"_s, f.builtin("round"_b, f.get(self, "direction"_v)));
  KFL_L if (!kfl::is_undefined(f.get(self, "weapon"_v))) text += f.call_on(f.get(self, "weapon"_v), "get_debug_text"_v);
  KFL_L text += f.call_on(f.get(self, "hp"_v), "get_debug_text"_v);
  KFL_L text += f.call_on(f.get(self, "states"_v), "get_debug_text"_v);
  KFL_L text += f.call_on(f.get(self, "mover"_v), "get_debug_text"_v);
  KFL_L if (kfl::truthy(f.builtin("variable_instance_exists"_b, f.get(self, "id"_v), "collider"_s)) &&
            !kfl::is_undefined(f.get(self, "collider"_v))) {
    KFL_L text += f.call_on(f.get(self, "collider"_v), "get_debug_text"_v);
  }
  KFL_L if (kfl::truthy(f.builtin("variable_instance_exists"_b, f.get(self, "id"_v), "ai"_s))) {
    KFL_L text += f.call_on(f.get(self, "ai"_v), "get_debug_text"_v);
  }
  return f.ret(text);
}

// Create: the actor's, the shared system and two emitters, no weapon, the poll started, the
// debug text
KFL_EVENT(kfl_Object_obj_entity_Create_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f.script(kfl_Script_scr_entity_particle_init);
  f.set(self, "weapon"_v, kfl::undefined());
  KFL_L f.set(self, "ts_entity_land_type"_v,
              f.builtin("time_source_create"_b, 1.0, 10.0, 1.0, f.local_function(obj_entity_Create_0_land_type_poll),
                        f.array(), -1.0, 1.0));
  f.builtin("time_source_start"_b, f.get(self, "ts_entity_land_type"_v));
  f.set(self, "get_debug_text"_v, f.local_function(obj_entity_Create_0_get_debug_text));
}

// Step: the machines, then the move through the collider with its triggers, then the ground
KFL_EVENT(kfl_Object_obj_entity_Step_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f.script(kfl_Script_scr_prop_actor_movable_move_collider, true);
  f.set(self, "land_type"_v,
        f.call_on(f.global("island"_v), "get_land_type"_v, f.get(self, "x"_v), f.get(self, "y"_v), f.get(self, "z"_v)));
  KFL_L if (kfl::eq(f.get(self, "land_type"_v), kfl::enums::LandType::SEA)) {
    f.call_on(f.get(self, "land_states"_v), "set_state"_v, "water"_s);
  } else {
    f.call_on(f.get(self, "land_states"_v), "set_state"_v, "land"_s);
  }
}

// Destroy: the poll stops at once; the emitters' particles play out
KFL_EVENT(kfl_Object_obj_entity_Destroy_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  KFL_L if (kfl::truthy(f.builtin("time_source_exists"_b, f.get(self, "ts_entity_land_type"_v)))) {
    f.builtin("time_source_stop"_b, f.get(self, "ts_entity_land_type"_v));
  }
  f.script(kfl_Script_scr_entity_particle_retire);
}

// Clean Up: the poll goes, then the weapon and the collider; the emitters are retired again,
// which does nothing after a Destroy
KFL_EVENT(kfl_Object_obj_entity_CleanUp_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  KFL_L if (kfl::truthy(f.builtin("time_source_exists"_b, f.get(self, "ts_entity_land_type"_v)))) {
    f.builtin("time_source_destroy"_b, f.get(self, "ts_entity_land_type"_v), true);
  }
  KFL_L if (!kfl::is_undefined(f.get(self, "weapon"_v))) f.call_on(f.get(self, "weapon"_v), "cleanup"_v);
  f.call_on(f.get(self, "collider"_v), "cleanup"_v);
  f.script(kfl_Script_scr_entity_particle_retire);
}
