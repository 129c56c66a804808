#pragma once
// Interleaved float sample buffers and the aligned blocks behind them.
#include <cstddef>
#include <cstdint>

// From the process heap (not the memory manager); zeroed; null for size 0.
void* AllocAlignedBlock(size_t size, size_t alignment);
void FreeAlignedBlock(void* p);

class AudioBuffer {
 public:
  AudioBuffer() = default;
  virtual ~AudioBuffer();
  AudioBuffer(const AudioBuffer&) = delete;
  AudioBuffer& operator=(const AudioBuffer&) = delete;

  // Grows only when the shape needs more channels or frames; always zeroes the shape.
  virtual void Resize(int32_t channels, int32_t frames);
  float* Data() { return data_; }
  const float* Data() const { return data_; }
  int32_t Channels() const { return channels_; }
  int32_t Frames() const { return frames_; }
  int32_t CapacityChannels() const { return capChannels_; }
  int32_t CapacityFrames() const { return capFrames_; }
  float GetSample(int32_t channel, int32_t frame) const;
  void SetSample(int32_t channel, int32_t frame, float value);

 protected:
  float* data_ = nullptr;
  int32_t capChannels_ = 0;
  int32_t capFrames_ = 0;
  int32_t channels_ = 0;
  int32_t frames_ = 0;
};
