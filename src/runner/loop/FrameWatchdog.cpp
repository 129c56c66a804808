#include "runner/loop/FrameWatchdog.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>

#include "script/Console.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Watch {
  std::mutex lock;
  std::condition_variable wake;
  std::thread thread;
  bool stop = false;
  bool inFrame = false;
  int64_t frame = 0;
  Clock::time_point started;
  Clock::duration limit{};
  double seconds = 0;
  FrameWatchdogExpiry expiry = nullptr;
};
Watch g_watch;
bool g_on = false;  // main thread only: keeps the frame marks free when off

// The line is written on a thread of its own: an output nobody reads (a full pipe) blocks its
// write, and the console's lock may be held by the main thread stuck in the same write. The exit
// waits for it a bounded time only.
constexpr auto kLineWait = std::chrono::milliseconds(500);

void ExitOnExpiry(int64_t frame, double seconds) {
  struct Said {
    std::mutex lock;
    std::condition_variable done;
    bool written = false;
  };
  static Said said;  // outlives the exit: the writer may still be blocked in it
  try {
    std::thread([frame, seconds] {
      if (frame == 0)
        OutputConsole_Printf("The game's start took longer than %g s\n", seconds);
      else
        OutputConsole_Printf("Frame %lld took longer than %g s\n", static_cast<long long>(frame), seconds);
      std::fflush(nullptr);
      std::lock_guard<std::mutex> hold(said.lock);
      said.written = true;
      said.done.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    _exit(3);  // no thread to write with: the exit still holds
  }
  {
    std::unique_lock<std::mutex> hold(said.lock);
    said.done.wait_for(hold, kLineWait, [] { return said.written; });
  }
  // The main thread is stuck inside the frame: nothing it holds can be unwound safely.
  _exit(3);
}

void WatchLoop() {
  std::unique_lock<std::mutex> hold(g_watch.lock);
  // Checked a few times per limit, so the overrun is seen soon after it happens.
  const auto poll = std::clamp<Clock::duration>(g_watch.limit / 4, std::chrono::milliseconds(1),
                                                std::chrono::milliseconds(100));
  while (!g_watch.stop) {
    g_watch.wake.wait_for(hold, poll);
    if (g_watch.stop || !g_watch.inFrame || Clock::now() - g_watch.started <= g_watch.limit) continue;
    g_watch.inFrame = false;  // once per frame
    const int64_t frame = g_watch.frame;
    const FrameWatchdogExpiry expiry = g_watch.expiry;
    const double seconds = g_watch.seconds;
    hold.unlock();
    expiry(frame, seconds);
    hold.lock();
  }
}

}  // namespace

bool FrameWatchdog_ParseSeconds(const char* text, double* seconds) {
  if (!text || !*text) return false;
  char* end = nullptr;
  const double s = std::strtod(text, &end);
  if (*end || !std::isfinite(s) || s <= 0) return false;
  *seconds = s;
  return true;
}

void FrameWatchdog_Start(double seconds, FrameWatchdogExpiry expiry) {
  FrameWatchdog_Stop();
  if (!(seconds > 0)) return;
  g_watch.stop = false;
  g_watch.inFrame = true;  // the game's start, until its end is marked
  g_watch.frame = 0;
  g_watch.started = Clock::now();
  g_watch.seconds = seconds;
  g_watch.limit = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  g_watch.expiry = expiry ? expiry : ExitOnExpiry;
  g_watch.thread = std::thread(WatchLoop);
  g_on = true;
}

void FrameWatchdog_Stop() {
  if (!g_on) return;
  {
    std::lock_guard<std::mutex> hold(g_watch.lock);
    g_watch.stop = true;
  }
  g_watch.wake.notify_all();
  g_watch.thread.join();
  g_on = false;
}

bool FrameWatchdog_IsOn() { return g_on; }

void FrameWatchdog_FrameBegin(int64_t frame) {
  if (!g_on) return;
  std::lock_guard<std::mutex> hold(g_watch.lock);
  g_watch.inFrame = true;
  g_watch.frame = frame;
  g_watch.started = Clock::now();
}

void FrameWatchdog_FrameEnd() {
  if (!g_on) return;
  std::unique_lock<std::mutex> hold(g_watch.lock);
  const bool overran = g_watch.inFrame && Clock::now() - g_watch.started > g_watch.limit;
  g_watch.inFrame = false;
  // A frame that overran but came back before the watch looked still counts.
  if (!overran) return;
  const int64_t frame = g_watch.frame;
  const double seconds = g_watch.seconds;
  const FrameWatchdogExpiry expiry = g_watch.expiry;
  hold.unlock();
  expiry(frame, seconds);
}
