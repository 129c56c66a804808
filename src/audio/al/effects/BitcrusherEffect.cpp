#include <cfloat>
#include <cmath>

#include "audio/al/effects/Effects.h"

BitcrusherEffect::BitcrusherEffect(const double* params, int32_t count) {
  SetBypass(Effect_Arg(params, count, 0, 0.0f));
  const float g = AudioEffect_Clamp(Effect_Arg(params, count, 1, 1.0f), 0.0f, FLT_MAX);
  factor_ = int32_t(AudioEffect_Clamp(Effect_Arg(params, count, 2, 20.0f), 1.0f, 100.0f));
  resolution_ = int32_t(AudioEffect_Clamp(Effect_Arg(params, count, 3, 8.0f), 2.0f, 16.0f));
  const float m = AudioEffect_Clamp(Effect_Arg(params, count, 4, 0.8f), 0.0f, 1.0f);
  gainIn_.Init(g);
  factorIn_.Init(float(factor_));
  resolutionIn_.Init(float(resolution_));
  mixIn_.Init(m);
  gain_ = Glide(g);
  mix_ = Ramp(m);
}

void BitcrusherEffect::SetParam(int32_t index, float value) {
  switch (index) {
    case 0: SetBypass(value); break;
    case 1: gainIn_.Post(AudioEffect_Clamp(value, 0.0f, FLT_MAX)); break;
    case 2: factorIn_.Post(float(int32_t(AudioEffect_Clamp(value, 1.0f, 100.0f)))); break;
    case 3: resolutionIn_.Post(float(int32_t(AudioEffect_Clamp(value, 2.0f, 16.0f)))); break;
    case 4: mixIn_.Post(AudioEffect_Clamp(value, 0.0f, 1.0f)); break;
    default: break;
  }
}

void BitcrusherEffect::Process(float* samples, int32_t channels, int32_t frames) {
  if (!samples || frames < 1 || channels < 1) return;
  float v = 0.0f;
  if (gainIn_.Take(&v)) gain_.target = v;
  if (factorIn_.Take(&v)) factor_ = int32_t(v);
  if (resolutionIn_.Take(&v)) resolution_ = int32_t(v);
  if (mixIn_.Take(&v)) mix_.Set(v);
  const float a = Effect_GlideCoefficient();
  const bool bypass = Bypass();
  const int32_t n = Effect_Channels(channels);
  const float L = float(int32_t(1) << (resolution_ - 1));
  for (int32_t f = 0; f < frames; ++f) {
    const float g = gain_.Advance(a);
    const float m = mix_.Advance();
    float* frame = samples + size_t(f) * size_t(channels);
    for (int32_t j = 0; j < n; ++j) {
      if (hold_ == 0) {
        float h = g * frame[j];
        h = h > 1.0f ? 1.0f : h;
        held_[j] = h < -1.0f ? -1.0f : h;
      }
      if (bypass) continue;
      const float q = held_[j] > 0.0f ? L - 1.0f : L;
      held_[j] = std::round(q * held_[j]) / q;
      frame[j] = (1.0f - m) * frame[j] + m * held_[j];
    }
    hold_ = (hold_ + 1) % factor_;
  }
}
