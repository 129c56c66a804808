#pragma once
// User shader programs and the constant buffers of their uniform blocks on the OpenGL device.
#include <vector>

#include "graphics/GraphicsDevice.h"
#include "graphics/gl/GLFunctions.h"

class GLShaderPrograms {
 public:
  explicit GLShaderPrograms(GLFunctions& gl) : gl_(gl) {}

  int Create(const GpuProgramDesc& desc, char* log, int logSize);
  void Release(int program);
  // The GL name of a live program; 0 for none.
  GLuint Name(int program) const;

  int CreateBuffer(int bytes);
  void ReleaseBuffer(int buffer);
  void Upload(int buffer, const void* data, int bytes);
  void Bind(int slot, int buffer);

  // Everything made here goes (device shut-down).
  void ReleaseAll();

 private:
  GLuint Compile(GLenum type, const char* source, char* log, int logSize);

  GLFunctions& gl_;
  std::vector<GLuint> programs_;  // handle - 1; 0 once released
  std::vector<GLuint> buffers_;
  std::vector<int> bufferSizes_;
};
