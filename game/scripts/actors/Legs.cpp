// The script file "Legs": running legs of a composed 2D figure. One sprite per facing sector,
// found by a prefix and a compass suffix; four mirrored sectors when asked; a bounce that jumps
// at run frames 3 and 8 of each ten-frame cycle and decays by a shared fraction per update.
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_scr_is_between);

KFL_FILE(Legs)

// update(moving = false, direction = 0)
KFL_METHOD(Legs, Legs, update, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  a.default_to(0, false);
  a.default_to(1, 0.0);
  kfl::Value dir_index = f.builtin("floor"_b, a[1] * 0.02222222222) % f["num_directions"_v];
  f["sprite"_v] = f.get_elem(self, "run_sprites_array"_v, kfl::to_int(dir_index));
  if (kfl::truthy(a[0])) {
    f["image_index"_v] += f["run_animation_speed"_v];
    if (kfl::truthy(f["is_mirrored"_v])) {
      f["right_left"_v] = kfl::truthy(f.script(kfl_Script_scr_is_between, a[1], 90.0, 270.0)) ? -1.0 : 1.0;
    }
    kfl::Value run_frame = f.builtin("floor"_b, f["image_index"_v]) % 10.0;
    if (kfl::eq(run_frame, 3.0) || kfl::eq(run_frame, 8.0)) {
      f["leg_bounce"_v] = f["leg_bounce_max"_v];
    }
  } else {
    f["image_index"_v] = 0.0;
  }
  f["leg_bounce"_v] = f.builtin("lerp"_b, f["leg_bounce"_v], 0.0, f["leg_bounce_lerp"_v]);
  return f.ret();
}

// draw(x, y, xscale = 1, yscale = 1, colour = c_white, alpha = 1): never rotated
KFL_METHOD(Legs, Legs, draw, 2) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 6);
  kfl::Value& x = a[0];
  kfl::Value& y = a[1];
  kfl::Value& xscale = a[2];
  kfl::Value& yscale = a[3];
  kfl::Value& colour = a[4];
  kfl::Value& alpha = a[5];
  a.default_to(2, 1.0);
  a.default_to(3, 1.0);
  a.default_to(4, 16777215.0);
  a.default_to(5, 1.0);
  f.builtin("draw_sprite_ext"_b, f["sprite"_v], f["image_index"_v], x, y,
            f.builtin("abs"_b, xscale) * f["right_left"_v], yscale, 0.0, colour, alpha);
  return f.ret();
}

// Legs(prefix, run_animation_speed = 1, leg_bounce_max = 5, is_mirrored = false): a missing
// direction sprite stops construction at its name
KFL_CONSTRUCTOR(Legs, Legs) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 4);
  kfl::Value& prefix = a[0];
  kfl::Value& run_animation_speed = a[1];
  kfl::Value& leg_bounce_max = a[2];
  kfl::Value& is_mirrored = a[3];
  a.default_to(1, 1.0);
  a.default_to(2, 5.0);
  a.default_to(3, false);
  f.set_prototype_to_statics();
  if (f.first_run()) {
    f.set_static("leg_bounce_lerp"_v, 0.3);
  }
  f.bind_methods();
  f["run_sprites_array"_v] = f.array();
  f["run_animation_speed"_v] = run_animation_speed;
  f["leg_bounce_max"_v] = leg_bounce_max;
  f["is_mirrored"_v] = is_mirrored;
  f["leg_bounce"_v] = leg_bounce_max;
  f["right_left"_v] = 1.0;
  f["image_index"_v] = 0.0;
  kfl::Value dirs = kfl::truthy(f["is_mirrored"_v])
                              ? f.array("e"_s, "ne"_s, "n"_s, "se"_s)
                              : f.array("e"_s, "ne"_s, "n"_s, "nw"_s, "w"_s, "sw"_s, "s"_s, "se"_s);
  f["num_directions"_v] = f.builtin("array_length"_b, dirs);
  for (kfl::Value i = 0.0; kfl::lt(i, f["num_directions"_v]); ++i) {
    kfl::Value name = prefix + kfl::at(dirs, kfl::to_int(i));
    kfl::Value spr = f.builtin("asset_get_index"_b, name);
    if (!kfl::truthy(f.builtin("sprite_exists"_b, spr))) {
      kfl::throw_value("ERROR Legs: Sprite with name does not exist; "_s + f.builtin("string"_b, name));
    }
    f.set_elem(self, "run_sprites_array"_v, kfl::to_int(i), spr);
  }
  f["sprite"_v] = f.get_elem(self, "run_sprites_array"_v, 0);
  return f.ret();
}
