#pragma once
// The OpenGL device's uploads staged through a buffer mapped for good. Private to the device's
// files.
//
// With the driver's GL thread an upload from the game's memory waits for all queued work (the
// driver copies the pixels before it returns) and one from a buffer is queued: a level's first
// frame waited at each new texture page for the draws and compiles queued before it. Uploads
// are copied into a buffer mapped once for good, made when a scene is warmed for, and it is
// released after kStagingIdlePresents presents that used none of it. A drained queue does not
// mean the driver has copied the pixels out (it may do so later, on the GPU), so its space is
// free again only once a fence made after the last staged upload has signalled. Fence calls
// are made only at checks: the queue is drained there, elsewhere each would wait for it.
#include <cstddef>
#include <cstdint>

#include "graphics/gl/GLDriver.h"
#include "graphics/gl/GLFunctions.h"

class GLStagedUploads {
 public:
  GLStagedUploads(GLFunctions& gl, const GLDriver& driver) : gl_(gl), driver_(driver) {}
  GLStagedUploads(const GLStagedUploads&) = delete;
  GLStagedUploads& operator=(const GLStagedUploads&) = delete;

  // The buffer made, where the driver takes one (when a scene is warmed for).
  void Make();
  void Release();
  // At a present: one more without an upload.
  void NotePresent() {
    if (buffer_) ++idle_;
  }
  // After a present's check, where the queue is drained: released, its fence with it, once
  // unused for long enough.
  void ReleaseIfIdle() {
    if (buffer_ && idle_ > kStagingIdlePresents) Release();
  }
  void Settle();
  bool Upload(GLint level, int x, int y, int width, int height, GLenum format, GLenum type, const void* pixels,
              size_t bytes);

 private:
  static constexpr GLsizeiptr kStagingBytes = GLsizeiptr(20) << 20;  // a 2048 x 2048 page and more
  static constexpr int kStagingIdlePresents = 120;

  void DropFence();

  GLFunctions& gl_;         // the device's entry points
  const GLDriver& driver_;  // the device's driver (whether it stages uploads)

  GLuint buffer_ = 0;             // the staging buffer; 0 while there is none
  uint8_t* map_ = nullptr;        // its mapping
  GLsizeiptr used_ = 0;           // queued uploads read the staging buffer up to here
  int idle_ = 0;                  // presents since its last use
  GLsync fence_ = nullptr;        // made at a check after the uploads staged before it
  bool stagedSinceFence_ = false;  // an upload staged since the fence was made
  bool short_ = false;            // an upload found too little of it free since it was last freed
};
