/*
 * Hands out zeroed, aligned heap blocks and keeps interleaved float samples in them. Each block
 * stores the address malloc gave just before its aligned start, so it must be released with
 * FreeAlignedBlock and not with free.
 */
#include "audio/al/AudioBuffer.h"

#include <cstdlib>
#include <cstring>

void* AllocAlignedBlock(size_t size, size_t alignment) {
  if (size == 0) return nullptr;
  // Refuses sizes whose padded total would wrap around.
  if (size > SIZE_MAX - alignment - 8) return nullptr;
  size_t total = size + alignment + 8;
  char* raw = static_cast<char*>(std::malloc(total));
  if (!raw) return nullptr;
  uintptr_t p = reinterpret_cast<uintptr_t>(raw) + 8;
  // Rounds up after leaving 8 bytes for the stored address: raw 4096 gives 4104, then 4112 at
  // alignment 16.
  if (alignment != 0) p = (p + alignment - 1) / alignment * alignment;
  if (p + size > reinterpret_cast<uintptr_t>(raw) + total) {
    std::free(raw);
    return nullptr;
  }
  char* result = reinterpret_cast<char*>(p);
  std::memcpy(result - 8, &raw, sizeof raw);
  std::memset(result, 0, size);
  return result;
}

void FreeAlignedBlock(void* p) {
  if (!p) return;
  char* raw = nullptr;
  std::memcpy(&raw, static_cast<char*>(p) - 8, sizeof raw);
  std::free(raw);
}

AudioBuffer::~AudioBuffer() { FreeAlignedBlock(data_); }

void AudioBuffer::Resize(int32_t channels, int32_t frames) {
  if (channels < 1) channels = 1;
  if (frames < 1) frames = 1;
  if (channels > capChannels_ || frames > capFrames_ || !data_) {
    FreeAlignedBlock(data_);
    data_ = static_cast<float*>(AllocAlignedBlock(size_t(channels) * size_t(frames) * sizeof(float), 16));
    // On failure the shape and capacity become zero, so GetSample and SetSample reject every
    // index.
    capChannels_ = data_ ? channels : 0;
    capFrames_ = data_ ? frames : 0;
    if (!data_) {
      channels_ = frames_ = 0;
      return;
    }
  }
  channels_ = channels;
  frames_ = frames;
  std::memset(data_, 0, size_t(channels) * size_t(frames) * sizeof(float));
}

float AudioBuffer::GetSample(int32_t channel, int32_t frame) const {
  if (channel < 0 || frame < 0 || channel >= channels_ || frame >= frames_) return 0.0f;
  // Channel 1 of frame 3 in stereo is element 1 + 3 * 2 = 7.
  return data_[channel + size_t(frame) * channels_];
}

void AudioBuffer::SetSample(int32_t channel, int32_t frame, float value) {
  if (channel < 0 || frame < 0 || channel >= channels_ || frame >= frames_) return;
  data_[channel + size_t(frame) * channels_] = value;
}
