#include <cfloat>
#include <cmath>

#include "audio/al/effects/Effects.h"

EnvelopeFollower::EnvelopeFollower(float rate)
    : attackCoef_(std::exp(-1.0f / (rate * 0.05f))),
      releaseCoef_(std::exp(-1.0f / (rate * 0.25f))),
      attackRate_(rate),
      releaseRate_(rate) {}

void EnvelopeFollower::SetAttack(float seconds) {
  if (seconds != attackTime_ || std::isnan(seconds) || std::isnan(attackTime_)) {
    attackCoef_ = std::exp(-1.0f / (seconds * attackRate_));
    attackTime_ = seconds;
  }
}

void EnvelopeFollower::SetRelease(float seconds) {
  if (seconds != releaseTime_ || std::isnan(seconds) || std::isnan(releaseTime_)) {
    releaseCoef_ = std::exp(-1.0f / (seconds * releaseRate_));
    releaseTime_ = seconds;
  }
}

CompressorEffect::CompressorEffect(const double* params, int32_t count)
    : threshold_(AudioEffect_Clamp(Effect_Arg(params, count, 2, 0.125f), 0.001f, 1.0f)),
      ratio_(AudioEffect_Clamp(Effect_Arg(params, count, 3, 4.0f), 1.0f, FLT_MAX)),
      attack_(AudioEffect_Clamp(Effect_Arg(params, count, 4, 0.05f), 0.001f, 0.1f)),
      release_(AudioEffect_Clamp(Effect_Arg(params, count, 5, 0.25f), 0.01f, 1.0f)),
      follower_(float(Effect_OutputRate())) {
  SetBypass(Effect_Arg(params, count, 0, 0.0f));
  ingainIn_.Init(AudioEffect_Clamp(Effect_Arg(params, count, 1, 1.0f), 0.0f, FLT_MAX));
  outgainIn_.Init(AudioEffect_Clamp(Effect_Arg(params, count, 6, 1.0f), 0.0f, FLT_MAX));
  ingain_ = Glide(ingainIn_.Last());
  outgain_ = Glide(outgainIn_.Last());
}

void CompressorEffect::SetParam(int32_t index, float value) {
  switch (index) {
    case 0: SetBypass(value); break;
    case 1: ingainIn_.Post(AudioEffect_Clamp(value, 0.0f, FLT_MAX)); break;
    case 2: threshold_.exchange(AudioEffect_Clamp(value, 0.001f, 1.0f)); break;
    case 3: ratio_.exchange(AudioEffect_Clamp(value, 1.0f, FLT_MAX)); break;
    case 4: attack_.exchange(AudioEffect_Clamp(value, 0.001f, 0.1f)); break;
    case 5: release_.exchange(AudioEffect_Clamp(value, 0.01f, 1.0f)); break;
    case 6: outgainIn_.Post(AudioEffect_Clamp(value, 0.0f, FLT_MAX)); break;
    default: break;
  }
}

void CompressorEffect::Process(float* samples, int32_t channels, int32_t frames) {
  if (!samples || frames < 1 || channels < 1) return;
  float v = 0.0f;
  if (ingainIn_.Take(&v)) ingain_.target = v;
  if (outgainIn_.Take(&v)) outgain_.target = v;
  const float a = Effect_GlideCoefficient();
  const bool bypass = Bypass();
  const int32_t n = Effect_Channels(channels);
  float s[8];
  for (int32_t f = 0; f < frames; ++f) {
    const float gi = ingain_.Advance(a);
    float* frame = samples + size_t(f) * size_t(channels);
    float peak = 0.0f;
    for (int32_t j = 0; j < n; ++j) {
      s[j] = gi * frame[j];
      const float mag = std::fabs(s[j]);
      if (mag > peak) peak = mag;
    }
    const float threshold = threshold_.load(std::memory_order_relaxed);
    if (!(threshold == thresholdSeen_)) {
      thresholdSeen_ = threshold;
      thresholdDb_ = 20.0f * std::log10(threshold);
    }
    const float over = 20.0f * std::log10(peak) - thresholdDb_;
    const float target = over > 0.0f ? over : 0.0f;
    follower_.SetAttack(attack_.load(std::memory_order_relaxed));
    follower_.SetRelease(release_.load(std::memory_order_relaxed));
    envelope_ = follower_.Step(target, envelope_);
    if (bypass) continue;
    const float ratio = ratio_.load(std::memory_order_relaxed);
    const float r = envelope_ / ratio - envelope_;
    const float k = std::pow(10.0f, r / 20.0f);
    const float go = outgain_.Advance(a);
    for (int32_t j = 0; j < n; ++j) frame[j] = s[j] * k * go;
  }
}
