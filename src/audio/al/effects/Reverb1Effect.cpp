/*
 * Adds reverberation to interleaved float audio in place. The constructor lays all delay lines out
 * in one block and sets the starting values. SetParam only posts clamped values, and Process takes
 * them at the start of a block before it runs each channel through eight parallel combs and then
 * four allpasses in series. Filter state carries over between blocks, so the tail continues from
 * one call to the next.
 */
#include "audio/al/effects/Effects.h"

namespace {
// Even channels use the first half of each list, odd channels the second.
const int32_t kCombLengths[16] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617,
                                  1139, 1211, 1300, 1379, 1445, 1514, 1580, 1640};
const int32_t kAllpassLengths[8] = {556, 441, 341, 225, 579, 464, 364, 248};
constexpr float kInputGain = 0.015f;
constexpr float kAllpassFeedback = 0.5f;
}  // namespace

Reverb1Effect::Reverb1Effect(const double* params, int32_t count) {
  size_t total = 0;
  for (int32_t group = 0; group < 4; ++group) {
    for (int32_t len : kCombLengths) total += size_t(len);
    for (int32_t len : kAllpassLengths) total += size_t(len);
  }
  storage_.assign(total, 0.0f);  // once, at construction
  // The filters keep raw pointers into storage_, so it must not be resized after this. One group
  // takes 22232 comb and 3218 allpass floats, 101800 for all four.
  float* next = storage_.data();
  for (int32_t group = 0; group < 4; ++group) {
    for (int32_t i = 0; i < 16; ++i) {
      combs_[group * 16 + i] = Filter{next, kCombLengths[i], 0, 0.0f};
      next += kCombLengths[i];
    }
    for (int32_t i = 0; i < 8; ++i) {
      allpasses_[group * 8 + i] = Filter{next, kAllpassLengths[i], 0, 0.0f};
      next += kAllpassLengths[i];
    }
  }
  SetBypass(Effect_Arg(params, count, 0, 0.0f));
  const float size = AudioEffect_Clamp(Effect_Arg(params, count, 1, 0.7f), 0.0f, 1.0f);
  const float damp = AudioEffect_Clamp(Effect_Arg(params, count, 2, 0.1f), 0.0f, 1.0f);
  const float m = AudioEffect_Clamp(Effect_Arg(params, count, 3, 0.35f), 0.0f, 1.0f);
  sizeIn_.Init(size);
  dampIn_.Init(damp);
  mixIn_.Init(m);
  SetSize(size);
  SetDamp(damp);
  mix_ = Ramp(m);
}

void Reverb1Effect::SetSize(float value) {
  // Size 0 gives 0.7, the default 0.7 gives 0.896 and size 1 gives 0.98. Staying below 1 makes the
  // comb loops die away.
  feedback_ = AudioEffect_Clamp(value * 0.28f + 0.7f, 0.0f, 1.0f);
}

void Reverb1Effect::SetDamp(float value) {
  damp1_ = AudioEffect_Clamp(value * 0.4f, 0.0f, 1.0f);
  damp2_ = 1.0f - damp1_;
}

void Reverb1Effect::SetParam(int32_t index, float value) {
  switch (index) {
    case 0: SetBypass(value); break;
    case 1: sizeIn_.Post(AudioEffect_Clamp(value, 0.0f, 1.0f)); break;
    case 2: dampIn_.Post(AudioEffect_Clamp(value, 0.0f, 1.0f)); break;
    case 3: mixIn_.Post(AudioEffect_Clamp(value, 0.0f, 1.0f)); break;
    default: break;
  }
}

void Reverb1Effect::Process(float* samples, int32_t channels, int32_t frames) {
  if (!samples || frames < 1 || channels < 1) return;
  float v = 0.0f;
  if (sizeIn_.Take(&v)) SetSize(v);
  if (dampIn_.Take(&v)) SetDamp(v);
  if (mixIn_.Take(&v)) mix_.Set(v);
  const bool bypass = Bypass();
  const int32_t n = Effect_Channels(channels);
  const float feedback = feedback_, damp1 = damp1_, damp2 = damp2_;
  for (int32_t f = 0; f < frames; ++f) {
    float m = mix_.Advance();
    // Bypass zeroes only the wet share. The ramp and filters still run, so the tail is current
    // when bypass ends.
    if (bypass) m = 0.0f;
    float* frame = samples + size_t(f) * size_t(channels);
    for (int32_t c = 0; c < n; ++c) {
      const float x = frame[c] * kInputGain;
      float sum = 0.0f;
      // Channel 1 starts at comb 8, the second half of group 0; channel 2 starts at comb 16, the
      // first half of group 1.
      Filter* comb = combs_ + 8 * c;
      for (int32_t k = 0; k < 8; ++k) {
        Filter& cf = comb[k];
        // The slot is read before it is overwritten, which makes the delay exactly length samples.
        const float o = cf.buffer[cf.index];
        cf.store = o * damp2 + cf.store * damp1;
        cf.buffer[cf.index] = cf.store * feedback + x;
        if (++cf.index >= cf.length) cf.index = 0;
        sum += o;
      }
      float in = sum;
      Filter* ap = allpasses_ + 4 * c;
      for (int32_t k = 0; k < 4; ++k) {
        Filter& af = ap[k];
        const float b = af.buffer[af.index];
        const float out = b - in;
        af.buffer[af.index] = b * kAllpassFeedback + in;
        if (++af.index >= af.length) af.index = 0;
        in = out;
      }
      frame[c] = (1.0f - m) * frame[c] + m * in;
    }
  }
}
