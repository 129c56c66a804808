#pragma once
// User shader programs and the constant buffers of their uniform blocks on the OpenGL device.
#include <cstdint>
#include <vector>

#include "graphics/GraphicsDevice.h"
#include "graphics/gl/GLFunctions.h"

// An input that no fixed location serves (a third colour, a second normal): the usage and
// index of the element it reads and the location its program gave it.
struct GLInputLocation {
  uint8_t usage, semanticIndex, location;
  bool operator==(const GLInputLocation&) const = default;
};
using GLInputLayout = std::vector<GLInputLocation>;

class GLShaderPrograms {
 public:
  explicit GLShaderPrograms(GLFunctions& gl) : gl_(gl) {}

  int Create(const GpuProgramDesc& desc, char* log, int logSize);
  void Release(int program);
  // The GL name of a live program; 0 for none.
  GLuint Name(int program) const;
  // The program's inputs outside the fixed locations; empty for none.
  const GLInputLayout& Layout(int program) const;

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
  std::vector<GLInputLayout> layouts_;  // beside programs_
  std::vector<GLuint> buffers_;
  std::vector<int> bufferSizes_;
  std::vector<GLuint> bound_;  // by slot: what it holds; ~0 while unknown
};
