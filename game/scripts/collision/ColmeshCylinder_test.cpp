// The cylinder: construction and its frame, boxes, closest points, pushes through a recording
// collider, priorities, the cube test, debug drawing through a recording global, capsule
// reference points, ray casts, bad input, and a tree in a world that colliders are pushed off
// and rays stop at.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/scripts/collision/CollisionTestSupport.h"
#include "game/scripts/collision/DebugDrawTestSupport.h"

namespace ColmeshCylinder_test {

using containers_testing::Recorded;
using collision_testing::Num;
using debug_draws::Drawn;
using debug_draws::Drawer;
using kfl::Value;


// t_col_displace(dx, dy, dz): the recording collider's displace (see CollisionTestSupport.h)
KFL_FN(kfl_Script_t_col_displace) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  Recorded() += "displace(" + Num(a[0].raw()) + "," + Num(a[1].raw()) + "," + Num(a[2].raw()) + ") ";
  const double dx = kfl::real(a[0]), dy = kfl::real(a[1]), dz = kfl::real(a[2]);
  const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
  // A zero push has no direction; leaving here keeps the divisions by d below from giving NaN.
  if (d == 0) return f.ret(false);
  const double up[3] = {kfl::real(f["xup"_v]), kfl::real(f["yup"_v]), kfl::real(f["zup"_v])};
  const double dp = (dx * up[0] + dy * up[1] + dz * up[2]) / d;
  if (dp > kfl::real(f["maxdp"_v])) {
    f["nx"_v] = dx / d;
    f["ny"_v] = dy / d;
    f["nz"_v] = dz / d;
    f["maxdp"_v] = dp;
  }
  const double push[3] = {dx, dy, dz};
  // Written as a negated less-than, so a NaN in dp or slope counts as ground.
  const bool ground = !(dp < kfl::real(f["slope"_v]));
  const kfl::Var* xyz[] = {&"x"_v, &"y"_v, &"z"_v};
  // On ground the whole correction goes along up with length d / dp, so that its part along the
  // push direction is d again and the collider clears the surface without drifting sideways. With
  // d = 1 and dp = 0.8 it rises by 1.25. Otherwise the push is added as it came.
  for (int k = 0; k < 3; ++k) f.set(self, *xyz[k], kfl::real(f.get(self, *xyz[k])) + (ground ? up[k] * (d / dp) : push[k]));
  if (ground) {
    f["is_on_ground"_v] = true;
    // From here on a push has to point straight up to count as ground, since a smaller cosine is
    // below 1.
    f["slope"_v] = 1.0;
  }
  f["collision"_v] = true;
  return f.ret(true);
}

// t_col_draw(...): the arguments it is called with, recorded (a trigger's callback)
KFL_FN(kfl_Script_t_col_draw) {
  kfl::Frame f(code, self, other, result);
  std::string text = "draw(";
  for (int i = 0; i < argc; ++i) text += (i ? "," : "") + Num(argv[i]);
  Recorded() += text + ") ";
  return f.ret();
}

class Cylinder : public collision_testing::RecordingCollider {
 protected:
  // The axis is passed with length 2 and comes out as (0, 0, 1), so scaling to unit length is
  // covered too. With R 8 and H 300 the solid fills x 92 to 108, y 192 to 208 and z 0 to 300.
  Value Tree() { return New("ColmeshCylinder", {100.0, 200.0, 0.0, 0.0, 0.0, 2.0, 8.0, 300.0}); }
};

TEST_F(Cylinder, ConstructionFrameAndBoxes) {
  Value tree = Tree();
  EXPECT_EQ(Member(tree, "type").kind(), VALUE_INT64);
  std::string members;
  for (const char* m : {"type", "group", "x", "y", "z", "xup", "yup", "zup", "R", "H"}) members += Show(Member(tree, m)) + " ";
  EXPECT_EQ(members, "3 1 100 200 0 0 0 1 8 300 ");
  EXPECT_TRUE(kfl::is_undefined(Member(tree, "col_func")) && kfl::is_undefined(Member(tree, "ray_func")));
  EXPECT_EQ(Show(Member(New("ColmeshCylinder", {0.0, 0.0, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0, 6.0}), "group")), "6");
  EXPECT_EQ(Show(Call(tree, "to_string")), "ColMesh shape: None. Group: 1");

  // I takes the side to distance 1 from the third axis and the caps to 0 and 1 along it.
  for (const std::vector<double>& p : std::vector<std::vector<double>>{{108, 200, 300}, {100, 192, 0}, {100 + 8 / std::sqrt(2.0), 200 + 8 / std::sqrt(2.0), 150}}) {
    Value l = Builtin("matrix_transform_vertex", {Member(tree, "I"), p[0], p[1], p[2]});
    const double l0 = kfl::real(kfl::at(l, 0)), l1 = kfl::real(kfl::at(l, 1));
    EXPECT_NEAR(l0 * l0 + l1 * l1, 1.0, 1e-5) << p[2];
    EXPECT_NEAR(kfl::real(kfl::at(l, 2)), p[2] / 300, 1e-6) << p[2];
  }

  Value box = Call(tree, "get_min_max");
  // The box takes both ends of the axis and grows by R in all three directions, along the axis
  // too: z runs from 0 - 8 to 300 + 8.
  EXPECT_EQ(Num(box), "[92,192,-8,108,208,308]");
  Value other = New("ColmeshCylinder", {0.0, 0.0, 0.0, -1.0, 0.0, 0.0, 1.0, 10.0});
  Value box2 = Call(other, "get_min_max");
  // Both cylinders answer in one shared array, so the second call overwrites the first answer.
  // Read or copy the values before calling get_min_max again.
  EXPECT_TRUE(Same(box, box2));
  // Read through the first handle, which now holds the second box: the axis runs from x 0 to -10,
  // and R 1 widens that to 1 and -11.
  EXPECT_EQ(Num(box), "[-11,-1,-1,1,1,1]");

  struct Case {
    std::vector<double> box;
    const char* answer;
  };
  // The bounds decide, not the solid: a box that ends at z -7.5 is below the base at 0, yet gives
  // true because the bounds start at -8. Touching faces do not count, nor does an overlap as thin
  // as 0.000005.
  const std::vector<Case> cases = {
      {{0, 0, 0, 92, 500, 500}, "false"},           {{0, 0, 0, 92.5, 500, 500}, "true"},
      {{0, 0, 0, 92.000005, 500, 500}, "false"},    {{108, 0, 0, 200, 500, 500}, "false"},
      {{107.5, 0, -100, 200, 500, -8.5}, "false"},  {{107.5, 0, -100, 200, 500, -7.5}, "true"},
      {{0, 0, 308, 500, 500, 400}, "false"},        {{0, 0, 307.9, 500, 500, 400}, "true"},
  };
  for (const Case& c : cases) EXPECT_EQ(Ask(tree, "check_aabb", c.box), c.answer) << Num(Reals(c.box));
}

TEST_F(Cylinder, ClosestPointsPushesAndPriorities) {
  Value tree = Tree();
  struct Point {
    std::vector<double> p;
    const char* closest;
  };
  // A query on the axis, or 0.000005 from it, has no usable direction outwards, so the answer is
  // the side point at +x, (108, 200), above the top as well. A query 5 from the axis, such as
  // (103, 204), keeps its x and y and only has its height limited to 0..300.
  const std::vector<Point> points = {
      {{103, 204, 150}, "[103,204,150]"},  {{110, 200, 150}, "[108,200,150]"}, {{100, 200, 150}, "[108,200,150]"},
      {{100.000005, 200, 150}, "[108,200,150]"}, {{100, 200, 400}, "[108,200,300]"}, {{103, 204, 400}, "[103,204,300]"},
      {{120, 200, -50}, "[108,200,0]"},
  };
  Value first;
  for (const Point& c : points) {
    Value q = Call(tree, "get_closest_point", {c.p[0], c.p[1], c.p[2]});
    if (kfl::is_undefined(first)) first = q;
    EXPECT_TRUE(Same(q, first));
    EXPECT_EQ(Num(q), c.closest) << Num(Reals(c.p));
  }

  Value col = Collider({0, 0, 0}, 2);
  struct Push {
    std::vector<double> p;
    const char* answer;
    const char* recorded;
  };
  // Between the caps the push runs out from the axis by R + radius - distance: 8 + 2 - 9 = 1 in
  // the first case, and 7 at (103, 200, 299) although the top is only 1 away. Beyond a cap it runs
  // from the cap, so z 301 gives 2 - 1 = 1 upwards. A centre on the axis between the caps, or
  // exactly on a cap, gives false, as does a bare touch at x 110.
  const std::vector<Push> pushes = {
      {{109, 200, 150}, "true", "displace(1,0,0) "},   {{103, 200, 299}, "true", "displace(7,0,0) "},
      {{103, 200, 301}, "true", "displace(0,0,1) "},   {{110, 200, 301}, "false", ""},
      {{100, 200, 150}, "false", ""},                  {{105, 200, 300}, "false", ""},
      {{100, 200, -1.5}, "true", "displace(0,0,-0.5) "}, {{110, 200, 150}, "false", ""},
  };
  for (const Push& c : pushes) {
    EXPECT_EQ(Num(Call(tree, "displace_sphere", {col, c.p[0], c.p[1], c.p[2], 2.0})), c.answer) << Num(Reals(c.p));
    EXPECT_EQ(Recorded(), c.recorded) << Num(Reals(c.p));
    Recorded().clear();
  }

  struct Priority {
    std::vector<double> args;
    const char* answer;
  };
  // The answer is the squared distance to the solid, 0 inside it, and -1 when the distance exceeds
  // the last argument. (110, 200, 304) is 2 out and 4 up from the rim: 4 + 16 = 20, whose root
  // 4.47 is within 5.
  const std::vector<Priority> priorities = {
      {{120, 200, 150, 15}, "144"}, {{120, 200, 150, 10}, "-1"}, {{103, 200, 150, 1}, "0"},
      {{100, 200, 305, 6}, "25"},   {{100, 200, 305, 4}, "-1"},  {{110, 200, 304, 5}, "20"},
  };
  for (const Priority& c : priorities) EXPECT_EQ(Ask(tree, "get_priority", c.args), c.answer) << Num(Reals(c.args));

  // The cube test asks for the nearest point of the solid to the cube's centre, so it misses a
  // corner that reaches in.
  Value big = New("ColmeshCylinder", {0.0, 0.0, 0.0, 0.0, 0.0, 1.0, 100.0, 300.0});
  // The nearest point to this centre is (80, 60, 150), 1.04 away in x and so outside the half size
  // of 1. The cube's corner (80.04, 59.78) is 99.9 from the axis, inside the radius of 100.
  EXPECT_EQ(Ask(big, "intersects_cube", {1, 81.04, 60.78, 150}), "false");
  EXPECT_EQ(Ask(big, "intersects_cube", {1, 80.5, 60.5, 150}), "true");
  EXPECT_EQ(Ask(big, "intersects_cube", {1, 50, 0, 301.000015}), "true");
  EXPECT_EQ(Ask(big, "intersects_cube", {1, 50, 0, 301.00003}), "false");
}

TEST_F(Cylinder, DebugDrawPassesItsShape) {
  Value tree = Tree();
  Value answer;
  EXPECT_EQ(Drawn([&] { answer = Call(tree, "debug_draw"); }),
            Drawer("colmesh_debug_draw_cylinder", {100.0, 200.0, 0.0, 0.0, 0.0, 1.0, 8.0, 300.0, 16776960.0, 1.0, -1.0, false}));
  EXPECT_EQ(Show(answer), "undefined");
  EXPECT_EQ(Drawn([&] { Call(tree, "debug_draw", {4.0, 255.0, true}); }),
            Drawer("colmesh_debug_draw_cylinder", {100.0, 200.0, 0.0, 0.0, 0.0, 1.0, 8.0, 300.0, 255.0, 1.0, 4.0, true}));
}

TEST_F(Cylinder, CapsuleReferencePoints) {
  Value tree = Tree();
  // k is the cosine between the query and the tree's axis, and side, about 0.00316, completes it
  // to a unit vector. A tilt this small is still handled as parallel.
  const double k = 0.999995, side = std::sqrt(1 - k * k);
  // The parallel case: the level of the bottom cap along the query's axis.
  const double along = (100 - 110) * side + (0 - -50.0) * k;
  // Here along is about 49.97, which puts the point near (110.158, 200, -0.032), on the query's
  // own line and not straight above its base.
  const std::string tilted = Num(Reals({110 + side * along, 200, -50 + k * along}));
  struct Case {
    const char* what;
    std::vector<double> args;
    std::string ref;
  };
  // The reference is a point of the query's segment, limited to 0..height along it, so a parallel
  // query wholly above stays at its base. The slanted query would pass the axis at z 320, above
  // the top, and is measured against the rim point (92, 200, 300) instead: 13 * 0.6 + 8 * 0.8 =
  // 14.2 along, which is (87.52, 200, 303.36).
  const std::vector<Case> cases = {
      {"parallel", {110, 200, -50, 0, 0, 1, 100}, "[110,200,0]"},
      {"parallel within the epsilon", {110, 200, -50, side, 0, k, 100}, tilted},
      {"parallel, wholly above", {110, 200, 20, 0, 0, 1, 50}, "[110,200,20]"},
      {"parallel, wholly below", {110, 200, -100, 0, 0, 1, 50}, "[110,200,-50]"},
      {"crossing between the caps", {90, 200, 150, 1, 0, 0, 40}, "[100,200,150]"},
      {"crossing, clamped to the end", {90, 200, 150, 1, 0, 0, 5}, "[95,200,150]"},
      {"slanted, nearest beyond the top", {79, 200, 292, 0.6, 0, 0.8, 30}, "[87.52,200,303.36]"},
      {"across, beyond the top", {90, 200, 350, 1, 0, 0, 30}, "[100,200,350]"},
      {"across, beyond the top, clamped", {90, 200, 350, 1, 0, 0, 5}, "[95,200,350]"},
      {"across, below the base", {90, 200, -20, 1, 0, 0, 30}, "[100,200,-20]"},
      {"height 0", {90, 200, 150, 1, 0, 0, 0}, "[90,200,150]"},
      {"opposite axes", {100, 200, 400, 0, 0, -1, 50}, "[100,200,400]"},
  };
  Value first;
  for (const Case& c : cases) {
    Value ref = Call(tree, "capsule_get_ref", std::vector<Value>(c.args.begin(), c.args.end()));
    if (kfl::is_undefined(first)) first = ref;
    EXPECT_TRUE(Same(ref, first)) << c.what;
    EXPECT_EQ(Num(ref), c.ref) << c.what;
  }
  // Opposite axes give no touch: the query's base is out of reach.
  EXPECT_EQ(Ask(tree, "get_priority", {100, 200, 400, 2.4}), "-1");
  EXPECT_EQ(Ask(tree, "capsule_collision", {100, 200, 400, 0, 0, -1, 2, 50}), "false");
  // The inherited capsule test meets the tree through the reference point.
  EXPECT_EQ(Ask(tree, "capsule_collision", {111, 200, -50, 0, 0, 1, 4, 100}), "true");
  EXPECT_EQ(Ask(tree, "capsule_collision", {113, 200, -50, 0, 0, 1, 4, 100}), "false");
}

TEST_F(Cylinder, RayCasts) {
  Value tree = Tree();
  struct Case {
    const char* what;
    std::vector<double> ray;
    const char* hit;  // point, normal, t
  };
  // The fraction counts along the ray as given: x 80 to 120 enters at 92, so 12 / 40 = 0.3. A side
  // hit needs a height between the caps: the ray from z 290 to 330 meets the side at 314 and
  // misses. A start inside that runs down is answered with the start itself, the top's normal and
  // fraction 0.
  const std::vector<Case> cases = {
      {"side", {80, 200, 150, 120, 200, 150}, "[92,200,150,-1,0,0,0.3]"},
      {"side, slanted", {100, 180, 100, 100, 220, 140}, "[100,192,112,0,-1,0,0.3]"},
      {"beside", {80, 209, 150, 120, 209, 150}, "false"},
      {"ends before the side", {80, 200, 150, 90, 200, 150}, "false"},
      {"parallel to the axis, through both caps", {100, 200, 400, 100, 200, -100}, "false"},
      {"no length", {100, 200, 400, 100, 200, 400}, "false"},
      {"top cap", {90, 200, 320, 110, 200, 280}, "[100,200,300,0,0,1,0.5]"},
      {"bottom cap", {90, 200, -20, 110, 200, 20}, "[100,200,0,0,0,-1,0.5]"},
      {"bottom cap plane beyond R", {80, 200, -10, 180, 200, 0}, "false"},
      {"start above the top running up", {80, 200, 310, 100, 200, 330}, "false"},
      {"side entry above the top from between the planes", {80, 200, 290, 100, 200, 330}, "false"},
      {"inside running down", {102, 200, 150, 104, 200, 100}, "[102,200,150,0,0,1,0]"},
      {"inside running up", {102, 200, 150, 104, 200, 200}, "false"},
      {"inside parallel to the caps", {102, 200, 150, 104, 201, 150}, "false"},
      {"side entry beyond the top, parallel to the caps", {80, 200, 310, 120, 200, 310}, "false"},
  };
  for (const Case& c : cases) {
    Value ray = Reals(c.ray);
    const std::string before = Num(ray);
    Value hit = Call(tree, "cast_ray", {ray});
    if (hit.kind() == VALUE_ARRAY) {
      ASSERT_EQ(hit.raw()->m_pArray->Length(), 8) << c.what;
      EXPECT_EQ(kfl::at(hit, 6).raw()->m_pObj, tree.raw()->m_pObj) << c.what;
      Value shown = Builtin("array_create", {0.0});
      for (int i : {0, 1, 2, 3, 4, 5, 7}) Builtin("array_push", {shown, kfl::at(hit, i)});
      EXPECT_EQ(Num(shown), c.hit) << c.what;
      // Unlike the closest points, each hit is a new array, so a caller can keep it across casts.
      EXPECT_FALSE(Same(hit, Call(tree, "cast_ray", {ray, 1.0}))) << c.what;
    } else {
      EXPECT_EQ(Num(hit), c.hit) << c.what;
    }
    EXPECT_EQ(Num(ray), before) << c.what;
  }
}

TEST_F(Cylinder, BadInput) {
  // A zero axis: members that are no numbers, carried into the answers (the cap branch's
  // square root reports its own error for them), and no crash.
  Value flat = New("ColmeshCylinder", {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 8.0, 300.0});
  for (const char* m : {"xup", "yup", "zup"}) EXPECT_TRUE(std::isnan(Member(flat, m).raw()->m_real)) << m;
  EXPECT_EQ(Num(Call(flat, "get_min_max")), "[-8,-8,-8,8,8,8]");  // min and max pass a later NaN over
  EXPECT_TRUE(std::isnan(kfl::real(kfl::at(Call(flat, "capsule_get_ref", {1.0, 2.0, 3.0, 0.0, 0.0, 1.0, 4.0}), 0))));
  EXPECT_EQ(Error(flat, "get_priority", {1.0, 2.0, 3.0, 4.0}), "Cannot apply sqrt to NaN");
  EXPECT_EQ(Num(Call(flat, "cast_ray", {Reals({-10, 0, 5, 10, 0, 5})})), "false");

  // R 0: the frame cannot be inverted; the cylinder is made with the frame itself as I.
  testing::internal::CaptureStdout();
  Value thin = New("ColmeshCylinder", {0.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 300.0});
  // The failed inversion only prints and New still returns, so the capture has to start before the
  // construction.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error in function colmesh_matrix_invert_fast: The determinant is zero.\n");
  EXPECT_EQ(Show(Member(thin, "type")), "3");
  // R scales the first two axes of the frame, so their rows are zero; the third row carries H,
  // 300, and the last one the position.
  EXPECT_EQ(Num(Member(thin, "I")), "[0,0,0,0,0,0,0,0,0,0,300,0,0,0,0,1]");

  // A ray of five elements.
  EXPECT_EQ(Error(Tree(), "cast_ray", {Reals({80, 200, 150, 120, 200})}), "index out of bounds request 5 maximum size is 5");
}

TEST_F(Cylinder, ATreeInAWorld) {
  Value world = New("Colmesh");
  Value tree = Call(world, "add_shape", {Tree()});
  Call(world, "subdivide", {100.0});
  struct Case {
    const char* what;
    std::vector<double> at;
    double height;
    std::vector<double> end;
  };
  // Each collider ends R + radius = 8 + 2 = 10 from the axis. The capsule at (104, 203) starts 5
  // off along (4, 3), which doubles to (8, 6). The last one reaches up to z 320 but is pushed
  // sideways, as its base at 290 is below the top.
  const std::vector<Case> cases = {
      {"a sphere collider inside", {103, 200, 150}, 0, {110, 200, 150}},
      {"an upright capsule collider", {104, 203, 50}, 20, {108, 206, 50}},
      {"a capsule collider reaching above the top", {95, 200, 290}, 30, {90, 200, 290}},
  };
  for (const Case& c : cases) {
    Value col = Collider(c.at, 2, c.height);
    Avoid(world, col);
    const std::vector<double> p = At(col);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[k], c.end[k], 1e-4) << c.what;
    EXPECT_NEAR(std::hypot(p[0] - 100, p[1] - 200), 10, 1e-4) << c.what;
    EXPECT_EQ(Show(Member(col, "collision")), "true") << c.what;
  }
  // Rays of the world stop at the tree.
  Value r = Call(world, "cast_ray_ext", {80.0, 200.0, 150.0, 120.0, 200.0, 150.0});
  EXPECT_EQ(Show(Member(r, "is_hit")), "true");
  EXPECT_NEAR(Member(r, "x").raw()->m_real, 92, 1e-4);
  EXPECT_EQ(Member(r, "struct").raw()->m_pObj, tree.raw()->m_pObj);
}

}  // namespace ColmeshCylinder_test
