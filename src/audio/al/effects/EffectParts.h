#pragma once
// Building blocks shared by the DSP effects: parameter hand-over from the main thread,
// the glide and the 720-frame ramp. Only effect sources include this.
#include <atomic>
#include <cfloat>
#include <cstdint>

// A parameter written by the main thread while the device thread may be processing.
// The writer posts; the effect takes the value at the start of its next block, so a change
// lands on the next processed frame and no field is shared unguarded between the threads.
class ParamSlot {
 public:
  explicit ParamSlot(float initial = 0.0f) : value_(initial) {}
  void Post(float v) {
    value_.store(v, std::memory_order_relaxed);
    writes_.fetch_add(1, std::memory_order_release);
  }
  bool Take(float* out) {
    const uint32_t n = writes_.load(std::memory_order_acquire);
    if (n == seen_) return false;
    seen_ = n;
    *out = value_.load(std::memory_order_relaxed);
    return true;
  }
  // Construction only: the value is in force with nothing pending.
  void Init(float v) {
    value_.store(v, std::memory_order_relaxed);
    seen_ = writes_.load(std::memory_order_relaxed);
  }
  float Last() const { return value_.load(std::memory_order_relaxed); }

 private:
  std::atomic<float> value_;
  std::atomic<uint32_t> writes_{0};
  uint32_t seen_ = 0;  // device thread only
};

// exp(-pi/120) in single precision.
float Effect_GlideCoefficient();

struct Glide {
  explicit Glide(float v = 0.0f) : target(v), current(v) {}
  float Advance(float a) {
    current = (1.0f - a) * target + a * current;
    return current;
  }
  float target;
  float current;
};

struct Ramp {
  static constexpr int32_t kLength = 720;
  explicit Ramp(float v = 0.0f) : target(v), current(v) {}
  void Set(float v) {
    target = v;
    counter = kLength;
    step = (target - current) / float(kLength);
  }
  float Advance() {
    if (counter > 0) {
      --counter;
      current = current + step;
    } else {
      current = target;
      step = 0.0f;
      counter = 0;
    }
    return current;
  }
  float target;
  float current;
  float step = 0.0f;
  int32_t counter = 0;
};

// Parameter i of a construction array, or `fallback` when the array is too short.
inline float Effect_Arg(const double* params, int32_t count, int32_t index, float fallback) {
  return params && index < count ? float(params[index]) : fallback;
}

// The output device's rate and channel count (48000 and 2 without a device).
int32_t Effect_OutputRate();
int32_t Effect_OutputChannels();

inline int32_t Effect_Channels(int32_t channels) { return channels < 8 ? channels : 8; }
