#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "audio/al/AudioBuffer.h"
#include "audio/al/AudioLib.h"
#include "audio/al/AudioObjects.h"
#include "audio/al/Device.h"
#include "audio/al/Mixer.h"
#include "os/Thread.h"

namespace {
char* g_wavPath = nullptr;
// The error number of the first write a WAV file lost, until it is taken.
std::atomic<int> g_lostWrite{0};

void NoteLostWrite(int error) {
  int none = 0;
  g_lostWrite.compare_exchange_strong(none, error != 0 ? error : EIO);
}

ALCdevice_struct* CreateConfiguredWavDevice() {
  return g_wavPath ? new ALCdevice_wav(g_wavPath, AL_FORMAT_STEREO16, 48000, true) : nullptr;
}

void PutLe(uint8_t* p, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) p[i] = uint8_t(v >> (8 * i));
}

int64_t SteadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The null device's pacing, with every block kept.
void WavDeviceLoop(ThreadRecord* thread) {
  auto* device = static_cast<ALCdevice_wav*>(thread->data);
  const int32_t update = device->updateSize > 0 ? device->updateSize : 1600;
  const int64_t blockNs = int64_t(update) * 1000000 / device->frequency * 1000;
  int64_t start = SteadyNs();
  while (!device->stopFlag.load(std::memory_order_acquire)) {
    int64_t due = int64_t(double(SteadyNs() - start) / 1e9 * device->frequency);
    if (due < update) {
      Thread_Sleep(1);
      continue;
    }
    while (due >= update && !device->stopFlag.load(std::memory_order_acquire)) {
      MixSources(device, device->block, update, true);
      device->WriteBlock(device->block, update);
      AdvanceSources(device, update);
      due -= update;
      start += blockNs;
    }
  }
}
}  // namespace

void SetOutputWavFile(const char* path) {
  std::free(g_wavPath);
  g_wavPath = path ? strdup(path) : nullptr;
  SetOutputDeviceFactory(path ? &CreateConfiguredWavDevice : nullptr);
}

ALCdevice_wav::ALCdevice_wav(const char* filePath, int32_t formatCode, int32_t rate, bool isPaced)
    : path(filePath ? strdup(filePath) : nullptr), paced(isPaced) {
  format = formatCode;
  frequency = rate;
  channelCount = FormatChannels(formatCode);
}

ALCdevice_wav::~ALCdevice_wav() {
  StopThread();
  Close();
  FreeAlignedBlock(block);
  block = nullptr;
  std::free(path);
}

void ALCdevice_wav::Open(const char* /*name*/) {
  const int32_t bytes = FormatBytes(format);
  if (file || !path || channelCount <= 0 || frequency <= 0 || (bytes != 2 && bytes != 4)) {
    AudioLib_SetError(alcGetCurrentContext(), AL_INVALID_VALUE);
    return;
  }
  FILE* f = std::fopen(path, "wb");
  if (!f) {
    AudioLib_SetError(alcGetCurrentContext(), AL_INVALID_VALUE);
    return;
  }
  uint8_t h[44] = {};
  std::memcpy(h, "RIFF", 4);
  PutLe(h + 4, 36, 4);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  PutLe(h + 16, 16, 4);
  PutLe(h + 20, bytes == 4 ? 3 : 1, 2);  // IEEE float or PCM
  PutLe(h + 22, uint32_t(channelCount), 2);
  PutLe(h + 24, uint32_t(frequency), 4);
  PutLe(h + 28, uint32_t(frequency * channelCount * bytes), 4);
  PutLe(h + 32, uint32_t(channelCount * bytes), 2);
  PutLe(h + 34, uint32_t(bytes * 8), 2);
  std::memcpy(h + 36, "data", 4);
  if (std::fwrite(h, 1, sizeof h, f) != sizeof h) {
    std::fclose(f);
    AudioLib_SetError(alcGetCurrentContext(), AL_INVALID_VALUE);
    return;
  }
  file = f;
  framesWritten = 0;
}

void ALCdevice_wav::WriteBlock(const void* data, int32_t frames) {
  auto* f = static_cast<FILE*>(file);
  if (!f || !data || frames <= 0) return;
  const size_t frameBytes = size_t(channelCount) * size_t(FormatBytes(format));
  const size_t written = std::fwrite(data, frameBytes, size_t(frames), f);
  if (written != size_t(frames)) NoteLostWrite(errno);
  framesWritten += int64_t(written);
  // Keep the sizes current, so a run that ends abruptly still leaves a readable file.
  const uint64_t dataBytes = uint64_t(framesWritten.load()) * frameBytes;
  if (dataBytes + 36 > 0xFFFFFFFFull) return;
  uint8_t size[4];
  PutLe(size, uint32_t(dataBytes + 36), 4);
  std::fseek(f, 4, SEEK_SET);
  std::fwrite(size, 1, 4, f);
  PutLe(size, uint32_t(dataBytes), 4);
  std::fseek(f, 40, SEEK_SET);
  std::fwrite(size, 1, 4, f);
  std::fseek(f, 0, SEEK_END);
  if (std::ferror(f)) NoteLostWrite(errno);
}

void ALCdevice_wav::Close() {
  auto* f = static_cast<FILE*>(file);
  file = nullptr;
  if (!f) return;
  // Buffered samples reach the file only here: a full disk shows at the flush.
  const bool flushed = std::fflush(f) == 0 && !std::ferror(f);
  if (!flushed) NoteLostWrite(errno);
  if (std::fclose(f) != 0 && flushed) NoteLostWrite(errno);
}

int WavOutput_TakeLostWrite() { return g_lostWrite.exchange(0); }

void ALCdevice_wav::Pull(int32_t frames) {
  if (frames <= 0 || paced || !file) return;
  const size_t bytes = size_t(frames) * size_t(channelCount) * size_t(FormatBytes(format));
  void* out = AllocAlignedBlock(bytes, 16);
  if (!out) return;
  MixSources(this, out, frames, true);
  WriteBlock(out, frames);
  AdvanceSources(this, frames);
  FreeAlignedBlock(out);
}

void ALCdevice_wav::StartThread() {
  if (!paced || !file || thread.started) return;
  const size_t bytes = size_t(channelCount) * size_t(FormatBytes(format)) * size_t(updateSize > 0 ? updateSize : 1600);
  if (!block) block = AllocAlignedBlock(bytes, 16);
  if (!block) return;
  Thread_Start(&thread, WavDeviceLoop, this, "AudioWavDevice", kThreadPriorityNormal);
}

void ALCdevice_wav::StopThread() {
  if (!thread.started) return;
  stopFlag.exchange(true);
  Thread_Join(&thread);
  stopFlag.exchange(false);
}
