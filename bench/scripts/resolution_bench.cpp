// The game's window-size search, compiled, against the same random walk in plain C++: one call
// with the camera's arguments for a 1920 x 1080 display, 1000 iterations of two scorings each
// (no candidate scores 10 or less at the scale 0.75), as the camera makes it at room start.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "bench/support/BenchGameScripts.h"
#include "bench/support/BenchRuntime.h"
#include "drawing/DrawBuiltins.h"
#include "game/support/kfl.h"
#include "library/LibraryBuiltins.h"
#include "script/Code.h"
#include "script/FunctionTable.h"
#include "script/LanguageRuntime.h"

// Runs a random search for a window size that is close to a scaled display, keeps its aspect and
// has even whole sides. The compiled function and a C++ version get the same limits, and both work
// by scoring a candidate, keeping the best so far and moving on by small steps. The compiled one
// needs the runtime set up first, while the plain one needs just a random generator, which it
// takes by reference. The two draw from different generators, so their walks match in kind and not
// step by step.
KFL_DECLARE(kfl_Script_scr_calc_ideal_dimensions);

namespace {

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
  BenchGame_LoadScripts({"scr_calc_scaled_dimensions"});
}

constexpr double kEpsilon = 0.00001;

// The same walk on doubles: the runtime's epsilon comparisons, the odd test on the truncated
// integer, the fractional penalty in every scoring.
struct PlainWalk {
  // The fraction is cut off first, so 1081.7 counts as odd. NaN is replaced by 0 because
  // converting it to an integer is undefined.
  static bool Odd(double v) { return (static_cast<int64_t>(std::isnan(v) ? 0 : v) & 1) != 0; }
  // A NaN difference makes this true, while Less is false for it. The branches below depend on
  // that.
  static bool Greater(double a, double b) { return a - b > kEpsilon || std::isnan(a - b); }
  static bool Less(double a, double b) { return a - b < -kEpsilon; }
  // Lower is better. The start of 1440 x 810 for a 1920 x 1080 display matches aspect and scaled
  // size exactly, yet the last term gives |0.75 - 1.333| x 25, about 14.6. That is above 10, so
  // the walk goes on.
  static double Score(double w, double h, double bw, double bh, double scale, double aspect, double tol) {
    double s = std::abs(w / h - aspect) * 100;
    if (Odd(w)) s += 10;
    if (Odd(h)) s += 10;
    if (Greater(w - std::trunc(w), tol)) s += 20;
    if (Greater(h - std::trunc(h), tol)) s += 20;
    s += std::abs(bw * scale - w) * 8;
    s += std::abs(bh * scale - h) * 8;
    s += std::abs(scale - bw / w) * 25;
    return s;
  }
  static std::pair<double, double> Run(double width, double height, double scale, double minW, double minH,
                                       double maxW, double maxH, double aspect, double iterations, double tol,
                                       std::mt19937& random) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    double w = width * scale, h = w / aspect;
    double best = Score(w, h, width, height, scale, aspect, tol);
    std::pair<double, double> result{w, h};
    const double step = 2;
    // Stops at the iteration limit or as soon as the best score is no longer above 10.
    for (double i = 0; Less(i, iterations) && Greater(best, 10); i += 1) {
      w = std::floor(w);
      h = std::floor(h);
      if (Odd(w)) w -= 1;
      if (Odd(h)) h -= 1;
      // The limits are applied after the rounding to even numbers, so a side may end up on a bound
      // as it was given.
      w = std::min(std::max(w, minW), maxW);
      h = std::min(std::max(h, minH), maxH);
      // Where each side lies within its range, from 0 to 1. For 1440 in 320 to 1792 that is 1120 /
      // 1472, about 0.76. The values are not refreshed after the aspect correction below.
      const double wr = (w - minW) / (maxW - minW), hr = (h - minH) / (maxH - minH);
      const bool tooWide = Greater(w / h - aspect, tol) && Greater(w, step);
      const bool tooTall = Greater(aspect - w / h, tol) && Greater(h, step);
      // When the shape is off, the side further along its range shrinks or the other one grows,
      // and the partner is worked out again from the aspect.
      if (tooWide) {
        if (Greater(wr, hr)) w -= step, h = w / aspect;
        else h += step, w = h * aspect;
      } else if (tooTall) {
        if (Greater(hr, wr)) h -= step, w = h * aspect;
        else w += step, h = w / aspect;
      }
      double s = Score(w, h, width, height, scale, aspect, tol);
      if (Less(s, best)) best = s, result = {w, h};
      // The side further along its range is more likely to be changed. With both at their minimum
      // this is 0 / 0, the comparison with NaN is false, and the height is stepped.
      const double p = wr / (wr + hr);
      if (Less(unit(random) - p, -kEpsilon)) {
        // The larger the side already is, the likelier it shrinks: at wr = 0.76 about three draws
        // in four go down.
        w += Less(unit(random) - wr, -kEpsilon) ? -step : step;
        h = w / aspect;
      } else {
        h += Less(unit(random) - hr, -kEpsilon) ? -step : step;
        w = h * aspect;
      }
      // The candidate is scored a second time after the random step, before the next round's
      // rounding and limits change it.
      s = Score(w, h, width, height, scale, aspect, tol);
      if (Less(s, best)) best = s, result = {w, h};
    }
    return result;
  }
};

void BM_CompiledIdealDimensions(benchmark::State& state) {
  SetUpGame();
  const double w = 1920, h = 1080;
  // For this display the upper limits come to 1792 and 952, since the display less 128 is below
  // both caps. The last two values are the aspect and the number of iterations.
  kfl::Value v[] = {w, h, 0.75, 320.0, 240.0, std::min(w - 128, 7680.0), std::min(h - 128, 4320.0), w / h, 1000.0};
  RValue* args[9];
  for (int i = 0; i < 9; ++i) args[i] = v[i].raw();
  kfl::Value r;
  for (auto _ : state) {
    kfl_Script_scr_calc_ideal_dimensions(BenchGame_Global(), BenchGame_Global(), r.raw(), 9, args);
    benchmark::DoNotOptimize(r.raw()->m_pArray);
  }
}
BENCHMARK(BM_CompiledIdealDimensions)->Unit(benchmark::kMicrosecond);

void BM_PlainIdealDimensions(benchmark::State& state) {
  const double w = 1920, h = 1080;
  // The fixed seed makes runs repeatable. The generator lives outside the loop, so successive
  // iterations take different walks.
  std::mt19937 random(7);
  for (auto _ : state) {
    auto r = PlainWalk::Run(w, h, 0.75, 320, 240, std::min(w - 128, 7680.0), std::min(h - 128, 4320.0), w / h, 1000,
                            0.01, random);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_PlainIdealDimensions)->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
