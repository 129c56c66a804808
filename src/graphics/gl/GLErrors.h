#pragma once
// The OpenGL device's error checks: GL's errors asked for and reported, each call's once, and
// the draw-time sites noted until the next check. Private to the device's files.
#include <vector>

#include "graphics/gl/GLDriver.h"
#include "graphics/gl/GLFunctions.h"
#include "graphics/gl/GLStagedUploads.h"

class GLErrors {
 public:
  GLErrors(GLFunctions& gl, const GLDriver& driver, GLStagedUploads& staging)
      : gl_(gl), driver_(driver), staging_(staging) {}
  GLErrors(const GLErrors&) = delete;
  GLErrors& operator=(const GLErrors&) = delete;

  // Asks GL for its errors and reports them; the staged uploads settle there too, where the
  // queue is drained.
  void Check(const char* call, const char* file, int line);
  // Draw-time calls: with the driver's GL thread, asking for errors waits for all the work
  // queued so far, so the site is noted and the next check (a present, a read, an upload)
  // asks once; without it, checked at once.
  void Note(const char* call, const char* file, int line) {
    if (!driver_.driverThread) return Check(call, file, line);
    if (!noted_.call) noted_ = {call, file, line};
  }

 private:
  bool AlreadyReported(const char* call, GLenum e);

  GLFunctions& gl_;            // the device's entry points
  const GLDriver& driver_;     // the device's driver (its thread)
  GLStagedUploads& staging_;   // settled at each check

  struct Reported {
    const char* call;
    GLenum error;
  };
  std::vector<Reported> reported_;  // each call's errors reported, once each (64 kept)
  struct ErrorSite {
    const char* call = nullptr;
    const char* file = nullptr;
    int line = 0;
  };
  ErrorSite noted_;  // Note's first site since the last check
};
