// The object "obj_skeleton": the walking skeleton with a blunderbuss. It keeps its distance and
// shoots bullets at the player on the AI's attack trigger, pushed back by each shot's recoil
// with a flash at the muzzle. Its legs, ribs, skull, arm and gun are drawn every frame into a
// small surface shown as an outlined quad in the world. Dying, it bursts into bones and may
// lose its skull and drop its gun, while few of either lie about.
#include <limits>

#include "game/generated/asset_ids.h"
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_scr_construct_filename);
KFL_DECLARE(kfl_Script_ZModelObj);
KFL_DECLARE(kfl_Script_WeaponRanged);
KFL_DECLARE(kfl_Script_Mover);
KFL_DECLARE(kfl_Script_ColmeshColliderCapsule);
KFL_DECLARE(kfl_Script_AIController);
KFL_DECLARE(kfl_Script_TargetInstance);
KFL_DECLARE(kfl_Script_scr_ai_init);
KFL_DECLARE(kfl_Script_BodyPart);
KFL_DECLARE(kfl_Script_BodyPartRotated);
KFL_DECLARE(kfl_Script_Legs);
KFL_DECLARE(kfl_Script_Arm);
KFL_DECLARE(kfl_Script_ZModelSurface);
KFL_DECLARE(kfl_Script_scr_create_fx);
KFL_DECLARE(kfl_Script_scr_create_prop);
KFL_DECLARE(kfl_Script_scr_force_prop);
KFL_DECLARE(kfl_Script_scr_percent_chance);

// decapitate(): false once the head is off; else the skull flies off as a loose head
KFL_EVENT_FUNCTION(obj_skeleton, Create_0, decapitate) {
  kfl::Frame f(code, self, other, result);
  if (kfl::is_undefined(f["head"_v])) return f.ret(false);
  f["head"_v] = kfl::undefined();
  kfl::Value h = f.script(kfl_Script_scr_create_prop, f["x"_v], f["y"_v], f["z"_v] + 10.0,
                                kfl::asset::obj_head);
  for (kfl::With w(f, h); w.next();) {
    f.script(kfl_Script_scr_force_prop);
  }
  return f.ret(true);
}

// "attack" step: one shot when the gun is ready, from 16 ahead of the hand, with the recoil
// opposite to the bullet and the muzzle flash; back to "default" in every case. A skeleton
// disarmed while the AI's attack was on its way has no gun to ask: it fires nothing.
KFL_EVENT_ANON(obj_skeleton, Create_0, attack_step, 1) {
  kfl::Frame f(code, self, other, result);
  if (!kfl::is_undefined(f["weapon"_v]) &&
            kfl::truthy(f.call_on(f["weapon"_v], "can_attack"_v))) {
    kfl::Value px = f["x"_v] + f.get(f.get(f["arm_r"_v], "hand_position"_v), "x"_v) +
                          f.builtin("lengthdir_x"_b, 16.0, f["direction"_v]);
    kfl::Value py = f["y"_v] + f.get(f.get(f["arm_r"_v], "hand_position"_v), "y"_v) +
                          f.builtin("lengthdir_y"_b, 16.0, f["direction"_v]);
    kfl::Value pz = f["z"_v] + f.get(f.get(f["arm_r"_v], "hand_position"_v), "z"_v) +
                          f.get(f["legs"_v], "leg_bounce"_v);
    kfl::Value p = f.call_on(f["weapon"_v], "attack_projectile"_v, px, py, pz);
    if (kfl::truthy(f.builtin("instance_exists"_b, p))) {
      f.call_on(f["mover"_v], "add_force"_v, f.get(p, "knockback"_v), f.get(p, "direction"_v) + 180.0);
      f.script(kfl_Script_scr_create_fx, kfl::asset::spr_muzzle_flash, px, py, pz);
    }
  }
  f.call_on(f["states"_v], "set_state"_v, "default"_s);
  return f.ret();
}

// Create: the enemy's, the blunderbuss with its endless bullets and a range from the sight, the
// death sound, the decapitation, the "attack" trigger, the components, the player as target,
// the AI, the figure's parts, the surface quad and the outline's uniform
KFL_EVENT(kfl_Object_obj_skeleton_Create_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  kfl::Value filename = f.script(kfl_Script_scr_construct_filename, "blunderbuss"_s, ".obj"_s, "weapons"_s);
  kfl::Value model = f.make(kfl_Script_ZModelObj_code, filename, kfl::asset::spr_blunderbuss_texture);
  f.call_on(model, "create_vertex_buffer"_v);
  kfl::Value sight = f.builtin("irandom_range"_b, 200.0, 288.0);
  kfl::Value range_max = f.builtin("ceil"_b, sight * f.builtin("random_range"_b, 0.65, 0.7));
  kfl::Value range_min = f.builtin("max"_b, 20.0, f.builtin("floor"_b, range_max * 0.45));
  f["weapon"_v] =
        f.make(kfl_Script_WeaponRanged_code, model, kfl::asset::spr_blunderbuss_dropped, 0.0,
               f.builtin("random_range"_b, 3.0, 4.0), 0.0, 50.0, kfl::asset::snd_skeleton_shot,
               range_max, range_min);
  const double unlimited = std::numeric_limits<double>::infinity();  // a C++ constant: the script's infinity
  f.call_on(f["weapon"_v], "add_ammo_type"_v, kfl::asset::obj_cannonball_bullet, unlimited,
            unlimited);
  f.call_on(f["sounds"_v], "add_sounds"_v, 2.0, kfl::asset::snd_skeleton_death);
  f["decapitate"_v] = f.local_function(obj_skeleton_Create_0_decapitate);
  f.call_on(f["states"_v], "add_state"_v, "attack"_s, kfl::undefined(),
            f.local_function(obj_skeleton_Create_0_attack_step));

  f["mover"_v] = f.make(kfl_Script_Mover_code, 0.8, 0.0, 0.4, 0.85, 0.85, 0.7, 0.5, 3.0, 5.0);
  f["collider"_v] = f.make(kfl_Script_ColmeshColliderCapsule_code, f["x"_v], f["y"_v],
                                   f["z"_v], 0.0, 0.0, 1.0, 8.0, 32.0);
  f["ai"_v] = f.make(kfl_Script_AIController_code, sight, true, true);
  kfl::Value player = f.builtin("instance_find"_b, kfl::asset::obj_player, 0.0);
  if (kfl::truthy(f.builtin("instance_exists"_b, player))) {
    f.call_on(f["ai"_v], "set_target"_v, f.make(kfl_Script_TargetInstance_code, player, false, true, false));
  }
  f.script(kfl_Script_scr_ai_init);

  f["head"_v] = f.make(kfl_Script_BodyPart_code, kfl::asset::spr_skeleton_head);
  f["body"_v] = f.make(kfl_Script_BodyPartRotated_code, kfl::asset::spr_skeleton_body);
  f["legs"_v] = f.make(kfl_Script_Legs_code, "spr_sk_run_"_s, 0.3, 8.0, true);
  f["arm_r"_v] =
        f.make(kfl_Script_Arm_code, 1.5, 4.0, 6.0, 10.0, 16.0, true, kfl::undefined(), 14807285.0);
  f["zmodel"_v] = f.make(kfl_Script_ZModelSurface_code, 36.0, 32.0);
  f.call_on(f["zmodel"_v], "create_vertex_buffer"_v);
  f["outline_u_tsize"_v] =
        f.builtin("shader_get_uniform"_b, kfl::asset::sh_outline, "u_texel_size"_s);
}

// Step: the enemy's, then the parts animated by the facing snapped to 16 degrees (direction
// itself kept), and the quad placed on the legs' bounce
KFL_EVENT(kfl_Object_obj_skeleton_Step_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  kfl::Value facing = f.builtin("round"_b, f["direction"_v] * 0.0625) * 16.0;
  kfl::Value moving = f.get(f["mover"_v], "is_moving"_v);
  f.call_on(f["body"_v], "update"_v, moving, facing);
  if (!kfl::is_undefined(f["head"_v])) f.call_on(f["head"_v], "update"_v, moving, facing);
  f.call_on(f["legs"_v], "update"_v, moving, facing);
  f.call_on(f["arm_r"_v], "update"_v, moving, facing);
  f.call_on(f["zmodel"_v], "set"_v, f["x"_v], f["y"_v],
                  f["z"_v] + f.get(f["legs"_v], "leg_bounce"_v), f["xrotation"_v],
                  f["yrotation"_v], f["image_angle"_v], f["image_xscale"_v],
                  f["image_yscale"_v], f["image_zscale"_v]);
}

// The figure drawn into the surface from its bottom middle (ox, oy), later parts over earlier
// ones: legs, ribs, the skull while it has one, the arm, the gun at the hand along direction
KFL_EVENT_ANON(obj_skeleton, Draw_76, draw_figure, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f.call_on(f["legs"_v], "draw"_v, a[0], a[1], 1.0, 1.0, 14807285.0);
  f.call_on(f["body"_v], "draw"_v, a[0], a[1], 1.0, 1.0, 14807285.0);
  if (!kfl::is_undefined(f["head"_v])) f.call_on(f["head"_v], "draw"_v, a[0], a[1]);
  f.call_on(f["arm_r"_v], "draw"_v, a[0], 0.0, 0.0);
  if (!kfl::is_undefined(f["weapon"_v])) {
    kfl::Value hand = f.get(f["arm_r"_v], "hand_position"_v);
    f.call_on(f["weapon"_v], "draw"_v, a[0] + f.get(hand, "x"_v), f.get(hand, "y"_v), f.get(hand, "z"_v),
                    f["direction"_v]);
  }
  return f.ret();
}

// Pre-Draw: the figure into the surface once a frame, before any view
KFL_EVENT(kfl_Object_obj_skeleton_Draw_76) {
  kfl::EventFrame f(code, self, other);
  f.call_on(f["zmodel"_v], "draw_to_surface"_v, f.local_function(obj_skeleton_Draw_76_draw_figure));
}

// Draw: the quad through the outline shader at the surface's texel size, then the enemy's
KFL_EVENT(kfl_Object_obj_skeleton_Draw_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("shader_set"_b, kfl::asset::sh_outline);
  f.builtin("shader_set_uniform_f"_b, f["outline_u_tsize"_v], f.get(f["zmodel"_v], "tex_w"_v),
            f.get(f["zmodel"_v], "tex_h"_v));
  f.call_on(f["zmodel"_v], "draw"_v);
  f.builtin("shader_reset"_b);
  f.builtin("event_inherited"_b);
}

// Clean Up: the parent's, then the right arm's model, which no clean-up of the parents reaches
// (each skeleton left its arm's vertex buffer behind: one a game with the intro's skeleton)
KFL_EVENT(kfl_Object_obj_skeleton_CleanUp_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f.call_on(f["arm_r"_v], "cleanup"_v);
}

// Destroy: the bone burst, the enemy's death, then a third of a chance each to lose the skull
// and to drop the gun while at most five heads or dropped weapons lie about
KFL_EVENT(kfl_Object_obj_skeleton_Destroy_0) {
  kfl::EventFrame f(code, self, other);
  kfl::Value pt = f.call_on(f.global("spart_controller"_v), "get_parttype"_v, "bone"_s);
  f.call_on(f["pe_entity"_v], "set_position"_v, f["x"_v], f["y"_v], f["z"_v]);
  f.call_on(f["pe_entity"_v], "burst_sparticles"_v, pt, f.builtin("irandom_range"_b, 8.0, 10.0));
  f.builtin("event_inherited"_b);
  if (kfl::truthy(f.script(kfl_Script_scr_percent_chance, 33.0)) &&
            kfl::le(f.builtin("instance_number"_b, kfl::asset::obj_head), 5.0)) {
    f.call_on(self, "decapitate"_v);
  }
  if (kfl::truthy(f.script(kfl_Script_scr_percent_chance, 33.0)) &&
            kfl::le(f.builtin("instance_number"_b, kfl::asset::obj_weapon_disarmed), 5.0)) {
    f.call_on(self, "disarm"_v);
  }
}
