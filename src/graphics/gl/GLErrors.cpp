// The OpenGL device's error checks: GL's errors reported once a call, draw-time sites noted.
#include "graphics/gl/GLErrors.h"

#include <cstdio>

#include "graphics/GraphicsLog.h"

namespace {

const char* BaseName(const char* file) {
  const char* base = file ? file : "";
  for (const char* p = base; *p; ++p)
    if (*p == '/' || *p == '\\') base = p + 1;
  return base;
}

}  // namespace

void GLErrors::Check(const char* call, const char* file, int line) {
  // Draw-time calls noted since the last check may have failed too: named after it.
  const ErrorSite noted = noted_;
  noted_ = {};
  char since[160] = "";
  if (noted.call)
    std::snprintf(since, sizeof since, " (or in a call since %s at line %d in file %s)", noted.call, noted.line,
                  BaseName(noted.file));
  for (int i = 0; i < 16; ++i) {
    const GLenum e = gl_.glGetError();
    if (e == GL_NO_ERROR) break;
    if (AlreadyReported(call, e)) continue;
    Graphics_ReportDeviceError("OpenGL call failed: error 0x%x in %s at line %d in file %s%s", e, call ? call : "",
                               line, BaseName(file), since);
  }
  staging_.Settle();
}

bool GLErrors::AlreadyReported(const char* call, GLenum e) {
  for (const auto& r : reported_)
    if (r.call == call && r.error == e) return true;
  if (reported_.size() < 64) reported_.push_back({call, e});
  return false;
}
