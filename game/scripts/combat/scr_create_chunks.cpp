// The script file "scr_create_chunks": a sprite frame broken into flying chunks, each showing a
// random rectangle of it, pushed around the circle with a jitter that adds up.
#include "game/generated/asset_ids.h"
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_scr_create_prop);
KFL_DECLARE(kfl_Script_scr_smoke_init);
KFL_DECLARE(kfl_Script_scr_force_prop);

KFL_FILE(scr_create_chunks)

// scr_create_chunks(x, y, z, smoke = true, sprite, image = irandom(sprite_get_number(sprite) - 1),
// count = irandom_range(4, 7), colour = c_white): the number of chunks asked for
KFL_SCRIPT(scr_create_chunks, scr_create_chunks) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 8);
  kfl::Value& x = a[0];
  kfl::Value& y = a[1];
  kfl::Value& z = a[2];
  kfl::Value& smoke = a[3];
  kfl::Value& sprite = a[4];
  kfl::Value& image = a[5];
  kfl::Value& count = a[6];
  kfl::Value& colour = a[7];
  a.default_to(3, true);
  a.default_to(5, [&] { return f.builtin("irandom"_b, f.builtin("sprite_get_number"_b, sprite) - 1.0); });
  a.default_to(6, [&] { return f.builtin("irandom_range"_b, 4.0, 7.0); });
  a.default_to(7, 16777215.0);
  kfl::Value step = 360.0 / count;
  kfl::Value angle = 0.0;
  kfl::Value half_width = f.builtin("sprite_get_width"_b, sprite) * 0.5;
  kfl::Value half_height = f.builtin("sprite_get_height"_b, sprite) * 0.5;
  for (int32_t n = kfl::to_int(count); n > 0; --n) {  // repeat truncates
    kfl::Value dx = f.builtin("random_range"_b, -5.0, 5.0);
    kfl::Value dy = f.builtin("random_range"_b, -5.0, 5.0);
    kfl::Value dz = f.builtin("random_range"_b, 1.0, 3.0);
    kfl::Value chunk = f.script(kfl_Script_scr_create_prop, x + dx, y + dy, z + dz,
                                      kfl::asset::obj_breakable_chunk);
    for (kfl::With w(f, chunk); w.next();) {
      if (kfl::truthy(smoke)) f.script(kfl_Script_scr_smoke_init);
      f.script(kfl_Script_scr_force_prop, angle);
      f["sprite_index"_v] = sprite;
      kfl::Value hw = f.builtin("floor"_b, half_width);
      kfl::Value hh = f.builtin("floor"_b, half_height);
      f["left"_v] = f.builtin("irandom"_b, hw);
      f["top"_v] = f.builtin("irandom"_b, hh);
      f["width"_v] = f.builtin("irandom_range"_b, 2.0, hw);
      f["height"_v] = f.builtin("irandom_range"_b, 2.0, hh);
      f["image_index"_v] = image;
      f["image_blend"_v] = colour;
      f["visible"_v] = true;
    }
    angle += step + f.builtin("irandom_range"_b, -5.0, 5.0);
  }
  return f.ret(count);
}
