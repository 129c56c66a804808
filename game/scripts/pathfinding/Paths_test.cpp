// The grid's searches in the running game: free cells along the eight directions, route
// requests between world positions (moved ends, the soft grid then the hard one, the start's
// layer) into a real path handler and into a recording one, and random free positions.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "game/scripts/pathfinding/PathfindingTestSupport.h"

namespace Paths_test {

using containers_testing::S;
using kfl::Value;
using pathfinding_testing::Pathfinding;

using GridSearches = Pathfinding;

constexpr const char* kTargetBlocked =
    "WARN MPController.make_path: The target cell is an obstacle and no free cells could be found\n";
constexpr const char* kStartBlocked =
    "WARN MPController.make_path: The current cell is an obstacle and no free cells could be found\n";
constexpr const char* kNoPath = "WARN MPController.make_path: No path could be found between given coordinates\n";

// A recording path handler's find_path(grid, x1, y1, x2, y2): the call kept, the answer taken
// from the global t_answers (true once it is used up); and its clear().
KFL_FN(kfl_Script_t_find_path) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value call = f.array("find_path"_s, a[0], a[1], a[2], a[3], a[4]);
  f.builtin("array_push"_b, f.global("t_calls"_v), call);
  kfl::Value answers = f.global("t_answers"_v);
  if (kfl::eq(f.builtin("array_length"_b, answers), 0.0)) return f.ret(true);
  return f.ret(f.builtin("array_shift"_b, answers));
}
KFL_FN(kfl_Script_t_clear) {
  kfl::Frame f(code, self, other, result);
  f.builtin("array_push"_b, f.global("t_calls"_v), f.array("clear"_s));
  return f.ret();
}

class Searches : public Pathfinding {
 protected:
  // A controller whose layer 0 exists and is free.
  Value Free() {
    Value g = Controller();
    Quiet(g, "add_layer_if_not_exists", {0.0});
    return g;
  }
  // A recording handler that answers each find_path in turn.
  Value Recorder(const std::vector<bool>& answers) {
    Value handler = s.Builtin("json_parse", {S("{}")});
    s.SetMember(handler, "find_path", MethodOf(kfl_Script_t_find_path));
    s.SetMember(handler, "clear", MethodOf(kfl_Script_t_clear));
    Value list = s.Builtin("array_create", {0.0});
    for (bool b : answers) s.Builtin("array_push", {list, b});
    s.SetGlobal("t_answers", list);
    Record();
    return handler;
  }
  // The hard cells of the square block (c0, r0)..(c1, r1), without margins.
  void Block(const Value& g, int c0, int r0, int c1, int r1, int layer = 0) {
    for (int c = c0; c <= c1; ++c)
      for (int r = r0; r <= r1; ++r) Quiet(g, "add_obstacle_at_cell", {double(c), double(r), double(layer), false});
  }
  // What make_path logged, answered and left in the handler's path.
  struct Request {
    std::string log;
    std::string answer;
  };
  Request Make(const Value& g, std::vector<Value> args) {
    Value answer;
    const std::string log = Logged(g, "make_path", std::move(args), &answer);
    return {log, s.Show(answer)};
  }
};

TEST_F(Searches, FreeCellsAlongTheEightDirections) {
  Value g = Free();
  Quiet(g, "add_soft_obstacle_at_cell", {28.0, 8.0, 0.0});
  Quiet(g, "add_obstacle_at_cell", {48.0, 8.0, 0.0, false});
  Block(g, 38, 28, 42, 32);  // everything but the cells 4 away from (40, 30) blocked...
  for (int c : {36, 40, 44})
    for (int r : {26, 30, 34}) Quiet(g, "add_obstacle_at_cell", {double(c), double(r), 0.0, false});
  Quiet(g, "remove_obstacle_at_cell", {40.0, 34.0, 0.0});  // ...but (40, 34)
  struct Case {
    double c, r, l;
    Value radius, soft;
    const char* cell;
  };
  const Case cases[] = {
      {10, 10, 0, Value(), Value(), "(8, 8, 0)"},
      {0, 0, 0, Value(), Value(), "(0, 2, 0)"},  // negative columns and rows are outside
      {10, 10, 0, 0.0, Value(), "undefined"},
      {30, 10, 0, 1.0, Value(), "(28, 10, 0)"},  // (28, 8) is soft
      {30, 10, 0, 1.0, false, "(28, 8, 0)"},
      {50, 10, 0, 1.0, false, "(48, 10, 0)"},  // (48, 8) is hard
      {40, 30, 0, 1.0, Value(), "undefined"},  // only the eight two cells away
      {40, 30, 0, 2.0, Value(), "(40, 34, 0)"},
      {10, 10, 5, 1.0, Value(), "(8, 8, 5)"},  // a layer that does not exist is free
      {10, 10, -1, 3.0, Value(), "undefined"},
      {62, 37, 0, 1.0, Value(), "(60, 35, 0)"},
  };
  for (const Case& c : cases) {
    Value cell = V3(c.c, c.r, c.l);
    EXPECT_EQ(Comps(s.Call(g, "find_free_cell", {cell, c.radius, c.soft})), c.cell)
        << c.c << "," << c.r << "," << c.l << " radius " << s.Show(c.radius);
    EXPECT_EQ(Comps(cell), "(" + s.Show(c.c) + ", " + s.Show(c.r) + ", " + s.Show(c.l) + ")") << "the cell is left";
  }
  // An unbounded radius ends once every candidate lies outside the grid.
  Value full = Controller(160, 160);
  Quiet(full, "add_rectangle", {80.0, 80.0, 0.0, 200.0, 200.0});
  EXPECT_EQ(Comps(s.Call(full, "find_free_cell", {V3(5, 5, 0), Value(std::numeric_limits<double>::infinity())})), "undefined");
}

TEST_F(Searches, RoutesOnAFreeGridRunFromStartThroughCellCentresToGoal) {
  Value g = Free();
  Value h = s.New("PathHandler");
  Request r = Make(g, {20.0, 20.0, 0.0, 100.0, 28.0, 0.0, h});
  EXPECT_EQ(r.log, "");
  EXPECT_EQ(r.answer, "true");
  EXPECT_EQ(Points(s.Member(h, "path_ind")), "24,24 40,24 56,24 72,24 88,24 104,24");
  // Diagonal steps, pinned as the runner's search gives them (it takes a diagonal only past
  // side cells it has not reached yet).
  ASSERT_EQ(Make(g, {20.0, 20.0, 0.0, 70.0, 70.0, 0.0, h}).answer, "true");
  EXPECT_EQ(Points(s.Member(h, "path_ind")), "24,24 40,40 56,56 72,72");
  ASSERT_EQ(Make(g, {20.0, 20.0, 0.0, 70.0, 60.0, 0.0, h}).answer, "true");
  EXPECT_EQ(Points(s.Member(h, "path_ind")), "24,24 40,40 56,56 72,56");
  ASSERT_EQ(Make(g, {70.0, 60.0, 0.0, 20.0, 20.0, 0.0, h}).answer, "true");
  EXPECT_EQ(Points(s.Member(h, "path_ind")), "72,56 56,40 40,24 24,24") << "not the way there reversed";
  // Start and goal in one cell: that centre at both ends.
  Value rec = Recorder({true});
  EXPECT_EQ(Make(g, {17.0, 30.0, 0.0, 31.0, 17.0, 0.0, rec}).answer, "true");
  EXPECT_EQ(Recorded(), (std::vector<std::string>{"[find_path," + s.Show(GridOf(g, 0, true)) + ",24,24,24,24]"}));
  // Positions outside the grid are moved into it.
  rec = Recorder({true});
  Make(g, {-50.0, 5000.0, 0.0, 5000.0, -3.0, 0.0, rec});
  EXPECT_EQ(Recorded(), (std::vector<std::string>{"[find_path," + s.Show(GridOf(g, 0, true)) + ",8,600,1000,8]"}));
}

TEST_F(Searches, BlockedEndsMoveToFreeCellsOfTheHardGridsOrTheRequestFails) {
  Value g = Free();
  Block(g, 10, 2, 42, 34);  // 33 cells wide around (26, 18)
  Value h = s.New("PathHandler");
  ASSERT_EQ(Make(g, {8.0, 8.0, 0.0, 56.0, 8.0, 0.0, h}).answer, "true");
  ASSERT_EQ(s.Show(s.Member(h, "points_num")), "4");
  Request r = Make(g, {8.0, 8.0, 0.0, 26 * 16 + 8.0, 18 * 16 + 8.0, 0.0, h});
  EXPECT_EQ(r.log, kTargetBlocked);
  EXPECT_EQ(r.answer, "false");
  EXPECT_EQ(s.Show(s.Member(h, "points_num")), "0") << "the handler is cleared";
  EXPECT_EQ(s.Show(s.Member(h, "point")), "-1");
  EXPECT_EQ(Points(s.Member(h, "path_ind")), "");
  // Both ends walled in: the goal is reported.
  r = Make(g, {26 * 16.0, 18 * 16.0, 0.0, 26 * 16 + 8.0, 18 * 16 + 8.0, 0.0, h});
  EXPECT_EQ(r.log, kTargetBlocked);
  Value rec = Recorder({});
  r = Make(g, {26 * 16.0, 18 * 16.0, 0.0, 8.0, 8.0, 0.0, rec});
  EXPECT_EQ(r.log, kStartBlocked);
  EXPECT_EQ(r.answer, "false");
  EXPECT_EQ(Recorded(), (std::vector<std::string>{"[clear]"}));
  // A goal just inside the block moves to the first free cell of the hard grids, two cells
  // away: (9, 18).
  rec = Recorder({false, true});
  r = Make(g, {8.0, 8.0, 0.0, 11 * 16.0, 20 * 16.0, 0.0, rec});
  EXPECT_EQ(r.answer, "true");
  EXPECT_EQ(Recorded(), (std::vector<std::string>{"[find_path," + s.Show(GridOf(g, 0, true)) + ",8,8,152,296]",
                                                  "[find_path," + s.Show(GridOf(g, 0, false)) + ",8,8,152,296]"}));
  // No layer at all: every cell is on layer -1, which is blocked.
  rec = Recorder({});
  r = Make(Controller(), {8.0, 8.0, 0.0, 56.0, 8.0, 0.0, rec});
  EXPECT_EQ(r.log, kTargetBlocked);
  EXPECT_EQ(Recorded(), (std::vector<std::string>{"[clear]"}));
}

TEST_F(Searches, TheSoftGridFirstThenTheHardGridOnTheStartsLayer) {
  // A wall across column 20 with a gap at row 18: the margins close the gap in the soft grid.
  Value g = Free();
  for (int r = 0; r < 38; ++r)
    if (r != 18) Quiet(g, "add_obstacle_at_cell", {20.0, double(r), 0.0});
  Value h = s.New("PathHandler");
  Request r = Make(g, {8.0, 18 * 16 + 8.0, 0.0, 40 * 16 + 8.0, 18 * 16 + 8.0, 0.0, h});
  EXPECT_EQ(r.log, "");
  EXPECT_EQ(r.answer, "true");
  EXPECT_NE(Points(s.Member(h, "path_ind")).find("328,296"), std::string::npos) << "through the gap";
  // No gap: neither grid has a route; the handler keeps what its own find_path left.
  Quiet(g, "add_obstacle_at_cell", {20.0, 18.0, 0.0});
  r = Make(g, {8.0, 18 * 16 + 8.0, 0.0, 40 * 16 + 8.0, 18 * 16 + 8.0, 0.0, h});
  EXPECT_EQ(r.log, kNoPath);
  EXPECT_EQ(r.answer, "false");
  EXPECT_EQ(s.Show(s.Member(h, "points_num")), "0");
  Value rec = Recorder({false, false});
  Make(g, {8.0, 8.0, 0.0, 40 * 16 + 8.0, 8.0, 0.0, rec});
  EXPECT_EQ(Recorded(), (std::vector<std::string>{"[find_path," + s.Show(GridOf(g, 0, true)) + ",8,8,648,8]",
                                                  "[find_path," + s.Show(GridOf(g, 0, false)) + ",8,8,648,8]"}))
      << "no clear from the controller";

  // Three layers: a start at height 0 and a goal at height 40 are planned on layer 0; a start at
  // 40 on layer 2, and one above the top layer on the top layer.
  Quiet(g, "add_layer_if_not_exists", {2.0});
  for (double z : {0.0, 40.0, 100.0}) {
    rec = Recorder({true});
    Make(g, {8.0, 8.0, z, 56.0, 8.0, 40.0 - z, rec});
    EXPECT_EQ(Recorded(), (std::vector<std::string>{"[find_path," + s.Show(GridOf(g, z == 0 ? 0 : 2, true)) + ",8,8,56,8]"}))
        << z;
  }
}

TEST_F(Searches, RandomFreePositionsInTheRoomsMiddle) {
  Value g = Free();
  s.Builtin("random_set_seed", {7.0});
  for (int i = 0; i < 20; ++i) {
    Value p = s.Call(g, "find_free_room_position");
    ASSERT_EQ(p.kind(), static_cast<uint32_t>(VALUE_OBJECT));
    EXPECT_EQ(s.Show(s.Builtin("instanceof", {p})), "Vector3");
    const double x = kfl::real(s.Member(p, "x")), y = kfl::real(s.Member(p, "y"));
    EXPECT_EQ(std::fmod(x, 16), 0);
    EXPECT_EQ(std::fmod(y, 16), 0);
    EXPECT_EQ(kfl::real(s.Member(p, "z")), 0);
    // Two to sixteen cells from a point of the middle half.
    EXPECT_GE(x, 1280 * 0.25 - 16 * 17) << "the boot room's width";
    EXPECT_LE(x, 1280 * 0.75 + 16 * 16);
    EXPECT_EQ(s.Show(s.Call(g, "position_is_obstacle", {x, y, 0.0})), "false");
  }
  // No free cell: as many attempts as asked, but at least one, each two draws.
  Value full = Controller();
  Quiet(full, "add_rectangle", {500.0, 300.0, 0.0, 1100.0, 700.0});
  struct Case {
    Value attempts;
    int draws;
    const char* count;
  };
  const Case cases[] = {{0.0, 2, "0"}, {Value(), 30, "15"}, {3.0, 6, "3"}};
  for (const Case& c : cases) {
    s.Builtin("random_set_seed", {11.0});
    Value answer;
    const std::string log = Logged(full, "find_free_room_position", {0.0, c.attempts}, &answer);
    EXPECT_EQ(log, std::string("WARN MPController.find_free_room_position: Could not find a free room position after ") +
                       c.count + " attempts\n");
    EXPECT_EQ(s.Show(answer), "undefined");
    const double next = kfl::real(s.Builtin("random", {1.0}));
    s.Builtin("random_set_seed", {11.0});
    for (int i = 0; i < c.draws; ++i) s.Builtin("random_range", {0.25, 0.75});
    EXPECT_EQ(kfl::real(s.Builtin("random", {1.0})), next) << c.count << " attempts";
  }
  // The hard flag: soft margins do not count.
  Value margins = Controller(160, 160);
  for (int c = 0; c < 10; c += 3)
    for (int r = 0; r < 10; r += 3) Quiet(margins, "add_obstacle_at_cell", {double(c), double(r), 0.0});
  EXPECT_EQ(s.Show(Quiet(margins, "find_free_room_position", {0.0, 5.0})), "undefined");
  EXPECT_EQ(s.Show(s.Builtin("is_struct", {Quiet(margins, "find_free_room_position", {0.0, 5.0, false})})), "true");
}

}  // namespace Paths_test
