#pragma once
// The software mixer: turns the playing sources of the current context into the device's
// blocks. The output device's thread calls MixSources, then AdvanceSources, per block.
#include <cstdint>

struct ALCdevice_struct;
struct AudioContext;
struct AudioSource;
struct SoundBuffer;

struct SourceGains {
  float gains[9];  // per output channel
  float pitch;     // doppler pitch factor
};

struct MixBlockRecord {
  void* block;
  int32_t frames;
  int32_t channels;
  int32_t bytesPerSample;
};

void MixSources(ALCdevice_struct* device, void* out, int32_t frames, bool spatial);
void AdvanceSources(ALCdevice_struct* device, int32_t frames);
void ComputeSourceGains(const AudioSource* source, const AudioContext* context, const ALCdevice_struct* device,
                        float gain, SourceGains* out, bool spatial);
int32_t PanPosition(float re, float im);
float StereoCoefficient(const ALCdevice_struct* device, int32_t channels, int32_t sourceChannel, int32_t outputChannel);
void AccumulateWithRamp(const ALCdevice_struct* device, int32_t sourceChannels, const float* scratch, int32_t channels,
                        float* dst, const float* start, const float* end, int32_t rampFrames, int32_t frames);
// The fixed-point step (1/16384 frame per output frame) of a source reading `buffer`.
uint32_t SourceStep(const AudioSource* source, const SoundBuffer* buffer, const ALCdevice_struct* device);
// Resamples the source's current read position into `out` (source channels per frame);
// returns the frames produced. Null when no reader handles the format.
using SourceReader = int32_t (*)(float* out, int32_t frames, const SoundBuffer* buffer, const AudioSource* source,
                                 const ALCdevice_struct* device);
SourceReader FindSourceReader(int32_t channels, int32_t bytes);

// The blocks mixed since the last AdvanceSources, for the audio debug window.
int32_t MixBlockLog_Count();
int32_t MixBlockLog_HighWater();
// Calls `visit` for each of the first high-water-mark records that holds a block, with the
// log locked: the device thread waits until it returns. Blocks are the log's own copies.
using MixBlockVisitor = void (*)(const MixBlockRecord& record, int32_t index, void* user);
void MixBlockLog_Visit(MixBlockVisitor visit, void* user);
