// One frame of a capsule collider's work against the round shapes near it: for each of 100
// upright cylinders (trees) and 100 capsules (trigger capsules), the shape's reference point
// on the collider's axis (capsule_get_ref), its priority there at 1.2 times the radius
// (get_priority) and its push (displace_sphere, handing the push to the collider's displace),
// through the game's compiled code; against the same maths in plain C++ doubles.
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

// Times the same three-step query against 200 shapes in two benchmarks, one calling the compiled
// scripts and one using plain doubles. In both, ColliderAt places the collider, the reference
// point feeds the priority, and a priority that is not negative leads to the push. SetUpShapes has
// to run before any script call, and it builds the shapes that the plain benchmark repeats as
// Round values. Dimensions and positions have to match on both sides, or the timings compare
// different work.
KFL_DECLARE(kfl_Script_ColmeshCylinder);
KFL_DECLARE(kfl_Script_ColmeshCapsule);
KFL_DECLARE(kfl_Script_ColmeshShape);

// The collider's displace, reduced to the move (no ground or normal bookkeeping).
KFL_FN(kfl_Script_bench_shapes_displace) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f["x"_v] += a[0];
  f["y"_v] += a[1];
  f["z"_v] += a[2];
  return f.ret(true);
}

namespace {

constexpr int kEach = 100;
constexpr double kRadius = 2, kHeight = 20;

// Where the collider stands against shape i: just inside the cylinders' and capsules' reach.
void ColliderAt(int i, bool cylinder, double* p) {
  // The cylinder offset (9, 1) lies 9.06 from the axis, between the radius 8 and the reach 8 + 2.
  // The capsule offset (4, 1) lies 4.12 away, between 3 and 3 + 2. Every plain query therefore
  // ends in a push.
  p[0] = i * 50.0 + (cylinder ? 9.0 : 4.0);
  p[1] = (cylinder ? 0.0 : 100.0) + 1.0;
  p[2] = cylinder ? 10.0 : 5.0;
}

kfl::Value New(const kfl::Code& constructor, std::initializer_list<double> args) {
  // The constructor's index goes first, then its arguments. Pointers are taken only once the
  // vector is complete, because growing it would move the values they refer to.
  std::vector<kfl::Value> all{kfl::Value(static_cast<double>(constructor.record.m_index))};
  for (double a : args) all.emplace_back(a);
  std::vector<RValue*> p;
  for (kfl::Value& v : all) p.push_back(v.raw());
  kfl::Value out;
  CallBuiltinByIndex(BenchGame_Global(), BenchGame_Global(), out.raw(), static_cast<int>(p.size()),
                     Function_FindBuiltin("@@NewKFLObject@@"), p.data());
  // Rooted for the rest of the process, since no matching removal follows.
  GC_AddRoot(out.raw()->m_pObj);
  return out;
}

// The collider is shared by all queries and its position is not reset between iterations. The
// benchmark takes its query points from ColliderAt instead, so the accumulated pushes do not shift
// them.
struct Fixture {
  std::vector<kfl::Value> cylinders, capsules;
  kfl::Value collider;
};

Fixture& SetUpShapes() {
  // The benchmark library may call a benchmark function several times while it settles on an
  // iteration count; the static pointer keeps registration and shape building to the first call.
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
  BenchGame_LoadScripts({"ColmeshShape", "colmesh_global_functions", "colmesh_math"});
  fixture = new Fixture;
  for (int i = 0; i < kEach; ++i) {
    fixture->cylinders.push_back(New(kfl_Script_ColmeshCylinder_code, {i * 50.0, 0, 0, 0, 0, 1, 8, 300}));
    fixture->capsules.push_back(New(kfl_Script_ColmeshCapsule_code, {i * 50.0, 100, 0, 0, 0, 1, 3, 24}));
  }
  fixture->collider = New(kfl_Script_ColmeshShape_code, {});
  kfl::Value displace;
  MakeMethodValue(displace.raw(), kfl_Script_bench_shapes_displace, nullptr);
  // The displace function adds to x, y and z, so they start as real zeros.
  for (const char* m : {"x", "y", "z"})
    RValue_Assign(ZQObjectBase_CallGetOrCreateSlotRef(fixture->collider.raw()->m_pObj, Code_Variable_FindAlloc(m)), kfl::Value(0.0).raw());
  RValue_Assign(ZQObjectBase_CallGetOrCreateSlotRef(fixture->collider.raw()->m_pObj, Code_Variable_FindAlloc("displace")), displace.raw());
  return *fixture;
}

void BM_CompiledShapeQueries(benchmark::State& state) {
  Fixture& fx = SetUpShapes();
  int pushes = 0;
  for (auto _ : state) {
    for (const bool cylinder : {true, false}) {
      const std::vector<kfl::Value>& shapes = cylinder ? fx.cylinders : fx.capsules;
      for (int i = 0; i < kEach; ++i) {
        double p[3];
        ColliderAt(i, cylinder, p);
        const kfl::Value ref = BenchGame_Call(shapes[i], "capsule_get_ref", {p[0], p[1], p[2], 0.0, 0.0, 1.0, kHeight});
        const kfl::Value rx = kfl::at(ref, 0), ry = kfl::at(ref, 1), rz = kfl::at(ref, 2);
        // The priority radius is 2.4 but the push radius is 2, so a shape with a gap of 2.2 would
        // pass this test and still give no push.
        const kfl::Value priority = BenchGame_Call(shapes[i], "get_priority", {rx, ry, rz, kRadius * 1.2});
        if (kfl::real(priority) < 0) continue;
        pushes += kfl::truthy(BenchGame_Call(shapes[i], "displace_sphere", {fx.collider, rx, ry, rz, kRadius}));
      }
    }
  }
  benchmark::DoNotOptimize(pushes);
  state.counters["pushes"] = benchmark::Counter(pushes, benchmark::Counter::kAvgIterations);
  state.SetItemsProcessed(state.iterations() * 2 * kEach);
}
BENCHMARK(BM_CompiledShapeQueries)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------- plain C++

struct V3 {
  double x, y, z;
};
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator*(V3 a, double k) { return {a.x * k, a.y * k, a.z * k}; }
double Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double Length(V3 a) {
  // Components are narrowed to float before squaring, so the result has single precision and can
  // differ slightly from the square root of Dot.
  const float x = float(a.x), y = float(a.y), z = float(a.z);
  return std::sqrt(x * x + y * y + z * z);
}
constexpr double kEps = 0.00001;

struct Round {
  V3 p, v;
  double R, H;
};
struct Collider {
  V3 p{0, 0, 0};
  bool Displace(V3 d) {
    p = p + d;
    return true;
  }
};

// The upright query's reference point: the parallel case of both shapes.
V3 Ref(const Round& s, V3 A, V3 u, double h) { return A + u * std::clamp(Dot(s.p - A, u), 0.0, h); }

double CylinderPriority(const Round& s, V3 q, double maxR) {
  // The projection is a distance along the axis only while v has unit length.
  const double d = std::clamp(Dot(q - s.p, s.v), 0.0, s.H);
  const V3 T = s.p + s.v * d, V = q - T;
  // At either end the nearest surface is the flat cap. W is the radial part of V, cut back to the
  // rim, and V - W is the offset from the cap. For a point at (9, 1, -1) from the base, W shrinks
  // from length 9.06 to 8, leaving a squared distance of about 1.11 + 1 = 2.11.
  if (d <= kEps || d >= s.H - kEps) {
    V3 W = V - s.v * Dot(V, s.v);
    const double w = Dot(W, W);
    if (w > s.R * s.R + kEps) W = W * (s.R / std::sqrt(w));
    const V3 D = V - W;
    const double e = Dot(D, D);
    return e > maxR * maxR + kEps ? -1 : e;
  }
  // Beside the wall, a point inside the cylinder counts as distance 0. At offset (9, 1) the gap is
  // 1.06 and the priority about 1.11.
  const double e = std::max(Length(V) - s.R, 0.0);
  return e > maxR + kEps ? -1 : e * e;
}
bool CylinderPush(const Round& s, Collider& col, V3 q, double r) {
  const double d = std::clamp(Dot(q - s.p, s.v), 0.0, s.H);
  const V3 T = s.p + s.v * d;
  V3 V = q - T;
  double reach = s.R + r;
  if (d <= kEps || d >= s.H - kEps) {
    V3 W = V - s.v * Dot(V, s.v);
    const double w = Dot(W, W);
    if (w > s.R * s.R + kEps) W = W * (s.R / std::sqrt(w));
    V = V - W;
    // V now starts at the cap's surface instead of the axis, so the cylinder's radius no longer
    // belongs in the reach.
    reach = r;
  }
  const double l = Length(V);
  // A near-zero length gives no direction to push in and would make the division below blow up.
  if (std::fabs(l) <= kEps || l >= reach - kEps) return false;
  return col.Displace(V * ((reach - l) / l));
}
V3 AxisPoint(const Round& s, V3 q) { return s.p + s.v * std::clamp(Dot(q - s.p, s.v), 0.0, s.H); }
double CapsulePriority(const Round& s, V3 q, double m) {
  const V3 D = q - AxisPoint(s, q);
  const double d2 = Dot(D, D), rr = s.R + m;
  // Compared as squares, so a miss returns before the square root: here 17 against 5.4 * 5.4 =
  // 29.16.
  if (d2 > rr * rr + kEps) return -1;
  const double e = std::max(std::sqrt(d2) - s.R, 0.0);
  return e * e;
}
bool CapsulePush(const Round& s, Collider& col, V3 q, double r) {
  const V3 D = q - AxisPoint(s, q);
  const double l = Length(D), rr = s.R + r;
  if (std::fabs(l) <= kEps || l >= rr - kEps) return false;
  return col.Displace(D * ((rr - l) / l));
}

void BM_PlainShapeQueries(benchmark::State& state) {
  std::vector<Round> cylinders, capsules;
  for (int i = 0; i < kEach; ++i) {
    cylinders.push_back({{i * 50.0, 0, 0}, {0, 0, 1}, 8, 300});
    capsules.push_back({{i * 50.0, 100, 0}, {0, 0, 1}, 3, 24});
  }
  Collider col;
  int pushes = 0;
  for (auto _ : state) {
    for (const bool cylinder : {true, false}) {
      for (int i = 0; i < kEach; ++i) {
        double p[3];
        ColliderAt(i, cylinder, p);
        const Round& s = cylinder ? cylinders[i] : capsules[i];
        // The collider's base is above each shape's origin, so the projection (-10 or -5) clamps
        // to 0 and the reference point is the base itself.
        const V3 ref = Ref(s, {p[0], p[1], p[2]}, {0, 0, 1}, kHeight);
        const double priority = cylinder ? CylinderPriority(s, ref, kRadius * 1.2) : CapsulePriority(s, ref, kRadius * 1.2);
        if (priority < 0) continue;
        pushes += cylinder ? CylinderPush(s, col, ref, kRadius) : CapsulePush(s, col, ref, kRadius);
      }
    }
    // Makes the moved position observable, so the compiler cannot drop the displacement work.
    benchmark::DoNotOptimize(col.p);
  }
  benchmark::DoNotOptimize(pushes);
  state.counters["pushes"] = benchmark::Counter(pushes, benchmark::Counter::kAvgIterations);
  state.SetItemsProcessed(state.iterations() * 2 * kEach);
}
BENCHMARK(BM_PlainShapeQueries)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
