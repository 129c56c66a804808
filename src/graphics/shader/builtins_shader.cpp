// The shader_* built-ins, texture_set_stage and the texel sizes, and the direct entries that
// compiled scripts call without the built-in table.
#include "graphics/GraphicsBuiltins.h"
#include "graphics/matrix/Matrix.h"
#include "graphics/shader/Shader.h"
#include "graphics/texture/DeviceTexture.h"
#include "graphics/texture/TextureTable.h"
#include "graphics/vertex/VertexBatch.h"
#include "library/buffer/BufferTable.h"
#include "library/buffer/IBuffer.h"
#include "runtime/ArgGet.h"
#include "runtime/values/Conversions.h"
#include "runtime/values/RValue.h"
#include "runtime/values/RefArray.h"
#include "runtime/values/RefString.h"
#include "script/FunctionTable.h"
#include "script/RuntimeError.h"

#include <type_traits>
#include <vector>

namespace {

constexpr const char* kIllegalHandle = "Illegal shader handle";

// The shader named by argument i; reports a bad one and gives null.
Shader* ShaderArg(int argc, const RValue* args, int i) {
  // The bounds test comes first, so an argument past argc is never read. A missing argument and a
  // handle that names no shader both end in the same report and a null result, which callers must
  // test.
  Shader* s = i < argc ? Shader_Get(ArgGetInt32(args, i)) : nullptr;
  if (!s) ReportRuntimeError("%s", kIllegalHandle);
  return s;
}

// Values go to the shader the next draw uses.
void BeginUniformWrite() {
  // The flush has to come first: vertices already batched must be drawn with the old uniform
  // values and the old shader. Only then is a pending shader applied, so that the values that
  // follow land in it and not in its predecessor.
  VertexBuilder_Flush();
  if (Shader_IsDirty()) Shader_Apply();
}

void SetShader(int index) {
  Shader* s = nullptr;
  // -1 is a valid request for no shader and leaves s null. Any other index that finds no shader is
  // reported and returns before Shader_SetPending, so the pending shader stays as it was.
  if (index != -1) {
    s = Shader_Get(index);
    if (!s) {
      ReportRuntimeError("%s", kIllegalHandle);
      return;
    }
  }
  Shader_SetPending(s);
  if (Shader_IsDirty()) Shader_Apply();
}

void ResetShader() {
  // No shader set nor pending: the batch goes on, as nothing it draws with changes.
  if (!Shader_GetPending() && !Shader_IsDirty()) return;
  // The batch is sent while the old shader is still in place; clearing the pending shader first
  // would let those vertices be drawn without it.
  VertexBuilder_Flush();
  Shader_SetPending(nullptr);
  if (Shader_IsDirty()) Shader_Apply();
}

// Up to four values of arguments 1..4 (0 for the missing), sent with count argc - 1.
void SetUniformValues(int argc, const RValue* args, bool integers) {
  BeginUniformWrite();
  const int handle = argc >= 1 ? ArgGetInt32(args, 0) : -1;
  // argc counts the handle too, so argc 3 gives count 2, argc 7 is cut to 4, and a call with only
  // the handle still reaches the setter with count 0.
  const int count = argc > 1 ? (argc - 1 > 4 ? 4 : argc - 1) : 0;
  if (integers) {
    int32_t v[4] = {};
    // The cast drops the fraction towards zero: 2.9 is sent as 2 and -2.9 as -2.
    for (int i = 0; i < count; ++i) v[i] = static_cast<int32_t>(ArgGetReal(args, i + 1));
    Shader_SetUniformI(handle, count, v);
  } else {
    float v[4] = {};
    for (int i = 0; i < count; ++i) v[i] = static_cast<float>(ArgGetReal(args, i + 1));
    Shader_SetUniformF(handle, count, v);
  }
}

// Gives the array held by argument i, or null after a report when it is missing, of another kind
// or without storage. The pointer is borrowed from args, so callers must not free it or keep it
// beyond the call.
const RefArray* ArrayArg(int argc, const RValue* args, int i) {
  if (i >= argc || RValue_GetKind(args + i) != VALUE_ARRAY || !args[i].m_pArray) {
    ReportRuntimeError("Illegal argument type");
    return nullptr;
  }
  return args[i].m_pArray;
}

void F_ShaderSet(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  SetShader(argc >= 1 ? ArgGetInt32(args, 0) : -1);
}

void F_ShaderReset(RValue&, CInstance*, CInstance*, int, RValue*) { ResetShader(); }

void F_ShaderCurrent(RValue& result, CInstance*, CInstance*, int, RValue*) {
  // The answer comes from the pending shader, the one last asked for, and is -1 when there is
  // none.
  const Shader* s = Shader_GetPending();
  RValue_SetReal(&result, s ? s->index : -1);
}

void F_ShaderGetName(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  const int index = argc >= 1 ? ArgGetInt32(args, 0) : -1;
  // The index is checked before the name is fetched. On failure the result is not written here.
  if (!Shader_Exists(index)) {
    ReportRuntimeError("Illegal shader index %d", index);
    return;
  }
  RValue_SetString(&result, Shader_GetName(index));
}

void F_ShaderGetUniform(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  // The result is -1 from the start, so a bad shader or a missing name leaves that value without
  // further handling.
  RValue_SetReal(&result, -1);
  const Shader* s = ShaderArg(argc, args, 0);
  if (s && argc >= 2) RValue_SetReal(&result, Shader_GetUniformIndex(s, ArgGetString(args, 1)));
}

void F_ShaderGetSamplerIndex(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  RValue_SetReal(&result, -1);
  const Shader* s = ShaderArg(argc, args, 0);
  if (s && argc >= 2) RValue_SetReal(&result, Shader_GetSamplerIndex(s, ArgGetString(args, 1)));
}

void F_ShaderIsCompiled(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  // A bad handle is reported and also reads as not compiled, because 0 is stored before the
  // lookup.
  RValue_SetReal(&result, 0);
  const Shader* s = ShaderArg(argc, args, 0);
  if (s) RValue_SetReal(&result, s->hasError ? 0 : 1);
}

void F_ShadersAreSupported(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_SetReal(&result, 1); }

void F_SetUniformF(RValue&, CInstance*, CInstance*, int argc, RValue* args) { SetUniformValues(argc, args, false); }
void F_SetUniformI(RValue&, CInstance*, CInstance*, int argc, RValue* args) { SetUniformValues(argc, args, true); }

// The array setters: floats get four zeros after the elements, integers nothing.
template <typename T>
void SetUniformArray(int argc, RValue* args, bool (*store)(int, int, const T*)) {
  const RefArray* a = ArrayArg(argc, args, 1);
  if (!a) return;
  BeginUniformWrite();
  if (a->Length() <= 0) {
    ReportRuntimeError("Illegal array count");
    return;
  }
  // The padding is only room behind the data and is not part of the count passed on. An array of 3
  // floats makes a vector of 7, yet store is told 3.
  const size_t padding = std::is_same_v<T, float> ? 4 : 0;
  std::vector<T> values(static_cast<size_t>(a->Length()) + padding, T(0));
  for (int i = 0; i < a->Length(); ++i) values[static_cast<size_t>(i)] = static_cast<T>(RValueToReal(a->m_pElements + i));
  // Reading argument 0 needs no test of its own: ArrayArg found an array at argument 1, so argc is
  // at least 2. The vector dies on return, so store must be done with the data by then.
  store(ArgGetInt32(args, 0), a->Length(), values.data());
}

void F_SetUniformFArray(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  // T must match the setter's pointer type, and it also decides whether the padding is added.
  SetUniformArray<float>(argc, args, Shader_SetUniformFArray);
}
void F_SetUniformIArray(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  SetUniformArray<int32_t>(argc, args, Shader_SetUniformIArray);
}

void F_SetUniformFBuffer(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  // Missing arguments get defaults that the checks below can judge; a missing count becomes 0,
  // which is rejected. Past the checks argc is therefore at least 4, and argument 0 can be read
  // directly.
  const int buffer = argc >= 2 ? ArgGetInt32(args, 1) : -1;
  const int offset = argc >= 3 ? ArgGetInt32(args, 2) : 0;
  const int count = argc >= 4 ? ArgGetInt32(args, 3) : 0;
  IBuffer* b = Buffer_Get(buffer);
  if (!b) {
    ReportRuntimeError("Illegal Buffer Index %d", buffer);
    return;
  }
  if (offset < 0) {
    ReportRuntimeError("Illegal Buffer Offset %d", offset);
    return;
  }
  // The sum is done in 64 bits because 4 * count can exceed an int: a count of 1073741824 needs
  // 4294967296 bytes. With offset 8 and count 3 the buffer must hold at least 20 bytes.
  if (count <= 0 || int64_t(offset) + 4 * int64_t(count) > int64_t(b->m_size)) {
    ReportRuntimeError("Illegal Buffer Count %d. Trying to read outside of the buffer.", count);
    return;
  }
  BeginUniformWrite();
  std::vector<float> values(static_cast<size_t>(count) + 4, 0.0f);
  RValue v;
  // v is made a valid number before Peek receives it, is reused for each element, and is destroyed
  // once after the loop.
  RValue_SetReal(&v, 0);
  for (int i = 0; i < count; ++i) {
    b->Peek(offset + 4 * i, 8, &v);
    values[static_cast<size_t>(i)] = static_cast<float>(RValueToReal(&v));
  }
  RValue_Destroy(&v);
  Shader_SetUniformFArray(ArgGetInt32(args, 0), count, values.data());
}

// Sends the current world matrix; the script passes only the uniform handle, and no matrix is read
// from the arguments.
void F_SetUniformMatrix(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  BeginUniformWrite();
  Matrix world;
  Graphics_GetMatrix(kMatrixWorld, &world);
  Shader_SetUniformMatrices(argc >= 1 ? ArgGetInt32(args, 0) : -1, 1, world.m);
}

void F_SetUniformMatrixArray(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  const RefArray* a = ArrayArg(argc, args, 1);
  if (!a) return;
  BeginUniformWrite();
  // Rounds down to whole matrices of 16 values: 35 elements give 32, so two matrices are sent and
  // the last three elements are ignored. Fewer than 16 elements give 0 and are reported.
  const int n = a->Length() - a->Length() % 16;
  if (n <= 0) {
    ReportRuntimeError("Illegal array count");
    return;
  }
  std::vector<float> values(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) values[static_cast<size_t>(i)] = static_cast<float>(RValueToReal(a->m_pElements + i));
  Shader_SetUniformMatrices(ArgGetInt32(args, 0), n / 16, values.data());
}

void F_TextureSetStage(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  const int stage = argc >= 1 ? ArgGetInt32(args, 0) : -1;
  const int64_t texture = argc >= 2 ? Texture_ArgHandle(args, 1) : -1;
  // Vertices batched so far must be drawn with the texture the stage holds now, so the flush
  // precedes the change.
  VertexBuilder_Flush();
  DeviceTexture* t = nullptr;
  // -1 is no texture; a value that names nothing resident leaves the stage as it is.
  if (texture == -1 || Shader_LookupTexture(texture, &t)) Texture_SetStage(stage, t);
}

void TexelSize(RValue& result, int argc, RValue* args, bool width) {
  // 1.0 is the answer for each case without a usable size: no argument, -1, a failed lookup, a
  // null texture or a size of zero or less. A width of 256 gives 1 / 256 = 0.00390625.
  RValue_SetReal(&result, 1.0);
  const int64_t texture = argc >= 1 ? ArgGetPtrOrInt(args, 0) : -1;
  DeviceTexture* t = nullptr;
  if (texture == -1 || !Shader_LookupTexture(texture, &t) || !t) return;
  const int size = width ? t->width : t->height;
  if (size > 0) RValue_SetReal(&result, 1.0 / size);
}

void F_TexelWidth(RValue& result, CInstance*, CInstance*, int argc, RValue* args) { TexelSize(result, argc, args, true); }
void F_TexelHeight(RValue& result, CInstance*, CInstance*, int argc, RValue* args) { TexelSize(result, argc, args, false); }

}  // namespace

// Scripts find these handlers by the strings given here, so a changed string breaks the scripts
// that use it. The two setters whose number of values varies are registered with -1; the others
// pass a fixed number.
void Builtins_Register_Shaders() {
  Function_Add("shader_set", F_ShaderSet, 1);
  Function_Add("shader_reset", F_ShaderReset, 1);
  Function_Add("shader_current", F_ShaderCurrent, 0);
  Function_Add("shader_get_name", F_ShaderGetName, 1);
  Function_Add("shader_get_uniform", F_ShaderGetUniform, 2);
  Function_Add("shader_get_sampler_index", F_ShaderGetSamplerIndex, 2);
  Function_Add("shader_is_compiled", F_ShaderIsCompiled, 1);
  Function_Add("shaders_are_supported", F_ShadersAreSupported, 0);
  Function_Add("shader_set_uniform_f", F_SetUniformF, -1);
  Function_Add("shader_set_uniform_i", F_SetUniformI, -1);
  Function_Add("shader_set_uniform_f_array", F_SetUniformFArray, 2);
  Function_Add("shader_set_uniform_i_array", F_SetUniformIArray, 2);
  Function_Add("shader_set_uniform_f_buffer", F_SetUniformFBuffer, 4);
  Function_Add("shader_set_uniform_matrix", F_SetUniformMatrix, 1);
  Function_Add("shader_set_uniform_matrix_array", F_SetUniformMatrixArray, 2);
  Function_Add("texture_set_stage", F_TextureSetStage, 2);
  Function_Add("texture_get_texel_width", F_TexelWidth, 1);
  Function_Add("texture_get_texel_height", F_TexelHeight, 1);
}

// The direct entries run the same helpers as the table handlers, so both routes keep the same
// checks and flushes. For the two uniform setters args has the table layout: handle first, then
// the values, with argc counting both.
void Direct_shader_set(int index) { SetShader(index); }
void Direct_shader_reset() { ResetShader(); }
void Direct_shader_set_uniform_f(int argc, RValue* args) { SetUniformValues(argc, args, false); }
void Direct_shader_set_uniform_i(int argc, RValue* args) { SetUniformValues(argc, args, true); }
