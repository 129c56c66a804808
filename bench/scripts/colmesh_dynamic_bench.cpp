// One frame of moving collision shapes: 60 dynamic shapes in a world of a 20,000-triangle
// terrain hashed in regions of 100, each given a new matrix (set_matrix: the matrix rebuilt and
// inverted, the world box recomputed, the regions re-filed when their bounds change), through
// the game's compiled code; against plain C++ rebuilding the same 60 matrices, recomputing their
// boxes and re-filing them in a hash of cells that also holds the terrain's triangles.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "bench/support/BenchGameScripts.h"
#include "bench/support/BenchRuntime.h"
#include "game/support/kfl.h"
#include "graphics/GraphicsBuiltins.h"
#include "input/OSServices.h"
#include "library/LibraryBuiltins.h"
#include "library/buffer/BufferTable.h"
#include "library/buffer/IBuffer.h"
#include "runtime/objects/ZQObject.h"
#include "script/Code.h"
#include "script/FunctionTable.h"
#include "script/LanguageRuntime.h"
#include "script/ScriptCall.h"
#include "script/VariableNames.h"

KFL_DECLARE(kfl_Script_Colmesh);
KFL_DECLARE(kfl_Script_ColmeshMesh);

namespace {

constexpr int kCells = 100;  // a side: 100 x 100 cells of two triangles, 10 units a cell
constexpr int kTriangles = kCells * kCells * 2;
constexpr int kShapes = 60;
constexpr double kRegion = 100;
// The wrapped shape's local box: a trigger capsule's (radius 9, height 20).
constexpr double kLocal[6] = {-9, -9, -9, 9, 9, 29};

double Height(double x, double y) { return 3 * std::sin(x * 0.05) + 2 * std::cos(y * 0.07); }

std::vector<double> Terrain() {
  std::vector<double> t;
  t.reserve(kTriangles * 9);
  for (int i = 0; i < kCells; ++i) {
    for (int j = 0; j < kCells; ++j) {
      const double x0 = i * 10.0, y0 = j * 10.0, x1 = x0 + 10, y1 = y0 + 10;
      const double corners[2][6] = {{x0, y0, x1, y0, x1, y1}, {x0, y0, x1, y1, x0, y1}};
      for (const auto& q : corners)
        for (int k = 0; k < 3; ++k) t.insert(t.end(), {q[2 * k], q[2 * k + 1], Height(q[2 * k], q[2 * k + 1])});
    }
  }
  return t;
}

// Where shape i stands in a frame: spread over the terrain, each circling at its own pace, so
// some cross a region boundary in most frames.
void Place(int i, int frame, double* t) {
  const double a = frame * 0.02 * (1 + i % 7);
  t[0] = 80 + (i % 10) * 90 + 30 * std::cos(a);
  t[1] = 80 + (i / 10) * 140 + 30 * std::sin(a);
  t[2] = 10 + 5 * std::sin(a * 0.5);
}
// The matrix shape i is given in a frame: a turn about z and a slight tilt, scale 1.
void MatrixOf(int i, int frame, double* m) {
  const double a = frame * 0.03 + i, c = std::cos(a), s = std::sin(a);
  const double given[16] = {c, s, 0, 0, -s, c, 0.05, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  std::memcpy(m, given, sizeof given);
  Place(i, frame, m + 12);
}

kfl::Value New(const kfl::Code& constructor, std::initializer_list<kfl::Value> args = {}) {
  std::vector<kfl::Value> all{kfl::Value(static_cast<double>(constructor.record.m_index))};
  all.insert(all.end(), args);
  std::vector<RValue*> p;
  for (kfl::Value& v : all) p.push_back(v.raw());
  kfl::Value out;
  CallBuiltinByIndex(BenchGame_Global(), BenchGame_Global(), out.raw(), static_cast<int>(p.size()),
                     Function_FindBuiltin("@@NewKFLObject@@"), p.data());
  return out;
}

struct Fixture {
  kfl::Value world;
  std::vector<kfl::Value> shapes, matrices;
};

Fixture& SetUpWorld() {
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
  BenchGame_LoadScripts({"ColmeshShape", "colmesh_global_functions", "colmesh_math", "Colmesh", "ColmeshCollider"});

  fixture = new Fixture;
  const std::vector<double> t = Terrain();
  std::vector<uint8_t> bytes(36 * t.size() / 3, 0);
  for (size_t v = 0; v < t.size() / 3; ++v) {
    const float p[3] = {float(t[3 * v]), float(t[3 * v + 1]), float(t[3 * v + 2])};
    std::memcpy(&bytes[36 * v], p, 12);
  }
  const int32_t buffer = Buffer_Create(static_cast<int32_t>(bytes.size()), 0, 1);
  Buffer_WriteBlockByIndex(buffer, bytes.data(), static_cast<int32_t>(bytes.size()));
  fixture->world = New(kfl_Script_Colmesh_code);
  GC_AddRoot(fixture->world.raw()->m_pObj);
  BenchGame_Call(fixture->world, "add_mesh", {New(kfl_Script_ColmeshMesh_code, {kfl::Value(), kfl::Value(static_cast<double>(buffer))})});
  Buffer_Free(buffer);
  BenchGame_Call(fixture->world, "subdivide", {kRegion});

  // The wrapped shape: a mesh whose current triangle spans the local box.
  kfl::Value wrapped = New(kfl_Script_ColmeshMesh_code);
  kfl::Value entry = BenchGame_Builtin("array_create", {0.0});
  for (double v : {kLocal[0], kLocal[1], kLocal[2], kLocal[3], kLocal[1], 0.0, 0.0, kLocal[4], kLocal[5], 0.0, 0.0, 1.0})
    BenchGame_Builtin("array_push", {entry, v});
  BenchGame_Builtin("array_push", {entry, wrapped});
  RValue_Assign(ZQObjectBase_CallGetOrCreateSlotRef(wrapped.raw()->m_pObj, "triangle"_v.id()), entry.raw());
  for (int i = 0; i < kShapes; ++i) {
    double m[16];
    MatrixOf(i, 0, m);
    kfl::Value matrix = BenchGame_Builtin("array_create", {16.0});
    for (int k = 0; k < 16; ++k) kfl::set_direct(matrix, k, m[k]);
    fixture->matrices.push_back(matrix);
    fixture->shapes.push_back(BenchGame_Call(fixture->world, "add_dynamic", {wrapped, matrix}));
  }
  return *fixture;
}

void BM_CompiledDynamicFrame(benchmark::State& state) {
  Fixture& fx = SetUpWorld();
  int frame = 0;
  for (auto _ : state) {
    ++frame;
    for (int i = 0; i < kShapes; ++i) {
      double m[16];
      MatrixOf(i, frame, m);
      for (int k = 0; k < 16; ++k) kfl::set_direct(fx.matrices[i], k, m[k]);
      benchmark::DoNotOptimize(BenchGame_Call(fx.shapes[i], "set_matrix", {fx.matrices[i]}));
    }
  }
  state.SetItemsProcessed(state.iterations() * kShapes);
}
BENCHMARK(BM_CompiledDynamicFrame)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------- plain C++

struct Cells {
  double origin[3];
  std::unordered_map<int64_t, std::vector<int>> lists;
  static int64_t Key(int64_t i, int64_t j, int64_t k) { return (i & 0xFFFFF) << 40 | (j & 0xFFFFF) << 20 | (k & 0xFFFFF); }
  void Range(const double* box, int* r) const {
    for (int k = 0; k < 3; ++k) {
      r[k] = static_cast<int>(std::floor((box[k] - origin[k]) / kRegion)) - 1;
      r[3 + k] = static_cast<int>(std::ceil((box[3 + k] - origin[k]) / kRegion));
    }
  }
  template <class Visit>
  static void Each(const int* r, Visit visit) {
    for (int i = r[0] + 1; i <= r[3]; ++i)
      for (int j = r[1] + 1; j <= r[4]; ++j)
        for (int k = r[2] + 1; k <= r[5]; ++k) visit(Key(i, j, k));
  }
  void Add(int id, const int* r) {
    Each(r, [&](int64_t key) { lists[key].push_back(id); });
  }
  void Remove(int id, const int* r) {
    Each(r, [&](int64_t key) {
      auto it = lists.find(key);
      if (it == lists.end()) return;
      auto at = std::find(it->second.begin(), it->second.end(), id);
      if (at != it->second.end()) it->second.erase(at);
      if (it->second.empty()) lists.erase(it);
    });
  }
};

struct Plain {
  Cells cells;
  double box[kShapes][6];
  int regions[kShapes][6];
};

// The same matrix rule: the second axis made perpendicular to the first and of its length, the
// third their cross product on the given third's side; then the box around the local box.
void PlainBox(const double* given, double* box) {
  double m[16];
  std::memcpy(m, given, sizeof m);
  const double l = m[0] * m[0] + m[1] * m[1] + m[2] * m[2];
  const double dp = (m[0] * m[4] + m[1] * m[5] + m[2] * m[6]) / l;
  for (int k = 0; k < 3; ++k) m[4 + k] -= m[k] * dp;
  const double l2 = std::sqrt(m[4] * m[4] + m[5] * m[5] + m[6] * m[6]);
  const double scale = std::sqrt(l);
  for (int k = 0; k < 3; ++k) m[4 + k] *= scale / l2;
  const double g[3] = {m[8], m[9], m[10]};
  m[8] = (m[1] * m[6] - m[2] * m[5]) / scale;
  m[9] = (m[2] * m[4] - m[0] * m[6]) / scale;
  m[10] = (m[0] * m[5] - m[1] * m[4]) / scale;
  const double s = m[8] * g[0] + m[9] * g[1] + m[10] * g[2] < 0 ? -1.0 : 1.0;
  for (int k = 8; k < 11; ++k) m[k] *= s;
  double h[3], c[3];
  for (int k = 0; k < 3; ++k) {
    h[k] = (kLocal[3 + k] - kLocal[k]) * 0.5;
    c[k] = (kLocal[3 + k] + kLocal[k]) * 0.5;
  }
  for (int k = 0; k < 3; ++k) {
    const double p = m[12 + k] + c[0] * m[k] + c[1] * m[4 + k] + c[2] * m[8 + k];
    const double d = std::fabs(m[k] * h[0]) + std::fabs(m[4 + k] * h[1]) + std::fabs(m[8 + k] * h[2]);
    box[k] = p - d;
    box[3 + k] = p + d;
  }
}

Plain& SetUpPlain() {
  static Plain* plain = nullptr;
  if (plain) return *plain;
  plain = new Plain;
  const std::vector<double> t = Terrain();
  double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
  for (size_t v = 0; v < t.size() / 3; ++v)
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], t[3 * v + k]);
      hi[k] = std::max(hi[k], t[3 * v + k]);
    }
  for (int k = 0; k < 3; ++k) plain->cells.origin[k] = (lo[k] + hi[k]) * 0.5;
  // The triangles share the cells, as in the world: each in every cell of its range.
  for (int i = 0; i < kTriangles; ++i) {
    double box[6];
    for (int k = 0; k < 3; ++k) {
      box[k] = std::min({t[9 * i + k], t[9 * i + 3 + k], t[9 * i + 6 + k]});
      box[3 + k] = std::max({t[9 * i + k], t[9 * i + 3 + k], t[9 * i + 6 + k]});
    }
    int r[6];
    plain->cells.Range(box, r);
    plain->cells.Add(kShapes + i, r);
  }
  for (int i = 0; i < kShapes; ++i) {
    double m[16];
    MatrixOf(i, 0, m);
    PlainBox(m, plain->box[i]);
    plain->cells.Range(plain->box[i], plain->regions[i]);
    plain->cells.Add(i, plain->regions[i]);
  }
  return *plain;
}

void BM_PlainDynamicFrame(benchmark::State& state) {
  Plain& p = SetUpPlain();
  int frame = 0;
  for (auto _ : state) {
    ++frame;
    for (int i = 0; i < kShapes; ++i) {
      double m[16];
      MatrixOf(i, frame, m);
      PlainBox(m, p.box[i]);
      int r[6];
      p.cells.Range(p.box[i], r);
      if (!std::equal(r, r + 6, p.regions[i])) {
        p.cells.Remove(i, p.regions[i]);
        p.cells.Add(i, r);
        std::memcpy(p.regions[i], r, sizeof r);
      }
    }
    benchmark::DoNotOptimize(p.box);
  }
  state.SetItemsProcessed(state.iterations() * kShapes);
}
BENCHMARK(BM_PlainDynamicFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
