// The script file "scr_find_nearest_path_position": the place on an engine path (its control
// points joined by straight lines, open) nearest to a position.
#include "game/support/kfl.h"

KFL_FILE(scr_find_nearest_path_position)

// scr_find_nearest_path_position(path, x, y): [x, y]; point 0 first, then each line's foot of
// the perpendicular when it falls strictly inside the line, else the line's end (a line of
// length 0 divides 0 by 0, which no comparison passes, so it gives its end too)
KFL_SCRIPT(scr_find_nearest_path_position, scr_find_nearest_path_position) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref path = a[0];
  kfl::Ref x = a[1];
  kfl::Ref y = a[2];
  kfl::Value best_x = f.builtin("path_get_point_x"_b, path, 0.0);
  kfl::Value best_y = f.builtin("path_get_point_y"_b, path, 0.0);
  kfl::Value best_dist = f.builtin("point_distance"_b, best_x, best_y, x, y);
  kfl::Value n = f.builtin("path_get_number"_b, path);
  for (kfl::Value i = 1.0; kfl::lt(i, n); ++i) {
    kfl::Value ax = f.builtin("path_get_point_x"_b, path, i - 1.0);
    kfl::Value ay = f.builtin("path_get_point_y"_b, path, i - 1.0);
    kfl::Value bx = f.builtin("path_get_point_x"_b, path, i);
    kfl::Value by = f.builtin("path_get_point_y"_b, path, i);
    kfl::Value length = f.builtin("point_distance"_b, ax, ay, bx, by);
    kfl::Value t = ((bx - ax) * (x - ax) + (by - ay) * (y - ay)) / length;
    kfl::Value cx = bx;
    kfl::Value cy = by;
    if (kfl::gt(t, 0.0) && kfl::lt(t, length)) {
      cx = ax + (bx - ax) * (t / length);
      cy = ay + (by - ay) * (t / length);
    }
    kfl::Value d = f.builtin("point_distance"_b, cx, cy, x, y);
    if (kfl::lt(d, best_dist)) {
      best_x = cx;
      best_y = cy;
      best_dist = d;
    }
  }
  return f.ret(f.array(best_x, best_y));
}
