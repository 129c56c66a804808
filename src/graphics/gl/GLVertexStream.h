#pragma once
// The buffer the OpenGL device's draws of client vertices stream through: its storage orphaned
// when full, or, with the driver's thread on a software rasteriser, a ring mapped for good whose
// segments are written again only once a fence made after their last draw has signalled.
// Private to the device's files.
#include <cstdint>

#include "graphics/gl/GLDriver.h"
#include "graphics/gl/GLFunctions.h"

class GLVertexStream {
 public:
  GLVertexStream(GLFunctions& gl, const GLDriver& driver) : gl_(gl), driver_(driver) {}
  GLVertexStream(const GLVertexStream&) = delete;
  GLVertexStream& operator=(const GLVertexStream&) = delete;

  void Create();
  void Destroy();
  // The stream's buffer, which vertex arrays of client vertices read.
  GLuint Buffer() const { return buffer_; }
  // A ring too small for a draw of that many bytes needs a larger one first.
  bool NeedsLarger(GLsizeiptr bytes) const { return ring_ && bytes > size_ / 4; }
  // A larger ring. The stream gets a new buffer: the caller makes its vertex arrays again.
  void Grow(GLsizeiptr bytes);
  // Writes a draw's vertices into the stream (left bound to GL_ARRAY_BUFFER); where they start.
  GLsizeiptr Write(const void* vertices, GLsizeiptr bytes, int stride);

 private:
  static constexpr GLsizeiptr kMinBytes = 589824 * 4;
  static constexpr GLsizeiptr kRingMinBytes = GLsizeiptr(16) << 20;
  static constexpr int kSegments = 8;
  static constexpr GLuint64 kFenceWaitNs = 1000000000;  // a second

  bool MakeRing(GLsizeiptr size);
  GLsizeiptr RingPlace(GLsizeiptr offset, GLsizeiptr bytes);
  void WaitFor(int segment);
  void Forget(uint64_t upTo);

  GLFunctions& gl_;         // the device's entry points
  const GLDriver& driver_;  // the device's driver (its thread, whether it takes a ring)

  GLuint buffer_ = 0;                 // the buffer
  GLsizeiptr size_ = 0, offset_ = 0;  // its storage's size and where the next vertices go
  uint8_t* ring_ = nullptr;           // the ring's mapping; null without a ring
  // Each segment's fence, made after the last draw that read it (one fence may serve several)
  // and numbered in the order made; null once it has signalled or before the segment is used.
  struct SegmentFence {
    GLsync sync = nullptr;
    uint64_t serial = 0;
  };
  SegmentFence fences_[kSegments];
  uint64_t fencesMade_ = 0;
  unsigned open_ = 0;  // the segments written since their fence (a bit each)
};
