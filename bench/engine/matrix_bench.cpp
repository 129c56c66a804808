// The matrix built-ins the game calls every frame, each against the plain C++ work it
// wraps: matrix_multiply (two script arrays in, a new array out) against a 4x4 loop on
// doubles, matrix_build against computing the same 16 floats, matrix_transform_vertex
// against a row-vector transform, and the two C++ product orders.
#include <benchmark/benchmark.h>

#include "graphics/GraphicsBuiltins.h"
#include "graphics/matrix/Matrix.h"
#include "runtime/memory/MemoryManager.h"
#include "runtime/values/RValue.h"
#include "runtime/values/RefArray.h"
#include "script/FunctionTable.h"

#include <vector>

namespace {

// Looks built-ins up by name in the function table and times them called directly, with argument
// values prepared before the loop. Each has a plain counterpart working on the same numbers, and
// two further benchmarks time the C++ products on float copies of the same matrices. Built-in
// results are released in every iteration, so their timings include freeing the returned array.
TRoutine Find(const char* name) {
  // The static initialiser runs once, on the first call, so registration comes before any lookup
  // whichever benchmark runs first.
  static const bool registered = [] {
    Builtins_Register_Matrix();
    return true;
  }();
  (void)registered;
  const char* n = nullptr;
  TRoutine f = nullptr;
  int32_t count = 0;
  Function_GetInfo(Function_FindBuiltin(name), &n, &f, &count);
  return f;
}

// Builds a script array of n reals in v. The caller has to release it with RValue_Destroy, as the
// benchmarks do after their loops.
void MakeArray(RValue* v, const double* reals, int n) {
  RefArray* array = RefArray_Create();
  array->m_pElements = static_cast<RValue*>(MemAlloc(sizeof(RValue) * static_cast<size_t>(n), __FILE__, __LINE__, false));
  for (int i = 0; i < n; ++i) RValue_SetReal(array->m_pElements + i, reals[i]);
  array->m_length = n;
  v->m_pArray = array;
  v->m_flags = 0;
  v->m_kind = VALUE_ARRAY;
}

// Stored row by row, with the translation in elements 12 to 14. kB scales by 2 and then moves by
// (-1, 2, 3), so element 12 of the product kA * kB is 5 * 2 + 1 * -1 = 9.
const double kA[16] = {0.9, 0.1, 0.2, 0, -0.1, 0.95, 0.3, 0, 0.2, -0.3, 0.9, 0, 5, 6, 7, 1};
const double kB[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, -1, 2, 3, 1};

void BM_MatrixMultiplyBuiltin(benchmark::State& state) {
  TRoutine f = Find("matrix_multiply");
  RValue args[2];
  MakeArray(&args[0], kA, 16);
  MakeArray(&args[1], kB, 16);
  RValue result;
  RValue_SetUndefined(&result);
  for (auto _ : state) {
    f(result, nullptr, nullptr, 2, args);
    benchmark::DoNotOptimize(result.m_pArray->m_pElements[15].m_real);
    // Releases this iteration's array before result is reused for the next call.
    RValue_Destroy(&result);
  }
  RValue_Destroy(&args[0]);
  RValue_Destroy(&args[1]);
}
BENCHMARK(BM_MatrixMultiplyBuiltin);

// Baseline: the same product on plain doubles into a new std::vector.
void BM_PlainMultiplyLoop(benchmark::State& state) {
  for (auto _ : state) {
    // Allocated anew in each iteration, so the baseline also pays for a fresh result, as the
    // built-in does.
    std::vector<double> r(16);
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) {
        double s = 0;
        for (int k = 0; k < 4; ++k) s += kA[i * 4 + k] * kB[k * 4 + j];
        r[static_cast<size_t>(i * 4 + j)] = s;
      }
    benchmark::DoNotOptimize(r.data());
  }
}
BENCHMARK(BM_PlainMultiplyLoop);

void BM_MatrixBuildBuiltin(benchmark::State& state) {
  TRoutine f = Find("matrix_build");
  RValue args[9];
  // Same values and order as the Matrix_Build call in BM_PlainBuild, where 15 arrives as x. They
  // are plain reals, so no array arguments need releasing afterwards.
  const double v[9] = {10, 20, 30, 15, 25, 35, 1, 2, 3};
  for (int i = 0; i < 9; ++i) RValue_SetReal(&args[i], v[i]);
  RValue result;
  RValue_SetUndefined(&result);
  for (auto _ : state) {
    f(result, nullptr, nullptr, 9, args);
    benchmark::DoNotOptimize(result.m_pArray->m_pElements[0].m_real);
    RValue_Destroy(&result);
  }
}
BENCHMARK(BM_MatrixBuildBuiltin);

void BM_PlainBuild(benchmark::State& state) {
  float x = 15;
  for (auto _ : state) {
    Matrix m;
    // With x opaque to the compiler, the build cannot be worked out once from constants and moved
    // out of the loop.
    benchmark::DoNotOptimize(x);
    Matrix_Build(&m, 10, 20, 30, x, 25, 35, 1, 2, 3);
    benchmark::DoNotOptimize(m.m[0]);
  }
}
BENCHMARK(BM_PlainBuild);

void BM_TransformVertexBuiltin(benchmark::State& state) {
  TRoutine f = Find("matrix_transform_vertex");
  RValue args[4];
  MakeArray(&args[0], kA, 16);
  // Arguments 1 to 3 hold 1, 2 and 3, the same point that BM_PlainTransform uses.
  for (int i = 1; i < 4; ++i) RValue_SetReal(&args[i], i);
  RValue result;
  RValue_SetUndefined(&result);
  for (auto _ : state) {
    f(result, nullptr, nullptr, 4, args);
    benchmark::DoNotOptimize(result.m_pArray->m_pElements[0].m_real);
    RValue_Destroy(&result);
  }
  RValue_Destroy(&args[0]);
}
BENCHMARK(BM_TransformVertexBuiltin);

void BM_PlainTransform(benchmark::State& state) {
  double x = 1, y = 2, z = 3;
  for (auto _ : state) {
    benchmark::DoNotOptimize(x);
    // The point is a row vector with an implied fourth component of 1, which is why elements 12 to
    // 14 are added whole. The first result is 0.9 - 0.2 + 0.6 + 5 = 6.3.
    std::vector<double> r = {x * kA[0] + y * kA[4] + z * kA[8] + kA[12], x * kA[1] + y * kA[5] + z * kA[9] + kA[13],
                             x * kA[2] + y * kA[6] + z * kA[10] + kA[14]};
    benchmark::DoNotOptimize(r.data());
  }
}
BENCHMARK(BM_PlainTransform);

void BM_MatrixMultiplyCpp(benchmark::State& state) {
  Matrix a, b, r;
  // The script tests use doubles, but Matrix holds floats, so both inputs are narrowed here,
  // before timing starts.
  for (int i = 0; i < 16; ++i) a.m[i] = static_cast<float>(kA[i]), b.m[i] = static_cast<float>(kB[i]);
  for (auto _ : state) {
    benchmark::DoNotOptimize(a);
    Matrix_Multiply(&r, a, b);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_MatrixMultiplyCpp);

void BM_MatrixMultiplyRowsCpp(benchmark::State& state) {
  Matrix a, b, r;
  for (int i = 0; i < 16; ++i) a.m[i] = static_cast<float>(kA[i]), b.m[i] = static_cast<float>(kB[i]);
  for (auto _ : state) {
    benchmark::DoNotOptimize(a);
    // Inputs and loop match BM_MatrixMultiplyCpp, so only the product routine differs.
    Matrix_MultiplyRows(&r, a, b);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_MatrixMultiplyRowsCpp);

}  // namespace

BENCHMARK_MAIN();
