/*
 * Runs the linked bands in index order on one block in place, each taking the previous one's
 * output; bypass puts the saved input back only afterwards, so the bands still run.
 */
#include <cstring>

#include "audio/al/effects/Effects.h"

EQEffect::EQEffect(const double* params, int32_t count) { SetBypass(Effect_Arg(params, count, 0, 0.0f)); }

void EQEffect::SetParam(int32_t index, float value) {
  if (index == 0) SetBypass(value);
}

void EQEffect::SetBand(int32_t band, const std::shared_ptr<AudioEffect>& effect) {
  if (band >= 0 && band < 8) bands_[band] = effect;
}

void EQEffect::Process(float* samples, int32_t channels, int32_t frames) {
  if (!samples || frames < 1 || channels < 1) return;
  // The whole frame is kept, so a bypassed EQ gives back its input exactly.
  dry_.Resize(channels, frames);
  const size_t count = size_t(channels) * size_t(frames);
  float* dry = dry_.Data();
  if (dry) std::memcpy(dry, samples, count * sizeof(float));
  for (auto& link : bands_) {
    // lock() keeps the band alive for the call; a released band gives null and is skipped.
    if (std::shared_ptr<AudioEffect> band = link.lock()) band->Process(samples, channels, frames);
  }
  if (Bypass() && dry) std::memcpy(samples, dry, count * sizeof(float));
}
