// The block: construction from plain, turned, sheared and mirrored matrices, its shared box
// array, the box and cell tests, reference points, ray casts through faces and edges, closest
// points, pushes and priorities on the unit block and on a turned one, bad input, and a rock
// and a dock cube in a world that a real capsule collider walks into and stands on.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "animation/AnimationBuiltins.h"
#include "animation/TimeSource.h"
#include "game/scripts/collision/CollisionTestSupport.h"

namespace ColmeshBlock_test {

using collision_testing::Num;
using containers_testing::Recorded;
using kfl::Value;

class Block : public collision_testing::ShapeChecks {
 protected:
  void SetUp() override {
    h.AddGlobalScriptEntry("kfl_GlobalScript_matrices");  // scr_matrix_build
    ShapeChecks::SetUp();
  }
  Value Build(std::vector<double> m) { return Builtin("matrix_build", std::vector<Value>(m.begin(), m.end())); }
  // Turned with the scales along the turned axes (matrix_build scales along the world's).
  Value Turned(std::vector<double> m) { return Script("scr_matrix_build", std::vector<Value>(m.begin(), m.end())); }
  Value Of(const Value& matrix, Value group = Value()) { return New("ColmeshBlock", {matrix, group}); }
  Value Unit() { return Of(Build({0, 0, 0, 0, 0, 0, 1, 1, 1})); }
};

TEST_F(Block, ConstructionFromItsMatrix) {
  struct Case {
    const char* what;
    std::vector<double> build;  // matrix_build's arguments
    const char* l;              // lx ly lz
    const char* bounds;
  };
  const std::vector<Case> cases = {
      {"unturned", {1, 2, 3, 0, 0, 0, 2, 4, 5}, "0.5 0.25 0.2", "[-1,-2,-2,3,6,8]"},
      {"turned 45 degrees about z", {0, 0, 0, 0, 0, 45, 1, 1, 1}, "1 1 1", "[-1.414214,-1.414214,-1,1.414214,1.414214,1]"},
      {"turned 90 degrees about z", {10, 0, 0, 0, 0, 90, 2, 1, 1}, "0.5 1 1", "[9,-2,-1,11,2,1]"},
  };
  for (const Case& c : cases) {
    Value A = Turned(c.build);
    Value b = Of(A);
    EXPECT_EQ(Num(Member(b, "lx")) + " " + Num(Member(b, "ly")) + " " + Num(Member(b, "lz")), c.l) << c.what;
    EXPECT_EQ(Num(Member(b, "M")), Num(A)) << c.what;
    EXPECT_FALSE(Same(Member(b, "M"), A)) << c.what;  // a copy
    EXPECT_EQ(Num(Builtin("matrix_multiply", {A, Member(b, "I")})), "[1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1]") << c.what;
    EXPECT_EQ(Num(Call(b, "get_min_max")), c.bounds) << c.what;
  }
  Value b = Unit();
  EXPECT_EQ(Member(b, "type").kind(), VALUE_INT64);
  EXPECT_EQ(Show(Member(b, "type")) + " " + Show(Member(b, "group")) + " " + Show(Member(b, "col_func")), "6 1 undefined");
  EXPECT_EQ(Show(Member(Of(Build({0, 0, 0, 0, 0, 0, 1, 1, 1}), 0.0), "group")), "0");
  EXPECT_EQ(Show(Call(b, "to_string")), "ColMesh shape: None. Group: 1");
  Value box = Call(b, "get_min_max");
  EXPECT_TRUE(Same(Call(Of(Build({5, 0, 0, 0, 0, 0, 1, 1, 1})), "get_min_max"), box));
  EXPECT_EQ(Num(box), "[4,-1,-1,6,1,1]");

  // A sheared argument: M orthogonal with the argument's axis lengths, I the argument's inverse.
  Value shear = Reals({1, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
  Value s = Of(shear);
  EXPECT_EQ(Num(Member(s, "M")), "[1,0,0,0,0,1.414214,0,0,0,0,1,0,0,0,0,1]");
  EXPECT_EQ(Num(Member(s, "I")), "[1,0,0,0,-1,1,0,0,0,0,1,0,0,0,0,1]");
  EXPECT_EQ(Num(shear), "[1,0,0,0,1,1,0,0,0,0,1,0,0,0,0,1]");  // the argument is left as it was
  // A mirrored argument: M's y axis turns back to a right-handed frame; I mirrors.
  Value m = Of(Reals({1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
  EXPECT_EQ(Num(Member(m, "M")), "[1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1]");
  EXPECT_EQ(Num(Member(m, "I")), "[1,0,0,0,0,-1,0,0,0,0,1,0,0,0,0,1]");
}

TEST_F(Block, BoxAndCellTests) {
  Value b = Of(Build({0, 0, 0, 0, 0, 45, 1, 1, 1}));  // its box reaches 1.414214 across x and y
  struct Case {
    const char* what;
    const char* method;
    std::vector<double> args;
    const char* answer;
  };
  const std::vector<Case> cases = {
      {"a box touching the box's +x face", "check_aabb", {1.4142136, -5, -5, 3, 5, 5}, "false"},
      {"a box overlapping it", "check_aabb", {1.4, -5, -5, 3, 5, 5}, "true"},
      {"a box above", "check_aabb", {-5, -5, 1, 5, 5, 3}, "false"},
      {"a tiny cell at the centre", "intersects_cube", {0.001, 0, 0, 0}, "true"},
      {"a cell whose point nearest the centre is inside", "intersects_cube", {0.5, 1.6, 0, 0}, "true"},
      {"a cell in the box's corner beside the block", "intersects_cube", {0.2, 1.2, 1.2, 0}, "false"},
      {"a cell over the top face", "intersects_cube", {0.5, 0.5, 0.5, 1.4}, "true"},
      {"a cell far above", "intersects_cube", {0.5, 0, 0, 3}, "false"},
  };
  for (const Case& c : cases) EXPECT_EQ(Ask(b, c.method, c.args), c.answer) << c.what;

  // A thin plank along the diagonal (1, -1) (matrix_build turns x towards -y): a cell beside its long face whose point nearest the
  // plank's centre lies off the plank, while the plank's point nearest the cell's centre lies in
  // the cell; and a cell across the diagonal from it, which the plank does not reach.
  Value plank = Of(Turned({0, 0, 0, 0, 0, 45, 2, 0.1, 1}));
  EXPECT_EQ(Num(Member(plank, "M")), "[1.414214,-1.414214,0,0,0.070711,0.070711,0,0,0,0,1,0,0,0,0,1]");
  EXPECT_EQ(Ask(plank, "intersects_cube", {0.25, 1.4, -1.0, 0}), "true");
  EXPECT_EQ(Ask(plank, "intersects_cube", {0.25, 1.4, 1.0, 0}), "false");
}

TEST_F(Block, QueriesOnTheUnitBlock) {
  Value u = Unit();
  struct Ray {
    const char* what;
    std::vector<double> ray;
    const char* hit;  // point, normal, t
  };
  const std::vector<Ray> rays = {
      {"through the centre", {-3, 0, 0, 3, 0, 0}, "[-1,0,0,-1,0,0,0.333333]"},
      {"from inside", {0, 0, 0, 3, 0, 0}, "false"},
      {"beside", {2, -3, 0, 2, 3, 0}, "false"},
      {"through the edge", {-3, -3, 0, 3, 3, 0}, "[-1,-1,0,0,-1,0,0.333333]"},
      {"down onto the top", {0.5, 0, 3, 0.5, 0, -1}, "[0.5,0,1,0,0,1,0.5]"},
  };
  for (const Ray& r : rays) EXPECT_EQ(Hit(u, r.ray), r.hit) << r.what;

  struct Point {
    std::vector<double> p;
    const char* closest;
  };
  const std::vector<Point> points = {{{3, 0.5, 0}, "[1,0.5,0]"}, {{0.2, 0.9, 0}, "[0.2,1,0]"}, {{0, 0, 0}, "[0,0,0]"}};
  for (const Point& c : points) EXPECT_EQ(Ask(u, "get_closest_point", c.p), c.closest) << Num(Reals(c.p));
  EXPECT_FALSE(Same(Call(u, "get_closest_point", {3.0, 0.0, 0.0}), Call(u, "get_closest_point", {3.0, 0.0, 0.0})));

  struct Priority {
    std::vector<double> args;
    const char* answer;
  };
  for (const Priority& c : std::vector<Priority>{{{0.5, 0, 0, 1}, "0"}, {{2, 0, 0, 1.5}, "1"}, {{3, 0, 0, 1.5}, "-1"}})
    EXPECT_EQ(Ask(u, "get_priority", c.args), c.answer) << Num(Reals(c.args));

  Value col = Collider({0, 0, 0}, 1);
  struct Push {
    std::vector<double> p;
    double r;
    const char* answer;
    const char* recorded;
  };
  const std::vector<Push> pushes = {
      {{1.5, 0, 0}, 1, "true", "displace(0.5,0,0) "},
      {{3, 0, 0}, 1, "false", ""},
      {{-0.9, 0, 0}, 0.5, "true", "displace(-0.6,0,0) "},
      {{0, 0.95, 0}, 0.5, "true", "displace(0,0.55,0) "},
      {{0, 0, 0}, 0.5, "false", "displace(0,0,0) "},  // the centre: the zero push moves nothing
  };
  for (const Push& c : pushes) {
    Recorded().clear();
    EXPECT_EQ(Num(Call(u, "displace_sphere", {col, c.p[0], c.p[1], c.p[2], c.r})), c.answer) << Num(Reals(c.p));
    EXPECT_EQ(Recorded(), c.recorded) << Num(Reals(c.p));
  }

  EXPECT_EQ(Ask(u, "capsule_get_ref", {3, 0, -5, 0, 0, 1, 10}), "[3,0,-1]");  // the tie keeps the base's
  EXPECT_EQ(Ask(u, "capsule_get_ref", {3, 0, -5, -0.6, 0, 0.8, 10}), "[-1.32,0,0.76]");
  EXPECT_TRUE(Same(Call(u, "capsule_get_ref", {0.0, 0.0, 0.0, 0.0, 0.0, 1.0, 1.0}),
                   Call(Of(Build({9, 0, 0, 0, 0, 0, 1, 1, 1})), "capsule_get_ref", {0.0, 0.0, 0.0, 0.0, 0.0, 1.0, 1.0})));
}

// Turned 90 degrees about z, half extents 2 along its local x (world y) and 1 along its local y
// (world -x): normals and pushes are in world units along the world axes.
TEST_F(Block, QueriesOnATurnedBlock) {
  Value b = Of(Turned({0, 0, 0, 0, 0, 90, 2, 1, 1}));
  EXPECT_EQ(Hit(b, {0, -5, 0, 0, 5, 0}), "[0,-2,0,0,-1,0,0.3]");
  EXPECT_EQ(Hit(b, {5, 0.5, 0, -5, 0.5, 0}), "[1,0.5,0,1,0,0,0.4]");
  EXPECT_EQ(Ask(b, "get_closest_point", {0, 1.8, 0.1}), "[0,2,0.1]");
  EXPECT_EQ(Ask(b, "get_closest_point", {4, 4, 0}), "[1,2,0]");
  EXPECT_EQ(Ask(b, "get_priority", {0, 3, 0, 2}), "1");
  Value col = Collider({0, 0, 0}, 1);
  struct Push {
    std::vector<double> p;
    const char* recorded;
  };
  const std::vector<Push> pushes = {
      {{0, 2.5, 0}, "displace(0,0.5,0) "},
      {{0, 1.8, 0}, "displace(0,1.2,0) "},   // through the face at world y 2
      {{-0.8, 0, 0}, "displace(-1.2,0,0) "},  // through the face at world x -1
  };
  for (const Push& c : pushes) {
    Recorded().clear();
    Call(b, "displace_sphere", {col, c.p[0], c.p[1], c.p[2], 1.0});
    EXPECT_EQ(Recorded(), c.recorded) << Num(Reals(c.p));
  }
}

TEST_F(Block, BadInput) {
  // A singular matrix: logged, I is the argument itself, and the block still answers.
  Value flat = Build({0, 0, 0, 0, 0, 0, 1, 1, 0});
  testing::internal::CaptureStdout();
  Value b = Of(flat);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error in function colmesh_matrix_invert_fast: The determinant is zero.\n");
  EXPECT_EQ(Show(Member(b, "type")), "6");
  EXPECT_TRUE(Same(Member(b, "I"), flat));
  EXPECT_EQ(Num(Call(b, "get_min_max")), "[-1,-1,0,1,1,0]");
  EXPECT_EQ(Ask(b, "get_priority", {0, 0, 0, 1}), "0");
  EXPECT_EQ(Show(Call(b, "cast_ray", {Reals({0, 0, 0, 0, 0, 0})})), "false");
  // Matrices and rays that are no arrays, and short rays: the runtime's errors.
  EXPECT_EQ(NewError("ColmeshBlock", {3.0}), "trying to index variable that is not an array");
  EXPECT_EQ(Error(Unit(), "cast_ray", {3.0}), "trying to index variable that is not an array");
  EXPECT_EQ(Error(Unit(), "cast_ray", {Reals({-3, 0, 0, 3, 0})}), "index out of bounds request 5 maximum size is 5");
}

// Worlds that a real capsule collider (radius 8, height 16, the game's defaults) walks in,
// frame by frame, on a floor at 0.
class InAWorld : public collision_testing::Collision {
 protected:
  void SetUp() override {
    Builtins_Register_TimeSources();
    h.AddGlobalScriptEntry("kfl_GlobalScript_scr_bool_to_string");
    Collision::SetUp();
    TimeSource_Init();
    world = New("Colmesh");
    SetGlobal("room_colmesh", world);
    const double s = 400;
    Call(world, "add_triangle", {Reals({-s, -s, 0, s, -s, 0, s, s, 0})});
    Call(world, "add_triangle", {Reals({-s, -s, 0, s, s, 0, -s, s, 0})});
  }
  void TearDown() override {
    TimeSource_Shutdown();
    Collision::TearDown();
  }
  double R(const Value& v, const char* member) { return kfl::real(Member(v, member)); }
  // The collider's feet after `frames` frames of asking to move by (dx, dy, dz) each.
  std::vector<double> Walk(const Value& col, std::vector<double> at, std::vector<double> step, int frames) {
    for (int frame = 0; frame < frames; ++frame) {
      Value v = Call(col, "get_avoid_position", {world, at[0] + step[0], at[1] + step[1], at[2] + step[2]});
      at = {R(v, "x"), R(v, "y"), R(v, "z")};
    }
    return at;
  }
  Value world;
};

TEST_F(InAWorld, ARockAndADockCubeStopAColliderAndCarryIt) {
  // An unturned rock of half size 20 x 10 x 12 at (100, 0, 12), and a 16-unit dock cube at
  // (-40, 0, 8) (its top at 16).
  Value rock = Call(world, "add_shape", {New("ColmeshBlock", {Builtin("matrix_build", {100.0, 0.0, 12.0, 0.0, 0.0, 0.0, 20.0, 10.0, 12.0})})});
  Value dock = Call(world, "add_shape", {New("ColmeshCube", {-40.0, 0.0, 8.0, 16.0, 16.0, 16.0})});
  Call(world, "subdivide", {32.0});
  struct Case {
    const char* what;
    std::vector<double> start, step;
    int axis;
    double end;
  };
  const std::vector<Case> walks = {
      {"into the rock's -x face", {40, 0, 0}, {2, 0, -1}, 0, 80 - 8},
      {"into the rock's +y face", {100, 40, 0}, {0, -2, -1}, 1, 10 + 8},
      {"into the dock's +x face", {0, 0, 0}, {-2, 0, -1}, 0, -32 + 8},
  };
  for (const Case& c : walks) {
    Value col = New("ColmeshColliderCapsule", {c.start[0], c.start[1], c.start[2]});
    const std::vector<double> end = Walk(col, c.start, c.step, 60);
    EXPECT_NEAR(end[c.axis], c.end, 1e-3) << c.what;
    EXPECT_NEAR(end[2], 0, 1e-3) << c.what;  // on the floor beside it
  }
  struct Drop {
    const char* what;
    std::vector<double> start;
    double top;
  };
  for (const Drop& d : {Drop{"onto the rock", {95, 2, 40}, 24}, Drop{"onto the dock", {-38, 3, 40}, 16}}) {
    Value col = New("ColmeshColliderCapsule", {d.start[0], d.start[1], d.start[2]});
    const std::vector<double> end = Walk(col, d.start, {0, 0, -2}, 60);
    EXPECT_NEAR(end[2], d.top, 1e-3) << d.what;
    EXPECT_NEAR(end[0], d.start[0], 1e-3) << d.what;  // straight down, no slide
    EXPECT_TRUE(kfl::truthy(Member(col, "is_on_ground"))) << d.what;
  }
  // The world's rays stop at their faces.
  Value r = Call(world, "cast_ray_ext", {0.0, 0.0, 8.0, 200.0, 0.0, 8.0});
  EXPECT_NEAR(R(r, "x"), 80, 1e-4);
  EXPECT_EQ(Member(r, "struct").raw()->m_pObj, rock.raw()->m_pObj);
  r = Call(world, "cast_ray_ext", {-38.0, 0.0, 100.0, -38.0, 0.0, -10.0});
  EXPECT_NEAR(R(r, "z"), 16, 1e-4);
  EXPECT_EQ(Member(r, "struct").raw()->m_pObj, dock.raw()->m_pObj);
}

}  // namespace ColmeshBlock_test
