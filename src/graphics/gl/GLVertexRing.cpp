// The buffer the OpenGL device's draws of client vertices stream through.
#include "graphics/gl/GLVertexRing.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "graphics/GraphicsLog.h"

void GLVertexRing::Create() {
  gl_.glGenBuffers(1, &stream_);
  gl_.glBindBuffer(GL_ARRAY_BUFFER, stream_);
  streamSize_ = kStreamMinBytes;
  if (!MakeRing(kRingMinBytes)) gl_.glBufferData(GL_ARRAY_BUFFER, streamSize_, nullptr, GL_STREAM_DRAW);
  gl_.glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void GLVertexRing::Destroy() {
  if (stream_) gl_.glDeleteBuffers(1, &stream_);
  if (progress_) gl_.glDeleteBuffers(1, &progress_);
  ringMap_ = nullptr;
  progressMap_ = nullptr;
}

GLsizeiptr GLVertexRing::Write(const void* vertices, GLsizeiptr bytes, int stride) {
  // Whole vertices from the start of the stream, so the draw can start at offset / stride.
  GLsizeiptr offset = (streamOffset_ + stride - 1) / stride * stride;
  gl_.glBindBuffer(GL_ARRAY_BUFFER, stream_);
  GLbitfield access = GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT | GL_MAP_UNSYNCHRONIZED_BIT;
  if (!ringMap_ && offset + bytes > streamSize_) {
    // Orphan the storage: draws still reading the old one keep it, the new one is free.
    if (bytes > streamSize_) streamSize_ = std::max(bytes, streamSize_ * 2);
    gl_.glBufferData(GL_ARRAY_BUFFER, streamSize_, nullptr, GL_STREAM_DRAW);
    offset = 0;
    access = GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT;
  }
  // Mapping waits for the driver's GL thread; its queue takes the bytes in pieces instead.
  void* dst = driver_.driverThread || ringMap_ ? nullptr : gl_.glMapBufferRange(GL_ARRAY_BUFFER, offset, bytes, access);
  if (ringMap_) {
    offset = RingPlace(offset, bytes);
    std::memcpy(ringMap_ + offset, vertices, static_cast<size_t>(bytes));
  } else if (driver_.driverThread) {
    GL_BufferSubDataInPieces(gl_, GL_ARRAY_BUFFER, offset, bytes, vertices);
  } else if (dst) {
    std::memcpy(dst, vertices, static_cast<size_t>(bytes));
    gl_.glUnmapBuffer(GL_ARRAY_BUFFER);
  } else {
    gl_.glBufferSubData(GL_ARRAY_BUFFER, offset, bytes, vertices);
  }
  streamOffset_ = offset + bytes;
  return offset;
}

// With the driver's GL thread the streamed vertices would travel through its queue, which
// holds a few 8 KiB batches: the game's thread waited for the driver's at each few pieces,
// and so through every wait of the driver's thread for the rasteriser. On the software
// rasteriser the driver's thread reads a draw's vertices while it runs the draw, so the game's
// thread writes them into a mapped ring instead, and only the draw is queued. The driver's
// thread notes how far it has run (a queued write into a mapped word) each time the game's
// thread enters another of the ring's segments, which it reuses only once every draw that read
// it has run.

// The bound vertex stream's storage made a mapped ring of the size (bound: GL_ARRAY_BUFFER).
bool GLVertexRing::MakeRing(GLsizeiptr size) {
  if (!driver_.vertexRing) return false;
  const GLbitfield write = GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT;
  gl_.glBufferStorage(GL_ARRAY_BUFFER, size, nullptr, write);
  ringMap_ = static_cast<uint8_t*>(gl_.glMapBufferRange(GL_ARRAY_BUFFER, 0, size, write));
  if (!progress_) {
    const GLbitfield read = GL_MAP_READ_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT;
    const uint64_t zero = 0;
    gl_.glGenBuffers(1, &progress_);
    gl_.glBindBuffer(GL_COPY_WRITE_BUFFER, progress_);
    gl_.glBufferStorage(GL_COPY_WRITE_BUFFER, sizeof zero, &zero, read | GL_DYNAMIC_STORAGE_BIT);
    progressMap_ = static_cast<const uint64_t*>(gl_.glMapBufferRange(GL_COPY_WRITE_BUFFER, 0, sizeof zero, read));
    gl_.glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
  }
  if (!ringMap_ || !progressMap_) {
    // A storage made but not mapped is immutable: the stream takes a fresh buffer.
    Graphics_ReportDeviceError("OpenGL: the vertex ring could not be mapped");
    ringMap_ = nullptr;
    gl_.glDeleteBuffers(1, &stream_);
    gl_.glGenBuffers(1, &stream_);
    gl_.glBindBuffer(GL_ARRAY_BUFFER, stream_);
    return false;
  }
  streamSize_ = size;
  streamOffset_ = 0;
  ringSegment_ = 0;
  for (uint64_t& u : segmentUse_) u = 0;
  return true;
}

// Where a draw's vertices go, from the next whole vertex's place: in segments no queued draw
// still reads.
GLsizeiptr GLVertexRing::RingPlace(GLsizeiptr offset, GLsizeiptr bytes) {
  if (offset + bytes > streamSize_) offset = 0;
  const GLsizeiptr side = streamSize_ / kRingSegments;
  const int first = int(offset / side), last = int((offset + bytes - 1) / side);
  bool marked = false;
  for (int i = first; i <= last; ++i) {
    if (i == ringSegment_ && offset > 0) continue;
    if (!marked) MarkProgress();
    marked = true;
    WaitProgress(segmentUse_[i]);
  }
  ringSegment_ = last;
  return offset;
}
void GLVertexRing::RingUsed(GLsizeiptr offset, GLsizeiptr bytes) {
  const GLsizeiptr side = streamSize_ / kRingSegments;
  ++ringSerial_;
  for (int i = int(offset / side); i <= int((offset + bytes - 1) / side); ++i) segmentUse_[i] = ringSerial_;
}
// Queues the write of how many draws were queued so far.
void GLVertexRing::MarkProgress() {
  gl_.glBindBuffer(GL_COPY_WRITE_BUFFER, progress_);
  gl_.glBufferSubData(GL_COPY_WRITE_BUFFER, 0, sizeof ringSerial_, &ringSerial_);
  gl_.glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
}
void GLVertexRing::WaitProgress(uint64_t serial) {
  if (__atomic_load_n(progressMap_, __ATOMIC_ACQUIRE) >= serial) return;
  gl_.glFlush();  // the queued mark reaches the driver's thread
  // A mark that never arrives (a lost context) must not hang the game: after a second the
  // driver's thread is drained instead, which runs every draw queued so far.
  for (int polls = 0; __atomic_load_n(progressMap_, __ATOMIC_ACQUIRE) < serial; ++polls) {
    if (polls == 20000) return gl_.glFinish();
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
}
void GLVertexRing::Grow(GLsizeiptr bytes) {
  MarkProgress();
  WaitProgress(ringSerial_);
  GLsizeiptr size = streamSize_;
  while (bytes > size / 4) size *= 2;
  gl_.glDeleteBuffers(1, &stream_);
  ringMap_ = nullptr;
  gl_.glGenBuffers(1, &stream_);
  gl_.glBindBuffer(GL_ARRAY_BUFFER, stream_);
  if (!MakeRing(size)) {
    streamSize_ = std::max(kStreamMinBytes, bytes);
    gl_.glBufferData(GL_ARRAY_BUFFER, streamSize_, nullptr, GL_STREAM_DRAW);
    streamOffset_ = 0;
  }
}
