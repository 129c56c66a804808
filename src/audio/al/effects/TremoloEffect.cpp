/*
 * Varies the volume of interleaved audio with one low-frequency oscillator per channel. The
 * oscillators read shared wave tables, which the effect's constructor fills before any of them can
 * be stepped. SetParam posts clamped values and Process takes them at the start of a block, then
 * steps the intensity once per frame and each used oscillator once per sample.
 */
#include <cmath>
#include <memory>
#include <mutex>
#include <new>

#include "audio/al/effects/Effects.h"

namespace {
constexpr float kPi = 3.1415927f;
constexpr int32_t kTableSize = 512;

// Filled once on the main thread; each slot that holds a table frees it at exit.
std::unique_ptr<float[]> g_tables[5];
std::mutex g_tableFill;

// One cycle over p from 0 to 1, with results from 0 to 1: falling ramp, rising ramp, sine starting
// at its lowest point, square that is low first, and triangle as the default.
float Shape(int32_t s, float p) {
  switch (s) {
    case 0: return 1.0f - p;
    case 1: return p;
    case 2: return (std::sin(2.0f * kPi * p - kPi / 2.0f) + 1.0f) / 2.0f;
    case 3: return p < 0.5f ? 0.0f : 1.0f;
    default: return p < 0.5f ? 2.0f * p : 2.0f - 2.0f * p;
  }
}

void FillTables() {
  std::lock_guard<std::mutex> hold(g_tableFill);
  for (int32_t s = 0; s < 5; ++s) {
    if (g_tables[s]) continue;
    std::unique_ptr<float[]> table(new (std::nothrow) float[kTableSize]);
    if (!table) return;  // tried again at the next construction
    for (int32_t i = 0; i < kTableSize; ++i) table[i] = Shape(s, float(i) / float(kTableSize));
    g_tables[s] = std::move(table);
  }
}
}  // namespace

// Null for a shape out of range or a table that could not be allocated; Next then answers 1, which
// leaves the sound unchanged.
const float* TremoloLfo_Table(int32_t shape) {
  return shape >= 0 && shape < 5 ? g_tables[shape].get() : nullptr;
}

TremoloLfo::TremoloLfo() = default;

void TremoloLfo::SetRate(float rate) {
  rate_ = AudioEffect_Clamp(rate, 0.0f, 20.0f);
  // The share of a cycle covered by one sample: 5 Hz at 48000 gives about 0.000104, a cycle of
  // 9600 samples.
  increment_ = rate_ / float(sampleRate_);
}

void TremoloLfo::SetSampleRate(int32_t rate) {
  sampleRate_ = rate > 0 ? rate : 48000;
  increment_ = rate_ / float(sampleRate_);
}

void TremoloLfo::SetOffset(float offset) {
  offset = AudioEffect_Clamp(offset, 0.0f, 1.0f);
  // Only the change in offset moves the phase, so setting the same value twice does nothing. Going
  // from 0.25 to 0.75 advances it by half a cycle.
  phase_ = phase_ + (offset - offset_);
  while (phase_ >= 1.0f) phase_ -= 1.0f;
  while (phase_ < 0.0f) phase_ += 1.0f;
  offset_ = offset;
}

void TremoloLfo::SetShape(int32_t shape) { shape_ = shape < 0 ? 0 : shape > 4 ? 4 : shape; }

float TremoloLfo::Next() {
  const float* table = TremoloLfo_Table(shape_);
  float result = 1.0f;
  if (table) {
    const float p = AudioEffect_Clamp(phase_, 0.0f, 1.0f) * float(kTableSize);
    float whole = 0.0f;
    const float u = std::modf(p, &whole);
    int32_t i = int32_t(whole);
    // The clamp lets the phase reach 1.0, which gives index 512 and wraps to 0.
    const float v = table[i >= kTableSize ? i - kTableSize : i];
    // The last entry blends towards the first, so a ramp's jump is spread over one table step.
    const float w = table[(i + 1) % kTableSize];
    result = v + (w - v) * u;
  }
  phase_ += increment_;
  while (phase_ >= 1.0f) phase_ -= 1.0f;
  return result;
}

TremoloEffect::TremoloEffect(const double* params, int32_t count) {
  FillTables();
  SetBypass(Effect_Arg(params, count, 0, 0.0f));
  rateIn_.Init(AudioEffect_Clamp(Effect_Arg(params, count, 1, 5.0f), 0.0f, 20.0f));
  SetRate(rateIn_.Last());
  offsetIn_.Init(AudioEffect_Clamp(Effect_Arg(params, count, 3, 0.0f), 0.0f, 1.0f));
  SetOffset(offsetIn_.Last());
  shapeIn_.Init(float(int32_t(AudioEffect_Clamp(Effect_Arg(params, count, 4, 0.0f), 0.0f, 4.0f))));
  SetShape(shapeIn_.Last());
  intensityIn_.Init(AudioEffect_Clamp(Effect_Arg(params, count, 2, 1.0f), 0.0f, 1.0f));
  intensity_ = Glide(intensityIn_.Last());
  const int32_t rate = Effect_OutputRate();
  // SetSampleRate works the increment out again from the stored rate, so it may follow SetRate.
  for (TremoloLfo& lfo : lfo_) lfo.SetSampleRate(rate);
}

void TremoloEffect::SetRate(float value) {
  for (TremoloLfo& lfo : lfo_) lfo.SetRate(value);
}

void TremoloEffect::SetOffset(float value) {
  // Only odd channels shift, so the offset is the phase distance between the two channels of a
  // pair.
  for (int32_t i = 1; i < 8; i += 2) lfo_[i].SetOffset(value);
}

void TremoloEffect::SetShape(float value) {
  for (TremoloLfo& lfo : lfo_) lfo.SetShape(int32_t(value));
}

void TremoloEffect::SetParam(int32_t index, float value) {
  switch (index) {
    case 0: SetBypass(value); break;
    case 1: rateIn_.Post(AudioEffect_Clamp(value, 0.0f, 20.0f)); break;
    case 2: intensityIn_.Post(AudioEffect_Clamp(value, 0.0f, 1.0f)); break;
    case 3: offsetIn_.Post(AudioEffect_Clamp(value, 0.0f, 1.0f)); break;
    case 4: shapeIn_.Post(float(int32_t(AudioEffect_Clamp(value, 0.0f, 4.0f)))); break;
    default: break;
  }
}

void TremoloEffect::Process(float* samples, int32_t channels, int32_t frames) {
  if (!samples || frames < 1 || channels < 1) return;
  float v = 0.0f;
  if (rateIn_.Take(&v)) SetRate(v);
  if (intensityIn_.Take(&v)) intensity_.target = v;
  if (offsetIn_.Take(&v)) SetOffset(v);
  if (shapeIn_.Take(&v)) SetShape(v);
  const float a = Effect_GlideCoefficient();
  const bool bypass = Bypass();
  const int32_t n = Effect_Channels(channels);
  for (int32_t f = 0; f < frames; ++f) {
    const float I = intensity_.Advance(a);
    float* frame = samples + size_t(f) * size_t(channels);
    for (int32_t j = 0; j < n; ++j) {
      // Stepped under bypass too, so the wave keeps its place.
      const float lfo = lfo_[j].Next();
      // The gain is 1 - I * (1 - lfo): intensity 0.5 with the wave at 0 halves the sample.
      if (!bypass) frame[j] = (1.0f - I) * frame[j] + frame[j] * lfo * I;
    }
  }
}
