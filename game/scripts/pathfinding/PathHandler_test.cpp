// The path handler in the running game over real grid searches and engine paths: its states,
// distances and advances, clear, reverse, teardown, the debug text and drawing; and the nearest
// place of a path to a position.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "game/scripts/collision/DebugDrawTestSupport.h"
#include "game/scripts/pathfinding/PathfindingTestSupport.h"

namespace PathHandler_test {

using containers_testing::S;
using debug_draws::Drawer;
using debug_draws::Drawn;
using kfl::Value;
using pathfinding_testing::Pathfinding;

// Shared base for the handler tests: it supplies an obstacle-free grid and one string that holds
// the handler's whole progress, so a single comparison catches any field that moved when it should
// not have.
class Handler : public Pathfinding {
 protected:
  // A free grid of 20 by 10 cells of 16.
  Value FreeGrid() {
    // 320 by 160 at 16 a cell gives the 20 by 10 cells. A new controller has no layers, so one
    // must be added before there is a grid to hand out.
    Value g = Controller(320, 160);
    Quiet(g, "add_layer_if_not_exists", {0.0});
    return GridOf(g, 0, false);
  }
  // The state as "point/points_num position available on complete".
  std::string State(const Value& h) {
    // Reads like "1/4 (40, 24) true true false": heading for index 1 of 4 points, a route exists,
    // it is under way and not finished. Indices count from 0, so the last point of that route is
    // 3.
    return s.Show(s.Member(h, "point")) + "/" + s.Show(s.Member(h, "points_num")) + " " +
           Comps(s.Member(h, "point_position")) + " " + s.Show(s.Call(h, "is_path_available")) + " " +
           s.Show(s.Call(h, "is_on_path")) + " " + s.Show(s.Call(h, "is_complete"));
  }
};

TEST_F(Handler, MadeWithoutARouteOverAPathOfItsOwn) {
  Value h = s.New("PathHandler");
  EXPECT_EQ(State(h), "-1/0 (0, 0) false false false");
  EXPECT_EQ(s.Show(s.Member(h, "allowdiag")), "true");
  // The path belongs to the handler and exists from construction, before any search; the engine's
  // readers confirm the defaults: kind 0 (straight lines) and precision 1.
  const Value path = s.Member(h, "path_ind");
  EXPECT_EQ(s.Show(s.Builtin("path_exists", {path})), "1");
  EXPECT_EQ(s.Show(s.Builtin("path_get_kind", {path})), "0");
  EXPECT_EQ(s.Show(s.Builtin("path_get_precision", {path})), "1");
  EXPECT_EQ(s.Show(s.Builtin("instanceof", {s.Member(h, "point_position")})), "Vector2");
  Value other = s.New("PathHandler", {false, 1.0, 4.0});
  EXPECT_EQ(s.Show(s.Member(other, "allowdiag")), "false");
  EXPECT_NE(s.Show(s.Member(other, "path_ind")), s.Show(path)) << "one path each";
  EXPECT_EQ(s.Show(s.Builtin("path_get_kind", {s.Member(other, "path_ind")})), "1");
  EXPECT_EQ(s.Show(s.Builtin("path_get_precision", {s.Member(other, "path_ind")})), "4");
  // Passing undefined explicitly must give the same default as leaving the argument out.
  Value undefinedArgs = s.New("PathHandler", {Value(), Value(), Value()});
  EXPECT_EQ(s.Show(s.Member(undefinedArgs, "allowdiag")), "true");
  // Without a route nothing advances and nothing is near.
  EXPECT_EQ(s.Show(s.Call(h, "increment_point")), "false");
  // The huge threshold shows that the missing route refuses the advance, not the distance.
  EXPECT_EQ(s.Show(s.Call(h, "increment_point_if_close", {0.0, 0.0, 1e9})), "false");
  // With no next point the distance is infinite, so no finite threshold can be met. The last-point
  // distance is 0 and the path distance -1 in the same state.
  EXPECT_EQ(s.Show(s.Call(h, "distance_to_next_point", {0.0, 0.0})), s.Show(std::numeric_limits<double>::infinity()));
  EXPECT_EQ(s.Show(s.Call(h, "distance_to_last_point", {0.0, 0.0})), "0");
  EXPECT_EQ(s.Show(s.Call(h, "distance_to_path", {0.0, 0.0})), "-1");
  EXPECT_EQ(s.Show(s.Call(h, "get_debug_text")), "\nNum points path: 0\nCurr point: -1");
}

// A new route starts at index 1, because index 0 is where the search began. With two points, index
// 1 is also the last, so the route is available and complete but never on path.
TEST_F(Handler, ATwoPointRouteIsCompleteAtOnce) {
  const Value grid = FreeGrid();
  struct Case {
    std::vector<double> ends;
    Value allowdiag;
  };
  // From (24, 24) in cell (1, 1): an end in the same cell (30 and 20 both divide down to 1), the
  // cell to the right, and the diagonal cell, which takes one step only because diagonals are
  // allowed by default.
  const Case cases[] = {{{24, 24, 30, 20}, Value()}, {{24, 24, 40, 24}, Value()}, {{24, 24, 40, 40}, Value()}};
  for (const Case& c : cases) {
    Value h = s.New("PathHandler", {c.allowdiag});
    std::vector<Value> args = {grid};
    for (double d : c.ends) args.emplace_back(d);
    EXPECT_EQ(s.Show(s.Call(h, "find_path", args)), "true");
    const std::string where = Points(s.Member(h, "path_ind"));
    EXPECT_EQ(State(h), "1/2 (" + s.Show(c.ends[2]) + ", " + s.Show(c.ends[3]) + ") true false true") << where;
    // The three distances answer as they do without a route, although one is available; only the
    // state tells the two situations apart.
    EXPECT_EQ(s.Show(s.Call(h, "distance_to_next_point", {0.0, 0.0})), s.Show(std::numeric_limits<double>::infinity()));
    EXPECT_EQ(s.Show(s.Call(h, "distance_to_last_point", {0.0, 0.0})), "0");
    EXPECT_EQ(s.Show(s.Call(h, "distance_to_path", {0.0, 0.0})), "-1");
    EXPECT_EQ(s.Show(s.Call(h, "increment_point")), "false");
    // Standing exactly on the target still advances nothing, since no point follows it.
    EXPECT_EQ(s.Show(s.Call(h, "increment_point_if_close", {c.ends[2], c.ends[3]})), "false");
    EXPECT_EQ(s.Show(s.Member(h, "point")), "1");
  }
  // Without diagonals the diagonal neighbour is three points away.
  Value straight = s.New("PathHandler", {false});
  // The route has to pass through one of the two cells that share a side with both ends, which
  // adds the third point.
  s.Call(straight, "find_path", {grid, 24.0, 24.0, 40.0, 40.0});
  EXPECT_EQ(s.Show(s.Member(straight, "points_num")), "3");
}

TEST_F(Handler, LongerRoutesStartAtPointOneAndAdvanceOneStepAtATime) {
  const Value grid = FreeGrid();
  Value h = s.New("PathHandler");
  // Fractions of the ends are dropped toward zero.
  EXPECT_EQ(s.Show(s.Call(h, "find_path", {grid, 24.7, 24.2, 72.9, 24.5})), "true");
  EXPECT_EQ(Points(s.Member(h, "path_ind")), "24,24 40,24 56,24 72,24");
  EXPECT_EQ(State(h), "1/4 (40, 24) true true false");
  // Measured to the current target: (40, 30) to (40, 24) is 6. The next line measures to the
  // route's end instead: (72, 32) to (72, 24) is 8.
  EXPECT_EQ(s.Show(s.Call(h, "distance_to_next_point", {40.0, 30.0})), "6");
  EXPECT_EQ(s.Show(s.Call(h, "distance_to_last_point", {72.0, 32.0})), "8");
  // (30, 20) falls on (30, 24), between points 0 and 1, which gives 4.
  EXPECT_EQ(s.Show(s.Call(h, "distance_to_path", {30.0, 20.0})), "4") << "the part already passed counts";
  // The threshold is inclusive; the default is 10.
  EXPECT_EQ(s.Show(s.Call(h, "increment_point_if_close", {40.0, 34.5})), "false");
  EXPECT_EQ(s.Show(s.Call(h, "increment_point_if_close", {40.0, 34.0})), "true");
  EXPECT_EQ(State(h), "2/4 (56, 24) true true false");
  EXPECT_EQ(s.Show(s.Call(h, "increment_point_if_close", {56.0, 27.0, 3.0})), "true");
  EXPECT_EQ(State(h), "3/4 (72, 24) true false true");
  EXPECT_EQ(s.Show(s.Call(h, "increment_point_if_close", {72.0, 24.0})), "false") << "never past the last point";
  EXPECT_EQ(s.Show(s.Call(h, "increment_point")), "false");
  EXPECT_EQ(State(h), "3/4 (72, 24) true false true");
  EXPECT_EQ(s.Show(s.Call(h, "get_debug_text")), "\nNum points path: 4\nCurr point: 3");

  // The target handed out is a copy.
  Value target = s.Call(h, "get_point_position");
  // Changing the returned vector must not redirect the handler, whose own target is compared next.
  s.Call(target, "set_components", {1.0, 2.0});
  EXPECT_EQ(Comps(s.Member(h, "point_position")), "(72, 24)");
  // clear keeps the last target; a failed search clears too.
  s.Call(h, "clear");
  EXPECT_EQ(State(h), "-1/0 (72, 24) false false false");
  EXPECT_EQ(Points(s.Member(h, "path_ind")), "");
  EXPECT_EQ(Comps(s.Call(h, "get_point_position")), "(72, 24)");
  // This search succeeds and moves the target to (40, 24). The failing one after it aims at x
  // 9999, far outside the 320 wide grid, and leaves that target in place while the route is
  // dropped.
  s.Call(h, "find_path", {grid, 24.0, 24.0, 72.0, 24.0});
  EXPECT_EQ(s.Show(s.Call(h, "find_path", {grid, 24.0, 24.0, 9999.0, 24.0})), "false");
  EXPECT_EQ(State(h), "-1/0 (40, 24) false false false");
}

TEST_F(Handler, ReverseKeepsThePointAndItsPosition) {
  const Value grid = FreeGrid();
  Value h = s.New("PathHandler");
  // Five points, so after one advance the handler is at index 2, the middle. Reversing maps index
  // i to 4 - i, and 2 is the one index that keeps both its number and its place.
  s.Call(h, "find_path", {grid, 24.0, 24.0, 88.0, 24.0});
  s.Call(h, "increment_point");
  EXPECT_EQ(State(h), "2/5 (56, 24) true true false");
  s.Call(h, "reverse");
  EXPECT_EQ(Points(s.Member(h, "path_ind")), "88,24 72,24 56,24 40,24 24,24");
  EXPECT_EQ(State(h), "2/5 (56, 24) true true false");
  s.Call(h, "increment_point");
  EXPECT_EQ(State(h), "3/5 (40, 24) true true false") << "index 3 of the reversed order";
  // The last point is now the old start (24, 24), so (24, 30) is 6 away.
  EXPECT_EQ(s.Show(s.Call(h, "distance_to_last_point", {24.0, 30.0})), "6");
}

TEST_F(Handler, AfterCleanupThePathIsGone) {
  const Value grid = FreeGrid();
  Value h = s.New("PathHandler");
  // Kept before the cleanup so the engine can be asked about that same index afterwards.
  const Value path = s.Member(h, "path_ind");
  s.Call(h, "cleanup");
  EXPECT_EQ(s.Show(s.Builtin("path_exists", {path})), "0");
  // The handler does not make itself a new path: a search after cleanup raises the engine's error,
  // and so does a second cleanup. Cleanup is therefore the final call on a handler.
  EXPECT_EQ(s.Error(h, "find_path", {grid, 24.0, 24.0, 72.0, 24.0}), "Trying to assign to a non-existing path.");
  EXPECT_EQ(s.Error(h, "cleanup"), "Trying to delete non-existing path.");
}

// room_colmesh.cast_ray_ext: a hit at height 5 left of x = 50, else none; the rays recorded.
KFL_FN(kfl_Script_t_cast_ray_ext) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value call = f.array("ray"_s, a[0], a[1], a[2], a[3], a[4], a[5]);
  f.builtin("array_push"_b, f.global("t_calls"_v), call);
  // Each call parses a new struct, so setting a hit here cannot leak into a later ray's answer. A
  // miss keeps z at -64.
  kfl::Value hit = f.builtin("json_parse"_b, "{\"is_hit\":false,\"z\":-64}"_s);
  if (kfl::lt(a[0], 50.0)) {
    f.set(hit, "is_hit"_v, true);
    f.set(hit, "z"_v, 5.0);
  }
  return f.ret(hit);
}

// Replaces the room's collision mesh with a struct whose one method is the ray function above, so
// the ground heights under a route are known exactly.
class DrawnRoute : public Handler {
 protected:
  // The base set-up comes first, as the calls after it go through the fixture's script access.
  void SetUp() override {
    Handler::SetUp();
    Value mesh = s.Builtin("json_parse", {S("{}")});
    s.SetMember(mesh, "cast_ray_ext", MethodOf(kfl_Script_t_cast_ray_ext));
    s.SetGlobal("room_colmesh", mesh);
    Record();
  }
};

// Each line is draw_line_3d's between two points of the route, at the offset over the ground
// under each end; the rays that found the ground in order.
TEST_F(DrawnRoute, TheRouteDrawnOverTheGround) {
  Value h = s.New("PathHandler");
  EXPECT_EQ(Drawn([&] { s.Call(h, "draw_debug"); }), "") << "no route";
  EXPECT_TRUE(Recorded().empty()) << "no route";
  // Three points, at x 24, 40 and 56. The first two are left of 50 and find ground at 5; the last
  // finds none.
  s.Call(h, "find_path", {FreeGrid(), 24.0, 24.0, 56.0, 24.0});
  Record();
  // The default offset is 1: ground at 5 puts an end at 6. Where the ray misses, the end is at 1,
  // so the ground counts as 0 and the -64 in the answer is not used.
  EXPECT_EQ(Drawn([&] { s.Call(h, "draw_debug"); }),
            Drawer("draw_line_3d", {24.0, 24.0, 6.0, 40.0, 24.0, 6.0, 16777215.0}) +
                Drawer("draw_line_3d", {40.0, 24.0, 6.0, 56.0, 24.0, 1.0, 16777215.0}));
  // Every ray goes straight down at a point's x and y, from 17 to -64. Ground is looked up per
  // line end, so the shared middle point is cast twice: four rays for two lines.
  EXPECT_EQ(Recorded(), (std::vector<std::string>{"[ray,24,24,17,24,24,-64]", "[ray,40,24,17,40,24,-64]",
                                                  "[ray,40,24,17,40,24,-64]", "[ray,56,24,17,56,24,-64]"}));
  // With offset 10 the ends of the last line are at 5 + 10 = 15 and 0 + 10 = 10.
  const std::string lifted = Drawn([&] { s.Call(h, "draw_debug", {10.0, 255.0}); });
  const std::string last = Drawer("draw_line_3d", {40.0, 24.0, 15.0, 56.0, 24.0, 10.0, 255.0});
  // Guards the subtraction below: the sizes are unsigned, and a shorter log would wrap round to a
  // huge start index.
  ASSERT_GE(lifted.size(), last.size());
  EXPECT_EQ(lifted.substr(lifted.size() - last.size()), last);
}

// Nothing for a handler without a route; a line for each two points of a route once it has
// one, in its colour; nothing once cleared.
TEST_F(DrawnRoute, NothingDrawnWithoutTwoPoints) {
  Value h = s.New("PathHandler");
  EXPECT_EQ(Drawn([&] { s.Call(h, "draw_debug"); }), "");
  Value g = Controller(96, 48);
  Quiet(g, "add_layer_if_not_exists", {0.0});
  s.Call(h, "find_path", {GridOf(g, 0, false), 8.0, 24.0, 88.0, 24.0});
  // Taken from the handler, so the check is the relation between points and lines (n points, n - 1
  // lines) rather than a fixed route length.
  const int points = static_cast<int>(kfl::real(s.Member(h, "points_num")));
  EXPECT_GE(points, 2);
  {
    // The inner scope ends this capture before Drawn is used again further down.
    debug_draws::DebugDraws d;
    s.Call(h, "draw_debug", {1.0, 65535.0});
    ASSERT_EQ(d.Submits().size(), static_cast<size_t>(points - 1));
    for (const debug_draws::Submit& line : d.Submits()) EXPECT_EQ(debug_draws::Colour(line), 65535);
  }
  s.Call(h, "clear");
  EXPECT_EQ(Drawn([&] { s.Call(h, "draw_debug"); }), "") << "cleared";
}

class NearestPathPosition : public Pathfinding {
 protected:
  // The index of a path that was deleted.
  Value Deleted() {
    // Creating the path first yields an index the path table has held, unlike the -1 at the end of
    // the test. Its point (1, 2) also cannot be mistaken for the answer expected after deletion.
    Value path = PathOf({{1, 2}});
    s.Builtin("path_delete", {path});
    return path;
  }
};

TEST_F(NearestPathPosition, OverTheLinesOfThePathInOrder) {
  const Value corner = PathOf({{0, 0}, {100, 0}, {100, 100}});
  struct Case {
    Value path;
    double x, y;
    const char* nearest;
  };
  // The nearest place is clamped to each line's ends: (-20, 0) gives the start and (100, 130) the
  // end, while (50, 10) drops onto the first line at (50, 0). A single point is its own answer,
  // and an empty path gives (0, 0).
  const Case cases[] = {
      {corner, 50, 10, "[50,0]"},
      {corner, 150, 50, "[100,50]"},
      {corner, -20, 0, "[0,0]"},
      {corner, 100, 130, "[100,100]"},
      {corner, 90, 10, "[90,0]"},  // as near to (100, 10): the first met
      {PathOf({{30, 40}}), 0, 0, "[30,40]"},
      {PathOf({}), 5, 5, "[0,0]"},
      {PathOf({{0, 0}, {0, 0}, {10, 0}}), 5, 5, "[5,0]"},  // a line of length 0
      {PathOf({{10, 10}, {20, 10}, {10, 10}}), 15, 20, "[15,10]"},
      {Deleted(), 5, 5, "[-1,-1]"},  // the readers answer -1
  };
  for (const Case& c : cases) {
    EXPECT_EQ(s.Show(s.Call(s.Builtin("@@Global@@"), "scr_find_nearest_path_position", {c.path, c.x, c.y})), c.nearest)
        << Points(c.path) << " from " << c.x << "," << c.y;
  }
  // An index beyond the path table is the runner's invalid reference.
  EXPECT_EQ(s.Error(s.Builtin("@@Global@@"), "scr_find_nearest_path_position", {-1.0, 5.0, 5.0}),
            "path_get_point_x argument 1 invalid reference to (path)");
}

}  // namespace PathHandler_test
