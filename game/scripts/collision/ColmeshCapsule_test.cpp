// The capsule: construction and boxes, reference points (opposite axes included), closest
// points, pushes, priorities, the cube test, debug drawing, its ray cast over the body and the
// end spheres, and a trigger capsule inside a dynamic shape that a capsule query finds.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/scripts/collision/CollisionTestSupport.h"
#include "game/scripts/collision/DebugDrawTestSupport.h"

namespace ColmeshCapsule_test {

using collision_testing::Num;
using containers_testing::Recorded;
using debug_draws::Drawn;
using debug_draws::Drawer;
using kfl::Value;

// Shape reused by the tests below. The axis goes in with length 5 and must come out as a unit
// vector, because the capsule's methods read a dot product with it as a distance along the axis.
class Capsule : public collision_testing::RecordingCollider {
 protected:
  // Base (0, 0, 0), axis (0, 0, 1), R 1, H 4.
  Value Upright() { return New("ColmeshCapsule", {0.0, 0.0, 0.0, 0.0, 0.0, 5.0, 1.0, 4.0}); }
  // A hit's point, normal and fraction, or its answer.
  std::string Hit(const Value& shape, const std::vector<double>& ray) {
    Value hit = Call(shape, "cast_ray", {Reals(ray)});
    if (hit.kind() != VALUE_ARRAY) return Num(hit);
    EXPECT_EQ(hit.raw()->m_pArray->Length(), 8);
    // Slot 6 is the struck shape itself, checked by identity. It is then left out of the text, so
    // the last printed number is the fraction from slot 7.
    EXPECT_EQ(kfl::at(hit, 6).raw()->m_pObj, shape.raw()->m_pObj);
    Value shown = Reals({});
    for (int i : {0, 1, 2, 3, 4, 5, 7}) Builtin("array_push", {shown, kfl::at(hit, i)});
    return Num(shown);
  }
};

TEST_F(Capsule, ConstructionAndBoxes) {
  Value c = Upright();
  EXPECT_EQ(Member(c, "type").kind(), VALUE_INT64);
  std::string members;
  for (const char* m : {"type", "group", "x", "y", "z", "xup", "yup", "zup", "R", "H"}) members += Show(Member(c, m)) + " ";
  EXPECT_EQ(members, "2 1 0 0 0 0 0 1 1 4 ");
  EXPECT_EQ(Show(Call(c, "to_string")), "ColMesh shape: None. Group: 1");
  // I: the body's surface at distance 1 from the third axis, the top at 1 along it.
  EXPECT_EQ(Num(Builtin("matrix_transform_vertex", {Member(c, "I"), 0.0, 0.0, 4.0})), "[0,0,1]");
  // The point is on the surface, since 0.36 + 0.64 = 1. Only its distance from the third axis is
  // checked, as the frame may be turned freely about that axis, and cast_ray's quadratic needs
  // just that distance to be 1.
  Value l = Builtin("matrix_transform_vertex", {Member(c, "I"), 0.6, 0.8, 2.0});
  EXPECT_NEAR(std::hypot(kfl::real(kfl::at(l, 0)), kfl::real(kfl::at(l, 1))), 1.0, 1e-6);

  Value box = Call(c, "get_min_max");
  EXPECT_EQ(Num(box), "[-1,-1,-1,1,1,5]");
  Value down = New("ColmeshCapsule", {0.0, 0.0, 10.0, 0.0, 0.0, -1.0, 1.0, 4.0});
  // Both calls answer with the method's one array, so the second shape's box overwrites the first.
  // The ends at z 10 and 6 widen by R to 11 and 5. A caller that needs a box later must copy its
  // numbers before the next call.
  EXPECT_TRUE(Same(Call(down, "get_min_max"), box));
  EXPECT_EQ(Num(box), "[-1,-1,5,1,1,11]");

  struct Case {
    std::vector<double> box;
    const char* answer;
  };
  // Touching is not overlap: a box ending at x -1 meets the capsule's lower bound and fails. The
  // box at -0.999995 reaches past it by 0.000005 and still fails, because the comparison has a
  // tolerance.
  const std::vector<Case> cases = {
      {{-5, -5, -5, -1, 5, 5}, "false"}, {{-5, -5, -5, -0.999995, 5, 5}, "false"}, {{-5, -5, -5, -0.5, 5, 5}, "true"},
      {{-5, -5, 5, 5, 5, 9}, "false"},   {{-5, -5, 4.9, 5, 5, 9}, "true"},
  };
  for (const Case& k : cases) EXPECT_EQ(Ask(c, "check_aabb", k.box), k.answer) << Num(Reals(k.box));
}

TEST_F(Capsule, ReferencePoints) {
  Value raised = New("ColmeshCapsule", {0.0, 0.0, 2.0, 0.0, 0.0, 1.0, 1.0, 4.0});
  Value along = New("ColmeshCapsule", {0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 1.0, 10.0});
  Value upright = Upright();
  struct Case {
    const char* what;
    Value shape;
    std::vector<double> query;
    const char* ref;
  };
  // In the third parallel case the base lies 22 below, clamped to the query's height 10, so z is
  // -20 + 10 = -10. In the clamped skew case t is 15, cut to the capsule's height 10, yet x stays
  // 15 because the answer lies on the query's axis.
  const std::vector<Case> cases = {
      {"parallel, below the capsule", raised, {3, 0, 0, 0, 0, 1, 10}, "[3,0,2]"},
      {"parallel, base inside its range", raised, {3, 0, 5, 0, 0, 1, 10}, "[3,0,5]"},
      {"parallel, far below", raised, {3, 0, -20, 0, 0, 1, 10}, "[3,0,-10]"},
      {"skew", along, {5, 3, -5, 0, 0, 1, 10}, "[5,3,0]"},
      {"skew, clamped to the capsule's end", along, {15, 3, -5, 0, 0, 1, 10}, "[15,3,0]"},
      {"opposite axes take the query's base", upright, {0, 0, 10, 0, 0, -1, 3}, "[0,0,10]"},
  };
  Value first;
  for (const Case& c : cases) {
    Value ref = Call(c.shape, "capsule_get_ref", std::vector<Value>(c.query.begin(), c.query.end()));
    if (kfl::is_undefined(first)) first = ref;
    // Different shapes also share this array, so each answer has to be read before the next call
    // replaces it.
    EXPECT_TRUE(Same(ref, first)) << c.what;
    EXPECT_EQ(Num(ref), c.ref) << c.what;
  }
  // Opposite axes: numbers, and no touch.
  EXPECT_EQ(Ask(upright, "get_priority", {0, 0, 10, 2.4}), "-1");
  EXPECT_EQ(Ask(upright, "capsule_collision", {0, 0, 10, 0, 0, -1, 2, 3}), "false");
  // Side by side the axes are 2.5 apart, less than the radii's sum 1 + 2 = 3. The next query, at
  // 3.5, is out of reach.
  EXPECT_EQ(Ask(upright, "capsule_collision", {2.5, 0, -3, 0, 0, 1, 2, 10}), "true");
  EXPECT_EQ(Ask(upright, "capsule_collision", {3.5, 0, -3, 0, 0, 1, 2, 10}), "false");
}

TEST_F(Capsule, PointsPushesPrioritiesAndCubes) {
  Value c = Upright();
  // One point is outside, one inside and one on the axis. The last has no outward direction and
  // takes R along world x, which is why all three agree.
  for (const std::vector<double>& p : std::vector<std::vector<double>>{{3, 0, 2}, {0.5, 0, 2}, {0, 0, 2}})
    EXPECT_EQ(Ask(c, "get_closest_point", p), "[1,0,2]") << Num(Reals(p));
  EXPECT_EQ(Ask(c, "get_closest_point", {0, 0, 7}), "[0,0,5]");
  EXPECT_EQ(Ask(c, "get_closest_point", {0, 3, -4}), "[0,0.6,-0.8]");

  Value col = Collider({0, 0, 0}, 1);
  struct Push {
    std::vector<double> p;
    const char* answer;
    const char* recorded;
  };
  // The reach is R + r = 2. At distance 1.5 the offset is scaled by 0.5 / 1.5, a push of 0.5.
  // Distance exactly 2 is only contact, and on the axis there is no direction to push in, so
  // neither records anything.
  const std::vector<Push> pushes = {
      {{1.5, 0, 2}, "true", "displace(0.5,0,0) "}, {{2, 0, 2}, "false", ""}, {{0, 0, 2}, "false", ""},
      {{0, 0, 5.5}, "true", "displace(0,0,0.5) "},
  };
  for (const Push& k : pushes) {
    EXPECT_EQ(Num(Call(c, "displace_sphere", {col, k.p[0], k.p[1], k.p[2], 1.0})), k.answer) << Num(Reals(k.p));
    EXPECT_EQ(Recorded(), k.recorded) << Num(Reals(k.p));
    // The record is shared by all the pushes, and the empty expectations hold only if it is
    // cleared each time.
    Recorded().clear();
  }

  // The limit is (1 + 2.4) squared, 11.56. Squared distance 9 is within it and gives (3 - 1)
  // squared = 4, while 25 is beyond it and gives -1.
  EXPECT_EQ(Ask(c, "get_priority", {3, 0, 2, 2.4}), "4");
  EXPECT_EQ(Ask(c, "get_priority", {5, 0, 2, 2.4}), "-1");
  EXPECT_EQ(Ask(c, "get_priority", {0.5, 0, 2, 2.4}), "0");
  // The first argument is half the cube's edge, so this cube's near face is at x 1.1, inside the
  // widened radius 1.2.
  EXPECT_EQ(Ask(c, "intersects_cube", {0.5, 1.6, 0, 2}), "true");
  EXPECT_EQ(Ask(c, "intersects_cube", {0.5, 3, 0, 2}), "false");
  // The sphere at the axis point is 1.2 R: a cube up to 0.2 R beyond the surface counts.
  EXPECT_EQ(Ask(c, "intersects_cube", {0.5, 0, 0, 5.6}), "true");
  EXPECT_EQ(Ask(c, "intersects_cube", {0.5, 0, 0, 5.8}), "false");

  Value answer;
  EXPECT_EQ(Drawn([&] { answer = Call(c, "debug_draw"); }),
            Drawer("colmesh_debug_draw_capsule", {0.0, 0.0, 0.0, 0.0, 0.0, 1.0, 1.0, 4.0, 16776960.0, 1.0, -1.0, false}));
  EXPECT_EQ(Show(answer), "undefined");
}

TEST_F(Capsule, RayCasts) {
  Value c = Upright();
  struct Case {
    const char* what;
    std::vector<double> ray;
    const char* hit;  // point, normal, t
  };
  const double s = std::sqrt(0.75);
  // The ray enters the infinite cylinder at height 4.5, past the body's end at 4, so the top
  // sphere decides. Half a unit above its centre the sphere is sqrt(1 - 0.25) wide to each side.
  const std::string topSide = Num(Reals({-s, 0, 4.5, -s, 0, 0.5, (5 - s) / 10}));
  // Parallel to the axis, the ray finds no entry on the body. The end spheres are tested whole, so
  // it enters the top one from below at z 4 - s, and the normal points down.
  const std::string inside = Num(Reals({0.5, 0, 4 - s, 0.5, 0, -s, (2 - s) / 8}));
  // The fraction is measured along the whole segment: from z -5 to 10 the base's pole at -1 is 4 /
  // 15. A fraction of exactly 1 also stands for no hit, so the ray ending on the surface misses.
  const std::vector<Case> cases = {
      {"body", {-5, 0, 2, 5, 0, 2}, "[-1,0,2,-1,0,0,0.4]"},
      {"body, from the other side", {2, 5, 1, 2, -5, 1}, "false"},
      {"body, slanted", {0, -5, -3, 0, 5, 7}, "[0,-1,1,0,-1,0,0.4]"},
      {"along the axis from below: the base's pole", {0, 0, -5, 0, 0, 10}, "[0,0,-1,0,0,-1,0.266667]"},
      {"along the axis from above: the nearer top", {0, 0, 10, 0, 0, -5}, "[0,0,5,0,0,1,0.333333]"},
      {"across above the body: the top sphere", {-5, 0, 4.5, 5, 0, 4.5}, topSide.c_str()},
      {"from inside the body toward the top", {0.5, 0, 2, 0.5, 0, 10}, inside.c_str()},
      {"from inside the base sphere", {0, 0, 0.2, 0, 0, -5}, "false"},
      {"ending on the surface", {0, 0, -5, 0, 0, -1}, "false"},
      {"beside", {-5, 2, 2, 5, 2, 2}, "false"},
  };
  for (const Case& k : cases) {
    Value ray = Reals(k.ray);
    const std::string before = Num(ray);
    EXPECT_EQ(Hit(c, k.ray), k.hit) << k.what;
    EXPECT_EQ(Num(ray), before) << k.what;
  }

  // Height 0 is one sphere, the base reported on the tie (its frame cannot be inverted).
  testing::internal::CaptureStdout();
  // With H 0 no body entry can lie strictly between the ends, so the spheres alone decide. Both
  // fractions are equal and the base is chosen.
  Value ball = New("ColmeshCapsule", {0.0, 0.0, 0.0, 0.0, 0.0, 1.0, 1.0, 0.0});
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error in function colmesh_matrix_invert_fast: The determinant is zero.\n");
  EXPECT_EQ(Hit(ball, {-5, 0, 0, 5, 0, 0}), "[-1,0,0,-1,0,0,0.4]");
  EXPECT_EQ(Error(c, "cast_ray", {Reals({-5, 0, 2, 5, 0})}), "index out of bounds request 5 maximum size is 5");
}

TEST_F(Capsule, ATriggerCapsuleInsideADynamicShape) {
  Value world = New("Colmesh");
  Value capsule = New("ColmeshCapsule", {0.0, 0.0, 0.0, 0.0, 0.0, 1.0, 3.0, 24.0});
  Value placed = Builtin("matrix_build", {50.0, 60.0, 0.0, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0});
  Value trigger = Call(world, "add_shape", {capsule, false, true, true, false, placed, Predicate("col_draw")});
  // add_shape answers with the dynamic wrapper, not the capsule. The wrapper carries group bit 2,
  // which execute_col_func looks for, while the capsule inside keeps its own group.
  EXPECT_EQ(Show(Member(trigger, "type")), "7");
  EXPECT_EQ(Show(Member(trigger, "group")) + "/" + Show(Member(capsule, "group")), "2/1");
  EXPECT_EQ(Member(trigger, "shape").raw()->m_pObj, capsule.raw()->m_pObj);
  struct Case {
    std::vector<double> query;  // base, axis, radius, height
    const char* touches;
  };
  // The capsule is built at the origin and the matrix alone puts it at (50, 60). The reach is 3 +
  // 2 = 5: a query 4 away touches, one 6 away does not. For the downward queries the base counts
  // from the top at 24, so 28 is 4 away and 40 is 16.
  const std::vector<Case> cases = {
      {{54, 60, 5, 0, 0, 1, 2, 10}, "true"},    {{56, 60, 5, 0, 0, 1, 2, 10}, "false"},
      // A query straight down onto the top: exactly opposite axes take its base, out of reach.
      {{50, 60, 40, 0, 0, 1, 2, 10}, "false"},  {{50, 60, 40, 0, 0, -1, 2, 15}, "false"},
      {{50, 60, 28, 0, 0, -1, 2, 15}, "true"},
      {{40, 60, 10, 1, 0, 0, 2, 20}, "true"},   {{54, 60, 5, 0, 0, 1, 2, 0}, "true"},
  };
  // Asking the world and then the trigger directly shows that the world's search loses no touch
  // the shape itself reports.
  for (const Case& k : cases) {
    EXPECT_EQ(Ask(world, "capsule_collision", k.query), k.touches) << Num(Reals(k.query));
    EXPECT_EQ(Ask(trigger, "capsule_collision", k.query), k.touches) << Num(Reals(k.query));
  }
}

}  // namespace ColmeshCapsule_test
