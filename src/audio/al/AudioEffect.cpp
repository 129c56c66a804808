#include "audio/al/AudioEffect.h"

#include <atomic>
#include <cfloat>
#include <cmath>

namespace {
std::atomic<int32_t> g_nextEffectId{0};
const float kGlide = std::exp(-0.02617994f);
enum { kKindGain = 2 };
}  // namespace

AudioEffect::AudioEffect() : id_(g_nextEffectId.fetch_add(1)) {}

float AudioEffect_Clamp(float x, float lo, float hi) {
  if (x > hi) x = hi;
  if (!(x > lo)) x = lo;
  return x;
}

GainEffect::GainEffect() = default;

GainEffect::GainEffect(const double* params, int32_t count) {
  if (params && count > 0) SetBypass(float(params[0]));
  if (params && count > 1) SetGain(float(params[1]));
}

void GainEffect::Process(float* samples, int32_t channels, int32_t frames) {
  if (!samples || frames < 1 || channels < 1) return;
  for (int32_t f = 0; f < frames; ++f) {
    current_ = (1.0f - kGlide) * target_ + kGlide * current_;
    if (bypass_) continue;
    float* frame = samples + size_t(f) * channels;
    for (int32_t c = 0; c < channels; ++c) frame[c] *= current_;
  }
}

void GainEffect::SetParam(int32_t index, float value) {
  if (index == 0) SetBypass(value);
  else if (index == 1) SetGain(value);
}

void GainEffect::SetGain(float value) {
  target_ = current_ = AudioEffect_Clamp(value, 0.0f, FLT_MAX);
}

std::shared_ptr<AudioEffect> MakeEffect(int32_t kind, const double* params, int32_t count) {
  switch (kind) {
    case kKindGain:
      return std::make_shared<GainEffect>(params, count);
    default:
      return {};  // the other kinds arrive with the DSP effects
  }
}
