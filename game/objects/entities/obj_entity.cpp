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
  f["xrotation"_v] = 90.0;
  f["z"_v] = 20.0;
}

// The land-type poll: only a visible actor walking on the ground leaves a trace; water and
// shallows ripple at the surface, sand takes a footprint, grass only sounds
KFL_EVENT_ANON(obj_entity, Create_0, land_type_poll, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::Value spart = f.global("spart_controller"_v);
  kfl::Value island = f.global("island"_v);
  if (!(kfl::truthy(f["visible"_v]) && kfl::truthy(f.get(f["collider"_v], "is_on_ground"_v)) &&
              kfl::truthy(f.get(f["mover"_v], "is_moving"_v)))) {
    return f.ret();
  }
  kfl::Value land_type = f["land_type"_v];
  if (kfl::eq(land_type, kfl::enums::LandType::SEA) || kfl::eq(land_type, kfl::enums::LandType::SHALLOWS)) {
    kfl::Value pt = f.call_on(spart, "get_parttype"_v, "water_ripple"_s);
    f.call_on(f["pe_water"_v], "set_position"_v, f["x"_v], f["y"_v],
                    f.get(island, "sea_level"_v) + 1.1);
    f.call_on(f["pe_water"_v], "burst_sparticles"_v, pt, 2.0);
    f.script(kfl_Script_scr_play_sound_at,
             f.builtin("choose"_b, kfl::asset::snd_step_water_splash,
                       kfl::asset::snd_step_water_slosh, kfl::asset::snd_step_water_bubble),
             f["x"_v], f["y"_v], f["z"_v]);
  } else if (kfl::eq(land_type, kfl::enums::LandType::SAND)) {
    f.call_on(island, "add_footprint"_v, f["x"_v], f["y"_v], f["direction"_v]);
    f.script(kfl_Script_scr_play_sound_at,
             f.builtin("choose"_b, kfl::asset::snd_step_sand_soft,
                       kfl::asset::snd_step_sand_dry, kfl::asset::snd_step_sand_heavy),
             f["x"_v], f["y"_v], f["z"_v]);
  } else if (kfl::eq(land_type, kfl::enums::LandType::GRASS)) {
    f.script(kfl_Script_scr_play_sound_at, kfl::asset::snd_step_grass, f["x"_v],
             f["y"_v], f["z"_v]);
  }
  return f.ret();
}

// get_debug_text(): position, land type, direction, then each component's own text; the
// collider and the brain only where the actor has them
KFL_EVENT_FUNCTION(obj_entity, Create_0, get_debug_text) {
  kfl::Frame f(code, self, other, result);
  kfl::Value text = ""_s;
  kfl::Value p = f.make(kfl_Script_Vector3_code, f["x"_v], f["y"_v], f["z"_v]);
  text += f.builtin("string"_b, "\nPosition: {0}"_s, f.call_on(p, "to_string"_v, true));
  text += f.builtin("string"_b, "\nLand type: {0}"_s,
                          f.call_on(f.global("island"_v), "get_land_string"_v, f["land_type"_v]));
  text += f.builtin("string"_b, "\nDirection: {0}"_s, f.builtin("round"_b, f["direction"_v]));
  if (!kfl::is_undefined(f["weapon"_v])) text += f.call_on(f["weapon"_v], "get_debug_text"_v);
  text += f.call_on(f["hp"_v], "get_debug_text"_v);
  text += f.call_on(f["states"_v], "get_debug_text"_v);
  text += f.call_on(f["mover"_v], "get_debug_text"_v);
  if (kfl::truthy(f.builtin("variable_instance_exists"_b, f["id"_v], "collider"_s)) &&
            !kfl::is_undefined(f["collider"_v])) {
    text += f.call_on(f["collider"_v], "get_debug_text"_v);
  }
  if (kfl::truthy(f.builtin("variable_instance_exists"_b, f["id"_v], "ai"_s))) {
    text += f.call_on(f["ai"_v], "get_debug_text"_v);
  }
  return f.ret(text);
}

// Create: the actor's, the shared system and two emitters, no weapon, the poll started, the
// debug text
KFL_EVENT(kfl_Object_obj_entity_Create_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f.script(kfl_Script_scr_entity_particle_init);
  f["weapon"_v] = kfl::undefined();
  f["ts_entity_land_type"_v] =
              f.builtin("time_source_create"_b, 1.0, 10.0, 1.0, f.local_function(obj_entity_Create_0_land_type_poll),
                        f.array(), -1.0, 1.0);
  f.builtin("time_source_start"_b, f["ts_entity_land_type"_v]);
  f["get_debug_text"_v] = f.local_function(obj_entity_Create_0_get_debug_text);
}

// Step: the machines, then the move through the collider with its triggers, then the ground
KFL_EVENT(kfl_Object_obj_entity_Step_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f.script(kfl_Script_scr_prop_actor_movable_move_collider, true);
  f["land_type"_v] =
        f.call_on(f.global("island"_v), "get_land_type"_v, f["x"_v], f["y"_v], f["z"_v]);
  if (kfl::eq(f["land_type"_v], kfl::enums::LandType::SEA)) {
    f.call_on(f["land_states"_v], "set_state"_v, "water"_s);
  } else {
    f.call_on(f["land_states"_v], "set_state"_v, "land"_s);
  }
}

// Destroy: the poll stops at once; the emitters' particles play out
KFL_EVENT(kfl_Object_obj_entity_Destroy_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  if (kfl::truthy(f.builtin("time_source_exists"_b, f["ts_entity_land_type"_v]))) {
    f.builtin("time_source_stop"_b, f["ts_entity_land_type"_v]);
  }
  f.script(kfl_Script_scr_entity_particle_retire);
}

// Clean Up: the poll goes, then the weapon and the collider; the emitters are retired again,
// which does nothing after a Destroy
KFL_EVENT(kfl_Object_obj_entity_CleanUp_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  if (kfl::truthy(f.builtin("time_source_exists"_b, f["ts_entity_land_type"_v]))) {
    f.builtin("time_source_destroy"_b, f["ts_entity_land_type"_v], true);
  }
  if (!kfl::is_undefined(f["weapon"_v])) f.call_on(f["weapon"_v], "cleanup"_v);
  f.call_on(f["collider"_v], "cleanup"_v);
  f.script(kfl_Script_scr_entity_particle_retire);
}
