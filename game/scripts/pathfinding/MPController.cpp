// The script file "MPController": the level's path-finding grid. Every height layer owns a hard
// motion grid (the obstacles) and a soft one (the obstacles, a margin around them and cells
// only to be avoided); routes are searched on the soft grid first and on the hard one when
// that fails. Also the free-cell search and the random free position in the room's middle.
#include <limits>

#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_Vector3);
KFL_DECLARE(kfl_Script_colmesh_debug_draw_block);

KFL_FILE(MPController)

// add_tiles(name 0, name 1, ...): layer i made afresh from the tilemap of room layer i (an
// existing layer is emptied: the same as a fresh pair of grids); returns self
KFL_METHOD(MPController, MPController, add_tiles, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  for (int i = 0; i < a.count(); ++i) {  // a C++ index: the argument list is read by position
    f.call_on(self, "add_layer_if_not_exists"_v, i);
    f.builtin("mp_grid_clear_all"_b, f.get_elem(self, "mp_grid_layers"_v, i));
    f.builtin("mp_grid_clear_all"_b, f.get_elem(self, "mp_grid_layers_soft"_v, i));
    kfl::Value tilemap = f.builtin("layer_tilemap_get_id"_b, f.builtin("layer_get_id"_b, a[i]));
    kfl::Value width = f.builtin("tilemap_get_width"_b, tilemap);
    kfl::Value height = f.builtin("tilemap_get_height"_b, tilemap);
    for (kfl::Value tx = 0.0; kfl::lt(tx, width); ++tx) {
      for (kfl::Value ty = 0.0; kfl::lt(ty, height); ++ty) {
        if (kfl::ne(f.builtin("tilemap_get"_b, tilemap, tx, ty), 0.0)) {
          f.call_on(self, "add_obstacle_at_cell"_v, tx, ty, i);
        }
      }
    }
  }
  return f.ret_self();
}

// add_tiles_all_layers(layer): every non-empty tile an obstacle on every existing layer
KFL_METHOD(MPController, MPController, add_tiles_all_layers, 2) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value n = f.builtin("array_length"_b, f["mp_grid_layers"_v]);
  kfl::Value tilemap = f.builtin("layer_tilemap_get_id"_b, a[0]);
  kfl::Value width = f.builtin("tilemap_get_width"_b, tilemap);
  kfl::Value height = f.builtin("tilemap_get_height"_b, tilemap);
  for (kfl::Value tx = 0.0; kfl::lt(tx, width); ++tx) {
    for (kfl::Value ty = 0.0; kfl::lt(ty, height); ++ty) {
      if (kfl::ne(f.builtin("tilemap_get"_b, tilemap, tx, ty), 0.0)) {
        for (kfl::Value k = 0.0; kfl::lt(k, n); ++k) {
          f.call_on(self, "add_obstacle_at_cell"_v, tx, ty, k);
        }
      }
    }
  }
  return f.ret();
}

// add_obstacle_at_cell(c, r, i, margin = true): the cell in both grids, the eight around it in
// the soft grid (cells outside the grid are ignored by the motion grid)
KFL_METHOD(MPController, MPController, add_obstacle_at_cell, 3) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref c = a[0];
  kfl::Ref r = a[1];
  kfl::Ref i_ = a[2];
  kfl::Ref margin = a[3];
  f.call_on(self, "add_layer_if_not_exists"_v, i_);
  const int32_t i = kfl::to_int(i_);  // the layer as a C++ index for the element reads
  kfl::Value soft = f.get_elem(self, "mp_grid_layers_soft"_v, i);
  f.builtin("mp_grid_add_cell"_b, f.get_elem(self, "mp_grid_layers"_v, i), c, r);
  f.builtin("mp_grid_add_cell"_b, soft, c, r);
  if (kfl::is_undefined(margin) || kfl::truthy(margin)) {
    f.builtin("mp_grid_add_cell"_b, soft, c - 1.0, r);
    f.builtin("mp_grid_add_cell"_b, soft, c + 1.0, r);
    f.builtin("mp_grid_add_cell"_b, soft, c + 1.0, r - 1.0);
    f.builtin("mp_grid_add_cell"_b, soft, c - 1.0, r + 1.0);
    f.builtin("mp_grid_add_cell"_b, soft, c, r + 1.0);
    f.builtin("mp_grid_add_cell"_b, soft, c, r - 1.0);
    f.builtin("mp_grid_add_cell"_b, soft, c + 1.0, r + 1.0);
    f.builtin("mp_grid_add_cell"_b, soft, c - 1.0, r - 1.0);
  }
  return f.ret();
}

// add_soft_obstacle_at_cell(c, r, i): the cell in the soft grid only
KFL_METHOD(MPController, MPController, add_soft_obstacle_at_cell, 4) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref c = a[0];
  kfl::Ref r = a[1];
  kfl::Ref i = a[2];
  f.call_on(self, "add_layer_if_not_exists"_v, i);
  f.builtin("mp_grid_add_cell"_b, f.get_elem(self, "mp_grid_layers_soft"_v, kfl::to_int(i)), c, r);
  return f.ret();
}

// add_obstacle_at_position(x, y, z, margin = true): the layer not limited to the existing ones
KFL_METHOD(MPController, MPController, add_obstacle_at_position, 5) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 4);
  kfl::Value& x = a[0];
  kfl::Value& y = a[1];
  kfl::Value& z = a[2];
  kfl::Value& margin = a[3];
  a.default_to(3, true);
  kfl::Value cell = f.call_on(self, "world_position_to_cell"_v, x, y, z, false);
  f.call_on(self, "add_obstacle_at_cell"_v, f.get(cell, "x"_v), f.get(cell, "y"_v), f.get(cell, "z"_v), margin);
  return f.ret();
}

// remove_obstacle_at_cell(c, r, i): that one cell in both grids; the soft margin stays
KFL_METHOD(MPController, MPController, remove_obstacle_at_cell, 6) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref c = a[0];
  kfl::Ref r = a[1];
  kfl::Ref i_ = a[2];
  if (!kfl::truthy(f.call_on(self, "does_layer_exist"_v, i_))) {
    f.builtin("show_debug_message"_b, "WARN MPController.remove_obstacle_at_cell: Given z layer does not exist"_s);
    return f.ret();
  }
  const int32_t i = kfl::to_int(i_);  // the layer as a C++ index for the element reads
  f.builtin("mp_grid_clear_cell"_b, f.get_elem(self, "mp_grid_layers"_v, i), c, r);
  f.builtin("mp_grid_clear_cell"_b, f.get_elem(self, "mp_grid_layers_soft"_v, i), c, r);
  return f.ret();
}

// remove_obstacle_at_position(x, y, z)
KFL_METHOD(MPController, MPController, remove_obstacle_at_position, 7) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref x = a[0];
  kfl::Ref y = a[1];
  kfl::Ref z = a[2];
  kfl::Value cell = f.call_on(self, "world_position_to_cell"_v, x, y, z, false);
  f.call_on(self, "remove_obstacle_at_cell"_v, f.get(cell, "x"_v), f.get(cell, "y"_v), f.get(cell, "z"_v));
  return f.ret();
}

// align_to_grid(x, y, z): the low corner of the cell, layer limited to the existing ones
KFL_METHOD(MPController, MPController, align_to_grid, 8) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref x = a[0];
  kfl::Ref y = a[1];
  kfl::Ref z = a[2];
  kfl::Value cell = f.call_on(self, "world_position_to_cell"_v, x, y, z);
  return f.ret(f.call_on(cell, "multiply_real"_v, f["cell_size"_v]));
}

// does_layer_exist(i)
KFL_METHOD(MPController, MPController, does_layer_exist, 9) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  return f.ret(kfl::lt(a[0], f.get(f["grid_size"_v], "z"_v)));
}

// add_layer_if_not_exists(i): every missing layer up to i gets a pair of grids of its own, so
// that a layer skipped over never shares another layer's grids
KFL_METHOD(MPController, MPController, add_layer_if_not_exists, 10) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  if (kfl::truthy(f.call_on(self, "does_layer_exist"_v, a[0]))) return f.ret(false);
  kfl::Value grid_size = f["grid_size"_v];
  kfl::Value cell_size = f["cell_size"_v];
  // ruling 30.1: a pair of grids for every missing index
  for (kfl::Value k = f.builtin("array_length"_b, f["mp_grid_layers"_v]); kfl::le(k, a[0]); ++k) {
    const int32_t index = kfl::to_int(k);  // the layer as a C++ index for the element reads
    f.set_elem(self, "mp_grid_layers"_v, index,
               f.builtin("mp_grid_create"_b, 0.0, 0.0, f.get(grid_size, "x"_v), f.get(grid_size, "y"_v), cell_size, cell_size));
    f.set_elem(self, "mp_grid_layers_soft"_v, index,
               f.builtin("mp_grid_create"_b, 0.0, 0.0, f.get(grid_size, "x"_v), f.get(grid_size, "y"_v), cell_size, cell_size));
    f.set(grid_size, "z"_v, f.builtin("array_length"_b, f["mp_grid_layers"_v]));
    f.builtin("show_debug_message"_b,
                    "INFO MPController.add_layer_if_not_exists: Added new 3D grid layer with index "_s + f.builtin("string"_b, k));
  }
  return f.ret(true);
}

// add_rectangle(x, y, z, w, h): the rectangle in the hard grid, grown by a cell on every side in
// the soft grid
KFL_METHOD(MPController, MPController, add_rectangle, 11) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref x = a[0];
  kfl::Ref y = a[1];
  kfl::Ref z = a[2];
  kfl::Ref w = a[3];
  kfl::Ref h = a[4];
  kfl::Value layer = f.call_on(self, "position_to_cell"_v, z);
  f.call_on(self, "add_layer_if_not_exists"_v, layer);
  const int32_t i = kfl::to_int(layer);  // the layer as a C++ index for the element reads
  kfl::Value half_w = w * 0.5;
  kfl::Value half_h = h * 0.5;
  kfl::Value cell_size = f["cell_size"_v];
  f.builtin("mp_grid_add_rectangle"_b, f.get_elem(self, "mp_grid_layers"_v, i), x - half_w, y - half_h,
                  x + half_w, y + half_h);
  f.builtin("mp_grid_add_rectangle"_b, f.get_elem(self, "mp_grid_layers_soft"_v, i), x - half_w - cell_size,
                  y - half_h - cell_size, x + half_w + cell_size, y + half_h + cell_size);
  return f.ret();
}

// position_to_cell(v = 0): not limited to the grid
KFL_METHOD(MPController, MPController, position_to_cell, 12) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 1);
  a.default_to(0, 0.0);
  return f.ret(f.builtin("floor"_b, a[0] * f["one_over_cell"_v]));
}

// world_position_to_cell(x, y, z, limit = true): column and row within the grid; the layer
// within the existing layers (-1 with none yet), or only kept at 0 or above
KFL_METHOD(MPController, MPController, world_position_to_cell, 13) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 4);
  kfl::Value& x = a[0];
  kfl::Value& y = a[1];
  kfl::Value& z = a[2];
  kfl::Value& limit = a[3];
  a.default_to(3, true);
  kfl::Value grid_size = f["grid_size"_v];
  kfl::Value column = f.builtin("clamp"_b, f.call_on(self, "position_to_cell"_v, x), 0.0, f.get(grid_size, "x"_v) - 1.0);
  kfl::Value row = f.builtin("clamp"_b, f.call_on(self, "position_to_cell"_v, y), 0.0, f.get(grid_size, "y"_v) - 1.0);
  kfl::Value layer;
  if (kfl::truthy(limit)) {
    layer = f.builtin("clamp"_b, f.call_on(self, "position_to_cell"_v, z), 0.0, f.get(grid_size, "z"_v) - 1.0);
  } else {
    layer = f.builtin("clamp"_b, f.call_on(self, "position_to_cell"_v, z), 0.0, std::numeric_limits<double>::infinity());
  }
  return f.ret(f.make(kfl_Script_Vector3_code, column, row, layer));
}

// position_is_obstacle(x, y, z, soft = true): positions outside the room or below 0 are blocked
KFL_METHOD(MPController, MPController, position_is_obstacle, 14) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 4);
  kfl::Value& x = a[0];
  kfl::Value& y = a[1];
  kfl::Value& z = a[2];
  kfl::Value& soft = a[3];
  a.default_to(3, true);
  return f.ret(f.call_on(self, "cell_is_obstacle"_v, f.call_on(self, "position_to_cell"_v, x),
                         f.call_on(self, "position_to_cell"_v, y), f.call_on(self, "position_to_cell"_v, z), soft));
}

// cell_is_obstacle(c, r, i, soft = true): outside the grid or below layer 0 blocked, above the
// top layer free
KFL_METHOD(MPController, MPController, cell_is_obstacle, 15) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref c = a[0];
  kfl::Ref r = a[1];
  kfl::Ref i_ = a[2];
  kfl::Ref soft = a[3];
  kfl::Value grid_size = f["grid_size"_v];
  if (kfl::lt(c, 0.0) || kfl::ge(c, f.get(grid_size, "x"_v)) || kfl::lt(r, 0.0) ||
            kfl::ge(r, f.get(grid_size, "y"_v)) || kfl::lt(i_, 0.0)) {
    return f.ret(true);
  }
  if (kfl::ge(i_, f.get(grid_size, "z"_v))) return f.ret(false);
  const int32_t i = kfl::to_int(i_);  // the layer as a C++ index for the element reads
  kfl::Value grid = kfl::is_undefined(soft) || kfl::truthy(soft) ? f.get_elem(self, "mp_grid_layers_soft"_v, i)
                                                                       : f.get_elem(self, "mp_grid_layers"_v, i);
  return f.ret(kfl::eq(f.builtin("mp_grid_get_cell"_b, grid, c, r), -1.0));
}

// rectangle_is_obstacle(x, y, z, w, h, soft = true): its four corner cells only
KFL_METHOD(MPController, MPController, rectangle_is_obstacle, 16) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 6);
  kfl::Value& x = a[0];
  kfl::Value& y = a[1];
  kfl::Value& z = a[2];
  kfl::Value& w = a[3];
  kfl::Value& h = a[4];
  kfl::Value& soft = a[5];
  a.default_to(5, true);
  kfl::Value half_w = w * 0.5;
  kfl::Value half_h = h * 0.5;
  kfl::Value c1 = f.call_on(self, "position_to_cell"_v, x - half_w);
  kfl::Value c2 = f.call_on(self, "position_to_cell"_v, x + half_w);
  kfl::Value r1 = f.call_on(self, "position_to_cell"_v, y - half_h);
  kfl::Value r2 = f.call_on(self, "position_to_cell"_v, y + half_h);
  kfl::Value layer = f.call_on(self, "position_to_cell"_v, z);
  return f.ret(kfl::truthy(f.call_on(self, "cell_is_obstacle"_v, c1, r1, layer, soft)) ||
                     kfl::truthy(f.call_on(self, "cell_is_obstacle"_v, c2, r2, layer, soft)) ||
                     kfl::truthy(f.call_on(self, "cell_is_obstacle"_v, c2, r1, layer, soft)) ||
                     kfl::truthy(f.call_on(self, "cell_is_obstacle"_v, c1, r2, layer, soft)));
}

// cleanup(): every grid destroyed (each layer has both of its own), both arrays emptied;
// grid_size stays
KFL_METHOD(MPController, MPController, cleanup, 17) {
  kfl::Frame f(code, self, other, result);
  kfl::Value hard = f["mp_grid_layers"_v];
  kfl::Value soft = f["mp_grid_layers_soft"_v];
  for (kfl::Value i = 0.0; kfl::lt(i, f.builtin("array_length"_b, hard)); ++i) {
    const int32_t index = kfl::to_int(i);  // the layer as a C++ index for the element reads
    f.builtin("mp_grid_destroy"_b, kfl::at(hard, index));
    f.builtin("mp_grid_destroy"_b, kfl::at(soft, index));
  }
  f.builtin("array_resize"_b, hard, 0.0);
  f.builtin("array_resize"_b, soft, 0.0);
  return f.ret();
}

// clear(): every cell of every layer free; the layers remain
KFL_METHOD(MPController, MPController, clear, 18) {
  kfl::Frame f(code, self, other, result);
  kfl::Value hard = f["mp_grid_layers"_v];
  kfl::Value soft = f["mp_grid_layers_soft"_v];
  for (kfl::Value i = 0.0; kfl::lt(i, f.builtin("array_length"_b, hard)); ++i) {
    const int32_t index = kfl::to_int(i);  // the layer as a C++ index for the element reads
    f.builtin("mp_grid_clear_all"_b, kfl::at(hard, index));
    f.builtin("mp_grid_clear_all"_b, kfl::at(soft, index));
  }
  return f.ret();
}

// draw_debug(x, y, z, hard colour = 255, soft colour = 65535, size = 128): the blocked cells of
// the square around the position, hard ones first
KFL_METHOD_COLD(MPController, MPController, draw_debug, 19) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 6);
  kfl::Value& x = a[0];
  kfl::Value& y = a[1];
  kfl::Value& z = a[2];
  kfl::Value& hard_colour = a[3];
  kfl::Value& soft_colour = a[4];
  kfl::Value& size = a[5];
  a.default_to(3, 255.0);
  a.default_to(4, 65535.0);
  a.default_to(5, 128.0);
  kfl::Value half = size * 0.5;
  kfl::Value from = f.call_on(self, "world_position_to_cell"_v, x - half, y - half, z, false);
  kfl::Value to = f.call_on(self, "world_position_to_cell"_v, x + half, y + half, z, false);
  kfl::Value cell_size = f["cell_size"_v];
  kfl::Value height = f.get(to, "z"_v) * cell_size + f.builtin("random_range"_b, 0.001, 0.01);
  kfl::Value layer = f.get(from, "z"_v);
  for (kfl::Value c = f.get(from, "x"_v); kfl::lt(c, f.get(to, "x"_v)); ++c) {
    for (kfl::Value r = f.get(from, "y"_v); kfl::lt(r, f.get(to, "y"_v)); ++r) {
      if (kfl::truthy(f.call_on(self, "cell_is_obstacle"_v, c, r, layer, false))) {
        f.script(kfl_Script_colmesh_debug_draw_block, c * cell_size, r * cell_size, height, 0.0, 0.0, 1.0, cell_size,
                 cell_size, 1.0, hard_colour);
      } else if (kfl::truthy(f.call_on(self, "cell_is_obstacle"_v, c, r, layer, true))) {
        f.script(kfl_Script_colmesh_debug_draw_block, c * cell_size, r * cell_size, height, 0.0, 0.0, 1.0, cell_size,
                 cell_size, 1.0, soft_colour);
      }
    }
  }
  return f.ret();
}

// find_free_cell(cell, radius = 10, soft = true): the first free cell of the eight directions at
// 2, 4, ... cells away. Steps past the grid on every axis find only blocked cells, so the
// search ends there: an unbounded radius gives the same answer without running for ever.
KFL_METHOD(MPController, MPController, find_free_cell, 20) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 3);
  kfl::Value& cell = a[0];
  kfl::Value& radius = a[1];
  kfl::Value& soft = a[2];
  a.default_to(1, 10.0);
  a.default_to(2, true);
  kfl::Value c = f.get(cell, "x"_v);
  kfl::Value r = f.get(cell, "y"_v);
  kfl::Value l = f.get(cell, "z"_v);
  kfl::Value grid_size = f["grid_size"_v];
  kfl::Value farthest = f.builtin("min"_b, radius * 2.0,
                                        f.builtin("max"_b, f.builtin("abs"_b, c) + f.get(grid_size, "x"_v),
                                                  f.builtin("abs"_b, r) + f.get(grid_size, "y"_v)));
  for (kfl::Value step = 2.0; kfl::le(step, farthest); step += 2.0) {
    for (kfl::Value i = -1.0; kfl::le(i, 1.0); ++i) {
      for (kfl::Value j = -1.0; kfl::le(j, 1.0); ++j) {
        if (kfl::eq(i, 0.0) && kfl::eq(j, 0.0)) continue;
        kfl::Value column = c + step * i;
        kfl::Value row = r + step * j;
        if (!kfl::truthy(f.call_on(self, "cell_is_obstacle"_v, column, row, l, soft))) {
          return f.ret(f.make(kfl_Script_Vector3_code, column, row, l));
        }
      }
    }
  }
  return f.ret();
}

// make_path(x1, y1, z1, x2, y2, z2, handler): both ends on the start's layer, a blocked end moved
// to a free cell of the hard grids (the goal first), then the soft grid and the hard grid
// asked in turn for a route between the two cell centres
KFL_METHOD(MPController, MPController, make_path, 21) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref x1_ = a[0];
  kfl::Ref y1_ = a[1];
  kfl::Ref z1 = a[2];
  kfl::Ref x2_ = a[3];
  kfl::Ref y2_ = a[4];
  kfl::Ref handler = a[6];
  kfl::Value start = f.call_on(self, "world_position_to_cell"_v, x1_, y1_, z1, true);
  kfl::Value goal = f.call_on(self, "world_position_to_cell"_v, x2_, y2_, z1, true);
  if (kfl::truthy(f.call_on(self, "cell_is_obstacle"_v, f.get(goal, "x"_v), f.get(goal, "y"_v), f.get(goal, "z"_v), true))) {
    goal = f.call_on(self, "find_free_cell"_v, goal, 8.0, false);
    if (!kfl::truthy(f.builtin("is_struct"_b, goal))) {
      f.call_on(handler, "clear"_v);
      f.builtin("show_debug_message"_b,
                "WARN MPController.make_path: The target cell is an obstacle and no free cells could be found"_s);
      return f.ret(false);
    }
  }
  if (kfl::truthy(f.call_on(self, "cell_is_obstacle"_v, f.get(start, "x"_v), f.get(start, "y"_v), f.get(start, "z"_v), true))) {
    start = f.call_on(self, "find_free_cell"_v, start, 8.0, false);
    if (!kfl::truthy(f.builtin("is_struct"_b, start))) {
      f.call_on(handler, "clear"_v);
      f.builtin("show_debug_message"_b,
                "WARN MPController.make_path: The current cell is an obstacle and no free cells could be found"_s);
      return f.ret(false);
    }
  }
  kfl::Value cell_size = f["cell_size"_v];
  kfl::Value half = cell_size * 0.5;
  kfl::Value x1 = f.get(start, "x"_v) * cell_size + half;
  kfl::Value y1 = f.get(start, "y"_v) * cell_size + half;
  kfl::Value x2 = f.get(goal, "x"_v) * cell_size + half;
  kfl::Value y2 = f.get(goal, "y"_v) * cell_size + half;
  const int32_t layer = kfl::to_int(f.get(goal, "z"_v));  // the layer as a C++ index for the element reads
  if (kfl::truthy(f.call_on(handler, "find_path"_v, f.get_elem(self, "mp_grid_layers_soft"_v, layer), x1, y1, x2, y2))) {
    return f.ret(true);
  }
  if (kfl::truthy(f.call_on(handler, "find_path"_v, f.get_elem(self, "mp_grid_layers"_v, layer), x1, y1, x2, y2))) {
    return f.ret(true);
  }
  f.builtin("show_debug_message"_b, "WARN MPController.make_path: No path could be found between given coordinates"_s);
  return f.ret(false);
}

// find_free_room_position(height = 0, attempts = 15, soft = true): the low corner of a free cell
// near a random point of the room's middle half, at least one attempt
KFL_METHOD(MPController, MPController, find_free_room_position, 22) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 3);
  kfl::Value& height = a[0];
  kfl::Value& attempts = a[1];
  kfl::Value& soft = a[2];
  a.default_to(0, 0.0);
  a.default_to(1, 15.0);
  a.default_to(2, true);
  kfl::Value count = 0.0;
  kfl::Value cell;
  do {
    kfl::Value xx = f.game_variable("room_width"_v) * f.builtin("random_range"_b, 0.25, 0.75);
    kfl::Value yy = f.game_variable("room_height"_v) * f.builtin("random_range"_b, 0.25, 0.75);
    kfl::Value drawn = f.call_on(self, "world_position_to_cell"_v, f.builtin("round"_b, xx), f.builtin("round"_b, yy), height);
    cell = f.call_on(self, "find_free_cell"_v, drawn, 8.0, soft);
    ++count;
  } while (!kfl::truthy(f.builtin("is_struct"_b, cell)) && !kfl::ge(count, attempts));
  if (kfl::truthy(f.builtin("is_struct"_b, cell))) {
    f.call_on(cell, "multiply_real"_v, f["cell_size"_v]);
    return f.ret(cell);
  }
  f.builtin("show_debug_message"_b, "WARN MPController.find_free_room_position: Could not find a free room position after "_s +
                                              f.builtin("string"_b, attempts) + " attempts"_s);
  return f.ret();
}

// MPController(cell_size, width = room_width, height = room_height)
KFL_CONSTRUCTOR(MPController, MPController) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 3);
  kfl::Value& cell_size = a[0];
  kfl::Value& width = a[1];
  kfl::Value& height = a[2];
  a.default_to(1, [&] { return f.game_variable("room_width"_v); });
  a.default_to(2, [&] { return f.game_variable("room_height"_v); });
  f.set_prototype_to_statics();
  f.bind_methods();
  f["cell_size"_v] = cell_size;
  f["one_over_cell"_v] = 1.0 / cell_size;
  f["mp_grid_layers"_v] = f.array();
  f["mp_grid_layers_soft"_v] = f.array();
  f["grid_size"_v] =
              f.make(kfl_Script_Vector3_code, f.builtin("ceil"_b, width * f["one_over_cell"_v]),
                     f.builtin("ceil"_b, height * f["one_over_cell"_v]), 0.0);
  return f.ret();
}
