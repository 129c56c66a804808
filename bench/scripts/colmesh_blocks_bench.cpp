// The level's blocks and cubes: the start's filing of 2,000 of them (1,000 oriented blocks and
// 1,000 cubes, a rock-sized block and a dock cube a cell) into regions of 64, each shape's
// bounds (get_min_max) and then its cell test (intersects_cube, half side 0.5005 regions) for
// every region its bounds reach; and one frame of 100 capsule colliders' block queries, each
// against the block beside it (capsule_get_ref, get_priority at 1.2 times the radius,
// displace_sphere). Through the game's compiled code, against the same box maths in plain C++
// (the single-precision transforms included) in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "bench/support/BenchGameScripts.h"
#include "bench/support/BenchRuntime.h"
#include "game/support/kfl.h"
#include "graphics/GraphicsBuiltins.h"
#include "library/LibraryBuiltins.h"
#include "runtime/objects/ZQObject.h"
#include "script/FunctionTable.h"
#include "script/LanguageRuntime.h"
#include "script/ScriptCall.h"

KFL_DECLARE(kfl_Script_ColmeshBlock);
KFL_DECLARE(kfl_Script_ColmeshCube);
KFL_DECLARE(kfl_Script_ColmeshShape);

// The collider's displace, reduced to the move.
KFL_FN(kfl_Script_bench_blocks_displace) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f["x"_v] += a[0];
  f["y"_v] += a[1];
  f["z"_v] += a[2];
  return f.ret(true);
}

namespace {

constexpr int kEach = 1000, kColliders = 100;
constexpr double kRegion = 64, kRadius = 8, kHeight = 16;

// Shape i's place: blocks in one row of cells 48 apart, cubes in another.
double BlockX(int i) { return i * 48.0; }
// The block i: centre (x, 0, 12), half sizes 20, 10, 12, turned a little about z when odd.
double BlockTurn(int i) { return i % 2 ? 30.0 : 0.0; }

struct Fixture {
  std::vector<kfl::Value> blocks, cubes;
  kfl::Value collider;
};

Fixture& SetUpShapes() {
  static Fixture* fixture = nullptr;
  if (fixture) return *fixture;
  Bench_InitRuntime();
  RegisterLanguageFunctions();
  Builtins_Register_Arrays();
  Builtins_Register_Types();
  Builtins_Register_Misc(2);
  Builtins_Register_Math();
  Builtins_Register_Strings();
  Builtins_Register_DataStructures();
  Builtins_Register_MatrixBuilders();
  BenchGame_LoadScripts({"ColmeshShape", "colmesh_global_functions", "colmesh_math", "matrices"});
  fixture = new Fixture;
  for (int i = 0; i < kEach; ++i) {
    // The rotation built with unit scale and the half sizes applied to its axes.
    kfl::Value m = BenchGame_Builtin("matrix_build", {0.0, 0.0, 0.0, 0.0, 0.0, BlockTurn(i), 1.0, 1.0, 1.0});
    for (int k = 0; k < 3; ++k) {
      const double s[3] = {20, 10, 12};
      for (int j = 0; j < 3; ++j) kfl::set_direct(m, 4 * k + j, kfl::real(kfl::at(m, 4 * k + j)) * s[k]);
    }
    kfl::set_direct(m, 12, BlockX(i));
    kfl::set_direct(m, 14, 12.0);
    fixture->blocks.push_back(BenchGame_New(kfl_Script_ColmeshBlock_code, {m}));
    fixture->cubes.push_back(BenchGame_New(kfl_Script_ColmeshCube_code, {BlockX(i) + 4, 100.0 + 4, 8.0, 16.0, 16.0, 16.0}));
  }
  fixture->collider = BenchGame_New(kfl_Script_ColmeshShape_code);
  BenchGame_MakeCollider(fixture->collider, kfl_Script_bench_blocks_displace);
  return *fixture;
}

// The regions a box reaches, each one's centre handed to `cell`; the count of cells kept.
template <class Cell>
int File(const double* b, Cell cell) {
  int kept = 0;
  const int x0 = int(std::floor(b[0] / kRegion)), x1 = int(std::floor(b[3] / kRegion));
  const int y0 = int(std::floor(b[1] / kRegion)), y1 = int(std::floor(b[4] / kRegion));
  const int z0 = int(std::floor(b[2] / kRegion)), z1 = int(std::floor(b[5] / kRegion));
  for (int x = x0; x <= x1; ++x)
    for (int y = y0; y <= y1; ++y)
      for (int z = z0; z <= z1; ++z) kept += cell((x + 0.5) * kRegion, (y + 0.5) * kRegion, (z + 0.5) * kRegion);
  return kept;
}

void BM_CompiledFiling(benchmark::State& state) {
  Fixture& fx = SetUpShapes();
  int kept = 0;
  for (auto _ : state) {
    for (const std::vector<kfl::Value>* shapes : {&fx.blocks, &fx.cubes})
      for (const kfl::Value& s : *shapes) {
        const kfl::Value mm = BenchGame_Call(s, "get_min_max");
        double b[6];
        for (int k = 0; k < 6; ++k) b[k] = kfl::real(kfl::at(mm, k));
        kept += File(b, [&](double cx, double cy, double cz) {
          return kfl::truthy(BenchGame_Call(s, "intersects_cube", {kRegion * 0.5005, cx, cy, cz}));
        });
      }
  }
  benchmark::DoNotOptimize(kept);
  state.counters["cells"] = benchmark::Counter(kept, benchmark::Counter::kAvgIterations);
  state.SetItemsProcessed(state.iterations() * 2 * kEach);
}
BENCHMARK(BM_CompiledFiling)->Unit(benchmark::kMicrosecond);

void BM_CompiledColliderQueries(benchmark::State& state) {
  Fixture& fx = SetUpShapes();
  int pushes = 0;
  for (auto _ : state) {
    for (int i = 0; i < kColliders; ++i) {
      const kfl::Value& s = fx.blocks[i];
      const double p[3] = {BlockX(i) - 26.0, 0.0, 8.0};  // just inside the reach of the -x face
      const kfl::Value ref = BenchGame_Call(s, "capsule_get_ref", {p[0], p[1], p[2], 0.0, 0.0, 1.0, kHeight});
      const kfl::Value rx = kfl::at(ref, 0), ry = kfl::at(ref, 1), rz = kfl::at(ref, 2);
      if (kfl::real(BenchGame_Call(s, "get_priority", {rx, ry, rz, kRadius * 1.2})) < 0) continue;
      pushes += kfl::truthy(BenchGame_Call(s, "displace_sphere", {fx.collider, rx, ry, rz, kRadius}));
    }
  }
  benchmark::DoNotOptimize(pushes);
  state.counters["pushes"] = benchmark::Counter(pushes, benchmark::Counter::kAvgIterations);
  state.SetItemsProcessed(state.iterations() * kColliders);
}
BENCHMARK(BM_CompiledColliderQueries)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------- plain C++

struct V3 {
  double x, y, z;
};
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator*(V3 a, double k) { return {a.x * k, a.y * k, a.z * k}; }
double Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double At(V3 v, int k) { return k == 0 ? v.x : k == 1 ? v.y : v.z; }
constexpr double kEps = 0.00001;

// A block: M and its inverse, the reciprocal half sizes.
struct Box {
  double M[16], I[16], l[3];
};
// The transform in single precision, as the built-in makes it.
V3 Transform(const double* m, V3 p) {
  const float x = float(p.x), y = float(p.y), z = float(p.z);
  return {float(m[0]) * x + float(m[4]) * y + float(m[8]) * z + float(m[12]), float(m[1]) * x + float(m[5]) * y + float(m[9]) * z + float(m[13]),
          float(m[2]) * x + float(m[6]) * y + float(m[10]) * z + float(m[14])};
}
V3 Clamp(V3 u) { return {std::clamp(u.x, -1.0, 1.0), std::clamp(u.y, -1.0, 1.0), std::clamp(u.z, -1.0, 1.0)}; }
double Measure(V3 u) { return std::max({std::fabs(u.x), std::fabs(u.y), std::fabs(u.z)}); }
V3 Nearest(const Box& b, V3 p) { return Transform(b.M, Clamp(Transform(b.I, p))); }
double Length(V3 a) {
  const float x = float(a.x), y = float(a.y), z = float(a.z);
  return std::sqrt(x * x + y * y + z * z);
}

Box MakeBox(int i) {
  Box b{};
  const double t = BlockTurn(i) * M_PI / 180, c = std::cos(t), s = std::sin(t), h[3] = {20, 10, 12};
  const double axes[3][3] = {{c, -s, 0}, {s, c, 0}, {0, 0, 1}};
  for (int k = 0; k < 3; ++k) {
    for (int j = 0; j < 3; ++j) {
      b.M[4 * k + j] = axes[k][j] * h[k];
      b.I[4 * j + k] = axes[k][j] / h[k];
    }
    b.l[k] = 1 / h[k];
  }
  b.M[12] = BlockX(i), b.M[14] = 12, b.M[15] = b.I[15] = 1;
  for (int j = 0; j < 3; ++j) b.I[12 + j] = -(b.I[j] * b.M[12] + b.I[4 + j] * b.M[13] + b.I[8 + j] * b.M[14]);
  return b;
}
void BlockBounds(const Box& b, double* out) {
  for (int k = 0; k < 3; ++k) {
    const double d = std::fabs(b.M[k]) + std::fabs(b.M[4 + k]) + std::fabs(b.M[8 + k]);
    out[k] = b.M[12 + k] - d, out[3 + k] = b.M[12 + k] + d;
  }
}
bool BlockCell(const Box& b, double h, V3 c) {
  const V3 p = {c.x + std::clamp(b.M[12] - c.x, -h, h), c.y + std::clamp(b.M[13] - c.y, -h, h), c.z + std::clamp(b.M[14] - c.z, -h, h)};
  if (Measure(Transform(b.I, p)) < 1 - kEps) return true;
  return Measure(Nearest(b, c) - c) < h - kEps;
}
struct Cube {
  V3 p, h;
};
bool CubeCell(const Cube& q, double s, V3 c) {
  for (int k = 0; k < 3; ++k)
    if (std::fabs(At(c, k) - At(q.p, k)) - (s + At(q.h, k)) > 2 * kEps) return false;
  return true;
}

struct Collider {
  V3 p{0, 0, 0};
  bool Displace(V3 d) {
    p = p + d;
    return true;
  }
};
V3 Ref(const Box& b, V3 B, V3 U, double h) {
  const V3 c1 = Nearest(b, B), r1 = B + U * std::clamp(Dot(c1 - B, U), 0.0, h);
  const V3 c2 = Nearest(b, B + U * h), r2 = B + U * std::clamp(Dot(c2 - B, U), 0.0, h);
  return Dot(r2 - c2, r2 - c2) < Dot(r1 - c1, r1 - c1) - kEps ? r2 : r1;
}
double Priority(const Box& b, V3 p, double R) {
  const V3 u = Transform(b.I, p);
  if (Measure(u) <= 1 + kEps) return 0;
  const double d = Length(p - Transform(b.M, Clamp(u)));
  return d <= R + kEps ? d * d : -1;
}
bool Push(const Box& b, Collider& col, V3 p, double r) {
  V3 u = Transform(b.I, p);
  const double m = Measure(u);
  if (m > 1 + kEps) {
    const V3 d = p - Transform(b.M, Clamp(u));
    const double l = Length(d);
    if (std::fabs(l) <= kEps || l > r + kEps) return false;
    return col.Displace(d * ((r - l) / l));
  }
  const int k = std::fabs(m - std::fabs(u.x)) <= kEps ? 0 : std::fabs(m - std::fabs(u.y)) <= kEps ? 1 : 2;
  const double side = At(u, k) > 0 ? 1 : At(u, k) < 0 ? -1 : 0;
  (k == 0 ? u.x : k == 1 ? u.y : u.z) = side;
  const V3 n = V3{b.M[4 * k], b.M[4 * k + 1], b.M[4 * k + 2]} * (b.l[k] * side);
  return col.Displace(n * (r - Dot(p - Transform(b.M, u), n)));
}

void BM_PlainFiling(benchmark::State& state) {
  std::vector<Box> blocks;
  std::vector<Cube> cubes;
  for (int i = 0; i < kEach; ++i) {
    blocks.push_back(MakeBox(i));
    cubes.push_back({{BlockX(i) + 4, 104, 8}, {8, 8, 8}});
  }
  int kept = 0;
  for (auto _ : state) {
    for (const Box& b : blocks) {
      double box[6];
      BlockBounds(b, box);
      kept += File(box, [&](double cx, double cy, double cz) { return BlockCell(b, kRegion * 0.5005, {cx, cy, cz}); });
    }
    for (const Cube& q : cubes) {
      const double box[6] = {q.p.x - q.h.x, q.p.y - q.h.y, q.p.z - q.h.z, q.p.x + q.h.x, q.p.y + q.h.y, q.p.z + q.h.z};
      kept += File(box, [&](double cx, double cy, double cz) { return CubeCell(q, kRegion * 0.5005, {cx, cy, cz}); });
    }
  }
  benchmark::DoNotOptimize(kept);
  state.counters["cells"] = benchmark::Counter(kept, benchmark::Counter::kAvgIterations);
  state.SetItemsProcessed(state.iterations() * 2 * kEach);
}
BENCHMARK(BM_PlainFiling)->Unit(benchmark::kMicrosecond);

void BM_PlainColliderQueries(benchmark::State& state) {
  std::vector<Box> blocks;
  for (int i = 0; i < kColliders; ++i) blocks.push_back(MakeBox(i));
  Collider col;
  int pushes = 0;
  for (auto _ : state) {
    for (int i = 0; i < kColliders; ++i) {
      const V3 ref = Ref(blocks[i], {BlockX(i) - 26.0, 0.0, 8.0}, {0, 0, 1}, kHeight);
      if (Priority(blocks[i], ref, kRadius * 1.2) < 0) continue;
      pushes += Push(blocks[i], col, ref, kRadius);
    }
    benchmark::DoNotOptimize(col.p);
  }
  benchmark::DoNotOptimize(pushes);
  state.counters["pushes"] = benchmark::Counter(pushes, benchmark::Counter::kAvgIterations);
  state.SetItemsProcessed(state.iterations() * kColliders);
}
BENCHMARK(BM_PlainColliderQueries)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
