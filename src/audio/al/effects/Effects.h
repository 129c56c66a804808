#pragma once
// The DSP effects of the bus graph. Each works in place on interleaved float blocks at the
// output device's rate; parameters are clamped, never refused (index 0 is always bypass).
#include <cstdint>
#include <memory>
#include <vector>

#include "audio/al/AudioBuffer.h"
#include "audio/al/AudioEffect.h"
#include "audio/al/effects/EffectParts.h"

enum EffectKind : int32_t {
  kEffectBitcrusher = 0,
  kEffectDelay = 1,
  kEffectGain = 2,
  kEffectHPF2 = 3,
  kEffectLPF2 = 4,
  kEffectReverb1 = 5,
  kEffectTremolo = 6,
  kEffectPeakEQ = 7,
  kEffectHiShelf = 8,
  kEffectLoShelf = 9,
  kEffectEQ = 10,
  kEffectCompressor = 11,
};

// [bypass, gain, factor, resolution, mix]
class BitcrusherEffect : public AudioEffect {
 public:
  BitcrusherEffect(const double* params, int32_t count);
  void Process(float* samples, int32_t channels, int32_t frames) override;
  void SetParam(int32_t index, float value) override;

 private:
  ParamSlot gainIn_, factorIn_, resolutionIn_, mixIn_;
  Glide gain_;
  int32_t factor_ = 20;
  int32_t resolution_ = 8;
  Ramp mix_;
  float held_[8] = {};
  int32_t hold_ = 0;
};

// Interleaved channels x frames; reads outside give 0, writes outside are ignored.
class DelayLine : public AudioBuffer {
 public:
  DelayLine(int32_t channels, int32_t frames);
  float Read(int32_t channel, int32_t frame) const { return GetSample(channel, frame); }
  void Write(int32_t channel, int32_t frame, float value) { SetSample(channel, frame, value); }
  std::vector<int32_t> writePosition;
};

// [bypass, time, feedback, mix]
class DelayEffect : public AudioEffect {
 public:
  DelayEffect(const double* params, int32_t count);
  void Process(float* samples, int32_t channels, int32_t frames) override;
  void SetParam(int32_t index, float value) override;

 private:
  ParamSlot timeIn_, feedbackIn_, mixIn_;
  Ramp time_, feedback_, mix_;
  int32_t rate_;
  DelayLine line_;
};

enum class BiquadShape { kLowPass, kHighPass, kPeak, kHighShelf, kLowShelf };

// Direct form I; the state keeps running while bypassed.
// [bypass, cutoff, q] for the passes, [bypass, freq, q, gain] for peak and shelves.
class BiquadEffect : public AudioEffect {
 public:
  BiquadEffect(BiquadShape shape, const double* params, int32_t count);
  void Process(float* samples, int32_t channels, int32_t frames) override;
  void SetParam(int32_t index, float value) override;

 private:
  void Compute();
  BiquadShape shape_;
  ParamSlot freqIn_, qIn_, gainIn_;
  float freq_, q_, gain_ = 1.0f;
  float b0_ = 0, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
  float x1_[8] = {}, x2_[8] = {}, y1_[8] = {}, y2_[8] = {};
};

class HPF2Effect : public BiquadEffect {
 public:
  HPF2Effect(const double* params, int32_t count) : BiquadEffect(BiquadShape::kHighPass, params, count) {}
};
class LPF2Effect : public BiquadEffect {
 public:
  LPF2Effect(const double* params, int32_t count) : BiquadEffect(BiquadShape::kLowPass, params, count) {}
};
class PeakEQEffect : public BiquadEffect {
 public:
  PeakEQEffect(const double* params, int32_t count) : BiquadEffect(BiquadShape::kPeak, params, count) {}
};
class HiShelfEffect : public BiquadEffect {
 public:
  HiShelfEffect(const double* params, int32_t count) : BiquadEffect(BiquadShape::kHighShelf, params, count) {}
};
class LoShelfEffect : public BiquadEffect {
 public:
  LoShelfEffect(const double* params, int32_t count) : BiquadEffect(BiquadShape::kLowShelf, params, count) {}
};

// Eight damped combs into four all-passes per channel. [bypass, size, damp, mix]
class Reverb1Effect : public AudioEffect {
 public:
  Reverb1Effect(const double* params, int32_t count);
  void Process(float* samples, int32_t channels, int32_t frames) override;
  void SetParam(int32_t index, float value) override;

  struct Filter {
    float* buffer;
    int32_t length;
    int32_t index;
    float store;  // combs only
  };

 private:
  void SetSize(float value);
  void SetDamp(float value);
  ParamSlot sizeIn_, dampIn_, mixIn_;
  Ramp mix_;
  float feedback_ = 0, damp1_ = 0, damp2_ = 1;
  std::vector<float> storage_;
  Filter combs_[64];
  Filter allpasses_[32];
};

// One oscillator over a precomputed wave table.
class TremoloLfo {
 public:
  TremoloLfo();
  void SetRate(float rate);
  void SetSampleRate(int32_t rate);
  void SetOffset(float offset);
  void SetShape(int32_t shape);
  float Next();
  float Phase() const { return phase_; }

 private:
  int32_t sampleRate_ = 48000;
  int32_t shape_ = 0;
  float rate_ = 1.0f;
  float phase_ = 0.0f;
  float increment_ = 0.0f;
  float offset_ = 0.0f;
};

// The five 512-entry shape tables (null while one could not be made).
const float* TremoloLfo_Table(int32_t shape);

// [bypass, rate, intensity, offset, shape]
class TremoloEffect : public AudioEffect {
 public:
  TremoloEffect(const double* params, int32_t count);
  void Process(float* samples, int32_t channels, int32_t frames) override;
  void SetParam(int32_t index, float value) override;

 private:
  void SetRate(float value);
  void SetOffset(float value);
  void SetShape(float value);
  ParamSlot rateIn_, intensityIn_, offsetIn_, shapeIn_;
  Glide intensity_;
  TremoloLfo lfo_[8];
};

// Runs up to eight linked band instances it does not own. [bypass]
class EQEffect : public AudioEffect {
 public:
  EQEffect(const double* params, int32_t count);
  void Process(float* samples, int32_t channels, int32_t frames) override;
  void SetParam(int32_t index, float value) override;
  // Band 0 to 7: locut, loshelf, eq1 to eq4, hishelf, hicut. Callers hold the bus-graph lock.
  void SetBand(int32_t band, const std::shared_ptr<AudioEffect>& effect);

 private:
  std::weak_ptr<AudioEffect> bands_[8];
  AudioBuffer dry_;
};

class EnvelopeFollower {
 public:
  explicit EnvelopeFollower(float rate);
  void SetAttack(float seconds);
  void SetRelease(float seconds);
  float Step(float target, float previous) const {
    return target + (previous - target) * (target > previous ? attackCoef_ : releaseCoef_);
  }

 private:
  float attackCoef_, releaseCoef_;
  float attackRate_, releaseRate_;
  float attackTime_ = 0.05f, releaseTime_ = 0.25f;
};

// [bypass, ingain, threshold, ratio, attack, release, outgain]
class CompressorEffect : public AudioEffect {
 public:
  CompressorEffect(const double* params, int32_t count);
  void Process(float* samples, int32_t channels, int32_t frames) override;
  void SetParam(int32_t index, float value) override;

 private:
  ParamSlot ingainIn_, outgainIn_;
  Glide ingain_, outgain_;
  std::atomic<float> threshold_, ratio_, attack_, release_;
  float envelope_ = 0.0f;
  float thresholdSeen_ = -1.0f;  // the threshold in dB is worked out again only when it changes
  float thresholdDb_ = 0.0f;
  EnvelopeFollower follower_;
};
