#pragma once
// User shader programs and the constant buffers of their uniform blocks on the OpenGL device.
#include <cstdint>
#include <string>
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

// Whether a stage's text lets its program have a celled program (GLShaderPrograms::CelledName):
// it starts with its version line and holds none of the forms of sampling that see a texture's
// size or address its texels, which would see the cell atlas's (anywhere, comments too). The
// game shaders it takes: GamePins.
bool GLShader_StageTakesCells(const std::string& text);

class GLShaderPrograms {
 public:
  explicit GLShaderPrograms(GLFunctions& gl) : gl_(gl) {}
  // Whether programs created from now on get a celled program beside them (the device draws
  // small targets into the cell atlas); off, each program is linked once.
  void LinkCelled(bool on) { linkCelled_ = on; }

  int Create(const GpuProgramDesc& desc, char* log, int logSize);
  void Release(int program);
  // The GL name of a live program; 0 for none.
  GLuint Name(int program) const;
  // The program's inputs outside the fixed locations; empty for none.
  const GLInputLayout& Layout(int program) const;
  // The program's celled program, whose sampling goes through kf_Cells (three vec4 a stage: the
  // clamp and repeat of the texture coordinate and where a texture's cell lies in the cell
  // atlas), so that a texture in a cell may be sampled there; 0 when the sources allow none or
  // celled programs are not linked. It shares the program's input locations, sampler stages and
  // uniform blocks.
  GLuint CelledName(int program) const;
  GLint CellsLocation(int program) const;

  int CreateBuffer(int bytes);
  void ReleaseBuffer(int buffer);
  void Upload(int buffer, const void* data, int bytes);
  void Bind(int slot, int buffer);

  // Everything made here goes (device shut-down).
  void ReleaseAll();

 private:
  GLuint Compile(GLenum type, const char* source, char* log, int logSize);
  GLuint Link(const GpuProgramDesc& desc, const char* vertex, const char* fragment, char* log, int logSize,
              GLInputLayout* layout, int* failed);

  GLFunctions& gl_;  // the device's entry points
  bool linkCelled_ = true;  // LinkCelled's
  std::vector<GLuint> programs_;  // handle - 1; 0 once released
  std::vector<GLInputLayout> layouts_;  // beside programs_
  struct Cells {
    GLuint id = 0;
    GLint location = -1;
  };
  std::vector<Cells> cells_;  // beside programs_
  std::vector<GLuint> buffers_;     // constant buffers by handle - 1; 0 once released
  std::vector<int> bufferSizes_;    // beside buffers_: each one's bytes
  std::vector<GLuint> bound_;  // by slot: what it holds; ~0 while unknown
};
