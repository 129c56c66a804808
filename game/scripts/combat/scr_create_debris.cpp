// The script file "scr_create_debris": debris props thrown out of a point at evenly spaced
// angles, each trailing smoke unless asked not to.
#include "game/generated/asset_ids.h"
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_scr_create_prop);
KFL_DECLARE(kfl_Script_scr_smoke_init);
KFL_DECLARE(kfl_Script_scr_force_prop);

KFL_FILE(scr_create_debris)

// scr_create_debris(x, y, z, smoke = true, sprite = spr_debris, count = irandom_range(5, 8),
// colour = c_white): the number of pieces asked for
KFL_SCRIPT(scr_create_debris, scr_create_debris) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 7);
  kfl::Value& x = a[0];
  kfl::Value& y = a[1];
  kfl::Value& z = a[2];
  kfl::Value& smoke = a[3];
  kfl::Value& sprite = a[4];
  kfl::Value& count = a[5];
  kfl::Value& colour = a[6];
  a.default_to(3, true);
  a.default_to(4, kfl::asset::spr_debris);
  a.default_to(5, [&] { return f.builtin("irandom_range"_b, 5.0, 8.0); });
  a.default_to(6, 16777215.0);
  kfl::Value step = 360.0 / count;
  kfl::Value angle = 0.0;
  kfl::Value last_frame = f.builtin("sprite_get_number"_b, sprite) - 1.0;
  for (int32_t n = kfl::to_int(count); n > 0; --n) {  // repeat truncates
    kfl::Value dx = f.builtin("random_range"_b, -5.0, 5.0);
    kfl::Value dy = f.builtin("random_range"_b, -5.0, 5.0);
    kfl::Value dz = f.builtin("random_range"_b, 2.0, 4.0);
    kfl::Value piece = f.script(kfl_Script_scr_create_prop, x + dx, y + dy, z + dz,
                                      kfl::asset::obj_prop_passive_movable);
    for (kfl::With w(f, piece); w.next();) {
      if (kfl::truthy(smoke)) f.script(kfl_Script_scr_smoke_init);
      f.script(kfl_Script_scr_force_prop, angle);
      f["image_blend"_v] = colour;
      f["sprite_index"_v] = sprite;
      f["image_index"_v] = f.builtin("irandom"_b, last_frame);
      f["visible"_v] = true;
    }
    angle += step;
  }
  return f.ret(count);
}
