/*
 * Serves microsecond times counted from one shared reference on the monotonic clock, and builds
 * the frame wait on them. A wait either sleeps to an absolute deadline or sleeps short of it and
 * pumps messages for the rest. The game clock passes these times through, or, when fixed, returns
 * a frame total that moves only through GameClock_AdvanceFrame. The settings are process-wide
 * atomics, so they can be read and set from different threads.
 */
#include "os/Timing.h"

#include <atomic>
#include <cerrno>
#include <cmath>
#include <ctime>

namespace {
constexpr int64_t kMaxWait = 3000000;
constexpr int64_t kNanosPerMicro = 1000;

// Monotonic readings are not negative, so -1 cannot be mistaken for a reference.
constexpr int64_t kNoReference = -1;
std::atomic<int64_t> g_reference{kNoReference};
std::atomic<int> g_sleepMargin{10};
std::atomic<TimingPumpFunction> g_pump{nullptr};

int64_t MonotonicNanos() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Whoever reads the clock first takes the reference when start-up has not done so yet.
int64_t Reference() {
  int64_t ref = g_reference.load(std::memory_order_acquire);
  if (ref != kNoReference) return ref;
  int64_t now = MonotonicNanos();
  // Of several first readers one stores its reading; for the others the failed exchange loads the
  // winner's value into `ref`, so they share one origin.
  if (g_reference.compare_exchange_strong(ref, now, std::memory_order_acq_rel)) return now;
  return ref;  // another thread won; ref holds its value
}

// Sleeps until an absolute time, so that an interrupted sleep resumes without drifting.
void SleepUntilNanos(int64_t deadline) {
  timespec ts{static_cast<time_t>(deadline / 1000000000), static_cast<long>(deadline % 1000000000)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
}
}  // namespace

void Timing_Init() { g_reference.store(MonotonicNanos(), std::memory_order_release); }

int64_t Timing_GetTime() {
  const int64_t ref = Reference();
  return (MonotonicNanos() - ref) / kNanosPerMicro;
}

int64_t Timing_GetStartCounter() { return Reference(); }

void Timing_Sleep(int64_t micros, bool spin) {
  if (micros <= 0) return;
  if (micros > kMaxWait) micros = kMaxWait;
  if (!spin) {
    SleepUntilNanos(MonotonicNanos() + micros * kNanosPerMicro);
    return;
  }
  const int64_t start = Timing_GetTime();
  int margin = g_sleepMargin.load(std::memory_order_relaxed);
  if (margin < 0) margin = 0;  // a negative margin would sleep past the deadline
  // With 5000 micros and a margin of 3 this sleeps 2 ms and leaves about 3 ms to spin. With 2000
  // and a margin of 10 it is negative, and the whole wait is spun.
  const int64_t coarseMillis = (micros - static_cast<int64_t>(margin) * 1000) / 1000;
  if (coarseMillis > 0) SleepUntilNanos(MonotonicNanos() + coarseMillis * 1000000);
  // Messages are pumped at least once, even when the coarse sleep overran the deadline.
  int64_t now;
  do {
    if (TimingPumpFunction pump = g_pump.load(std::memory_order_acquire)) pump();
    now = Timing_GetTime();
  } while (start <= now && now < start + micros);
}

void Timing_Wait(int64_t micros, bool spin) { Timing_Sleep(micros, spin); }

int Timing_GetSleepMargin() { return g_sleepMargin.load(std::memory_order_relaxed); }
void Timing_SetSleepMargin(int milliseconds) { g_sleepMargin.store(milliseconds, std::memory_order_relaxed); }

void Timing_SetMessagePump(TimingPumpFunction pump) { g_pump.store(pump, std::memory_order_release); }

namespace {
std::atomic<bool> g_fixedClock{false};
std::atomic<double> g_fixedMicros{0.0};
}  // namespace

void GameClock_SetFixed(bool on) {
  g_fixedClock.store(on, std::memory_order_release);
  // Switching either way restarts the frame total at 0.
  g_fixedMicros.store(0.0, std::memory_order_release);
}

bool GameClock_IsFixed() { return g_fixedClock.load(std::memory_order_acquire); }

void GameClock_AdvanceFrame(double framesPerSecond) {
  // Zero would divide by zero and a negative rate would run the clock backwards.
  if (framesPerSecond <= 0) return;
  g_fixedMicros.store(g_fixedMicros.load(std::memory_order_acquire) + 1000000.0 / framesPerSecond,
                      std::memory_order_release);
}

int64_t GameClock_Now() {
  if (!GameClock_IsFixed()) return Timing_GetTime();
  // Rounds just the result and keeps the fraction in the total: at 60 frames per second the times
  // are 16667, 33333 and 50000.
  return std::llround(g_fixedMicros.load(std::memory_order_acquire));
}
