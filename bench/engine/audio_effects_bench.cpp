// Every DSP effect on a 1024-frame 48 kHz stereo block, against two plain baselines in the
// same run: copying the block, and copying it and multiplying by a gain in a plain loop.
// Each iteration refills the block from the same noise so no effect runs on its own output.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "audio/al/effects/Effects.h"

namespace {
constexpr int kFrames = 1024;
constexpr int kChannels = 2;

// A fixed seed and wrapping 32-bit arithmetic give the same block on every call, so all benchmarks
// here process identical input.
std::vector<float> Noise() {
  std::vector<float> v(size_t(kFrames) * kChannels);
  uint32_t seed = 99;
  for (float& x : v) {
    seed = seed * 1664525u + 1013904223u;
    // The top 24 bits, centred on zero and scaled, give values from -0.5 up to just under 0.5: a
    // shifted seed of 0 becomes -0.5, and 1 << 23 becomes 0.
    x = float(int32_t(seed >> 8) - (1 << 23)) / float(1 << 23) * 0.5f;
  }
  return v;
}

// Items are frames, not samples: 1024 an iteration, though the block holds 2048 floats.
void Finish(benchmark::State& state) { state.SetItemsProcessed(int64_t(state.iterations()) * kFrames); }

void BM_BaselineCopy(benchmark::State& state) {
  const std::vector<float> src = Noise();
  std::vector<float> work(src.size());
  for (auto _ : state) {
    std::memcpy(work.data(), src.data(), src.size() * sizeof(float));
    benchmark::DoNotOptimize(work.data());
    benchmark::ClobberMemory();
  }
  Finish(state);
}

void BM_BaselineGain(benchmark::State& state) {
  const std::vector<float> src = Noise();
  std::vector<float> work(src.size());
  float opaque = 0.5f;
  // Hides the constant from the compiler, so the loop multiplies by a value unknown at compile
  // time.
  benchmark::DoNotOptimize(opaque);
  const float gain = opaque;
  for (auto _ : state) {
    std::memcpy(work.data(), src.data(), src.size() * sizeof(float));
    for (float& x : work) x *= gain;
    benchmark::DoNotOptimize(work.data());
    benchmark::ClobberMemory();
  }
  Finish(state);
}

// The EQ's bands are also stored in `keep`, so the caller's vector holds them alive while the
// effect runs.
std::shared_ptr<AudioEffect> Build(int32_t kind, std::vector<std::shared_ptr<AudioEffect>>& keep) {
  switch (kind) {
    case kEffectBitcrusher: {
      const double p[5] = {0, 1.5, 4, 6, 0.8};
      return MakeEffect(kind, p, 5);
    }
    case kEffectEQ: {
      auto eq = MakeEffect(kind, nullptr, 0);
      const int32_t kinds[8] = {kEffectHPF2, kEffectLoShelf, kEffectPeakEQ, kEffectPeakEQ,
                                kEffectPeakEQ, kEffectPeakEQ, kEffectHiShelf, kEffectLPF2};
      for (int b = 0; b < 8; ++b) {
        keep.push_back(MakeEffect(kinds[b], nullptr, 0));
        // The cast is unchecked and relies on MakeEffect returning an EQEffect for kEffectEQ.
        static_cast<EQEffect*>(eq.get())->SetBand(b, keep.back());
      }
      return eq;
    }
    default:
      return MakeEffect(kind, nullptr, 0);  // the default parameters of each kind
  }
}

void BM_Effect(benchmark::State& state) {
  const int32_t kind = int32_t(state.range(0));
  // Declared before `effect`, so it is destroyed after it. The one effect serves all iterations;
  // only the block is refilled, not the effect's own state.
  std::vector<std::shared_ptr<AudioEffect>> bands;
  std::shared_ptr<AudioEffect> effect = Build(kind, bands);
  const std::vector<float> src = Noise();
  std::vector<float> work(src.size());
  for (auto _ : state) {
    std::memcpy(work.data(), src.data(), src.size() * sizeof(float));
    effect->Process(work.data(), kChannels, kFrames);
    benchmark::DoNotOptimize(work.data());
    benchmark::ClobberMemory();
  }
  Finish(state);
}

// Indexed by effect kind: main uses the same number for the name and the argument, so the order
// must follow the kinds' values.
const char* const kNames[12] = {"Bitcrusher", "Delay", "Gain", "HPF2", "LPF2", "Reverb1",
                                "Tremolo", "PeakEQ", "HiShelf", "LoShelf", "EQ8Bands", "Compressor"};
}  // namespace

BENCHMARK(BM_BaselineCopy);
BENCHMARK(BM_BaselineGain);

// Effects are registered at run time, before the run starts, to take their names from the table;
// kind 2 is listed as BM_Effect/Gain/2.
int main(int argc, char** argv) {
  for (int kind = 0; kind < 12; ++kind)
    benchmark::RegisterBenchmark((std::string("BM_Effect/") + kNames[kind]).c_str(), BM_Effect)->Arg(kind);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
