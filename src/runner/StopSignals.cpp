#include "runner/StopSignals.h"

#include <signal.h>

#include <csignal>

namespace {

volatile std::sig_atomic_t g_pending = 0;

extern "C" void OnStopSignal(int sig) {
  if (g_pending) {
    // The game did not end on the first one: end now, with the signal's own status.
    std::signal(sig, SIG_DFL);
    std::raise(sig);
    return;
  }
  g_pending = sig;
}

}  // namespace

void StopSignals_Install() {
  struct sigaction sa {};
  sa.sa_handler = OnStopSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a sleeping frame wakes up at once
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
}

int StopSignals_Pending() { return g_pending; }
void StopSignals_Clear() { g_pending = 0; }
