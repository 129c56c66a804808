// The torus: construction and its frame, boxes, ring points, closest points, pushes through the
// recording collider, priorities, the cube test, debug drawing through a recording global,
// capsule reference points, the marched ray cast (also after a move), an axis whose rounded
// length is short, and bad input.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/scripts/collision/CollisionTestSupport.h"
#include "game/scripts/collision/DebugDrawTestSupport.h"

namespace ColmeshTorus_test {

using containers_testing::Recorded;
using collision_testing::Num;
using debug_draws::Drawn;
using debug_draws::Drawer;
using kfl::Value;

class Torus : public collision_testing::ShapeChecks {
 protected:
  Value Ring() { return New("ColmeshTorus", {10.0, 20.0, 30.0, 0.0, 0.0, 1.0, 4.0, 1.0}); }
};

TEST_F(Torus, ConstructionFrameAndBoxes) {
  Value ring = Ring();
  EXPECT_EQ(Member(ring, "type").kind(), VALUE_INT64);
  std::string members;
  for (const char* m : {"type", "group", "x", "y", "z", "xup", "yup", "zup", "invXup", "invYup", "invZup", "R", "r"})
    members += Show(Member(ring, m)) + " ";
  EXPECT_EQ(members, "4 1 10 20 30 0 0 1 1 1 0 4 1 ");
  EXPECT_TRUE(kfl::is_undefined(Member(ring, "col_func")) && kfl::is_undefined(Member(ring, "ray_func")));
  EXPECT_EQ(Show(Member(New("ColmeshTorus", {0.0, 0.0, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0, 2.0}), "group")), "2");

  // I takes the ring to the unit circle of the plane l2 = 0, lengths in units of R.
  for (const std::vector<double>& p : std::vector<std::vector<double>>{{14, 20, 30}, {10, 16, 30}, {10 + 2 * std::sqrt(2.0), 20 + 2 * std::sqrt(2.0), 32}}) {
    Value l = Builtin("matrix_transform_vertex", {Member(ring, "I"), p[0], p[1], p[2]});
    const double l0 = kfl::real(kfl::at(l, 0)), l1 = kfl::real(kfl::at(l, 1));
    EXPECT_NEAR(l0 * l0 + l1 * l1, 1.0, 1e-5) << p[1];
    EXPECT_NEAR(kfl::real(kfl::at(l, 2)), (p[2] - 30) / 4, 1e-6) << p[2];
  }

  Value box = Call(ring, "get_min_max");
  EXPECT_EQ(Num(box), "[5,15,29,15,25,31]");
  Value slanted = New("ColmeshTorus", {0.0, 0.0, 0.0, 1.0, 0.0, 1.0, 2.0, 0.5});
  EXPECT_TRUE(Same(Call(slanted, "get_min_max"), box));
  EXPECT_EQ(Num(box), "[-1.914214,-2.5,-1.914214,1.914214,2.5,1.914214]");

  // The box test takes the cube C +- (R + r), so a box above the ring within it overlaps.
  struct Case {
    std::vector<double> box;
    const char* answer;
  };
  const std::vector<Case> cases = {
      {{0, 0, 31.5, 100, 100, 40}, "true"},   {{0, 0, 35, 100, 100, 40}, "false"}, {{0, 0, 34.999995, 100, 100, 40}, "false"},
      {{0, 0, 34.99, 100, 100, 40}, "true"},  {{0, 0, 0, 5, 100, 100}, "false"},   {{0, 0, 0, 5.1, 100, 100}, "true"},
      {{15, 0, 0, 100, 100, 100}, "false"},
  };
  for (const Case& c : cases) EXPECT_EQ(Ask(ring, "check_aabb", c.box), c.answer) << Num(Reals(c.box));
}

TEST_F(Torus, RingAndClosestPointsPushesPrioritiesAndCubes) {
  Value ring = Ring();
  struct Point {
    const char* method;
    std::vector<double> p;
    const char* answer;
  };
  const std::vector<Point> points = {
      {"get_ring_coord", {10, 20, 50}, "[10,20,30]"},       {"get_ring_coord", {10.000005, 20, 50}, "[10,20,30]"},
      {"get_ring_coord", {20, 20, 35}, "[14,20,30]"},       {"get_ring_coord", {10, 17, 0}, "[10,16,30]"},
      {"get_closest_point", {20, 20, 30}, "[15,20,30]"},    {"get_closest_point", {14.5, 20, 30}, "[15,20,30]"},
      {"get_closest_point", {14, 20, 30}, "[14,20,30]"},    {"get_closest_point", {10, 20, 33}, "[10,20,31]"},
      {"get_closest_point", {10, 20, 30}, "[10,20,30]"},    {"get_closest_point", {10, 25, 31}, "[10,24.707107,30.707107]"},
  };
  Value first[2];
  for (const Point& c : points) {
    Value q = Call(ring, c.method, {c.p[0], c.p[1], c.p[2]});
    Value& kept = first[std::string(c.method) == "get_ring_coord" ? 0 : 1];
    if (kfl::is_undefined(kept)) kept = q;
    EXPECT_TRUE(Same(q, kept)) << c.method;
    EXPECT_EQ(Num(q), c.answer) << c.method << " " << Num(Reals(c.p));
  }
  EXPECT_FALSE(Same(first[0], first[1]));

  Value col = Collider({0, 0, 0}, 1);
  struct Push {
    std::vector<double> p;
    const char* answer;
    const char* recorded;
  };
  const std::vector<Push> pushes = {
      {{15.5, 20, 30}, "true", "displace(0.5,0,0) "}, {{16, 20, 30}, "false", ""},  {{16.5, 20, 30}, "false", ""},
      {{14, 20, 30}, "false", ""},                    {{10, 20, 31}, "true", "displace(0,0,1) "},
      {{10, 23, 30.5}, "true", "displace(0,-0.788854,0.394427) "},
  };
  for (const Push& c : pushes) {
    EXPECT_EQ(Num(Call(ring, "displace_sphere", {col, c.p[0], c.p[1], c.p[2], 1.0})), c.answer) << Num(Reals(c.p));
    EXPECT_EQ(Recorded(), c.recorded) << Num(Reals(c.p));
    Recorded().clear();
  }

  struct Ask4 {
    std::vector<double> args;
    const char* answer;
  };
  const std::vector<Ask4> priorities = {
      {{14.5, 20, 30, 1}, "0"}, {{17, 20, 30, 2}, "4"}, {{17, 20, 30, 1.9}, "-1"}, {{14, 20, 33.5, 5}, "6.25"},
  };
  for (const Ask4& c : priorities) EXPECT_EQ(Ask(ring, "get_priority", c.args), c.answer) << Num(Reals(c.args));

  // A cube wholly inside the tube misses when the surface is farther than hsize from its centre.
  const std::vector<Ask4> cubes = {
      {{0.1, 14.5, 20, 30}, "false"}, {{0.6, 14.5, 20, 30}, "true"},  {{2, 17, 20, 30}, "true"},
      {{2, 17.000015, 20, 30}, "true"}, {{2, 17.000025, 20, 30}, "false"},
  };
  for (const Ask4& c : cubes) EXPECT_EQ(Ask(ring, "intersects_cube", c.args), c.answer) << Num(Reals(c.args));
}

TEST_F(Torus, DebugDrawPassesColourBeforeTexture) {
  Value ring = Ring();
  Value answer;
  EXPECT_EQ(Drawn([&] { answer = Call(ring, "debug_draw"); }),
            Drawer("colmesh_debug_draw_torus", {10.0, 20.0, 30.0, 0.0, 0.0, 1.0, 4.0, 1.0, 16776960.0, -1.0, false}));
  EXPECT_EQ(Show(answer), "undefined");
  EXPECT_EQ(Drawn([&] { Call(ring, "debug_draw", {4.0, 255.0, true}); }),
            Drawer("colmesh_debug_draw_torus", {10.0, 20.0, 30.0, 0.0, 0.0, 1.0, 4.0, 1.0, 255.0, 4.0, true}));
}

TEST_F(Torus, CapsuleReferencePoints) {
  Value ring = Ring();
  struct Case {
    const char* what;
    std::vector<double> args;
    const char* ref;
  };
  const std::vector<Case> cases = {
      {"parallel beside", {14, 20, 20, 0, 0, 1, 20}, "[14,20,30]"},
      {"parallel on the axis", {10, 20, 20, 0, 0, 1, 20}, "[10,20,30]"},
      {"parallel, clamped", {10, 20, 20, 0, 0, 1, 5}, "[10,20,25]"},
      {"slanted through the ring's plane", {10, 20, 26, 0.6, 0, 0.8, 10}, "[13.36,20,30.48]"},
      {"across the axis", {0, 20, 35, 1, 0, 0, 30}, "[10,20,35]"},
      {"across the axis, clamped", {0, 20, 35, 1, 0, 0, 4}, "[4,20,35]"},
      {"height 0", {0, 20, 35, 0, 0, 1, 0}, "[0,20,35]"},
  };
  Value first;
  for (const Case& c : cases) {
    Value ref = Call(ring, "capsule_get_ref", std::vector<Value>(c.args.begin(), c.args.end()));
    if (kfl::is_undefined(first)) first = ref;
    EXPECT_TRUE(Same(ref, first)) << c.what;
    EXPECT_EQ(Num(ref), c.ref) << c.what;
  }
}

TEST_F(Torus, MarchedRayCasts) {
  Value ring = Ring();
  struct Case {
    const char* what;
    std::vector<double> ray;
    const char* hit;  // point, normal, fraction
  };
  const std::vector<Case> cases = {
      {"at the tube", {20, 20, 30, 10, 20, 30}, "[15,20,30,1,0,0,0.5]"},
      {"at the tube from above", {14, 20, 40, 14, 20, 30}, "[14,20,31,0,0,1,0.9]"},
      {"ends short", {20, 20, 30, 18, 20, 30}, "false"},
      {"runs away", {20, 20, 30, 30, 20, 30}, "false"},
      {"beside", {-30, 40, 30, 50, 40, 30}, "false"},
      {"a start inside: the surface behind it", {14.5, 20, 30, 20, 20, 30}, "[13,20,30,-1,0,0,-0.272727]"},
      {"no length", {20, 20, 30, 20, 20, 30}, "false"},
      {"no length inside", {14.5, 20, 30, 14.5, 20, 30}, "false"},
  };
  for (const Case& c : cases) EXPECT_EQ(Hit(ring, c.ray), c.hit) << c.what;

  // A step from outside that leaves the march farther than R local units from the surface.
  Value small = New("ColmeshTorus", {0.0, 0.0, 0.0, 0.0, 0.0, 1.0, 1.0, 0.1});
  EXPECT_EQ(Hit(small, {0.5, 0, 0.5, 0.5, 0, 20}), "false");

  // A ray that grazes the tube is still closing in after 15 steps: a hit where the march
  // stands, off the surface.
  Value graze = Call(ring, "cast_ray", {Reals({-30, 25, 30, 50, 25, 30})});
  ASSERT_EQ(graze.kind(), VALUE_ARRAY);
  const double gx = kfl::real(kfl::at(graze, 0)), gy = kfl::real(kfl::at(graze, 1));
  EXPECT_GT(std::hypot(std::hypot(gx - 10, gy - 20) - 4, kfl::real(kfl::at(graze, 2)) - 30) - 1, 1e-3);
  EXPECT_LT(kfl::real(kfl::at(graze, 7)), 0.5);

  // After a move every method follows the centre but the ray cast, which keeps the frame made
  // at construction.
  Value world = New("Colmesh");
  Call(world, "add_shape", {ring});
  Call(ring, "move", {world, 110.0, 20.0, 30.0});
  EXPECT_EQ(Show(Member(ring, "x")), "110");
  EXPECT_EQ(Ask(ring, "get_ring_coord", {120, 20, 30}), "[114,20,30]");
  EXPECT_EQ(Hit(ring, {20, 20, 30, 10, 20, 30}).substr(0, 10), "[15,20,30,");
  EXPECT_EQ(Hit(ring, {120, 20, 30, 110, 20, 30}), "false");
}

TEST_F(Torus, ShortAxisLengthAndBadInput) {
  // The axis's length in single precision is below 0.7, so zup rounds above 1: its half extent
  // is kept at 0 and the torus builds.
  Value ring = New("ColmeshTorus", {0.0, 0.0, 0.0, 0.0, 0.0, 0.7, 2.0, 0.5});
  for (const char* m : {"xup", "yup", "zup", "invXup", "invYup", "invZup"}) EXPECT_TRUE(std::isfinite(Member(ring, m).raw()->m_real)) << m;
  EXPECT_EQ(Num(Reals({kfl::real(Member(ring, "invXup")), kfl::real(Member(ring, "invZup"))})), "[1,0]");
  for (int i = 0; i < 16; ++i) EXPECT_TRUE(std::isfinite(kfl::real(kfl::at(Member(ring, "I"), i)))) << i;
  EXPECT_EQ(Num(Call(ring, "get_min_max")), "[-2.5,-2.5,-0.5,2.5,2.5,0.5]");

  // A zero axis: members that are no numbers, and no error at construction.
  Value none = New("ColmeshTorus", {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 2.0, 0.5});
  EXPECT_EQ(Show(Member(none, "type")), "4");
  for (const char* m : {"xup", "yup", "zup"}) EXPECT_TRUE(std::isnan(Member(none, m).raw()->m_real)) << m;
  for (const char* m : {"invXup", "invYup", "invZup"}) EXPECT_EQ(Show(Member(none, m)), "0") << m;

  // R 0: the frame cannot be inverted; the torus is made with the frame itself as I.
  testing::internal::CaptureStdout();
  Value thin = New("ColmeshTorus", {0.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 1.0});
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error in function colmesh_matrix_invert_fast: The determinant is zero.\n");
  EXPECT_EQ(Show(Member(thin, "type")), "4");

  EXPECT_EQ(Error(Ring(), "cast_ray", {Reals({20, 20, 30, 10, 20})}), "index out of bounds request 5 maximum size is 5");
}

TEST_F(Torus, ARingInAWorld) {
  Value world = New("Colmesh");
  Value ring = Call(world, "add_shape", {Ring()});
  Call(world, "subdivide", {4.0});
  ExpectPushedTo(world, 1, {
                               {"a sphere collider in the tube's reach", {15.5, 20, 30}, 0, {16, 20, 30}},
                               {"an upright capsule collider through the ring's plane", {15.5, 20, 25}, 10, {16, 20, 25}},
                           });
  ExpectWorldHit(world, {20, 20, 30, 10, 20, 30}, "x", 15, ring);
}

}  // namespace ColmeshTorus_test
