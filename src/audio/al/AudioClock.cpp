#include "audio/al/AudioClock.h"

#include <atomic>
#include <ctime>

namespace {
// Written by the device thread and the engine tick, read by both without the locks.
std::atomic<int64_t> g_lastMixTime{0};
std::atomic<int64_t> g_frameStamp{0};
std::atomic<AudioClockSource> g_source{nullptr};
}  // namespace

void AudioClock_SetSource(AudioClockSource source) {
  // The stamps of the other clock mean nothing on this one.
  g_source.store(source, std::memory_order_release);
  g_lastMixTime.store(0, std::memory_order_release);
  g_frameStamp.store(0, std::memory_order_release);
}

int64_t AudioClock_Now() {
  if (AudioClockSource source = g_source.load(std::memory_order_acquire)) return source();
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

int64_t AudioClock_LastMixTime() { return g_lastMixTime.load(std::memory_order_acquire); }
void AudioClock_SetLastMixTime(int64_t ns) { g_lastMixTime.store(ns, std::memory_order_release); }
int64_t AudioClock_FrameStamp() { return g_frameStamp.load(std::memory_order_acquire); }
void AudioClock_SetFrameStamp(int64_t ns) { g_frameStamp.store(ns, std::memory_order_release); }
