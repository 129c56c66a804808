// The shader table and its SHDR chunk, the pending and current shader, and the apply step that
// makes the pending shader current with its built-in uniforms.
#include "datafile/Format.h"
#include "graphics/GraphicsDevice.h"
#include "graphics/GraphicsLog.h"
#include "graphics/display/Display.h"
#include "graphics/matrix/Lights.h"
#include "graphics/matrix/Matrix.h"
#include "graphics/shader/Shader.h"
#include "graphics/texture/DeviceTexture.h"
#include "graphics/vertex/VertexBatch.h"
#include "script/RuntimeError.h"

#include <cstring>
#include <memory>

namespace {

namespace Shdr = DataFile::Shdr;

// Turns the shader chunk of a data file image into a table of owned shaders, then tracks which one
// scripts asked for and which one draws use. Loading empties the table, reads each record through
// bounded readers and creates its program; a bad offset drops the whole table, while a program
// that cannot be created only marks its own shader. Setting a shader merely records it as pending.
// Shader_Apply makes it current and stores the built-in uniforms, and the draw helpers then work
// from the current shader alone.
std::vector<std::unique_ptr<Shader>> g_table;
// Both point into g_table without owning, so they must be cleared before the table is.
Shader* g_pending = nullptr;
Shader* g_current = nullptr;
bool g_dirty = false;
ShaderTextureLookup g_lookup = nullptr;

// Bounded little-endian reads of the file image; the first failure names the place.
class CImageReader {
 public:
  // The error string doubles as the reader's state: it must start empty, and readers given the
  // same string fail together.
  CImageReader(const uint8_t* image, size_t size, std::string* error) : m_image(image), m_size(size), m_error(error) {}
  bool Ok() const { return m_error->empty(); }
  uint32_t U32(size_t at) {
    // Written as a subtraction so that a huge offset cannot wrap past the check. With size 10,
    // offset 6 passes and offset 7 fails, as only 3 bytes remain.
    if (at > m_size || m_size - at < 4) return Fail(at, "a word lies outside the file"), 0;
    const uint8_t* p = m_image + at;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  }
  // A NUL-terminated text at a file offset; empty for 0.
  std::string Text(uint32_t at) {
    if (at == 0) return {};
    // Finding the NUL inside the image first is what lets the string be built from a bare pointer.
    const void* nul = at < m_size ? std::memchr(m_image + at, 0, m_size - at) : nullptr;
    if (!nul) return Fail(at, "a name lies outside the file"), std::string();
    return reinterpret_cast<const char*>(m_image + at);
  }
  // No length is known here, so the blob runs to the end of the file. It points into the image,
  // which must outlive the table.
  ShaderBlob Blob(uint32_t at) {
    if (at == 0) return {};
    if (at >= m_size) return Fail(at, "a code block lies outside the file"), ShaderBlob{};
    return {m_image + at, m_size - at};
  }
  bool Fail(size_t at, const char* what) {
    if (m_error->empty()) *m_error = std::string("SHDR: ") + what + " (at offset " + std::to_string(at) + ")";
    return false;
  }

 private:
  const uint8_t* m_image;
  size_t m_size;
  std::string* m_error;
};

// Reads after a failure go on harmlessly, since failed ones give 0 or empty values; the verdict
// comes from Ok() at the end.
bool ReadRecord(CImageReader& in, size_t at, Shader* s) {
  using namespace Shdr;
  s->name = in.Text(in.U32(at + 4 * kWordName));
  const uint32_t type = in.U32(at + 4 * kWordType);
  for (size_t i = 0; i < kOtherCodeCount; ++i) s->otherCode[i] = in.Blob(in.U32(at + 4 * (kWordOtherCode + i)));
  s->vertex = in.Blob(in.U32(at + 4 * kWordVertexBlob));
  s->pixel = in.Blob(in.U32(at + 4 * kWordPixelBlob));
  const uint32_t count = in.U32(at + 4 * kWordAttributeCount);
  if (count > 4096) return in.Fail(at, "too many attributes");
  const size_t names = at + 4 * kWordAttributes;
  if (type & kTypeExtension) {
    // The extension block follows the attribute names, so its place depends on their count: with 3
    // attributes it starts 12 bytes after the first name word.
    const size_t ext = names + 4 * size_t(count);
    const uint32_t version = in.U32(ext);
    if (version >= 1)
      for (size_t i = 0; i < 4; ++i) {
        // After the version word come four pairs of offset and length, 8 bytes each. The last pair
        // sits at 28 and 32, so the version 2 entries start at 36.
        s->extensionCode[i] = in.Blob(in.U32(ext + 4 + 8 * i));
        s->extensionLength[i] = in.U32(ext + 8 + 8 * i);
      }
    if (version >= 2)
      for (size_t i = 0; i < 2; ++i) s->extensionCode[4 + i] = in.Blob(in.U32(ext + 36 + 8 * i));
  }
  for (uint32_t i = 0; i < count && in.Ok(); ++i) s->attributes.push_back(in.Text(in.U32(names + 4 * size_t(i))));
  s->type = type & ~kTypeExtension;
  return in.Ok();
}

}  // namespace

bool SHDR_Load(const uint8_t* image, size_t imageSize, size_t begin, size_t end, std::string* error) {
  Shader_FreeAll();
  std::string failure;
  // The count and table must lie in the chunk, but names and code may lie anywhere in the file,
  // hence two readers sharing one failure.
  CImageReader in(image, end < imageSize ? end : imageSize, &failure);
  CImageReader file(image, imageSize, &failure);
  const uint32_t count = in.U32(begin + Shdr::kCount);
  // Multiplied in 64 bits: a count of 0x40000000 would wrap to 0 in 32 and pass. Ok() has shown
  // that the count word fits, so the subtraction cannot go below zero.
  if (in.Ok() && uint64_t(count) * 4 > end - begin - 4) in.Fail(begin, "the shader count does not fit the chunk");
  for (uint32_t i = 0; i < count && in.Ok(); ++i) {
    const uint32_t at = in.U32(begin + Shdr::kTable + 4 * size_t(i));
    // A hole keeps its slot, so the shaders after it keep the indices scripts know them by.
    if (at == 0) {
      g_table.push_back(nullptr);
      continue;
    }
    if (at < begin || at >= end) {
      in.Fail(begin + Shdr::kTable + 4 * size_t(i), "a shader record lies outside the chunk");
      break;
    }
    auto s = std::make_unique<Shader>();
    if (!ReadRecord(file, at, s.get())) break;
    // Taken before the push, so the index equals the slot, holes included.
    s->index = int32_t(g_table.size());
    Shader* shader = s.get();
    g_table.push_back(std::move(s));
    // A failed program does not fail the load. The generic text is used only if creation left no
    // error of its own.
    if (!Shader_CreateProgram(shader) && !shader->hasError) {
      Graphics_Log("Invalid shader (is it marked as incompatible type for this target?) \"%s\":\n", shader->name.c_str());
      shader->hasError = true;
      shader->compileError = "Invalid shader";
    }
  }
  if (!failure.empty()) {
    Shader_FreeAll();
    if (error) *error = failure;
    return false;
  }
  return true;
}

void Shader_FreeAll() {
  g_pending = g_current = nullptr;
  g_dirty = false;
  // The device lets go of the user program before the programs are freed below.
  if (IGraphicsDevice* device = Display_GetDevice()) device->SetUserProgram(0);
  g_table.clear();
  Shader_FreeAllPrograms();
}

// Shaders that already have an error keep it, so the first failure is the one reported.
void Shader_MarkProgramFailed(int program, int stage) {
  for (const auto& s : g_table)
    if (s && s->program == program && !s->hasError) Shader_SetStageError(s.get(), stage);
}

int Shader_Count() { return int(g_table.size()); }

Shader* Shader_Get(int index) {
  return index >= 0 && size_t(index) < g_table.size() ? g_table[size_t(index)].get() : nullptr;
}

bool Shader_Exists(int index) { return Shader_Get(index) != nullptr; }

const char* Shader_GetName(int index) {
  const Shader* s = Shader_Get(index);
  return s ? s->name.c_str() : "<undefined>";
}

// Case-sensitive; among duplicates the lowest index wins.
int Shader_FindByName(const char* name) {
  if (!name) return -1;
  for (const auto& s : g_table)
    if (s && s->name == name) return s->index;
  return -1;
}

void Shader_SetPending(Shader* shader) {
  if (shader == g_pending) return;
  g_pending = shader;
  // Compared with the current shader, not the previous pending one: with A current, setting B and
  // then A again leaves nothing to apply.
  g_dirty = shader != g_current;
}

Shader* Shader_GetPending() { return g_pending; }
Shader* Shader_GetCurrent() { return g_current; }
bool Shader_IsDirty() { return g_dirty; }

void Shader_ReportCompileError(const Shader* s) {
  if (!s || !s->hasError) return;
  ErrorContextScope scope(kErrorEventShader, 0, -1);
  g_ErrorContext.m_shaderName = s->name.c_str();
  g_ErrorContext.m_fragmentStage = s->failedStage == 1;
  ReportRuntimeErrorText(s->compileError.c_str());
}

void Shader_Apply() {
  // Must precede the switch, because draws read g_current and batched vertices belong to the old
  // shader.
  VertexBuilder_Flush();
  g_current = g_pending;
  g_dirty = false;
  Shader* s = g_current;
  if (!s) return;
  Shader_StoreBuiltin(s, kShaderUniformMatrices, Graphics_GetMatrices(), int(sizeof(Matrix)) * kMatrixStoreCount);
  const ScriptLights& lights = Lights_GetScriptTable();
  float colours[32];
  // Four floats per light: i = 13 is component 1 of light 3. A light whose enabled value is 0 is
  // stored as black.
  for (int i = 0; i < 32; ++i) colours[i] = lights.colour[i] * lights.enabled[i / 4];
  const uint32_t ambientWord = Lights_GetAmbientColour();
  float ambient[4];
  // Lowest byte first: 0x00FF8000 gives 0, about 0.5, 1, 0.
  for (int i = 0; i < 4; ++i) ambient[i] = float((ambientWord >> (8 * i)) & 0xFF) / 255.0f;
  const int32_t lighting = Lights_GetLightingEnabled() ? 1 : 0;
  Shader_StoreBuiltin(s, kShaderUniformAmbientColour, ambient, int(sizeof ambient));
  Shader_StoreBuiltin(s, kShaderUniformLightsDirection, lights.direction, int(sizeof lights.direction));
  Shader_StoreBuiltin(s, kShaderUniformLightsColour, colours, int(sizeof colours));
  Shader_StoreBuiltin(s, kShaderUniformLightsPosRange, lights.posRange, int(sizeof lights.posRange));
  Shader_StoreBuiltin(s, kShaderUniformLightingEnabled, &lighting, int(sizeof lighting));
  // Reported last: the error is an exception when the game catches it, and the apply is done.
  Shader_ReportCompileError(s);
}

int Shader_BatchTextureStage() {
  // A shader without a base texture still draws the batch's texture on stage 0.
  return g_current && g_current->baseTextureStage > 0 && g_current->baseTextureStage < 8 ? g_current->baseTextureStage
                                                                                          : 0;
}

// With no current shader, program 0 is set. The output is passed on only when a base texture
// supplies its size and Shader_CurrentOutput succeeds.
void Shader_PrepareDraw(const DeviceTexture* base) {
  IGraphicsDevice* device = Display_GetDevice();
  if (!device) return;
  device->SetUserProgram(g_current ? Shader_DeviceProgram(g_current) : 0);
  GpuProgramOutput output;
  if (g_current && base && base->gpu &&
      Shader_CurrentOutput(device->TextureWidth(base->gpu), device->TextureHeight(base->gpu), &output))
    device->SetUserProgramOutput(output);
}

// Refreshes the matrices of a shader that is already applied, without a flush or a new apply.
void Shader_UploadMatrices() {
  if (g_current)
    Shader_StoreBuiltin(g_current, kShaderUniformMatrices, Graphics_GetMatrices(),
                        int(sizeof(Matrix)) * kMatrixStoreCount);
}

void Shader_SetTextureLookup(ShaderTextureLookup lookup) { g_lookup = lookup; }

bool Shader_LookupTexture(int64_t value, DeviceTexture** out) {
  *out = nullptr;
  return g_lookup && g_lookup(value, out);
}
