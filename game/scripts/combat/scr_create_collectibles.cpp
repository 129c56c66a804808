// The script file "scr_create_collectibles": a spray of instances around a point, pushed out
// evenly around the full circle.
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_scr_create_prop);
KFL_DECLARE(kfl_Script_scr_force_prop);

KFL_FILE(scr_create_collectibles)

// scr_create_collectibles(x, y, z, obj, count): the step keeps the fraction of count, the
// repeat drops it
KFL_SCRIPT(scr_create_collectibles, scr_create_collectibles) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref x = a[0];
  kfl::Ref y = a[1];
  kfl::Ref z = a[2];
  kfl::Ref obj = a[3];
  kfl::Ref count = a[4];
  if (kfl::le(count, 0.0)) return f.ret();
  kfl::Value step = 360.0 / count;
  kfl::Value angle = 0.0;
  for (int32_t n = kfl::to_int(count); n > 0; --n) {  // repeat truncates
    kfl::Value dx = f.builtin("random_range"_b, -5.0, 5.0);
    kfl::Value dy = f.builtin("random_range"_b, -5.0, 5.0);
    kfl::Value dz = f.builtin("random_range"_b, 2.0, 4.0);
    kfl::Value instance = f.script(kfl_Script_scr_create_prop, x + dx, y + dy, z + dz, obj);
    for (kfl::With w(f, instance); w.next();) { f.script(kfl_Script_scr_force_prop, angle); }
    angle += step;
  }
  return f.ret();
}
