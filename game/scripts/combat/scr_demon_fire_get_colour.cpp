// The script file "scr_demon_fire_get_colour": the four demon fire kinds' colours, a tenth of the
// way to white. The kinds come from the caller's PARTICLES; an unknown kind leaves the colour
// unset, and merge_color reports it.
#include "game/support/kfl.h"

KFL_FILE(scr_demon_fire_get_colour)

// scr_demon_fire_get_colour(kind): blue, green, gold, red, the first match wins
KFL_SCRIPT(scr_demon_fire_get_colour, scr_demon_fire_get_colour) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value particles = f["PARTICLES"_v];
  kfl::Value blue = f.get(particles, "demon_fire_blue"_v);
  kfl::Value green = f.get(particles, "demon_fire_green"_v);
  kfl::Value gold = f.get(particles, "demon_fire_gold"_v);
  kfl::Value red = f.get(particles, "demon_fire_red"_v);
  kfl::Value colour;
  if (kfl::eq(a[0], blue)) {
    colour = 16751459.0;
  } else if (kfl::eq(a[0], green)) {
    colour = 1030179.0;
  } else if (kfl::eq(a[0], gold)) {
    colour = 969215.0;
  } else if (kfl::eq(a[0], red)) {
    colour = 5781396.0;
  }
  return f.ret(f.builtin("merge_color"_b, colour, 16777215.0, 0.1));
}
