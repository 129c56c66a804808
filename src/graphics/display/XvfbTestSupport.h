#pragma once
// A private X server for tests that need a real window: Xvfb on a display number it picks
// itself, with one screen (320x240 unless given, as "WxHxD") and no window manager unless one is
// started on it (evilwm, a small one that grants full screen).
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

class XvfbServer {
 public:
  bool Start(const char* screen = "320x240x24") {
    int fds[2];
    if (pipe(fds) != 0) return false;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", screen,
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    if (pid_ < 0) {
      close(fds[0]);
      return false;
    }
    char buf[32] = {};
    size_t got = 0;
    while (got < sizeof(buf) - 1) {
      const ssize_t n = read(fds[0], buf + got, sizeof(buf) - 1 - got);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
      if (std::memchr(buf, '\n', got)) break;
    }
    close(fds[0]);
    if (got == 0) return false;
    display_ = std::string(":") + std::string(buf, std::strcspn(buf, "\n"));
    return true;
  }
  // The window manager on the server; it has taken the screen once a window can be full screen.
  bool StartWindowManager() {
    wm_ = fork();
    if (wm_ == 0) {
      setenv("DISPLAY", display_.c_str(), 1);
      // the server's built-in font: Xvfb alone has no other, and evilwm stops without its own
      execlp("evilwm", "evilwm", "-fn", "fixed", static_cast<char*>(nullptr));
      _exit(127);
    }
    return wm_ > 0;
  }
  // Starts the manager again when it has ended (at most a few times): once, on a loaded machine,
  // it could not open the display of a server that had just said it was ready, and ended.
  bool KeepWindowManager() {
    int status = 0;
    if (wm_ <= 0 || waitpid(wm_, &status, WNOHANG) != wm_) return wm_ > 0;
    wm_ = -1;
    return ++restarts_ <= 5 && StartWindowManager();
  }
  ~XvfbServer() {
    if (wm_ > 0) {
      kill(wm_, SIGTERM);
      int status = 0;
      waitpid(wm_, &status, 0);
    }
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
    }
  }
  const std::string& Display() const { return display_; }

 private:
  pid_t pid_ = -1, wm_ = -1;
  int restarts_ = 0;
  std::string display_;
};

inline bool HaveProgram(const char* name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    const size_t end = dirs.find(':', start);
    const std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return true;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return false;
}
inline bool HaveXvfb() { return HaveProgram("Xvfb"); }

// Points DISPLAY at the server for a scope and puts the previous value back.
class DisplayScope {
 public:
  explicit DisplayScope(const std::string& display) {
    const char* old = std::getenv("DISPLAY");
    had_ = old != nullptr;
    if (old) saved_ = old;
    setenv("DISPLAY", display.c_str(), 1);
  }
  ~DisplayScope() {
    if (had_) setenv("DISPLAY", saved_.c_str(), 1);
    else unsetenv("DISPLAY");
  }
  DisplayScope(const DisplayScope&) = delete;
  DisplayScope& operator=(const DisplayScope&) = delete;

 private:
  bool had_ = false;
  std::string saved_;
};

// Skips the test where Xvfb is not installed; fails on CI, which installs it.
#define KF_REQUIRE_XVFB()                                                    \
  do {                                                                       \
    if (!HaveXvfb()) {                                                       \
      const char* ci = std::getenv("CI");                                    \
      if (ci && *ci) FAIL() << "Xvfb is missing, and CI installs it";        \
      GTEST_SKIP() << "Xvfb is not installed";                               \
    }                                                                        \
  } while (0)

// Skips the test where the window manager is not installed; fails on CI, whose set-up installs it.
#define KF_REQUIRE_WINDOW_MANAGER()                                                 \
  do {                                                                              \
    if (!HaveProgram("evilwm")) {                                                   \
      const char* ci = std::getenv("CI");                                           \
      if (ci && *ci) FAIL() << "evilwm is missing, and scripts/setup-deps installs it"; \
      GTEST_SKIP() << "evilwm is not installed";                                    \
    }                                                                               \
  } while (0)
