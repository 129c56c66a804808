#pragma once
// Shader assets of the game data file (SHDR), their programs on the device with the CPU copies
// of their constant buffers, uniforms and samplers by name, and the pending and current shader
// that the next draw uses. Main thread only.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct DeviceTexture;
struct GpuVertexElement;
struct GpuProgramOutput;

// Bytes in the data file image: `size` counts to the end of the image, so every read of a blob
// is checked against what is really there.
struct ShaderBlob {
  const uint8_t* data = nullptr;
  size_t size = 0;
};

enum ShaderBuiltinUniform : int {
  kShaderUniformMatrices = 0,
  kShaderUniformLightsDirection = 1,
  kShaderUniformLightsPosRange = 2,
  kShaderUniformLightsColour = 3,
  kShaderUniformAmbientColour = 4,
  kShaderUniformLightingEnabled = 5,
  kShaderBuiltinUniformCount = 6
};

struct Shader {
  int32_t index = -1;
  std::string name;
  uint32_t type = 1;  // language code; 1 stores 4x4 matrix uniforms transposed
  ShaderBlob otherCode[6];
  ShaderBlob vertex, pixel;
  ShaderBlob extensionCode[6];
  uint32_t extensionLength[4] = {};
  bool hasError = false;
  std::string compileError;
  int32_t failedStage = 0;  // 0 vertex, 1 pixel
  std::vector<std::string> attributes;
  int32_t program = -1;
  int32_t baseTextureStage = 0;
  int32_t builtinUniforms[kShaderBuiltinUniformCount] = {-1, -1, -1, -1, -1, -1};
};

// The vertex stage of the runner's own textured shaders (filters, SDF text): position through
// kf_Matrices[4] (world-view-projection), colour and texture coordinate passed on as v_colour
// and v_uv.
extern const char* const kShaderTexturedVertexGLSL;

// Programs. ShaderProgram_Create gives the program index, -1 (vertex stage not created) or -2
// (pixel stage not created); -3 when a blob is not one this runner reads (with `log` saying why).
// Without a device the program is kept and built on the device when one is made.
int ShaderProgram_Create(const ShaderBlob& vertex, const ShaderBlob& pixel, int flag, std::string* log);
// Builds the asset's program and fills its program index, error, base-texture stage and
// built-in uniform indices. False when there is no program.
bool Shader_CreateProgram(Shader* shader);
// FNV-1a over `n` bytes, continuing from `h` (kShaderHashStart to begin): how programs' texts
// are told apart and known again.
constexpr uint64_t kShaderHashStart = 0xcbf29ce484222325ull;
inline uint64_t Shader_Hash(uint64_t h, const void* data, size_t n) {
  for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<const unsigned char*>(data)[i]) * 0x100000001b3ull;
  return h;
}
// The hash by which a stage's text is known (its text as stored, without comments and white
// space); false for an unclosed comment.
bool Shader_StageHash(const char* glsl, uint64_t* hash);
// Fragment stages whose output is known, by Shader_StageHash of their text as stored: zero
// wherever the base texture is, within the texels of a `width` x `height` image, sampled at
// their centres, that lie `across` and `down` times |`scale`| away, rounded to the nearest whole
// texel; or no alpha inside a `radius`. Uniform names, null for none.
struct ShaderKnownOutput {
  const char* what;
  uint64_t hash;
  float across, down;
  const char *scale, *width, *height, *radius;
};
// Vertex stages known to move each vertex after the world matrix, before view and projection, by
// at most the magnitude of the float `uniform`, by Shader_StageHash of their text as stored.
struct ShaderKnownReach {
  const char* what;
  uint64_t hash;
  const char* uniform;
};
// The runner's tables of both, read only. The game shaders these and the recognisers below take: GamePins.
std::span<const ShaderKnownOutput> Shader_KnownOutputs();
std::span<const ShaderKnownReach> Shader_KnownReaches();
// Whether a vertex stage's GLSL puts each vertex where the world, view and projection matrices
// put its position and nowhere else (known forms only; anything else may move vertices).
bool Shader_VertexStagePlacesAsGiven(const char* glsl);
// True without a current shader or when the current one's program places as given: frozen
// vertex buffers outside the view may then be left out.
bool Shader_CurrentPlacesAsGiven();
// The float uniform at and above whose value of the interpolated world height a program's
// fragment stage discards every fragment, in the one plain form known (the vertex stage places
// as given and hands `world.xyz` on; the fragment stage starts `float d = u - v.z;
// if (d <= 0.0) discard;`); empty for any other pair.
std::string Shader_DiscardHeightUniform(const char* vertexGlsl, const char* fragmentGlsl);
// Whether a fragment stage gives alpha 1 at every fragment it writes: its one output, a vec4, is
// assigned once, as the last statement of main (no return there), from vec4(...) whose last
// argument is the literal 1, in a text with no macro that could change what is compiled.
bool Shader_FragmentStageWritesOpaque(const char* fragmentGlsl);
// The current program's discard height (its uniform's value now), when it has one: geometry
// wholly at or above it draws nothing (water over a mesh that reaches above it).
bool Shader_CurrentDiscardsFrom(float* height);
// When the current program's vertex stage is known to move each vertex, after the world matrix
// and before view and projection, by at most a distance its uniforms give: that distance now.
bool Shader_CurrentPlacesWithin(float* reach);
// What the current program outputs, when its fragment stage is one whose output is known (its
// uniforms' values now, its base texture `baseWidth` x `baseHeight`); false for any other.
bool Shader_CurrentOutput(int baseWidth, int baseHeight, GpuProgramOutput* out);
int Shader_GetUniformIndex(const Shader* shader, const char* name);
int Shader_GetSamplerIndex(const Shader* shader, const char* name);
int Shader_GetUniformCount(const Shader* shader);

// Setters on the current shader: false when the index is negative or out of range, or no shader
// with a program is current.
bool Shader_SetUniformF(int uniform, int count, const float values[4]);
bool Shader_SetUniformI(int uniform, int count, const int32_t values[4]);
bool Shader_SetUniformFArray(int uniform, int count, const float* values);
bool Shader_SetUniformIArray(int uniform, int count, const int32_t* values);
bool Shader_SetUniformMatrices(int uniform, int count, const float* matrices);
// The CPU copy of a uniform of a shader's program (tests, debugging); null when none.
const uint8_t* Shader_PeekUniform(const Shader* shader, int uniform, int* bytes);

void Shader_ReleaseAllDevice();
void Shader_RecreateAllDevice();
// Every program goes (a new game data file).
void Shader_FreeAllPrograms();

// Reports the asset's compile error as a runtime error with the shader as context.
void Shader_ReportCompileError(const Shader* shader);

// The table. SHDR_Load replaces every record with those of the chunk at [begin, end) of the
// file image; false (with `error`) only for a chunk whose tables leave the chunk or the file.
bool SHDR_Load(const uint8_t* image, size_t imageSize, size_t begin, size_t end, std::string* error);
void Shader_FreeAll();
int Shader_Count();
Shader* Shader_Get(int index);
bool Shader_Exists(int index);
const char* Shader_GetName(int index);
int Shader_FindByName(const char* name);

// Pending and current shader.
void Shader_SetPending(Shader* shader);
Shader* Shader_GetPending();
Shader* Shader_GetCurrent();
bool Shader_IsDirty();
void Shader_Apply();
// The sampler stage the batch's texture goes to (0 without a shader or base texture).
int Shader_BatchTextureStage();
// Before a draw: the current shader's constants uploaded and its program chosen on the device
// (the built-in programs without one), with what it outputs drawing `base` when that is known.
void Shader_PrepareDraw(const DeviceTexture* base);
// The five current matrices into the current shader's kf_Matrices (a matrix change).
void Shader_UploadMatrices();

// What texture values name: the texture table's owner installs the lookup; true with the device
// texture (or null) when the value names one that is resident.
using ShaderTextureLookup = bool (*)(int64_t value, DeviceTexture** out);
void Shader_SetTextureLookup(ShaderTextureLookup lookup);
bool Shader_LookupTexture(int64_t value, DeviceTexture** out);

// Within the module: a store into one of the asset's built-in uniforms, and the device program of
// an asset with its dirty constant buffers uploaded and all of them bound (0 when none).
void Shader_StoreBuiltin(Shader* shader, int which, const void* data, int bytes);
int Shader_DeviceProgram(const Shader* shader);
// Whether the current shader's program can draw vertices laid out as `elements` (a vertex
// format's): 1 when every input its vertex stage declares has an element of that usage and
// index, 0 when not (the mismatch logged once per program and format), -1 when no shader
// with a device program is current and the built-in pairs draw.
int Shader_CurrentFeedsFrom(int formatId, const GpuVertexElement* elements, int count);
// The error of a stage the device does not take; the assets of a program that the device no
// longer takes (after a device loss) get it too.
void Shader_SetStageError(Shader* shader, int stage);
void Shader_MarkProgramFailed(int program, int stage);
