// The rounded disk: construction, boxes, core-disk and closest points, pushes through the
// recording collider, priorities, the cube test, debug drawing through a recording global,
// capsule reference points, the marched ray cast, an up vector whose rounded length is short,
// and bad input.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/scripts/collision/CollisionTestSupport.h"
#include "game/scripts/collision/DebugDrawTestSupport.h"

namespace ColmeshDisk_test {

using containers_testing::Recorded;
using collision_testing::Num;
using debug_draws::Drawn;
using debug_draws::Drawer;
using kfl::Value;

class Disk : public collision_testing::ShapeChecks {
 protected:
  // R 4 is the radius of the flat core and r 1 the rounding around it, so the solid reaches 5 from
  // the centre across and 1 above and below.
  Value Plate() { return New("ColmeshDisk", {0.0, 0.0, 0.0, 0.0, 0.0, 1.0, 4.0, 1.0}); }
};

TEST_F(Disk, ConstructionAndBoxes) {
  Value plate = Plate();
  EXPECT_EQ(Member(plate, "type").kind(), VALUE_INT64);
  std::string members;
  for (const char* m : {"type", "group", "x", "y", "z", "xup", "yup", "zup", "invXup", "invYup", "invZup", "R", "r"})
    members += Show(Member(plate, m)) + " ";
  // The inv members are the core's half extents per axis for a radius of 1, sqrt(1 - up * up): 1
  // in x and y, 0 along the up vector.
  EXPECT_EQ(members, "9 1 0 0 0 0 0 1 1 1 0 4 1 ");
  EXPECT_EQ(Show(Member(New("ColmeshDisk", {0.0, 0.0, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0, 4.0}), "group")), "4");
  EXPECT_EQ(Show(Call(plate, "to_string")), "ColMesh shape: None. Group: 1");
  // Each half extent is R * inv + r: 4 * 1 + 1 = 5 across and 4 * 0 + 1 = 1 along z.
  EXPECT_EQ(Num(Call(plate, "get_min_max")), "[-5,-5,-1,5,5,1]");

  struct Case {
    std::vector<double> box;
    const char* answer;
  };
  // The check reaches R + r = 5 along z as well, wider than get_min_max: a box starting at z 2 is
  // above the top at 1, yet gives true. A true answer therefore does not prove an overlap.
  const std::vector<Case> cases = {
      {{-10, -10, 2, 10, 10, 9}, "true"},      {{-10, -10, 5, 10, 10, 9}, "false"},  {{-10, -10, 4.999995, 10, 10, 9}, "false"},
      {{-10, -10, 4.99, 10, 10, 9}, "true"},   {{-10, -10, -9, -5, 10, 9}, "false"}, {{-10, -10, -9, -4.9, 10, 9}, "true"},
  };
  for (const Case& c : cases) EXPECT_EQ(Ask(plate, "check_aabb", c.box), c.answer) << Num(Reals(c.box));
}

TEST_F(Disk, CoreAndClosestPointsPushesPrioritiesAndCubes) {
  Value plate = Plate();
  struct Point {
    const char* method;
    std::vector<double> p;
    const char* answer;
  };
  // The closest point is the core point moved by r towards the query. (5, 0, 1) has the core point
  // (4, 0, 0), so the step (1, 0, 1) is cut to length 1 and gives (4.707107, 0, 0.707107). A query
  // on the core itself has no direction and comes back unchanged.
  const std::vector<Point> points = {
      {"get_disk_coord", {0, 0, 5}, "[0,0,0]"},           {"get_disk_coord", {3, 0, 2}, "[3,0,0]"},
      {"get_disk_coord", {4.0000001, 0, 1}, "[4,0,0]"},   {"get_disk_coord", {6, 8, 1}, "[2.4,3.2,0]"},
      {"get_closest_point", {2, 0, 0}, "[2,0,0]"},        {"get_closest_point", {2, 0, 0.0000001}, "[2,0,0]"},
      {"get_closest_point", {2, 0, 0.5}, "[2,0,1]"},      {"get_closest_point", {2, 0, 3}, "[2,0,1]"},
      {"get_closest_point", {0, 0, -0.5}, "[0,0,-1]"},    {"get_closest_point", {7, 0, 0}, "[5,0,0]"},
      {"get_closest_point", {5, 0, 1}, "[4.707107,0,0.707107]"},
  };
  Value first[2];
  for (const Point& c : points) {
    Value q = Call(plate, c.method, {c.p[0], c.p[1], c.p[2]});
    // The two methods each reuse an array of their own, so an answer holds only until the same
    // method is called again.
    Value& kept = first[std::string(c.method) == "get_disk_coord" ? 0 : 1];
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
  // A push is r + radius - distance to the core, here 2 - 1.5 = 0.5. A centre in the core has no
  // direction and a distance of exactly 2 is only a touch, so both give false.
  const std::vector<Push> pushes = {
      {{2, 0, 0}, "false", ""},   {{2, 0, 1.5}, "true", "displace(0,0,0.5) "}, {{2, 0, -1.5}, "true", "displace(0,0,-0.5) "},
      {{2, 0, 2}, "false", ""},   {{5.5, 0, 0}, "true", "displace(0.5,0,0) "},
  };
  for (const Push& c : pushes) {
    EXPECT_EQ(Num(Call(plate, "displace_sphere", {col, c.p[0], c.p[1], c.p[2], 1.0})), c.answer) << Num(Reals(c.p));
    EXPECT_EQ(Recorded(), c.recorded) << Num(Reals(c.p));
    Recorded().clear();
  }

  struct Ask4 {
    std::vector<double> args;
    const char* answer;
  };
  // maxR is compared with the distance, not with its square.
  const std::vector<Ask4> priorities = {
      {{2, 0, 0.5, 0.1}, "0"}, {{4.5, 0, 0, 0.1}, "0"}, {{2, 0, 3, 2}, "4"},
      {{2, 0, 3, 1.9}, "-1"},  {{7, 0, 0, 3}, "4"},     {{2, 0, 1.5, 0.4}, "-1"}, {{2, 0, 1.5, 0.5}, "0.25"},
  };
  // At z 1.5 the surface is 0.5 away, so a limit of 0.4 gives -1 although the square, 0.25, is
  // below it. A distance equal to the limit is accepted, and the answer is the square.
  for (const Ask4& c : priorities) EXPECT_EQ(Ask(plate, "get_priority", c.args), c.answer) << Num(Reals(c.args));

  // The centre is compared with its closest point, which off the core lies on the surface. A cube
  // of half size 0.1 at z 0.5 is inside the solid but gives false, as the surface at z 1 is 0.5
  // away.
  const std::vector<Ask4> cubes = {
      {{0.1, 2, 0, 0}, "true"},   {{0.1, 2, 0, 0.5}, "false"}, {{1, 2, 0, 2}, "true"},
      {{1, 2, 0, 2.000015}, "true"}, {{1, 2, 0, 2.000025}, "false"},
  };
  for (const Ask4& c : cubes) EXPECT_EQ(Ask(plate, "intersects_cube", c.args), c.answer) << Num(Reals(c.args));
}

TEST_F(Disk, DebugDrawPassesColourBeforeTexture) {
  Value plate = Plate();
  Value answer;
  EXPECT_EQ(Drawn([&] { answer = Call(plate, "debug_draw"); }),
            Drawer("colmesh_debug_draw_disk", {0.0, 0.0, 0.0, 0.0, 0.0, 1.0, 4.0, 16776960.0, -1.0, false}));
  EXPECT_EQ(Show(answer), "undefined");
  // Of the two radii only R, 4, is handed on, and texture and colour change places on the way.
  EXPECT_EQ(Drawn([&] { Call(plate, "debug_draw", {4.0, 255.0, true}); }),
            Drawer("colmesh_debug_draw_disk", {0.0, 0.0, 0.0, 0.0, 0.0, 1.0, 4.0, 255.0, 4.0, true}));
}

TEST_F(Disk, CapsuleReferencePoints) {
  Value plate = Plate();
  struct Case {
    const char* what;
    std::vector<double> args;
    const char* ref;
  };
  // The query is cut with the disk's plane. The slanted one meets it at x 13.75, beyond R, so the
  // rim point (4, 0, 0) is used instead: -6 * 0.6 + 5 * 0.8 = 0.4 along, which is (10.24, 0,
  // -4.68). A parallel query takes its point nearest the centre.
  const std::vector<Case> cases = {
      {"crossing within R", {1, 0, -5, 0, 0, 1, 10}, "[1,0,0]"},
      {"crossing within R, clamped", {1, 0, -5, 0, 0, 1, 3}, "[1,0,-2]"},
      {"crossing beyond the rim", {10, 0, -5, 0.6, 0, 0.8, 20}, "[10.24,0,-4.68]"},
      {"parallel to the plane", {-3, 1, 2, 1, 0, 0, 10}, "[0,1,2]"},
      {"height 0", {1, 0, -5, 0, 0, 1, 0}, "[1,0,-5]"},
  };
  Value first;
  for (const Case& c : cases) {
    Value ref = Call(plate, "capsule_get_ref", std::vector<Value>(c.args.begin(), c.args.end()));
    if (kfl::is_undefined(first)) first = ref;
    EXPECT_TRUE(Same(ref, first)) << c.what;
    EXPECT_EQ(Num(ref), c.ref) << c.what;
  }
}

TEST_F(Disk, MarchedRayCasts) {
  Value plate = Plate();
  struct Case {
    const char* what;
    std::vector<double> ray;
    const char* hit;  // point, normal, fraction
  };
  // Local distances are world distances divided by R: 0.4 above the face is 0.1, and 15 such steps
  // make 1.5, or 6 in the world, from x -3 to 3. From a start inside, the distance is negative and
  // the hit lies behind it, so the fraction can be below 0: -1.5 / 4.5 = -0.333333.
  const std::vector<Case> cases = {
      {"the top face", {1, 0, 10, 1, 0, -10}, "[1,0,1,0,0,1,0.45]"},
      {"the bottom face", {1, 0, -10, 1, 0, 10}, "[1,0,-1,0,0,-1,0.45]"},
      {"the rim", {10, 0, 0, 0, 0, 0}, "[5,0,0,1,0,0,0.5]"},
      {"ends short", {10, 0, 0, 8, 0, 0}, "false"},
      {"runs away", {10, 0, 0, 20, 0, 0}, "false"},
      // Parallel to the face at a local distance of 0.1: 15 steps of 0.1 are reported.
      {"parallel to the face", {-3, 0, 1.4, 5, 0, 1.4}, "[3,0,1.4,0,0,1,0.75]"},
      {"a start inside: the surface behind it", {2, 0, 0.5, 2, 0, 5}, "[2,0,-1,0,0,-1,-0.333333]"},
      {"no length", {2, 0, 3, 2, 0, 3}, "false"},
      {"no length inside", {2, 0, 0.5, 2, 0, 0.5}, "false"},
  };
  for (const Case& c : cases) EXPECT_EQ(Hit(plate, c.ray), c.hit) << c.what;

  // After a move the ray cast keeps the frame made at construction.
  Value world = New("Colmesh");
  Call(world, "add_shape", {plate});
  Call(plate, "move", {world, 100.0, 0.0, 0.0});
  // The core point is worked out from the current position, so it follows the move.
  EXPECT_EQ(Ask(plate, "get_disk_coord", {101, 0, 5}), "[101,0,0]");
  EXPECT_EQ(Hit(plate, {1, 0, 10, 1, 0, -10}).substr(0, 7), "[1,0,1,");
  EXPECT_EQ(Hit(plate, {101, 0, 10, 101, 0, -10}), "false");
}

TEST_F(Disk, ShortUpVectorAndBadInput) {
  // The up vector's length in single precision is below 3.3, so zup rounds above 1: its half
  // extent is kept at 0 and the disk builds.
  Value plate = New("ColmeshDisk", {0.0, 0.0, 0.0, 0.0, 0.0, 3.3, 2.0, 0.5});
  for (const char* m : {"xup", "yup", "zup", "invXup", "invYup", "invZup"}) EXPECT_TRUE(std::isfinite(Member(plate, m).raw()->m_real)) << m;
  EXPECT_EQ(Num(Reals({kfl::real(Member(plate, "invXup")), kfl::real(Member(plate, "invZup"))})), "[1,0]");
  for (int i = 0; i < 16; ++i) EXPECT_TRUE(std::isfinite(kfl::real(kfl::at(Member(plate, "I"), i)))) << i;
  // A half extent of 0 along z leaves only r there: 2 * 0 + 0.5.
  EXPECT_EQ(Num(Call(plate, "get_min_max")), "[-2.5,-2.5,-0.5,2.5,2.5,0.5]");

  // A zero up vector: members that are no numbers, and no error at construction.
  Value none = New("ColmeshDisk", {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 2.0, 0.5});
  EXPECT_EQ(Show(Member(none, "type")), "9");
  for (const char* m : {"xup", "yup", "zup"}) EXPECT_TRUE(std::isnan(Member(none, m).raw()->m_real)) << m;
  // The guard of the half extents takes the non-numbers to 0.
  for (const char* m : {"invXup", "invYup", "invZup"}) EXPECT_EQ(Show(Member(none, m)), "0") << m;

  // R 0: the frame cannot be inverted; the disk is made, and its ray cast answers false.
  testing::internal::CaptureStdout();
  Value thin = New("ColmeshDisk", {0.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 1.0});
  // The failed inversion prints this message and raises no error, so New still returns a disk.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error in function colmesh_matrix_invert_fast: The determinant is zero.\n");
  EXPECT_EQ(Hit(thin, {0, 0, 10, 0, 0, -10}), "false");
  EXPECT_EQ(Hit(thin, {0.5, 0, 0.5, 0.5, 0, -10}), "false");

  EXPECT_EQ(Error(Plate(), "cast_ray", {Reals({1, 0, 10, 1, 0})}), "index out of bounds request 5 maximum size is 5");
}

TEST_F(Disk, ADiskInAWorld) {
  Value world = New("Colmesh");
  Value plate = Call(world, "add_shape", {Plate()});
  Call(world, "subdivide", {4.0});
  // A sphere collider over the face is lifted onto it.
  ExpectPushedTo(world, 1, {{"a sphere collider over the face", {2, 0, 1.5}, 0, {2, 0, 2}}});
  // The top face is at z 1, r above the core, and the hit has to name this very plate.
  ExpectWorldHit(world, {1, 0, 10, 1, 0, -10}, "z", 1, plate);
}

}  // namespace ColmeshDisk_test
