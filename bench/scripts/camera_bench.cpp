// The camera's view test as entities ask it every frame: 2,000 compiled is_in_view calls on a
// grid of points around the look-at point (801 of them in view), against the
// same matrix test in plain C++ on the same matrix and points.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/support/BenchGameScripts.h"
#include "bench/support/BenchRuntime.h"
#include "drawing/DrawBuiltins.h"
#include "game/support/kfl.h"
#include "graphics/GraphicsBuiltins.h"
#include "library/LibraryBuiltins.h"
#include "library/values/StructBuiltins.h"
#include "script/Code.h"
#include "script/FunctionTable.h"
#include "script/LanguageRuntime.h"

KFL_DECLARE(kfl_Script_Camera);

namespace {

constexpr int kPoints = 2000;
constexpr double kEpsilon = 0.00001;

void SetUpGame() {
  static bool done = false;
  if (done) return;
  done = true;
  Bench_InitRuntime();
  RegisterLanguageFunctions();
  Builtins_Register_Arrays();
  Builtins_Register_Types();
  Builtins_Register_Misc(2);
  Builtins_Register_Math();
  Builtins_Register_Random();
  Builtins_Register_Window();
  Builtins_Register_MatrixBuilders();
  Builtins_Register_StructsAndVariables();
  BenchGame_LoadScripts({"Vectors", "Camera"});
}

// A camera looking at (1000, 1000) from yaw 60 and pitch 45 at zoom 1, its combined matrix as
// the per-frame update builds it (the world matrix the identity).
struct Scene {
  Scene() {
    SetUpGame();
    camera = BenchGame_Builtin("@@NewKFLObject@@",
                               {kfl::Value(static_cast<double>(kfl_Script_Camera_code.record.m_index)), 0.0, 640.0,
                                1000.0, 1000.0});
    const kfl::Value view = BenchGame_Builtin("matrix_build_lookat", {1000.3535, 1000.6124, 0.7071, 1000.0, 1000.0,
                                                                      0.0, 0.0, 0.0, 1.0});
    const kfl::Value proj = BenchGame_Builtin("matrix_build_projection_ortho", {1136.0, -639.0, -10000.0, 10000.0});
    const kfl::Value combined = BenchGame_Builtin("matrix_multiply", {view, proj});
    BenchGame_Builtin("struct_set", {camera, kfl::Value("in_view_mat"_s), combined});
    for (int i = 0; i < 16; ++i) m[i] = kfl::real(kfl::at(combined, i));
    for (int i = 0; i < kPoints; ++i) {
      points.push_back({200.0 + (i % 50) * 32, 200.0 + (i / 50) * 40, (i % 7) * 10.0});
    }
  }
  struct Point {
    double x, y, z;
  };
  kfl::Value camera;
  double m[16];
  std::vector<Point> points;
};

// The same test on doubles with the runtime's epsilon comparisons, the first axis out deciding.
bool PlainInView(const double* m, double x, double y, double z) {
  const double w = x * m[3] + y * m[7] + z * m[11] + m[15];
  if (!(w - 0 > kEpsilon)) return false;
  const double k = 1 / w;
  const double cx = (x * m[0] + y * m[4] + z * m[8] + m[12]) * k;
  if (cx - -1 < -kEpsilon || cx - 1 > kEpsilon) return false;
  const double cy = (x * m[1] + y * m[5] + z * m[9] + m[13]) * k;
  if (cy - -1 < -kEpsilon || cy - 1 > kEpsilon) return false;
  const double cz = (x * m[2] + y * m[6] + z * m[10] + m[14]) * k;
  if (cz - 0 < -kEpsilon || cz - 1 > kEpsilon) return false;
  return true;
}

Scene& TheScene() {
  static Scene scene;
  return scene;
}

void BM_CompiledIsInView2000(benchmark::State& state) {
  Scene& s = TheScene();
  const RValue* method = s.camera.raw()->m_pObj->FindMemberInChain(Code_Variable_FindAlloc("is_in_view"));
  CInstance* self = reinterpret_cast<CInstance*>(s.camera.raw()->m_pObj);
  std::vector<kfl::Value> args;
  for (const Scene::Point& p : s.points) args.insert(args.end(), {p.x, p.y, p.z});
  int in = 0;
  for (auto _ : state) {
    in = 0;
    kfl::Value r;
    for (int i = 0; i < kPoints; ++i) {
      RValue* a[3] = {args[3 * i].raw(), args[3 * i + 1].raw(), args[3 * i + 2].raw()};
      CallMethodValue(self, self, r.raw(), 3, method, a);
      in += kfl::truthy(r);
    }
    benchmark::DoNotOptimize(in);
  }
  state.counters["in_view"] = in;
}
BENCHMARK(BM_CompiledIsInView2000)->Unit(benchmark::kMicrosecond);

void BM_PlainIsInView2000(benchmark::State& state) {
  Scene& s = TheScene();
  int in = 0;
  for (auto _ : state) {
    in = 0;
    for (const Scene::Point& p : s.points) in += PlainInView(s.m, p.x, p.y, p.z);
    benchmark::DoNotOptimize(in);
  }
  state.counters["in_view"] = in;
}
BENCHMARK(BM_PlainIsInView2000)->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
