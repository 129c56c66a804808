// The script file "poisson_disk_sample": points scattered over a rectangle keeping a minimum
// distance. Two samplers work off an active list over a grid of cells of side r/sqrt(2); the
// simple one throws darts over the whole rectangle. The grids and lists are destroyed before
// each sampler returns; the points come back by cell, column by column (the simple one's in the
// order of acceptance).
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_Vector2);
KFL_DECLARE(kfl_Script_poisson_set_grid_value);
KFL_DECLARE(kfl_Script_poisson_random_point);
KFL_DECLARE(kfl_Script_poisson_is_in_neighbor);
KFL_DECLARE(kfl_Script_poisson_point_to_cell);
KFL_DECLARE(kfl_Script_poisson_square_around_point);

KFL_FILE(poisson_disk_sample)

// The grid's points, columns outer, rows inner; the grid and the list destroyed.
// Serves: poisson_create, poisson_disk_sample.
static kfl::Value Poisson_collect(kfl::Frame& f, kfl::Ref grid, kfl::Ref list) {
  kfl::Value points = f.array();
  kfl::Value w = f.builtin("ds_grid_width"_b, grid);
  kfl::Value h = f.builtin("ds_grid_height"_b, grid);
  for (kfl::Value i = 0.0; kfl::lt(i, w); ++i) {
    for (kfl::Value j = 0.0; kfl::lt(j, h); ++j) {
      kfl::Value cell = f.builtin("ds_grid_get"_b, grid, i, j);
      if (kfl::truthy(f.builtin("is_struct"_b, cell))) f.builtin("array_push"_b, points, cell);
    }
  }
  f.builtin("ds_grid_destroy"_b, grid);
  f.builtin("ds_list_destroy"_b, list);
  return points;
}

// Local function of scr_poisson_create_simple: get_cell_index(x, y, c, columns)
KFL_LOCAL(scr_poisson_create_simple, poisson_disk_sample, get_cell_index) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref x = a[0];
  kfl::Ref y = a[1];
  kfl::Ref c = a[2];
  kfl::Ref columns = a[3];
  return f.ret(f.builtin("floor"_b, y / c) * columns + f.builtin("floor"_b, x / c));
}

// scr_poisson_create_simple(W, H, r, n): n points wanted, n rejections allowed
KFL_SCRIPT(scr_poisson_create_simple, poisson_disk_sample) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref W = a[0];
  kfl::Ref H = a[1];
  kfl::Ref r = a[2];
  kfl::Ref n = a[3];
  if (kfl::le(r, 0.0) || kfl::le(W, 0.0) || kfl::le(H, 0.0) || kfl::le(n, 0.0)) return f.ret(f.array());
  kfl::Value get_cell_index = f.local_function(scr_poisson_create_simple_get_cell_index);
  kfl::Value points = f.array();
  kfl::Value attempts = 0.0;
  kfl::Value c = f.builtin("ceil"_b, r);
  kfl::Value columns = f.builtin("ceil"_b, W / c);
  kfl::Value rows = f.builtin("ceil"_b, H / c);
  kfl::Value grid = f.builtin("array_create"_b, columns * rows, kfl::undefined());
  kfl::Value x0 = f.builtin("random_range"_b, 0.0, W);
  kfl::Value y0 = f.builtin("random_range"_b, 0.0, H);
  kfl::Value p0 = f.array(x0, y0);
  f.builtin("array_push"_b, points, p0);
  kfl::set_direct(grid, kfl::to_int(f.call(get_cell_index, x0, y0, c, columns)), p0);
  do {
    kfl::Value x = f.builtin("random_range"_b, 0.0, W);
    kfl::Value y = f.builtin("random_range"_b, 0.0, H);
    kfl::Value too_close = false;
    kfl::Value idx = f.call(get_cell_index, x, y, c, columns);
    for (kfl::Value i = -1.0; kfl::le(i, 1.0) && !kfl::truthy(too_close); ++i) {
      for (kfl::Value j = -1.0; kfl::le(j, 1.0); ++j) {
        kfl::Value cx = idx % columns + i;
        kfl::Value cy = f.builtin("floor"_b, idx / columns) + j;
        if (kfl::ge(cx, 0.0) && kfl::lt(cx, columns) && kfl::ge(cy, 0.0) && kfl::lt(cy, rows)) {
          kfl::Value q = kfl::at(grid, kfl::to_int(cy * columns + cx));
          if (!kfl::is_undefined(q) && kfl::lt(f.builtin("point_distance"_b, x, y, kfl::at(q, 0), kfl::at(q, 1)), r)) {
            too_close = true;
            break;
          }
        }
      }
    }
    if (!kfl::truthy(too_close)) {
      kfl::Value p = f.array(x, y);
      f.builtin("array_push"_b, points, p);
      kfl::set_direct(grid, kfl::to_int(idx), p);
    }
    ++attempts;
  } while (!(kfl::ge(f.builtin("array_length"_b, points), n) || kfl::gt(attempts - f.builtin("array_length"_b, points), n)));
  return f.ret(points);
}

// poisson_create(W, H, r, k): every active point gets one turn of k candidates
KFL_SCRIPT(poisson_create, poisson_disk_sample) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 4);
  kfl::Value& W = a[0];
  kfl::Value& H = a[1];
  kfl::Value& r = a[2];
  kfl::Value& k = a[3];
  // No distance or no area: nothing to place, and a grid of endless cells never to finish.
  if (kfl::le(r, 0.0) || kfl::le(W, 0.0) || kfl::le(H, 0.0)) return f.ret(f.array());
  kfl::Value c = r / f.builtin("sqrt"_b, 2.0);
  kfl::Value columns = f.builtin("ceil"_b, W / c);
  kfl::Value rows = f.builtin("ceil"_b, H / c);
  kfl::Value grid = f.builtin("ds_grid_create"_b, columns, rows);
  kfl::Value active = f.builtin("ds_list_create"_b);
  k = f.builtin("clamp"_b, k, 0.0, columns * rows);
  kfl::Value x0 = f.builtin("irandom"_b, W);
  kfl::Value p0 = f.make(kfl_Script_Vector2_code, x0, f.builtin("irandom"_b, H));
  f.builtin("ds_list_add"_b, active, p0);
  f.script(kfl_Script_poisson_set_grid_value, grid, p0, c, p0);
  while (kfl::gt(f.builtin("ds_list_size"_b, active), 0.0)) {
    kfl::Value idx = f.builtin("irandom"_b, f.builtin("ds_list_size"_b, active) - 1.0);
    kfl::Value p = f.builtin("ds_list_find_value"_b, active, idx);
    f.builtin("ds_list_delete"_b, active, idx);
    for (kfl::Value i = 0.0; kfl::lt(i, k); ++i) {
      kfl::Value q = f.script(kfl_Script_poisson_random_point, p, r);
      if (kfl::truthy(f.builtin("point_in_rectangle"_b, f.get(q, "x"_v), f.get(q, "y"_v), 0.0, 0.0, W, H))) {
        if (!kfl::truthy(f.script(kfl_Script_poisson_is_in_neighbor, grid, q, r, c))) {
          f.builtin("ds_list_add"_b, active, q);
          f.script(kfl_Script_poisson_set_grid_value, grid, q, c, q);
        }
      }
    }
  }
  return f.ret(Poisson_collect(f, grid, active));
}

// poisson_set_grid_value(grid, point, c, value)
KFL_SCRIPT(poisson_set_grid_value, poisson_disk_sample) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref grid = a[0];
  kfl::Ref point = a[1];
  kfl::Ref c = a[2];
  kfl::Ref value = a[3];
  f.builtin("ds_grid_set"_b, grid, f.get(point, "x"_v) / c, f.get(point, "y"_v) / c, value);
  return f.ret();
}

// poisson_random_point(point, r): in the ring from r to 2r
KFL_SCRIPT(poisson_random_point, poisson_disk_sample) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value u1 = f.builtin("random"_b, 1.0);
  kfl::Value u2 = f.builtin("random"_b, 1.0);
  kfl::Value radius = a[1] * (u1 + 1.0);
  kfl::Value angle = 6.283185307179586 * u2;
  return f.ret(f.make(kfl_Script_Vector2_code, f.get(a[0], "x"_v) + radius * f.builtin("cos"_b, angle), f.get(a[0], "y"_v) + radius * f.builtin("sin"_b, angle)));
}

// poisson_is_in_neighbor(grid, point, r, c): a stored point closer than r in the 5 x 5 cells
KFL_SCRIPT(poisson_is_in_neighbor, poisson_disk_sample) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref grid = a[0];
  kfl::Ref point = a[1];
  kfl::Ref r = a[2];
  kfl::Ref c = a[3];
  kfl::Value cell = f.script(kfl_Script_poisson_point_to_cell, point, c);
  kfl::Value list = f.script(kfl_Script_poisson_square_around_point, grid, cell, 5.0);
  kfl::Value size = f.builtin("ds_list_size"_b, list);
  for (kfl::Value i = 0.0; kfl::lt(i, size); ++i) {
    kfl::Value q = f.builtin("ds_list_find_value"_b, list, i);
    if (kfl::lt(f.builtin("point_distance"_b, f.get(q, "x"_v), f.get(q, "y"_v), f.get(point, "x"_v), f.get(point, "y"_v)), r)) {
      f.builtin("ds_list_destroy"_b, list);
      return f.ret(true);
    }
  }
  f.builtin("ds_list_destroy"_b, list);
  return f.ret(false);
}

// poisson_point_to_cell(point, c): fractional cell coordinates
KFL_SCRIPT(poisson_point_to_cell, poisson_disk_sample) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  return f.ret(f.make(kfl_Script_Vector2_code, f.get(a[0], "x"_v) / a[1], f.get(a[0], "y"_v) / a[1]));
}

// poisson_square_around_point(grid, cell, size): a new list of the structs in the block
KFL_SCRIPT(poisson_square_around_point, poisson_disk_sample) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref grid = a[0];
  kfl::Ref cell = a[1];
  kfl::Ref size = a[2];
  kfl::Value half = f.builtin("floor"_b, size * 0.5);
  kfl::Value list = f.builtin("ds_list_create"_b);
  kfl::Value w = f.builtin("ds_grid_width"_b, grid);
  kfl::Value h = f.builtin("ds_grid_height"_b, grid);
  for (kfl::Value i = -half; kfl::le(i, half); ++i) {
    for (kfl::Value j = -half; kfl::le(j, half); ++j) {
      kfl::Value x = i + f.get(cell, "x"_v);
      kfl::Value y = j + f.get(cell, "y"_v);
      if (kfl::lt(x, w) && kfl::ge(x, 0.0) && kfl::lt(y, h) && kfl::ge(y, 0.0)) {
        kfl::Value value = f.builtin("ds_grid_get"_b, grid, x, y);
        if (kfl::truthy(f.builtin("is_struct"_b, value))) f.builtin("ds_list_add"_b, list, value);
      }
    }
  }
  return f.ret(list);
}

// poisson_disk_sample(W, H, r, [k]): from the centre; a point stays active while its turns
// find room
KFL_SCRIPT(poisson_disk_sample, poisson_disk_sample) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 4);
  kfl::Value& W = a[0];
  kfl::Value& H = a[1];
  kfl::Value& r = a[2];
  kfl::Value& k = a[3];
  // No distance or no area: nothing to place, and a grid of endless cells never to finish.
  if (kfl::le(r, 0.0) || kfl::le(W, 0.0) || kfl::le(H, 0.0)) return f.ret(f.array());
  // a step of the body: k is tested after the empty-area return, not in the signature
  if (kfl::eq(k, kfl::undefined())) k = 30.0;
  kfl::Value c = r / f.builtin("sqrt"_b, 2.0);
  kfl::Value columns = f.builtin("floor"_b, W / c);
  kfl::Value rows = f.builtin("floor"_b, H / c);
  kfl::Value grid = f.builtin("ds_grid_create"_b, columns, rows);
  kfl::Value active = f.builtin("ds_list_create"_b);
  kfl::Value p0 = f.make(kfl_Script_Vector2_code, W * 0.5, H * 0.5);
  f.builtin("ds_grid_set"_b, grid, f.builtin("floor"_b, f.get(p0, "x"_v) / c), f.builtin("floor"_b, f.get(p0, "y"_v) / c), p0);
  f.builtin("ds_list_add"_b, active, p0);
  while (kfl::gt(f.builtin("ds_list_size"_b, active), 0.0)) {
    kfl::Value idx = f.builtin("irandom"_b, f.builtin("ds_list_size"_b, active) - 1.0);
    kfl::Value p = f.builtin("ds_list_find_value"_b, active, idx);
    kfl::Value found = false;
    for (kfl::Value n = 0.0; kfl::lt(n, k); ++n) {
      kfl::Value dir = f.builtin("random"_b, 360.0);
      kfl::Value d = f.builtin("random_range"_b, r, r * 2.0);
      kfl::Value nx = f.get(p, "x"_v) + f.builtin("lengthdir_x"_b, d, dir);
      kfl::Value ny = f.get(p, "y"_v) + f.builtin("lengthdir_y"_b, d, dir);
      kfl::Value gx = f.builtin("floor"_b, nx / c);
      kfl::Value gy = f.builtin("floor"_b, ny / c);
      if (kfl::lt(gx, 0.0) || kfl::lt(gy, 0.0) || kfl::ge(gx, columns) || kfl::ge(gy, rows)) continue;
      if (kfl::eq(f.builtin("instanceof"_b, f.builtin("ds_grid_get"_b, grid, gx, gy)), "Vector2"_s)) continue;
      kfl::Value ok = true;
      for (kfl::Value dx = -1.0; kfl::le(dx, 1.0); ++dx) {
        for (kfl::Value dy = -1.0; kfl::le(dy, 1.0); ++dy) {
          kfl::Value x = gx + dx;
          kfl::Value y = gy + dy;
          if (kfl::ge(x, 0.0) && kfl::ge(y, 0.0) && kfl::lt(x, columns) && kfl::lt(y, rows)) {
            kfl::Value q = f.builtin("ds_grid_get"_b, grid, x, y);
            if (kfl::eq(f.builtin("instanceof"_b, q), "Vector2"_s) &&
                      kfl::lt(f.builtin("point_distance"_b, f.get(q, "x"_v), f.get(q, "y"_v), nx, ny), r)) ok = false;
          }
        }
      }
      if (kfl::truthy(ok)) {
        kfl::Value q = f.make(kfl_Script_Vector2_code, nx, ny);
        f.builtin("ds_grid_set"_b, grid, gx, gy, q);
        f.builtin("ds_list_add"_b, active, q);
        found = true;
      }
    }
    if (!kfl::truthy(found)) f.builtin("ds_list_delete"_b, active, idx);
  }
  return f.ret(Poisson_collect(f, grid, active));
}
