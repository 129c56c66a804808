// A world's ray cast in place: the box a triangle's hits lie in, held against the mesh's own
// cast on the rays that matter (through a vertex, along an edge, just outside it, parallel,
// short of the plane) and a sweep round each triangle; the world's cast against the same world
// walked through its calls; a cast after a triangle or the epsilon has changed; and casts down
// a tall column of regions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "game/scripts/collision/CollisionTestSupport.h"
#include "game/scripts/collision/ColmeshAccess.h"
#include "game/support/FastRays.h"
#include "runtime/values/Compare.h"

namespace ColmeshRays_test {

using containers_testing::S;
using kfl::Value;

struct Triangle {
  const char* name;
  double t[12];
  bool bounded;  // whether it has a box
};
const Triangle kTriangles[] = {
    {"flat", {0, 0, 0, 10, 0, 0, 0, 10, 0, 0, 0, 1}, true},
    {"tilted", {0, 0, 0, 10, 0, 5, 0, 10, 5, -0.408248290463863, -0.408248290463863, 0.816496580927726}, true},
    {"normal not square to it", {0, 0, 0, 10, 0, 0, 0, 10, 0, 0.6, 0, 0.8}, true},
    {"short normal", {0, 0, 0, 10, 0, 0, 0, 10, 0, 0, 0, 0.001}, true},
    {"tiny", {5, 5, 5, 5.000001, 5, 5, 5, 5.000001, 5, 0, 0, 1}, true},
    {"far out", {9e5, 9e5, 0, 9e5 + 10, 9e5, 0, 9e5, 9e5 + 10, 0, 0, 0, 1}, true},
    {"normal against its corners", {0, 0, 0, 10, 0, 0, 0, 10, 0, 0, 0, -1}, false},
    {"sliver", {0, 0, 0, 10, 0, 0, 20, 0.000001, 0, 0, 0, 1}, false},
    {"huge", {0, 0, 0, 1e16, 0, 0, 0, 1e16, 0, 0, 0, 1}, false},
    {"not a number", {0, 0, 0, 10, 0, 0, 0, 10, std::numeric_limits<double>::quiet_NaN(), 0, 0, 1}, false},
};

// A point of the triangle's plane by its edges' coordinates, moved h along its unit normal, in
// lengths of its first edge (at least 1, so that a ray is long enough for the cast to meet it).
void Point(const double* t, double u, double v, double h, double* out) {
  const double e1[3] = {t[3] - t[0], t[4] - t[1], t[5] - t[2]}, e2[3] = {t[6] - t[0], t[7] - t[1], t[8] - t[2]};
  double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
  const double l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  const double size = std::max(1.0, std::sqrt(e1[0] * e1[0] + e1[1] * e1[1] + e1[2] * e1[2]));
  for (int k = 0; k < 3; ++k) out[k] = t[k] + u * e1[k] + v * e2[k] + (l > 0 ? h * size * n[k] / l : 0.0);
}

// Whether the mesh's cast hits and, if so, whether the boxes let it: a hit with boxes that do
// not meet, or a hit point outside either box, is a ray the fast path would lose.
struct Outcome {
  bool hit = false, lost = false, refused = false;
};
Outcome Cast(const double* t, const double* ray) {
  Outcome o;
  double h[7], triangleBox[6], rayBox[6];
  o.hit = colmesh::mesh_cast_ray(t, ray, h);
  const bool boxed = kfl::fast::triangle_reach(t, g_CompareEpsilon, triangleBox) && kfl::fast::ray_reach(ray, g_CompareEpsilon, rayBox);
  o.refused = boxed && !kfl::fast::boxes_meet(triangleBox, rayBox);
  if (o.hit && boxed) {
    const double point[6] = {h[0], h[1], h[2], h[0], h[1], h[2]};
    o.lost = o.refused || !kfl::fast::boxes_meet(point, triangleBox) || !kfl::fast::boxes_meet(point, rayBox);
  }
  return o;
}

// The floats a column keeps for a box hold it (a ray refused on them is refused on the box),
// one float step out at most.
TEST(TriangleReach, ItsFloatsHoldTheBox) {
  const double kValues[] = {0.0,         1.0,         -1.0,       0.1,        -0.1,         1.0 / 3.0, -2.0 / 3.0,
                            16777217.0, -16777217.0, 9e5 + 1e-9, 1e15 - 3.0, -1e15 + 3.0, 1e-30};
  for (const double v : kValues) {
    const double box[6] = {v, v, v, v, v, v};
    float f[6];
    kfl::fast::widen(box, f);
    for (int k = 0; k < 3; ++k) {
      EXPECT_LE(double(f[k]), v) << v;
      EXPECT_GE(double(f[3 + k]), v) << v;
      EXPECT_GE(f[k], std::nextafter(float(v), -HUGE_VALF)) << v;
      EXPECT_LE(f[3 + k], std::nextafter(float(v), HUGE_VALF)) << v;
      if (double(float(v)) == v) {
        EXPECT_EQ(f[k], f[3 + k]) << "exact " << v;
      }
    }
  }
}

TEST(TriangleReach, HoldsEveryHitOfTheMeshsOwnCast) {
  // Rays from one point to another, each given by its edges' coordinates and height (in edge
  // lengths) over the plane; the flat triangle's answer beside each.
  struct Ray {
    const char* name;
    double from[3], to[3];
    bool flatHits;
  };
  const Ray rays[] = {
      {"through the middle", {0.25, 0.25, 1}, {0.25, 0.25, -1}, true},
      {"through a corner", {0, 0, 1}, {0, 0, -1}, true},
      {"through another corner", {1, 0, 1}, {1, 0, -1}, true},
      {"through an edge", {0.5, 0, 1}, {0.5, 0, -1}, true},
      {"through the long edge", {0.5, 0.5, 1}, {0.5, 0.5, -1}, true},
      {"just outside an edge, within the epsilon", {0.5, -0.00000005, 1}, {0.5, -0.00000005, -1}, true},
      {"just outside an edge, beyond the epsilon", {0.5, -0.000001, 1}, {0.5, -0.000001, -1}, false},
      {"along an edge in the plane", {-0.5, 0, 0}, {1.5, 0, 0}, false},
      {"parallel above", {0, 0, 0.1}, {1, 1, 0.1}, false},
      {"missing beside it", {1.2, 1.2, 1}, {1.2, 1.2, -1}, false},
      {"ending short of the plane", {0.2, 0.2, 2}, {0.2, 0.2, 0.5}, false},
      {"ending within the epsilon of the plane", {0.2, 0.2, 1}, {0.2, 0.2, 0.0000001}, true},
      {"starting on the plane", {0.3, 0.3, 0}, {0.3, 0.3, -1}, true},
      {"across it", {-1, 0.3, 1}, {1, 0.3, -1}, true},
      {"across a corner, grazing", {-0.5, -0.5, 0.001}, {0.5, 0.5, -0.001}, true},
  };
  for (const Triangle& tri : kTriangles) {
    double box[6];
    EXPECT_EQ(kfl::fast::triangle_reach(tri.t, g_CompareEpsilon, box), tri.bounded) << tri.name;
    for (const Ray& r : rays) {
      double ray[6];
      Point(tri.t, r.from[0], r.from[1], r.from[2], ray);
      Point(tri.t, r.to[0], r.to[1], r.to[2], ray + 3);
      const Outcome o = Cast(tri.t, ray);
      EXPECT_FALSE(o.lost) << tri.name << ", " << r.name;
      if (std::string(tri.name) == "flat") {
        EXPECT_EQ(o.hit, r.flatHits) << r.name;
      }
    }
  }
  // A ray away from a triangle with a box is refused; one the boxes do not hold for never is.
  double far[6] = {50, 50, 1, 50, 50, -1};
  EXPECT_TRUE(Cast(kTriangles[0].t, far).refused);
  far[0] = 2e6;
  EXPECT_FALSE(Cast(kTriangles[0].t, far).refused);
}

TEST(TriangleReach, HoldsEveryHitOfASweepRoundEachTriangle) {
  // Rays between points round the triangle and near its corners and edges (within a few
  // epsilons of them), some along the plane; every hit is kept, and most misses are refused.
  uint64_t seed = 12345;
  auto next = [&] {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return double(seed >> 11) / double(1ull << 53);
  };
  for (const Triangle& tri : kTriangles) {
    if (!tri.bounded) continue;
    int hits = 0, refused = 0, lost = 0;
    const int n = 20000;
    for (int i = 0; i < n; ++i) {
      double at[2][3];
      for (auto& p : at) {
        const int kind = int(next() * 3);
        if (kind == 0) {  // anywhere round it
          p[0] = next() * 3 - 1, p[1] = next() * 3 - 1, p[2] = next() * 2 - 1;
        } else {  // near a corner or an edge, just off or on the plane
          const double along = kind == 1 ? 0 : next(), tiny = std::pow(10.0, -3 - next() * 6) * (next() < 0.5 ? -1 : 1);
          const int edge = int(next() * 3);
          const double u[3] = {along, 1 - along, 0}, v[3] = {0, along, 1 - along};
          p[0] = u[edge] + tiny, p[1] = v[edge] - tiny * next(), p[2] = next() < 0.3 ? tiny : next() * 2 - 1;
        }
      }
      double ray[6];
      Point(tri.t, at[0][0], at[0][1], at[0][2], ray);
      Point(tri.t, at[1][0], at[1][1], at[1][2], ray + 3);
      const Outcome o = Cast(tri.t, ray);
      hits += o.hit;
      refused += o.refused;
      lost += o.lost;
    }
    EXPECT_EQ(lost, 0) << tri.name;
    EXPECT_GT(hits, n / 10) << tri.name;
    // A triangle far smaller than the epsilon's reach round it has a box wider than the sweep.
    if (std::string(tri.name) != "tiny") {
      EXPECT_GT(refused, n / 10) << tri.name;
    }
  }
}

class Rays : public collision_testing::Collision {};

TEST_F(Rays, AWorldCastInPlaceAnswersAsOneWalkedThroughItsCalls) {
  // Tilted triangles of two meshes in small and larger regions, with and without a shape of its own in
  // them (whose cast is called out); rays straight down through corners, edges and faces,
  // across, along the plane and away. The world's own cast and one through a get_shape of the
  // script's (written out in the world's tests) give the same result, the same intersections
  // and leave each mesh on the same triangle: from no triangle, and from the one the last cast
  // left (which a cast may leave as it is), its count of holders the same each way.
  struct Ray {
    double r[6];
  };
  std::vector<Ray> rays = {{{9, 8, 20, 9, 8, -20}},     {{-3, -2, 20, -3, -2, -20}},   {{14, 0, 9, 14, 0, -9}},
                           {{-10, 5, 0, 70, 5, 0}},    {{-10, 5, 2.5, 70, 40, -2.5}}, {{9, 8, 30, 9, 8, 20}},
                           {{100, 100, 5, 100, 100, -5}}, {{31, 11, 0.5, 32, 12, 0.6}}, {{1, 1, 1, 1, 1, 1}}};
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 4; ++j) {  // each triangle's corners, straight down
      const double x0 = 12.0 * (i % 5) - 3, y0 = 11.0 * (j % 3) - 2;
      rays.push_back({{x0 + 4 * (i / 5), y0 + 15 * (j / 3), 10, x0 + 4 * (i / 5), y0 + 15 * (j / 3), -10}});
      rays.push_back({{x0 + 17, y0 + 2 + 0.5 * j, 10, x0 + 17, y0 + 2 + 0.5 * j, -10}});
    }
  for (const double size : {10.0, 40.0}) {
    for (int kept = 0; kept < 4; ++kept) {
      const bool spy = kept % 2 != 0, reset = kept < 2;
      Value worlds[2], meshes[2][2];
      for (int w = 0; w < 2; ++w) {
        worlds[w] = TriangleWorld(meshes[w], w == 1);
        if (spy) {
          Value shape = New("ColmeshSphere", {20.0, 8.0, 0.0, 3.0});
          Call(worlds[w], "add_shape", {shape});
        }
        Call(worlds[w], "subdivide", {size});
      }
      int hits = 0;
      for (const Ray& ray : rays) {
        std::string shown[2];
        for (int w = 0; w < 2; ++w) {
          if (reset)
            for (const Value& mesh : meshes[w]) SetMember(mesh, "triangle", Value());
          Value out = Call(worlds[w], "cast_ray_ext", {ray.r[0], ray.r[1], ray.r[2], ray.r[3], ray.r[4], ray.r[5]});
          for (const char* m : {"x", "y", "z", "nx", "ny", "nz", "is_hit", "struct", "intersections"}) shown[w] += Show(Member(out, m)) + " ";
          for (const Value& mesh : meshes[w]) {
            const Value t = Member(mesh, "triangle");
            shown[w] += " | " + Show(t);
            if (t.kind() == VALUE_ARRAY) shown[w] += " held " + std::to_string(t.raw()->m_pArray->m_refCount);
          }
          hits += w == 0 && Show(Member(out, "is_hit")) == "true";
        }
        EXPECT_EQ(shown[0], shown[1]) << "size " << size << " spy " << spy << " reset " << reset << " ray " << ray.r[0]
                                      << "," << ray.r[1] << "," << ray.r[2];
      }
      EXPECT_GT(hits, 20) << spy;
    }
  }
}

TEST_F(Rays, ACastFollowsAChangedTriangleAndEpsilon) {
  // The first cast packs the region's triangles; a triangle moved (through an array write or
  // the region's item replaced) or another epsilon is followed by the next cast.
  Value world = New("Colmesh");
  Value mesh = New("ColmeshMesh", {S("m")});
  Call(world, "add_triangle", {Reals({0, 0, 0, 10, 0, 0, 0, 10, 0}), mesh});
  Call(world, "add_triangle", {Reals({60, 60, 0, 70, 60, 0, 60, 70, 0}), mesh});  // the world's box wider
  Call(world, "subdivide", {100.0});
  auto z = [&](double x, double y) {
    Value out = Call(world, "cast_ray_ext", {x, y, 10.0, x, y, -10.0});
    return Show(Member(out, "is_hit")) + " " + Show(Member(out, "z"));
  };
  EXPECT_EQ(z(2, 2), "true 0");
  Value triangle = Builtin("ds_list_find_value", {Call(world, "get_region", {Reals({1, 1, -1, 2, 2, 1})}), 0.0});
  for (double k : {2.0, 5.0, 8.0}) Builtin("array_set", {triangle, k, 3.0});
  EXPECT_EQ(z(2, 2), "true 3");
  // A copy moved aside replaces the triangle in every region that lists it.
  Value copy = Builtin("array_create", {13.0});
  Builtin("array_copy", {copy, 0.0, triangle, 0.0, 13.0});
  Builtin("array_copy", {copy, 0.0, Reals({20, 20, 1, 30, 20, 1, 20, 30, 1}), 0.0, 9.0});
  const Value hash = Member(world, "sp_hash");
  for (Value key = Builtin("ds_map_find_first", {hash}); !Missing(key); key = Builtin("ds_map_find_next", {hash, key})) {
    const Value list = Builtin("ds_map_find_value", {hash, key});
    const Value at = Builtin("ds_list_find_index", {list, triangle});
    if (at.raw()->m_real >= 0) Builtin("ds_list_replace", {list, at, copy});
  }
  EXPECT_EQ(z(2, 2), "false -10");
  EXPECT_EQ(z(21, 21), "true 1");
  // Just outside the copy's long edge: within the epsilon of its edge test, then not.
  EXPECT_EQ(z(25.0000003, 25.0000003), "true 1");
  Builtin("math_set_epsilon", {0.0});
  EXPECT_EQ(z(25.0000003, 25.0000003), "false -10");
  Builtin("math_set_epsilon", {0.00001});
  EXPECT_EQ(z(25.0000003, 25.0000003), "true 1");
}

TEST_F(Rays, ACastFindsEachRegionOfATallColumn) {
  // Flat triangles one above another, each alone in its region of one column: short rays
  // down through each, upwards and then downwards, each hit on its own triangle. More regions
  // than a walk keeps keys for, so that cells of one column come to share where they are kept.
  Value world = New("Colmesh");
  Value mesh = New("ColmeshMesh", {S("m")});
  constexpr int kLevels = 300;
  for (int k = 0; k < kLevels; ++k) {
    const double z = 10.0 * k + 5;
    Call(world, "add_triangle", {Reals({1, 1, z, 9, 1, z, 1, 9, z}), mesh});
  }
  Call(world, "subdivide", {10.0});
  auto z = [&](int k) {
    Value out = Call(world, "cast_ray_ext", {3.0, 3.0, 10.0 * k + 8, 3.0, 3.0, 10.0 * k + 2});
    return Show(Member(out, "is_hit")) + " " + Show(Member(out, "z"));
  };
  for (int pass = 0; pass < 2; ++pass)
    for (int n = 0; n < kLevels; ++n) {
      const int k = pass == 0 ? n : kLevels - 1 - n;
      EXPECT_EQ(z(k), "true " + std::to_string(10 * k + 5)) << "level " << k << " pass " << pass;
    }
}

}  // namespace ColmeshRays_test
