#pragma once
// Base of the bus effects, the gain effect every bus uses as its gain stage, and the
// factory the bus graph creates effects with.
#include <atomic>
#include <cstdint>
#include <memory>

#include "audio/al/effects/EffectParts.h"

class AudioEffect {
 public:
  AudioEffect();
  virtual ~AudioEffect() = default;
  AudioEffect(const AudioEffect&) = delete;
  AudioEffect& operator=(const AudioEffect&) = delete;

  // In place on interleaved samples.
  virtual void Process(float* samples, int32_t channels, int32_t frames) = 0;
  virtual void SetParam(int32_t index, float value) = 0;
  // A NaN is "not 0". Set from the main thread while a block may be processing.
  void SetBypass(float value) { bypass_.store((value != 0.0f) ? 1 : 0, std::memory_order_relaxed); }

  int32_t Id() const { return id_; }
  uint8_t Bypass() const { return bypass_.load(std::memory_order_relaxed); }

 protected:
  int32_t id_;
  std::atomic<uint8_t> bypass_{0};
};

// Clamps as the effects do: above hi gives hi, then not above lo (NaN too) gives lo.
float AudioEffect_Clamp(float x, float lo, float hi);

class GainEffect : public AudioEffect {
 public:
  GainEffect();  // the bus gain stage: gain 1, not bypassed
  GainEffect(const double* params, int32_t count);  // [bypass, gain]
  void Process(float* samples, int32_t channels, int32_t frames) override;
  void SetParam(int32_t index, float value) override;
  // Sets target and current: the level changes at once, from the next processed frame.
  void SetGain(float value);
  float Gain() const { return gainIn_.Last(); }

 private:
  ParamSlot gainIn_{1.0f};
  Glide gain_{1.0f};
};

// Effect kinds 0 to 11; kinds this build cannot make give an empty reference.
std::shared_ptr<AudioEffect> MakeEffect(int32_t kind, const double* params, int32_t count);
