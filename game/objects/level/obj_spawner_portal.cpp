// The object "obj_spawner_portal": the spawner of demons. An animated, tinted sprite model that
// opens, loops while open and closes instead of shrinking; its demons come through a short delay
// and carry the portal's colour code on to their fireballs.
#include "game/generated/asset_ids.h"
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_scr_matrix_build);
KFL_DECLARE(kfl_Script_ZModelSprite);
KFL_DECLARE(kfl_Script_scr_create_prop_ext);
KFL_DECLARE(kfl_Script_scr_do_later);

// The "dead" state's enter: the closing animation from its first frame
KFL_EVENT_ANON(obj_spawner_portal, Create_0, dead_enter, 1) {
  kfl::Frame f(code, self, other, result);
  f["sprite_index"_v] = kfl::asset::spr_portal_close;
  f["image_index"_v] = 0.0;
  return f.ret();
}

// { pt_colour: colour }
KFL_EVENT_LITERAL(obj_spawner_portal, Create_0, 1) {
  kfl::Frame f(code, self, other, result);
  f.fields(argc, argv, "pt_colour"_v);
  return f.ret();
}

// release(w, h, colour): one demon at a corner around the portal, with the portal's colour
KFL_EVENT_ANON(obj_spawner_portal, Create_0, release, 2) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref w = a[0];
  kfl::Ref h = a[1];
  kfl::Ref colour = a[2];
  f.script(kfl_Script_scr_create_prop_ext, f["x"_v] + f.builtin("choose"_b, -w, w),
                 f["y"_v] + f.builtin("choose"_b, -h, h), f["z"_v],
                 f["enemy_spawn_type"_v], f.make(obj_spawner_portal_Create_0_literal_1_code, colour));
  return f.ret();
}

// try_spawn_enemies(num): the count granted, 0 while cooling down; the demons always come 15
// frames apart, the first 15 frames after the request
KFL_EVENT_FUNCTION(obj_spawner_portal, Create_0, try_spawn_enemies) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  if (kfl::truthy(f["is_spawn_cooldown_active"_v])) return f.ret(0.0);
  kfl::Value w = f.builtin("sprite_get_width"_b, f["sprite_index"_v]) + 1.0;
  kfl::Value h = f.builtin("sprite_get_height"_b, f["sprite_index"_v]) + 1.0;
  kfl::Value count = f.builtin("clamp"_b, a[0], 0.0, f["max_spawn_enemies_at_once"_v]);
  kfl::Value colour = f["portal_colour"_v];
  f["spawn_later"_v] =
        f.script(kfl_Script_scr_do_later, 15.0, 1.0, f.array(w, h, colour), count,
                 f.local_function(obj_spawner_portal_Create_0_release));
  f["is_spawn_cooldown_active"_v] = true;
  f.set_elem(self, "alarm"_v, 0, 240.0);
  return f.ret(count);
}

// Create: the spawner's, the closing as the death, the colour's tint, the model and the demons
KFL_EVENT(kfl_Object_obj_spawner_portal_Create_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f.call_on(f["states"_v], "set_state_enter"_v, "dead"_s,
            f.local_function(obj_spawner_portal_Create_0_dead_enter));
  f.call_on(f["states"_v], "set_state_step"_v, "dead"_s, kfl::undefined());
  f["image_index"_v] = 0.0;
  f["image_speed"_v] = 1.0;
  f["portal_colour"_v] = f.builtin("choose"_b, 8.0);
  kfl::Value colour = f["portal_colour"_v];
  if (kfl::eq(colour, 4.0)) {
    f["image_blend"_v] = 3817408.0;
  } else if (kfl::eq(colour, 5.0)) {
    f["image_blend"_v] = 969215.0;
  } else if (kfl::eq(colour, 6.0)) {
    f["image_blend"_v] = 16751459.0;
  } else if (kfl::eq(colour, 7.0)) {
    f["image_blend"_v] = 1030179.0;
  } else if (kfl::eq(colour, 8.0)) {
    f["image_blend"_v] = 5801950.0;
  } else {
    kfl::throw_value("ERROR obj_portal.create: Invalid colour: "_s + f.builtin("string"_b, colour));
  }
  f["zmodel"_v] =
        f.make(kfl_Script_ZModelSprite_code, f["sprite_index"_v], f["image_index"_v],
               f.script(kfl_Script_scr_matrix_build, f["x"_v], f["y"_v], f["z"_v],
                        f["xrotation"_v], f["yrotation"_v], f["image_angle"_v],
                        f["image_xscale"_v], f["image_yscale"_v], f["image_zscale"_v]),
               f["image_blend"_v], f["image_alpha"_v]);
  f["enemy_spawn_type"_v] = kfl::asset::obj_demon;
  f["try_spawn_enemies"_v] = f.local_function(obj_spawner_portal_Create_0_try_spawn_enemies);
}

// Step: the spawner's, then the model shows the current frame
KFL_EVENT(kfl_Object_obj_spawner_portal_Step_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f.call_on(f["zmodel"_v], "set_sprite"_v, f["sprite_index"_v], f["image_index"_v]);
}

// Animation End: opening into the loop, the loop again, gone when closed
KFL_EVENT(kfl_Object_obj_spawner_portal_Other_7) {
  kfl::EventFrame f(code, self, other);
  kfl::Value sprite = f["sprite_index"_v];
  if (kfl::eq(sprite, kfl::asset::spr_portal_open)) {
    f["sprite_index"_v] = kfl::asset::spr_portal_loop;
    f["image_index"_v] = 0.0;
  } else if (kfl::eq(sprite, kfl::asset::spr_portal_loop)) {
    f["image_index"_v] = 0.0;
  } else if (kfl::eq(sprite, kfl::asset::spr_portal_close)) {
    f.builtin("instance_destroy"_b);
  } else {
    kfl::throw_value("ERROR obj_spawner_portal.animation_end: Invalid sprite found: "_s +
                           f.builtin("string"_b, sprite));
  }
}
