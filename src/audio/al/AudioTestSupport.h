/*
 * Gives audio tests a fresh bus graph, a device whose frames they pull by hand and a current
 * context. A test calls Open, makes buffers and sources through the public calls, pulls frames,
 * then checks samples or looks straight into the library's records, and ends with Close. The
 * helpers after the fixture stand in for an engine emitter, put environment variables back at
 * scope end and feed a capture device from a temporary file.
 */
#pragma once
// Test fixture: a bus graph, a manual device of a chosen format and a current context.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <deque>
#include <fstream>
#include <vector>

#include "audio/al/AudioClock.h"
#include "audio/al/AudioLib.h"
#include "audio/al/AudioObjects.h"
#include "audio/al/BusGraph.h"
#include "audio/al/Device.h"
#include "audio/al/PlaybackEndTracker.h"

class AudioFixture {
 public:
  void Open(int32_t format = AL_FORMAT_STEREO16, int32_t rate = 48000) {
    // Drops a graph left by an earlier test, because BusGraph_Create hands back an existing one
    // and bus ids would then not start again at 0.
    BusGraph_Destroy();
    graph = BusGraph_Create();
    device = new ALCdevice_manual(format, rate);
    InitPanning(device);
    context = alcCreateContext(device);
    alcMakeContextCurrent(context);
    alGetError();
    // The clock and the end tracker are reached without the context, so they are reset here, and
    // records of earlier playbacks go into a vector that is thrown away.
    AudioClock_SetLastMixTime(0);
    AudioClock_SetFrameStamp(0);
    FlushTracker();
    std::vector<AudioEndRecord> drop;
    TakeEnded(drop);
  }

  void Close() {
    // A null context marks a closed fixture, so a second Close does nothing.
    if (!context) return;
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    context = nullptr;
    BusGraph_Destroy();
    graph = nullptr;
    delete device;
    device = nullptr;
  }

  // A buffer over samples the fixture keeps alive.
  template <typename T>
  int32_t Buffer(std::vector<T> samples, int32_t format, int32_t rate) {
    // The parameter dies at return, so its bytes are copied into `keep`, which holds them as long
    // as the fixture lives; 256 int16_t values take 512 bytes.
    auto& kept = keep.emplace_back(samples.size() * sizeof(T));
    std::memcpy(kept.data(), samples.data(), kept.size());
    int32_t id = 0;
    alGenBuffers(1, &id);
    alBufferData(id, format, kept.data(), int32_t(kept.size()), rate);
    return id;
  }

  int32_t Source(int32_t buffer = 0) {
    int32_t id = 0;
    alGenSources(1, &id);
    if (buffer) alSourcei(id, AL_BUFFER, buffer);
    return id;
  }

  AudioSource* SourceRecord(int32_t id) {
    for (AudioSource* s = context->sourceHead; s; s = s->next)
      if (s->id == id) return s;
    return nullptr;
  }

  SoundBuffer* BufferRecord(int32_t id) {
    for (SoundBuffer* b = context->bufferHead; b; b = b->next)
      if (b->id == id) return b;
    return nullptr;
  }

  int32_t Geti(int32_t source, int32_t param) {
    // An unlikely start value shows up in the check if the call writes nothing.
    int32_t v = -12345;
    alGetSourcei(source, param, &v);
    return v;
  }

  float Getf(int32_t source, int32_t param) {
    float v = -12345.0f;
    alGetSourcef(source, param, &v);
    return v;
  }

  std::vector<int16_t> Pull16(int32_t frames) {
    // One value per channel per frame, prefilled with a pattern so that samples Pull leaves
    // unwritten don't pass for silence.
    std::vector<int16_t> out(size_t(frames) * FormatChannels(device->format), int16_t(0x5A5A));
    device->Pull(out.data(), frames);
    return out;
  }

  std::vector<float> PullFloat(int32_t frames) {
    std::vector<float> out(size_t(frames) * FormatChannels(device->format), -99.0f);
    device->Pull(out.data(), frames);
    return out;
  }

  std::vector<AudioEndRecord> Ended() {
    CollectEnded();
    std::vector<AudioEndRecord> out;
    TakeEnded(out);
    return out;
  }

  BusGraph* graph = nullptr;
  ALCdevice_manual* device = nullptr;
  AudioContext* context = nullptr;
  std::deque<std::vector<uint8_t>> keep;
};

// Emitter double: a bus and a list of voice source ids.
class FakeEmitter : public IBusEmitter {
 public:
  MixBus* EmitterBus() const override { return bus; }
  void EmitterStoreBus(MixBus* b) override { bus = b; }
  int32_t EmitterVoiceCount() const override { return int32_t(sources.size()); }
  int32_t EmitterVoiceSource(int32_t index) const override { return sources[size_t(index)]; }
  MixBus* bus = nullptr;
  std::vector<int32_t> sources;
};

// Sets (or clears, for null) an environment variable for the scope of a test.
class EnvScope {
 public:
  EnvScope(const char* name, const char* value) : name_(name) {
    // The old value is copied before setenv, which may invalidate the pointer from getenv. had_
    // keeps an unset variable apart from an empty one, so the destructor knows to unset it again.
    if (const char* old = std::getenv(name)) {
      had_ = true;
      old_ = old;
    }
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~EnvScope() {
    if (had_) setenv(name_.c_str(), old_.c_str(), 1);
    else unsetenv(name_.c_str());
  }

 private:
  std::string name_, old_;
  bool had_ = false;
};

// One sample of 8-bit unsigned, 16-bit signed or float data, as a float in [-1, 1).
inline float SampleValue(const uint8_t* p, int32_t bytes) {
  // Unsigned 8-bit data is centred on 128: 0 gives -1, 128 gives 0 and 255 gives about 0.992. Any
  // width other than 1 or 2 is read as a four-byte float.
  if (bytes == 1) return float(int(*p) - 128) / 128.0f;
  if (bytes == 2) {
    int16_t v;
    std::memcpy(&v, p, 2);
    return float(v) / 32768.0f;
  }
  float v;
  std::memcpy(&v, p, 4);
  return v;
}

inline std::string TempPath(const char* leaf) {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir && *dir ? dir : "/tmp") + "/kf_" + std::to_string(getpid()) + "_" + leaf;
}

// SDL's disk driver as the capture device, reading a file of 16000 float samples (none 0) for
// the scope of a test.
struct DiskCaptureInput {
  // Members are initialised in declaration order, so path and samples must stay ahead of the
  // scopes, whose set-up writes the file from them.
  explicit DiskCaptureInput(const char* leaf)
      : path(TempPath(leaf)),
        samples(MakeSamples()),
        driver("SDL_AUDIODRIVER", "disk"),
        file("SDL_DISKAUDIOFILEIN", Write(path, samples)),
        delay("SDL_DISKAUDIODELAY", "1") {}
  ~DiskCaptureInput() { std::remove(path.c_str()); }

  static std::vector<float> MakeSamples() {
    std::vector<float> out(16000);
    // A ramp from 0.1 to 0.892 that repeats every 100 samples.
    for (size_t i = 0; i < out.size(); ++i) out[i] = 0.1f + 0.8f * float(i % 100) / 100.0f;
    return out;
  }
  static const char* Write(const std::string& to, const std::vector<float>& values) {
    // The stream closes on return, so the file is complete before the variable names it. The
    // returned pointer belongs to `to`, which must outlive its use.
    std::ofstream f(to, std::ios::binary);
    f.write(reinterpret_cast<const char*>(values.data()), std::streamsize(values.size() * 4));
    return to.c_str();
  }

  std::string path;
  std::vector<float> samples;
  EnvScope driver, file, delay;
};
