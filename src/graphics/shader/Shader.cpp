// Shader programs: the reflection tables of each stage's blob, the constant buffers with their CPU
// copies, uniforms and samplers by name, the packing store, and the device objects made from the
// kept reflections (again after a device loss).
#include "graphics/shader/Shader.h"

#include "datafile/Format.h"
#include "graphics/shader/FilterShaders.h"
#include "graphics/display/Display.h"
#include "graphics/GraphicsDevice.h"
#include "graphics/GraphicsLog.h"
#include "script/RuntimeError.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cctype>
#include <cmath>
#include <cstring>
#include <memory>

const char* const kShaderTexturedVertexGLSL = filter_shaders::kVertex;

namespace {

namespace Shdr = DataFile::Shdr;

struct Reflection {
  struct Buffer {
    std::string name;
    uint32_t slot, size;
  };
  struct Variable {
    std::string name;
    int32_t buffer, offset, size;
    uint32_t type;
    int32_t columns, rows, elements;
  };
  struct Sampler {
    std::string name;
    uint32_t slot;
  };
  struct Input {
    std::string semantic, attribute;
    uint32_t index;
  };
  uint32_t firstWord = 0;
  std::vector<Buffer> buffers;
  std::vector<Variable> variables;
  std::vector<Sampler> samplers;
  std::vector<Input> inputs;
  std::string code;
};

struct ConstantBuffer {
  std::string name;
  uint32_t slot, size;
  int stage;
  std::vector<uint8_t> cpu;
  int device = 0;
  bool dirty = true;
};

struct Uniform {
  std::string name;
  size_t buffer;
  uint32_t offset;
  int32_t size;
  uint32_t type;
  int32_t columns, rows, elements;
};

struct SamplerRecord {
  std::string name;
  uint32_t slot;
  int stage;
};

struct ShaderProgram {
  int device = 0;  // 0: no device objects
  Reflection vs, ps;
  std::vector<ConstantBuffer> buffers;
  std::vector<SamplerRecord> samplers;
  std::vector<Uniform> uniforms;
  std::vector<std::pair<int, int>> signature;  // usage code, semantic index
  // Vertex formats checked against the signature: {format id, whether it feeds every input};
  // `lastLayout` answered last.
  std::vector<std::pair<int, bool>> layouts;
  size_t lastLayout = 0;
  // The vertex stage puts each vertex where the world, view and projection matrices put
  // its position, as the built-in pairs do: a vertex buffer outside the view may be left out.
  bool placesAsGiven = false;
  // The uniform (an index of `uniforms`) at and above whose value of the world height every
  // fragment is discarded; -1 for none.
  int discardHeight = -1;
  // A vertex stage known to move each vertex after the world matrix, before view and projection,
  // by at most this uniform's magnitude in world units (an index of `uniforms`, one float); -1
  // for none.
  int reach = -1;
  // A fragment stage whose output is known from its uniforms (indices of `uniforms`, -1 for
  // none): as its ShaderKnownOutput says.
  struct Output {
    float across = 0, down = 0;
    int scale = -1, width = -1, height = -1, radius = -1;
  } output;
};

std::vector<std::unique_ptr<ShaderProgram>> g_programs;

// Bounded reads of one blob; the first failure is kept.
class CBlobReader {
 public:
  explicit CBlobReader(const ShaderBlob& b) : m_b(b) {}
  bool Ok() const { return m_error.empty(); }
  const std::string& Error() const { return m_error; }

  uint32_t U32(size_t at) {
    if (at + 4 > m_b.size || at + 4 < at) return Fail("a header or table word lies outside the data"), 0;
    const uint8_t* p = m_b.data + at;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  }
  int32_t I32(size_t at) { return int32_t(U32(at)); }
  std::string Name(uint32_t at) {
    if (at == 0) return {};
    const void* nul = at < m_b.size ? std::memchr(m_b.data + at, 0, m_b.size - at) : nullptr;
    if (!nul) return Fail("a name lies outside the data"), std::string();
    return std::string(reinterpret_cast<const char*>(m_b.data + at));
  }
  // `count` entries of `width` bytes from the table offset; false when they do not fit.
  bool Table(uint32_t count, uint32_t offset, size_t width) {
    if (count == 0) return true;
    if (count > 65536 || offset == 0 || uint64_t(offset) + uint64_t(count) * width > m_b.size)
      return Fail("a table lies outside the data");
    return true;
  }
  bool Fail(const char* what) {
    if (m_error.empty()) m_error = what;
    return false;
  }
  const ShaderBlob& Blob() const { return m_b; }

 private:
  ShaderBlob m_b;
  std::string m_error;
};

bool ParseReflection(const ShaderBlob& blob, Reflection* r, std::string* error) {
  CBlobReader in(blob);
  if (!blob.data) return in.Fail("no blob"), *error = in.Error(), false;
  r->firstWord = in.U32(Shdr::kBlobMagic);
  const uint32_t nBuffers = in.U32(Shdr::kBlobBufferCount), nVariables = in.U32(Shdr::kBlobVariableCount);
  const uint32_t nSamplers = in.U32(Shdr::kBlobSamplerCount), nInputs = in.U32(Shdr::kBlobInputCount);
  const uint32_t codeSize = in.U32(Shdr::kBlobCodeSize);
  const uint32_t buffers = in.U32(Shdr::kBlobBufferTable), variables = in.U32(Shdr::kBlobVariableTable);
  const uint32_t samplers = in.U32(Shdr::kBlobSamplerTable), inputs = in.U32(Shdr::kBlobInputTable);
  const uint32_t code = in.U32(Shdr::kBlobCode);
  if (in.Ok() && r->firstWord != Shdr::kBlobMagicValue) in.Fail("the blob does not hold GLSL");
  if (in.Ok() && in.Table(nBuffers, buffers, Shdr::kBufferEntrySize) &&
      in.Table(nVariables, variables, Shdr::kVariableEntrySize) &&
      in.Table(nSamplers, samplers, Shdr::kSamplerEntrySize) && in.Table(nInputs, inputs, Shdr::kInputEntrySize) &&
      in.Table(codeSize, code, 1)) {
    for (uint32_t i = 0; i < nBuffers; ++i) {
      const size_t e = buffers + size_t(i) * Shdr::kBufferEntrySize;
      r->buffers.push_back({in.Name(in.U32(e)), in.U32(e + 4), in.U32(e + 16)});
      if (r->buffers.back().size > (1u << 20)) in.Fail("a constant buffer is too large");
    }
    for (uint32_t i = 0; i < nVariables; ++i) {
      const size_t e = variables + size_t(i) * Shdr::kVariableEntrySize;
      r->variables.push_back({in.Name(in.U32(e)), in.I32(e + 4), in.I32(e + 8), in.I32(e + 12), in.U32(e + 16),
                              in.I32(e + 20), in.I32(e + 24), in.I32(e + 28)});
    }
    for (uint32_t i = 0; i < nSamplers; ++i) {
      const size_t e = samplers + size_t(i) * Shdr::kSamplerEntrySize;
      r->samplers.push_back({in.Name(in.U32(e)), in.U32(e + 4)});
    }
    for (uint32_t i = 0; i < nInputs; ++i) {
      const size_t e = inputs + size_t(i) * Shdr::kInputEntrySize;
      r->inputs.push_back({in.Name(in.U32(e)), in.Name(in.U32(e + 8)), in.U32(e + 4)});
    }
    if (codeSize) r->code.assign(reinterpret_cast<const char*>(blob.data + code), codeSize);
  }
  if (!in.Ok()) *error = in.Error();
  return in.Ok();
}

int UsageOf(const std::string& semantic) {
  static const char* const kNames[] = {"POSITION",    "COLOR", "NORMAL",    "TEXCOORD", "BLENDWEIGHT", "BLENDINDICES",
                                       "PSIZE",       "TANGENT", "BINORMAL", "TESSFACTOR", "POSITIONT", "FOG"};
  for (int i = 0; i < 12; ++i)
    if (strcasecmp(semantic.c_str(), kNames[i]) == 0) return i + 1;
  return 4;
}

void BuildTables(ShaderProgram* p) {
  p->samplers.clear();
  p->uniforms.clear();
  p->signature.clear();
  p->layouts.clear();
  const size_t vsBuffers = p->vs.buffers.size();
  for (int stage = 0; stage < 2; ++stage) {
    const Reflection& r = stage ? p->ps : p->vs;
    for (const auto& s : r.samplers) p->samplers.push_back({s.name, s.slot, stage});
    for (const auto& v : r.variables) {
      const size_t b = size_t(v.buffer) + (stage ? vsBuffers : 0);
      if (v.buffer < 0 || b >= p->buffers.size()) continue;
      // A variable that would reach outside its buffer is dropped: stores stay inside the copy.
      const uint64_t end = uint64_t(uint32_t(v.offset)) + uint64_t(uint32_t(v.size));
      if (v.offset < 0 || v.size < 0 || end > p->buffers[b].size) continue;
      p->uniforms.push_back({v.name, b, uint32_t(v.offset), v.size, v.type, v.columns, v.rows, v.elements});
    }
  }
  for (const auto& in : p->vs.inputs) p->signature.emplace_back(UsageOf(in.semantic), int(in.index));
}

// The device program and buffers from the kept reflections: 0 on success, else -1 or -2.
int CreateDeviceObjects(ShaderProgram* p, IGraphicsDevice* device, std::string* log) {
  std::vector<GpuProgramInput> inputs;
  for (size_t i = 0; i < p->vs.inputs.size(); ++i)
    inputs.push_back({p->vs.inputs[i].attribute.c_str(), uint8_t(p->signature[i].first),
                      uint8_t(std::min(p->signature[i].second, 255))});
  std::vector<GpuProgramBinding> blocks, samplers;
  for (const ConstantBuffer& b : p->buffers) blocks.push_back({b.name.c_str(), int(b.slot)});
  for (const SamplerRecord& s : p->samplers) samplers.push_back({s.name.c_str(), int(s.slot)});
  const GpuProgramDesc desc = {p->vs.code.c_str(),  p->ps.code.c_str(), inputs.data(),
                               int(inputs.size()),  blocks.data(),      int(blocks.size()),
                               samplers.data(),     int(samplers.size())};
  char text[2048];
  const int handle = device->CreateProgram(desc, text, int(sizeof text));
  if (handle <= 0) {
    if (log) *log = text;
    return handle == -1 ? -1 : -2;
  }
  p->device = handle;
  for (ConstantBuffer& b : p->buffers) {
    b.device = device->CreateConstantBuffer(int(b.size));
    if (!b.device) Graphics_ReportDeviceError("OpenGL: constant buffer %s of %u bytes not created", b.name.c_str(), b.size);
    b.dirty = true;
  }
  return 0;
}

void ReleaseDeviceObjects(ShaderProgram* p, IGraphicsDevice* device) {
  if (device) {
    for (ConstantBuffer& b : p->buffers)
      if (b.device) device->ReleaseConstantBuffer(b.device);
    if (p->device) device->ReleaseProgram(p->device);
  }
  for (ConstantBuffer& b : p->buffers) b.device = 0;
  p->device = 0;
}

ShaderProgram* ProgramOf(const Shader* s) {
  if (!s || s->program < 0 || size_t(s->program) >= g_programs.size()) return nullptr;
  return g_programs[size_t(s->program)].get();
}

int FindByName(const std::vector<std::string>& names, const char* name, const char* prefix) {
  if (!name) return -1;
  char prefixed[1024];
  const int n = std::snprintf(prefixed, sizeof prefixed, "%s%s", prefix, name);
  const bool fits = n > 0 && size_t(n) < sizeof prefixed;
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == name || (fits && names[i] == prefixed)) return int(i);
  return -1;
}

template <typename T>
std::vector<std::string> Names(const std::vector<T>& list) {
  std::vector<std::string> out;
  for (const T& t : list) out.push_back(t.name);
  return out;
}

// The packing store of one uniform.
void SetUniform(ShaderProgram* p, int index, const void* data, int bytes, bool transposeMatrices) {
  Uniform& u = p->uniforms[size_t(index)];
  ConstantBuffer& buf = p->buffers[u.buffer];
  uint8_t* dst = buf.cpu.data() + u.offset;
  const uint8_t* src = static_cast<const uint8_t*>(data);
  if (bytes < 0) bytes = 0;
  if (u.columns != 4 && u.elements != 0 && u.rows == 1) {
    const int elem = std::max(u.columns, 1) * 4;
    const int n = bytes / elem;
    if (n <= 0) {
      Graphics_Log("Trying to set too little data for shader uniform %s...\n", u.name.c_str());
      return;
    }
    if (int64_t(u.size) < int64_t(n) * 16 + elem - 16) {
      Graphics_Log("Trying to set too much data for shader uniform %s...\n", u.name.c_str());
      return;
    }
    for (int i = 0; i < n; ++i) std::memcpy(dst + size_t(i) * 16, src + size_t(i) * elem, size_t(elem));
    // What is left after the last whole element, as far as the uniform reaches.
    const int64_t rest = std::min<int64_t>(bytes - n * elem, int64_t(u.size) - int64_t(n) * 16);
    if (rest > 0) std::memcpy(dst + size_t(n) * 16, src + size_t(n) * elem, size_t(rest));
  } else if (u.type == DataFile::Shdr::kVarMatrix && u.columns == 4 && u.rows == 4 && transposeMatrices) {
    const int count = std::min(bytes / 64, u.size / 64);
    for (int m = 0; m < count; ++m) {
      float in[16], out[16];
      std::memcpy(in, src + size_t(m) * 64, 64);
      for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) out[r * 4 + c] = in[c * 4 + r];
      std::memcpy(dst + size_t(m) * 64, out, 64);
    }
  } else {
    std::memcpy(dst, src, size_t(std::min(bytes, u.size)));
  }
  buf.dirty = true;
}

// The uniform the scripts set by `name` (an index of `uniforms`), when it is one float; -1 else.
int FloatUniform(const ShaderProgram* p, const char* name) {
  const int u = FindByName(Names(p->uniforms), name, "_");
  return u >= 0 && p->uniforms[size_t(u)].size == 4 ? u : -1;
}

// The GUI's wave: its base texture sampled at a texel centre of a width x height image, the
// row moved sideways by whole texels, a value of at most 1.5 times |pixel_scale| rounded to the
// nearest; times the colour. The screen's cover: alpha the base texture's times a smoothstep
// that is 0 up to u_radius - 1 / c, at distances from the middle measured in c, half the base
// texture's diagonal (1 at the corners).
constexpr ShaderKnownOutput kKnownOutputs[] = {
    {"The GUI's wave", 0x0fb9db31e4def44dull, 1.5f, 0, "pixel_scale", "width", "height", nullptr},
    {"The screen's cover", 0xdfb69377f4ff2a20ull, 0, 0, nullptr, nullptr, nullptr, "u_radius"}};

bool IdentifierChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// What Compact leaves of the gaps (white space, comments) between tokens.
enum class Gaps { kNone, kBetweenIdentifiers };

// GLSL without comments and white space; with kBetweenIdentifiers one space stays where a gap
// parts two identifier characters. False for an unclosed comment.
bool Compact(const char* glsl, std::string* code, Gaps gaps = Gaps::kNone) {
  code->clear();
  bool gap = false;
  for (const char* c = glsl ? glsl : ""; *c; ++c) {
    if (c[0] == '/' && c[1] == '/') {
      while (c[1] && c[1] != '\n') ++c;
      gap = true;
    } else if (c[0] == '/' && c[1] == '*') {
      const char* end = std::strstr(c + 2, "*/");
      if (!end) return false;
      c = end + 1;
      gap = true;
    } else if (std::isspace(static_cast<unsigned char>(*c))) {
      gap = true;
    } else {
      if (gap && gaps == Gaps::kBetweenIdentifiers && !code->empty() && IdentifierChar(code->back()) &&
          IdentifierChar(*c))
        *code += ' ';
      *code += *c;
      gap = false;
    }
  }
  return true;
}

size_t Occurrences(const std::string& code, const std::string& what) {
  size_t n = 0;
  for (size_t at = code.find(what); at != std::string::npos; at = code.find(what, at + 1)) ++n;
  return n;
}

// Where `word` stands whole (no identifier character on either side) in `code`, from `from` on;
// npos for nowhere.
size_t FindWhole(const std::string& code, const std::string& word, size_t from = 0) {
  for (size_t at = code.find(word, from); at != std::string::npos; at = code.find(word, at + 1))
    if ((at == 0 || !IdentifierChar(code[at - 1])) &&
        (at + word.size() >= code.size() || !IdentifierChar(code[at + word.size()])))
      return at;
  return std::string::npos;
}

size_t WholeOccurrences(const std::string& code, const std::string& word) {
  size_t n = 0;
  for (size_t at = FindWhole(code, word); at != std::string::npos; at = FindWhole(code, word, at + 1)) ++n;
  return n;
}

// The identifier starting at `at` (empty for none); `at` moves past it.
std::string IdentifierAt(const std::string& code, size_t& at) {
  const size_t from = at;
  if (at < code.size() && !std::isdigit(static_cast<unsigned char>(code[at])))
    while (at < code.size() && IdentifierChar(code[at])) ++at;
  return code.substr(from, at - from);
}

bool Expect(const std::string& code, size_t& at, const char* text) {
  if (code.compare(at, std::strlen(text), text) != 0) return false;
  at += std::strlen(text);
  return true;
}

void FindOutput(ShaderProgram* p) {
  std::string vs;
  // The vertex stage places as given and hands the texture coordinate on untouched.
  if (!Shader_VertexStagePlacesAsGiven(p->vs.code.c_str()) || !Compact(p->vs.code.c_str(), &vs) ||
      Occurrences(vs, "v_uv") != 2 || Occurrences(vs, "v_uv=in_TextureCoord;") != 1)
    return;
  uint64_t hash;
  if (!Shader_StageHash(p->ps.code.c_str(), &hash)) return;
  for (const ShaderKnownOutput& k : kKnownOutputs) {
    if (k.hash != hash) continue;
    const auto find = [&](const char* name) { return name ? FloatUniform(p, name) : -1; };
    p->output = {k.across, k.down, find(k.scale), find(k.width), find(k.height), find(k.radius)};
    const bool found = k.radius ? p->output.radius >= 0
                                : p->output.scale >= 0 && p->output.width >= 0 && p->output.height >= 0;
    if (!found) p->output = {};
  }
}

// The collision shapes' templates: the world position pushed out along a unit (or zero) vector by
// u_radius, then placed by view and projection; stored with either of their two uniform blocks.
constexpr ShaderKnownReach kKnownReaches[] = {
    {"The collision shapes, flat", 0x085c2164e31c0349ull, "u_radius"},
    {"The collision shapes, shaded by their normals", 0x13d6375eebe89aefull, "u_radius"}};

void FindReach(ShaderProgram* p) {
  uint64_t hash;
  if (p->placesAsGiven || !Shader_StageHash(p->vs.code.c_str(), &hash)) return;
  for (const ShaderKnownReach& k : kKnownReaches) {
    if (k.hash != hash) continue;
    p->reach = FloatUniform(p, k.uniform);
  }
}

}  // namespace

bool Shader_StageHash(const char* glsl, uint64_t* hash) {
  std::string code;
  if (!Compact(glsl, &code)) return false;
  *hash = Shader_Hash(kShaderHashStart, code.data(), code.size());
  return true;
}

std::span<const ShaderKnownOutput> Shader_KnownOutputs() { return kKnownOutputs; }
std::span<const ShaderKnownReach> Shader_KnownReaches() { return kKnownReaches; }

int ShaderProgram_Create(const ShaderBlob& vertex, const ShaderBlob& pixel, int, std::string* log) {
  auto p = std::make_unique<ShaderProgram>();
  std::string error;
  if (!ParseReflection(vertex, &p->vs, &error) || !ParseReflection(pixel, &p->ps, &error)) {
    if (log) *log = error;
    return -3;
  }
  for (int stage = 0; stage < 2; ++stage)
    for (const auto& b : (stage ? p->ps : p->vs).buffers)
      p->buffers.push_back({b.name, b.slot, b.size, stage, std::vector<uint8_t>(b.size, 0), 0, true});
  BuildTables(p.get());
  p->placesAsGiven = Shader_VertexStagePlacesAsGiven(p->vs.code.c_str());
  const std::string height = Shader_DiscardHeightUniform(p->vs.code.c_str(), p->ps.code.c_str());
  if (!height.empty()) {
    p->discardHeight = FloatUniform(p.get(), height.c_str());
  }
  FindOutput(p.get());
  FindReach(p.get());
  if (IGraphicsDevice* device = Display_GetDevice()) {
    const int failed = CreateDeviceObjects(p.get(), device, log);
    if (failed) return failed;
  }
  g_programs.push_back(std::move(p));
  return int(g_programs.size()) - 1;
}

std::string Shader_DiscardHeightUniform(const char* vertexGlsl, const char* fragmentGlsl) {
  std::string vs, fs;
  if (!Shader_VertexStagePlacesAsGiven(vertexGlsl) || !Compact(vertexGlsl, &vs) || !Compact(fragmentGlsl, &fs) ||
      Occurrences(fs, "#define") || Occurrences(vs, "vec4world=kf_Matrices[2]*vec4(in_Position,1.0);") != 1 ||
      Occurrences(vs, "=world.xyz;") != 1)
    return {};
  // The vertex stage hands the world position on, written once: `out vec3 v; ... v = world.xyz;`.
  size_t start = vs.find("=world.xyz;");
  while (start > 0 && IdentifierChar(vs[start - 1])) --start;
  size_t at = start;
  const std::string out = IdentifierAt(vs, at);
  // Compacted, a declaration runs into its type: the name's two occurrences are it and the write.
  if (out.empty() || start == 0 || (vs[start - 1] != ';' && vs[start - 1] != '{') || Occurrences(vs, out) != 2 ||
      Occurrences(vs, "outvec3" + out + ";") != 1 || Occurrences(fs, "invec3" + out + ";") != 1 ||
      Occurrences(fs, "voidmain(){") != 1)
    return {};
  // The fragment stage's first statements: `float d = u - v.z; if (d <= 0.0) discard;`.
  at = fs.find("voidmain(){") + std::strlen("voidmain(){");
  if (!Expect(fs, at, "float")) return {};
  const std::string depth = IdentifierAt(fs, at);
  if (depth.empty() || !Expect(fs, at, "=")) return {};
  const std::string uniform = IdentifierAt(fs, at);
  if (uniform.empty() || uniform == out || uniform == depth || !Expect(fs, at, "-") ||
      !Expect(fs, at, (out + ".z;if(" + depth + "<=0.0)discard;").c_str()))
    return {};
  return uniform;
}

bool Shader_FragmentStageWritesOpaque(const char* fragmentGlsl) {
  std::string code;
  if (!Compact(fragmentGlsl, &code, Gaps::kBetweenIdentifiers)) return false;
  // The version line is the only directive.
  if (code.compare(0, 8, "#version") != 0 || code.find('#', 1) != std::string::npos) return false;
  if (code.find("gl_FragColor") != std::string::npos || code.find("gl_FragData") != std::string::npos) return false;
  // One declared output (an out parameter follows "(" or ","), a vec4 by a plain name.
  size_t decl = std::string::npos;
  for (size_t at = FindWhole(code, "out"); at != std::string::npos; at = FindWhole(code, "out", at + 1)) {
    if (at > 0 && (code[at - 1] == '(' || code[at - 1] == ',')) continue;
    if (decl != std::string::npos) return false;
    decl = at;
  }
  if (decl == std::string::npos || code.compare(decl, 9, "out vec4 ") != 0) return false;
  const size_t nameAt = decl + 9, nameEnd = code.find(';', nameAt);
  if (nameEnd == std::string::npos || nameEnd == nameAt) return false;
  const std::string name = code.substr(nameAt, nameEnd - nameAt);
  for (char c : name)
    if (!IdentifierChar(c)) return false;
  // Named twice: where it is declared and where main's last statement assigns it.
  const size_t set = FindWhole(code, name, nameEnd);
  if (WholeOccurrences(code, name) != 2 || set == std::string::npos ||
      code.compare(set + name.size(), 6, "=vec4(") != 0)
    return false;
  const char before = code[set - 1];
  if (before != ';' && before != '{' && before != '}') return false;  // not the body of an if or a loop
  // The constructor's arguments; the last one gives alpha.
  size_t last = set + name.size() + 6, at = last;
  for (int depth = 0; at < code.size(); ++at) {
    const char c = code[at];
    if (c == '(' || c == '[') ++depth;
    else if ((c == ')' || c == ']') && depth-- == 0) break;
    else if (c == ',' && depth == 0) last = at + 1;
  }
  if (at >= code.size() || code.compare(at, std::string::npos, ");}") != 0) return false;
  const std::string alpha = code.substr(last, at - last);
  if (alpha != "1.0" && alpha != "1." && alpha != "1") return false;
  // That closing brace ends main, which has no return.
  const size_t main = FindWhole(code, "main");
  if (main == std::string::npos || FindWhole(code, "main", main + 1) != std::string::npos) return false;
  const size_t open = code.find('{', main);
  if (open == std::string::npos || open > set || FindWhole(code, "return", open) != std::string::npos) return false;
  int depth = 0;
  for (size_t i = open; i < code.size(); ++i) {
    if (code[i] == '{') ++depth;
    else if (code[i] == '}' && --depth == 0 && i + 1 != code.size()) return false;
  }
  return depth == 0;
}

bool Shader_VertexStagePlacesAsGiven(const char* glsl) {
  std::string code;
  if (!Compact(glsl, &code)) return false;
  const auto count = [&](const char* what) { return Occurrences(code, what); };
  // Macros could say anything; the position read once, gl_Position written once.
  if (count("#define") || count("in_Position") != 2 || count("invec3in_Position;") != 1 || count("gl_Position") != 1)
    return false;
  if (count("gl_Position=kf_Matrices[4]*vec4(in_Position,1.0);") == 1 ||
      count("gl_Position=kf_Matrices[1]*(kf_Matrices[0]*(kf_Matrices[2]*vec4(in_Position,1.0)));") == 1)
    return true;
  // The world position kept in a variable that nothing writes again.
  if (count("vec4world=kf_Matrices[2]*vec4(in_Position,1.0);") != 1 ||
      count("gl_Position=kf_Matrices[1]*(kf_Matrices[0]*world);") != 1)
    return false;
  for (size_t at = FindWhole(code, "world"); at != std::string::npos; at = FindWhole(code, "world", at + 1)) {
    if (code.compare(at >= 4 ? at - 4 : 0, 10, "vec4world=") == 0) continue;
    size_t next = at + 5;
    while (next < code.size() && (code[next] == '.' || std::isalpha(static_cast<unsigned char>(code[next])))) ++next;
    const char a = next < code.size() ? code[next] : '\0', b = next + 1 < code.size() ? code[next + 1] : '\0';
    const bool writes = (a == '=' && b != '=') || (std::strchr("+-*/", a) && a && (b == '=' || b == a));
    if (writes || (at >= 2 && (code.compare(at - 2, 2, "++") == 0 || code.compare(at - 2, 2, "--") == 0)))
      return false;
  }
  return true;
}

bool Shader_CurrentPlacesAsGiven() {
  const Shader* s = Shader_GetCurrent();
  if (!s) return true;
  const ShaderProgram* p = ProgramOf(s);
  return p && p->placesAsGiven;
}

bool Shader_CurrentOutput(int baseWidth, int baseHeight, GpuProgramOutput* out) {
  const ShaderProgram* p = ProgramOf(Shader_GetCurrent());
  if (!p || (p->output.scale < 0 && p->output.radius < 0)) return false;
  const auto value = [&](int index) {
    const Uniform& u = p->uniforms[size_t(index)];
    float v;
    std::memcpy(&v, p->buffers[u.buffer].cpu.data() + u.offset, sizeof v);
    return v;
  };
  *out = GpuProgramOutput{};
  if (p->output.radius >= 0) {
    // Every distance is at most 1 (with room for rounding): no alpha once the edge lies beyond.
    const double corner = 0.5 * std::sqrt(double(baseWidth) * baseWidth + double(baseHeight) * baseHeight);
    out->noAlpha = baseWidth > 0 && baseHeight > 0 && value(p->output.radius) - 1.0 / corner >= 1.0 + 1e-3;
    return true;
  }
  const float scale = std::fabs(value(p->output.scale));
  const float width = std::max(value(p->output.width), 1.0f), height = std::max(value(p->output.height), 1.0f);
  if (!std::isfinite(scale) || !std::isfinite(width) || !std::isfinite(height)) return false;
  // Whole texels of the image, with room for the stage's rounding; the centre it samples lies
  // up to half an image texel from the coordinate handed, of which the device's own margin
  // takes half a texel of the base texture.
  const auto reach = [&](float texels, float image, int base) {
    const double moved = std::floor(double(scale) * texels + 0.5 + 1e-3) + 0.5;
    return float(std::max(0.0, moved / image - (base > 0 ? 0.5 / base : 0.0)));
  };
  out->du = reach(p->output.across, width, baseWidth);
  out->dv = reach(p->output.down, height, baseHeight);
  if (!std::isfinite(out->du) || !std::isfinite(out->dv)) return false;
  out->reachStage = Shader_BatchTextureStage();
  return true;
}

bool Shader_CurrentPlacesWithin(float* reach) {
  const ShaderProgram* p = ProgramOf(Shader_GetCurrent());
  if (!p || p->reach < 0) return false;
  const Uniform& u = p->uniforms[size_t(p->reach)];
  float v;
  std::memcpy(&v, p->buffers[u.buffer].cpu.data() + u.offset, sizeof v);
  *reach = std::fabs(v);
  return std::isfinite(*reach);
}

bool Shader_CurrentDiscardsFrom(float* height) {
  const ShaderProgram* p = ProgramOf(Shader_GetCurrent());
  if (!p || p->discardHeight < 0) return false;
  const Uniform& u = p->uniforms[size_t(p->discardHeight)];
  std::memcpy(height, p->buffers[u.buffer].cpu.data() + u.offset, sizeof(float));
  return std::isfinite(*height);
}

bool Shader_CreateProgram(Shader* s) {
  s->program = -1;
  const bool hasVertex = s->vertex.data != nullptr, hasPixel = s->pixel.data != nullptr;
  if (hasVertex != hasPixel) {
    // A lone blob holds what the compiler said about the other stage.
    Reflection r;
    std::string ignored;
    const ShaderBlob& lone = hasVertex ? s->vertex : s->pixel;
    s->compileError = ParseReflection(lone, &r, &ignored) ? r.code : std::string("Invalid shader");
    s->hasError = true;
    s->failedStage = hasVertex ? 0 : 1;
    return false;
  }
  if (!hasVertex) return false;
  std::string log;
  const int program = ShaderProgram_Create(s->vertex, s->pixel, 0, &log);
  if (program == -1 || program == -2) {
    Shader_SetStageError(s, program == -1 ? 0 : 1);
    Graphics_Log("Shader \"%s\": %s shader did not compile: %s\n", s->name.c_str(), program == -1 ? "vertex" : "pixel",
                 log.c_str());
    return false;
  }
  if (program < 0) {
    Graphics_Log("Shader \"%s\": %s\n", s->name.c_str(), log.c_str());
    return false;
  }
  s->program = program;
  s->baseTextureStage = Shader_GetSamplerIndex(s, "kf_BaseTexture");
  static const char* const kBuiltins[kShaderBuiltinUniformCount] = {
      "kf_Matrices", "kf_Lights_Direction", "kf_Lights_PosRange", "kf_Lights_Colour", "kf_AmbientColour",
      "kf_LightingEnabled"};
  for (int i = 0; i < kShaderBuiltinUniformCount; ++i) s->builtinUniforms[i] = Shader_GetUniformIndex(s, kBuiltins[i]);
  return true;
}

void Shader_SetStageError(Shader* s, int stage) {
  s->hasError = true;
  s->failedStage = stage;
  s->compileError = stage == 0 ? "Vertex shader not compatible with this device"
                               : "Pixel shader not compatible with this device";
}

int Shader_GetUniformIndex(const Shader* s, const char* name) {
  const ShaderProgram* p = ProgramOf(s);
  return p ? FindByName(Names(p->uniforms), name, "_") : -1;
}

int Shader_GetSamplerIndex(const Shader* s, const char* name) {
  const ShaderProgram* p = ProgramOf(s);
  if (!p) return -1;
  const int i = FindByName(Names(p->samplers), name, "sampler__");
  return i < 0 ? -1 : int(p->samplers[size_t(i)].slot);
}

int Shader_GetUniformCount(const Shader* s) {
  const ShaderProgram* p = ProgramOf(s);
  return p ? int(p->uniforms.size()) : 0;
}

namespace {

// The current shader's program when `uniform` names one of its uniforms.
ShaderProgram* Target(int uniform) {
  ShaderProgram* p = ProgramOf(Shader_GetCurrent());
  if (uniform < 0 || !p || size_t(uniform) >= p->uniforms.size()) return nullptr;
  return p;
}

bool Store(int uniform, const void* data, int bytes) {
  ShaderProgram* p = Target(uniform);
  if (!p) return false;
  SetUniform(p, uniform, data, bytes, Shader_GetCurrent()->type == DataFile::Shdr::kTypeGLSLTransposed);
  return true;
}

}  // namespace

bool Shader_SetUniformF(int uniform, int count, const float values[4]) {
  return Store(uniform, values, std::clamp(count, 0, 4) * 4);
}

bool Shader_SetUniformI(int uniform, int count, const int32_t values[4]) {
  return Store(uniform, values, std::clamp(count, 0, 4) * 4);
}

namespace {

bool StoreArray(int uniform, int count, const void* values, const char* builtin) {
  ShaderProgram* p = Target(uniform);
  if (!p) return false;
  const Uniform& u = p->uniforms[size_t(uniform)];
  const int64_t capacity = int64_t(u.rows) * u.columns * std::max(u.elements, 1);
  if (count > capacity) {
    ReportRuntimeErrorText(builtin);
    return false;
  }
  return Store(uniform, values, count * 4);
}

}  // namespace

bool Shader_SetUniformFArray(int uniform, int count, const float* values) {
  return StoreArray(uniform, count, values, "shader_set_uniform_f_array: Array too large for shader");
}

bool Shader_SetUniformIArray(int uniform, int count, const int32_t* values) {
  return StoreArray(uniform, count, values, "shader_set_uniform_i_array: Array too large for shader");
}

bool Shader_SetUniformMatrices(int uniform, int count, const float* matrices) {
  if (count < 0 || count > (1 << 20)) return false;
  return Store(uniform, matrices, count * 64);
}

const uint8_t* Shader_PeekUniform(const Shader* s, int uniform, int* bytes) {
  const ShaderProgram* p = ProgramOf(s);
  if (!p || uniform < 0 || size_t(uniform) >= p->uniforms.size()) return nullptr;
  const Uniform& u = p->uniforms[size_t(uniform)];
  if (bytes) *bytes = u.size;
  return p->buffers[u.buffer].cpu.data() + u.offset;
}

void Shader_ReleaseAllDevice() {
  IGraphicsDevice* device = Display_GetDevice();
  if (device) device->SetUserProgram(0);
  for (auto& p : g_programs)
    if (p) ReleaseDeviceObjects(p.get(), device);
}

void Shader_RecreateAllDevice() {
  IGraphicsDevice* device = Display_GetDevice();
  if (!device) return;
  for (size_t i = 0; i < g_programs.size(); ++i) {
    ShaderProgram* p = g_programs[i].get();
    if (!p || p->device) continue;
    std::string log;
    // The same reflections in the same order: indices that scripts hold stay valid.
    BuildTables(p);
    const int failed = CreateDeviceObjects(p, device, &log);
    if (failed == 0) continue;
    Graphics_Log("Shader program could not be made again on the device: %s\n", log.c_str());
    Shader_MarkProgramFailed(int(i), failed == -1 ? 0 : 1);
  }
}

void Shader_FreeAllPrograms() {
  IGraphicsDevice* device = Display_GetDevice();
  for (auto& p : g_programs)
    if (p) ReleaseDeviceObjects(p.get(), device);
  g_programs.clear();
}

int Shader_CurrentFeedsFrom(int formatId, const GpuVertexElement* elements, int count) {
  ShaderProgram* p = ProgramOf(Shader_GetCurrent());
  if (!p || !p->device || !Display_GetDevice()) return -1;
  if (p->lastLayout < p->layouts.size() && p->layouts[p->lastLayout].first == formatId)
    return p->layouts[p->lastLayout].second;
  for (size_t i = 0; i < p->layouts.size(); ++i)
    if (p->layouts[i].first == formatId) {
      p->lastLayout = i;
      return p->layouts[i].second;
    }
  // Every input the vertex stage declares needs an element of its usage and index; elements
  // the stage does not read are left out. No element at all makes no layout.
  bool fits = count > 0 && elements;
  for (const auto& [usage, index] : p->signature) {
    bool found = false;
    for (int i = 0; fits && i < count && !found; ++i)
      found = elements[i].usage == usage && elements[i].semanticIndex == index;
    fits = fits && found;
  }
  if (count > 0 && !fits)
    Graphics_Log("Could not generate input layout (is there a mismatch between your shader and vertex format?)\n");
  p->layouts.emplace_back(formatId, fits);
  p->lastLayout = p->layouts.size() - 1;
  return fits;
}

void Shader_StoreBuiltin(Shader* s, int which, const void* data, int bytes) {
  ShaderProgram* p = ProgramOf(s);
  const int u = s ? s->builtinUniforms[which] : -1;
  if (!p || u < 0 || size_t(u) >= p->uniforms.size()) return;
  SetUniform(p, u, data, bytes, s->type == DataFile::Shdr::kTypeGLSLTransposed);
}

int Shader_DeviceProgram(const Shader* s) {
  ShaderProgram* p = ProgramOf(s);
  IGraphicsDevice* device = Display_GetDevice();
  if (!p || !p->device || !device) return 0;
  for (ConstantBuffer& b : p->buffers) {
    if (b.dirty && b.device) {
      device->UploadConstantBuffer(b.device, b.cpu.data(), int(b.cpu.size()));
      b.dirty = false;
    }
    device->BindConstantBuffer(int(b.slot), b.device);
  }
  return p->device;
}
