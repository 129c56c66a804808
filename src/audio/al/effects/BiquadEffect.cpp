#include <cfloat>
#include <cmath>

#include "audio/al/effects/Effects.h"

namespace {
constexpr float kPi = 3.1415927f;

float NyquistLimit() {
  const float half = float(Effect_OutputRate()) / 2.0f;
  return half < 20000.0f ? half : 20000.0f;
}

bool HasGain(BiquadShape shape) { return shape != BiquadShape::kLowPass && shape != BiquadShape::kHighPass; }

float DefaultFrequency(BiquadShape shape) {
  switch (shape) {
    case BiquadShape::kLowPass: return 500.0f;
    case BiquadShape::kHighPass: return 1500.0f;
    case BiquadShape::kPeak: return 1500.0f;
    case BiquadShape::kHighShelf: return 5000.0f;
    case BiquadShape::kLowShelf: return 500.0f;
  }
  return 1000.0f;
}
}  // namespace

BiquadEffect::BiquadEffect(BiquadShape shape, const double* params, int32_t count) : shape_(shape) {
  const bool gained = HasGain(shape);
  SetBypass(Effect_Arg(params, count, 0, 0.0f));
  freq_ = AudioEffect_Clamp(Effect_Arg(params, count, 1, DefaultFrequency(shape)), 10.0f, NyquistLimit());
  q_ = AudioEffect_Clamp(Effect_Arg(params, count, 2, gained ? 1.0f : 1.5f), 1.0f, 100.0f);
  if (gained) gain_ = AudioEffect_Clamp(Effect_Arg(params, count, 3, 0.01f), 0.000001f, FLT_MAX);
  freqIn_.Init(freq_);
  qIn_.Init(q_);
  gainIn_.Init(gain_);
  Compute();
}

void BiquadEffect::SetParam(int32_t index, float value) {
  switch (index) {
    case 0: SetBypass(value); break;
    case 1: freqIn_.Post(AudioEffect_Clamp(value, 10.0f, NyquistLimit())); break;
    case 2: qIn_.Post(AudioEffect_Clamp(value, 1.0f, 100.0f)); break;
    case 3:
      if (HasGain(shape_)) gainIn_.Post(AudioEffect_Clamp(value, 0.000001f, FLT_MAX));
      break;
    default: break;
  }
}

void BiquadEffect::Compute() {
  const float w0 = 2.0f * kPi * freq_ / float(Effect_OutputRate());
  const float c = std::cos(w0);
  const float s = std::sin(w0);
  const float alpha = s / (2.0f * q_);
  const float A = std::sqrt(gain_);
  const float k = 2.0f * std::sqrt(A) * alpha;
  float b0 = 0, b1 = 0, b2 = 0, a0 = 1, a1 = 0, a2 = 0;
  switch (shape_) {
    case BiquadShape::kLowPass:
      b0 = (1.0f - c) / 2.0f; b1 = 1.0f - c; b2 = (1.0f - c) / 2.0f;
      a0 = 1.0f + alpha; a1 = -2.0f * c; a2 = 1.0f - alpha;
      break;
    case BiquadShape::kHighPass:
      b0 = (1.0f + c) / 2.0f; b1 = -(1.0f + c); b2 = (1.0f + c) / 2.0f;
      a0 = 1.0f + alpha; a1 = -2.0f * c; a2 = 1.0f - alpha;
      break;
    case BiquadShape::kPeak:
      b0 = 1.0f + alpha * A; b1 = -2.0f * c; b2 = 1.0f - alpha * A;
      a0 = 1.0f + alpha / A; a1 = -2.0f * c; a2 = 1.0f - alpha / A;
      break;
    case BiquadShape::kLowShelf:
      b0 = A * ((A + 1.0f) - (A - 1.0f) * c + k);
      b1 = 2.0f * A * ((A - 1.0f) - (A + 1.0f) * c);
      b2 = A * ((A + 1.0f) - (A - 1.0f) * c - k);
      a0 = (A + 1.0f) + (A - 1.0f) * c + k;
      a1 = -2.0f * ((A - 1.0f) + (A + 1.0f) * c);
      a2 = (A + 1.0f) + (A - 1.0f) * c - k;
      break;
    case BiquadShape::kHighShelf:
      b0 = A * ((A + 1.0f) + (A - 1.0f) * c + k);
      b1 = -2.0f * A * ((A - 1.0f) + (A + 1.0f) * c);
      b2 = A * ((A + 1.0f) + (A - 1.0f) * c - k);
      a0 = (A + 1.0f) - (A - 1.0f) * c + k;
      a1 = 2.0f * ((A - 1.0f) - (A + 1.0f) * c);
      a2 = (A + 1.0f) - (A - 1.0f) * c - k;
      break;
  }
  b0_ = b0 / a0;
  b1_ = b1 / a0;
  b2_ = b2 / a0;
  a1_ = a1 / a0;
  a2_ = a2 / a0;
}

void BiquadEffect::Process(float* samples, int32_t channels, int32_t frames) {
  if (!samples || frames < 1 || channels < 1) return;
  bool changed = freqIn_.Take(&freq_);
  changed = qIn_.Take(&q_) || changed;
  changed = gainIn_.Take(&gain_) || changed;
  if (changed) Compute();
  const bool bypass = Bypass();
  const int32_t n = Effect_Channels(channels);
  for (int32_t f = 0; f < frames; ++f) {
    float* frame = samples + size_t(f) * size_t(channels);
    for (int32_t j = 0; j < n; ++j) {
      const float x = frame[j];
      const float y = b0_ * x + b1_ * x1_[j] + b2_ * x2_[j] - a1_ * y1_[j] - a2_ * y2_[j];
      x2_[j] = x1_[j];
      x1_[j] = x;
      y2_[j] = y1_[j];
      y1_[j] = y;
      if (!bypass) frame[j] = y;
    }
  }
}
