#include "runner/StopSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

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
  sigaction(SIGHUP, &sa, nullptr);  // the terminal closed: the game's files are saved all the same
  // A write past the file-size limit then fails with its error (said, the old file kept)
  // instead of killing the process mid-save.
  std::signal(SIGXFSZ, SIG_IGN);
  // A reader of the output that went away makes a console write fail (the line is dropped),
  // not end the game before it saves.
  std::signal(SIGPIPE, SIG_IGN);
}

void StandardStreams_KeepOpen() {
  // A stream started closed would hand its number to the next file opened (a save), and the
  // console's lines would go into that file.
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1) continue;
    const int null = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (null >= 0 && null != fd) {
      ::dup2(null, fd);
      ::close(null);
    }
  }
}

int StopSignals_Pending() { return g_pending; }
void StopSignals_Clear() { g_pending = 0; }
