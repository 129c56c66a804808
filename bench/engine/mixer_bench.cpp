// Mixing N voices into 1024-frame stereo 16-bit blocks through the manual device, against
// plain loops over the same voices: an accumulate-and-clip loop (no resampling, no buses) and a
// linear resample-and-add loop (the work the mixer does for voices at another rate).
//
// `bench_mixer --render <seconds> mixer|plain` renders that much audio of 128 voices at
// 44.1 kHz into a 48 kHz device and exits: the fixed work that bench/run-mixer-bench counts
// instructions of under callgrind.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "audio/al/AudioClock.h"
#include "audio/al/AudioLib.h"
#include "audio/al/BusGraph.h"
#include "audio/al/Device.h"

namespace {
constexpr int kFrames = 1024;
constexpr int kVoiceFrames = 48000;
constexpr int kDeviceRate = 48000;
const int kMixedRates[4] = {48000, 44100, 22050, 32000};

struct Voices {
  std::vector<std::vector<int16_t>> pcm;
  std::vector<float> gainL, gainR;
  explicit Voices(int n) {
    uint32_t seed = 12345;
    for (int v = 0; v < n; ++v) {
      std::vector<int16_t> d(kVoiceFrames);
      for (int16_t& s : d) {
        seed = seed * 1664525u + 1013904223u;
        s = int16_t(seed >> 16);
      }
      pcm.push_back(std::move(d));
      float angle = float(v) * 0.7f;
      gainL.push_back(0.5f * (1.0f + std::sin(angle)) / float(n) * 8.0f);
      gainR.push_back(0.5f * (1.0f - std::sin(angle)) / float(n) * 8.0f);
    }
  }
};

// A context on the manual device with n looping mono voices; rate(v) is voice v's rate.
class MixerWorld {
 public:
  template <class Rate>
  MixerWorld(int n, Rate rate) : m_voices(n), m_buffers(size_t(n)), m_sources(size_t(n)) {
    BusGraph_Create();
    m_device = new ALCdevice_manual(AL_FORMAT_STEREO16, kDeviceRate);
    InitPanning(m_device);
    m_context = alcCreateContext(m_device);
    alcMakeContextCurrent(m_context);
    AudioClock_SetLastMixTime(0);
    AudioClock_SetFrameStamp(0);
    alGenBuffers(n, m_buffers.data());
    alGenSources(n, m_sources.data());
    for (int v = 0; v < n; ++v) {
      alBufferData(m_buffers[size_t(v)], AL_FORMAT_MONO16, m_voices.pcm[size_t(v)].data(), kVoiceFrames * 2, rate(v));
      int32_t s = m_sources[size_t(v)];
      alSourcei(s, AL_BUFFER, m_buffers[size_t(v)]);
      alSourcei(s, AL_LOOPING, 1);
      alSource3f(s, AL_POSITION, std::sin(float(v)) * 5.0f, 0.0f, std::cos(float(v)) * 5.0f);
      alSourcePlay(s);
    }
  }
  ~MixerWorld() {
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(m_context);
    BusGraph_Destroy();
    delete m_device;
  }
  MixerWorld(const MixerWorld&) = delete;
  MixerWorld& operator=(const MixerWorld&) = delete;

  void Pull(int16_t* out) { m_device->Pull(out, kFrames); }

 private:
  Voices m_voices;
  std::vector<int32_t> m_buffers, m_sources;
  ALCdevice_manual* m_device = nullptr;
  AudioContext* m_context = nullptr;
};

// The straightforward way: per voice, a 14-bit fixed-point position stepped per output frame,
// linear interpolation towards the next frame (wrapping at the loop end), added with the
// voice's left and right gains; then the clip to 16 bits.
class PlainResampler {
 public:
  PlainResampler(int n, int rate)
      : m_voices(n), m_position(size_t(n), 0), m_fraction(size_t(n), 0),
        m_step(uint32_t(double(rate) / kDeviceRate * 16384.0)), m_mix(2 * kFrames) {}

  void Pull(int16_t* out) {
    std::fill(m_mix.begin(), m_mix.end(), 0.0f);
    for (size_t v = 0; v < m_voices.pcm.size(); ++v) {
      const int16_t* d = m_voices.pcm[v].data();
      const float gl = m_voices.gainL[v], gr = m_voices.gainR[v];
      uint32_t p = m_position[v], f = m_fraction[v];
      for (int i = 0; i < kFrames; ++i) {
        const uint32_t next = p + 1 == kVoiceFrames ? 0 : p + 1;
        const float t = float(f) * (1.0f / 16384.0f);
        const float x = (float(d[p]) + t * float(d[next] - d[p])) * (1.0f / 32768.0f);
        m_mix[size_t(2 * i)] += gl * x;
        m_mix[size_t(2 * i + 1)] += gr * x;
        f += m_step;
        p += f >> 14;
        f &= 0x3FFF;
        if (p >= kVoiceFrames) p -= kVoiceFrames;
      }
      m_position[v] = p;
      m_fraction[v] = f;
    }
    for (size_t i = 0; i < m_mix.size(); ++i) {
      float x = m_mix[i] * 32768.0f;
      x = x > 32767.0f ? 32767.0f : x < -32768.0f ? -32768.0f : x;
      out[i] = int16_t(x);
    }
  }

 private:
  Voices m_voices;
  std::vector<uint32_t> m_position, m_fraction;
  uint32_t m_step;
  std::vector<float> m_mix;
};

// Seconds of output per second of wall time.
void CountRealTime(benchmark::State& state) {
  state.counters["x_realtime"] =
      benchmark::Counter(double(state.iterations()) * kFrames / kDeviceRate, benchmark::Counter::kIsRate);
}

void BM_MixerManualDevice(benchmark::State& state) {
  const int n = int(state.range(0));
  MixerWorld world(n, [](int v) { return kMixedRates[v % 4]; });
  std::vector<int16_t> out(2 * kFrames);
  for (auto _ : state) {
    world.Pull(out.data());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kFrames * n);
  CountRealTime(state);
}

void BM_PlainAccumulate(benchmark::State& state) {
  const int n = int(state.range(0));
  Voices voices(n);
  std::vector<float> mix(2 * kFrames);
  std::vector<int16_t> out(2 * kFrames);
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
      x = x > 32767.0f ? 32767.0f : x < -32768.0f ? -32768.0f : x;
      out[i] = int16_t(x);
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kFrames * n);
}

// 128 voices at 44.1 kHz on the 48 kHz stereo device: every voice resampled.
constexpr int kResampledVoices = 128;
constexpr int kVoiceRate = 44100;

void BM_MixerResampled(benchmark::State& state) {
  MixerWorld world(kResampledVoices, [](int) { return kVoiceRate; });
  std::vector<int16_t> out(2 * kFrames);
  for (auto _ : state) {
    world.Pull(out.data());
    benchmark::DoNotOptimize(out.data());
  }
  CountRealTime(state);
}

void BM_PlainResample(benchmark::State& state) {
  PlainResampler plain(kResampledVoices, kVoiceRate);
  std::vector<int16_t> out(2 * kFrames);
  for (auto _ : state) {
    plain.Pull(out.data());
    benchmark::DoNotOptimize(out.data());
  }
  CountRealTime(state);
}

// The callgrind runs count only these (--toggle-collect), not the voices' set-up.
template <class Renderer>
[[gnu::noinline]] void RenderBlocks(Renderer& r, int16_t* out, int blocks) {
  for (int b = 0; b < blocks; ++b) r.Pull(out);
}

int Render(double seconds, const char* which) {
  const int blocks = int(std::ceil(seconds * kDeviceRate / kFrames));
  std::vector<int16_t> out(2 * kFrames);
  if (std::strcmp(which, "mixer") == 0) {
    MixerWorld world(kResampledVoices, [](int) { return kVoiceRate; });
    RenderBlocks(world, out.data(), blocks);
  } else if (std::strcmp(which, "plain") == 0) {
    PlainResampler plain(kResampledVoices, kVoiceRate);
    RenderBlocks(plain, out.data(), blocks);
  } else {
    std::fprintf(stderr, "--render: unknown renderer %s (mixer or plain)\n", which);
    return 2;
  }
  std::printf("rendered %d blocks of %d frames (%.3f s at %d Hz)\n", blocks, kFrames,
              double(blocks) * kFrames / kDeviceRate, kDeviceRate);
  return 0;
}
}  // namespace

BENCHMARK(BM_MixerManualDevice)->Arg(32)->Arg(128);
BENCHMARK(BM_PlainAccumulate)->Arg(32)->Arg(128);
BENCHMARK(BM_MixerResampled);
BENCHMARK(BM_PlainResample);

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--render") == 0) return Render(std::atof(argv[2]), argv[3]);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
