// The script file "Swayer": a sprite whose top corners turn about its origin on a slow sine of
// the clock while its bottom corners stay put; each instance draws its own speed, amplitude and
// phase, so several never move in step.
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_Vector2);
KFL_DECLARE(kfl_Script_scr_ease_sin);
KFL_DECLARE(kfl_Script_scr_get_sprite_point);

KFL_FILE(Swayer)

// find_angle(xscale = 1, yscale = 1): the angle now, and the top corners turned by it
KFL_METHOD(Swayer, Swayer, find_angle, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  a.default_to(0, 1.0);
  a.default_to(1, 1.0);
  f["curr_angle"_v] =
              f.script(kfl_Script_scr_ease_sin, f["baseangle"_v] - f["angle_range"_v],
                       f["baseangle"_v] + f["angle_range"_v], f["anglespd"_v],
                       f["time_delay"_v]);
  f.call_on(f["l_top"_v], "set_vector"_v,
            f.script(kfl_Script_scr_get_sprite_point, f["sprite_topleft"_v], f["sprite"_v],
                     f["curr_angle"_v], a[0], a[1]));
  f.call_on(f["r_top"_v], "set_vector"_v,
            f.script(kfl_Script_scr_get_sprite_point, f["sprite_topright"_v], f["sprite"_v],
                     f["curr_angle"_v], a[0], a[1]));
  return f.ret(f["curr_angle"_v]);
}

// draw_sprite_skewed(subimg, x, y, alpha): top-left, top-right, bottom-right, bottom-left
KFL_METHOD(Swayer, Swayer, draw_sprite_skewed, 2) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref subimg = a[0];
  kfl::Ref x = a[1];
  kfl::Ref y = a[2];
  kfl::Ref alpha = a[3];
  f.builtin("draw_sprite_pos"_b, f["sprite"_v], subimg,
                  x + f.get(f["l_top"_v], "x"_v), y + f.get(f["l_top"_v], "y"_v),
                  x + f.get(f["r_top"_v], "x"_v), y + f.get(f["r_top"_v], "y"_v),
                  x + f.get(f["r_bott"_v], "x"_v), y + f.get(f["r_bott"_v], "y"_v),
                  x + f.get(f["l_bott"_v], "x"_v), y + f.get(f["l_bott"_v], "y"_v), alpha);
  return f.ret();
}

// Swayer(sprite, _, angle): angle is the rest angle when it is a real, else 0
KFL_CONSTRUCTOR(Swayer, Swayer) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref sprite = a[0];
  kfl::Ref angle = a[2];
  f.set_prototype_to_statics();
  f.bind_methods();
  f["sprite"_v] = sprite;
  f["baseangle"_v] = kfl::truthy(f.builtin("is_real"_b, angle)) ? kfl::Value(angle) : kfl::Value(0.0);
  f["curr_angle"_v] = f["baseangle"_v];
  f["anglespd"_v] = f.builtin("random_range"_b, 0.3, 0.4);
  f["time_delay"_v] = f.builtin("irandom"_b, 90000.0);
  f["width"_v] = f.builtin("sprite_get_width"_b, f["sprite"_v]);
  f["height"_v] = f.builtin("sprite_get_height"_b, f["sprite"_v]);
  f["angle_range"_v] = f.builtin("irandom_range"_b, 7.0, 9.0);
  f["l_top"_v] = f.make(kfl_Script_Vector2_code, 0.0, 0.0);
  f["r_top"_v] = f.make(kfl_Script_Vector2_code, 0.0, 0.0);
  f["l_bott"_v] = f.script(kfl_Script_scr_get_sprite_point, f.make(kfl_Script_Vector2_code, 0.0, f["height"_v]),
                                   f["sprite"_v], f["baseangle"_v]);
  f["r_bott"_v] = f.script(kfl_Script_scr_get_sprite_point,
                                   f.make(kfl_Script_Vector2_code, f["width"_v], f["height"_v]),
                                   f["sprite"_v], f["baseangle"_v]);
  f["sprite_topleft"_v] = f.make(kfl_Script_Vector2_code, 0.0, 0.0);
  f["sprite_topright"_v] = f.make(kfl_Script_Vector2_code, f["width"_v], 0.0);
  return f.ret();
}
