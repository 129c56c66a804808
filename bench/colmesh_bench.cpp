// The collision library's per-triangle tests through the game's compiled code against plain C++
// doing the same work on an array of triangles. The mesh is read from a model buffer; its
// triangles are the world's 13-element entries in a region list, walked as the world's region
// query walks them: each entry turned into its mesh by the world's get_shape, then asked.
// - box test: the mesh's strict check_aabb of a query box (what the region query keeps);
// - sphere test: the mesh's get_min_max, then colmesh_sphere_intersects_cube of a sphere
//   against the cube around the triangle's box (half size its largest half extent).
// The plain baselines compare with the scripts' epsilon too, on doubles.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "BenchRuntime.h"
#include "game/support/kfl.h"
#include "graphics/GraphicsBuiltins.h"
#include "library/BufferTable.h"
#include "library/IBuffer.h"
#include "library/LibraryBuiltins.h"
#include "runtime/Compare.h"
#include "runtime/ZQObject.h"
#include "script/Code.h"
#include "script/FunctionTable.h"
#include "script/LanguageRuntime.h"
#include "script/ScriptCall.h"

KFL_DECLARE(kfl_Script_Colmesh);
KFL_DECLARE(kfl_Script_ColmeshMesh);
KFL_DECLARE(kfl_Script_colmesh_sphere_intersects_cube);

// scr_bench_colmesh_boxes(world, region, minx, miny, minz, maxx, maxy, maxz): the entries of
// the region whose triangle's box overlaps the box
KFL_FN(kfl_Script_scr_bench_colmesh_boxes) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L kfl::Value hits = 0.0;
  KFL_L const int n = kfl::to_int(f.builtin("ds_list_size"_b, a[1]));
  for (int i = n - 1; i >= 0; --i) {
    KFL_L kfl::Value shape = f.call_on(a[0], "get_shape"_v, f.builtin("ds_list_find_value"_b, a[1], i));
    KFL_L if (kfl::truthy(f.call_on(shape, "check_aabb"_v, a[2], a[3], a[4], a[5], a[6], a[7]))) ++hits;
  }
  KFL_L return f.ret(hits);
}

// scr_bench_colmesh_spheres(world, region, x, y, z, radius): the entries of the region whose
// triangle's bounding cube the sphere meets
KFL_FN(kfl_Script_scr_bench_colmesh_spheres) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L kfl::Value hits = 0.0;
  KFL_L const int n = kfl::to_int(f.builtin("ds_list_size"_b, a[1]));
  for (int i = n - 1; i >= 0; --i) {
    KFL_L kfl::Value shape = f.call_on(a[0], "get_shape"_v, f.builtin("ds_list_find_value"_b, a[1], i));
    KFL_L kfl::Value mm = f.call_on(shape, "get_min_max"_v);
    KFL_L kfl::Value hx = (kfl::at(mm, 3) - kfl::at(mm, 0)) * 0.5;
    KFL_L kfl::Value hy = (kfl::at(mm, 4) - kfl::at(mm, 1)) * 0.5;
    KFL_L kfl::Value hz = (kfl::at(mm, 5) - kfl::at(mm, 2)) * 0.5;
    KFL_L kfl::Value h = f.builtin("max"_b, hx, hy, hz);
    KFL_L if (kfl::truthy(f.script(kfl_Script_colmesh_sphere_intersects_cube, a[2], a[3], a[4], a[5], h, kfl::at(mm, 0) + hx,
                                   kfl::at(mm, 1) + hy, kfl::at(mm, 2) + hz)))
      ++hits;
  }
  KFL_L return f.ret(hits);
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
  kfl::Value world, region;
};

CInstance* Global() { return reinterpret_cast<CInstance*>(g_pGlobal); }

kfl::Value Builtin(const char* name, std::initializer_list<kfl::Value> args) {
  std::vector<RValue*> p;
  for (const kfl::Value& v : args) p.push_back(const_cast<RValue*>(v.raw()));
  kfl::Value out;
  CallBuiltinByIndex(Global(), Global(), out.raw(), static_cast<int>(p.size()), Function_FindBuiltin(name), p.data());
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
  std::vector<ScriptLoadEntry> scripts;
  for (kfl::Code* c = kfl::Code_First(); c; c = c->next)
    if (c->kind == kfl::Kind::Script || c->kind == kfl::Kind::Constructor)
      scripts.push_back({c->name(), CompiledCode_IndexOf(c->name()), c->kind == kfl::Kind::Constructor});
  Script_Load(scripts.data(), static_cast<int32_t>(scripts.size()));
  const int32_t bodies[] = {CompiledCode_IndexOf("kfl_GlobalScript_ColmeshShape"),
                            CompiledCode_IndexOf("kfl_GlobalScript_colmesh_global_functions"),
                            CompiledCode_IndexOf("kfl_GlobalScript_colmesh_math"), CompiledCode_IndexOf("kfl_GlobalScript_Colmesh")};
  Script_SetGlobalScripts(bodies, 4);
  Code_ResolveVariableRecords();
  Code_ResolveRecords();
  Script_Prepare();

  fixture = new Fixture;
  const std::vector<double> t = Terrain();
  const int32_t buffer = Buffer_Create(36 * kTriangles * 3, 0, 1);
  std::vector<uint8_t> bytes(36 * kTriangles * 3, 0);
  for (size_t v = 0; v < t.size() / 3; ++v) {
    const float p[3] = {float(t[3 * v]), float(t[3 * v + 1]), float(t[3 * v + 2])};
    std::memcpy(&bytes[36 * v], p, 12);
  }
  Buffer_WriteBlockByIndex(buffer, bytes.data(), static_cast<int32_t>(bytes.size()));
  fixture->world = Builtin("@@NewKFLObject@@", {kfl::Value(static_cast<double>(kfl_Script_Colmesh_code.record.m_index))});
  kfl::Value mesh = Builtin("@@NewKFLObject@@", {kfl::Value(static_cast<double>(kfl_Script_ColmeshMesh_code.record.m_index)),
                                                 kfl::Value(), kfl::Value(static_cast<double>(buffer))});
  fixture->region = Builtin("ds_list_create", {});
  const kfl::Value triangles(kfl::Ref(mesh.raw()->m_pObj->FindMemberInChain("triangles"_v.id())));
  for (int i = 0; i < kTriangles; ++i) {
    kfl::Value entry = Builtin("array_create", {0.0});
    kfl::Value tri = kfl::at(triangles, i);
    for (int k = 0; k < 9; ++k) Builtin("array_push", {entry, kfl::at(tri, k)});
    for (double n : {0.0, 0.0, 1.0}) Builtin("array_push", {entry, n});
    Builtin("array_push", {entry, mesh});
    Builtin("ds_list_add", {fixture->region, entry});
  }
  Buffer_Free(buffer);
  GC_AddRoot(fixture->world.raw()->m_pObj);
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
    benchmark::DoNotOptimize(kfl_Script_scr_bench_colmesh_boxes(Global(), Global(), r.raw(), 8, p));
  }
  state.counters["hits"] = kfl::real(r);
  state.SetItemsProcessed(state.iterations() * kTriangles);
}
BENCHMARK(BM_CompiledBoxTest)->Unit(benchmark::kMicrosecond);

void BM_CompiledSphereTest(benchmark::State& state) {
  Fixture& fx = SetUpCollision();
  kfl::Value args[6] = {fx.world, fx.region, kSphere[0], kSphere[1], kSphere[2], kSphere[3]};
  RValue* p[6];
  for (int i = 0; i < 6; ++i) p[i] = args[i].raw();
  kfl::Value r;
  for (auto _ : state) {
    benchmark::DoNotOptimize(kfl_Script_scr_bench_colmesh_spheres(Global(), Global(), r.raw(), 6, p));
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

void BM_PlainSphereTest(benchmark::State& state) {
  const std::vector<Triangle> tris = PlainTriangles();
  const double eps = g_CompareEpsilon;
  double hits = 0;
  for (auto _ : state) {
    hits = 0;
    for (size_t i = tris.size(); i-- > 0;) {
      const double* t = tris[i].v;
      double lo[3], half[3];
      for (int k = 0; k < 3; ++k) {
        lo[k] = Min3(t[k], t[3 + k], t[6 + k]);
        half[k] = (Max3(t[k], t[3 + k], t[6 + k]) - lo[k]) * 0.5;
      }
      const double h = std::fmax(half[0], std::fmax(half[1], half[2]));
      double d = kSphere[3] * kSphere[3];
      for (int k = 0; k < 3; ++k) {
        const double a = kSphere[k] - (lo[k] + half[k]);
        if (a + h < -eps)
          d -= (a + h) * (a + h);
        else if (a - h > eps)
          d -= (a - h) * (a - h);
      }
      hits += d > eps;
    }
    benchmark::DoNotOptimize(hits);
  }
  state.counters["hits"] = hits;
  state.SetItemsProcessed(state.iterations() * kTriangles);
}
BENCHMARK(BM_PlainSphereTest)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
