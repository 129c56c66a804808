// The object "obj_crab_large": the giant crab the egg spawners release. It turns smoothly
// towards where it moves, bobs its body, and swings both claws at whatever stands within reach
// through a melee attack on its one-shot "attack" state. It stands on six legs animated every
// second frame: the hips follow the body, each foot's target trails on a ring around it, a
// tripod steps when one of its feet lags too far, and the knees are solved from hip and foot.
// Its Draw shows the legs as twelve cylinders and the shell and claws as sprites laid flat in
// the body's matrix; it draws no blob shadow.
#include "game/generated/asset_ids.h"
#include "game/scripts/foundation/enums.h"
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_Vector3);
KFL_DECLARE(kfl_Script_scr_matrix_build);
KFL_DECLARE(kfl_Script_scr_matrix_build_from_vector);
KFL_DECLARE(kfl_Script_scr_matrix_scale);
KFL_DECLARE(kfl_Script_scr_matrix_reset);
KFL_DECLARE(kfl_Script_Mover);
KFL_DECLARE(kfl_Script_ColmeshColliderCapsule);
KFL_DECLARE(kfl_Script_AIController);
KFL_DECLARE(kfl_Script_TargetInstance);
KFL_DECLARE(kfl_Script_Attack);
KFL_DECLARE(kfl_Script_scr_ai_init);
KFL_DECLARE(kfl_Script_scr_time_source_is_playing);
KFL_DECLARE(kfl_Script_scr_wrap_num);
KFL_DECLARE(kfl_Script_scr_sphere_intersection);

// The six legs in the rig's order l 1, l 2, l 3, r 1, r 2, r 3: their four points, the side
// angle they hang from, which way from it the spread turns them, and the knee's side.
struct CrabLarge_Leg {
  const kfl::Var& foot;
  const kfl::Var& home;
  const kfl::Var& knee;
  const kfl::Var& hip;
  const kfl::Var& side_angle;
  double spread;
  double side;
};
static const CrabLarge_Leg kCrabLarge_Legs[] = {
    {"l_foot_1"_v, "l_foot_1_home"_v, "l_knee_1"_v, "l_hip_1"_v, "pdir_l"_v, 1, 0},
    {"l_foot_2"_v, "l_foot_2_home"_v, "l_knee_2"_v, "l_hip_2"_v, "pdir_l"_v, 0, 0},
    {"l_foot_3"_v, "l_foot_3_home"_v, "l_knee_3"_v, "l_hip_3"_v, "pdir_l"_v, -1, 0},
    {"r_foot_1"_v, "r_foot_1_home"_v, "r_knee_1"_v, "r_hip_1"_v, "pdir_r"_v, 1, 1},
    {"r_foot_2"_v, "r_foot_2_home"_v, "r_knee_2"_v, "r_hip_2"_v, "pdir_r"_v, 0, 1},
    {"r_foot_3"_v, "r_foot_3_home"_v, "r_knee_3"_v, "r_hip_3"_v, "pdir_r"_v, -1, 1},
};
// The tripods by their feet in the order they step: A (l 1, l 3, r 2), then B (r 1, l 2, r 3).
static const int kCrabLarge_Tripods[2][3] = {{0, 2, 4}, {3, 1, 5}};
// The Draw's twelve pieces: the thighs of the right legs, of the left, then the shins alike.
static const int kCrabLarge_DrawOrder[6] = {3, 4, 5, 0, 1, 2};

// Variable definitions: the entity's, then the body laid flat
KFL_EVENT(kfl_Object_obj_crab_large_PreCreate_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f["xrotation"_v] = 0.0;
}

// get_debug_text(): the position, the front right leg's foot, knee and hip, the machine, the AI
KFL_EVENT_FUNCTION(obj_crab_large, Create_0, get_debug_text) {
  kfl::Frame f(code, self, other, result);
  kfl::Value p = f.make(kfl_Script_Vector3_code, f["x"_v], f["y"_v], f["z"_v]);
  kfl::Value text = "\nPosition: "_s + f.call_on(p, "to_string"_v, true);
  text += f.builtin("string"_b, "\nFoot: {0}"_s, f.call_on(f["r_foot_1"_v], "to_string"_v, true));
  text += f.builtin("string"_b, "\nKnee: {0}"_s, f.call_on(f["r_knee_1"_v], "to_string"_v, true));
  text += f.builtin("string"_b, "\nHip: {0}"_s, f.call_on(f["r_hip_1"_v], "to_string"_v, true));
  text += f.call_on(f["states"_v], "get_debug_text"_v);
  if (kfl::truthy(f.builtin("variable_instance_exists"_b, f["id"_v], "ai"_s))) {
    text += f.call_on(f["ai"_v], "get_debug_text"_v);
  }
  return f.ret(text);
}

// "attack" enter: a swing when the claws are cool, at rest and no swing runs; the machine is
// back in "default" at once in every case
KFL_EVENT_ANON(obj_crab_large, Create_0, attack_enter, 1) {
  kfl::Frame f(code, self, other, result);
  if (kfl::truthy(f.call_on(f["weapon"_v], "can_attack"_v)) &&
            kfl::gt(f["claw_swing_lr"_v], 0.00001) &&
            !kfl::truthy(f.script(kfl_Script_scr_time_source_is_playing, f["ts_crab_attack"_v]))) {
    f.call_on(f["weapon"_v], "attack_melee"_v, f["x"_v], f["y"_v], f["z"_v],
              f["id"_v], f["direction"_v], 0.0, 0.0);
    f["claw_swing_lr"_v] = -0.1;
    f.builtin("time_source_start"_b, f["ts_crab_attack"_v]);
  }
  f.call_on(f["states"_v], "set_state"_v, "default"_s);
  return f.ret();
}

// ts_crab_attack's callback, a second after the swing began: the claws go back to rest
KFL_EVENT_ANON(obj_crab_large, Create_0, attack_end, 2) {
  kfl::Frame f(code, self, other, result);
  f["claw_swing_lr"_v] = 0.3;
  return f.ret();
}

// Create: the enemy's, the fatal-hit sound, the rig's scalars and its 24 points at the crab,
// the components, the player as target, the claws, the AI, the swing's timer, the "attack"
// state, and the first leg update two frames on
KFL_EVENT(kfl_Object_obj_crab_large_Create_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f["xprevious"_v] = f["x"_v];
  f["yprevious"_v] = f["y"_v];
  f.call_on(f["sounds"_v], "add_sounds"_v, 2.0, kfl::asset::snd_crab_large_hit);

  f["thigh_len"_v] = 14.0;
  f["shin_len"_v] = 7.0;
  f["hip_dist"_v] = 9.0;
  f["foot_dist"_v] = 14.0;
  f["crab_height_z"_v] = 22.0;
  f["leg_spread"_v] = 30.0;
  f["leg_radius"_v] = 1.5;
  f["foot_spd"_v] = 0.75;
  f["dist_until_move"_v] = 10.0;
  f["crab_dir"_v] = f["direction"_v];
  f["pdir_l"_v] = f["crab_dir"_v] + 90.0;
  f["pdir_r"_v] = f["crab_dir"_v] - 90.0;
  f["colour_legs"_v] = 5781396.0;
  f["z_wobble"_v] = 0.0;
  f["claw_frame"_v] = 0.0;
  f["claw_swing_lr"_v] = 0.3;
  f["claw_swing_angle"_v] = 0.0;
  f["pinch_speed"_v] = 0.3;
  f["u_colour"_v] = f.builtin("shader_get_uniform"_b, kfl::asset::sh_debug, "u_colour"_s);
  f["u_radius"_v] = f.builtin("shader_get_uniform"_b, kfl::asset::sh_debug, "u_radius"_s);

  for (const kfl::Var* point :
       {&"l_foot_1"_v, &"l_foot_2"_v, &"l_foot_3"_v, &"r_foot_1"_v, &"r_foot_2"_v, &"r_foot_3"_v,
        &"l_foot_1_home"_v, &"l_foot_2_home"_v, &"l_foot_3_home"_v, &"r_foot_1_home"_v, &"r_foot_2_home"_v,
        &"r_foot_3_home"_v, &"l_knee_1"_v, &"l_knee_2"_v, &"l_knee_3"_v, &"r_knee_1"_v, &"r_knee_2"_v,
        &"r_knee_3"_v, &"l_hip_1"_v, &"l_hip_2"_v, &"l_hip_3"_v, &"r_hip_1"_v, &"r_hip_2"_v, &"r_hip_3"_v}) {
    f[*point] = f.make(kfl_Script_Vector3_code, f["x"_v], f["y"_v], f["z"_v]);
  }
  f["matrix"_v] = f.script(kfl_Script_scr_matrix_build);

  f["mover"_v] = f.make(kfl_Script_Mover_code, 2.0, 0.0, 0.55, 0.7, 0.4, 0.75, 0.75, 2.0, 5.0);
  f["collider"_v] = f.make(kfl_Script_ColmeshColliderCapsule_code, f["x"_v], f["y"_v],
                                   f["z"_v], 0.0, 0.0, 1.0, 20.0, 22.0, 90.0);
  f["ai"_v] = f.make(kfl_Script_AIController_code, f.builtin("irandom_range"_b, 500.0, 600.0), true, false);

  kfl::Value player = f.builtin("instance_find"_b, kfl::asset::obj_player, 0.0);
  if (kfl::truthy(f.builtin("instance_exists"_b, player))) {
    f.call_on(f["ai"_v], "set_target"_v, f.make(kfl_Script_TargetInstance_code, player, false, true, false));
  }
  f["weapon"_v] =
        f.make(kfl_Script_Attack_code, 5.0, 2.0, 1.0, kfl::asset::snd_crab_claw, 48.0, 5.0);
  f.script(kfl_Script_scr_ai_init);

  f["ts_crab_attack"_v] =
        f.builtin("time_source_create"_b, 1.0, 1.0, 0.0, f.local_function(obj_crab_large_Create_0_attack_end),
                  f.array(), 1.0, 1.0);
  f.call_on(f["states"_v], "add_state"_v, "attack"_s, f.local_function(obj_crab_large_Create_0_attack_enter));
  f.set_elem(self, "alarm"_v, 1, 2.0);
  f["get_debug_text"_v] = f.local_function(obj_crab_large_Create_0_get_debug_text);
}

// Step: the enemy's, then the heading closes a tenth of its way along the shorter arc, the
// claws animate and ease towards their target, and the body bobs with the clock
KFL_EVENT(kfl_Object_obj_crab_large_Step_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f["crab_dir"_v] =
              f["crab_dir"_v] -
                  f.builtin("angle_difference"_b, f["crab_dir"_v], f["direction"_v]) * 0.1;
  f["image_angle"_v] = f.script(kfl_Script_scr_wrap_num, f["crab_dir"_v], 0.0, 359.0);
  f["claw_frame"_v] += 0.0625;
  f["claw_swing_angle"_v] += (100.0 * f["claw_swing_lr"_v] - f["claw_swing_angle"_v]) *
                                   f["pinch_speed"_v];
  f["z_wobble"_v] =
              (f.builtin("sin"_b, f.game_variable("current_time"_v) * 0.004) + 1.0) * 2.0 + 2.0;
}

// Alarm 1, the leg update: the side angles, the hips on the body, the targets half way to their
// ring, the tripods' worst lags, at most one tripod stepping (A first), the knees solved from
// hip and foot, the body's matrix; again in two frames
// C++ indices into the leg tables, which name the six legs
KFL_EVENT(kfl_Object_obj_crab_large_Alarm_1) {
  kfl::EventFrame f(code, self, other);
  f["pdir_l"_v] = f["crab_dir"_v] + 90.0;
  f["pdir_r"_v] = f["crab_dir"_v] - 90.0;
  kfl::Value c[6], s[6];
  for (int i = 0; i < 6; ++i) {
    kfl::Value a = f[kCrabLarge_Legs[i].side_angle] + f["leg_spread"_v] * kCrabLarge_Legs[i].spread;
    c[i] = f.builtin("dcos"_b, a);
    s[i] = f.builtin("dsin"_b, a);
  }
  kfl::Value hz = f["z"_v] + f["crab_height_z"_v] - f["z_wobble"_v] -
                        f["leg_radius"_v];
  for (int i = 0; i < 6; ++i) {
    f.call_on(f[kCrabLarge_Legs[i].hip], "set_components"_v,
                    f["x"_v] + c[i] * f["hip_dist"_v],
                    f["y"_v] - s[i] * f["hip_dist"_v], hz);
  }
  kfl::Value keep = 0.5;
  kfl::Value follow = 1.0 - keep;
  kfl::Value fz = f["z"_v] + f["leg_radius"_v];
  for (int i = 0; i < 6; ++i) {
    kfl::Value home = f[kCrabLarge_Legs[i].home];
    f.call_on(home, "set_components"_v,
                    follow * (f["x"_v] + c[i] * f["foot_dist"_v]) + keep * f.get(home, "x"_v),
                    follow * (f["y"_v] - s[i] * f["foot_dist"_v]) + keep * f.get(home, "y"_v),
                    follow * fz + keep * f.get(home, "z"_v));
  }
  kfl::Value lag[2];
  for (int t = 0; t < 2; ++t) {
    kfl::Value d[3];
    for (int k = 0; k < 3; ++k) {
      const CrabLarge_Leg& leg = kCrabLarge_Legs[kCrabLarge_Tripods[t][k]];
      kfl::Value foot = f[leg.foot], home = f[leg.home];
      d[k] = f.builtin("point_distance_3d"_b, f.get(foot, "x"_v), f.get(foot, "y"_v), f.get(foot, "z"_v),
                       f.get(home, "x"_v), f.get(home, "y"_v), f.get(home, "z"_v));
    }
    lag[t] = f.builtin("max"_b, d[0], d[1], d[2]);
  }
  for (int t = 0; t < 2; ++t) {
    if (kfl::gt(lag[t], f["dist_until_move"_v])) {
      for (int k : kCrabLarge_Tripods[t]) {
        f.call_on(f[kCrabLarge_Legs[k].foot], "lerp_to"_v, f[kCrabLarge_Legs[k].home], f["foot_spd"_v]);
      }
      break;
    }
  }
  for (const CrabLarge_Leg& leg : kCrabLarge_Legs) {
    kfl::Value hip = f[leg.hip], foot = f[leg.foot];
    f[leg.knee] = f.script(kfl_Script_scr_sphere_intersection, f.get(hip, "x"_v), f.get(hip, "y"_v), f.get(hip, "z"_v),
                   f.get(foot, "x"_v), f.get(foot, "y"_v), f.get(foot, "z"_v), f["thigh_len"_v],
                   f["shin_len"_v], leg.side, f["crab_dir"_v]);
  }
  f["matrix"_v] =
              f.script(kfl_Script_scr_matrix_build, f["x"_v], f["y"_v],
                       hz + f["leg_radius"_v], f["xrotation"_v], f["yrotation"_v], 0.0,
                       f["image_xscale"_v], f["image_yscale"_v], f["image_zscale"_v]);
  f.set_elem(self, "alarm"_v, 1, 2.0);
}

// The leg piece drawer(shape, x1, y1, z1, x2, y2, z2): the unit cylinder from the first point
// to the second, leg_radius thick; a piece of no length is left out
KFL_EVENT_ANON(obj_crab_large, Draw_0, draw_leg, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref shape = a[0];
  kfl::Ref x1 = a[1];
  kfl::Ref y1 = a[2];
  kfl::Ref z1 = a[3];
  kfl::Ref x2 = a[4];
  kfl::Ref y2 = a[5];
  kfl::Ref z2 = a[6];
  kfl::Value dx = x2 - x1;
  kfl::Value dy = y2 - y1;
  kfl::Value dz = z2 - z1;
  kfl::Value length = f.builtin("point_distance_3d"_b, x1, y1, z1, x2, y2, z2);
  if (kfl::eq(length, 0.0)) return f.ret();  // ruling 34.1: a zero-length leg piece is skipped
  kfl::Value m = f.script(kfl_Script_scr_matrix_build_from_vector, x1, y1, z1, dx, dy, dz, 1.0, 1.0, 1.0);
  f.script(kfl_Script_scr_matrix_scale, m, f["leg_radius"_v], f["leg_radius"_v], length);
  f.builtin("matrix_set"_b, 2.0, m);
  f.builtin("vertex_submit"_b, shape, kfl::enums::pr_trianglestrip, -1.0);
  return f.ret();
}

// Draw: the legs through the debug shader in their colour, then the claws turned either way
// of the heading and the shell over them, flat in the body's matrix; no shadow
KFL_EVENT(kfl_Object_obj_crab_large_Draw_0) {
  kfl::EventFrame f(code, self, other);
  kfl::Value draw_leg = f.local_function(obj_crab_large_Draw_0_draw_leg);
  kfl::Value shape = kfl::at(f.global("colmesh_debug_shapes"_v), 3);
  kfl::Value colour = f["colour_legs"_v];
  f.builtin("shader_set"_b, kfl::asset::sh_debug);
  f.builtin("shader_set_uniform_f"_b, f["u_colour"_v],
                  f.builtin("colour_get_red"_b, colour) * 0.00392156862,
                  f.builtin("colour_get_green"_b, colour) * 0.00392156862,
                  f.builtin("colour_get_blue"_b, colour) * 0.00392156862, 1.0);
  f.builtin("shader_set_uniform_f"_b, f["u_radius"_v], 0.0);
  for (bool thighs : {true, false}) {  // a C++ flag: thighs (hip to knee) first, then shins (knee to foot)
    for (int i : kCrabLarge_DrawOrder) {  // C++ indices into the leg tables, which name the six legs
      const CrabLarge_Leg& leg = kCrabLarge_Legs[i];
      kfl::Value p = f[thighs ? leg.hip : leg.knee];
      kfl::Value q = f[thighs ? leg.knee : leg.foot];
      f.call(draw_leg, shape, f.get(p, "x"_v), f.get(p, "y"_v), f.get(p, "z"_v), f.get(q, "x"_v), f.get(q, "y"_v),
             f.get(q, "z"_v));
    }
  }
  f.builtin("shader_reset"_b);
  f.builtin("matrix_set"_b, 2.0, f["matrix"_v]);
  f.builtin("draw_set_colour"_b, 16777215.0);
  f.builtin("draw_sprite_ext"_b, kfl::asset::spr_crab_large_claw_r, f["claw_frame"_v],
                  0.0, 0.0, 1.0, 1.0, f["crab_dir"_v] + f["claw_swing_angle"_v], 16777215.0, 1.0);
  f.builtin("draw_sprite_ext"_b, kfl::asset::spr_crab_large_claw_l, f["claw_frame"_v],
                  0.0, 0.0, 1.0, 1.0, f["crab_dir"_v] - f["claw_swing_angle"_v], 16777215.0, 1.0);
  f.builtin("draw_sprite_ext"_b, kfl::asset::spr_crab_large_body, 0.0, 0.0, 0.0, 1.0, 1.0,
            f["image_angle"_v], 16777215.0, 1.0);
  f.script(kfl_Script_scr_matrix_reset);
}

// Clean Up: the enemy's, then the swing's timer
KFL_EVENT(kfl_Object_obj_crab_large_CleanUp_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f.builtin("time_source_destroy"_b, f["ts_crab_attack"_v]);
}
