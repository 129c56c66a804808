// The script file "MapGenerator": the nodes of the map room, laid out over a rectangle from the
// room origin by Poisson-disk sampling and cut down to the ellipse inscribed in it. The nodes
// stay room instances; the generator only holds their ids (destroyed ones too).
#include "game/generated/asset_ids.h"
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_Vector2);
KFL_DECLARE(kfl_Script_poisson_disk_sample);

KFL_FILE(MapGenerator)

// generate(): the global sampler with its own try count, then the nodes, then the cut
KFL_METHOD(MapGenerator, MapGenerator, generate, 1) {
  kfl::Frame f(code, self, other, result);
  f["points"_v] = f.script(kfl_Script_poisson_disk_sample, f["width"_v], f["height"_v],
                                   f["point_space"_v], kfl::undefined());
  f.call_on(self, "create_nodes_from_points"_v);
  f.call_on(self, "remove_ellipse"_v);
  return f.ret();
}

// remove_ellipse(): a node that does not touch the inscribed ellipse is destroyed; its entry
// stays
KFL_METHOD(MapGenerator, MapGenerator, remove_ellipse, 2) {
  kfl::Frame f(code, self, other, result);
  for (kfl::Value i = 0.0; kfl::lt(i, f.builtin("array_length"_b, f["nodes"_v])); ++i) {
    if (!kfl::truthy(f.builtin("collision_ellipse"_b, 0.0, 0.0, f["width"_v], f["height"_v],
                                     f.get_elem(self, "nodes"_v, kfl::to_int(i)), false, true))) {
      f.builtin("instance_destroy"_b, f.get_elem(self, "nodes"_v, kfl::to_int(i)));
    }
  }
  return f.ret();
}

// create_nodes_from_points(): one node on the layer "Instances" per point, in point order
KFL_METHOD(MapGenerator, MapGenerator, create_nodes_from_points, 3) {
  kfl::Frame f(code, self, other, result);
  kfl::Value n = f.builtin("array_length"_b, f["points"_v]);
  for (kfl::Value i = 0.0; kfl::lt(i, n); ++i) {
    kfl::Value p = f.get_elem(self, "points"_v, kfl::to_int(i));
    kfl::Value node = f.builtin("instance_create_layer"_b, f.get(p, "x"_v), f.get(p, "y"_v), "Instances"_s,
                                kfl::asset::obj_map_node);
    f.set_direct(self, "nodes"_v, kfl::to_int(f.builtin("array_length"_b, f["nodes"_v])), node);
  }
  return f.ret();
}

// draw_points(): a filled circle of radius 2 at every point, in the current colour
KFL_METHOD(MapGenerator, MapGenerator, draw_points, 4) {
  kfl::Frame f(code, self, other, result);
  kfl::Value n = f.builtin("array_length"_b, f["points"_v]);
  for (kfl::Value i = 0.0; kfl::lt(i, n); ++i) {
    kfl::Value p = f.get_elem(self, "points"_v, kfl::to_int(i));
    f.builtin("draw_circle"_b, f.get(p, "x"_v), f.get(p, "y"_v), 2.0, false);
  }
  return f.ret();
}

// poisson_disk_sample(width, height, r): 30 tries per turn from the centre, a 3 x 3 cell
// search; the points by cell, column by column
KFL_METHOD(MapGenerator, MapGenerator, poisson_disk_sample, 5) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 3);
  kfl::Value& width = a[0];
  kfl::Value& height = a[1];
  kfl::Value& r = a[2];
  // No distance or no area: nothing to place, and a grid of endless cells never to finish.
  if (kfl::le(r, 0.0) || kfl::le(width, 0.0) || kfl::le(height, 0.0)) return f.ret(f.array());
  kfl::Value k = 30.0;
  kfl::Value cell = r / f.builtin("sqrt"_b, 2.0);
  kfl::Value cols = f.builtin("floor"_b, width / cell);
  kfl::Value rows = f.builtin("floor"_b, height / cell);
  kfl::Value grid = f.builtin("ds_grid_create"_b, cols, rows);
  kfl::Value active = f.builtin("ds_list_create"_b);
  kfl::Value first = f.make(kfl_Script_Vector2_code, width / 2.0, height / 2.0);
  f.builtin("ds_grid_set"_b, grid, f.builtin("floor"_b, f.get(first, "x"_v) / cell),
                  f.builtin("floor"_b, f.get(first, "y"_v) / cell), first);
  f.builtin("ds_list_add"_b, active, first);
  while (kfl::gt(f.builtin("ds_list_size"_b, active), 0.0)) {
    kfl::Value idx = f.builtin("irandom"_b, f.builtin("ds_list_size"_b, active) - 1.0);
    kfl::Value point = f.builtin("ds_list_find_value"_b, active, idx);
    kfl::Value accepted = false;
    for (kfl::Value t = 0.0; kfl::lt(t, k); ++t) {
      kfl::Value angle = f.builtin("random"_b, 360.0);
      kfl::Value dist = f.builtin("random_range"_b, r, r * 2.0);
      kfl::Value x = f.get(point, "x"_v) + f.builtin("lengthdir_x"_b, dist, angle);
      kfl::Value y = f.get(point, "y"_v) + f.builtin("lengthdir_y"_b, dist, angle);
      kfl::Value col = f.builtin("floor"_b, x / cell);
      kfl::Value row = f.builtin("floor"_b, y / cell);
      if (kfl::lt(col, 0.0) || kfl::lt(row, 0.0) || kfl::ge(col, cols) || kfl::ge(row, rows)) continue;
      if (kfl::eq(f.builtin("instanceof"_b, f.builtin("ds_grid_get"_b, grid, col, row)), "Vector2"_s)) continue;
      kfl::Value valid = true;
      for (kfl::Value dx = -1.0; kfl::le(dx, 1.0); ++dx) {
        for (kfl::Value dy = -1.0; kfl::le(dy, 1.0); ++dy) {
          kfl::Value nx = col + dx;
          kfl::Value ny = row + dy;
          if (kfl::lt(nx, 0.0) || kfl::lt(ny, 0.0) || kfl::ge(nx, cols) || kfl::ge(ny, rows)) continue;
          kfl::Value neighbour = f.builtin("ds_grid_get"_b, grid, nx, ny);
          if (kfl::eq(f.builtin("instanceof"_b, neighbour), "Vector2"_s) &&
                    kfl::lt(f.builtin("point_distance"_b, f.get(neighbour, "x"_v), f.get(neighbour, "y"_v), x, y), r)) {
            valid = false;
          }
        }
      }
      if (kfl::truthy(valid)) {
        kfl::Value p = f.make(kfl_Script_Vector2_code, x, y);
        f.builtin("ds_grid_set"_b, grid, col, row, p);
        f.builtin("ds_list_add"_b, active, p);
        accepted = true;
      }
    }
    if (!kfl::truthy(accepted)) f.builtin("ds_list_delete"_b, active, idx);
  }
  kfl::Value points = f.array();
  kfl::Value gw = f.builtin("ds_grid_width"_b, grid);
  kfl::Value gh = f.builtin("ds_grid_height"_b, grid);
  for (kfl::Value gx = 0.0; kfl::lt(gx, gw); ++gx) {
    for (kfl::Value gy = 0.0; kfl::lt(gy, gh); ++gy) {
      kfl::Value value = f.builtin("ds_grid_get"_b, grid, gx, gy);
      if (kfl::eq(f.builtin("instanceof"_b, value), "Vector2"_s)) f.builtin("array_push"_b, points, value);
    }
  }
  f.builtin("ds_grid_destroy"_b, grid);
  f.builtin("ds_list_destroy"_b, active);
  return f.ret(points);
}

// cleanup(): the generator holds nothing that outlives a call
KFL_METHOD(MapGenerator, MapGenerator, cleanup, 6) {
  kfl::Frame f(code, self, other, result);
  return f.ret();
}

// MapGenerator(width, height): empty points and nodes until generate runs
KFL_CONSTRUCTOR(MapGenerator, MapGenerator) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f.set_prototype_to_statics();
  if (f.first_run()) {
    f.set_static("point_space"_v, 66.0);
  }
  f.bind_methods();
  f["points"_v] = f.array();
  f["nodes"_v] = f.array();
  f["width"_v] = a[0];
  f["height"_v] = a[1];
  return f.ret();
}
