// The collision library's per-triangle tests through the game's compiled code against plain C++
// doing the same work on an array of triangles. The mesh is read from a model buffer; its
// triangles are the world's 13-element entries in a region list, walked as the world's region
// query walks them: each entry turned into its mesh by the world's get_shape, then asked.
// - box test: the mesh's strict check_aabb of a query box (what the region query keeps);
// - sphere test: the mesh's get_priority of a sphere, and for a triangle within its reach the
//   mesh's displace_sphere, which hands its push to a collider that counts them;
// and through a world of a 20,000-triangle terrain, hashed in regions of 100 as the level does:
// - 1,000 ray casts straight down onto it (cast_ray_ext), against a brute-force cast of each ray
//   over every triangle in plain C++;
// - one frame's 60 capsule queries (capsule_collision), against plain C++ asking every
//   triangle of the same candidate boxes.
// - the world's cache (_write_to_buffer), against plain C++ writing the same bytes.
// The plain baselines compare with the scripts' epsilon too, on doubles.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "bench/support/BenchGameScripts.h"
#include "bench/support/BenchRuntime.h"
#include "game/support/kfl.h"
#include "graphics/GraphicsBuiltins.h"
#include "input/OSServices.h"
#include "library/buffer/BufferTable.h"
#include "library/buffer/IBuffer.h"
#include "library/LibraryBuiltins.h"
#include "runtime/values/Compare.h"
#include "runtime/objects/ZQObject.h"
#include "runner/builtins/BuiltinVariables.h"
#include "script/Code.h"
#include "script/FunctionTable.h"
#include "script/LanguageRuntime.h"
#include "script/ScriptCall.h"
#include "script/VariableNames.h"

KFL_DECLARE(kfl_Script_Colmesh);
KFL_DECLARE(kfl_Script_ColmeshMesh);

// scr_bench_colmesh_boxes(world, region, minx, miny, minz, maxx, maxy, maxz): the entries of
// the region whose triangle's box overlaps the box
KFL_FN(kfl_Script_scr_bench_colmesh_boxes) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value hits = 0.0;
  const int n = kfl::to_int(f.builtin("ds_list_size"_b, a[1]));
  for (int i = n - 1; i >= 0; --i) {
    kfl::Value shape = f.call_on(a[0], "get_shape"_v, f.builtin("ds_list_find_value"_b, a[1], i));
    if (kfl::truthy(f.call_on(shape, "check_aabb"_v, a[2], a[3], a[4], a[5], a[6], a[7]))) ++hits;
  }
  return f.ret(hits);
}

// scr_bench_colmesh_pushes(...): a collider's displace that counts the pushes
static double g_colmeshBenchPushes = 0;
KFL_FN(kfl_Script_scr_bench_colmesh_pushes) {
  kfl::Frame f(code, self, other, result);
  g_colmeshBenchPushes += 1;
  return f.ret(true);
}

// scr_bench_colmesh_spheres(world, region, collider, x, y, z, radius): the entries of the region
// that push the sphere out, each asked its priority first as the capsule collider asks
KFL_FN(kfl_Script_scr_bench_colmesh_spheres) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value hits = 0.0;
  const int n = kfl::to_int(f.builtin("ds_list_size"_b, a[1]));
  for (int i = n - 1; i >= 0; --i) {
    kfl::Value shape = f.call_on(a[0], "get_shape"_v, f.builtin("ds_list_find_value"_b, a[1], i));
    if (kfl::lt(f.call_on(shape, "get_priority"_v, a[3], a[4], a[5], a[6]), 0.0)) continue;
    if (kfl::truthy(f.call_on(shape, "displace_sphere"_v, a[2], a[3], a[4], a[5], a[6]))) ++hits;
  }
  return f.ret(hits);
}

namespace {

constexpr int kTriangles = 4096;

// A terrain of 32 x 64 cells of two triangles, 10 units a cell, heights from a few waves.
std::vector<double> Terrain() {
  std::vector<double> t;
  auto height = [](double x, double y) { return 3 * std::sin(x * 0.05) + 2 * std::cos(y * 0.07); };
  for (int i = 0; i < 32; ++i) {
    for (int j = 0; j < 64; ++j) {
      const double x0 = i * 10.0, y0 = j * 10.0, x1 = x0 + 10, y1 = y0 + 10;
      const double corners[2][6] = {{x0, y0, x1, y0, x1, y1}, {x0, y0, x1, y1, x0, y1}};
      for (const auto& q : corners) {
        for (int k = 0; k < 3; ++k) t.insert(t.end(), {q[2 * k], q[2 * k + 1], height(q[2 * k], q[2 * k + 1])});
      }
    }
  }
  return t;
}

struct Fixture {
  kfl::Value world, region, collider;
};

// A method of a struct, called with the struct as self.
kfl::Value Call(const kfl::Value& object, const char* method, std::initializer_list<kfl::Value> args) {
  std::vector<RValue*> p;
  for (const kfl::Value& v : args) p.push_back(const_cast<RValue*>(v.raw()));
  const RValue* m = object.raw()->m_pObj->FindMemberInChain(Code_Variable_FindAlloc(method));
  kfl::Value out;
  CInstance* self = reinterpret_cast<CInstance*>(object.raw()->m_pObj);
  CallMethodValue(self, self, out.raw(), static_cast<int>(p.size()), m, p.data());
  return out;
}

// The runtime with the collision scripts' built-ins and bodies, a world, and the terrain's mesh
// read from a model buffer with its triangles as entries of one region list.
Fixture& SetUpCollision() {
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
  Builtins_Register_Buffers();
  Builtins_Register_MatrixBuilders();
  Builtins_Register_OS();
  if (FindBuiltinVariable("current_time") < 0) RegisterBuiltinVariables();  // the cache's timing
  BenchGame_LoadScripts({"ColmeshShape", "colmesh_global_functions", "colmesh_math", "Colmesh", "ColmeshCollider"});

  fixture = new Fixture;
  const std::vector<double> t = Terrain();
  const int32_t buffer = Buffer_Create(36 * kTriangles * 3, 0, 1);
  std::vector<uint8_t> bytes(36 * kTriangles * 3, 0);
  for (size_t v = 0; v < t.size() / 3; ++v) {
    const float p[3] = {float(t[3 * v]), float(t[3 * v + 1]), float(t[3 * v + 2])};
    std::memcpy(&bytes[36 * v], p, 12);
  }
  Buffer_WriteBlockByIndex(buffer, bytes.data(), static_cast<int32_t>(bytes.size()));
  fixture->world = BenchGame_Builtin("@@NewKFLObject@@", {kfl::Value(static_cast<double>(kfl_Script_Colmesh_code.record.m_index))});
  kfl::Value mesh = BenchGame_Builtin("@@NewKFLObject@@", {kfl::Value(static_cast<double>(kfl_Script_ColmeshMesh_code.record.m_index)),
                                                 kfl::Value(), kfl::Value(static_cast<double>(buffer))});
  fixture->region = BenchGame_Builtin("ds_list_create", {});
  const kfl::Value triangles(kfl::Ref(mesh.raw()->m_pObj->FindMemberInChain("triangles"_v.id())));
  for (int i = 0; i < kTriangles; ++i) {
    kfl::Value entry = BenchGame_Builtin("array_create", {0.0});
    kfl::Value tri = kfl::at(triangles, i);
    for (int k = 0; k < 9; ++k) BenchGame_Builtin("array_push", {entry, kfl::at(tri, k)});
    for (double n : {0.0, 0.0, 1.0}) BenchGame_Builtin("array_push", {entry, n});
    BenchGame_Builtin("array_push", {entry, mesh});
    BenchGame_Builtin("ds_list_add", {fixture->region, entry});
  }
  Buffer_Free(buffer);
  GC_AddRoot(fixture->world.raw()->m_pObj);
  // The collider: a struct whose displace counts.
  fixture->collider = BenchGame_Builtin("@@NewKFLObject@@", {kfl::Value(static_cast<double>(kfl_Script_ColmeshMesh_code.record.m_index))});
  kfl::Value push;
  MakeMethodValue(push.raw(), kfl_Script_scr_bench_colmesh_pushes, nullptr);
  RValue_Assign(ZQObjectBase_CallGetOrCreateSlotRef(fixture->collider.raw()->m_pObj, "displace"_v.id()), push.raw());
  GC_AddRoot(fixture->collider.raw()->m_pObj);
  return *fixture;
}

// The query box and sphere: a collider-sized probe over the terrain, meeting a few triangles.
const double kBox[6] = {100, 200, -2, 116, 216, 14};
const double kSphere[4] = {150, 300, 1, 8};

void BM_CompiledBoxTest(benchmark::State& state) {
  Fixture& fx = SetUpCollision();
  kfl::Value args[8] = {fx.world, fx.region, kBox[0], kBox[1], kBox[2], kBox[3], kBox[4], kBox[5]};
  RValue* p[8];
  for (int i = 0; i < 8; ++i) p[i] = args[i].raw();
  kfl::Value r;
  for (auto _ : state) {
    benchmark::DoNotOptimize(kfl_Script_scr_bench_colmesh_boxes(BenchGame_Global(), BenchGame_Global(), r.raw(), 8, p));
  }
  state.counters["hits"] = kfl::real(r);
  state.SetItemsProcessed(state.iterations() * kTriangles);
}
BENCHMARK(BM_CompiledBoxTest)->Unit(benchmark::kMicrosecond);

void BM_CompiledSphereTest(benchmark::State& state) {
  Fixture& fx = SetUpCollision();
  kfl::Value args[7] = {fx.world, fx.region, fx.collider, kSphere[0], kSphere[1], kSphere[2], kSphere[3]};
  RValue* p[7];
  for (int i = 0; i < 7; ++i) p[i] = args[i].raw();
  kfl::Value r;
  for (auto _ : state) {
    benchmark::DoNotOptimize(kfl_Script_scr_bench_colmesh_spheres(BenchGame_Global(), BenchGame_Global(), r.raw(), 7, p));
  }
  state.counters["hits"] = kfl::real(r);
  state.SetItemsProcessed(state.iterations() * kTriangles);
}
BENCHMARK(BM_CompiledSphereTest)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------- plain C++

struct Triangle {
  double v[9];
};
std::vector<Triangle> PlainTriangles() {
  const std::vector<double> t = Terrain();
  std::vector<Triangle> out(kTriangles);
  for (int i = 0; i < kTriangles; ++i)
    for (int k = 0; k < 9; ++k) out[size_t(i)].v[k] = double(float(t[size_t(9 * i + k)]));
  return out;
}
double Min3(double a, double b, double c) { return std::fmin(a, std::fmin(b, c)); }
double Max3(double a, double b, double c) { return std::fmax(a, std::fmax(b, c)); }

void BM_PlainBoxTest(benchmark::State& state) {
  const std::vector<Triangle> tris = PlainTriangles();
  const double eps = g_CompareEpsilon;
  double hits = 0;
  for (auto _ : state) {
    hits = 0;
    for (size_t i = tris.size(); i-- > 0;) {
      const double* t = tris[i].v;
      bool in = true;
      for (int k = 0; k < 3 && in; ++k) in = Min3(t[k], t[3 + k], t[6 + k]) - kBox[3 + k] < -eps;
      for (int k = 0; k < 3 && in; ++k) in = Max3(t[k], t[3 + k], t[6 + k]) - kBox[k] > eps;
      hits += in;
    }
    benchmark::DoNotOptimize(hits);
  }
  state.counters["hits"] = hits;
  state.SetItemsProcessed(state.iterations() * kTriangles);
}
BENCHMARK(BM_PlainBoxTest)->Unit(benchmark::kMicrosecond);

// The mesh's priority and displacement in plain C++: the plane slab, then the first edge the
// centre lies beyond (pushed from its nearest point) or the face.
struct V3 {
  double x, y, z;
};
V3 Sub(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 Cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
V3 Corner(const Triangle& t, int k) { return {t.v[3 * k], t.v[3 * k + 1], t.v[3 * k + 2]}; }
V3 Normal(const Triangle& t) {
  const V3 n = Cross(Sub(Corner(t, 1), Corner(t, 0)), Sub(Corner(t, 2), Corner(t, 0)));
  const double l = std::sqrt(Dot(n, n));
  return {n.x / l, n.y / l, n.z / l};
}
bool PlainPush(const Triangle& t, V3 n, V3 p, double r, double eps, V3* push) {
  const double D = Dot(Sub(p, Corner(t, 0)), n);
  if (std::fabs(D) - r - eps > eps) return false;
  for (int k = 0; k < 3; ++k) {
    const V3 a = Corner(t, k), e = Sub(Corner(t, (k + 1) % 3), a), d = Sub(p, a);
    if (Dot(Cross(e, d), n) < -eps) {
      const double s = std::fmin(1.0, std::fmax(0.0, Dot(e, d) / Dot(e, e)));
      const V3 q = {d.x - e.x * s, d.y - e.y * s, d.z - e.z * s};
      const double dist = std::sqrt(Dot(q, q));
      if (dist <= eps || !(dist - r < -eps)) return false;
      const double f = (r - dist) / dist;
      *push = {q.x * f, q.y * f, q.z * f};
      return true;
    }
  }
  const double f = (D > 0 ? 1 : (D < 0 ? -1 : 0)) * (r - std::fabs(D));
  *push = {n.x * f, n.y * f, n.z * f};
  return true;
}

void BM_PlainSphereTest(benchmark::State& state) {
  const std::vector<Triangle> tris = PlainTriangles();
  std::vector<V3> normals;
  for (const Triangle& t : tris) normals.push_back(Normal(t));
  const double eps = g_CompareEpsilon;
  const V3 p{kSphere[0], kSphere[1], kSphere[2]};
  double hits = 0;
  for (auto _ : state) {
    hits = 0;
    for (size_t i = tris.size(); i-- > 0;) {
      V3 push;
      if (PlainPush(tris[i], normals[i], p, kSphere[3], eps, &push)) hits += 1;
      benchmark::DoNotOptimize(push);
    }
    benchmark::DoNotOptimize(hits);
  }
  state.counters["hits"] = hits;
  state.SetItemsProcessed(state.iterations() * kTriangles);
}
BENCHMARK(BM_PlainSphereTest)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------- the world

constexpr int kWorldSide = 100;  // 100 x 100 cells of two triangles: 20,000 triangles, 10 apart
double WorldHeight(double x, double y) { return 6 * std::sin(x * 0.013) + 4 * std::cos(y * 0.021) + 2 * std::sin((x + y) * 0.05); }
std::vector<Triangle> WorldTriangles() {
  std::vector<Triangle> out;
  for (int i = 0; i < kWorldSide; ++i)
    for (int j = 0; j < kWorldSide; ++j) {
      const double x0 = i * 10.0, y0 = j * 10.0, x1 = x0 + 10, y1 = y0 + 10;
      const double q[2][6] = {{x0, y0, x1, y0, x1, y1}, {x0, y0, x1, y1, x0, y1}};
      for (const auto& c : q) {
        Triangle t;
        for (int k = 0; k < 3; ++k) {
          t.v[3 * k] = c[2 * k];
          t.v[3 * k + 1] = c[2 * k + 1];
          t.v[3 * k + 2] = WorldHeight(c[2 * k], c[2 * k + 1]);
        }
        out.push_back(t);
      }
    }
  return out;
}

// The terrain world, filled through add_triangle and hashed with regions of 100.
kfl::Value& TerrainWorld() {
  static kfl::Value* world = nullptr;
  if (world) return *world;
  SetUpCollision();
  world = new kfl::Value(BenchGame_Builtin("@@NewKFLObject@@", {kfl::Value(static_cast<double>(kfl_Script_Colmesh_code.record.m_index))}));
  GC_AddRoot(world->raw()->m_pObj);
  for (const Triangle& t : WorldTriangles()) {
    kfl::Value tri = BenchGame_Builtin("array_create", {9.0});
    for (int k = 0; k < 9; ++k) RValue_SetReal(tri.raw()->m_pArray->At(k), t.v[k]);
    Call(*world, "add_triangle", {tri});
  }
  Call(*world, "subdivide", {kfl::Value(100.0)});
  return *world;
}

// The ray of cast i: straight down from 30 above the terrain, spread over it.
void RayOf(int i, double* r) {
  r[0] = r[3] = 5.0 + (i * 37) % 990;
  r[1] = r[4] = 5.0 + (i * 53) % 990;
  r[2] = 30.0;
  r[5] = -30.0;
}
constexpr int kRays = 1000;

void BM_CompiledWorldRayCasts(benchmark::State& state) {
  kfl::Value& world = TerrainWorld();
  double hits = 0;
  for (auto _ : state) {
    hits = 0;
    for (int i = 0; i < kRays; ++i) {
      double r[6];
      RayOf(i, r);
      kfl::Value out = Call(world, "cast_ray_ext", {r[0], r[1], r[2], r[3], r[4], r[5]});
      hits += kfl::truthy(kfl::Ref(out.raw()->m_pObj->FindMemberInChain("is_hit"_v.id())));
    }
    benchmark::DoNotOptimize(hits);
  }
  state.counters["hits"] = hits;
  state.SetItemsProcessed(state.iterations() * kRays);
}
BENCHMARK(BM_CompiledWorldRayCasts)->Unit(benchmark::kMillisecond);

// The brute-force baseline: each ray against every triangle, the nearest hit kept.
void BM_PlainBruteForceRayCasts(benchmark::State& state) {
  const std::vector<Triangle> tris = WorldTriangles();
  std::vector<V3> normals;
  for (const Triangle& t : tris) normals.push_back(Normal(t));
  const double eps = g_CompareEpsilon;
  double hits = 0;
  for (auto _ : state) {
    hits = 0;
    for (int i = 0; i < kRays; ++i) {
      double r[6];
      RayOf(i, r);
      const V3 O{r[0], r[1], r[2]}, D{r[3] - r[0], r[4] - r[1], r[5] - r[2]};
      double best = 2;
      for (size_t k = 0; k < tris.size(); ++k) {
        const V3 n = normals[k];
        const double h = Dot(D, n);
        if (std::fabs(h) <= eps) continue;
        const double t = Dot(Sub(Corner(tris[k], 0), O), n) / h;
        if (t < -eps || t - 1 > eps || t >= best) continue;
        const V3 P{O.x + D.x * t, O.y + D.y * t, O.z + D.z * t};
        bool in = true;
        for (int e = 0; e < 3 && in; ++e) {
          const V3 F = Corner(tris[k], e);
          in = Dot(n, Cross(Sub(Corner(tris[k], (e + 1) % 3), F), Sub(P, F))) >= -eps;
        }
        if (in) best = t;
      }
      hits += best <= 1;
    }
    benchmark::DoNotOptimize(hits);
  }
  state.counters["hits"] = hits;
  state.SetItemsProcessed(state.iterations() * kRays);
}
BENCHMARK(BM_PlainBruteForceRayCasts)->Unit(benchmark::kMillisecond);

// One frame's capsule queries: 60 colliders (radius 4, height 8) standing on the terrain,
// a third of them sunk 0.5 into it.
constexpr int kCapsules = 60;
void CapsuleOf(int i, double* c) {
  c[0] = 20.0 + (i * 97) % 960;
  c[1] = 20.0 + (i * 61) % 960;
  c[2] = WorldHeight(c[0], c[1]) + 4.0 + (i % 3 == 0 ? -0.5 : 1.0);
}

void BM_CompiledCapsuleFrame(benchmark::State& state) {
  kfl::Value& world = TerrainWorld();
  double hits = 0;
  for (auto _ : state) {
    hits = 0;
    for (int i = 0; i < kCapsules; ++i) {
      double c[3];
      CapsuleOf(i, c);
      hits += kfl::truthy(Call(world, "capsule_collision", {c[0], c[1], c[2], 0.0, 0.0, 1.0, 4.0, 8.0}));
    }
    benchmark::DoNotOptimize(hits);
  }
  state.counters["hits"] = hits;
  state.SetItemsProcessed(state.iterations() * kCapsules);
}
BENCHMARK(BM_CompiledCapsuleFrame)->Unit(benchmark::kMicrosecond);

// The plain baseline: for each capsule, every triangle whose box overlaps the capsule's box
// asked as the sphere at the base (the terrain is below the axis) with the priority test.
void BM_PlainCapsuleFrame(benchmark::State& state) {
  const std::vector<Triangle> tris = WorldTriangles();
  std::vector<V3> normals;
  for (const Triangle& t : tris) normals.push_back(Normal(t));
  const double eps = g_CompareEpsilon;
  double hits = 0;
  for (auto _ : state) {
    hits = 0;
    for (int i = 0; i < kCapsules; ++i) {
      double c[3];
      CapsuleOf(i, c);
      const double box[6] = {c[0] - 4, c[1] - 4, c[2] - 4, c[0] + 4, c[1] + 4, c[2] + 12};
      bool hit = false;
      for (size_t k = 0; k < tris.size() && !hit; ++k) {
        const double* t = tris[k].v;
        bool in = true;
        for (int a = 0; a < 3 && in; ++a) in = Min3(t[a], t[3 + a], t[6 + a]) - box[3 + a] < -eps && Max3(t[a], t[3 + a], t[6 + a]) - box[a] > eps;
        if (!in) continue;
        V3 push;
        hit = PlainPush(tris[k], normals[k], {c[0], c[1], c[2]}, 4.0, eps, &push);
      }
      hits += hit;
    }
    benchmark::DoNotOptimize(hits);
  }
  state.counters["hits"] = hits;
  state.SetItemsProcessed(state.iterations() * kCapsules);
}
BENCHMARK(BM_PlainCapsuleFrame)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------- the cache: the terrain world written by _write_to_buffer, against plain C++ writing the
// same bytes from arrays of the same triangles and region lists (taken from the world once)

struct PlainCache {
  std::string mesh;
  uint32_t group = 1;
  std::vector<Triangle> tris;
  float cell[4];  // region size, origin
  std::vector<std::pair<int64_t, std::vector<uint32_t>>> regions;
};
template <class T>
void Put(std::vector<uint8_t>& b, T v) {
  const size_t at = b.size();
  b.resize(at + sizeof v);
  std::memcpy(&b[at], &v, sizeof v);
}
void PutText(std::vector<uint8_t>& b, const std::string& text) { b.insert(b.end(), text.c_str(), text.c_str() + text.size() + 1); }
void PlainWrite(const PlainCache& c, std::vector<uint8_t>& out, std::vector<uint8_t>& body) {
  body.clear();
  Put<uint32_t>(body, uint32_t(c.tris.size()));
  Put<uint32_t>(body, 0);
  for (const Triangle& t : c.tris) {
    body.push_back(0);
    Put<uint32_t>(body, 0);
    for (double v : t.v) Put<float>(body, float(v));
  }
  Put<uint32_t>(body, uint32_t(c.regions.size()));
  for (float v : c.cell) Put<float>(body, v);
  for (const auto& [key, positions] : c.regions) {
    Put<int64_t>(body, key);
    Put<uint32_t>(body, uint32_t(positions.size()));
    for (size_t k = positions.size(); k-- > 0;) Put<uint32_t>(body, positions[k]);
  }
  out.clear();
  PutText(out, "ColMesh v4");
  Put<uint32_t>(out, 1);
  PutText(out, c.mesh);
  Put<uint32_t>(out, c.group);
  Put<uint64_t>(out, body.size());
  out.insert(out.end(), body.begin(), body.end());
}
kfl::Value Member(const kfl::Value& o, const char* name) {
  return kfl::Value(kfl::Ref(o.raw()->m_pObj->FindMemberInChain(Code_Variable_FindAlloc(name))));
}
// The world's bytes, written once into a growing buffer.
std::vector<uint8_t> WorldCache(const kfl::Value& world) {
  kfl::Value b = BenchGame_Builtin("buffer_create", {1.0, 1.0, 1.0});
  Call(world, "_write_to_buffer", {b});
  IBuffer* buffer = Buffer_Get(kfl::to_int(b));
  std::vector<uint8_t> out(buffer->Data(), buffer->Data() + kfl::to_int(BenchGame_Builtin("buffer_tell", {b})));
  BenchGame_Builtin("buffer_delete", {b});
  return out;
}
const PlainCache& TerrainCache() {
  static PlainCache* cache = nullptr;
  if (cache) return *cache;
  kfl::Value& world = TerrainWorld();
  cache = new PlainCache;
  cache->mesh = "mesh0";
  cache->tris = WorldTriangles();
  const char* cell[4] = {"region_size", "origin_x", "origin_y", "origin_z"};
  for (int k = 0; k < 4; ++k) cache->cell[k] = float(kfl::real(Member(world, cell[k])));
  std::unordered_map<const void*, uint32_t> position;
  const kfl::Value shapes = Member(world, "shape_list");
  for (uint32_t i = 0; i < cache->tris.size(); ++i)
    position[BenchGame_Builtin("ds_list_find_value", {shapes, double(i)}).raw()->m_pArray] = i;
  const kfl::Value hash = Member(world, "sp_hash");
  for (kfl::Value key = BenchGame_Builtin("ds_map_find_first", {hash}); !kfl::is_undefined(key);
       key = BenchGame_Builtin("ds_map_find_next", {hash, key})) {
    const kfl::Value list = BenchGame_Builtin("ds_map_find_value", {hash, key});
    std::vector<uint32_t> entries;
    const int n = kfl::to_int(BenchGame_Builtin("ds_list_size", {list}));
    for (int k = 0; k < n; ++k) entries.push_back(position.at(BenchGame_Builtin("ds_list_find_value", {list, double(k)}).raw()->m_pArray));
    cache->regions.emplace_back(std::atoll(kfl::text(key)), std::move(entries));
  }
  return *cache;
}

void BM_CompiledWriteCache(benchmark::State& state) {
  kfl::Value& world = TerrainWorld();
  const PlainCache& plain = TerrainCache();
  std::vector<uint8_t> expected, body;
  PlainWrite(plain, expected, body);
  if (WorldCache(world) != expected) state.SkipWithError("the plain bytes differ from the world's");
  kfl::Value b = BenchGame_Builtin("buffer_create", {1.0, 1.0, 1.0});
  for (auto _ : state) {
    BenchGame_Builtin("buffer_seek", {b, 0.0, 0.0});
    Call(world, "_write_to_buffer", {b});
  }
  state.counters["bytes"] = double(expected.size());
  BenchGame_Builtin("buffer_delete", {b});
}
BENCHMARK(BM_CompiledWriteCache)->Unit(benchmark::kMillisecond);

void BM_PlainWriteCache(benchmark::State& state) {
  const PlainCache& plain = TerrainCache();
  std::vector<uint8_t> out, body;
  for (auto _ : state) {
    PlainWrite(plain, out, body);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = double(out.size());
}
BENCHMARK(BM_PlainWriteCache)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
