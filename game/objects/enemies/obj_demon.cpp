// The object "obj_demon": the portals' enemy. It never fights in melee: when its AI attacks, it
// plays its sprite once and at the last frame throws a ring of eight fireballs in the colour its
// creator gave it. Each frame it draws a fire aura of its own particles and its sprite into a
// 48 by 48 surface, which the renderer shows at the demon raised by a small bob.
#include "game/generated/asset_ids.h"
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_MoverFlyer);
KFL_DECLARE(kfl_Script_ColmeshColliderCapsule);
KFL_DECLARE(kfl_Script_AIController);
KFL_DECLARE(kfl_Script_TargetInstance);
KFL_DECLARE(kfl_Script_AttackProjectileCircle);
KFL_DECLARE(kfl_Script_scr_ai_init);
KFL_DECLARE(kfl_Script_ZModelSurface);
KFL_DECLARE(kfl_Script_ParticleSystem);
KFL_DECLARE(kfl_Script_scr_float_up_and_down);

// Variable definitions: the enemy's, then above ground from the start
KFL_EVENT(kfl_Object_obj_demon_PreCreate_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f["start_buried"_v] = false;
}

// { pt_colour: colour }
KFL_EVENT_LITERAL(obj_demon, Create_0, 1) {
  kfl::Frame f(code, self, other, result);
  f.fields(argc, argv, "pt_colour"_v);
  return f.ret();
}

// "attack" enter: the sprite plays from its first frame
KFL_EVENT_ANON(obj_demon, Create_0, attack_enter, 1) {
  kfl::Frame f(code, self, other, result);
  f["image_index"_v] = 0.0;
  f["image_speed"_v] = 1.0;
  return f.ret();
}

// "attack" step: back to "default" unfired while the weapon cools; at the sprite's last frame
// the ring in the creator's colour, then "default"
KFL_EVENT_ANON(obj_demon, Create_0, attack_step, 2) {
  kfl::Frame f(code, self, other, result);
  if (!kfl::truthy(f.call_on(f["weapon"_v], "can_attack"_v))) {
    f.call_on(f["states"_v], "set_state"_v, "default"_s);
    return f.ret();
  }
  if (kfl::ge(f["image_index"_v], f["image_number"_v] - 1.0)) {
    kfl::Value colour = f["pt_colour"_v];
    f.call_on(f["weapon"_v], "attack_projectile"_v, f["x"_v], f["y"_v],
                    f["z"_v] + 16.0, 0.0, 0.0, 1.0, f.make(obj_demon_Create_0_literal_1_code, colour));
    f.call_on(f["states"_v], "set_state"_v, "default"_s);
  }
  return f.ret();
}

// "attack" leave: the sprite stopped on its first frame
KFL_EVENT_ANON(obj_demon, Create_0, attack_leave, 3) {
  kfl::Frame f(code, self, other, result);
  f["image_index"_v] = 0.0;
  f["image_speed"_v] = 0.0;
  return f.ret();
}

// Create: the enemy's, the still sprite, the death sound, the flyer's mover, the capsule, the AI
// with its sight drawn and the player as target, the ring weapon with its ranges and cooldown
// drawn, the AI's setup, the colour, the queued surface, the aura's type and system, "attack"
KFL_EVENT(kfl_Object_obj_demon_Create_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f["image_speed"_v] = 0.0;
  f["image_index"_v] = 0.0;
  f.call_on(f["sounds"_v], "add_sounds"_v, 2.0, kfl::asset::snd_demon_death);
  f["mover"_v] = f.make(kfl_Script_MoverFlyer_code, 0.8, 0.0, 0.35, 0.7, 0.7, 0.7, 1.5, 4.0, 3.0);
  f["collider"_v] = f.make(kfl_Script_ColmeshColliderCapsule_code, f["x"_v], f["y"_v],
                                   f["z"_v], 0.0, 0.0, 1.0, 12.0, 18.0);
  kfl::Value sight = f.builtin("irandom_range"_b, 264.0, 320.0);
  f["ai"_v] = f.make(kfl_Script_AIController_code, sight, true, true);

  kfl::Value player = f.builtin("instance_find"_b, kfl::asset::obj_player, 0.0);
  if (kfl::truthy(f.builtin("instance_exists"_b, player))) {
    f.call_on(f["ai"_v], "set_target"_v, f.make(kfl_Script_TargetInstance_code, player));
  }
  kfl::Value range_max = f.builtin("ceil"_b, sight * f.builtin("random_range"_b, 0.66, 0.7));
  kfl::Value range_min = f.builtin("max"_b, 20.0, f.builtin("floor"_b, range_max * 0.45));
  kfl::Value cooldown = f.builtin("random_range"_b, 3.75, 4.0);
  f["weapon"_v] =
        f.make(kfl_Script_AttackProjectileCircle_code, 0.0, cooldown, 0.0, kfl::asset::snd_demon_attack,
               range_max, range_min, kfl::asset::obj_cannonball_fireball);
  f.script(kfl_Script_scr_ai_init);
  f["image_blend"_v] = f.builtin("choose"_b, 1381653.0, 14807285.0);

  f["zmodel"_v] = f.make(kfl_Script_ZModelSurface_code, 48.0, 48.0);
  f.call_on(f.global("renderer"_v), "model_add"_v, f["zmodel"_v]);
  f["pt"_v] = f.call_on(f.global("part_controller"_v), "get_part_type"_v, 8.0);
  f["ps_demon"_v] =
              f.make(kfl_Script_ParticleSystem_code, "demon "_s + f.builtin("string"_b, f["id"_v]), false);
  f.call_on(f["ps_demon"_v], "create_emitter"_v,
                  f.builtin("sprite_get_width"_b, f["sprite_index"_v]) * 1.7,
                  f.builtin("sprite_get_height"_b, f["sprite_index"_v]) * 1.7, 2.0, 1.0);
  f.call_on(f["states"_v], "add_state"_v, "attack"_s, f.local_function(obj_demon_Create_0_attack_enter),
            f.local_function(obj_demon_Create_0_attack_step), f.local_function(obj_demon_Create_0_attack_leave));
}

// Step: the enemy's, then the surface's quad placed at the demon raised by the bob
KFL_EVENT(kfl_Object_obj_demon_Step_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  kfl::Value h = f.script(kfl_Script_scr_float_up_and_down, 0.001, 5.0);
  f.call_on(f["zmodel"_v], "set"_v, f["x"_v], f["y"_v], f["z"_v] + h,
                  f["xrotation"_v], f["yrotation"_v], f["image_angle"_v],
                  f["image_xscale"_v], f["image_yscale"_v], f["image_zscale"_v]);
}

// The picture drawn into the surface (half width, height): a burst of fire at the middle, the
// system's live particles, the sprite over them
KFL_EVENT_ANON(obj_demon, Draw_76, draw_demon, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value cx = a[0];
  kfl::Value cy = a[1] * 0.5;
  f.call_on(f["ps_demon"_v], "burst"_v, cx, cy, f["pt"_v], f.builtin("irandom_range"_b, 15.0, 20.0));
  f.call_on(f["ps_demon"_v], "draw"_v);
  f.builtin("draw_sprite_ext"_b, f["sprite_index"_v], f["image_index"_v], cx, cy, 1.0, 1.0, 0.0,
            f["image_blend"_v], 1.0);
  return f.ret();
}

// Pre-Draw: the surface filled once a frame
KFL_EVENT(kfl_Object_obj_demon_Draw_76) {
  kfl::EventFrame f(code, self, other);
  f.call_on(f["zmodel"_v], "draw_to_surface"_v, f.local_function(obj_demon_Draw_76_draw_demon));
}

// Clean Up: the enemy's, then the aura's system with its emitter
KFL_EVENT(kfl_Object_obj_demon_CleanUp_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f.call_on(f["ps_demon"_v], "cleanup"_v);
}
