// The buffer the OpenGL device's draws of client vertices stream through.
#include "graphics/gl/GLVertexStream.h"

#include <algorithm>
#include <cstring>

#include "graphics/GraphicsLog.h"

void GLVertexStream::Create() {
  gl_.glGenBuffers(1, &buffer_);
  gl_.glBindBuffer(GL_ARRAY_BUFFER, buffer_);
  size_ = kMinBytes;
  if (!MakeRing(kRingMinBytes)) gl_.glBufferData(GL_ARRAY_BUFFER, size_, nullptr, GL_STREAM_DRAW);
  gl_.glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void GLVertexStream::Destroy() {
  Forget(fencesMade_);
  if (buffer_) gl_.glDeleteBuffers(1, &buffer_);  // unmapped with it
  ring_ = nullptr;
}

GLsizeiptr GLVertexStream::Write(const void* vertices, GLsizeiptr bytes, int stride) {
  // Whole vertices from the start of the stream, so the draw can start at offset / stride.
  GLsizeiptr offset = (offset_ + stride - 1) / stride * stride;
  gl_.glBindBuffer(GL_ARRAY_BUFFER, buffer_);
  if (ring_) {
    offset = RingPlace(offset, bytes);
    std::memcpy(ring_ + offset, vertices, static_cast<size_t>(bytes));
    offset_ = offset + bytes;
    return offset;
  }
  // Past what queued draws read: they never overlap the range mapped without waiting.
  GLbitfield access = GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT | GL_MAP_UNSYNCHRONIZED_BIT;
  if (offset + bytes > size_) {
    // Orphan the storage: draws still reading the old one keep it, the new one is free.
    if (bytes > size_) size_ = std::max(bytes, size_ * 2);
    gl_.glBufferData(GL_ARRAY_BUFFER, size_, nullptr, GL_STREAM_DRAW);
    offset = 0;
    access = GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT;
  }
  // Mapping waits for the driver's GL thread; its queue takes the bytes in pieces instead.
  void* dst = driver_.driverThread ? nullptr : gl_.glMapBufferRange(GL_ARRAY_BUFFER, offset, bytes, access);
  if (driver_.driverThread) {
    GL_BufferSubDataInPieces(gl_, GL_ARRAY_BUFFER, offset, bytes, vertices);
  } else if (dst) {
    std::memcpy(dst, vertices, static_cast<size_t>(bytes));
    gl_.glUnmapBuffer(GL_ARRAY_BUFFER);
  } else {
    gl_.glBufferSubData(GL_ARRAY_BUFFER, offset, bytes, vertices);
  }
  offset_ = offset + bytes;
  return offset;
}

// With the driver's GL thread the streamed vertices would travel through its queue, which
// holds a few 8 KiB batches: the game's thread waited for the driver's at each few pieces. So
// the game's thread writes them into a ring mapped for good instead, and only the draw is
// queued. GL reads a draw's vertices at some time before the draw completes, so a segment is
// written again only once a fence made after the last draw that read it has signalled. Each
// fence call waits for the driver's thread to run what is queued, so there is one at each
// change of segment, not one a draw.

// The bound stream's storage made a mapped ring of the size (bound: GL_ARRAY_BUFFER).
bool GLVertexStream::MakeRing(GLsizeiptr size) {
  if (!driver_.vertexRing) return false;
  const GLbitfield write = GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT;
  gl_.glBufferStorage(GL_ARRAY_BUFFER, size, nullptr, write);
  ring_ = static_cast<uint8_t*>(gl_.glMapBufferRange(GL_ARRAY_BUFFER, 0, size, write));
  if (!ring_) {
    // A storage made but not mapped is immutable: the stream takes a fresh buffer.
    Graphics_ReportDeviceError("OpenGL: the vertex ring could not be mapped");
    gl_.glDeleteBuffers(1, &buffer_);
    gl_.glGenBuffers(1, &buffer_);
    gl_.glBindBuffer(GL_ARRAY_BUFFER, buffer_);
    return false;
  }
  size_ = size;
  offset_ = 0;
  open_ = 0;
  return true;
}

// Where a draw's vertices go, from the next whole vertex's place: in segments no draw still
// reads.
GLsizeiptr GLVertexStream::RingPlace(GLsizeiptr offset, GLsizeiptr bytes) {
  if (offset + bytes > size_) offset = 0;
  const GLsizeiptr side = size_ / kSegments;
  unsigned touched = 0;
  for (int i = int(offset / side); i <= int((offset + bytes - 1) / side); ++i) touched |= 1u << i;
  // The segments written before and not by this draw have had their last draw: one fence after it.
  if (const unsigned left = open_ & ~touched) {
    const GLsync sync = gl_.glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    ++fencesMade_;
    for (int i = 0; i < kSegments; ++i)
      if (left & (1u << i)) fences_[i] = {sync, fencesMade_};
    open_ &= touched;
  }
  for (int i = 0; i < kSegments; ++i)
    if ((touched & ~open_ & (1u << i)) && fences_[i].sync) WaitFor(i);
  open_ |= touched;
  return offset;
}

void GLVertexStream::WaitFor(int segment) {
  const uint64_t serial = fences_[segment].serial;
  const GLenum state = gl_.glClientWaitSync(fences_[segment].sync, GL_SYNC_FLUSH_COMMANDS_BIT, kFenceWaitNs);
  // A fence that never signals (a lost context) must not hang the game: the queue is finished
  // instead, which completes every draw so far.
  if (state != GL_ALREADY_SIGNALED && state != GL_CONDITION_SATISFIED) {
    gl_.glFinish();
    return Forget(fencesMade_);
  }
  // A fence signals once every command before it has completed: the older ones' draws too.
  Forget(serial);
}

// The fences made up to that one deleted, their segments free.
void GLVertexStream::Forget(uint64_t upTo) {
  for (SegmentFence& f : fences_) {
    if (!f.sync || f.serial > upTo) continue;
    const GLsync sync = f.sync;
    for (SegmentFence& g : fences_)
      if (g.sync == sync) g.sync = nullptr;
    gl_.glDeleteSync(sync);
  }
}

// Deleting the old buffer keeps its storage for the draws queued that still read it.
void GLVertexStream::Grow(GLsizeiptr bytes) {
  GLsizeiptr size = size_;
  while (bytes > size / 4) size *= 2;
  Forget(fencesMade_);
  gl_.glDeleteBuffers(1, &buffer_);
  ring_ = nullptr;
  gl_.glGenBuffers(1, &buffer_);
  gl_.glBindBuffer(GL_ARRAY_BUFFER, buffer_);
  if (!MakeRing(size)) {
    size_ = std::max(kMinBytes, bytes);
    gl_.glBufferData(GL_ARRAY_BUFFER, size_, nullptr, GL_STREAM_DRAW);
    offset_ = 0;
  }
}
