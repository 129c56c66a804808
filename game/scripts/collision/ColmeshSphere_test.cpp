// The sphere: construction, its shared box array and box test, reference points, ray casts,
// closest points, pushes at and inside the reach, priorities, the cube test and debug drawing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/scripts/collision/CollisionTestSupport.h"
#include "game/scripts/collision/DebugDrawTestSupport.h"

namespace ColmeshSphere_test {

using collision_testing::Num;
using containers_testing::Recorded;
using debug_draws::Drawn;
using debug_draws::Drawer;
using kfl::Value;

class Sphere : public collision_testing::RecordingCollider {
 protected:
  // Only the four geometric arguments are passed, so the group is left to its default, 1.
  Value Ball(double x, double y, double z, double r) { return New("ColmeshSphere", {x, y, z, r}); }
};

TEST_F(Sphere, ConstructionAndBoxes) {
  Value a = Ball(1, 2, 3, 2);
  // The kind is checked apart from the text below, where a real 1 and an integer 1 both show as
  // "1".
  EXPECT_EQ(Member(a, "type").kind(), VALUE_INT64);
  std::string members;
  for (const char* m : {"type", "group", "x", "y", "z", "R"}) members += Show(Member(a, m)) + " ";
  EXPECT_EQ(members, "1 1 1 2 3 2 ");
  EXPECT_EQ(Show(Member(New("ColmeshSphere", {0.0, 0.0, 0.0, 1.0, 5.0}), "group")), "5");
  EXPECT_EQ(Show(Call(a, "to_string")), "ColMesh shape: None. Group: 1");

  Value box = Call(a, "get_min_max");
  EXPECT_EQ(Num(box), "[-1,0,1,3,4,5]");
  // Both balls answer with the same array, so this call overwrites what box holds; the first
  // ball's numbers have to be read before it.
  EXPECT_TRUE(Same(Call(Ball(0, 0, 0, 1), "get_min_max"), box));
  EXPECT_EQ(Num(box), "[-1,-1,-1,1,1,1]");

  Value b = Ball(0, 0, 0, 2);
  struct Case {
    std::vector<double> box;
    const char* answer;
  };
  // With R 2 the ball spans -2 to 2 on each axis. A bound at 1.999995 or -1.999995 overlaps by
  // only 0.000005, which the tolerant comparisons treat as touching, hence false. The first three
  // cases vary an upper bound, the last three a lower one.
  const std::vector<Case> cases = {
      {{-9, -9, -9, -2, 9, 9}, "false"}, {{-9, -9, -9, -1.999995, 9, 9}, "false"}, {{-9, -9, -9, -1.9, 9, 9}, "true"},
      {{1.999995, -9, -9, 9, 9, 9}, "false"}, {{-9, -9, 1.9, 9, 9, 9}, "true"},   {{-9, -9, 2, 9, 9, 9}, "false"},
  };
  for (const Case& c : cases) EXPECT_EQ(Ask(b, "check_aabb", c.box), c.answer) << Num(Reals(c.box));
}

TEST_F(Sphere, ReferencePointsAndRays) {
  struct Ref {
    std::vector<double> centre, query;
    const char* ref;
  };
  // The axis starts at (3,0,0) and runs up z for 10, so t is the centre's z: 5 stays, 20 is
  // clamped to 10 and -5 to 0. The radius plays no part.
  const std::vector<Ref> refs = {
      {{0, 0, 5}, {3, 0, 0, 0, 0, 1, 10}, "[3,0,5]"},
      {{0, 0, 20}, {3, 0, 0, 0, 0, 1, 10}, "[3,0,10]"},
      {{0, 0, -5}, {3, 0, 0, 0, 0, 1, 10}, "[3,0,0]"},
  };
  for (const Ref& r : refs)
    EXPECT_EQ(Ask(Ball(r.centre[0], r.centre[1], r.centre[2], 1), "capsule_get_ref", r.query), r.ref) << r.ref;

  Value b = Ball(0, 0, 0, 1);
  struct Ray {
    const char* what;
    std::vector<double> ray;
    const char* hit;  // point, normal, t
  };
  // The fraction is measured along the whole segment: entering at x = -1 from -5 towards 5 gives 4
  // / 10 = 0.4.
  const std::vector<Ray> rays = {
      {"through the centre", {-5, 0, 0, 5, 0, 0}, "[-1,0,0,-1,0,0,0.4]"},
      {"ending inside", {0, 0, -3, 0, 0, 0}, "[0,0,-1,0,0,-1,0.666667]"},
      {"from inside", {0, 0, 0, 5, 0, 0}, "false"},
      {"ending short", {-5, 0, 0, -2, 0, 0}, "false"},
      {"tangent", {-5, 1, 0, 5, 1, 0}, "[0,1,0,0,1,0,0.5]"},
      {"beside", {-5, 1.5, 0, 5, 1.5, 0}, "false"},
      {"no length", {-5, 0, 0, -5, 0, 0}, "false"},
  };
  for (const Ray& r : rays) {
    Value ray = Reals(r.ray);
    Value hit = Call(b, "cast_ray", {ray});
    std::string shown = Num(hit);
    if (hit.kind() == VALUE_ARRAY) {
      ASSERT_EQ(hit.raw()->m_pArray->Length(), 8) << r.what;
      // Element 6 is the shape that was hit, compared by identity; the loop below leaves it out so
      // that the rest can be shown as numbers.
      EXPECT_EQ(kfl::at(hit, 6).raw()->m_pObj, b.raw()->m_pObj) << r.what;
      Value s = Reals({});
      for (int i : {0, 1, 2, 3, 4, 5, 7}) Builtin("array_push", {s, kfl::at(hit, i)});
      shown = Num(s);
    }
    EXPECT_EQ(shown, r.hit) << r.what;
    // The cast must leave the caller's ray array unchanged.
    EXPECT_EQ(Num(ray), Num(Reals(r.ray))) << r.what;
  }
  EXPECT_EQ(Error(b, "cast_ray", {Reals({-5, 0, 0, 5, 0})}), "index out of bounds request 5 maximum size is 5");
}

TEST_F(Sphere, PointsPushesPrioritiesCubesAndDrawing) {
  Value b = Ball(1, 2, 3, 2);
  EXPECT_EQ(Ask(b, "get_closest_point", {1, 2, 3}), "[3,2,3]");
  // A point inside is pushed outwards too: its offset of 0.5 in y is scaled by 2 / 0.5 = 4, giving
  // y = 2 + 2.
  EXPECT_EQ(Ask(b, "get_closest_point", {1, 2.5, 3}), "[1,4,3]");
  EXPECT_EQ(Ask(b, "get_closest_point", {1, 2, -7}), "[1,2,1]");

  Value u = Ball(0, 0, 0, 1);
  Value col = Collider({0, 0, 0}, 1);
  struct Push {
    std::vector<double> p;
    const char* answer;
    const char* recorded;
  };
  // The reach is 1 + 1 = 2. At 1.5 the factor is 2 / 1.5 - 1 = 1/3, a push of 0.5; at the centre
  // there is no direction to push in.
  const std::vector<Push> pushes = {
      {{2, 0, 0}, "false", ""},          {{1.999995, 0, 0}, "false", ""}, {{0, 0, 0}, "false", ""},
      {{1.5, 0, 0}, "true", "displace(0.5,0,0) "}, {{0, -0.5, 0}, "true", "displace(0,-1.5,0) "},
  };
  for (const Push& c : pushes) {
    EXPECT_EQ(Num(Call(u, "displace_sphere", {col, c.p[0], c.p[1], c.p[2], 1.0})), c.answer) << Num(Reals(c.p));
    EXPECT_EQ(Recorded(), c.recorded) << Num(Reals(c.p));
    // The log is shared between cases, so it is emptied before the next one.
    Recorded().clear();
  }

  struct Priority {
    std::vector<double> args;
    const char* answer;
  };
  // At distance 3 with maxR 2 the point lies exactly on the limit, which is not beyond it, so the
  // answer is (3 - 1) squared = 4.
  const std::vector<Priority> priorities = {
      {{5, 0, 0, 1}, "-1"}, {{0.001, 0, 0, 1}, "0"}, {{0.5, 0, 0, 1}, "0"}, {{1.5, 0, 0, 1}, "0.25"}, {{0, 3, 0, 2}, "4"},
  };
  for (const Priority& c : priorities) EXPECT_EQ(Ask(u, "get_priority", c.args), c.answer) << Num(Reals(c.args));

  // The cube's near face is at 1.4 - 0.5 = 0.9, inside the unit ball; in the next case it is at
  // 1.1, outside.
  EXPECT_EQ(Ask(u, "intersects_cube", {0.5, 1.4, 0, 0}), "true");
  EXPECT_EQ(Ask(u, "intersects_cube", {0.5, 1.6, 0, 0}), "false");

  Value answer;
  EXPECT_EQ(Drawn([&] { answer = Call(b, "debug_draw"); }),
            Drawer("colmesh_debug_draw_sphere", {1.0, 2.0, 3.0, 2.0, 16776960.0, -1.0, false}));
  EXPECT_EQ(Show(answer), "undefined");
  // The arguments replace only the last two values; the colour stays the same because the sphere's
  // method takes none.
  EXPECT_EQ(Drawn([&] { Call(b, "debug_draw", {3.0, true}); }),
            Drawer("colmesh_debug_draw_sphere", {1.0, 2.0, 3.0, 2.0, 16776960.0, 3.0, true}));
}

}  // namespace ColmeshSphere_test
