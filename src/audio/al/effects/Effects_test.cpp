// Every expected value here comes from the effect formulas written out in the test, never
// from the effect classes themselves.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

#include "audio/al/AudioLib.h"
#include "audio/al/BusGraph.h"
#include "audio/al/Device.h"
#include "audio/al/effects/Effects.h"

namespace Effects_test {

namespace {
constexpr float kPi = 3.1415927f;
// Each glide step keeps about 0.974 of the distance left to the target.
const float kA = std::exp(-0.02617994f);  // the glide coefficient

// Makes a manual device of the given rate the current output for the scope of a test.
class OutputAt {
 public:
  explicit OutputAt(int32_t rate, int32_t format = AL_FORMAT_STEREO16) : device_(format, rate) {
    context_ = alcCreateContext(&device_);
    alcMakeContextCurrent(context_);
  }
  ~OutputAt() {
    // The context stops being current before it is destroyed, and device_ goes last because
    // members are destroyed after this body. Later tests then start without a current context.
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context_);
  }

 private:
  ALCdevice_manual device_;
  AudioContext* context_;
};

// A seeded generator with wrapping 32-bit arithmetic, so the same seed repeats the same signal.
// The top 24 bits minus 2^23 give values from -1 up to, but not including, 1, and every one of
// them is exact in a float.
std::vector<float> Noise(size_t n, uint32_t seed = 7) {
  std::vector<float> v(n);
  for (float& x : v) {
    seed = seed * 1664525u + 1013904223u;
    x = float(int32_t(seed >> 8) - (1 << 23)) / float(1 << 23);
  }
  return v;
}

// An empty list passes a count of 0, so the effect falls back to its default parameters.
std::shared_ptr<AudioEffect> Make(int32_t kind, std::vector<double> params) {
  return MakeEffect(kind, params.data(), int32_t(params.size()));
}

// The first Next() after Set() already moves by one step. The 720th step lands near the target,
// and the call after it assigns the target itself, which drops the rounding error gathered on the
// way. The order of the operations matters because results are compared exactly.
struct TestRamp {
  float target, current, step = 0;
  int counter = 0;
  explicit TestRamp(float v) : target(v), current(v) {}
  void Set(float v) {
    target = v;
    counter = 720;
    step = (target - current) / 720.0f;
  }
  float Next() {
    if (counter > 0) {
      --counter;
      current = current + step;
    } else {
      current = target;
      step = 0;
      counter = 0;
    }
    return current;
  }
};

// Going from 2 to 0.25, the first Next() gives about 1.955: 0.026 of the target plus 0.974 of the
// old value. There is no counter; the value just keeps closing in.
struct TestGlide {
  float target, current;
  explicit TestGlide(float v) : target(v), current(v) {}
  float Next() { return current = (1.0f - kA) * target + kA * current; }
};

TEST(EffectFactory, EveryKindAndNoOther) {
  const char* names[12] = {"Bitcrusher", "Delay",   "Gain",    "HPF2",    "LPF2", "Reverb1",
                           "Tremolo",    "PeakEQ",  "HiShelf", "LoShelf", "EQ",   "Compressor"};
  // Starts below zero so that the first id may be 0; after that each id must be larger than the
  // one before.
  int32_t lastId = -1;
  for (int32_t kind = 0; kind < 12; ++kind) {
    auto e = MakeEffect(kind, nullptr, 0);
    ASSERT_TRUE(e) << names[kind];
    EXPECT_GT(e->Id(), lastId);
    lastId = e->Id();
    EXPECT_EQ(e->Bypass(), 0);
  }
  EXPECT_NE(dynamic_cast<BitcrusherEffect*>(MakeEffect(0, nullptr, 0).get()), nullptr);
  EXPECT_NE(dynamic_cast<HPF2Effect*>(MakeEffect(3, nullptr, 0).get()), nullptr);
  EXPECT_NE(dynamic_cast<LPF2Effect*>(MakeEffect(4, nullptr, 0).get()), nullptr);
  EXPECT_NE(dynamic_cast<HiShelfEffect*>(MakeEffect(8, nullptr, 0).get()), nullptr);
  EXPECT_NE(dynamic_cast<LoShelfEffect*>(MakeEffect(9, nullptr, 0).get()), nullptr);
  EXPECT_NE(dynamic_cast<CompressorEffect*>(MakeEffect(11, nullptr, 0).get()), nullptr);
  EXPECT_FALSE(MakeEffect(12, nullptr, 0));
  EXPECT_FALSE(MakeEffect(-1, nullptr, 0));
  // Bypass from parameter 0: anything but exactly 0, NaN included.
  EXPECT_EQ(Make(5, {NAN})->Bypass(), 1);
  // Negative zero compares equal to 0, so it leaves bypass off.
  EXPECT_EQ(Make(5, {-0.0})->Bypass(), 0);
}

// ---------------------------------------------------------------- bitcrusher

TEST(BitcrusherEffectTest, ResolutionTwoAndFactorThreeByHand) {
  auto e = Make(0, {0, 1, 3, 2, 1});  // gain 1, factor 3, resolution 2, mix 1
  std::vector<float> x = {0.7f, 0.2f, -0.3f, 0.4f, -0.8f, 0.1f, -0.3f, 0.9f, 0.9f, -0.8f, 0, 0, -0.2f};
  // Held every third frame; above 0 in steps of 1, at or below 0 in steps of 1/2.
  const std::vector<float> want = {1, 1, 1, 0, 0, 0, -0.5f, -0.5f, -0.5f, -1, -1, -1, -0.0f};
  // Resolution 2 gives 2^1 = 2 steps below zero and 2 - 1 = 1 above. Frame 0 holds round(0.7) = 1,
  // frame 3 round(0.4) = 0, frame 6 round(-0.6) / 2 = -0.5 and frame 9 round(-1.6) / 2 = -1. The
  // samples between them are not heard.
  e->Process(x.data(), 1, int32_t(x.size()));
  EXPECT_EQ(x, want);
}

TEST(BitcrusherEffectTest, FormulaWithGlidesRampsAndBypass) {
  OutputAt out(48000);
  auto e = Make(0, {0, 2.0, 1.9, 8.7, 0.5});  // factor 1, resolution 8
  const int ch = 2, frames = 1500;
  std::vector<float> x = Noise(size_t(ch) * frames), y = x;
  e->SetParam(1, 0.25f);  // glides
  e->SetParam(4, 0.9f);   // ramps
  e->Process(y.data(), ch, 1000);
  e->SetParam(0, 1.0f);
  e->Process(y.data() + 1000 * ch, ch, 500);
  TestGlide g(2.0f);
  // The change was posted before the first block, so the reference starts at the old value and
  // heads for the new one from frame 0.
  g.target = 0.25f;
  TestRamp m(0.5f);
  m.Set(0.9f);
  const float L = 128.0f;  // 2^(8 - 1)
  for (int f = 0; f < frames; ++f) {
    // Both smoothers advance once per frame, not once per sample, so the two channels share the
    // same gain and mix.
    const float gv = g.Next(), mv = m.Next();
    for (int j = 0; j < ch; ++j) {
      float s = x[size_t(f * ch + j)];
      // The gain starts at 2, so the product can pass full scale and has to be limited before it
      // is quantised.
      float h = std::max(std::min(gv * s, 1.0f), -1.0f);
      if (f < 1000) {
        // 127 steps above zero and 128 at or below it, as in a signed 8-bit sample.
        const float q = h > 0 ? L - 1 : L;
        h = std::round(q * h) / q;
        s = (1 - mv) * s + mv * h;
      }
      ASSERT_EQ(y[size_t(f * ch + j)], s) << f << " " << j;
    }
  }
}

TEST(BitcrusherEffectTest, ParametersClamp) {
  // resolution 40 -> 16, factor 0 -> 1, mix -1 -> 0 (the dry signal only).
  auto e = Make(0, {0, 1, 0, 40, -1});
  std::vector<float> x = {0.3f, -0.6f, 0.123f}, y = x;
  e->Process(y.data(), 1, 3);
  // With mix 0 the blend is 1 * s + 0 * h, which returns the input bit for bit.
  EXPECT_EQ(y, x);
  e->SetParam(4, 2.0f);  // mix 1 from here, after a 720-frame ramp
  std::vector<float> z(1440, 0.3f);
  e->Process(z.data(), 1, 1440);
  const float q = 32767.0f;  // 2^15 - 1 above zero
  // 32767 * 0.3 is about 9830.1, so the held value is 9830 / 32767. Frame 1439 lies well past the
  // ramp, where the mix is exactly 1.
  EXPECT_EQ(z[1439], std::round(q * 0.3f) / q);
}

// ---------------------------------------------------------------- delay

TEST(DelayEffectTest, TimeZeroGivesThePreviousFrame) {
  auto e = Make(1, {0, 0, 0, 1});
  std::vector<float> x = {1, 2, 3, 4, -5, 6};
  // The line is read before the current frame is stored, so even a delay of 0 gives the frame
  // before: frame 1 returns 1, 2 and frame 2 returns 3, 4. The first frame reads the empty line.
  e->Process(x.data(), 2, 3);
  EXPECT_EQ(x, (std::vector<float>{0, 0, 1, 2, 3, 4}));
}

TEST(DelayEffectTest, ImpulseEchoesAtTheDelayPlusOneWithFeedback) {
  alcMakeContextCurrent(nullptr);  // 48000 Hz, 2 channels without a device
  auto e = Make(1, {0, 0.125, 0.5, 1});  // d = 6000 frames
  std::vector<float> x(2 * 20000, 0.0f);
  x[0] = 1.0f;
  // The opposite sign on the second channel would show up any leak between the channels.
  x[1] = -1.0f;
  e->Process(x.data(), 2, 20000);
  for (int f = 0; f < 20000; ++f) {
    // Each trip takes 6000 + 1 frames and each return is scaled by the feedback of 0.5. Since
    // 48000 * 0.125 is a whole number, interpolation adds nothing and the values are exact.
    const float want = f == 6001 ? 1.0f : f == 12002 ? 0.5f : f == 18003 ? 0.25f : 0.0f;
    ASSERT_EQ(x[size_t(2 * f)], want) << f;
    ASSERT_EQ(x[size_t(2 * f + 1)], -want) << f;
  }
}

TEST(DelayEffectTest, LongestTimeReadsTheWholeLine) {
  alcMakeContextCurrent(nullptr);
  auto e = Make(1, {0, 99, 0, 1});  // clamped to 5 s: rate x 5 + 1 frames back
  // One frame past the echo at 240001. The line has 48000 * 5 + 1 = 240001 slots, and the longest
  // delay reads the oldest one just before it is overwritten.
  const int frames = 240003;
  std::vector<float> x(size_t(frames), 0.0f);
  x[0] = 1.0f;
  e->Process(x.data(), 1, frames);
  for (int f = 0; f < frames; ++f) ASSERT_EQ(x[size_t(f)], f == 240001 ? 1.0f : 0.0f) << f;
}

// The delay of the formulas, for one channel.
struct TestDelay {
  std::vector<float> line;
  int w = 0;
  TestRamp t, fb, m;
  float rate;
  // The ramps start settled on their initial values, so nothing moves until Set() is called.
  TestDelay(float rate_, float t0, float f0, float m0)
      : line(size_t(rate_ * 5.0 + 1), 0.0f), t(t0), fb(f0), m(m0), rate(rate_) {}
  float Step(float s, bool bypass) {
    const float tv = t.Next(), fv = fb.Next();
    float mv = m.Next();
    // Only the wet share is dropped. The ramps have already advanced and the line is still read
    // and written below, so the echoes are up to date when bypass ends.
    if (bypass) mv = 0;
    const int L = int(line.size());
    const float d = rate * tv;
    // r1 lies int(d) slots behind the write position and r2 one slot further back. Both can be
    // negative and are wrapped into the line.
    int r1 = w - int(d), r2 = r1 - 1;
    while (r1 < 0) r1 += L;
    while (r2 < 0) r2 += L;
    const float a = line[size_t(r1)], b = line[size_t(r2)];
    // Interpolates towards the older sample by the fraction of d: for d = 2.25 the result is a +
    // 0.25 * (b - a).
    const float y = a + (b - a) * (d - float(int(d)));
    // The position moves on before the write, which gives the one extra frame of delay. Writing
    // before the read would change every echo.
    w = (w + 1) % L;
    // The delayed signal is fed back before the mix is applied, so the mix does not affect how
    // fast the echoes fade.
    line[size_t(w)] = fv * y + s;
    return (1 - mv) * s + mv * y;
  }
};

TEST(DelayEffectTest, TimeRampMovesOver720FramesAndBypassKeepsTheLineRunning) {
  OutputAt out(44100, AL_FORMAT_MONO_FLOAT32);
  auto e = Make(1, {0, 0.2, 0.6, 0.5});
  TestDelay ref(44100.0f, 0.2f, 0.6f, 0.5f);
  std::vector<float> x = Noise(30000), y = x;
  // The calls are split where a parameter changes, because a posted value is taken at the start of
  // the next block. That ties the changes to frames 10000, 20000 and 25000 in the loop below.
  e->Process(y.data(), 1, 10000);
  e->SetParam(1, 0.5f);
  e->Process(y.data() + 10000, 1, 10000);
  e->SetParam(0, 1.0f);
  e->Process(y.data() + 20000, 1, 5000);
  e->SetParam(0, 0.0f);
  e->Process(y.data() + 25000, 1, 5000);
  for (int f = 0; f < 30000; ++f) {
    if (f == 10000) ref.t.Set(0.5f);
    const bool bypass = f >= 20000 && f < 25000;
    const float want = ref.Step(x[size_t(f)], bypass);
    ASSERT_EQ(y[size_t(f)], want) << f;
    if (bypass) {
      // Besides matching the reference, bypassed frames must equal the input itself.
      ASSERT_EQ(y[size_t(f)], x[size_t(f)]);
    }
  }
}

TEST(DelayEffectTest, ChannelsBeyondTheLinePassThrough) {
  OutputAt out(48000, AL_FORMAT_MONO16);  // a one-channel line
  auto e = Make(1, {0, 0, 0, 1});
  std::vector<float> x = {1, 2, 3, 4};
  // Channel 0 is delayed by one frame, so 1, 3 becomes 0, 1, while channel 1 keeps its 2, 4.
  e->Process(x.data(), 2, 2);
  EXPECT_EQ(x, (std::vector<float>{0, 2, 1, 4}));
}

// ---------------------------------------------------------------- biquads

struct Coefs {
  float b0, b1, b2, a1, a2;
};

// The gain is a linear factor and A its square root: a peak gain of 4 gives A = 2, and the
// response at the centre frequency is A * A = 4. The two passes use neither the gain nor k.
Coefs BiquadCoefs(int kind, float f, float q, float gain, float rate) {
  const float w0 = 2.0f * kPi * f / rate, c = std::cos(w0), s = std::sin(w0);
  const float al = s / (2.0f * q), A = std::sqrt(gain), k = 2.0f * std::sqrt(A) * al;
  float b[3], a[3];
  switch (kind) {
    case kEffectLPF2: b[0] = (1 - c) / 2; b[1] = 1 - c; b[2] = (1 - c) / 2; a[0] = 1 + al; a[1] = -2 * c; a[2] = 1 - al; break;
    case kEffectHPF2: b[0] = (1 + c) / 2; b[1] = -(1 + c); b[2] = (1 + c) / 2; a[0] = 1 + al; a[1] = -2 * c; a[2] = 1 - al; break;
    case kEffectPeakEQ: b[0] = 1 + al * A; b[1] = -2 * c; b[2] = 1 - al * A; a[0] = 1 + al / A; a[1] = -2 * c; a[2] = 1 - al / A; break;
    case kEffectLoShelf:
      b[0] = A * ((A + 1) - (A - 1) * c + k); b[1] = 2 * A * ((A - 1) - (A + 1) * c); b[2] = A * ((A + 1) - (A - 1) * c - k);
      a[0] = (A + 1) + (A - 1) * c + k; a[1] = -2 * ((A - 1) + (A + 1) * c); a[2] = (A + 1) + (A - 1) * c - k;
      break;
    // The low shelf's form with the sign of the cosine terms turned round, so the gain acts on the
    // high end.
    default:  // high shelf
      b[0] = A * ((A + 1) + (A - 1) * c + k); b[1] = -2 * A * ((A - 1) + (A + 1) * c); b[2] = A * ((A + 1) + (A - 1) * c - k);
      a[0] = (A + 1) - (A - 1) * c + k; a[1] = 2 * ((A - 1) - (A + 1) * c); a[2] = (A + 1) - (A - 1) * c - k;
      break;
  }
  // Dividing by a0 here lets the filter loop run without a division per sample.
  return {b[0] / a[0], b[1] / a[0], b[2] / a[0], a[1] / a[0], a[2] / a[0]};
}

// Direct form I over an interleaved block; `bypassFrom` frames on keep the input.
std::vector<float> RunBiquad(const std::vector<Coefs>& stages, std::vector<float> x, int ch, int change = -1,
                             int bypassFrom = 1 << 30) {
  const int frames = int(x.size()) / ch;
  // Four values per channel: the last two inputs, then the last two outputs, newest first in each
  // pair.
  std::vector<float> st(size_t(ch) * 4, 0.0f);
  for (int f = 0; f < frames; ++f) {
    // With a change frame, stage 0 runs before it and stage 1 from it on; without one, stage 0
    // runs throughout. The history carries across the switch.
    const Coefs& k = stages[f < change || change < 0 ? 0 : 1];
    for (int j = 0; j < ch; ++j) {
      float* s = &st[size_t(j) * 4];
      const float in = x[size_t(f * ch + j)];
      const float y = k.b0 * in + k.b1 * s[0] + k.b2 * s[1] - k.a1 * s[2] - k.a2 * s[3];
      // The older value is moved before the newer one replaces it; swapping these lines would lose
      // a sample of history.
      s[1] = s[0];
      s[0] = in;
      s[3] = s[2];
      s[2] = y;
      if (f < bypassFrom) x[size_t(f * ch + j)] = y;
    }
  }
  return x;
}

TEST(BiquadEffectTest, EveryShapeMatchesItsCoefficients) {
  OutputAt out(44100);
  struct Case {
    int kind;
    float f, q, gain;
  };
  const Case cases[] = {{kEffectLPF2, 800, 2, 1},      {kEffectHPF2, 3000, 1.5f, 1}, {kEffectPeakEQ, 1200, 3, 4},
                        {kEffectLoShelf, 300, 1, 0.25f}, {kEffectHiShelf, 6000, 1.2f, 3}};
  const std::vector<float> x = Noise(2 * 2048, 11);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    std::vector<double> p = {0, c.f, c.q};
    // The passes take three parameters and have no gain, while the peak and the shelves read it at
    // index 3.
    if (c.kind >= kEffectPeakEQ) p.push_back(c.gain);
    auto e = Make(c.kind, p);
    std::vector<float> y = x;
    e->Process(y.data(), 2, 1000);
    // Index 2 is q for all five shapes, so one call serves every case.
    e->SetParam(2, 7.0f);  // new coefficients from the next frame
    e->Process(y.data() + 2000, 2, 1048);
    const Coefs first = BiquadCoefs(c.kind, c.f, c.q, c.gain, 44100);
    const Coefs second = BiquadCoefs(c.kind, c.f, 7.0f, c.gain, 44100);
    // The whole signal is compared, so a history reset at the change of q would fail here.
    EXPECT_EQ(y, RunBiquad({first, second}, x, 2, 1000));
  }
}

TEST(BiquadEffectTest, CutoffHeldAtTheNyquistLimits) {
  struct Case {
    int32_t rate;
    double asked;
    float held;
  };
  for (Case c : {Case{48000, 30000, 20000}, Case{32000, 30000, 16000}, Case{44100, 5, 10}, Case{44100, NAN, 10}}) {
    SCOPED_TRACE(c.rate);
    // Made anew for each case, since the upper limit depends on the rate: 20000 Hz at 48000, but
    // half the rate, 16000 Hz, at 32000. Too low a value and NaN both end at 10 Hz.
    OutputAt out(c.rate, AL_FORMAT_MONO_FLOAT32);
    const std::vector<float> x = Noise(512, 3);
    auto e = Make(kEffectHPF2, {0, c.asked, 1});
    std::vector<float> y = x;
    e->Process(y.data(), 1, 512);
    EXPECT_EQ(y, RunBiquad({BiquadCoefs(kEffectHPF2, c.held, 1, 1, float(c.rate))}, x, 1));
    // SetParam clamps the same way.
    auto l = Make(kEffectLPF2, {0, 1000, 1});
    // Set before the first block, so the starting 1000 Hz has no part in the output and the
    // reference needs only one stage.
    l->SetParam(1, float(c.asked));
    y = x;
    l->Process(y.data(), 1, 512);
    EXPECT_EQ(y, RunBiquad({BiquadCoefs(kEffectLPF2, c.held, 1, 1, float(c.rate))}, x, 1));
  }
}

TEST(BiquadEffectTest, BypassIsExactAndTheStateRuns) {
  OutputAt out(48000);
  const std::vector<float> x = Noise(2 * 1000, 5);
  auto e = Make(kEffectPeakEQ, {1, 1000, 2, 0.000000001});  // gain lifted to 0.000001
  std::vector<float> y = x;
  e->Process(y.data(), 2, 600);
  e->SetParam(0, 0);
  e->Process(y.data() + 1200, 2, 400);
  // The reference filters all 1000 frames without bypass. Matching it from sample 1200, which is
  // frame 600, is possible only if the history was kept running while the input passed through.
  const std::vector<float> all = RunBiquad({BiquadCoefs(kEffectPeakEQ, 1000, 2, 0.000001f, 48000)}, x, 2);
  for (size_t i = 0; i < y.size(); ++i) ASSERT_EQ(y[i], i < 1200 ? x[i] : all[i]) << i;
}

// ---------------------------------------------------------------- reverb

struct TestReverb {
  struct F {
    std::vector<float> buf;
    size_t i = 0;
    float store = 0;
  };
  std::vector<F> combs, aps;
  float feedback, damp1, damp2;
  // Odd channels use the second half of each table, where every length is 23 frames longer, so
  // left and right do not ring alike. Channels 2 and 3 repeat the lengths of 0 and 1.
  TestReverb(int channel, float size, float damp) {
    const int cl[16] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617, 1139, 1211, 1300, 1379, 1445, 1514, 1580, 1640};
    const int al[8] = {556, 441, 341, 225, 579, 464, 364, 248};
    for (int k = 0; k < 8; ++k) combs.push_back(F{std::vector<float>(size_t(cl[(channel % 2) * 8 + k]), 0.0f)});
    for (int k = 0; k < 4; ++k) aps.push_back(F{std::vector<float>(size_t(al[(channel % 2) * 4 + k]), 0.0f)});
    // Size 0.5 gives a feedback of 0.84. Damp 0.5 gives damp1 = 0.2 and damp2 = 0.8, which add up
    // to 1.
    feedback = std::min(size * 0.28f + 0.7f, 1.0f);
    damp1 = std::min(damp * 0.4f, 1.0f);
    damp2 = 1 - damp1;
  }
  float Step(float s, float m) {
    const float x = s * 0.015f;
    float sum = 0;
    for (F& c : combs) {
      // The slot is read before it is rewritten, so what comes out went in one full buffer length
      // earlier.
      const float o = c.buf[c.i];
      // A low-pass inside the feedback loop: a larger damp1 makes each repeat duller.
      c.store = o * damp2 + c.store * damp1;
      c.buf[c.i] = c.store * feedback + x;
      c.i = (c.i + 1) % c.buf.size();
      sum += o;
    }
    float in = sum;
    for (F& a : aps) {
      // An impulse passes at once with its sign flipped, and four stages in a row flip it back.
      const float b = a.buf[a.i], o = b - in;
      a.buf[a.i] = b * 0.5f + in;
      a.i = (a.i + 1) % a.buf.size();
      in = o;
    }
    return (1 - m) * s + m * in;
  }
};

TEST(Reverb1EffectTest, ImpulseReachesEachChannelAfterItsShortestComb) {
  auto e = Make(kEffectReverb1, {0, 0.5, 0.5, 1});
  std::vector<float> x(2 * 1200, 0.0f);
  x[0] = x[1] = 1.0f;
  e->Process(x.data(), 2, 1200);
  // Silent until the channel's shortest comb comes round, then 0.015 through four all-passes.
  for (int f = 0; f < 1188; ++f) ASSERT_EQ(x[size_t(2 * f)], f == 1116 ? 0.015f : 0.0f) << f;
  // The windows end before a second comb is heard: channel 0 at 1188, the length of its next comb,
  // and channel 1 at 1200, ahead of its next one at 1211.
  for (int f = 0; f < 1200; ++f) ASSERT_EQ(x[size_t(2 * f + 1)], f == 1139 ? 0.015f : 0.0f) << f;
}

TEST(Reverb1EffectTest, FormulaMixRampAndBypass) {
  const int ch = 4, frames = 6000;
  auto e = Make(kEffectReverb1, {0, 0.8, 0.3, 0.4});
  std::vector<TestReverb> ref;
  // Every channel has its own buffers, even where the lengths are the same.
  for (int c = 0; c < ch; ++c) ref.emplace_back(c, 0.8f, 0.3f);
  TestRamp m(0.4f);
  const std::vector<float> x = Noise(size_t(ch) * frames, 9);
  std::vector<float> y = x;
  e->SetParam(3, 1.0f);
  m.Set(1.0f);
  e->Process(y.data(), ch, 3000);
  e->SetParam(0, 1);
  e->Process(y.data() + 3000 * ch, ch, 1000);
  e->SetParam(0, 0);
  e->SetParam(1, 0.1f);  // size and damp act at once
  e->SetParam(2, 0.9f);
  e->Process(y.data() + 4000 * ch, ch, 2000);
  for (int f = 0; f < frames; ++f) {
    // Only the coefficients change; the buffers keep their contents, so the tail carries on with
    // the new size and damp.
    if (f == 4000) {
      for (auto& r : ref) {
        r.feedback = 0.1f * 0.28f + 0.7f;
        r.damp1 = 0.9f * 0.4f;
        r.damp2 = 1 - r.damp1;
      }
    }
    // The ramp and Step() also run for bypassed frames, so the tail goes on evolving under the dry
    // output.
    float mv = m.Next();
    const bool bypass = f >= 3000 && f < 4000;
    if (bypass) mv = 0;
    for (int c = 0; c < ch; ++c) {
      const size_t i = size_t(f * ch + c);
      ASSERT_EQ(y[i], ref[size_t(c)].Step(x[i], mv)) << f << " " << c;
      if (bypass) {
        ASSERT_EQ(y[i], x[i]);
      }
    }
  }
}

// ---------------------------------------------------------------- tremolo

TEST(TremoloEffectTest, TablesHoldTheFiveShapes) {
  // The effect is dropped at once, yet the tables must stay readable after it.
  Make(kEffectTremolo, {});
  for (int s = 0; s < 5; ++s) {
    const float* t = TremoloLfo_Table(s);
    ASSERT_NE(t, nullptr);
    for (int i = 0; i < 512; ++i) {
      // p stops at 511/512, since 1 would repeat entry 0 of the next cycle. The sine is moved back
      // a quarter turn so that it starts from 0 like the rising ramp.
      const float p = float(i) / 512.0f;
      const float want = s == 0   ? 1 - p
                         : s == 1 ? p
                         : s == 2 ? (std::sin(2 * kPi * p - kPi / 2) + 1) / 2
                         : s == 3 ? (p < 0.5f ? 0.0f : 1.0f)
                                  : (p < 0.5f ? 2 * p : 2 - 2 * p);
      ASSERT_EQ(t[i], want) << s << " " << i;
    }
  }
  EXPECT_EQ(TremoloLfo_Table(5), nullptr);
}

TEST(TremoloEffectTest, SquareAlternatesAndOddChannelsTakeTheOffset) {
  alcMakeContextCurrent(nullptr);  // 48000 Hz: 11.71875 Hz steps the phase by exactly 1/4096
  auto e = Make(kEffectTremolo, {0, 11.71875, 1, 0.5, 3.9});  // shape 3
  const int frames = 8192;
  std::vector<float> x(size_t(2 * frames), 0.5f);
  e->Process(x.data(), 2, frames);
  auto square = [](int n) {  // the table read with interpolation at phase n/4096
    // A cycle of 4096 frames over 512 entries gives 8 frames per entry. Frame 2047 lies 7/8 of the
    // way from entry 255 to 256 and reads 0.875; frame 4095 wraps to entry 0 and reads 0.125.
    const int i = (n % 4096) / 8, r = n % 8;
    const float v = i < 256 ? 0.0f : 1.0f, w = (i + 1) % 512 < 256 ? 0.0f : 1.0f;
    return v + (w - v) * (float(r) / 8.0f);
  };
  for (int f = 0; f < frames; ++f) {
    ASSERT_EQ(x[size_t(2 * f)], 0.5f * square(f)) << f;
    // The offset of 0.5 is half a cycle, 2048 frames.
    ASSERT_EQ(x[size_t(2 * f + 1)], 0.5f * square(f + 2048)) << f;
  }
  // Fixed points that do not rely on the lambda: frame 0 is in the low half, frame 3000 in the
  // high half, and the offset channel starts high.
  EXPECT_EQ(x[0], 0.0f);
  EXPECT_EQ(x[2 * 3000], 0.5f);
  EXPECT_EQ(x[1], 0.5f);
}

TEST(TremoloEffectTest, IntensityGlidesAndBypassKeepsThePhase) {
  alcMakeContextCurrent(nullptr);
  auto e = Make(kEffectTremolo, {0, 11.71875, 1, 0, 1});  // rising ramp: table value n/4096 at frame n
  std::vector<float> x(3000, 1.0f);
  e->SetParam(2, 0.25f);
  e->Process(x.data(), 1, 1000);
  e->SetParam(0, 1);
  e->Process(x.data() + 1000, 1, 1000);
  e->SetParam(0, 0);
  e->Process(x.data() + 2000, 1, 1000);
  TestGlide I(1.0f);
  I.target = 0.25f;
  for (int f = 0; f < 3000; ++f) {
    // The glide and the phase both count bypassed frames. At frame 2000 the table value is about
    // 0.488 and the intensity nearly 0.25, so the output is about 0.75 + 0.122 = 0.872.
    const float iv = I.Next();
    const float v = float(f % 4096) / 4096.0f;
    const float want = f >= 1000 && f < 2000 ? 1.0f : (1 - iv) * 1.0f + 1.0f * v * iv;
    ASSERT_EQ(x[size_t(f)], want) << f;
  }
}

// ---------------------------------------------------------------- EQ

TEST(EQEffectTest, BandsRunInOrderBypassIsExactAndReleasedBandsAreSkipped) {
  alcMakeContextCurrent(nullptr);
  BusGraph graph;
  const double eqParams[1] = {0};
  const int32_t eq = graph.CreateEffect(kEffectEQ, eqParams, 1);
  const double lp[3] = {0, 2000, 1}, hp[3] = {0, 100, 2};
  const int32_t locut = graph.CreateEffect(kEffectHPF2, hp, 3);
  const int32_t hicut = graph.CreateEffect(kEffectLPF2, lp, 3);
  EXPECT_TRUE(graph.LinkEqBand(eq, 0, locut));
  EXPECT_TRUE(graph.LinkEqBand(eq, 7, hicut));
  EXPECT_FALSE(graph.LinkEqBand(eq, 8, hicut));
  EXPECT_FALSE(graph.LinkEqBand(locut, 0, hicut));  // not an EQ
  EXPECT_FALSE(graph.LinkEqBand(eq, 1, 999999));
  auto e = graph.GetEffect(eq);
  // Three parts of 300 frames: bypassed, filtered, and run after the bands are released.
  const std::vector<float> x = Noise(2 * 900, 13);
  std::vector<float> y = x;
  e->SetParam(0, 1);
  e->Process(y.data(), 2, 300);
  EXPECT_TRUE(std::equal(y.begin(), y.begin() + 600, x.begin()));
  e->SetParam(0, 0);
  e->Process(y.data() + 600, 2, 300);
  // The reference filters the signal from frame 0, so the bands must have built up history during
  // the bypassed part as well. The high-pass in band 0 feeds the low-pass in band 7.
  const std::vector<float> hpOut = RunBiquad({BiquadCoefs(kEffectHPF2, 100, 2, 1, 48000)}, x, 2);
  const std::vector<float> both = RunBiquad({BiquadCoefs(kEffectLPF2, 2000, 1, 1, 48000)}, hpOut, 2);
  for (size_t i = 600; i < 1200; ++i) ASSERT_EQ(y[i], both[i]) << i;
  graph.DestroyEffect(locut);
  graph.DestroyEffect(hicut);  // nothing else holds the bands: they are gone
  std::vector<float> z(x.begin() + 1200, x.end());
  // The EQ holds only weak links, so with both bands gone the block comes back unchanged.
  e->Process(z.data(), 2, 300);
  EXPECT_TRUE(std::equal(z.begin(), z.end(), x.begin() + 1200));
}

// ---------------------------------------------------------------- compressor

struct TestCompressor {
  // env is the smoothed amount in dB by which the peak exceeds the threshold, and 0 means no
  // reduction.
  float rate, env = 0;
  TestGlide gi, go;
  float threshold, ratio, attack, release;
  TestCompressor(float r, float in, float th, float ra, float at, float re, float out)
      : rate(r), gi(in), go(out), threshold(th), ratio(ra), attack(at), release(re) {}
  void Frame(float* s, int ch, bool bypass) {
    const float g = gi.Next();
    float v[8], peak = 0;
    for (int j = 0; j < ch; ++j) {
      v[j] = g * s[j];
      // One peak for all channels, so they are reduced by the same factor and the stereo balance
      // holds.
      peak = std::max(peak, std::fabs(v[j]));
    }
    // A silent frame gives log10(0), which is minus infinity, and the next line turns that into 0.
    const float over = 20.0f * std::log10(peak) - 20.0f * std::log10(threshold);
    const float target = over > 0 ? over : 0;
    // Attack applies while the overshoot grows, release otherwise. With 0.002 s at 48000 Hz the
    // time is 96 frames and the coefficient exp(-1/96), about 0.99.
    const float coef = std::exp(-1.0f / ((target > env ? attack : release) * rate));
    env = target + (env - target) * coef;
    // The input gain and the envelope have advanced by now, but the output gain glide below stands
    // still during bypass.
    if (bypass) return;
    // An excess of 12 dB at ratio 4 should leave 3 dB, so the change is 3 - 12 = -9 dB, a factor
    // of about 0.355.
    const float k = std::pow(10.0f, (env / ratio - env) / 20.0f);
    const float o = go.Next();
    for (int j = 0; j < ch; ++j) s[j] = v[j] * k * o;
  }
};

TEST(CompressorEffectTest, FormulaWithAttackReleaseAndGlides) {
  OutputAt out(48000);
  auto e = Make(kEffectCompressor, {0, 1.5, 0.2, 4, 0.002, 0.05, 0.8});
  TestCompressor ref(48000, 1.5f, 0.2f, 4, 0.002f, 0.05f, 0.8f);
  const int ch = 2, frames = 4000;
  std::vector<float> x(size_t(ch) * frames);
  for (int f = 0; f < frames; ++f)
    for (int j = 0; j < ch; ++j)
      x[size_t(f * ch + j)] = (f < 2000 ? 0.9f : 0.05f) * std::sin(float(f) * 0.05f + float(j));
  std::vector<float> y = x;
  e->Process(y.data(), ch, 1000);
  e->SetParam(6, 2.0f);
  e->SetParam(4, 50.0f);  // attack clamped to 0.1
  e->SetParam(1, NAN);    // ingain 0 from here: silence, the envelope releases
  e->Process(y.data() + 1000 * ch, ch, 1000);
  e->SetParam(1, 1.0f);
  e->SetParam(0, 1.0f);
  e->Process(y.data() + 2000 * ch, ch, 2000);
  for (int f = 0; f < frames; ++f) {
    // Gains only get a new target and glide to it, while the attack time takes effect on the next
    // frame.
    if (f == 1000) {
      ref.go.target = 2.0f;
      ref.attack = 0.1f;
      ref.gi.target = 0.0f;
    }
    if (f == 2000) ref.gi.target = 1.0f;
    // A copy of one frame, because Frame() works in place and x must stay the input.
    std::vector<float> s(x.begin() + f * ch, x.begin() + (f + 1) * ch);
    ref.Frame(s.data(), ch, f >= 2000);
    for (int j = 0; j < ch; ++j) ASSERT_EQ(y[size_t(f * ch + j)], s[size_t(j)]) << f << " " << j;
  }
}

TEST(CompressorEffectTest, SilenceAndRatioOneNeverReduce) {
  auto silent = Make(kEffectCompressor, {});
  std::vector<float> z(2 * 256, 0.0f);
  silent->Process(z.data(), 2, 256);
  for (float v : z) ASSERT_EQ(v, 0.0f);
  auto unity = Make(kEffectCompressor, {0, 1, 0.001, 1, 0.001, 0.01, 1});
  const std::vector<float> x = Noise(2 * 256, 17);
  std::vector<float> y = x;
  unity->Process(y.data(), 2, 256);
  // At ratio 1 the change is env - env = 0 dB, a factor of exactly 1, although nearly all of the
  // noise is above the threshold.
  EXPECT_EQ(y, x);
}

TEST(GainEffectTest, GainChangesAtOnceButBitcrusherGainGlides) {
  auto gain = Make(kEffectGain, {0, 1});
  gain->SetParam(1, 0.5f);
  std::vector<float> x(8, 1.0f);
  gain->Process(x.data(), 2, 4);
  // Even the first frame is at half level, so there is neither a ramp nor a glide.
  EXPECT_EQ(x, std::vector<float>(8, 0.5f));
  EXPECT_EQ(Make(kEffectGain, {})->Bypass(), 0);
}
}  // namespace

}  // namespace Effects_test
