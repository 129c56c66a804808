// One frame of 100 character capsules (radius 8, height 16, precision 1) in a world of 20,000
// terrain triangles and 200 tree cylinders, hashed in regions of 100: each collider starts
// where it stood and asks get_avoid_position for a step forward and down, through the game's
// compiled code. The baseline does the same pushes in plain C++ doubles over the same region
// lists, taken from the world once: reference point, priority, sort, one pass of pushes with
// the slope rule.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "bench/support/BenchGameScripts.h"
#include "bench/support/BenchRuntime.h"
#include "game/support/kfl.h"
#include "graphics/GraphicsBuiltins.h"
#include "input/OSServices.h"
#include "library/LibraryBuiltins.h"
#include "runtime/objects/ZQObject.h"
#include "script/FunctionTable.h"
#include "script/LanguageRuntime.h"
#include "script/ScriptCall.h"

KFL_DECLARE(kfl_Script_Colmesh);
KFL_DECLARE(kfl_Script_ColmeshCylinder);
KFL_DECLARE(kfl_Script_ColmeshColliderCapsule);

namespace {

constexpr int kColliders = 100, kTrees = 200, kGrid = 100;  // 100 x 100 quads: 20,000 triangles
constexpr double kCell = 10, kRadius = 8, kHeight = 16, kTreeR = 6, kTreeH = 100;

double Ground(double x, double y) { return 3 * std::sin(x / 70) * std::cos(y / 90); }
void TreeAt(int i, double* p) {
  p[0] = 5 + (i * 397) % 990;
  p[1] = 5 + (i * 661) % 990;
  p[2] = Ground(p[0], p[1]) - 5;
}
// Collider i's start: beside tree i (touching its side), on the ground.
void StartOf(int i, double* p) {
  double t[3];
  TreeAt(i, t);
  p[0] = t[0] - kTreeR - kRadius + 1;
  p[1] = t[1];
  p[2] = Ground(p[0], p[1]) + kRadius - 0.5;
}

kfl::Value Make(const kfl::Code& constructor, std::initializer_list<kfl::Value> args) {
  std::vector<kfl::Value> all{kfl::Value(static_cast<double>(constructor.record.m_index))};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<RValue*> p;
  for (kfl::Value& v : all) p.push_back(v.raw());
  kfl::Value out;
  CallBuiltinByIndex(BenchGame_Global(), BenchGame_Global(), out.raw(), static_cast<int>(p.size()),
                     Function_FindBuiltin("@@NewKFLObject@@"), p.data());
  GC_AddRoot(out.raw()->m_pObj);
  return out;
}
double Get(const kfl::Value& o, const char* name) {
  return kfl::real(kfl::Ref(o.raw()->m_pObj->FindMemberInChain(Code_Variable_FindAlloc(name))));
}

// The plain side's shapes: a triangle (corners, unit normal) or an upright cylinder.
struct Shape {
  bool tree;
  double v[9], n[3];
};
struct Fixture {
  kfl::Value world;
  std::vector<kfl::Value> colliders;
  std::vector<std::vector<Shape>> regions;  // each collider's region list, in list order
};

Fixture& SetUp() {
  static Fixture* fx = nullptr;
  if (fx) return *fx;
  Bench_InitRuntime();
  RegisterLanguageFunctions();
  Builtins_Register_Arrays();
  Builtins_Register_Types();
  Builtins_Register_Misc(2);
  Builtins_Register_Math();
  Builtins_Register_Strings();
  Builtins_Register_DataStructures();
  Builtins_Register_MatrixBuilders();
  Builtins_Register_OS();
  BenchGame_LoadScripts({"Vectors", "ColmeshShape", "colmesh_global_functions", "colmesh_math", "Colmesh", "ColmeshCollider"});
  fx = new Fixture;
  fx->world = Make(kfl_Script_Colmesh_code, {});
  for (int i = 0; i < kGrid; ++i)
    for (int j = 0; j < kGrid; ++j) {
      const double x0 = i * kCell, y0 = j * kCell, x1 = x0 + kCell, y1 = y0 + kCell;
      const double quad[2][6] = {{x0, y0, x1, y0, x1, y1}, {x0, y0, x1, y1, x0, y1}};
      for (const auto& c : quad) {
        kfl::Value tri = BenchGame_Builtin("array_create", {9.0});
        for (int k = 0; k < 3; ++k) {
          RValue_SetReal(tri.raw()->m_pArray->At(3 * k), c[2 * k]);
          RValue_SetReal(tri.raw()->m_pArray->At(3 * k + 1), c[2 * k + 1]);
          RValue_SetReal(tri.raw()->m_pArray->At(3 * k + 2), Ground(c[2 * k], c[2 * k + 1]));
        }
        BenchGame_Call(fx->world, "add_triangle", {tri});
      }
    }
  for (int i = 0; i < kTrees; ++i) {
    double t[3];
    TreeAt(i, t);
    BenchGame_Call(fx->world, "add_shape", {Make(kfl_Script_ColmeshCylinder_code, {t[0], t[1], t[2], 0.0, 0.0, 1.0, kTreeR, kTreeH})});
  }
  BenchGame_Call(fx->world, "subdivide", {100.0});
  for (int i = 0; i < kColliders; ++i) {
    double p[3];
    StartOf(i, p);
    fx->colliders.push_back(Make(kfl_Script_ColmeshColliderCapsule_code, {p[0], p[1], p[2]}));
    // The region the collider's own lookup finds for its step, copied as plain shapes.
    kfl::Value box = BenchGame_Builtin("array_create", {0.0});
    const double b[6] = {p[0] + 1 - kRadius * 1.2, p[1] - kRadius * 1.2, p[2] - 1 - kRadius * 1.2,
                         p[0] + 1 + kRadius * 1.2, p[1] + kRadius * 1.2, p[2] - 1 + kHeight + kRadius * 1.2};
    for (double e : b) BenchGame_Builtin("array_push", {box, e});
    kfl::Value region = BenchGame_Call(fx->world, "get_region", {box});
    std::vector<Shape> list;
    const int n = kfl::to_int(BenchGame_Builtin("ds_list_size", {region}));
    for (int k = 0; k < n; ++k) {
      kfl::Value e = BenchGame_Builtin("ds_list_find_value", {region, static_cast<double>(k)});
      Shape s{};
      if (e.kind() == VALUE_ARRAY) {
        for (int m = 0; m < 9; ++m) s.v[m] = kfl::real(kfl::at(e, m));
        for (int m = 0; m < 3; ++m) s.n[m] = kfl::real(kfl::at(e, 9 + m));
      } else {
        s.tree = true;
        s.v[0] = Get(e, "x"), s.v[1] = Get(e, "y"), s.v[2] = Get(e, "z");
      }
      list.push_back(s);
    }
    fx->regions.push_back(list);
  }
  return *fx;
}

void BM_CompiledColliders(benchmark::State& state) {
  Fixture& fx = SetUp();
  double sum = 0;
  for (auto _ : state) {
    for (int i = 0; i < kColliders; ++i) {
      double p[3];
      StartOf(i, p);
      kfl::Value v = BenchGame_Call(fx.colliders[i], "get_avoid_position", {fx.world, p[0] + 1, p[1], p[2] - kRadius - 1});
      sum += Get(v, "x");
    }
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * kColliders);
}
BENCHMARK(BM_CompiledColliders)->Unit(benchmark::kMicrosecond);

// The compiled side's region lookups alone (the world's get_region for each collider's box),
// to tell the world's share of a frame from the collider's.
void BM_CompiledRegionLookups(benchmark::State& state) {
  Fixture& fx = SetUp();
  size_t entries = 0;
  for (auto _ : state) {
    for (int i = 0; i < kColliders; ++i) {
      double p[3];
      StartOf(i, p);
      const kfl::Value& c = fx.colliders[i];
      kfl::Value box = BenchGame_Builtin("array_create", {0.0});
      const double b[6] = {p[0] + 1 - Get(c, "prec_radius"), p[1] - Get(c, "prec_radius"), p[2] - 1 - Get(c, "prec_radius"),
                           p[0] + 1 + Get(c, "prec_radius"), p[1] + Get(c, "prec_radius"), p[2] - 1 + kHeight + Get(c, "prec_radius")};
      for (double e : b) BenchGame_Builtin("array_push", {box, e});
      entries += kfl::to_int(BenchGame_Builtin("ds_list_size", {BenchGame_Call(fx.world, "get_region", {box})}));
    }
  }
  state.counters["entries"] = benchmark::Counter(static_cast<double>(entries), benchmark::Counter::kAvgIterations);
  state.SetItemsProcessed(state.iterations() * kColliders);
}
BENCHMARK(BM_CompiledRegionLookups)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------- plain C++

struct V3 {
  double x, y, z;
};
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator*(V3 a, double k) { return {a.x * k, a.y * k, a.z * k}; }
double Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 Cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

// The point of triangle ABC nearest to P.
V3 Closest(const Shape& s, V3 P) {
  const V3 A{s.v[0], s.v[1], s.v[2]}, B{s.v[3], s.v[4], s.v[5]}, C{s.v[6], s.v[7], s.v[8]}, n{s.n[0], s.n[1], s.n[2]};
  const V3 Q = P - n * Dot(P - A, n);
  const V3 corners[3] = {A, B, C};
  bool inside = true;
  for (int k = 0; k < 3; ++k) inside &= Dot(Cross(corners[(k + 1) % 3] - corners[k], Q - corners[k]), n) >= 0;
  if (inside) return Q;
  V3 best = A;
  double bestD = 1e300;
  for (int k = 0; k < 3; ++k) {
    const V3 a = corners[k], e = corners[(k + 1) % 3] - a;
    const V3 c = a + e * std::clamp(Dot(P - a, e) / Dot(e, e), 0.0, 1.0);
    const double d = Dot(P - c, P - c);
    if (d < bestD) bestD = d, best = c;
  }
  return best;
}
// The sphere's centre on the capsule's axis facing the shape, and the point it is pushed from.
V3 RefPoint(const Shape& s, V3 base) {
  const double lift = s.tree ? std::clamp(s.v[2] - base.z, 0.0, kHeight)
                             : std::clamp((s.v[2] + s.v[5] + s.v[8]) / 3 - base.z, 0.0, kHeight);
  return {base.x, base.y, base.z + lift};
}

struct Collider {
  V3 p;
  double slope = std::cos(46 * M_PI / 180), maxdp = -1;
  bool ground = false;
  bool Displace(V3 d) {
    double l = std::sqrt(Dot(d, d));
    if (l == 0) return false;
    const double dp = d.z / l;
    maxdp = std::max(maxdp, dp);
    if (dp < slope || dp <= 0.00001) {
      p = p + d;
    } else {
      p.z += l / dp;
      ground = true;
      slope = 1;
    }
    return true;
  }
};
// The push that takes a sphere at P of radius r out of the shape.
bool Push(const Shape& s, Collider& c, V3 P, double r) {
  if (s.tree) {  // the side: distance from the axis
    const V3 d{P.x - s.v[0], P.y - s.v[1], 0};
    const double l = std::sqrt(Dot(d, d));
    if (l >= kTreeR + r || l == 0) return false;
    return c.Displace(d * ((kTreeR + r - l) / l));
  }
  const V3 d = P - Closest(s, P);
  const double l = std::sqrt(Dot(d, d));
  if (l >= r) return false;
  const V3 n = l > 0 ? d * (1 / l) : V3{s.n[0], s.n[1], s.n[2]};
  return c.Displace(n * (r - l));
}
double Priority(const Shape& s, V3 P, double r) {
  if (s.tree) {
    const double l = std::hypot(P.x - s.v[0], P.y - s.v[1]) - kTreeR;
    return l < r ? std::max(l, 0.0) * std::max(l, 0.0) : -1;
  }
  const V3 d = P - Closest(s, P);
  const double l2 = Dot(d, d);
  return l2 < r * r ? l2 : -1;
}

void BM_PlainColliders(benchmark::State& state) {
  Fixture& fx = SetUp();
  double sum = 0;
  std::vector<std::pair<double, int>> order;
  for (auto _ : state) {
    for (int i = 0; i < kColliders; ++i) {
      double p[3];
      StartOf(i, p);
      Collider c{{p[0] + 1, p[1], p[2] - 1}};
      const std::vector<Shape>& region = fx.regions[i];
      order.clear();
      for (int k = static_cast<int>(region.size()) - 1; k >= 0; --k) {
        const double pr = Priority(region[k], RefPoint(region[k], c.p), kRadius * 1.2);
        if (pr >= 0) order.emplace_back(pr, k);
      }
      std::stable_sort(order.begin(), order.end());
      for (const auto& [pr, k] : order) Push(region[k], c, RefPoint(region[k], c.p), kRadius);
      sum += c.p.x;
    }
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * kColliders);
}
BENCHMARK(BM_PlainColliders)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
