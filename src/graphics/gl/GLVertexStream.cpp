// The buffer the OpenGL device's draws of client vertices stream through.
#include "graphics/gl/GLVertexStream.h"

#include <algorithm>
#include <cstring>

void GLVertexStream::Create() {
  gl_.glGenBuffers(1, &buffer_);
  gl_.glBindBuffer(GL_ARRAY_BUFFER, buffer_);
  size_ = kMinBytes;
  gl_.glBufferData(GL_ARRAY_BUFFER, size_, nullptr, GL_STREAM_DRAW);
  gl_.glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void GLVertexStream::Destroy() {
  if (buffer_) gl_.glDeleteBuffers(1, &buffer_);
}

GLsizeiptr GLVertexStream::Write(const void* vertices, GLsizeiptr bytes, int stride) {
  // Whole vertices from the start of the stream, so the draw can start at offset / stride.
  GLsizeiptr offset = (offset_ + stride - 1) / stride * stride;
  gl_.glBindBuffer(GL_ARRAY_BUFFER, buffer_);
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
