#include "audio/al/effects/Effects.h"

DelayLine::DelayLine(int32_t channels, int32_t frames) {
  Resize(channels, frames);
  writePosition.assign(size_t(Channels()), 0);
}

namespace {
int32_t LineFrames() { return int32_t(double(Effect_OutputRate()) * 5.0 + 1.0); }
}  // namespace

DelayEffect::DelayEffect(const double* params, int32_t count)
    : rate_(Effect_OutputRate()), line_(Effect_OutputChannels(), LineFrames()) {
  SetBypass(Effect_Arg(params, count, 0, 0.0f));
  const float t = AudioEffect_Clamp(Effect_Arg(params, count, 1, 0.2f), 0.0f, 5.0f);
  const float fb = AudioEffect_Clamp(Effect_Arg(params, count, 2, 0.5f), 0.0f, 1.0f);
  const float m = AudioEffect_Clamp(Effect_Arg(params, count, 3, 0.35f), 0.0f, 1.0f);
  timeIn_.Init(t);
  feedbackIn_.Init(fb);
  mixIn_.Init(m);
  time_ = Ramp(t);
  feedback_ = Ramp(fb);
  mix_ = Ramp(m);
}

void DelayEffect::SetParam(int32_t index, float value) {
  switch (index) {
    case 0: SetBypass(value); break;
    case 1: timeIn_.Post(AudioEffect_Clamp(value, 0.0f, 5.0f)); break;
    case 2: feedbackIn_.Post(AudioEffect_Clamp(value, 0.0f, 1.0f)); break;
    case 3: mixIn_.Post(AudioEffect_Clamp(value, 0.0f, 1.0f)); break;
    default: break;
  }
}

void DelayEffect::Process(float* samples, int32_t channels, int32_t frames) {
  if (!samples || frames < 1 || channels < 1) return;
  float v = 0.0f;
  if (timeIn_.Take(&v)) time_.Set(v);
  if (feedbackIn_.Take(&v)) feedback_.Set(v);
  if (mixIn_.Take(&v)) mix_.Set(v);
  const bool bypass = Bypass();
  // Channels beyond those the line was built for pass through untouched.
  const int32_t n = channels < line_.Channels() ? channels : line_.Channels();
  const int32_t L = line_.Frames();
  const int32_t C = line_.Channels();
  float* data = line_.Data();
  if (!data) return;
  const float rate = float(rate_);
  for (int32_t f = 0; f < frames; ++f) {
    const float t = time_.Advance();
    const float fb = feedback_.Advance();
    float m = mix_.Advance();
    if (bypass) m = 0.0f;
    const float d = rate * t;
    const int32_t whole = int32_t(d);
    const float frac = d - float(whole);
    float* frame = samples + size_t(f) * size_t(channels);
    for (int32_t j = 0; j < n; ++j) {
      const int32_t w = line_.writePosition[size_t(j)];
      int32_t r1 = w - whole;
      int32_t r2 = r1 - 1;
      while (r1 < 0) r1 += L;
      while (r2 < 0) r2 += L;
      const float a = data[size_t(r1) * size_t(C) + size_t(j)];
      const float b = data[size_t(r2) * size_t(C) + size_t(j)];
      const float y = a + (b - a) * frac;
      const int32_t next = (w + 1) % L;
      line_.writePosition[size_t(j)] = next;
      data[size_t(next) * size_t(C) + size_t(j)] = fb * y + frame[j];
      frame[j] = (1.0f - m) * frame[j] + m * y;
    }
  }
}
