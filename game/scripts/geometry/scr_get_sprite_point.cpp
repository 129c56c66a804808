// The script file "scr_get_sprite_point": where a pixel of a sprite's image lands when the
// sprite is drawn turned and scaled; the scales apply along the room's axes after the turn.
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_Vector2);

KFL_FILE(scr_get_sprite_point)

// scr_get_sprite_point(point, sprite, [angle], [xscale], [yscale], [x], [y])
KFL_SCRIPT(scr_get_sprite_point, scr_get_sprite_point) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 7);
  kfl::Value& point = a[0];
  kfl::Value& sprite = a[1];
  kfl::Value& angle = a[2];
  kfl::Value& xscale = a[3];
  kfl::Value& yscale = a[4];
  kfl::Value& x = a[5];
  kfl::Value& y = a[6];
  a.default_to(2, 0.0);
  a.default_to(3, 1.0);
  a.default_to(4, 1.0);
  a.default_to(5, 0.0);
  a.default_to(6, 0.0);
  kfl::Value xo = f.builtin("sprite_get_xoffset"_b, sprite);
  kfl::Value yo = f.builtin("sprite_get_yoffset"_b, sprite);
  kfl::Value px = f.get(point, "x"_v);
  kfl::Value py = f.get(point, "y"_v);
  kfl::Value dir = f.builtin("point_direction"_b, xo, yo, px, py) + angle;
  kfl::Value dist = f.builtin("point_distance"_b, xo, yo, px, py);
  return f.ret(f.make(kfl_Script_Vector2_code, x + f.builtin("lengthdir_x"_b, dist, dir) * xscale, y + f.builtin("lengthdir_y"_b, dist, dir) * yscale));
}
