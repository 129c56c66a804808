// User shader programs, their celled programs and the constant buffers of their uniform
// blocks on the OpenGL device.
#include "graphics/gl/GLShader.h"

#include "graphics/gl/BuiltinShaders.h"

#include <cstddef>
#include <string>
#include <utility>

bool GLShader_StageTakesCells(const std::string& text) {
  if (text.compare(0, 8, "#version") != 0 || text.find('\n') == std::string::npos) return false;
  // Forms that see the texture's size or address texels: they would see the cell atlas's.
  for (const char* form : {"textureSize", "texelFetch", "textureLod", "textureOffset", "textureGrad", "textureProj",
                           "textureGather", "textureQuery"})
    if (text.find(form) != std::string::npos) return false;
  return true;
}

namespace {

int Take(std::vector<GLuint>& table, GLuint name) {
  for (size_t i = 0; i < table.size(); ++i)
    if (!table[i]) {
      table[i] = name;
      return static_cast<int>(i) + 1;
    }
  table.push_back(name);
  return static_cast<int>(table.size());
}

GLuint At(const std::vector<GLuint>& table, int handle) {
  return handle > 0 && static_cast<size_t>(handle) <= table.size() ? table[static_cast<size_t>(handle) - 1] : 0;
}

// The stage's source with every texture(sampler, uv) of a declared sampler going through the
// clamp, repeat and placement of its stage's cell (three vec4 a stage): the same sampling for a
// texture of its own (an unbounded clamp, no repeat, no move), and inside its cell for one
// drawn into the cell atlas. Empty when GLShader_StageTakesCells refuses it.
std::string WithCells(const char* source, const GpuProgramDesc& desc) {
  const std::string text = source ? source : "";
  if (!GLShader_StageTakesCells(text)) return {};
  const size_t line = text.find('\n');
  std::string out = text.substr(0, line + 1);
  out +=
      "uniform vec4 kf_Cells[24];\n"
      "vec4 kf_Sample(sampler2D s, vec2 uv, int i) {\n"
      "  vec2 lo = kf_Cells[3 * i].xy, hi = kf_Cells[3 * i].zw;\n"
      "  vec2 at = mix(clamp(uv, lo, hi), clamp(fract(uv), lo, hi), kf_Cells[3 * i + 2].xy);\n"
      "  return texture(s, at * kf_Cells[3 * i + 1].zw + kf_Cells[3 * i + 1].xy);\n"
      "}\n";
  for (int i = 0; i < desc.samplerCount; ++i)
    if (desc.samplers[i].name && desc.samplers[i].slot >= 0 && desc.samplers[i].slot < 8)
      out += "#define kf_Stage_" + std::string(desc.samplers[i].name) + " " + std::to_string(desc.samplers[i].slot) + "\n";
  out += "#define texture(s, uv) kf_Sample(s, uv, kf_Stage_##s)\n";
  out += "#line 2\n";
  return out + text.substr(line + 1);
}

}  // namespace

GLuint GLShaderPrograms::Compile(GLenum type, const char* source, char* log, int logSize) {
  if (!source) return 0;
  const GLuint s = gl_.glCreateShader(type);
  gl_.glShaderSource(s, 1, &source, nullptr);
  gl_.glCompileShader(s);
  GLint ok = 0;
  gl_.glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    if (log && logSize > 0) gl_.glGetShaderInfoLog(s, logSize, nullptr, log);
    gl_.glDeleteShader(s);
    return 0;
  }
  return s;
}

int GLShaderPrograms::Create(const GpuProgramDesc& desc, char* log, int logSize) {
  if (log && logSize > 0) log[0] = '\0';
  GLInputLayout layout;
  int failed = 0;
  const GLuint id = Link(desc, desc.vertexSource, desc.fragmentSource, log, logSize, &layout, &failed);
  if (!id) return failed;
  // The celled program where cells are used and the sources allow it (not for a sampler handed
  // to a function, another form of texture(), ...).
  Cells cells;
  const std::string vertex = linkCelled_ ? WithCells(desc.vertexSource, desc) : std::string();
  const std::string fragment = linkCelled_ ? WithCells(desc.fragmentSource, desc) : std::string();
  if (!vertex.empty() && !fragment.empty()) {
    GLInputLayout same;
    cells.id = Link(desc, vertex.c_str(), fragment.c_str(), nullptr, 0, &same, &failed);
    if (cells.id && !(same == layout)) gl_.glDeleteProgram(cells.id), cells.id = 0;
    if (cells.id) cells.location = gl_.glGetUniformLocation(cells.id, "kf_Cells");
  }
  const int handle = Take(programs_, id);
  if (layouts_.size() < programs_.size()) layouts_.resize(programs_.size());
  if (cells_.size() < programs_.size()) cells_.resize(programs_.size());
  layouts_[static_cast<size_t>(handle) - 1] = std::move(layout);
  cells_[static_cast<size_t>(handle) - 1] = cells;
  return handle;
}

GLuint GLShaderPrograms::Link(const GpuProgramDesc& desc, const char* vertex, const char* fragment, char* log,
                              int logSize, GLInputLayout* layoutOut, int* failed) {
  const GLuint vs = Compile(GL_VERTEX_SHADER, vertex, log, logSize);
  if (!vs) {
    *failed = -1;
    return 0;
  }
  const GLuint fs = Compile(GL_FRAGMENT_SHADER, fragment, log, logSize);
  if (!fs) {
    gl_.glDeleteShader(vs);
    *failed = -2;
    return 0;
  }
  const GLuint id = gl_.glCreateProgram();
  gl_.glAttachShader(id, vs);
  gl_.glAttachShader(id, fs);
  // The built-in programs' locations, so one vertex array per vertex kind serves both; an
  // input without one takes a location the program leaves free, and the layout says which.
  bool taken[kAttribCount] = {};
  for (int i = 0; i < desc.inputCount; ++i) {
    const int location = BuiltinAttribute_For(desc.inputs[i].usage, desc.inputs[i].semanticIndex);
    if (location >= 0 && desc.inputs[i].name) {
      gl_.glBindAttribLocation(id, static_cast<GLuint>(location), desc.inputs[i].name);
      taken[location] = true;
    }
  }
  GLInputLayout& layout = *layoutOut;
  for (int i = 0; i < desc.inputCount; ++i) {
    const GpuProgramInput& in = desc.inputs[i];
    if (!in.name || BuiltinAttribute_For(in.usage, in.semanticIndex) >= 0) continue;
    uint8_t free = 0;
    while (free < kAttribCount && taken[free]) ++free;
    if (free == kAttribCount) break;  // more inputs than locations: the link says so
    taken[free] = true;
    gl_.glBindAttribLocation(id, free, in.name);
    layout.push_back({in.usage, in.semanticIndex, free});
  }
  gl_.glLinkProgram(id);
  gl_.glDeleteShader(vs);
  gl_.glDeleteShader(fs);
  GLint ok = 0;
  gl_.glGetProgramiv(id, GL_LINK_STATUS, &ok);
  if (!ok) {
    if (log && logSize > 0) gl_.glGetProgramInfoLog(id, logSize, nullptr, log);
    gl_.glDeleteProgram(id);
    *failed = -2;
    return 0;
  }
  for (int i = 0; i < desc.blockCount; ++i) {
    const GLuint block = gl_.glGetUniformBlockIndex(id, desc.blocks[i].name);
    if (block != GL_INVALID_INDEX) gl_.glUniformBlockBinding(id, block, static_cast<GLuint>(desc.blocks[i].slot));
  }
  GLint previous = 0;
  gl_.glGetIntegerv(GL_CURRENT_PROGRAM, &previous);
  gl_.glUseProgram(id);
  for (int i = 0; i < desc.samplerCount; ++i) {
    const GLint at = gl_.glGetUniformLocation(id, desc.samplers[i].name);
    if (at >= 0) gl_.glUniform1i(at, desc.samplers[i].slot);
  }
  gl_.glUseProgram(static_cast<GLuint>(previous));
  return id;
}

void GLShaderPrograms::Release(int program) {
  const GLuint id = At(programs_, program);
  if (!id) return;
  gl_.glDeleteProgram(id);
  if (cells_[static_cast<size_t>(program) - 1].id) gl_.glDeleteProgram(cells_[static_cast<size_t>(program) - 1].id);
  programs_[static_cast<size_t>(program) - 1] = 0;
  layouts_[static_cast<size_t>(program) - 1].clear();
  cells_[static_cast<size_t>(program) - 1] = {};
}

GLuint GLShaderPrograms::Name(int program) const { return At(programs_, program); }

GLuint GLShaderPrograms::CelledName(int program) const {
  return At(programs_, program) ? cells_[static_cast<size_t>(program) - 1].id : 0;
}
GLint GLShaderPrograms::CellsLocation(int program) const {
  return At(programs_, program) ? cells_[static_cast<size_t>(program) - 1].location : -1;
}

const GLInputLayout& GLShaderPrograms::Layout(int program) const {
  static const GLInputLayout kNone;
  return At(programs_, program) ? layouts_[static_cast<size_t>(program) - 1] : kNone;
}

int GLShaderPrograms::CreateBuffer(int bytes) {
  if (bytes < 1) return 0;
  GLuint id = 0;
  gl_.glGenBuffers(1, &id);
  if (!id) return 0;
  gl_.glBindBuffer(GL_UNIFORM_BUFFER, id);
  gl_.glBufferData(GL_UNIFORM_BUFFER, bytes, nullptr, GL_DYNAMIC_DRAW);
  gl_.glBindBuffer(GL_UNIFORM_BUFFER, 0);
  const int handle = Take(buffers_, id);
  if (bufferSizes_.size() < buffers_.size()) bufferSizes_.resize(buffers_.size());
  bufferSizes_[static_cast<size_t>(handle) - 1] = bytes;
  return handle;
}

void GLShaderPrograms::ReleaseBuffer(int buffer) {
  GLuint id = At(buffers_, buffer);
  if (!id) return;
  gl_.glDeleteBuffers(1, &id);
  buffers_[static_cast<size_t>(buffer) - 1] = 0;
  // A deleted buffer leaves the slots that held it empty.
  for (GLuint& b : bound_)
    if (b == id) b = 0;
}

void GLShaderPrograms::Upload(int buffer, const void* data, int bytes) {
  const GLuint id = At(buffers_, buffer);
  if (!id || !data || bytes < 1) return;
  // Never more than the buffer holds.
  const int size = bufferSizes_[static_cast<size_t>(buffer) - 1];
  gl_.glBindBuffer(GL_UNIFORM_BUFFER, id);
  GL_BufferSubDataInPieces(gl_, GL_UNIFORM_BUFFER, 0, bytes < size ? bytes : size, data);
  gl_.glBindBuffer(GL_UNIFORM_BUFFER, 0);
}

void GLShaderPrograms::Bind(int slot, int buffer) {
  if (slot < 0) return;
  const GLuint id = At(buffers_, buffer);
  // The buffer a slot holds already is not bound again.
  if (static_cast<size_t>(slot) >= bound_.size()) bound_.resize(static_cast<size_t>(slot) + 1, ~0u);
  if (bound_[static_cast<size_t>(slot)] == id) return;
  bound_[static_cast<size_t>(slot)] = id;
  gl_.glBindBufferBase(GL_UNIFORM_BUFFER, static_cast<GLuint>(slot), id);
}

void GLShaderPrograms::ReleaseAll() {
  for (GLuint id : programs_)
    if (id) gl_.glDeleteProgram(id);
  for (const Cells& c : cells_)
    if (c.id) gl_.glDeleteProgram(c.id);
  for (GLuint id : buffers_)
    if (id) gl_.glDeleteBuffers(1, &id);
  programs_.clear();
  layouts_.clear();
  cells_.clear();
  buffers_.clear();
  bufferSizes_.clear();
  bound_.clear();
}
