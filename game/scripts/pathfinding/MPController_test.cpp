// The path-finding grid in the running game: its size, conversions and layers, hard obstacles
// with their soft margins, soft-only cells, rectangles, the cell and area queries, layers made
// for every index skipped over, tilemaps, clearing and teardown, and the debug view as the blocks
// it hands the collision debug drawer.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "game/scripts/collision/DebugDrawTestSupport.h"
#include "game/scripts/pathfinding/PathfindingTestSupport.h"

namespace MPController_test {

using debug_draws::Drawer;
using kfl::Value;
using pathfinding_testing::Pathfinding;

using MPControllerGrid = Pathfinding;

constexpr const char* kLayer0 = "INFO MPController.add_layer_if_not_exists: Added new 3D grid layer with index 0\n";

TEST_F(MPControllerGrid, SizeFieldsAndConversions) {
  Value g = Controller();
  EXPECT_EQ(Comps(s.Member(g, "grid_size")), "(63, 38, 0)");  // 62.5 and 37.5 raised
  EXPECT_EQ(s.Show(s.Member(g, "cell_size")), "16");
  EXPECT_EQ(s.Show(s.Member(g, "one_over_cell")), "0.0625");
  EXPECT_EQ(s.Show(s.Member(g, "mp_grid_layers")), "[]");
  EXPECT_EQ(s.Show(s.Member(g, "mp_grid_layers_soft")), "[]");
  // Without a size: the current room's (the boot room, 1280 by 720).
  EXPECT_EQ(Comps(s.Member(s.New("MPController", {16.0}), "grid_size")), "(80, 45, 0)");
  EXPECT_EQ(Comps(s.Member(s.New("MPController", {16.0, Value(), 100.0}), "grid_size")), "(80, 7, 0)");

  struct Case {
    Value v;
    const char* cell;
  };
  const Case cells[] = {{Value(), "0"}, {-1.0, "-1"}, {15.99, "0"}, {16.0, "1"}, {2000.0, "125"}, {-16.5, "-2"}};
  for (const Case& c : cells) EXPECT_EQ(s.Show(s.Call(g, "position_to_cell", {c.v})), c.cell) << s.Show(c.v);

  // No layer yet: the limited layer is -1, and the aligned height one cell below 0.
  EXPECT_EQ(Comps(s.Call(g, "world_position_to_cell", {37.0, 70.0, 5.0})), "(2, 4, -1)");
  EXPECT_EQ(Comps(s.Call(g, "align_to_grid", {37.0, 70.0, 5.0})), "(32, 64, -16)");
  EXPECT_EQ(Logged(g, "add_layer_if_not_exists", {0.0}), kLayer0);
  EXPECT_EQ(Comps(s.Call(g, "align_to_grid", {37.0, 70.0, 5.0})), "(32, 64, 0)");
  EXPECT_EQ(Comps(s.Call(g, "align_to_grid", {37.0, 70.0, 500.0})), "(32, 64, 0)") << "every height on the one layer";
  EXPECT_EQ(Comps(s.Call(g, "world_position_to_cell", {-5.0, 10000.0, 40.0})), "(0, 37, 0)");
  EXPECT_EQ(Comps(s.Call(g, "world_position_to_cell", {-5.0, 10000.0, 40.0, false})), "(0, 37, 2)");
  EXPECT_EQ(Comps(s.Call(g, "world_position_to_cell", {5000.0, -1.0, -40.0, false})), "(62, 0, 0)");
  EXPECT_EQ(s.Show(s.Call(g, "does_layer_exist", {0.0})), "true");
  EXPECT_EQ(s.Show(s.Call(g, "does_layer_exist", {1.0})), "false");
  EXPECT_EQ(Logged(g, "add_layer_if_not_exists", {0.0}), "") << "an existing layer";
  EXPECT_EQ(s.Show(s.Call(g, "add_layer_if_not_exists", {0.0})), "false");
}

TEST_F(MPControllerGrid, ObstaclesMarkBothGridsWithASoftMarginThatRemovalLeaves) {
  Value g = Controller();
  Value answer;
  EXPECT_EQ(Logged(g, "add_obstacle_at_cell", {5.0, 5.0, 0.0}, &answer), kLayer0);
  EXPECT_EQ(s.Show(answer), "undefined");
  EXPECT_EQ(Comps(s.Member(g, "grid_size")), "(63, 38, 1)");
  EXPECT_EQ(Cells(g, 0, false, 3, 3, 7, 7), ".....|.....|..#..|.....|.....");
  EXPECT_EQ(Cells(g, 0, true, 3, 3, 7, 7), ".....|.###.|.###.|.###.|.....");
  EXPECT_EQ(s.Show(s.Call(g, "cell_is_obstacle", {6.0, 6.0, 0.0})), "true");
  EXPECT_EQ(s.Show(s.Call(g, "cell_is_obstacle", {6.0, 6.0, 0.0, false})), "false");
  EXPECT_EQ(s.Show(s.Call(g, "cell_is_obstacle", {5.0, 5.0, 0.0, false})), "true");
  EXPECT_EQ(Logged(g, "remove_obstacle_at_cell", {5.0, 5.0, 0.0}), "");
  EXPECT_EQ(Cells(g, 0, false, 3, 3, 7, 7), ".....|.....|.....|.....|.....");
  EXPECT_EQ(Cells(g, 0, true, 3, 3, 7, 7), ".....|.###.|.#.#.|.###.|.....");

  // At the corner only the three margin cells inside the grid; without the margin only the cell.
  Quiet(g, "add_obstacle_at_cell", {0.0, 0.0, 0.0});
  EXPECT_EQ(Cells(g, 0, true, 0, 0, 1, 1), "##|##");
  EXPECT_EQ(Blocked(g, 0, true), 8 + 4);
  EXPECT_EQ(Blocked(g, 0, false), 1);
  s.Call(g, "add_obstacle_at_cell", {20.0, 20.0, 0.0, false});
  EXPECT_EQ(Cells(g, 0, true, 19, 19, 21, 21), "...|.#.|...");
  EXPECT_EQ(Cells(g, 0, false, 19, 19, 21, 21), "...|.#.|...");
  // Soft only: the hard grid stays free.
  s.Call(g, "add_soft_obstacle_at_cell", {30.0, 10.0, 0.0});
  EXPECT_EQ(s.Show(s.Call(g, "cell_is_obstacle", {30.0, 10.0, 0.0})), "true");
  EXPECT_EQ(s.Show(s.Call(g, "cell_is_obstacle", {30.0, 10.0, 0.0, false})), "false");
  EXPECT_EQ(Blocked(g, 0, true), 8 + 4 + 1 + 1);
  // By position: the cell that holds it; cells outside the grid are never written.
  s.Call(g, "add_obstacle_at_position", {40.0 * 16 + 3, 30.0 * 16 + 15, 0.0});
  EXPECT_EQ(Cells(g, 0, false, 39, 29, 41, 31), "...|.#.|...");
  s.Call(g, "remove_obstacle_at_position", {40.0 * 16, 30.0 * 16, 10.0});
  EXPECT_EQ(Cells(g, 0, false, 39, 29, 41, 31), "...|...|...");
  EXPECT_EQ(Cells(g, 0, true, 39, 29, 41, 31), "###|#.#|###");
  s.Call(g, "add_obstacle_at_cell", {63.0, 5.0, 0.0, false});
  s.Call(g, "add_obstacle_at_cell", {-1.0, 5.0, 0.0, false});
  EXPECT_EQ(Blocked(g, 0, false), 2);
}

TEST_F(MPControllerGrid, RectanglesAndTheirGrownSoftRectangle) {
  Value g = Controller();
  EXPECT_EQ(Logged(g, "add_rectangle", {100.0, 100.0, 0.0, 32.0, 32.0}), kLayer0);
  EXPECT_EQ(Cells(g, 0, false, 3, 3, 9, 9), ".......|.......|..###..|..###..|..###..|.......|.......");
  EXPECT_EQ(Cells(g, 0, true, 3, 3, 9, 9), ".......|.#####.|.#####.|.#####.|.#####.|.#####.|.......");
  // On the layer of its height; clipped at the grid's edge.
  Quiet(g, "add_rectangle", {0.0, 0.0, 40.0, 20.0, 20.0});
  EXPECT_EQ(Cells(g, 2, false, 0, 0, 1, 1), "#.|..");
  EXPECT_EQ(Cells(g, 2, true, 0, 0, 2, 2), "##.|##.|...");
}

TEST_F(MPControllerGrid, CellAndAreaQueries) {
  Value g = Controller();
  Quiet(g, "add_obstacle_at_cell", {10.0, 10.0, 0.0});
  struct Case {
    std::vector<Value> args;
    const char* blocked;
  };
  const Case cells[] = {
      {{-1.0, 0.0, 0.0}, "true"},  {{0.0, -1.0, 0.0}, "true"},         {{63.0, 0.0, 0.0}, "true"},
      {{0.0, 38.0, 0.0}, "true"},  {{0.0, 0.0, -1.0}, "true"},         {{0.0, 0.0, 3.0}, "false"},
      {{0.0, 0.0, 0.0}, "false"},  {{62.0, 37.0, 0.0}, "false"},       {{11.0, 11.0, 0.0}, "true"},
      {{11.0, 11.0, 0.0, false}, "false"}, {{11.0, 11.0, 0.0, Value()}, "true"}, {{10.0, 10.0, 0.0, false}, "true"},
  };
  for (const Case& c : cells) {
    std::string what;
    for (const Value& v : c.args) what += s.Show(v) + " ";
    EXPECT_EQ(s.Show(s.Call(g, "cell_is_obstacle", c.args)), c.blocked) << what;
  }
  const Case positions[] = {
      {{-0.5, 100.0, 0.0}, "true"},     {{100.0, 100.0, -0.5}, "true"},        {{100.0, 100.0, 1000.0}, "false"},
      {{10.0 * 16, 10.0 * 16 + 15, 15.0}, "true"}, {{11.0 * 16, 11.0 * 16, 0.0, false}, "false"}, {{1008.0, 10.0, 0.0}, "true"},
  };
  for (const Case& c : positions) EXPECT_EQ(s.Show(s.Call(g, "position_is_obstacle", c.args)), c.blocked);
  // A rectangle looks at its four corner cells only: (8, 8)..(12, 12) around the blocked middle.
  Value g2 = Controller();
  Quiet(g2, "add_obstacle_at_cell", {10.0, 10.0, 0.0, false});
  EXPECT_EQ(s.Show(s.Call(g2, "rectangle_is_obstacle", {168.0, 168.0, 0.0, 64.0, 64.0})), "false");
  EXPECT_EQ(s.Show(s.Call(g2, "rectangle_is_obstacle", {168.0 - 32, 168.0 - 32, 0.0, 64.0, 64.0})), "true") << "(12, 12)";
  EXPECT_EQ(s.Show(s.Call(g2, "rectangle_is_obstacle", {168.0 + 32, 168.0 - 32, 0.0, 64.0, 64.0})), "true") << "(8, 12)";
  EXPECT_EQ(s.Show(s.Call(g2, "rectangle_is_obstacle", {8.0, 8.0, 0.0, 32.0, 32.0})), "true") << "a corner outside";
}

// A layer skipped over gets grids of its own: nothing marked on one layer reaches another.
TEST_F(MPControllerGrid, EveryLayerUpToTheOneAskedForHasGridsOfItsOwn) {
  Value g = Controller();
  EXPECT_EQ(Logged(g, "add_obstacle_at_position", {80.0, 80.0, 48.0}),
            std::string(kLayer0) +
                "INFO MPController.add_layer_if_not_exists: Added new 3D grid layer with index 1\n"
                "INFO MPController.add_layer_if_not_exists: Added new 3D grid layer with index 2\n"
                "INFO MPController.add_layer_if_not_exists: Added new 3D grid layer with index 3\n");
  EXPECT_EQ(Logged(g, "add_obstacle_at_position", {320.0, 320.0, 0.0}), "");
  EXPECT_EQ(Comps(s.Member(g, "grid_size")), "(63, 38, 4)");
  std::set<double> ids;
  for (int layer = 0; layer < 4; ++layer)
    for (bool soft : {false, true}) ids.insert(kfl::real(GridOf(g, layer, soft)));
  EXPECT_EQ(ids.size(), 8u);
  EXPECT_EQ(Blocked(g, 3, false), 1);
  EXPECT_EQ(Blocked(g, 3, true), 9);
  EXPECT_EQ(Blocked(g, 0, false), 1);
  EXPECT_EQ(Blocked(g, 0, true), 9);
  for (int layer : {1, 2}) EXPECT_EQ(Blocked(g, layer, true), 0) << layer;
  EXPECT_EQ(s.Show(s.Call(g, "cell_is_obstacle", {4.0, 4.0, 0.0})), "false") << "layer 3's margin";
  EXPECT_EQ(s.Show(s.Call(g, "cell_is_obstacle", {4.0, 4.0, 3.0})), "true");

  // Removing from a layer that does not exist changes nothing.
  EXPECT_EQ(Logged(g, "remove_obstacle_at_cell", {5.0, 5.0, 4.0}),
            "WARN MPController.remove_obstacle_at_cell: Given z layer does not exist\n");
  EXPECT_EQ(Logged(g, "remove_obstacle_at_position", {80.0, 80.0, 70.0}),
            "WARN MPController.remove_obstacle_at_cell: Given z layer does not exist\n");
  EXPECT_EQ(Comps(s.Member(g, "grid_size")), "(63, 38, 4)");
  EXPECT_EQ(Blocked(g, 3, false), 1);
}

TEST_F(MPControllerGrid, TilemapsBecomeObstacles) {
  s.Builtin("layer_create", {0.0, containers_testing::S("t_walls")});
  const Value tilemap = s.Builtin("layer_tilemap_create", {containers_testing::S("t_walls"), 0.0, 0.0, 0.0, 4.0, 3.0});
  s.Builtin("tilemap_set", {tilemap, 1.0, 2.0, 1.0});
  s.Builtin("tilemap_set", {tilemap, 3.0, 0.0, 2.0});
  Value g = Controller();
  Value answer;
  EXPECT_EQ(Logged(g, "add_tiles", {containers_testing::S("t_walls"), containers_testing::S("t_walls")}, &answer),
            std::string(kLayer0) + "INFO MPController.add_layer_if_not_exists: Added new 3D grid layer with index 1\n");
  EXPECT_EQ(answer.raw()->m_pObj, g.raw()->m_pObj) << "returns the controller";
  for (int layer : {0, 1}) {
    EXPECT_EQ(Cells(g, layer, false, 0, 0, 3, 3), "....|..#.|#...|....") << layer;
    EXPECT_EQ(Cells(g, layer, true, 0, 0, 3, 3), ".###|####|####|##..") << layer;
  }
  // Again: each layer starts afresh from its tilemap.
  Quiet(g, "add_obstacle_at_cell", {30.0, 30.0, 0.0});
  Quiet(g, "add_tiles", {containers_testing::S("t_walls")});
  EXPECT_EQ(Blocked(g, 0, false), 2);
  EXPECT_EQ(Blocked(g, 1, false), 2) << "only the named layers";
  // Every existing layer at once, by layer name or id.
  Value all = Controller();
  Quiet(all, "add_layer_if_not_exists", {2.0});
  s.Call(all, "add_tiles_all_layers", {containers_testing::S("t_walls")});
  for (int layer : {0, 1, 2}) EXPECT_EQ(Cells(all, layer, false, 0, 0, 3, 3), "....|..#.|#...|....") << layer;
  Value byId = Controller();
  Quiet(byId, "add_layer_if_not_exists", {0.0});
  s.Call(byId, "add_tiles_all_layers", {s.Builtin("layer_get_id", {containers_testing::S("t_walls")})});
  EXPECT_EQ(Blocked(byId, 0, false), 2);
  // A layer without a tilemap adds nothing.
  s.Builtin("layer_create", {0.0, containers_testing::S("t_empty")});
  Value none = Controller();
  Quiet(none, "add_tiles", {containers_testing::S("t_empty")});
  EXPECT_EQ(Blocked(none, 0, true), 0);
}

TEST_F(MPControllerGrid, ClearKeepsTheLayersAndCleanupDestroysEveryGrid) {
  Value g = Controller();
  Quiet(g, "add_obstacle_at_cell", {5.0, 5.0, 1.0});
  Quiet(g, "add_obstacle_at_cell", {7.0, 7.0, 0.0});
  const std::string ids = s.Show(s.Member(g, "mp_grid_layers")) + s.Show(s.Member(g, "mp_grid_layers_soft"));
  s.Call(g, "clear");
  EXPECT_EQ(s.Show(s.Member(g, "mp_grid_layers")) + s.Show(s.Member(g, "mp_grid_layers_soft")), ids);
  for (int layer : {0, 1})
    for (bool soft : {false, true}) EXPECT_EQ(Blocked(g, layer, soft), 0);
  EXPECT_EQ(Comps(s.Member(g, "grid_size")), "(63, 38, 2)");

  std::set<double> own;
  for (int layer : {0, 1})
    for (bool soft : {false, true}) own.insert(kfl::real(GridOf(g, layer, soft)));
  s.Call(g, "cleanup");
  EXPECT_EQ(s.Show(s.Member(g, "mp_grid_layers")), "[]");
  EXPECT_EQ(s.Show(s.Member(g, "mp_grid_layers_soft")), "[]");
  EXPECT_EQ(Comps(s.Member(g, "grid_size")), "(63, 38, 2)") << "left as it was";
  // The runner gives freed slots to new grids first: all four slots are free again.
  std::set<double> reused;
  for (int i = 0; i < 4; ++i) reused.insert(kfl::real(s.Builtin("mp_grid_create", {0.0, 0.0, 4.0, 4.0, 16.0, 16.0})));
  EXPECT_EQ(reused, own);
  for (double id : reused) s.Builtin("mp_grid_destroy", {id});
}

// scr_align_to_grid through the real controller in the global mp_controller.
TEST_F(MPControllerGrid, InstancesSnapThroughTheGlobalController) {
  Value g = Controller();
  Quiet(g, "add_layer_if_not_exists", {1.0});
  s.SetGlobal("mp_controller", g);
  const Value object = s.Builtin("asset_get_index", {containers_testing::S("obj_moveable")});
  const Value inst = s.Builtin("instance_create_depth", {37.0, 70.0, 0.0, object});
  s.Builtin("variable_instance_set", {inst, containers_testing::S("z"), 100.0});
  run.game.Call("kfl_Script_scr_align_to_grid", {}, s.Builtin("@@GetInstance@@", {inst}).raw()->m_pObj);
  std::string at;
  for (const char* axis : {"x", "y", "z"})
    at += s.Show(s.Builtin("variable_instance_get", {inst, containers_testing::S(axis)})) + " ";
  EXPECT_EQ(at, "32 64 16 ") << "the top layer's height";
  s.Builtin("instance_destroy", {inst});
}

// The cells a debug view drew, in its order: "(column,row)colour " for each block, from its
// world matrix's place (cells of 16) and its colour.
std::string DrawnCells(const debug_draws::DebugDraws& d) {
  std::string out;
  for (const debug_draws::Submit& b : d.Submits()) {
    if (b.world.size() < 16) return out + "(no world matrix)";
    out += "(" + std::to_string(std::lround(b.world[12] / 16)) + "," + std::to_string(std::lround(b.world[13] / 16)) + ")" +
           std::to_string(debug_draws::Colour(b)) + " ";
  }
  return out;
}

// An obstacle at (2, 2) with its margin and a soft-only cell at (6, 5), seen around (64, 64):
// the 8 by 8 cells from (0, 0), column by column, hard red, soft yellow, free cells not drawn;
// each block colmesh_debug_draw_block's at its cell's corner.
TEST_F(MPControllerGrid, HardCellsRedSoftCellsYellowOverEightByEightCells) {
  Value g = Controller();
  Quiet(g, "add_obstacle_at_cell", {2.0, 2.0, 0.0});
  Quiet(g, "add_soft_obstacle_at_cell", {6.0, 5.0, 0.0});
  Quiet(g, "add_obstacle_at_cell", {8.0, 3.0, 0.0, false});  // outside the view
  std::string log;
  double z = 0;
  {
    debug_draws::DebugDraws d;
    s.Call(g, "draw_debug", {64.0, 64.0, 0.0});
    EXPECT_EQ(DrawnCells(d),
              "(1,1)65535 (1,2)65535 (1,3)65535 (2,1)65535 (2,2)255 (2,3)65535 (3,1)65535 (3,2)65535 (3,3)65535 "
              "(6,5)65535 ");
    ASSERT_FALSE(d.Submits().empty());
    z = d.Submits()[0].world[14];  // a little above the layer
    log = d.Take();
  }
  EXPECT_GE(z, 0.001);
  EXPECT_LE(z, 0.01);
  const std::string first = Drawer("colmesh_debug_draw_block", {16.0, 16.0, z, 0.0, 0.0, 1.0, 16.0, 16.0, 1.0, 65535.0});
  EXPECT_EQ(log.substr(0, first.size()), first) << "the block, its axis, sizes and colour";
  // Other colours and a smaller area; a view on a layer above draws at that layer's height.
  {
    debug_draws::DebugDraws d;
    s.Call(g, "draw_debug", {40.0, 40.0, 0.0, 16711680.0, 65280.0, 32.0});
    EXPECT_EQ(DrawnCells(d), "(1,1)65280 (1,2)65280 (2,1)65280 (2,2)16711680 ");
  }
  Quiet(g, "add_obstacle_at_cell", {2.0, 2.0, 1.0});
  debug_draws::DebugDraws d;
  s.Call(g, "draw_debug", {64.0, 64.0, 20.0});
  ASSERT_EQ(d.Submits().size(), 9u);
  EXPECT_GE(d.Submits()[0].world[14], 16.001);
}

}  // namespace MPController_test
