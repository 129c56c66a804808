// The script file "AIController": the enemies' brains. Its body binds its constructors in the
// file's order; so far the path handler: one enemy's route, held in an engine path that the grid
// search fills, with the index and the position of the point being approached.
#include <limits>

#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_Vector2);
KFL_DECLARE(kfl_Script_scr_find_nearest_path_position);

KFL_FILE(AIController)

// ---------------------------------------------------------------- PathHandler

// find_path(grid, x1, y1, x2, y2): on success the route starts at point 1
KFL_METHOD(PathHandler, AIController, find_path, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value found = f.builtin("mp_grid_path"_b, a[0], f.get(self, "path_ind"_v), a[1], a[2], a[3], a[4],
                               f.get(self, "allowdiag"_v));
  KFL_L if (kfl::truthy(found)) {
    f.set(self, "point"_v, 0.0);
    f.set(self, "points_num"_v, f.builtin("path_get_number"_b, f.get(self, "path_ind"_v)));
    f.call_on(self, "increment_point"_v);
  } else {
    f.call_on(self, "clear"_v);
  }
  return f.ret(found);
}

// reverse(): the points in reverse order; point, points_num and point_position stay
KFL_METHOD(PathHandler, AIController, reverse, 2) {
  kfl::Frame f(code, self, other, result);
  f.builtin("path_reverse"_b, f.get(self, "path_ind"_v));
  return f.ret();
}

// distance_to_last_point(x, y): 0 without a route or once complete
KFL_METHOD(PathHandler, AIController, distance_to_last_point, 3) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L if (kfl::le(f.get(self, "points_num"_v), 1.0) || kfl::truthy(f.call_on(self, "is_complete"_v))) {
    return f.ret(0.0);
  }
  kfl::Value path = f.get(self, "path_ind"_v);
  KFL_L kfl::Value last = f.get(self, "points_num"_v) - 1.0;
  return f.ret(f.builtin("point_distance"_b, a[0], a[1], f.builtin("path_get_point_x"_b, path, last),
                         f.builtin("path_get_point_y"_b, path, last)));
}

// distance_to_next_point(x, y): infinity off the route
KFL_METHOD(PathHandler, AIController, distance_to_next_point, 4) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L if (kfl::truthy(f.call_on(self, "is_on_path"_v))) {
    kfl::Value target = f.get(self, "point_position"_v);
    return f.ret(f.builtin("point_distance"_b, a[0], a[1], f.get(target, "x"_v), f.get(target, "y"_v)));
  }
  return f.ret(std::numeric_limits<double>::infinity());
}

// distance_to_path(x, y): -1 off the route; else to the nearest place of the whole route
KFL_METHOD(PathHandler, AIController, distance_to_path, 5) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L if (!kfl::truthy(f.call_on(self, "is_on_path"_v))) return f.ret(-1.0);
  kfl::Value nearest = f.script(kfl_Script_scr_find_nearest_path_position, f.get(self, "path_ind"_v), a[0], a[1]);
  KFL_L return f.ret(f.builtin("point_distance"_b, a[0], a[1], kfl::at(nearest, 0), kfl::at(nearest, 1)));
}

// The next route point becomes the target: point grows by one, point_position takes its x and y.
// Serves: PathHandler.increment_point_if_close, PathHandler.increment_point.
static void PathHandler_advance(kfl::Frame& f, CInstance* self) {
  KFL_L f["point"_v] += 1.0;
  kfl::Value path = f.get(self, "path_ind"_v);
  f.call_on(f.get(self, "point_position"_v), "set_components"_v, f.builtin("path_get_point_x"_b, path, f.get(self, "point"_v)),
            f.builtin("path_get_point_y"_b, path, f.get(self, "point"_v)));
}

// increment_point_if_close(x, y, threshold = 10): a distance equal to the threshold is close
KFL_METHOD(PathHandler, AIController, increment_point_if_close, 6) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 3);
  KFL_L a.default_to(2, 10.0);
  KFL_L if (kfl::le(f.call_on(self, "distance_to_next_point"_v, a[0], a[1]), a[2])) {
    PathHandler_advance(f, self);
    return f.ret(true);
  }
  return f.ret(false);
}

// increment_point(): only while on the route
KFL_METHOD(PathHandler, AIController, increment_point, 7) {
  kfl::Frame f(code, self, other, result);
  KFL_L if (kfl::truthy(f.call_on(self, "is_on_path"_v))) {
    PathHandler_advance(f, self);
    return f.ret(true);
  }
  return f.ret(false);
}

// is_complete()
KFL_METHOD(PathHandler, AIController, is_complete, 8) {
  kfl::Frame f(code, self, other, result);
  kfl::Value n = f.get(self, "points_num"_v);
  KFL_L return f.ret(kfl::gt(n, 1.0) && kfl::ge(f.get(self, "point"_v), n - 1.0));
}

// is_on_path()
KFL_METHOD(PathHandler, AIController, is_on_path, 9) {
  kfl::Frame f(code, self, other, result);
  kfl::Value n = f.get(self, "points_num"_v);
  KFL_L return f.ret(kfl::gt(n, 1.0) && kfl::lt(f.get(self, "point"_v), n - 1.0));
}

// is_path_available()
KFL_METHOD(PathHandler, AIController, is_path_available, 10) {
  kfl::Frame f(code, self, other, result);
  KFL_L return f.ret(kfl::gt(f.get(self, "points_num"_v), 1.0));
}

// get_point_position(): a copy of the target
KFL_METHOD(PathHandler, AIController, get_point_position, 11) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f.call_on(f.get(self, "point_position"_v), "copy"_v));
}

// cleanup(): the handler's last call
KFL_METHOD(PathHandler, AIController, cleanup, 12) {
  kfl::Frame f(code, self, other, result);
  f.builtin("path_delete"_b, f.get(self, "path_ind"_v));
  return f.ret();
}

// clear(): no route; point_position keeps the last target
KFL_METHOD(PathHandler, AIController, clear, 13) {
  kfl::Frame f(code, self, other, result);
  f.builtin("path_clear_points"_b, f.get(self, "path_ind"_v));
  f.set(self, "point"_v, -1.0);
  f.set(self, "points_num"_v, 0.0);
  return f.ret();
}

// The ground under (x, y): the height of the room's collision mesh hit by a ray straight down
// from just above the line's height, 0 where it hits nothing.
// Serves: PathHandler.draw_debug.
static kfl::Value PathHandler_ground(kfl::Frame& f, kfl::Ref x, kfl::Ref y, kfl::Ref offset) {
  KFL_L kfl::Value hit = f.call_on(f.global("room_colmesh"_v), "cast_ray_ext"_v, x, y, offset + 16.0, x, y, -64.0);
  KFL_L if (kfl::truthy(f.get(hit, "is_hit"_v))) return f.get(hit, "z"_v);
  return 0.0;
}

// draw_debug(offset = 1, colour = white): the route's lines over the ground; the 3D line is
// reached through its global, which the collision debug drawing's file binds
KFL_METHOD_COLD(PathHandler, AIController, draw_debug, 14) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  KFL_L a.default_to(0, 1.0);
  KFL_L a.default_to(1, 16777215.0);
  KFL_L if (kfl::le(f.get(self, "points_num"_v), 0.0)) return f.ret();
  kfl::Value path = f.get(self, "path_ind"_v);
  for (kfl::Value i = 0.0; kfl::lt(i, f.get(self, "points_num"_v) - 1.0); ++i) {
    kfl::Value x1 = f.builtin("path_get_point_x"_b, path, i);
    kfl::Value y1 = f.builtin("path_get_point_y"_b, path, i);
    KFL_L kfl::Value x2 = f.builtin("path_get_point_x"_b, path, i + 1.0);
    KFL_L kfl::Value y2 = f.builtin("path_get_point_y"_b, path, i + 1.0);
    KFL_L kfl::Value z1 = a[0] + PathHandler_ground(f, x1, y1, a[0]);
    KFL_L kfl::Value z2 = a[0] + PathHandler_ground(f, x2, y2, a[0]);
    KFL_L f.call(f.global("draw_line_3d"_v), x1, y1, z1, x2, y2, z2, a[1]);
  }
  return f.ret();
}

// get_debug_text()
KFL_METHOD_COLD(PathHandler, AIController, get_debug_text, 15) {
  kfl::Frame f(code, self, other, result);
  KFL_L return f.ret("\nNum points path: "_s + f.builtin("string"_b, f.get(self, "points_num"_v)) + "\nCurr point: "_s +
                     f.builtin("string"_b, f.get(self, "point"_v)));
}

// PathHandler(allowdiag = true, kind = false, precision = 1)
KFL_CONSTRUCTOR(PathHandler, AIController) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 3);
  KFL_L a.default_to(0, true);
  KFL_L a.default_to(1, false);
  KFL_L a.default_to(2, 1.0);
  f.set_prototype_to_statics();
  KFL_L f.bind_methods();
  f.set(self, "allowdiag"_v, a[0]);
  f.set(self, "path_ind"_v, f.builtin("path_add"_b));
  f.builtin("path_set_precision"_b, f.get(self, "path_ind"_v), a[2]);
  f.builtin("path_set_kind"_b, f.get(self, "path_ind"_v), a[1]);
  f.set(self, "point"_v, -1.0);
  f.set(self, "points_num"_v, 0.0);
  f.set(self, "point_position"_v, f.make(kfl_Script_Vector2_code, 0.0, 0.0));
  return f.ret();
}
