// The cube: construction, its shared box array, the box and cell tests at the epsilon's edge,
// priorities, reference points, ray casts through faces and edges, closest points, pushes
// from outside, inside and on a face, debug drawing through a recording global, bad input, and
// a dock cube in a world that colliders are pushed off and rays stop at.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/scripts/collision/CollisionTestSupport.h"
#include "game/scripts/collision/DebugDrawTestSupport.h"

namespace ColmeshCube_test {

using collision_testing::Num;
using containers_testing::Recorded;
using debug_draws::Drawn;
using debug_draws::Drawer;
using kfl::Value;

class Cube : public collision_testing::ShapeChecks {
 protected:
  Value Box(std::vector<Value> args) { return New("ColmeshCube", std::move(args)); }
  Value Unit() { return Box({0.0, 0.0, 0.0, 2.0, 2.0, 2.0}); }
};

TEST_F(Cube, ConstructionAndBounds) {
  Value c = Box({0.0, 0.0, 0.0, 2.0, 4.0, 6.0});
  EXPECT_EQ(Member(c, "type").kind(), VALUE_INT64);
  std::string members;
  for (const char* m : {"type", "group", "col_func", "ray_func", "x", "y", "z", "halfX", "halfY", "halfZ"})
    members += Show(Member(c, m)) + " ";
  EXPECT_EQ(members, "5 1 undefined undefined 0 0 0 1 2 3 ");
  EXPECT_EQ(Show(Call(c, "to_string")), "ColMesh shape: None. Group: 1");
  struct Group {
    Value given;
    const char* group;
  };
  for (const Group& g : {Group{Value(), "1"}, Group{0.0, "0"}, Group{6.0, "6"}})
    EXPECT_EQ(Show(Member(Box({0.0, 0.0, 0.0, 1.0, 1.0, 1.0, g.given}), "group")), g.group) << Show(g.given);

  // One array for every cube, holding the last cube's bounds.
  Value box = Call(c, "get_min_max");
  EXPECT_EQ(Num(box), "[-1,-2,-3,1,2,3]");
  EXPECT_TRUE(Same(Call(Box({10.0, 0.0, 0.0, 1.0, 1.0, 1.0}), "get_min_max"), box));
  EXPECT_EQ(Num(box), "[9.5,-0.5,-0.5,10.5,0.5,0.5]");
}

TEST_F(Cube, BoxCellAndPriorityTests) {
  Value u = Unit();
  struct Case {
    const char* what;
    const char* method;
    std::vector<double> args;
    const char* answer;
  };
  const std::vector<Case> cases = {
      {"a box touching the +x face", "check_aabb", {1, -5, -5, 3, 5, 5}, "false"},
      {"a box within the epsilon of it", "check_aabb", {0.999995, -5, -5, 3, 5, 5}, "false"},
      {"a box overlapping on every axis", "check_aabb", {0.9, 0.9, 0.9, 3, 3, 3}, "true"},
      {"a box below the cube", "check_aabb", {-5, -5, -5, 5, 5, -1}, "false"},
      {"a box overlapping the -z face", "check_aabb", {-5, -5, -5, 5, 5, -0.9}, "true"},
      {"a cell face to face", "intersects_cube", {0.5, 1.5, 0, 0}, "true"},
      {"a cell 1.5 epsilon away", "intersects_cube", {0.5, 1.500015, 0, 0}, "true"},
      {"a cell 2.5 epsilon away in y", "intersects_cube", {0.5, 0, -1.500025, 0}, "false"},
      {"a cell far in z", "intersects_cube", {0.5, 0, 0, 9}, "false"},
      {"a cell around the cube", "intersects_cube", {50, 3, 3, 3}, "true"},
      {"the centre", "get_priority", {0, 0, 0, 1}, "0"},
      {"a point on a face", "get_priority", {1, 0.5, 0, 1}, "0"},
      {"2 from a face within 3", "get_priority", {3, 0, 0, 3}, "4"},
      {"2 from a face beyond 1", "get_priority", {3, 0, 0, 1}, "-1"},
      {"beside an edge", "get_priority", {2, 2, 0, 2}, "2"},
  };
  for (const Case& c : cases) EXPECT_EQ(Ask(u, c.method, c.args), c.answer) << c.what;
  // Half sizes stretch the box coordinates: a point 1 above a flat box.
  EXPECT_EQ(Ask(Box({0.0, 0.0, 0.0, 20.0, 20.0, 2.0}), "get_priority", {5, 5, 2, 2}), "1");
}

TEST_F(Cube, ReferencePointsAndRays) {
  Value u = Unit();
  struct Ref {
    std::vector<double> query;
    const char* ref;
  };
  const std::vector<Ref> refs = {
      {{3, 0, -5, 0, 0, 1, 10}, "[3,0,-1]"},  // a tie between the ends keeps the base's point
      {{3, 0, -5, 0, 0, 1, 0}, "[3,0,-5]"},   // no height: the base
      {{3, 0, -5, -0.6, 0, 0.8, 10}, "[-1.32,0,0.76]"},  // the top end's point is nearer
      {{0, 0, 3, 1, 0, 0, 4}, "[0,0,3]"},
  };
  for (const Ref& r : refs) EXPECT_EQ(Ask(u, "capsule_get_ref", r.query), r.ref) << Num(Reals(r.query));

  struct Ray {
    const char* what;
    std::vector<double> ray;
    const char* hit;  // point, normal, t
  };
  const std::vector<Ray> rays = {
      {"through the centre", {-3, 0, 0, 3, 0, 0}, "[-1,0,0,-1,0,0,0.333333]"},
      {"down onto the top", {0.5, 0.5, 5, 0.5, 0.5, -5}, "[0.5,0.5,1,0,0,1,0.4]"},
      {"from inside", {0, 0, 0, 3, 0, 0}, "false"},
      {"ending short", {-3, 0, 0, -2, 0, 0}, "false"},
      {"beside", {-3, 2, 0, 3, 2, 0}, "false"},
      {"through the edge x = -1, y = -1", {-2, -2, 0, 2, 2, 0}, "[-1,-1,0,0,-1,0,0.25]"},
      {"no length", {-3, 0, 0, -3, 0, 0}, "false"},
  };
  for (const Ray& r : rays) EXPECT_EQ(Hit(u, r.ray), r.hit) << r.what;
  // The mask changes nothing.
  EXPECT_EQ(Num(kfl::at(Call(u, "cast_ray", {Reals({-3, 0, 0, 3, 0, 0}), 4.0}), 7)), "0.333333");
  // An off-centre box of unequal sizes: the world hit and the fraction of the whole ray.
  EXPECT_EQ(Hit(Box({10.0, 0.0, 0.0, 4.0, 2.0, 2.0}), {0, 0, 0, 20, 0, 0}), "[8,0,0,-1,0,0,0.4]");
}

TEST_F(Cube, ClosestPointsAndPushes) {
  Value u = Unit();
  struct Point {
    std::vector<double> p;
    const char* closest;
  };
  const std::vector<Point> points = {
      {{3, 0.5, 0}, "[1,0.5,0]"}, {{0.5, 0.2, 0}, "[1,0.2,0]"}, {{0.5, 0.5, 0.1}, "[1,0.5,0.1]"},
      {{0, 0, 0}, "[0,0,0]"},     {{0.1, -0.6, 0}, "[0.1,-1,0]"}, {{5, 5, 5}, "[1,1,1]"},
  };
  for (const Point& c : points) EXPECT_EQ(Ask(u, "get_closest_point", c.p), c.closest) << Num(Reals(c.p));
  EXPECT_TRUE(Same(Call(u, "get_closest_point", {0.0, 0.0, 0.0}), Call(u, "get_closest_point", {3.0, 0.0, 0.0})));

  Value col = Collider({0, 0, 0}, 1);
  struct Push {
    std::vector<double> p;
    const char* answer;
    const char* recorded;
  };
  const std::vector<Push> pushes = {
      {{1.5, 0, 0}, "true", "displace(0.5,0,0) "},
      {{3, 0, 0}, "false", ""},
      {{2, 0, 0}, "false", ""},  // exactly the radius away: no contact
      {{0.5, 0, 0}, "true", "displace(1.5,0,0) "},
      {{1, 0, 0}, "true", "displace(1,0,0) "},  // on the face: pushed by the full radius
      {{0, 0, 0}, "false", "displace(0,0,0) "},  // the centre: the zero push moves nothing
      {{0, -0.8, 0.2}, "true", "displace(0,-1.2,0) "},
  };
  for (const Push& c : pushes) {
    Recorded().clear();
    EXPECT_EQ(Num(Call(u, "displace_sphere", {col, c.p[0], c.p[1], c.p[2], 1.0})), c.answer) << Num(Reals(c.p));
    EXPECT_EQ(Recorded(), c.recorded) << Num(Reals(c.p));
  }
}

TEST_F(Cube, DebugDrawPassesItsEdge) {
  Value c = Box({1.0, 2.0, 3.0, 2.0, 4.0, 10.0});  // halfX 1, halfZ 5
  const Value u;
  Value answer;
  EXPECT_EQ(Drawn([&] { answer = Call(c, "debug_draw"); }),
            Drawer("colmesh_debug_draw_cube", {1.0, 2.0, 3.0, u, u, u, 2.0, 16776960.0, -1.0, false}));
  EXPECT_EQ(Show(answer), "undefined");
  EXPECT_EQ(Drawn([&] { Call(c, "debug_draw", {4.0, 255.0, true}); }),
            Drawer("colmesh_debug_draw_cube", {1.0, 2.0, 3.0, u, u, u, 2.0, 255.0, 4.0, true}));
}

TEST_F(Cube, BadInput) {
  // A zero size: no crash, answers that are no numbers or a miss.
  Value flat = Box({0.0, 0.0, 0.0, 2.0, 2.0, 0.0});
  EXPECT_EQ(Num(Call(flat, "get_min_max")), "[-1,-1,0,1,1,0]");
  EXPECT_EQ(Num(Call(flat, "cast_ray", {Reals({0, 0, 5, 0, 0, -5})})), "false");
  // Short rays and rays that are no arrays: the runtime's errors.
  EXPECT_EQ(Error(Unit(), "cast_ray", {Reals({-3, 0, 0, 3, 0})}), "index out of bounds request 5 maximum size is 5");
  EXPECT_EQ(Error(Unit(), "cast_ray", {3.0}), "trying to index variable that is not an array");
}

TEST_F(Cube, ADockCubeInAWorld) {
  Value world = New("Colmesh");
  Value dock = Call(world, "add_shape", {Box({8.0, 8.0, 8.0, 16.0, 16.0, 16.0})});
  // A floor around it and a ledge above: the world clips its rays to its own box, and a ray
  // clipped to start on the cube's face would start on it, not outside.
  Call(world, "add_triangle", {Reals({-64, -64, 0, 64, -64, 0, 64, 64, 0})});
  Call(world, "add_triangle", {Reals({-64, 60, 64, -60, 60, 64, -64, 64, 64})});
  Call(world, "subdivide", {16.0});
  ExpectPushedTo(world, 2,
                 {
                     {"a sphere walked into the -x face", {-1, 8, 8}, 0, {-2, 8, 8}},
                     {"a capsule walked into the +y face", {8, 17, 4}, 6, {8, 18, 4}},
                     {"a sphere sunk into the top", {8, 8, 17}, 0, {8, 8, 18}},
                 });
  ExpectWorldHit(world, {-10, 8, 8, 30, 8, 8}, "x", 0, dock);
  ExpectWorldHit(world, {4, 4, 40, 4, 4, -40}, "z", 16, dock);
  ExpectWorldHit(world, {4, 40, 4, 4, -40, 4}, "y", 16, dock);
}

}  // namespace ColmeshCube_test
