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
  a.default_to(3, true);
  a.default_to(4, kfl::asset::spr_debris);
  a.default_to(5, [&] { return f.builtin("irandom_range"_b, 5.0, 8.0); });
  a.default_to(6, 16777215.0);
  kfl::Value step = 360.0 / a[5];
  kfl::Value angle = 0.0;
  kfl::Value last_frame = f.builtin("sprite_get_number"_b, a[4]) - 1.0;
  for (int32_t n = kfl::to_int(a[5]); n > 0; --n) {
    kfl::Value dx = f.builtin("random_range"_b, -5.0, 5.0);
    kfl::Value dy = f.builtin("random_range"_b, -5.0, 5.0);
    kfl::Value dz = f.builtin("random_range"_b, 2.0, 4.0);
    kfl::Value piece = f.script(kfl_Script_scr_create_prop, a[0] + dx, a[1] + dy, a[2] + dz,
                                      kfl::asset::obj_prop_passive_movable);
    for (kfl::With w(f, piece); w.next();) {
      if (kfl::truthy(a[3])) f.script(kfl_Script_scr_smoke_init);
      f.script(kfl_Script_scr_force_prop, angle);
      f["image_blend"_v] = a[6];
      f["sprite_index"_v] = a[4];
      f["image_index"_v] = f.builtin("irandom"_b, last_frame);
      f["visible"_v] = true;
    }
    angle += step;
  }
  return f.ret(a[5]);
}
