// The object "obj_player": the pirate the user steers, placed in each island room. Its Create
// gives the actor base its mover and capsule, takes the run's shared health from the statistics,
// builds the figure (body, legs, two arms, the model surface and the roll ball), the dust, the
// cannon with its three ammunition kinds, and the three machines, and ends asleep beside the
// bedroll it lays out. Awake, it walks relative to the camera, faces the cursor, jumps off grass
// and sand, and puts the cannon away while it holds an interaction; each shot rolls it as an
// unhurtable ball; in the sea it swims with the cannon away and its breath running out. Each
// frame it places its model, draws its body parts into the model
// surface, shows itself through its current draw method and through scenery as a silhouette; it
// remembers its last safe ground position and is put back there when it falls out of the world.
#include <limits>

#include "game/generated/asset_ids.h"
#include "game/scripts/foundation/enums.h"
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
KFL_DECLARE(kfl_Script_scr_play_sound_at);
KFL_DECLARE(kfl_Script_scr_stop_sound);
KFL_DECLARE(kfl_Script_scr_draw_sprite_3d);
KFL_DECLARE(kfl_Script_scr_create_speech_bubble);
KFL_DECLARE(kfl_Script_scr_destroy_owner_speech_bubble);

// get_debug_text(): the actor's text without its collider, brain or cannon machine
KFL_EVENT_FUNCTION(obj_player, Create_0, get_debug_text) {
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
  text += f.call_on(f["arm_r"_v], "get_debug_text"_v);
  return f.ret(text);
}

// ts_player_save_position(): standing on the ground at or above 0 in "default" is safe; below
// -100 alive, the player has fallen through the world and goes back there
KFL_EVENT_FUNCTION(obj_player, Create_0, ts_player_save_position) {
  kfl::Frame f(code, self, other, result);
  kfl::Value state = f.get(f["states"_v], "state_name"_v);
  if (kfl::truthy(f.get(f["collider"_v], "is_on_ground"_v)) && kfl::ge(f["z"_v], 0.0) &&
            kfl::eq(state, "default"_s)) {
    f.call_on(f["old_position"_v], "set_components"_v, f["x"_v], f["y"_v],
              f["z"_v]);
  } else if (kfl::le(f["z"_v], -100.0) && kfl::ne(state, "dead"_s)) {
    f["x"_v] = f.get(f["old_position"_v], "x"_v);
    f["y"_v] = f.get(f["old_position"_v], "y"_v);
    f["z"_v] = f.get(f["old_position"_v], "z"_v);
    f.call_on(f["land_states"_v], "set_state"_v, "land"_s);
    f.call_on(f["mover"_v], "stop"_v);
  }
  return f.ret();
}

KFL_DECLARE(kfl_Script_scr_play_sound);
KFL_DECLARE(kfl_Script_scr_stop_sound);
KFL_DECLARE(kfl_Script_scr_create_fx);
KFL_DECLARE(kfl_Script_scr_create_explosion);
KFL_DECLARE(kfl_Script_scr_create_debris);
KFL_DECLARE(kfl_Script_scr_handle_interactions);

// The cannon, idle: a press starts a charge only with a ball of the equipped kind left; in the
// same frame a switch of kind, by wheel or number key, shows the new kind on the HUD
KFL_EVENT_ANON(obj_player, Create_0, cannon_default_step, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::Value input = f.global("input"_v);
  if (kfl::truthy(f.get(input, "fire_press"_v))) {
    if (kfl::truthy(f.call_on(f["weapon"_v], "has_ammo"_v))) {
      f.call_on(f["cannon_states"_v], "set_state"_v, "charge"_s);
    } else {
      f.script(kfl_Script_scr_play_sound, kfl::asset::snd_refuse, true, false, false);
    }
  }
  if ((kfl::eq(f.get(input, "change_ammo"_v), 1.0) &&
             kfl::truthy(f.call_on(f["weapon"_v], "set_ammo_equipped_next"_v))) ||
            (kfl::eq(f.get(input, "change_ammo"_v), -1.0) &&
             kfl::truthy(f.call_on(f["weapon"_v], "set_ammo_equipped_previous"_v))) ||
            (kfl::ge(f.get(input, "number_key"_v), 0.0) &&
             kfl::truthy(f.call_on(f["weapon"_v], "set_ammo_equipped_index_next_unlocked"_v,
                                   f.get(input, "number_key"_v) - 1.0)))) {
    kfl::Value element = f.call_on(f.global("gui"_v), "get_scene_element"_v, "scene_hud"_s, "ammo"_s);
    kfl::Value info = f.call_on(f["weapon"_v], "get_ammo_equipped_info"_v);
    f.call_on(element, "set_sprite"_v, f.get(info, "equipped_sprite"_v));
    f.call_on(element, "set_stat"_v, info);
    f.script(kfl_Script_scr_play_sound, kfl::asset::snd_ammo_switch, false, false, false);
  }
  return f.ret();
}

// The sprite draw: the current frame standing upright at the player
KFL_EVENT_ANON(obj_player, Create_0, draw_sprite, 2) {
  kfl::Frame f(code, self, other, result);
  f.script(kfl_Script_scr_draw_sprite_3d, f["sprite_index"_v], f["image_index"_v],
           f["x"_v], f["y"_v], f["z"_v], f["image_xscale"_v],
           f["image_yscale"_v], f["image_zscale"_v], f["image_blend"_v],
           f["image_alpha"_v]);
  return f.ret();
}

// "sleep" enter: the sleeping picture, a snore heard even with effects off, "z" particles
KFL_EVENT_ANON(obj_player, Create_0, sleep_enter, 3) {
  kfl::Frame f(code, self, other, result);
  f["sprite_index"_v] = kfl::asset::spr_player_sleeping;
  f["image_speed"_v] = 1.0;
  f["image_index"_v] = 0.0;
  f["draw"_v] = f.builtin("method"_b, f["id"_v], f.local_function(obj_player_Create_0_draw_sprite));
  f["visible"_v] = true;
  f.script(kfl_Script_scr_play_sound_at, kfl::asset::snd_snore, f["x"_v],
           f["y"_v], f["z"_v], false, true, false, 10.0, true);
  f.call_on(f["pe_entity"_v], "stream"_v, f.call_on(f.global("spart_controller"_v), "get_parttype"_v, "z"_s),
            1.0);
  return f.ret();
}

// "sleep" leave: the snore and the particles stop; the sprite draw stays
KFL_EVENT_ANON(obj_player, Create_0, sleep_leave, 4) {
  kfl::Frame f(code, self, other, result);
  f.script(kfl_Script_scr_stop_sound, kfl::asset::snd_snore);
  f.call_on(f["pe_entity"_v], "stop_stream"_v);
  return f.ret();
}

// "surprised" enter: the jump, a bubble with the mark and one surprise sound at a time
KFL_EVENT_ANON(obj_player, Create_0, surprised_enter, 5) {
  kfl::Frame f(code, self, other, result);
  f["sprite_index"_v] = kfl::asset::spr_player_surprised;
  f["image_speed"_v] = 1.0;
  f["image_index"_v] = 0.0;
  f.script(kfl_Script_scr_create_speech_bubble, kfl::asset::spr_surprise_mark, f["id"_v],
           1.5);
  f.script(kfl_Script_scr_play_sound_at, kfl::asset::snd_surprise, f["x"_v],
           f["y"_v], f["z"_v], true, false, false, 1.0, true);
  return f.ret();
}

// "surprised" step: the animation holds on its last frame
KFL_EVENT_ANON(obj_player, Create_0, surprised_step, 6) {
  kfl::Frame f(code, self, other, result);
  if (kfl::gt(f["image_index"_v], f["image_number"_v] - 1.0)) {
    f["image_speed"_v] = 0.0;
  }
  return f.ret();
}

// The solid outline pass(colour): the model in one colour with its outline
KFL_EVENT_ANON(obj_player, Create_0, draw_solid, 7) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f.builtin("shader_set"_b, kfl::asset::sh_outline_solid);
  f.builtin("shader_set_uniform_f"_b, f["outline_u_tsize_solid"_v], f.get(f["zmodel"_v], "tex_w"_v),
            f.get(f["zmodel"_v], "tex_h"_v));
  f.builtin("shader_set_uniform_f_array"_b, f["outline_u_colour"_v], a[0]);
  f.call_on(f["zmodel"_v], "draw"_v);
  f.builtin("shader_reset"_b);
  return f.ret();
}

// The model draw: outlined, or flashing white after a hit and red after a heal; an unknown
// invincibility type draws nothing
KFL_EVENT_ANON(obj_player, Create_0, draw_model, 8) {
  kfl::Frame f(code, self, other, result);
  kfl::Value draw_solid = f.local_function(obj_player_Create_0_draw_solid);
  kfl::Value type = f.call_on(f["hp"_v], "get_invincibility_type"_v);
  if (kfl::eq(type, kfl::enums::InvincibilityType::vincible) || kfl::eq(type, kfl::enums::InvincibilityType::manual)) {
    f.builtin("shader_set"_b, kfl::asset::sh_outline);
    f.builtin("shader_set_uniform_f"_b, f["outline_u_tsize"_v], f.get(f["zmodel"_v], "tex_w"_v),
              f.get(f["zmodel"_v], "tex_h"_v));
    f.call_on(f["zmodel"_v], "draw"_v);
    f.builtin("shader_reset"_b);
  } else if (kfl::eq(type, kfl::enums::InvincibilityType::damaged)) {
    f.call(draw_solid, f.array(1.0, 1.0, 1.0, 1.0));
  } else if (kfl::eq(type, kfl::enums::InvincibilityType::healed)) {
    f.call(draw_solid, f.array(0.75294117647, 0.24705882352, 0.22745098039, 1.0));
  }
  return f.ret();
}

// "surprised" leave: the last frame stays and the model draw takes over for the level
KFL_EVENT_ANON(obj_player, Create_0, surprised_leave, 9) {
  kfl::Frame f(code, self, other, result);
  f["image_speed"_v] = 0.0;
  f["draw"_v] = f.builtin("method"_b, f["id"_v], f.local_function(obj_player_Create_0_draw_model));
  return f.ret();
}

// "charge", enter: the cursor spins, the completion restarts, the charge sound rises
KFL_EVENT_ANON(obj_player, Create_0, cannon_charge_enter, 10) {
  kfl::Frame f(code, self, other, result);
  f.call_on(f.global("cursor"_v), "spin"_v, true);
  f.call_on(f["cannon_charge_timer"_v], "reset"_v);
  f.script(kfl_Script_scr_play_sound, kfl::asset::snd_cannon_charge, true, false, false, 10.0);
  return f.ret();
}

// "charge", step (t frames in it): the muzzle follows the hand; a release fires, pushing the
// pirate back by the completion into a roll; the end of the charge sound blows the cannon up;
// from 60 % of it the cannon overheats
KFL_EVENT_ANON(obj_player, Create_0, cannon_charge_step, 11) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value cx = f["x"_v] + f.get(f.get(f["arm_r"_v], "hand_position"_v), "x"_v) +
                        f.builtin("lengthdir_x"_b, 16.0, f["direction"_v]);
  kfl::Value cy = f["y"_v] + f.get(f.get(f["arm_r"_v], "hand_position"_v), "y"_v) +
                        f.builtin("lengthdir_y"_b, 16.0, f["direction"_v]);
  kfl::Value cz = f["z"_v] + f.get(f.get(f["arm_r"_v], "hand_position"_v), "z"_v) +
                        f.get(f["legs"_v], "leg_bounce"_v);
  f.call_on(f["cannon_position"_v], "set_components"_v, cx, cy, cz);
  kfl::Value limit = f.builtin("audio_sound_length"_b, kfl::asset::snd_cannon_charge) * 60.0;
  if (kfl::truthy(f.get(f.global("input"_v), "fire_release"_v))) {
    if (kfl::truthy(f.call_on(f["weapon"_v], "can_attack"_v))) {
      kfl::Value modifiers = f.get(f.global("item_manager"_v), "modifiers"_v);
      kfl::Value ball = f.call_on(f["weapon"_v], "attack_projectile"_v, cx, cy, cz,
                                  f.call_on(f.get(modifiers, "damage"_v), "get"_v),
                                  f.call_on(f.get(modifiers, "enemy_knockback"_v), "get"_v));
      if (kfl::truthy(f.builtin("instance_exists"_b, ball))) {
        kfl::Value recoil = f.builtin(
            "max"_b,
            (f.get(ball, "knockback"_v) + f.call_on(f.get(modifiers, "roll_inc"_v), "get"_v)) *
                f.call_on(f["cannon_charge_timer"_v], "get_completion_norm"_v),
            0.45);
        f.call_on(f["mover"_v], "add_force"_v, recoil, f.get(ball, "direction"_v) + 180.0);
        f.script(kfl_Script_scr_create_fx, kfl::asset::spr_muzzle_flash, cx, cy, cz);
        f.call_on(f.global("cursor"_v), "click"_v);
        f.call_on(f.global("camera"_v), "shake_start"_v, 18.0, 4.0, 0.3);
        f.call_on(f["states"_v], "set_state"_v, "roll"_s);
      }
    }
    f.call_on(f["cannon_states"_v], "set_state"_v, "default"_s);
  } else if (kfl::ge(a[0], limit)) {
    f.script(kfl_Script_scr_create_explosion, cx, cy, cz);
    f.call_on(f["cannon_states"_v], "set_state"_v, "default"_s);
  } else if (kfl::ge(a[0], 0.6 * limit)) {
    f.call_on(f["cannon_states"_v], "set_state_ext"_v, "charge"_s, "overheat"_s);
  }
  return f.ret();
}

// "charge", leave: the cursor stops spinning and the charge sound stops
KFL_EVENT_ANON(obj_player, Create_0, cannon_charge_leave, 12) {
  kfl::Frame f(code, self, other, result);
  f.call_on(f.global("cursor"_v), "spin"_v, false);
  f.script(kfl_Script_scr_stop_sound, kfl::asset::snd_cannon_charge);
  return f.ret();
}

// "overheat", enter: a smoke emitter at the muzzle, following it
KFL_EVENT_ANON(obj_player, Create_0, cannon_overheat_enter, 13) {
  kfl::Frame f(code, self, other, result);
  f["pe_weapon_smoke"_v] = f.make(kfl_Script_SpartEmitter_code, f["ps_entity"_v]);
  f.call_on(f["pe_weapon_smoke"_v], "set_region"_v,
            f.builtin("matrix_build"_b, f.get(f["cannon_position"_v], "x"_v),
                      f.get(f["cannon_position"_v], "y"_v), f.get(f["cannon_position"_v], "z"_v),
                      0.0, 0.0, 0.0, 1.0, 1.0, 1.0),
            1.0, 1.0, 1.0, 1.0, 0.0);
  f.call_on(f["pe_weapon_smoke"_v], "set_dynamic"_v, true);
  return f.ret();
}

// "overheat", step (u frames in it): smoke at the muzzle and a shake growing about 1 a second
KFL_EVENT_ANON(obj_player, Create_0, cannon_overheat_step, 14) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f.call_on(f["pe_weapon_smoke"_v], "set_position"_v, f.get(f["cannon_position"_v], "x"_v),
            f.get(f["cannon_position"_v], "y"_v), f.get(f["cannon_position"_v], "z"_v));
  f.call_on(f["pe_weapon_smoke"_v], "burst_sparticles"_v,
            f.call_on(f.global("spart_controller"_v), "get_parttype"_v, "smoke_fire_grow"_s), 1.0);
  f.call_on(f.global("camera"_v), "shake_start"_v, f.builtin("min"_b, a[0] * 0.01666666666, 10.0));
  return f.ret();
}

// "overheat", leave: the emitter retires; its smoke lives out its life
KFL_EVENT_ANON(obj_player, Create_0, cannon_overheat_leave, 15) {
  kfl::Frame f(code, self, other, result);
  f.call_on(f["pe_weapon_smoke"_v], "retire"_v);
  return f.ret();
}

// "dead", enter: the cannon silenced, the bubble the interaction step last showed sent away,
// the pirate hidden and thrown about in five pieces, the level told the run is over. A hold in
// hand (a dig) ends here, and nothing else would let it go: its countdown ran down for seconds
// over the X after the pirate had drowned.
KFL_EVENT_ANON(obj_player, Create_0, dead_enter, 16) {
  kfl::Frame f(code, self, other, result);
  f.call_on(f["cannon_states"_v], "set_state"_v, "disabled"_s);
  if (kfl::truthy(f.builtin("variable_instance_exists"_b, f["id"_v], "prompt_bubble"_s)) &&
            kfl::truthy(f.builtin("instance_exists"_b, f["prompt_bubble"_v]))) {
    f.script(kfl_Script_scr_destroy_owner_speech_bubble, f.get(f["prompt_bubble"_v], "owner"_v));
  }
  f["visible"_v] = false;
  f.script(kfl_Script_scr_create_debris, f["x"_v], f["y"_v], f["z"_v], false,
           kfl::asset::spr_player_piece_head, 1.0);
  f.script(kfl_Script_scr_create_debris, f["x"_v], f["y"_v], f["z"_v], false,
           kfl::asset::spr_player_piece_torso, 1.0);
  f.script(kfl_Script_scr_create_debris, f["x"_v], f["y"_v], f["z"_v], false,
           kfl::asset::spr_player_piece_boot, 1.0);
  f.script(kfl_Script_scr_create_debris, f["x"_v], f["y"_v], f["z"_v], false,
           kfl::asset::spr_player_arm, 2.0);
  f.call_on(f.global("level_states"_v), "set_state"_v, "gameover"_s);
  return f.ret();
}

// "default", step: the body parts animate toward the facing snapped to 16 degrees; the
// interaction routine picks "movable" or "interacting"
KFL_EVENT_ANON(obj_player, Create_0, default_step, 17) {
  kfl::Frame f(code, self, other, result);
  kfl::Value facing = 16.0 * f.builtin("round"_b, f["direction"_v] * 0.0625);
  kfl::Value moving = f.get(f["mover"_v], "is_moving"_v);
  f.call_on(f["body"_v], "update"_v, moving, facing);
  f.call_on(f["legs"_v], "update"_v, moving, facing);
  f.call_on(f["arm_r"_v], "update"_v, moving, facing);
  f.call_on(f["arm_l"_v], "update"_v, moving, facing);
  f.script(kfl_Script_scr_handle_interactions);
  return f.ret();
}

// "movable", enter: the cannon is ready
KFL_EVENT_ANON(obj_player, Create_0, movable_enter, 18) {
  kfl::Frame f(code, self, other, result);
  f.call_on(f["cannon_states"_v], "set_state"_v, "default"_s);
  return f.ret();
}

// "movable", step: the camera aims a fifth of the way to the cursor, the walk is relative to
// the camera, the pirate faces the cursor, and a jump off grass or sand raises dust
KFL_EVENT_ANON(obj_player, Create_0, movable_step, 19) {
  kfl::Frame f(code, self, other, result);
  kfl::Value cursor = f.get(f.global("cursor"_v), "world_position"_v);
  f.call_on(f.global("camera"_v), "set_target_coordinates"_v,
            f.builtin("lerp"_b, f["x"_v], f.get(cursor, "x"_v), 0.2),
            f.builtin("lerp"_b, f["y"_v], f.get(cursor, "y"_v), 0.2));
  kfl::Value input = f.global("input"_v);
  kfl::Value angle = f.get(input, "move_direction"_v) + f.get(f.global("camera"_v), "forward"_v);
  f.call_on(f["mover"_v], "add_move"_v, f.call_on(f.get(input, "move_vector"_v), "get_magnitude"_v), angle);
  f["direction"_v] =
        f.builtin("point_direction"_b, f["x"_v], f["y"_v], f.get(cursor, "x"_v), f.get(cursor, "y"_v));
  if (kfl::lt(f["land_type"_v], kfl::enums::LandType::SEA) && kfl::truthy(f.get(f["collider"_v], "is_on_ground"_v)) &&
            kfl::truthy(f.get(input, "jump"_v))) {
    if (kfl::truthy(f.call_on(f["mover"_v], "jump"_v))) {
      f.call_on(f["pe_dust"_v], "set_position"_v, f["x"_v], f["y"_v], f["z"_v]);
      f.call_on(f["pe_dust"_v], "burst_sparticles"_v, f["pt_dust"_v], 8.0);
      f.call_on(f["scaler"_v], "stretch"_v);
      f.script(kfl_Script_scr_play_sound_at,
               f.builtin("choose"_b, kfl::asset::snd_jump_middle, kfl::asset::snd_jump_high,
                         kfl::asset::snd_jump_low),
               f["x"_v], f["y"_v], f["z"_v], true);
    }
  }
  return f.ret();
}

// "movable", leave: the cannon is put away, a charge with it
KFL_EVENT_ANON(obj_player, Create_0, movable_leave, 20) {
  kfl::Frame f(code, self, other, result);
  f.call_on(f["cannon_states"_v], "set_state"_v, "disabled"_s);
  return f.ret();
}

// "interacting", enter: the camera follows the pirate and the HUD cursor goes
KFL_EVENT_ANON(obj_player, Create_0, interacting_enter, 21) {
  kfl::Frame f(code, self, other, result);
  f.call_on(f.global("camera"_v), "set_target"_v, f["id"_v]);
  f.call_on(f.global("gui"_v), "disable_scene_element"_v, "scene_hud"_s, "cursor"_s);
  return f.ret();
}

// "interacting", leave: the HUD cursor comes back
KFL_EVENT_ANON(obj_player, Create_0, interacting_leave, 22) {
  kfl::Frame f(code, self, other, result);
  f.call_on(f.global("gui"_v), "enable_scene_element"_v, "scene_hud"_s, "cursor"_s);
  return f.ret();
}

// "land", step: a landing squashes the pirate and raises dust
KFL_EVENT_ANON(obj_player, Create_0, land_step, 23) {
  kfl::Frame f(code, self, other, result);
  if (kfl::eq(f.get(f["mover"_v], "fall_status"_v), kfl::enums::FallStatus::LANDED)) {
    f.call_on(f["scaler"_v], "squish"_v);
    f.call_on(f["pe_dust"_v], "set_position"_v, f["x"_v], f["y"_v], f["z"_v]);
    f.call_on(f["pe_dust"_v], "burst_sparticles"_v, f["pt_dust"_v], 14.0);
  }
  return f.ret();
}

// "water", enter: the cannon is put away, pushes fade faster, the breath counts down
KFL_EVENT_ANON(obj_player, Create_0, water_enter, 24) {
  kfl::Frame f(code, self, other, result);
  f.call_on(f["cannon_states"_v], "set_state"_v, "disabled"_s);
  f.call_on(f.get(f["mover"_v], "friction_water"_v), "buff_apply"_v, -0.5);
  f.call_on(f.global("gui"_v), "enable_scene_element"_v, "scene_hud"_s, "bubbles"_s);
  return f.ret();
}

// "water", step: coming down into the water splashes at the surface
KFL_EVENT_ANON(obj_player, Create_0, water_step, 25) {
  kfl::Frame f(code, self, other, result);
  if (kfl::eq(f.get(f["mover"_v], "fall_status"_v), kfl::enums::FallStatus::LANDED)) {
    f.script(kfl_Script_scr_create_fx, kfl::asset::spr_splash, f["x"_v], f["y"_v],
             0.0);
    f.script(kfl_Script_scr_play_sound_at, kfl::asset::snd_splash, f["x"_v],
             f["y"_v], 0.0);
  }
  return f.ret();
}

// "water", leave: the friction and the breath come back, and the cannon
KFL_EVENT_ANON(obj_player, Create_0, water_leave, 26) {
  kfl::Frame f(code, self, other, result);
  f.call_on(f.get(f["mover"_v], "friction_water"_v), "buff_reset"_v);
  f.call_on(f.global("gui"_v), "disable_scene_element"_v, "scene_hud"_s, "bubbles"_s);
  f.call_on(f["cannon_states"_v], "set_state"_v, "default"_s);
  return f.ret();
}

// "roll", enter: the camera follows the ball, which slides on a stronger friction and cannot
// be hurt
KFL_EVENT_ANON(obj_player, Create_0, roll_enter, 27) {
  kfl::Frame f(code, self, other, result);
  f.call_on(f.global("camera"_v), "set_target_obj"_v, f["id"_v]);
  f.call_on(f.get(f["mover"_v], "friction_ground"_v), "buff_apply"_v, 1.2);
  f.call_on(f["hp"_v], "set_invincible"_v);
  f.builtin("show_debug_message"_b, "DEBUG obj_player: Entered roll state"_s);
  return f.ret();
}

// "roll", step (t steps in it): the ball turns with the push, never slower than 2 a step until
// the push is gone, dust at the feet; back on the feet after the statistics' roll duration
KFL_EVENT_ANON(obj_player, Create_0, roll_step, 28) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 1);
  a.default_to(0, 0.0);
  kfl::Value push = f.call_on(f.get(f["mover"_v], "force_velocity"_v), "copy"_v);
  f.call_on(push, "set_min"_v, 2.0);
  f.call_on(f["zmodel_roll"_v], "rotate_vector"_v, f.get(push, "x"_v), f.get(push, "y"_v));
  f.call_on(f["pe_dust"_v], "set_position"_v, f["x"_v], f["y"_v], f["z"_v]);
  f.call_on(f["pe_dust"_v], "burst_sparticles"_v, f["pt_dust_small_grow"_v], 2.0);
  if (kfl::ge(a[0], f.call_on(f.get(f.global("stats"_v), "roll_duration"_v), "get"_v))) {
    f.call_on(f["states"_v], "set_state"_v, "default"_s);
  }
  return f.ret();
}

// "roll", leave: hurtable again, the friction back to its base
KFL_EVENT_ANON(obj_player, Create_0, roll_leave, 29) {
  kfl::Frame f(code, self, other, result);
  f.call_on(f["hp"_v], "set_vincible"_v);
  f.call_on(f.get(f["mover"_v], "friction_ground"_v), "buff_reset"_v);
  return f.ret();
}

// Create: the controllers it cannot do without are read first, then the ancestors' Create; the
// machines get every state in the order the frame events and states expect them
KFL_EVENT(kfl_Object_obj_player_Create_0) {
  kfl::EventFrame f(code, self, other);
  kfl::Value stats = f.global_set_before("stats"_v);
  kfl::Value spart = f.global_set_before("spart_controller"_v);
  f.builtin("event_inherited"_b);

  f["mover"_v] = f.make(kfl_Script_Mover_code, 1.2, 3.0, 0.33, 0.85, 0.85, 0.7, 1.0, 10.0, 5.0);
  f["old_position"_v] = f.make(kfl_Script_Vector3_code, f["x"_v], f["y"_v], f["z"_v]);
  f["hp"_v] = f.get(stats, "hp"_v);
  f.call_on(f["hp"_v], "set_damage_for_type"_v, 1.0, 0.0);

  f["collider"_v] = f.make(kfl_Script_ColmeshColliderCapsule_code, f["x"_v], f["y"_v],
                                   f["z"_v], 0.0, 0.0, 1.0, 8.0, 16.0, 50.0, 3.0);
  f.call_on(f["sounds"_v], "add_sounds"_v, 1.0, kfl::asset::snd_player_hurt_high,
            kfl::asset::snd_player_hurt_middle, kfl::asset::snd_player_hurt_low);

  f.script(kfl_Script_scr_create_prop, f["x"_v] - 34.0, f["y"_v] + 12.0, f["z"_v],
                 kfl::asset::obj_bedroll);
  f["get_debug_text"_v] = f.local_function(obj_player_Create_0_get_debug_text);

  kfl::Value filename = f.script(kfl_Script_scr_construct_filename, "cannon"_s, ".obj"_s, "weapons"_s);
  kfl::Value cannon_model = f.make(kfl_Script_ZModelObj_code, filename, kfl::asset::spr_cannon_texture);
  f.call_on(cannon_model, "create_vertex_buffer"_v);

  f["body"_v] = f.make(kfl_Script_BodyPartBobbing_code, f["sprite_index"_v], 0.75, 10.0);
  f["legs"_v] = f.make(kfl_Script_Legs_code, "spr_pl_run_"_s, 0.3, 8.0);
  f["arm_r"_v] = f.make(kfl_Script_Arm_code, 1.5, 4.0, 6.0, 7.0, 20.0, true, -1.0,
                                f.builtin("make_colour_rgb"_b, 51.0, 49.0, 45.0));
  f["arm_l"_v] =
        f.make(kfl_Script_Arm_code, 1.5, 6.0, 3.0, 3.0, 20.0, false, kfl::asset::spr_player_arm);
  f["zmodel"_v] = f.make(kfl_Script_ZModelSurface_code, 34.0, 32.0);
  f.call_on(f["zmodel"_v], "create_vertex_buffer"_v);
  f["outline_u_tsize"_v] =
        f.builtin("shader_get_uniform"_b, kfl::asset::sh_outline, "u_texel_size"_s);
  f["outline_u_colour"_v] =
        f.builtin("shader_get_uniform"_b, kfl::asset::sh_outline_solid, "u_solid_colour"_s);
  f["outline_u_tsize_solid"_v] =
        f.builtin("shader_get_uniform"_b, kfl::asset::sh_outline_solid, "u_texel_size"_s);
  f["zmodel_roll"_v] = f.make(kfl_Script_ZModelSphere_code, 7.0, kfl::asset::spr_rollball, 0.0,
                                      kfl::undefined(), f["image_blend"_v], f["image_alpha"_v]);
  f.call_on(f["zmodel_roll"_v], "create_vertex_buffer"_v,
            f.script(kfl_Script_scr_matrix_build, 0.0, 0.0, 0.0, -90.0, 0.0, 0.0, 1.0, 1.0, 1.0));

  f["pt_dust"_v] = f.call_on(spart, "get_parttype"_v, "dust"_s);
  f["pt_dust_small_grow"_v] = f.call_on(spart, "get_parttype"_v, "dust_small_grow"_s);
  f["pe_dust"_v] = f.make(kfl_Script_SpartEmitter_code, f["ps_entity"_v]);
  f.call_on(f["pe_dust"_v], "set_region"_v,
            f.builtin("matrix_build"_b, f["x"_v], f["y"_v], f["z"_v], 0.0, 0.0, 0.0, 1.0,
                      1.0, 1.0),
            1.0, 1.0, 1.0, 2.0, 1.0);
  f.call_on(f["pe_dust"_v], "set_dynamic"_v, false);
  f["ts_player_save_position"_v] =
              f.builtin("time_source_create"_b, 1.0, 15.0, 1.0,
                        f.local_function(obj_player_Create_0_ts_player_save_position), f.array(), -1.0);
  f.builtin("time_source_start"_b, f["ts_player_save_position"_v]);

  f["cannon_charge_timer"_v] = f.make(kfl_Script_Timer_code, 5.0);
  f["cannon_position"_v] =
        f.make(kfl_Script_Vector3_code, f["x"_v], f["y"_v], f["z"_v]);
  f["weapon"_v] = f.make(kfl_Script_WeaponRanged_code, cannon_model, kfl::enums::noone, 3.0, 0.5, kfl::undefined(), 0.0,
                                 kfl::asset::snd_cannon_shot);
  const double unlimited = std::numeric_limits<double>::infinity();  // a C++ constant: the script's infinity
  f.call_on(f["weapon"_v], "add_ammo_type"_v, kfl::asset::obj_cannonball_regular, unlimited,
            unlimited, kfl::asset::spr_hud_ammo_regular);
  f.call_on(f["weapon"_v], "add_ammo_type"_v, kfl::asset::obj_cannonball_bomb, 0.0, 99.0,
            kfl::asset::spr_hud_ammo_bomb);
  f.call_on(f["weapon"_v], "add_ammo_type"_v, kfl::asset::obj_cannonball_beachball, 0.0,
            99.0, kfl::asset::spr_hud_ammo_beachball);

  f["cannon_states"_v] = f.make(kfl_Script_FiniteStateMachineTSParent_code);
  f.call_on(f["cannon_states"_v], "add_state"_v, "default"_s, kfl::undefined(),
            f.local_function(obj_player_Create_0_cannon_default_step));
  f.call_on(f["cannon_states"_v], "set_state"_v, "default"_s);
  f.call_on(f["cannon_states"_v], "add_state"_v, "disabled"_s);
  f.call_on(f["cannon_states"_v], "add_state"_v, "charge"_s,
            f.local_function(obj_player_Create_0_cannon_charge_enter),
            f.local_function(obj_player_Create_0_cannon_charge_step),
            f.local_function(obj_player_Create_0_cannon_charge_leave));
  f.call_on(f["cannon_states"_v], "add_substate"_v, "overheat"_s,
            f.local_function(obj_player_Create_0_cannon_overheat_enter),
            f.local_function(obj_player_Create_0_cannon_overheat_step),
            f.local_function(obj_player_Create_0_cannon_overheat_leave));

  f.call_on(f["states"_v], "set_state_step"_v, "default"_s, f.local_function(obj_player_Create_0_default_step));
  f.call_on(f["states"_v], "add_substate"_v, "movable"_s, f.local_function(obj_player_Create_0_movable_enter),
            f.local_function(obj_player_Create_0_movable_step), f.local_function(obj_player_Create_0_movable_leave));
  f.call_on(f["states"_v], "add_substate"_v, "interacting"_s,
            f.local_function(obj_player_Create_0_interacting_enter), kfl::undefined(),
            f.local_function(obj_player_Create_0_interacting_leave));

  f.call_on(f["land_states"_v], "set_state_step"_v, "land"_s, f.local_function(obj_player_Create_0_land_step));
  f.call_on(f["land_states"_v], "set_state_enter"_v, "water"_s,
            f.local_function(obj_player_Create_0_water_enter));
  f.call_on(f["land_states"_v], "set_state_step"_v, "water"_s, f.local_function(obj_player_Create_0_water_step));
  f.call_on(f["land_states"_v], "set_state_leave"_v, "water"_s,
            f.local_function(obj_player_Create_0_water_leave));

  f.call_on(f["states"_v], "add_state"_v, "dead"_s, f.local_function(obj_player_Create_0_dead_enter));
  f.call_on(f["states"_v], "add_state"_v, "roll"_s, f.local_function(obj_player_Create_0_roll_enter),
            f.local_function(obj_player_Create_0_roll_step), f.local_function(obj_player_Create_0_roll_leave));
  f.call_on(f["states"_v], "add_state"_v, "sleep"_s, f.local_function(obj_player_Create_0_sleep_enter),
            kfl::undefined(), f.local_function(obj_player_Create_0_sleep_leave));
  f.call_on(f["states"_v], "add_state"_v, "surprised"_s, f.local_function(obj_player_Create_0_surprised_enter),
            f.local_function(obj_player_Create_0_surprised_step), f.local_function(obj_player_Create_0_surprised_leave));

  f.call_on(f["states"_v], "set_state"_v, "sleep"_s);
}

// Step: the model placed where the last move left the player, lifted by the legs' bounce; then
// the machines and the move
KFL_EVENT(kfl_Object_obj_player_Step_0) {
  kfl::EventFrame f(code, self, other);
  f.call_on(f["zmodel"_v], "set"_v, f["x"_v], f["y"_v],
            f["z"_v] + f.get(f["legs"_v], "leg_bounce"_v), f["xrotation"_v],
            f["yrotation"_v], f["image_angle"_v], f["image_xscale"_v],
            f["image_yscale"_v], f["image_zscale"_v]);
  f.builtin("event_inherited"_b);
}

// The body drawn into the model surface from the bottom middle (hw, h): the ball alone in a
// roll, else legs, arms, the cannon at the right hand and the torso over them
KFL_EVENT_ANON(obj_player, Draw_76, draw_body, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  if (kfl::eq(f.get(f["states"_v], "state_name"_v), "roll"_s)) {
    f.call_on(f["zmodel_roll"_v], "set_position"_v, a[0],
              a[1] - (f.get(f["zmodel_roll"_v], "radius"_v) + 2.0), 0.0);
    f.call_on(f["zmodel_roll"_v], "draw"_v);
  } else {
    f.call_on(f["legs"_v], "draw"_v, a[0], a[1]);
    f.call_on(f["arm_l"_v], "draw"_v, a[0], 0.0, 0.0);
    f.call_on(f["arm_r"_v], "draw"_v, a[0], 0.0, 0.0);
    kfl::Value hand = f.get(f["arm_r"_v], "hand_position"_v);
    f.call_on(f["weapon"_v], "draw"_v, a[0] + f.get(hand, "x"_v), f.get(hand, "y"_v),
                    f.get(hand, "z"_v), f["direction"_v]);
    f.call_on(f["body"_v], "draw"_v, a[0], a[1]);
  }
  return f.ret();
}

// Pre-Draw: the body into the model surface once a frame, before any view
KFL_EVENT(kfl_Object_obj_player_Draw_76) {
  kfl::EventFrame f(code, self, other);
  f.call_on(f["zmodel"_v], "draw_to_surface"_v, f.local_function(obj_player_Draw_76_draw_body));
}

// Draw: the current draw method, then the shadow
KFL_EVENT(kfl_Object_obj_player_Draw_0) {
  kfl::EventFrame f(code, self, other);
  f.call(f["draw"_v]);
  f.builtin("event_inherited"_b);
}

// Draw End: the model again where scenery hides it, through the silhouette shader; the depth
// test, the fog and the shader are left as every other drawing expects them
KFL_EVENT(kfl_Object_obj_player_Draw_73) {
  kfl::EventFrame f(code, self, other);
  f.builtin("shader_set"_b, kfl::asset::sh_silhouette);
  f.builtin("gpu_set_zfunc"_b, kfl::enums::cmpfunc_greater);
  f.call_on(f["zmodel"_v], "draw"_v);
  f.builtin("gpu_set_zfunc"_b, kfl::enums::cmpfunc_lessequal);
  f.builtin("gpu_set_fog"_b, false, 0.0, 0.0, 0.0);
  f.builtin("shader_reset"_b);
}

// Destroy: the dust's particles play out; the safe position is no longer kept
KFL_EVENT(kfl_Object_obj_player_Destroy_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f.call_on(f["pe_dust"_v], "retire"_v);
  f.builtin("time_source_stop"_b, f["ts_player_save_position"_v]);
}

// Clean Up: the figure's parts and the cannon machine with its sources; the shared health
// belongs to the statistics and keeps its pending invincibility timer across rooms
KFL_EVENT(kfl_Object_obj_player_CleanUp_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f.call_on(f["arm_l"_v], "cleanup"_v);
  f.call_on(f["arm_r"_v], "cleanup"_v);
  f.call_on(f["weapon"_v], "cleanup"_v);
  f.call_on(f["zmodel_roll"_v], "cleanup"_v);
  f.call_on(f["cannon_states"_v], "cleanup"_v);
  if (kfl::truthy(f.builtin("time_source_exists"_b, f["ts_player_save_position"_v]))) {
    f.builtin("time_source_destroy"_b, f["ts_player_save_position"_v], true);
  }
}
