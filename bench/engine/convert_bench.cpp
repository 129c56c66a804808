// Argument getters and value comparison against the same work on plain doubles and texts.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>

#include "runtime/ArgGet.h"
#include "runtime/values/Compare.h"
#include "runtime/values/RValue.h"
#include "runtime/memory/StringArena.h"

namespace {

// Each engine call is timed over a batch of kArgs arguments, next to a baseline that does
// comparable work on the plain copies in Args. Because both sides see the same numbers and report
// the same item counts, their rates can be set side by side. The string comparisons at the end
// take one pair per iteration and report only time. Setup and release stay outside the timed
// loops, except for the arena reset, which is part of the cost being measured.
constexpr int kArgs = 64;

struct Args {
  RValue values[kArgs];
  double plain[kArgs];
  const char* texts[kArgs];
  Args() {
    for (int i = 0; i < kArgs; ++i) {
      // Steps of 0.75 mix whole and fractional numbers: i = 4 gives 3, i = 1 gives 0.75. One value
      // in four is whole, so number formatting meets both cases.
      RValue_SetReal(&values[i], i * 0.75);
      plain[i] = i * 0.75;
      texts[i] = "argument";
    }
  }
};

void BM_ArgGetReal(benchmark::State& state) {
  Args a;
  for (auto _ : state) {
    double sum = 0;
    for (int i = 0; i < kArgs; ++i) sum += ArgGetReal(a.values, i);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kArgs);
}
BENCHMARK(BM_ArgGetReal);

void BM_PlainDoubleRead(benchmark::State& state) {
  Args a;
  for (auto _ : state) {
    double sum = 0;
    for (int i = 0; i < kArgs; ++i) {
      // Forces a real load of each element; otherwise the compiler could work out the sum ahead of
      // the loop.
      benchmark::DoNotOptimize(a.plain[i]);
      sum += a.plain[i];
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kArgs);
}
BENCHMARK(BM_PlainDoubleRead);

void BM_ArgGetStringOfString(benchmark::State& state) {
  RValue args[kArgs];
  for (RValue& v : args) {
    // Gives the flags a known value before the string is stored.
    v.m_flags = 0;
    SetConstStringValue(&v, "argument");
  }
  for (auto _ : state) {
    for (int i = 0; i < kArgs; ++i) benchmark::DoNotOptimize(ArgGetString(args, i));
  }
  state.SetItemsProcessed(state.iterations() * kArgs);
  for (RValue& v : args) RValue_Destroy(&v);
}
BENCHMARK(BM_ArgGetStringOfString);

void BM_PlainTextRead(benchmark::State& state) {
  Args a;
  for (auto _ : state) {
    for (int i = 0; i < kArgs; ++i) {
      benchmark::DoNotOptimize(a.texts[i]);
      // Touches the first character too, so the text itself is read and not just its pointer.
      benchmark::DoNotOptimize(*a.texts[i]);
    }
  }
  state.SetItemsProcessed(state.iterations() * kArgs);
}
BENCHMARK(BM_PlainTextRead);

// A number argument becomes text in the frame arena; the baseline formats into a stack buffer.
void BM_ArgGetStringOfNumber(benchmark::State& state) {
  Args a;
  int64_t n = 0;
  for (auto _ : state) {
    for (int i = 0; i < kArgs; ++i) benchmark::DoNotOptimize(ArgGetString(a.values, i));
    // The counter rises before the test, so the reset comes after 64 full passes, or 4,096
    // strings. Without it, text would pile up for the whole run.
    if (++n % 64 == 0) StringArena_Reset();  // the frame tick
  }
  state.SetItemsProcessed(state.iterations() * kArgs);
  StringArena_Shutdown();
}
BENCHMARK(BM_ArgGetStringOfNumber);

void BM_PlainSnprintfOfNumber(benchmark::State& state) {
  Args a;
  char text[64];
  for (auto _ : state) {
    for (int i = 0; i < kArgs; ++i) {
      double d = a.plain[i];
      // Whole values print without decimals and others with two: 3.0 becomes 3, and 1.5 becomes
      // 1.50.
      if (d == std::trunc(d))
        std::snprintf(text, sizeof text, "%lld", static_cast<long long>(d));
      else
        std::snprintf(text, sizeof text, "%.2f", d);
      benchmark::DoNotOptimize(text);
    }
  }
  state.SetItemsProcessed(state.iterations() * kArgs);
}
BENCHMARK(BM_PlainSnprintfOfNumber);

void BM_CompareValuesReals(benchmark::State& state) {
  Args a;
  for (auto _ : state) {
    int equal = 0;
    // Neighbours are compared, so i starts at 1 and 64 values give 63 pairs, the count reported
    // below. They lie 0.75 apart, so none counts as equal while the epsilon is smaller than that.
    for (int i = 1; i < kArgs; ++i) equal += CompareValues(&a.values[i - 1], &a.values[i], g_CompareEpsilon, false) == 0;
    benchmark::DoNotOptimize(equal);
  }
  state.SetItemsProcessed(state.iterations() * (kArgs - 1));
}
BENCHMARK(BM_CompareValuesReals);

void BM_PlainDoubleCompare(benchmark::State& state) {
  Args a;
  for (auto _ : state) {
    int equal = 0;
    double eps = g_CompareEpsilon;
    // Hides the epsilon from the optimiser, so the comparison is made at run time as in
    // CompareValues.
    benchmark::DoNotOptimize(eps);
    for (int i = 1; i < kArgs; ++i) {
      double d = a.plain[i - 1] - a.plain[i];
      equal += std::fabs(d) <= eps;
    }
    benchmark::DoNotOptimize(equal);
  }
  state.SetItemsProcessed(state.iterations() * (kArgs - 1));
}
BENCHMARK(BM_PlainDoubleCompare);

void BM_CompareValuesStrings(benchmark::State& state) {
  RValue left, right;
  left.m_flags = right.m_flags = 0;
  // The texts share their first 11 characters and differ only in the last, so a comparison has to
  // walk nearly the whole string.
  SetConstStringValue(&left, "player_score");
  SetConstStringValue(&right, "player_scorf");
  for (auto _ : state) benchmark::DoNotOptimize(CompareValues(&left, &right, g_CompareEpsilon, false));
  RValue_Destroy(&left);
  RValue_Destroy(&right);
}
BENCHMARK(BM_CompareValuesStrings);

void BM_PlainStrcmp(benchmark::State& state) {
  const char* l = "player_score";
  const char* r = "player_scorf";
  for (auto _ : state) {
    // Without hiding both pointers, strcmp on two literals could be folded to a constant at
    // compile time.
    benchmark::DoNotOptimize(l);
    benchmark::DoNotOptimize(r);
    benchmark::DoNotOptimize(__builtin_strcmp(l, r));
  }
}
BENCHMARK(BM_PlainStrcmp);

}  // namespace

BENCHMARK_MAIN();
