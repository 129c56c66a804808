// Mixing N voices into 1024-frame stereo 16-bit blocks through the manual device, against a
// plain float accumulate-and-clip loop over the same voices (no resampling, no buses).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "audio/al/AudioClock.h"
#include "audio/al/AudioLib.h"
#include "audio/al/BusGraph.h"
#include "audio/al/Device.h"

namespace {
constexpr int kFrames = 1024;
// One second at 48 kHz, so a voice read at that rate wraps about every 47 blocks of 1024 frames.
constexpr int kVoiceFrames = 48000;
const int kRates[4] = {48000, 44100, 22050, 32000};

// The seed is fixed, so both benchmarks get identical samples for the same n. The gains serve only
// the plain loop; the device gets source positions instead.
struct Voices {
  std::vector<std::vector<int16_t>> pcm;
  std::vector<float> gainL, gainR;
  explicit Voices(int n) {
    uint32_t seed = 12345;
    for (int v = 0; v < n; ++v) {
      std::vector<int16_t> d(kVoiceFrames);
      for (int16_t& s : d) {
        // Unsigned arithmetic wraps by definition. The upper 16 bits become the sample, because
        // the low bits of such a generator repeat quickly.
        seed = seed * 1664525u + 1013904223u;
        s = int16_t(seed >> 16);
      }
      pcm.push_back(std::move(d));
      float angle = float(v) * 0.7f;
      // The two gains of a voice add up to 8 / n: with n = 32, voice 0 gets 0.125 on each side.
      gainL.push_back(0.5f * (1.0f + std::sin(angle)) / float(n) * 8.0f);
      gainR.push_back(0.5f * (1.0f - std::sin(angle)) / float(n) * 8.0f);
    }
  }
};

void BM_MixerManualDevice(benchmark::State& state) {
  const int n = int(state.range(0));
  Voices voices(n);
  BusGraph_Create();
  auto* device = new ALCdevice_manual(AL_FORMAT_STEREO16, 48000);
  InitPanning(device);
  AudioContext* context = alcCreateContext(device);
  alcMakeContextCurrent(context);
  AudioClock_SetLastMixTime(0);
  AudioClock_SetFrameStamp(0);
  std::vector<int32_t> buffers(static_cast<size_t>(n)), sources(static_cast<size_t>(n));
  alGenBuffers(n, buffers.data());
  alGenSources(n, sources.data());
  for (int v = 0; v < n; ++v) {
    // The size is in bytes, two per mono sample. Rates cycle by voice, so voices 0, 4, 8 and so on
    // match the device's 48000 Hz and the others do not.
    alBufferData(buffers[size_t(v)], AL_FORMAT_MONO16, voices.pcm[size_t(v)].data(), kVoiceFrames * 2,
                 kRates[v % 4]);
    int32_t s = sources[size_t(v)];
    alSourcei(s, AL_BUFFER, buffers[size_t(v)]);
    // Without looping, voices would run out during the timed loop and later blocks would mix fewer
    // of them.
    alSourcei(s, AL_LOOPING, 1);
    alSource3f(s, AL_POSITION, std::sin(float(v)) * 5.0f, 0.0f, std::cos(float(v)) * 5.0f);
    alSourcePlay(s);
  }
  std::vector<int16_t> out(2 * kFrames);
  for (auto _ : state) {
    device->Pull(out.data(), kFrames);
    benchmark::DoNotOptimize(out.data());
  }
  // An item is one frame of one voice: 32 voices make 32768 items a block.
  state.SetItemsProcessed(int64_t(state.iterations()) * kFrames * n);
  // The context is made non-current before it is destroyed, and the device it was created on goes
  // last.
  alcMakeContextCurrent(nullptr);
  alcDestroyContext(context);
  BusGraph_Destroy();
  delete device;
}

void BM_PlainAccumulate(benchmark::State& state) {
  const int n = int(state.range(0));
  Voices voices(n);
  std::vector<float> mix(2 * kFrames);
  std::vector<int16_t> out(2 * kFrames);
  // Read positions carry over between iterations, so successive blocks continue each voice.
  std::vector<int> position(static_cast<size_t>(n), 0);
  for (auto _ : state) {
    std::fill(mix.begin(), mix.end(), 0.0f);
    for (int v = 0; v < n; ++v) {
      const int16_t* d = voices.pcm[size_t(v)].data();
      const float gl = voices.gainL[size_t(v)], gr = voices.gainR[size_t(v)];
      int p = position[size_t(v)];
      for (int i = 0; i < kFrames; ++i) {
        float x = float(d[p]) / 32768.0f;
        mix[size_t(2 * i)] += gl * x;
        mix[size_t(2 * i + 1)] += gr * x;
        if (++p == kVoiceFrames) p = 0;
      }
      position[size_t(v)] = p;
    }
    for (size_t i = 0; i < mix.size(); ++i) {
      float x = mix[i] * 32768.0f;
      // Each side's gains sum to roughly 4, so the mix can pass full scale; converting an
      // out-of-range float to int16_t would be undefined.
      x = x > 32767.0f ? 32767.0f : x < -32768.0f ? -32768.0f : x;
      out[i] = int16_t(x);
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kFrames * n);
}
}  // namespace

BENCHMARK(BM_MixerManualDevice)->Arg(32)->Arg(128);
BENCHMARK(BM_PlainAccumulate)->Arg(32)->Arg(128);
BENCHMARK_MAIN();
