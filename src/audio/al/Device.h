#pragma once
// Output and capture devices of the library. A back end derives from ALCdevice_struct;
// the mixer reads the format, rate, speaker layout and panning table kept here.
#include <atomic>
#include <cstdint>

#include "os/Thread.h"

enum Speaker : int32_t {
  kSpeakerFrontLeft = 0,
  kSpeakerFrontRight = 1,
  kSpeakerFrontCentre = 2,
  kSpeakerLfe = 3,
  kSpeakerBackLeft = 4,
  kSpeakerBackRight = 5,
  kSpeakerBackCentre = 6,
  kSpeakerSideLeft = 7,
  kSpeakerSideRight = 8,
};

struct ALCdevice_struct {
  ALCdevice_struct() = default;
  virtual ~ALCdevice_struct() = default;
  ALCdevice_struct(const ALCdevice_struct&) = delete;
  ALCdevice_struct& operator=(const ALCdevice_struct&) = delete;

  // Rewrites the speaker list into the layout's output channel order.
  virtual void SetOutputChannelOrder();
  virtual void Open(const char* /*name*/) {}
  virtual void Stop() {}
  virtual void Start() {}
  virtual void StartThread() {}
  virtual void StopThread() {}
  virtual void CaptureOpen(int32_t /*rate*/, int32_t /*frames*/) {}
  virtual void CaptureClose() {}
  virtual void CaptureStart() {}
  virtual void CaptureStop() {}
  virtual int32_t CaptureSamples(void* /*destination*/, int32_t /*count*/) { return 0; }
  virtual int32_t AvailableSamples() { return 0; }

  int32_t SpeakerOf(int32_t channel) const {
    return channel >= 0 && channel < 9 ? speakers[channel] : -1;
  }

  int32_t format = 0x1103;
  int32_t frequency = 48000;
  int32_t updateSize = 1600;
  int32_t channelCount = 2;
  uint32_t playMask = 1;
  int32_t layoutChannels = 0;
  int32_t speakers[9] = {};
  float panning[512][9] = {};

  ThreadRecord thread;
  std::atomic<bool> stopFlag{false};
  void* block = nullptr;
};

// Pulls the mix at the real-time rate on its own thread and discards it.
struct ALCdevice_null : ALCdevice_struct {
  ~ALCdevice_null() override;
  void StartThread() override;
  void StopThread() override;
};

// No thread: the owner pulls blocks itself (tests, offline rendering, benchmarks).
struct ALCdevice_manual : ALCdevice_struct {
  ALCdevice_manual(int32_t formatCode, int32_t rate);
  // MixSources then AdvanceSources for `frames` frames of the device's format.
  void Pull(void* out, int32_t frames);
};

// Speaker layouts and the 512-row panning table from the device's format.
void InitPanning(ALCdevice_struct* device);

// The back end OpenOutputDevice tries first; without one the null device is used.
using OutputDeviceFactory = ALCdevice_struct* (*)();
void SetOutputDeviceFactory(OutputDeviceFactory factory);

bool OpenAudio(const char* name, const int32_t* attributes);
// Undoes OpenAudio: no context current, context destroyed, device closed.
void CloseAudio();
ALCdevice_struct* OpenOutputDevice();
bool alcCloseDevice(ALCdevice_struct* device);
void alcGetIntegerv(ALCdevice_struct* device, int32_t param, int32_t size, int32_t* out);
const char* alcGetString(ALCdevice_struct* device, int32_t param);
