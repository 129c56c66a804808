/*
 * Supplies the bus effects with shared helpers and builds them: ids, the output format with
 * fallbacks, a clamp, the gain effect and a factory from kind code to object. A gain travels from
 * SetGain, which clamps and posts it, through a ParamSlot to the next Process call, which takes it
 * and rebuilds the glide before touching a sample. SetGain itself never changes the glide, so the
 * setter and the processing code meet only in the slot and the bypass flag.
 */
#include "audio/al/AudioEffect.h"

#include <atomic>
#include <cfloat>
#include <cmath>

#include "audio/al/AudioLib.h"
#include "audio/al/AudioObjects.h"
#include "audio/al/Device.h"
#include "audio/al/effects/Effects.h"

namespace {
std::atomic<int32_t> g_nextEffectId{0};
// About 0.9742, computed once at start-up; GainEffect passes it to the glide once per frame.
const float kGlide = std::exp(-0.02617994f);

// Null when no context is current, so callers need a single test on the device.
const ALCdevice_struct* OutputDevice() {
  AudioContext* context = alcGetCurrentContext();
  return context ? context->device : nullptr;
}
}  // namespace

float Effect_GlideCoefficient() { return kGlide; }

// The result is above zero in each case, so callers can divide by it.
int32_t Effect_OutputRate() {
  const ALCdevice_struct* device = OutputDevice();
  return device && device->frequency > 0 ? device->frequency : 48000;
}

int32_t Effect_OutputChannels() {
  const ALCdevice_struct* device = OutputDevice();
  return device && device->channelCount > 0 ? device->channelCount : 2;
}

// fetch_add returns the count before the increment: the first effect gets id 0, and effects built
// on different threads still get distinct ids.
AudioEffect::AudioEffect() : id_(g_nextEffectId.fetch_add(1)) {}

float AudioEffect_Clamp(float x, float lo, float hi) {
  if (x > hi) x = hi;
  // The negated test is deliberate: with x NaN both x > hi and x < lo are false, so a plain x < lo
  // would let the NaN through.
  if (!(x > lo)) x = lo;
  return x;
}

GainEffect::GainEffect() = default;

GainEffect::GainEffect(const double* params, int32_t count) {
  SetBypass(Effect_Arg(params, count, 0, 0.0f));
  const float g = AudioEffect_Clamp(Effect_Arg(params, count, 1, 0.5f), 0.0f, FLT_MAX);
  gainIn_.Init(g);
  // Slot and glide get the same clamped value, so Gain() and the level applied by Process agree
  // from the start.
  gain_ = Glide(g);
}

void GainEffect::Process(float* samples, int32_t channels, int32_t frames) {
  if (!samples || frames < 1 || channels < 1) return;
  float g = 0.0f;
  // Taken once per call: a gain posted while this block runs waits for the next one.
  if (gainIn_.Take(&g)) gain_ = Glide(g);
  // Read once so that a block is either wholly processed or wholly left alone. The glide below
  // advances even when bypassed.
  const bool bypass = Bypass();
  for (int32_t f = 0; f < frames; ++f) {
    const float before = gain_.current;
    const float current = gain_.Advance(kGlide);
    float* frame = samples + size_t(f) * size_t(channels);
    if (!bypass)
      for (int32_t c = 0; c < channels; ++c) frame[c] *= current;
    if (current == before) {
      // The glide has settled on a fixed point: every later frame gets the same gain.
      if (!bypass) {
        // With 4 frames of 2 channels settled at f = 0, 6 samples remain. On the last frame rest
        // is 0 and tail, one past the end, is not read.
        const size_t rest = size_t(frames - f - 1) * size_t(channels);
        float* tail = frame + channels;
        for (size_t i = 0; i < rest; ++i) tail[i] *= current;
      }
      break;
    }
  }
}

void GainEffect::SetParam(int32_t index, float value) {
  if (index == 0) SetBypass(value);
  else if (index == 1) SetGain(value);
}

// Negative and NaN gains become 0, and infinity becomes FLT_MAX.
void GainEffect::SetGain(float value) { gainIn_.Post(AudioEffect_Clamp(value, 0.0f, FLT_MAX)); }

std::shared_ptr<AudioEffect> MakeEffect(int32_t kind, const double* params, int32_t count) {
  switch (kind) {
    case kEffectBitcrusher: return std::make_shared<BitcrusherEffect>(params, count);
    case kEffectDelay: return std::make_shared<DelayEffect>(params, count);
    case kEffectGain: return std::make_shared<GainEffect>(params, count);
    case kEffectHPF2: return std::make_shared<HPF2Effect>(params, count);
    case kEffectLPF2: return std::make_shared<LPF2Effect>(params, count);
    case kEffectReverb1: return std::make_shared<Reverb1Effect>(params, count);
    case kEffectTremolo: return std::make_shared<TremoloEffect>(params, count);
    case kEffectPeakEQ: return std::make_shared<PeakEQEffect>(params, count);
    case kEffectHiShelf: return std::make_shared<HiShelfEffect>(params, count);
    case kEffectLoShelf: return std::make_shared<LoShelfEffect>(params, count);
    case kEffectEQ: return std::make_shared<EQEffect>(params, count);
    case kEffectCompressor: return std::make_shared<CompressorEffect>(params, count);
    default: return {};
  }
}
