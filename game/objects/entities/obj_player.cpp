// The object "obj_player": the pirate the user steers, placed in each island room. Its Create
// gives the actor base its mover and capsule, takes the run's shared health from the statistics,
// builds the figure (body, legs, two arms, the model surface and the roll ball), the dust, the
// cannon with its three ammunition kinds, and the three machines, and ends asleep beside the
// bedroll it lays out.
#include <limits>

#include "game/generated/asset_ids.h"
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_Mover);
KFL_DECLARE(kfl_Script_Vector3);
KFL_DECLARE(kfl_Script_ColmeshColliderCapsule);
KFL_DECLARE(kfl_Script_scr_create_prop);
KFL_DECLARE(kfl_Script_scr_construct_filename);
KFL_DECLARE(kfl_Script_ZModelObj);
KFL_DECLARE(kfl_Script_BodyPartBobbing);
KFL_DECLARE(kfl_Script_Legs);
KFL_DECLARE(kfl_Script_Arm);
KFL_DECLARE(kfl_Script_ZModelSurface);
KFL_DECLARE(kfl_Script_ZModelSphere);
KFL_DECLARE(kfl_Script_scr_matrix_build);
KFL_DECLARE(kfl_Script_SpartEmitter);
KFL_DECLARE(kfl_Script_Timer);
KFL_DECLARE(kfl_Script_WeaponRanged);
KFL_DECLARE(kfl_Script_FiniteStateMachineTSParent);

// Create: the controllers it cannot do without are read first, then the ancestors' Create; the
// machines get every state in the order the frame events and states expect them
KFL_EVENT(kfl_Object_obj_player_Create_0) {
  kfl::EventFrame f(code, self, other);
  kfl::Value stats = f.global_set_before("stats"_v);
  kfl::Value spart = f.global_set_before("spart_controller"_v);
  f.builtin("event_inherited"_b);

  f.set(self, "mover"_v, f.make(kfl_Script_Mover_code, 1.2, 3.0, 0.33, 0.85, 0.85, 0.7, 1.0, 10.0, 5.0));
  f.set(self, "old_position"_v, f.make(kfl_Script_Vector3_code, f.get(self, "x"_v), f.get(self, "y"_v), f.get(self, "z"_v)));
  f.set(self, "hp"_v, f.get(stats, "hp"_v));
  f.call_on(f.get(self, "hp"_v), "set_damage_for_type"_v, 1.0, 0.0);

  f.set(self, "collider"_v, f.make(kfl_Script_ColmeshColliderCapsule_code, f.get(self, "x"_v), f.get(self, "y"_v),
                                   f.get(self, "z"_v), 0.0, 0.0, 1.0, 8.0, 16.0, 50.0, 3.0));
  f.call_on(f.get(self, "sounds"_v), "add_sounds"_v, 1.0, kfl::asset_ref(2, kfl::asset::snd_player_hurt_12),
            kfl::asset_ref(2, kfl::asset::snd_player_hurt_2), kfl::asset_ref(2, kfl::asset::snd_player_hurt_0));

  KFL_L f.script(kfl_Script_scr_create_prop, f.get(self, "x"_v) - 34.0, f.get(self, "y"_v) + 12.0, f.get(self, "z"_v),
                 kfl::asset_ref(0, kfl::asset::obj_bedroll));

  kfl::Value filename = f.script(kfl_Script_scr_construct_filename, "cannon"_s, ".obj"_s, "weapons"_s);
  kfl::Value cannon_model = f.make(kfl_Script_ZModelObj_code, filename, kfl::asset_ref(1, kfl::asset::spr_cannon_texture));
  f.call_on(cannon_model, "create_vertex_buffer"_v);

  f.set(self, "body"_v, f.make(kfl_Script_BodyPartBobbing_code, f.get(self, "sprite_index"_v), 0.75, 10.0));
  f.set(self, "legs"_v, f.make(kfl_Script_Legs_code, "spr_pl_run_"_s, 0.3, 8.0));
  f.set(self, "arm_r"_v, f.make(kfl_Script_Arm_code, 1.5, 4.0, 6.0, 7.0, 20.0, true, -1.0,
                                f.builtin("make_colour_rgb"_b, 51.0, 49.0, 45.0)));
  f.set(self, "arm_l"_v,
        f.make(kfl_Script_Arm_code, 1.5, 6.0, 3.0, 3.0, 20.0, false, kfl::asset_ref(1, kfl::asset::spr_player_arm)));
  f.set(self, "zmodel"_v, f.make(kfl_Script_ZModelSurface_code, 34.0, 32.0));
  f.call_on(f.get(self, "zmodel"_v), "create_vertex_buffer"_v);
  f.set(self, "outline_u_tsize"_v,
        f.builtin("shader_get_uniform"_b, kfl::asset_ref(10, kfl::asset::sh_outline), "u_texel_size"_s));
  f.set(self, "outline_u_colour"_v,
        f.builtin("shader_get_uniform"_b, kfl::asset_ref(10, kfl::asset::sh_outline_solid), "u_solid_colour"_s));
  f.set(self, "outline_u_tsize_solid"_v,
        f.builtin("shader_get_uniform"_b, kfl::asset_ref(10, kfl::asset::sh_outline_solid), "u_texel_size"_s));
  f.set(self, "zmodel_roll"_v, f.make(kfl_Script_ZModelSphere_code, 7.0, kfl::asset_ref(1, kfl::asset::spr_rollball), 0.0,
                                      kfl::undefined(), f.get(self, "image_blend"_v), f.get(self, "image_alpha"_v)));
  f.call_on(f.get(self, "zmodel_roll"_v), "create_vertex_buffer"_v,
            f.script(kfl_Script_scr_matrix_build, 0.0, 0.0, 0.0, -90.0, 0.0, 0.0, 1.0, 1.0, 1.0));

  f.set(self, "pt_dust"_v, f.call_on(spart, "get_parttype"_v, "dust"_s));
  f.set(self, "pt_dust_small_grow"_v, f.call_on(spart, "get_parttype"_v, "dust_small_grow"_s));
  f.set(self, "pe_dust"_v, f.make(kfl_Script_SpartEmitter_code, f.get(self, "ps_entity"_v)));
  f.call_on(f.get(self, "pe_dust"_v), "set_region"_v,
            f.builtin("matrix_build"_b, f.get(self, "x"_v), f.get(self, "y"_v), f.get(self, "z"_v), 0.0, 0.0, 0.0, 1.0,
                      1.0, 1.0),
            1.0, 1.0, 1.0, 2.0, 1.0);
  f.call_on(f.get(self, "pe_dust"_v), "set_dynamic"_v, false);

  f.set(self, "cannon_charge_timer"_v, f.make(kfl_Script_Timer_code, 5.0));
  f.set(self, "cannon_position"_v,
        f.make(kfl_Script_Vector3_code, f.get(self, "x"_v), f.get(self, "y"_v), f.get(self, "z"_v)));
  f.set(self, "weapon"_v, f.make(kfl_Script_WeaponRanged_code, cannon_model, -4.0, 3.0, 0.5, kfl::undefined(), 0.0,
                                 kfl::asset_ref(2, kfl::asset::snd_cannon_shot)));
  const double unlimited = std::numeric_limits<double>::infinity();
  f.call_on(f.get(self, "weapon"_v), "add_ammo_type"_v, kfl::asset_ref(0, kfl::asset::obj_cannonball_regular), unlimited,
            unlimited, kfl::asset_ref(1, kfl::asset::spr_hud_ammo_regular));
  f.call_on(f.get(self, "weapon"_v), "add_ammo_type"_v, kfl::asset_ref(0, kfl::asset::obj_cannonball_bomb), 0.0, 99.0,
            kfl::asset_ref(1, kfl::asset::spr_hud_ammo_bomb));
  f.call_on(f.get(self, "weapon"_v), "add_ammo_type"_v, kfl::asset_ref(0, kfl::asset::obj_cannonball_beachball), 0.0,
            99.0, kfl::asset_ref(1, kfl::asset::spr_hud_ammo_beachball));

  f.set(self, "cannon_states"_v, f.make(kfl_Script_FiniteStateMachineTSParent_code));
  f.call_on(f.get(self, "cannon_states"_v), "add_state"_v, "default"_s);
  f.call_on(f.get(self, "cannon_states"_v), "set_state"_v, "default"_s);
  f.call_on(f.get(self, "cannon_states"_v), "add_state"_v, "disabled"_s);
  f.call_on(f.get(self, "cannon_states"_v), "add_state"_v, "charge"_s);
  f.call_on(f.get(self, "cannon_states"_v), "add_substate"_v, "overheat"_s);

  f.call_on(f.get(self, "states"_v), "add_substate"_v, "movable"_s);
  f.call_on(f.get(self, "states"_v), "add_substate"_v, "interacting"_s);

  f.call_on(f.get(self, "states"_v), "add_state"_v, "dead"_s);
  f.call_on(f.get(self, "states"_v), "add_state"_v, "roll"_s);
  f.call_on(f.get(self, "states"_v), "add_state"_v, "sleep"_s);
  f.call_on(f.get(self, "states"_v), "add_state"_v, "surprised"_s);

  f.call_on(f.get(self, "states"_v), "set_state"_v, "sleep"_s);
}
