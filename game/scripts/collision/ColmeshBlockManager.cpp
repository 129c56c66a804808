// The script file "ColmeshBlockManager": the level's building blocks put into the room's
// collision world on a grid of `grid_size` cells. A block's type picks a model file, an
// axis-aligned cube or an oriented box, with its rotation, its size in the cell and its shift
// inside the cell.
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_scr_matrix_build);
KFL_DECLARE(kfl_Script_ColmeshCube);
KFL_DECLARE(kfl_Script_ColmeshBlock);

KFL_FILE(ColmeshBlockManager)

// The shapes of the block types: a model file, the cube or the box.
enum ColmeshBlockManager_Kind { ColmeshBlockManager_Wedge, ColmeshBlockManager_WedgeFlat, ColmeshBlockManager_Cube, ColmeshBlockManager_Box };

// One case of the type switches: rotation, size factors, the shifts in quarter cells.
struct ColmeshBlockManager_Type {
  double code;
  ColmeshBlockManager_Kind kind;
  double rot[3], size[3];
  int xshift, yshift;
};
static constexpr ColmeshBlockManager_Type kColmeshBlockManager_types[] = {
    {1, ColmeshBlockManager_Wedge, {180, 90, -90}, {1, 1, 1}, 0, 0},        {2, ColmeshBlockManager_Wedge, {0, 90, -90}, {1, 1, 1}, 0, 0},
    {3, ColmeshBlockManager_WedgeFlat, {180, 90, -90}, {1, 1, 1}, 0, 0},    {4, ColmeshBlockManager_WedgeFlat, {0, 90, -90}, {1, 1, 1}, 0, 0},
    {5, ColmeshBlockManager_WedgeFlat, {180, 90, -90}, {1, 1, 1}, 0, 0},    {6, ColmeshBlockManager_WedgeFlat, {0, 90, -90}, {1, 1, 1}, 0, 0},
    {7, ColmeshBlockManager_Box, {0, 0, 0}, {0.25, 0.5, 0.5}, 0, 0},        {8, ColmeshBlockManager_Wedge, {180, 180, 0}, {1, 1, 1}, 0, 0},
    {9, ColmeshBlockManager_Cube, {0, 0, 0}, {1, 1, 1}, 0, 0},              {10, ColmeshBlockManager_Wedge, {180, -90, -90}, {1, 1, 1}, 0, 0},
    {11, ColmeshBlockManager_Wedge, {180, 90, 90}, {1, 1, 1}, 0, 0},        {12, ColmeshBlockManager_WedgeFlat, {180, -90, -90}, {1, 1, 1}, 0, 0},
    {13, ColmeshBlockManager_WedgeFlat, {180, 90, 90}, {1, 1, 1}, 0, 0},    {14, ColmeshBlockManager_WedgeFlat, {180, -90, -90}, {1, 1, 1}, 0, 0},
    {15, ColmeshBlockManager_WedgeFlat, {180, 90, 90}, {1, 1, 1}, 0, 0},    {16, ColmeshBlockManager_Box, {0, 0, 0}, {0.5, 0.25, 0.5}, 0, 0},
    {17, ColmeshBlockManager_Wedge, {0, 0, 90}, {1, 1, 1}, 0, 0},           {18, ColmeshBlockManager_Wedge, {180, 90, -90}, {1, 0.5, 1}, 0, 1},
    {19, ColmeshBlockManager_Wedge, {0, 90, -90}, {1, 0.5, 1}, 0, 1},       {20, ColmeshBlockManager_Wedge, {180, 90, -90}, {0.5, 1, 1}, 1, 0},
    {21, ColmeshBlockManager_Wedge, {0, 90, -90}, {0.5, 1, 1}, -1, 0},      {22, ColmeshBlockManager_Wedge, {180, 90, -90}, {0.5, 0.5, 1}, 1, 1},
    {23, ColmeshBlockManager_Wedge, {0, 90, -90}, {0.5, 0.5, 1}, -1, 1},    {24, ColmeshBlockManager_Box, {0, 0, 0}, {0.5, 0.25, 0.5}, 0, 1},
    {25, ColmeshBlockManager_Box, {0, 0, 0}, {0.5, 0.25, 0.5}, 0, -1},      {26, ColmeshBlockManager_Wedge, {0, 0, -90}, {1, 1, 1}, 0, 0},
    {27, ColmeshBlockManager_Wedge, {180, -90, -90}, {1, 0.5, 1}, 0, -1},   {28, ColmeshBlockManager_Wedge, {180, 90, 90}, {1, 0.5, 1}, 0, -1},
    {29, ColmeshBlockManager_Wedge, {180, -90, -90}, {0.5, 1, 1}, 1, 0},    {30, ColmeshBlockManager_Wedge, {180, 90, 90}, {0.5, 1, 1}, -1, 0},
    {31, ColmeshBlockManager_Wedge, {180, -90, -90}, {0.5, 0.5, 1}, 1, -1}, {32, ColmeshBlockManager_Wedge, {180, 90, 90}, {0.5, 0.5, 1}, -1, -1},
    {33, ColmeshBlockManager_Box, {0, 0, 0}, {0.25, 0.5, 0.5}, 1, 0},       {34, ColmeshBlockManager_Box, {0, 0, 0}, {0.25, 0.5, 0.5}, -1, 0},
    {35, ColmeshBlockManager_Wedge, {0, 0, 0}, {1, 1, 1}, 0, 0},
};

// The first case equal to the type by the scripts' equality, or none.
// Serves: ColmeshBlockManager.add_colmesh_block.
static const ColmeshBlockManager_Type* ColmeshBlockManager_case(kfl::Ref type) {
  for (const ColmeshBlockManager_Type& t : kColmeshBlockManager_types)
    if (kfl::eq(type, t.code)) return &t;
  return nullptr;
}

// snap(v) = floor(v / grid_size) * grid_size: the lower edge of the cell holding v.
// Serves: ColmeshBlockManager.add_colmesh_plane, ColmeshBlockManager.add_colmesh_block.
static kfl::Value ColmeshBlockManager_snap(kfl::Frame& f, kfl::Ref v, int32_t line = __builtin_LINE()) {
  const kfl::Value g = f[kfl::VarAt("grid_size"_v, line)];
  return f.builtin(kfl::FnAt("floor"_b, line), v / g) * g;
}

// add_colmesh_plane(colmesh, x, y, z, xscale, yscale, snap = true): the plane model at the
// position, scaled in x and y; snapping takes the sizes to the grid too
KFL_METHOD(ColmeshBlockManager, ColmeshBlockManager, add_colmesh_plane, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 7);
  kfl::Value& colmesh = a[0];
  kfl::Value& x = a[1];
  kfl::Value& y = a[2];
  kfl::Value& z = a[3];
  kfl::Value& xscale = a[4];
  kfl::Value& yscale = a[5];
  kfl::Value& snap = a[6];
  a.default_to(6, true);
  if (kfl::truthy(snap)) {
    for (int i = 1; i <= 5; ++i) {  // C++ numbers: collision is the hot path
      a[i] = ColmeshBlockManager_snap(f, a[i]);
    }
  }
  f.call_on(colmesh, "add_mesh"_v, "plane.obj"_s, f.script(kfl_Script_scr_matrix_build, x, y, z, 0.0, 0.0, 0.0, xscale, yscale, 1.0));
  return f.ret();
}

// add_colmesh_block(colmesh, block_type, x, y, z): by type a model, a cube or a box, set a
// quarter cell past the cell's lower x and y edges and half a cell above its lower z edge
KFL_METHOD(ColmeshBlockManager, ColmeshBlockManager, add_colmesh_block, 2) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref colmesh = a[0];
  kfl::Ref block_type = a[1];
  kfl::Ref x = a[2];
  kfl::Ref y = a[3];
  kfl::Ref z = a[4];
  kfl::Value bx = ColmeshBlockManager_snap(f, x) + f["h_grid_size"_v] * 0.5;
  kfl::Value by = ColmeshBlockManager_snap(f, y) + f["h_grid_size"_v] * 0.5;
  const kfl::Value bz = ColmeshBlockManager_snap(f, z) + f["h_grid_size"_v];
  kfl::Value sx = f["grid_size"_v], sy = f["grid_size"_v], sz = f["grid_size"_v];
  kfl::Value rot = f.builtin("array_create"_b, 3.0, 0.0);
  const ColmeshBlockManager_Type* t = ColmeshBlockManager_case(block_type);
  if (t) {
    rot = f.array(t->rot[0], t->rot[1], t->rot[2]);
    sx *= t->size[0];
    sy *= t->size[1];
    sz *= t->size[2];
    if (t->yshift > 0) by += f["h_grid_size"_v] * 0.5;
    if (t->yshift < 0) by -= f["h_grid_size"_v] * 0.5;
    if (t->xshift > 0) bx += f["h_grid_size"_v] * 0.5;
    if (t->xshift < 0) bx -= f["h_grid_size"_v] * 0.5;
  }
  kfl::Value shape;
  if (t && t->kind == ColmeshBlockManager_Wedge) shape = "wedge.obj"_s;
  if (t && t->kind == ColmeshBlockManager_WedgeFlat) shape = "wedge-flat.obj"_s;
  if (t && t->kind == ColmeshBlockManager_Cube) shape = f.make(kfl_Script_ColmeshCube_code, bx, by, bz, sx, sy, sz);
  if (t && t->kind == ColmeshBlockManager_Box) {
    shape = f.make(kfl_Script_ColmeshBlock_code,
                         f.builtin("matrix_build"_b, bx, by, bz, kfl::at(rot, 0), kfl::at(rot, 1), kfl::at(rot, 2), sx, sy, sz));
  }
  if (kfl::truthy(f.builtin("is_string"_b, shape))) {
    f.call_on(colmesh, "add_mesh"_v, shape,
                    f.builtin("matrix_build"_b, bx, by, bz, kfl::at(rot, 0), kfl::at(rot, 1), kfl::at(rot, 2), sx, sy, sz));
  } else if (kfl::truthy(f.builtin("is_struct"_b, shape))) {
    f.call_on(colmesh, "add_shape"_v, shape);
  }
  return f.ret();
}

// ColmeshBlockManager(grid_size = 16): the cell size and the room's whole cells
KFL_CONSTRUCTOR(ColmeshBlockManager, ColmeshBlockManager) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 1);
  a.default_to(0, 16.0);
  f.set_prototype_to_statics();
  f.bind_methods();
  f["grid_size"_v] = a[0];
  f["h_grid_size"_v] = f["grid_size"_v] * 0.5;
  f["room_grid_w"_v] = f.builtin("floor"_b, f.game_variable("room_width"_v) / f["grid_size"_v]);
  f["room_grid_h"_v] = f.builtin("floor"_b, f.game_variable("room_height"_v) / f["grid_size"_v]);
  return f.ret();
}
