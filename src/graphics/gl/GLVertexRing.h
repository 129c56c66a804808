#pragma once
// The buffer the OpenGL device's draws of client vertices stream through: orphaned when full,
// or, with the driver's thread on a software rasteriser, a ring mapped for good that the
// driver's thread reads in place. Private to the device's files.
#include <cstdint>

#include "graphics/gl/GLDriver.h"
#include "graphics/gl/GLFunctions.h"

class GLVertexRing {
 public:
  GLVertexRing(GLFunctions& gl, const GLDriver& driver) : gl_(gl), driver_(driver) {}
  GLVertexRing(const GLVertexRing&) = delete;
  GLVertexRing& operator=(const GLVertexRing&) = delete;

  void Create();
  void Destroy();
  // The stream's buffer, which vertex arrays of client vertices read.
  GLuint Stream() const { return stream_; }
  // A ring too small for a draw of that many bytes needs a larger one first.
  bool NeedsLarger(GLsizeiptr bytes) const { return ringMap_ && bytes > streamSize_ / 4; }
  // A larger ring, once every queued draw has run. The stream gets a new name: the caller
  // makes its vertex arrays again.
  void Grow(GLsizeiptr bytes);
  // Writes a draw's vertices into the stream (left bound to GL_ARRAY_BUFFER); where they start.
  GLsizeiptr Write(const void* vertices, GLsizeiptr bytes, int stride);
  // After the draw that read them was queued.
  void Used(GLsizeiptr offset, GLsizeiptr bytes) {
    if (ringMap_) RingUsed(offset, bytes);
  }

 private:
  static constexpr GLsizeiptr kStreamMinBytes = 589824 * 4;
  static constexpr GLsizeiptr kRingMinBytes = GLsizeiptr(16) << 20;
  static constexpr int kRingSegments = 8;

  bool MakeRing(GLsizeiptr size);
  GLsizeiptr RingPlace(GLsizeiptr offset, GLsizeiptr bytes);
  void RingUsed(GLsizeiptr offset, GLsizeiptr bytes);
  void MarkProgress();
  void WaitProgress(uint64_t serial);

  GLFunctions& gl_;         // the device's entry points
  const GLDriver& driver_;  // the device's driver (its thread, whether it takes a ring)

  GLuint stream_ = 0;                                // the buffer
  GLsizeiptr streamSize_ = 0, streamOffset_ = 0;     // its size and where the next vertices go
  uint8_t* ringMap_ = nullptr;                       // the ring's mapping; null without a ring
  GLuint progress_ = 0;                              // the word the driver's thread marks
  const uint64_t* progressMap_ = nullptr;            // its mapping
  uint64_t ringSerial_ = 0;                          // the draws queued from the ring
  uint64_t segmentUse_[kRingSegments] = {};          // each segment's last draw
  int ringSegment_ = 0;                              // the segment written last
};
