// The cone: construction and the rows across its axis, boxes, closest points, pushes through the
// recording collider, priorities, the cube test, a height of 0, no debug drawing, capsule
// reference points, ray casts and bad input.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/scripts/collision/CollisionTestSupport.h"
#include "game/scripts/collision/DebugDrawTestSupport.h"

namespace ColmeshCone_test {

using containers_testing::Recorded;
using collision_testing::Num;
using debug_draws::Drawn;
using kfl::Value;

// Shares two cones and one helper among the tests. Both cones take a direction that is not of unit
// length, so every expected value also rests on the constructor normalising it.
class Cone : public collision_testing::ShapeChecks {
 protected:
  // The direction (0, 0, 2) becomes the unit axis (0, 0, 1), so the solid runs from z 0 to z 3
  // with radius 1. The trailing undefined stands in the group's place and gives group 1, as
  // leaving it out does.
  Value First() { return New("ColmeshCone", {0.0, 0.0, 0.0, 0.0, 0.0, 2.0, 1.0, 3.0, kfl::undefined()}); }
  // The direction (3, 0, 4) has length 5, so the unit axis is (0.6, 0, 0.8) and the top centre is
  // (1 + 6, 2, 3 + 8) = (7, 2, 11).
  Value Slanted() { return New("ColmeshCone", {1.0, 2.0, 3.0, 3.0, 0.0, 4.0, 0.5, 10.0}); }
  // The two coordinates across the axis of a point, from the rows the ray cast reads.
  std::vector<double> Across(const Value& cone, std::vector<double> p) {
    const double w[3] = {p[0] - kfl::real(Member(cone, "x")), p[1] - kfl::real(Member(cone, "y")), p[2] - kfl::real(Member(cone, "z"))};
    // The members go in steps of four, one for each of x, y and z, and must be paired as in
    // cast_ray.
    auto row = [&](const char* a, const char* b, const char* c) {
      return kfl::real(Member(cone, a)) * w[0] + kfl::real(Member(cone, b)) * w[1] + kfl::real(Member(cone, c)) * w[2];
    };
    // Both coordinates are in units of R, so their squares sum to 1 on the side; cast_ray relies
    // on this when it subtracts 1.0 rather than R * R.
    return {row("inv0", "inv4", "inv8"), row("inv1", "inv5", "inv9")};
  }
};

TEST_F(Cone, ConstructionRowsAndBoxes) {
  Value cone = First();
  // The kind is checked by itself because the printed text below cannot tell an integer from a
  // real: the radius 1.0 prints as 1 too.
  EXPECT_EQ(Member(cone, "type").kind(), VALUE_INT64);
  std::string members;
  for (const char* m : {"type", "group", "x", "y", "z", "xup", "yup", "zup", "R", "H"}) members += Show(Member(cone, m)) + " ";
  EXPECT_EQ(members, "10 1 0 0 0 0 0 1 1 3 ");
  EXPECT_TRUE(kfl::is_undefined(Member(cone, "col_func")) && kfl::is_undefined(Member(cone, "ray_func")));
  EXPECT_TRUE(Missing(Member(cone, "I")));
  EXPECT_EQ(Show(Member(New("ColmeshCone", {0.0, 0.0, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0}), "group")), "1");
  EXPECT_EQ(Show(Member(New("ColmeshCone", {0.0, 0.0, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0, 6.0}), "group")), "6");
  EXPECT_EQ(Show(Call(cone, "to_string")), "ColMesh shape: None. Group: 1");

  // R widens the box along the axis as well, so it reaches z 4 although the top disk lies at z 3.
  Value box = Call(cone, "get_min_max");
  EXPECT_EQ(Num(box), "[-1,-1,-1,1,1,4]");
  Value down = New("ColmeshCone", {0.0, 0.0, 0.0, 0.0, 0.0, -2.0, 1.0, 3.0});
  // The method fills one array shared by all cones, so this call overwrites what box holds. The
  // next line therefore reads the downward cone's bounds through the old variable.
  EXPECT_TRUE(Same(Call(down, "get_min_max"), box));
  EXPECT_EQ(Num(box), "[-1,-1,-4,1,1,1]");
  Value slanted = Slanted();
  EXPECT_EQ(Num(Reals({kfl::real(Member(slanted, "xup")), kfl::real(Member(slanted, "yup")), kfl::real(Member(slanted, "zup"))})),
            "[0.6,0,0.8]");
  EXPECT_EQ(Num(Call(slanted, "get_min_max")), "[0.5,1.5,2.5,7.5,2.5,11.5]");

  // The rows across the axis: a point R from the axis anywhere along it is at 1, one on the axis
  // at 0, and H 0 has them as well.
  const double s = 0.5 / std::sqrt(2.0);
  struct Row {
    Value cone;
    std::vector<double> p;
    double across;
  };
  // Points beyond the ends, such as z 7 or -3, still count, as the rows ignore the position along
  // the axis. The second slanted point goes s along each of the perpendicular units (0.8, 0, -0.6)
  // and (0, 1, 0), which is s * sqrt(2) = 0.5 = R from the axis, and then 2 along it.
  const std::vector<Row> rows = {
      {cone, {1, 0, 1.5}, 1},  {cone, {0, -1, 7}, 1},   {cone, {std::sqrt(0.5), std::sqrt(0.5), -3}, 1}, {cone, {0, 0, 2}, 0},
      {slanted, {1 + 0.6 * 5, 2.5, 3 + 0.8 * 5}, 1}, {slanted, {1 + 0.8 * s + 0.6 * 2, 2 + s, 3 - 0.6 * s + 0.8 * 2}, 1},
      {slanted, {1 + 0.6 * 20, 2, 3 + 0.8 * 20}, 0},
      {New("ColmeshCone", {0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 2.0, 0.0}), {0, 5, 2}, 1},
  };
  for (const Row& r : rows) {
    const std::vector<double> l = Across(r.cone, r.p);
    // Only the sum of squares is compared, since the single coordinates depend on which pair of
    // perpendicular directions the constructor picked.
    EXPECT_NEAR(l[0] * l[0] + l[1] * l[1], r.across, 1e-5) << Num(Reals(r.p));
  }

  struct Case {
    std::vector<double> box;
    const char* answer;
  };
  // Touching is no overlap, and a gap or overlap within the epsilon counts as touching: 0.999995
  // is too near the cone's 1, while 0.99998 is not. A box starting at z 3.9 passes although the
  // solid ends at 3, because only the two boxes are compared.
  const std::vector<Case> cases = {
      {{1, 0, 0, 2, 1, 1}, "false"},  {{0.999995, 0, 0, 2, 1, 1}, "false"}, {{0.99998, 0, 0, 2, 1, 1}, "true"},
      {{-5, -5, 4, 5, 5, 6}, "false"}, {{-5, -5, 3.9, 5, 5, 6}, "true"},     {{-5, -5, -5, -1, 5, 5}, "false"},
  };
  for (const Case& c : cases) EXPECT_EQ(Ask(cone, "check_aabb", c.box), c.answer) << Num(Reals(c.box));
}

TEST_F(Cone, ClosestPointsPushesPrioritiesAndCubes) {
  Value cone = First();
  struct Point {
    std::vector<double> p;
    const char* closest;
  };
  // At x 0.001 the squared distance from the axis is 0.000001, within the epsilon, so the point
  // counts as on the axis and moves to R along world x; at 0.004 it is 0.000016 and the point is
  // kept. For (3, 4, -2) the part across the axis has length 5 and is scaled to 1, giving (0.6,
  // 0.8).
  const std::vector<Point> points = {
      {{5, 0, 1.5}, "[1,0,1.5]"}, {{0.5, 0, 1}, "[0.5,0,1]"}, {{0, 0, 1}, "[1,0,1]"},   {{0.001, 0, 1}, "[1,0,1]"},
      {{0.004, 0, 1}, "[0.004,0,1]"}, {{0, 0, 5}, "[1,0,3]"}, {{0.5, 0, 5}, "[0.5,0,3]"}, {{3, 4, -2}, "[0.6,0.8,0]"},
  };
  Value first;
  for (const Point& c : points) {
    Value q = Call(cone, "get_closest_point", {c.p[0], c.p[1], c.p[2]});
    if (kfl::is_undefined(first)) first = q;
    // Each call returns the same array, so a result has to be read before the next call replaces
    // it.
    EXPECT_TRUE(Same(q, first));
    EXPECT_EQ(Num(q), c.closest) << Num(Reals(c.p));
  }

  Value col = Collider({0, 0, 0}, 1);
  struct Push {
    std::vector<double> p;
    const char* answer;
    const char* recorded;
  };
  // Beside the side the reach is R + 1 = 2, so a centre 1.5 out moves by 0.5. At (1.5, 0, -0.5)
  // the nearest disk point is the rim (1, 0, 0); the offset (0.5, 0, -0.5) is 0.707107 long and is
  // stretched to 1, a move of 0.207107 on each axis. A centre on the axis or on a disk leaves no
  // direction to push in and answers false, as does one exactly at the reach.
  const std::vector<Push> pushes = {
      {{1.5, 0, 1.5}, "true", "displace(0.5,0,0) "},
      {{0, 0, 1.5}, "false", ""},
      {{2, 0, 1.5}, "false", ""},
      {{0.5, 0, 3.5}, "true", "displace(0,0,0.5) "},
      {{1.5, 0, -0.5}, "true", "displace(0.207107,0,-0.207107) "},
      {{0.5, 0, 3}, "false", ""},
  };
  for (const Push& c : pushes) {
    EXPECT_EQ(Num(Call(cone, "displace_sphere", {col, c.p[0], c.p[1], c.p[2], 1.0})), c.answer) << Num(Reals(c.p));
    EXPECT_EQ(Recorded(), c.recorded) << Num(Reals(c.p));
    // The recorder keeps adding to one string, so without this the next row would also see this
    // row's push.
    Recorded().clear();
  }

  struct Ask4 {
    std::vector<double> args;
    const char* answer;
  };
  // The limit itself still counts: (3, 0, 1.5) is 2 from the side, which gives 4 for a limit of 2
  // and -1 for 1.9. Past an end the rim can be nearest, as for (2, 0, 5): 1 out and 2 up give 1 +
  // 4 = 5.
  const std::vector<Ask4> priorities = {
      {{3, 0, 1.5, 2}, "4"}, {{3, 0, 1.5, 1.9}, "-1"}, {{0.5, 0, 1, 1}, "0"},
      {{0, 0, 5, 1.5}, "-1"}, {{0, 0, 5, 2.5}, "4"},   {{2, 0, 5, 3}, "5"},
  };
  for (const Ask4& c : priorities) EXPECT_EQ(Ask(cone, "get_priority", c.args), c.answer) << Num(Reals(c.args));

  // Here the half size comes first and the centre after it. The last two rows bracket the
  // tolerance: the nearest point is at x 1, so the excess over the half size is 0.000015, then
  // 0.000025.
  const std::vector<Ask4> cubes = {
      {{0.5, 2, 0, 1.5}, "false"},        {{0.5, 1.4, 0, 1.5}, "true"},
      {{0.5, 1.500015, 0, 1.5}, "true"},  {{0.5, 1.500025, 0, 1.5}, "false"},
  };
  for (const Ask4& c : cubes) EXPECT_EQ(Ask(cone, "intersects_cube", c.args), c.answer) << Num(Reals(c.args));

  // H 0: every answer is that of a flat disk of radius R at the base point.
  Value flat = New("ColmeshCone", {0.0, 0.0, 0.0, 0.0, 0.0, 1.0, 1.0, 0.0});
  // With H 0 the position along the axis is clamped to 0 and is never strictly between the ends,
  // so the end disk's branch answers for every centre.
  EXPECT_EQ(Num(Call(flat, "displace_sphere", {col, 0.5, 0.0, 0.5, 1.0})), "true");
  EXPECT_EQ(Num(Call(flat, "displace_sphere", {col, 1.5, 0.0, 0.5, 1.0})), "true");
  // Both pushes stand in one string because the recorder is not cleared between the two calls.
  EXPECT_EQ(Recorded(), "displace(0,0,0.5) displace(0.207107,0,0.207107) ");
  EXPECT_EQ(Num(Call(flat, "displace_sphere", {col, 0.5, 0.0, 0.0, 1.0})), "false");
  EXPECT_EQ(Ask(flat, "get_priority", {2, 0, 1, 3}), "2");
  EXPECT_EQ(Ask(flat, "get_priority", {0.5, 0, -1, 3}), "1");
  EXPECT_EQ(Ask(flat, "get_closest_point", {0.5, 0, -1}), "[0.5,0,0]");

  // No debug drawing of its own: nothing reaches the device.
  Value answer;
  EXPECT_EQ(Drawn([&] { answer = Call(cone, "debug_draw"); }), "");
  EXPECT_EQ(Show(answer), "undefined");
}

TEST_F(Cone, CapsuleReferencePoints) {
  Value cone = First();
  // k differs from 1 by 0.000005, so capsule_get_ref takes its parallel branch; side completes the
  // direction to unit length.
  const double k = 0.999995, side = std::sqrt(1 - k * k);
  // Parallel within the epsilon: the base's level along the query's axis.
  const double along = side * (0 - 0.5) + k * (0 - -2.0);
  const std::string tilted = Num(Reals({0.5 + side * along, 0, -2 + k * along}));
  struct Case {
    const char* what;
    std::vector<double> args;
    std::string ref;
  };
  // In the parallel rows the base's level is clamped to the query: from z -9 it lies 9 along, is
  // held to 5 and gives z -4. In the row nearest beyond the top, t is 1.44 / 0.36 = 4 and is
  // clamped to 3; the query crosses that plane 1 / 0.8 = 1.25 along, at (-0.75, 0, 3), which lies
  // within the disk and so stays.
  const std::vector<Case> cases = {
      {"parallel", {0.5, 0, -2, 0, 0, 1, 5}, "[0.5,0,0]"},
      {"parallel within the epsilon", {0.5, 0, -2, side, 0, k, 5}, tilted},
      {"parallel, wholly above", {0.5, 0, 1, 0, 0, 1, 5}, "[0.5,0,1]"},
      {"parallel, wholly below", {0.5, 0, -9, 0, 0, 1, 5}, "[0.5,0,-4]"},
      {"crossing between the ends", {-2, 0, 1.5, 1, 0, 0, 4}, "[0,0,1.5]"},
      {"crossing, clamped to the end", {-2, 0, 1.5, 1, 0, 0, 1}, "[-1,0,1.5]"},
      {"slanted, nearest beyond the top", {-1.5, 0, 2, 0.6, 0, 0.8, 5}, "[-0.75,0,3]"},
      {"across, beyond the top", {-2, 0, 4, 1, 0, 0, 3}, "[0,0,4]"},
      {"across, below the base, clamped", {-2, 0, -1, 1, 0, 0, 1}, "[-1,0,-1]"},
      {"height 0", {-2, 0, 1.5, 1, 0, 0, 0}, "[-2,0,1.5]"},
      {"opposite axes", {0, 0, 5, 0, 0, -1, 3}, "[0,0,5]"},
      {"opposite axes beside", {0.5, 0, 5, 0, 0, -1, 3}, "[0.5,0,5]"},
  };
  Value first;
  for (const Case& c : cases) {
    Value ref = Call(cone, "capsule_get_ref", std::vector<Value>(c.args.begin(), c.args.end()));
    if (kfl::is_undefined(first)) first = ref;
    EXPECT_TRUE(Same(ref, first)) << c.what;
    EXPECT_EQ(Num(ref), c.ref) << c.what;
    // Opposite axes give 0 / 0 for t, and without their early return that would spread into the
    // coordinates.
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(std::isnan(kfl::real(kfl::at(ref, i)))) << c.what;
  }
  // The inherited capsule test meets the cone through the reference point.
  EXPECT_EQ(Ask(cone, "capsule_collision", {1.5, 0, -2, 0, 0, 1, 0.6, 5}), "true");
  // The reference point is at the base's level, z 0, and lies 0.7 from the cone, more than the
  // capsule's radius of 0.6; at x 1.5 the gap is 0.5.
  EXPECT_EQ(Ask(cone, "capsule_collision", {1.7, 0, -2, 0, 0, 1, 0.6, 5}), "false");
}

TEST_F(Cone, RayCasts) {
  Value cone = First();
  struct Case {
    const char* what;
    std::vector<double> ray;
    const char* hit;  // point, normal, t
  };
  // In the first row the quadratic has qa 100, qb 50 and qc 24, so the root is 10 and t = (50 -
  // 10) / 100 = 0.4. A ray parallel to the axis or without length has no part across it, so its
  // discriminant is 0 and it misses before the caps are tried. The top cap row starts between the
  // side's two crossings, so the cap decides: 2 of the 4 units down give t 0.5.
  const std::vector<Case> cases = {
      {"side", {-5, 0, 1.5, 5, 0, 1.5}, "[-1,0,1.5,-1,0,0,0.4]"},
      {"side, slanted", {0, -3, 0.5, 0, 1, 2.5}, "[0,-1,1.5,0,-1,0,0.5]"},
      {"beside", {-5, 1.5, 1.5, 5, 1.5, 1.5}, "false"},
      {"grazing", {-5, 1, 1.5, 5, 1, 1.5}, "false"},
      {"grazing within the epsilon", {-5, 0.99999999, 1.5, 5, 0.99999999, 1.5}, "false"},
      {"ends before the side", {-5, 0, 1.5, -2, 0, 1.5}, "false"},
      {"parallel to the axis, through both caps", {0.5, 0, -1, 0.5, 0, 5}, "false"},
      {"no length", {0.5, 0, 1, 0.5, 0, 1}, "false"},
      {"top cap", {0, 0, 5, 0.4, 0, 1}, "[0.2,0,3,0,0,1,0.5]"},
      {"base cap", {0, 0, -2, 0.4, 0, 2}, "[0.2,0,0,0,0,-1,0.5]"},
      {"base cap plane beyond R", {-5, 0, -1, 5, 0, 0.1}, "false"},
      {"start above the top running up", {-2, 0, 3.5, 0, 0, 4}, "false"},
      {"inside running towards the base", {0.5, 0, 1.5, 0.6, 0, 0.5}, "[0.5,0,1.5,0,0,1,0]"},
      {"inside running towards the top", {0.5, 0, 1.5, 0.6, 0, 2.5}, "false"},
      {"inside parallel to the caps", {0.5, 0, 1.5, 0.6, 0, 1.5}, "false"},
      {"side entry above the top from between the planes", {-2, 0, 2.5, 0, 0, 4.5}, "false"},
  };
  for (const Case& c : cases) EXPECT_EQ(Hit(cone, c.ray), c.hit) << c.what;

  // A slanted cone: the rows across its axis carry the side's radius.
  Value slanted = Slanted();
  // The ray crosses the axis at right angles 5 along it, at (4, 2, 7). It enters at y 2 - 0.5 =
  // 1.5, which is 2.5 of its 6 units.
  EXPECT_EQ(Hit(slanted, {4, -1, 7, 4, 5, 7}), "[4,1.5,7,0,-1,0,0.416667]");
  // This start is already past the far side at y 2.5 and runs away, so both crossings lie behind
  // it.
  EXPECT_EQ(Hit(slanted, {4, 2.6, 7, 4, 5, 7}), "false");
}

TEST_F(Cone, BadInput) {
  // A zero axis: members that are no numbers and no error at construction; the ray cast's
  // square root reports its own error for them.
  Value none = New("ColmeshCone", {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0, 3.0});
  EXPECT_EQ(Show(Member(none, "type")), "10");
  for (const char* m : {"xup", "yup", "zup"}) EXPECT_TRUE(std::isnan(Member(none, m).raw()->m_real)) << m;
  for (const char* m : {"inv0", "inv1", "inv4", "inv5", "inv8", "inv9"}) EXPECT_TRUE(std::isnan(Member(none, m).raw()->m_real)) << m;
  EXPECT_EQ(Error(none, "cast_ray", {Reals({-5, 0, 1.5, 5, 0, 1.5})}), "Cannot apply sqrt to NaN");

  // A radius of 0 (and a height of 0) builds without a word: the constructor prints nothing.
  testing::internal::CaptureStdout();
  New("ColmeshCone", {0.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 3.0});
  New("ColmeshCone", {0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0});
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

  // A ray of five elements, and one that is no array.
  EXPECT_EQ(Error(First(), "cast_ray", {Reals({-5, 0, 1.5, 5, 0})}), "index out of bounds request 5 maximum size is 5");
  EXPECT_EQ(Error(First(), "cast_ray", {3.0}), "trying to index variable that is not an array");
}

TEST_F(Cone, AConeInAWorld) {
  Value world = New("Colmesh");
  // The returned shape is kept because the ray test at the end expects the world to name this very
  // cone.
  Value cone = Call(world, "add_shape", {First()});
  Call(world, "subdivide", {2.0});
  // The capsule's base is at z -2, but its reference point is (1.5, 0, 0), level with the base
  // disk. The push is therefore straight out along x and leaves z unchanged.
  ExpectPushedTo(world, 1, {
                               {"a sphere collider at the side", {1.5, 0, 1.5}, 0, {2, 0, 1.5}},
                               {"an upright capsule collider below the base's rim", {1.5, 0, -2}, 5, {2, 0, -2}},
                           });
  ExpectWorldHit(world, {-5, 0, 1.5, 5, 0, 1.5}, "x", -1, cone);
}

}  // namespace ColmeshCone_test
