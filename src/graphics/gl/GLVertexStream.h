#pragma once
// The buffer the OpenGL device's draws of client vertices stream through, its storage orphaned
// when full. Private to the device's files.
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
  // Writes a draw's vertices into the stream (left bound to GL_ARRAY_BUFFER); where they start.
  GLsizeiptr Write(const void* vertices, GLsizeiptr bytes, int stride);

 private:
  static constexpr GLsizeiptr kMinBytes = 589824 * 4;

  GLFunctions& gl_;         // the device's entry points
  const GLDriver& driver_;  // the device's driver (its thread)

  GLuint buffer_ = 0;                    // the buffer
  GLsizeiptr size_ = 0, offset_ = 0;     // its storage's size and where the next vertices go
};
