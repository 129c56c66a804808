#include <chrono>
#include <cstdlib>

#include "audio/al/AudioBuffer.h"
#include "audio/al/AudioLib.h"
#include "audio/al/Device.h"
#include "audio/al/Mixer.h"
#include "os/Thread.h"

namespace {
int64_t SteadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void NullDeviceLoop(ThreadRecord* thread) {
  auto* device = static_cast<ALCdevice_null*>(thread->data);
  int64_t start = SteadyNs();
  const int32_t update = device->updateSize > 0 ? device->updateSize : 1600;
  const int64_t blockNs =
      device->frequency > 0 ? int64_t(update) * 1000000 / device->frequency * 1000 : 33333000;
  while (!device->stopFlag.load(std::memory_order_acquire)) {
    int64_t due = device->frequency > 0
                      ? int64_t(double(SteadyNs() - start) / 1e9 * device->frequency)
                      : 0;
    if (due >= update) {
      while (due >= update && !device->stopFlag.load(std::memory_order_acquire)) {
        MixSources(device, device->block, update, true);
        AdvanceSources(device, update);
        due -= update;
        start += blockNs;
      }
    } else {
      Thread_Sleep(1);
    }
  }
}
}  // namespace

ALCdevice_null::~ALCdevice_null() {
  StopThread();
  FreeAlignedBlock(block);
  block = nullptr;
}

void ALCdevice_null::Pull(int32_t frames) {
  if (paced || frames <= 0) return;
  const size_t bytes = size_t(FormatChannels(format)) * size_t(FormatBytes(format)) * size_t(frames);
  void* out = AllocAlignedBlock(bytes, 16);
  if (!out) return;
  MixSources(this, out, frames, true);
  AdvanceSources(this, frames);
  FreeAlignedBlock(out);
}

void ALCdevice_null::StartThread() {
  if (thread.started || !paced) return;
  size_t bytes = size_t(FormatChannels(format)) * size_t(FormatBytes(format)) * size_t(updateSize);
  if (!block) block = AllocAlignedBlock(bytes > 0 ? bytes : 1, 16);
  Thread_Start(&thread, NullDeviceLoop, this, "AudioNullDevice", kThreadPriorityNormal);
}

void ALCdevice_null::StopThread() {
  if (!thread.started) return;
  stopFlag.exchange(true);
  Thread_Join(&thread);
  stopFlag.exchange(false);
}
