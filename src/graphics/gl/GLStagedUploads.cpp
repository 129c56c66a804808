// The OpenGL device's uploads staged through a buffer mapped for good.
#include "graphics/gl/GLStagedUploads.h"

#include <cstring>

void GLStagedUploads::Make() {
  if (buffer_ || !driver_.stagedUploads) return;
  gl_.glGenBuffers(1, &buffer_);
  gl_.glBindBuffer(GL_PIXEL_UNPACK_BUFFER, buffer_);
  const GLbitfield flags = GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT;
  gl_.glBufferStorage(GL_PIXEL_UNPACK_BUFFER, kStagingBytes, nullptr, flags);
  map_ = static_cast<uint8_t*>(gl_.glMapBufferRange(GL_PIXEL_UNPACK_BUFFER, 0, kStagingBytes, flags));
  gl_.glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
  if (!map_) return Release();
  // Its pages are touched here, beside the scene before, not at the scene's first uploads.
  std::memset(map_, 0, static_cast<size_t>(kStagingBytes));
  used_ = 0;
  idle_ = 0;
}

void GLStagedUploads::Release() {
  if (buffer_) gl_.glDeleteBuffers(1, &buffer_);  // unmapped with it
  DropFence();
  buffer_ = 0;
  map_ = nullptr;
  used_ = 0;
  stagedSinceFence_ = short_ = false;
}

void GLStagedUploads::DropFence() {
  if (fence_) gl_.glDeleteSync(fence_);
  fence_ = nullptr;
}

// At a check, once an upload has found too little of the buffer free: uploads staged since the
// last fence get one of their own (it replaces the older, as fences signal in order); with none
// since, a signalled fence frees the whole buffer. Not before: each fence flushes the
// rasteriser's frame so far, and a buffer with room needs none.
void GLStagedUploads::Settle() {
  if (!buffer_ || !short_) return;
  if (stagedSinceFence_) {
    DropFence();
    fence_ = gl_.glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    stagedSinceFence_ = false;
    return;
  }
  if (!fence_) return;
  const GLenum state = gl_.glClientWaitSync(fence_, 0, 0);
  if (state != GL_ALREADY_SIGNALED && state != GL_CONDITION_SATISFIED) return;
  DropFence();
  used_ = 0;
  short_ = false;
}

// Queues the upload of `bytes` tightly packed bytes into the bound texture from the staging
// buffer; false (nothing done) when there is none or too little of it is free.
bool GLStagedUploads::Upload(GLint level, int x, int y, int width, int height, GLenum format, GLenum type,
                             const void* pixels, size_t bytes) {
  if (!map_) return false;
  if (bytes > static_cast<size_t>(kStagingBytes - used_)) {
    short_ = true;
    return false;
  }
  const GLsizeiptr at = used_;
  std::memcpy(map_ + at, pixels, bytes);
  used_ = (at + static_cast<GLsizeiptr>(bytes) + 63) / 64 * 64;
  idle_ = 0;
  stagedSinceFence_ = true;
  gl_.glBindBuffer(GL_PIXEL_UNPACK_BUFFER, buffer_);
  gl_.glTexSubImage2D(GL_TEXTURE_2D, level, x, y, width, height, format, type, reinterpret_cast<const void*>(at));
  gl_.glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
  return true;
}
