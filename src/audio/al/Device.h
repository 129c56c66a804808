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

// Pulls the mix at the real-time rate on its own thread and discards it; unpaced, it has no
// thread and the owner pulls it.
struct ALCdevice_null : ALCdevice_struct {
  explicit ALCdevice_null(bool isPaced = true) : paced(isPaced) {}
  ~ALCdevice_null() override;
  void StartThread() override;
  void StopThread() override;
  // Unpaced: mixes `frames` frames, discards them and advances the sources.
  void Pull(int32_t frames);
  bool paced;
};

// No thread: the owner pulls blocks itself (tests, offline rendering, benchmarks).
struct ALCdevice_manual : ALCdevice_struct {
  ALCdevice_manual(int32_t formatCode, int32_t rate);
  // MixSources then AdvanceSources for `frames` frames of the device's format.
  void Pull(void* out, int32_t frames);
};

// Renders through SDL2 audio: SDL's audio thread calls back once per period and the
// callback mixes exactly the frames asked for. The device format follows what SDL gives.
struct ALCdevice_sdl : ALCdevice_struct {
  ~ALCdevice_sdl() override;
  void Open(const char* name) override;  // failure: library error 0xA003, nothing printed
  void Stop() override;
  void Start() override;
  void StartThread() override;
  void StopThread() override;

  uint32_t deviceId = 0;  // SDL's id; 0 while not open
  int32_t periodFrames = 0;
  std::atomic<bool> rendering{false};
  bool subsystem = false;
};
ALCdevice_struct* CreateSdlOutputDevice();  // for SetOutputDeviceFactory

// Writes the mix into a RIFF WAVE file: 16-bit PCM or 32-bit float as the format says.
// Paced, a thread pulls blocks of update size frames at the real-time rate like the null
// device; unpaced, the owner pulls (one call per game frame records a run in step with it).
struct ALCdevice_wav : ALCdevice_struct {
  ALCdevice_wav(const char* path, int32_t formatCode, int32_t rate, bool paced);
  ~ALCdevice_wav() override;
  void Open(const char* name) override;  // creates the file; failure: library error 0xA003
  void StartThread() override;
  void StopThread() override;
  // Unpaced: mixes `frames` frames, appends them and advances the sources.
  void Pull(int32_t frames);
  int64_t FramesWritten() const { return framesWritten; }

  void WriteBlock(const void* data, int32_t frames);
  void Close();

  char* path = nullptr;
  bool paced;
  void* file = nullptr;  // FILE*
  std::atomic<int64_t> framesWritten{0};
};
// The error number of the first write a WAV device lost since the last call (a full disk, an
// I/O error), else 0.
int WavOutput_TakeLostWrite();
// From now on OpenOutputDevice opens a paced WAV device writing `path` (null: back to none).
void SetOutputWavFile(const char* path);

// Capture: 16-bit mono samples at 16000 Hz through a ring the device's thread fills.
struct Mutex;
class CaptureRing {
 public:
  explicit CaptureRing(int32_t size);
  ~CaptureRing();
  CaptureRing(const CaptureRing&) = delete;
  CaptureRing& operator=(const CaptureRing&) = delete;
  int32_t Readable();
  int32_t Writable();
  int32_t Read(void* destination, int32_t length);
  // Whole samples only: a write stops at the last 2-byte sample that fits.
  int32_t Write(const void* source, int32_t length);

 private:
  Mutex* lock_ = nullptr;
  uint8_t* data_;
  int32_t size_;
  int32_t read_ = 0;
  int32_t write_ = 0;
};

// What every capture device shares: 16-bit mono samples through a ring (the block) that the
// device's feeder writes; start and stop only decide whether real samples or silence go in.
struct ALCdevice_capture_ring : ALCdevice_struct {
  ALCdevice_capture_ring() { frequency = 16000; }
  ~ALCdevice_capture_ring() override;
  void CaptureStart() override { capturing.store(true); }
  void CaptureStop() override { capturing.store(false); }
  int32_t CaptureSamples(void* destination, int32_t count) override;  // bytes read
  int32_t AvailableSamples() override;
  CaptureRing* Ring() const { return static_cast<CaptureRing*>(block); }
  void FreeRing();

  char* name = nullptr;
  std::atomic<bool> capturing{false};
};

struct ALCdevice_capture_sdl : ALCdevice_capture_ring {
  ~ALCdevice_capture_sdl() override;
  void CaptureOpen(int32_t rate, int32_t frames) override;
  void CaptureClose() override;

  // One packet from SDL's capture thread: converted and written into the ring.
  void TakePacket(const uint8_t* data, int32_t frames);

  uint32_t deviceId = 0;
  bool subsystem = false;
  int32_t captureRate = 16000;
  int32_t captureChannels = 1;
  int32_t captureBits = 32;
  uint8_t raw[8192] = {};
  int16_t converted[2048] = {};
};

// Converts one packet into 16-bit mono at 16000 Hz; returns the samples (at most 2048;
// a packet needing more gives none). Unknown layouts print a line and give none.
int32_t Capture_ConvertPacket(const uint8_t* raw, int32_t frames, int32_t channels, int32_t bits, int32_t rate,
                              int16_t* out);
// Fed by the owner instead of a microphone (tests): Push stands in for the capture thread,
// so real samples reach the ring while capturing and silence otherwise.
struct ALCdevice_capture_manual : ALCdevice_capture_ring {
  ~ALCdevice_capture_manual() override;
  void CaptureOpen(int32_t rate, int32_t frames) override;
  void CaptureClose() override { FreeRing(); }
  // Samples written into the ring (it keeps one byte free and drops what does not fit).
  int32_t Push(const int16_t* samples, int32_t count);
};

// Where capture devices come from: SDL (the default), none at all, or the manual devices.
enum CaptureBackend : int32_t { kCaptureSdl = 0, kCaptureNull = 1, kCaptureManual = 2 };
void SetCaptureBackend(CaptureBackend backend);
// The manual backend's device names, in list order (empty names are left out).
void ManualCapture_SetNames(const char* const* names, int32_t count);
const char* ManualCapture_List();
ALCdevice_struct* ManualCapture_Open(const char* name);
// The open manual device of that name, or null.
ALCdevice_capture_manual* ManualCapture_Find(const char* name);

// The capture device names, each ended by a zero byte, an empty name after the last.
const char* ListCaptureDevices();
ALCdevice_struct* OpenCaptureDevice(const char* name);
ALCdevice_struct* alcCaptureOpenDevice(const char* name, int32_t frequency, int32_t format, int32_t bufferSize);
void alcCaptureStart(ALCdevice_struct* device);
void alcCaptureStop(ALCdevice_struct* device);
void alcCaptureSamples(ALCdevice_struct* device, void* buffer, int32_t samples);
bool alcCaptureCloseDevice(ALCdevice_struct* device);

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
