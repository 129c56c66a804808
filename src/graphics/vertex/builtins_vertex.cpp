// The vertex_* built-ins, their release-mode forms, and the buffer built-ins that read
// vertex buffers.
#include "graphics/texture/TextureTable.h"
#include "graphics/vertex/VertexBatch.h"
#include "graphics/vertex/VertexBuffer.h"
#include "graphics/vertex/VertexFormat.h"
#include "library/buffer/BufferTable.h"
#include "library/buffer/IBuffer.h"
#include "runtime/ArgGet.h"
#include "runtime/values/RValue.h"
#include "script/FunctionTable.h"
#include "script/RuntimeError.h"

#include <algorithm>
#include <cstring>

namespace {

using Routine = void (*)(RValue&, CInstance*, CInstance*, int, RValue*);

// Argument count, buffer and vertex_begin checks of a checked writer, then room for the
// vertex it starts. Null after a reported error.
Buffer_Vertex* PrepareWrite(RValue& result, int argc, RValue* args, int expected) {
  // The result is 0 before any check runs, and the checked writers don't set it again, so they
  // return 0 on success and failure alike.
  RValue_SetReal(&result, 0.0);
  if (argc != expected) {
    ReportRuntimeError("VERTEX BUILDER: Illegal argument count");
    return nullptr;
  }
  // Lookup precedes the frozen test because that test reads the vertex buffer; a missing and a
  // frozen one share a message.
  Buffer_Vertex* vb = VertexBuffer_Get(ArgGetInt32(args, 0));
  if (!vb || vb->frozen) {
    ReportRuntimeError("VERTEX BUILDER: Illegal vertex buffer specified.");
    return nullptr;
  }
  // An id of -1 means no vertex is being built, so there is no format to place elements by.
  if (vb->buildingFormatId == -1) {
    ReportRuntimeError("VERTEX BUILDER: Must use vertex_begin() before writing to buffer");
    return nullptr;
  }
  // Room is made only while writtenMask is 0, that is before the first element of a vertex; later
  // elements of the same vertex use the room already there. When growing fails, looking the format
  // up again decides which of the two messages applies.
  if (vb->writtenMask == 0 && !VertexBuffer_GrowForVertex(vb)) {
    ReportRuntimeError(VertexFormat_Get(vb->buildingFormatId) ? "VERTEX BUILDER: Out of memory"
                                                               : "VERTEX BUILDER: vertex format invalid\n\n");
    return nullptr;
  }
  return vb;
}

// One element of `usage` (-1: any) and `type` from `bytes`.
void Put(Buffer_Vertex* vb, int usage, int type, const char* builtin, const void* bytes) {
  // With usage -1 the slot is found by type alone, which is why those callers can pass a null
  // builtin name.
  uint8_t* slot = usage == -1 ? vb->ElementSlot(type) : vb->UsageSlot(usage, type, builtin);
  // Without a slot nothing is copied and FinishElement is not called, so the element does not
  // count towards the vertex.
  if (!slot) return;
  // The copy length comes from the element type, so `bytes` must point at no fewer than
  // VertexFormat_TypeSize(type) bytes.
  std::memcpy(slot, bytes, static_cast<size_t>(VertexFormat_TypeSize(type)));
  vb->FinishElement();
}

// Argument 0 is the vertex buffer, so value i sits at argument i + 1; `out` needs room for n
// floats.
void ReadFloats(const RValue* args, int n, float* out) {
  for (int i = 0; i < n; ++i) out[i] = ArgGetFloat(args, i + 1);
}

// Element types 1 to 4 are that many floats.
template <int kUsage, int kType>
void CheckedFloats(RValue& r, int argc, RValue* args, const char* builtin) {
  // One argument per float plus the buffer: vertex_position_3d has kType 3 and so expects 4
  // arguments. The values are read only once every check has passed.
  Buffer_Vertex* vb = PrepareWrite(r, argc, args, kType + 1);
  if (!vb) return;
  // Four floats cover the largest element type used here, whatever kType is.
  float v[4];
  ReadFloats(args, kType, v);
  Put(vb, kUsage, kType, builtin, v);
}

// Release-mode form of the float writers. It hands over just the bytes and their length, with no
// usage or type, so vertex_position and vertex_float2 share one instance. The script has to write
// elements in the order of its format.
template <int kType>
void F_UncheckedFloats(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  RValue_SetReal(&r, 0.0);
  // Too few arguments end the call silently with 0, and surplus ones are ignored, while the
  // checked form demands the exact count.
  if (argc < kType + 1) return;
  float v[4];
  ReadFloats(args, kType, v);
  // The length is in bytes: three floats give 4 * 3 = 12.
  VertexBuffer_WriteUnchecked(ArgGetInt32(args, 0), v, 4 * kType);
}

// The template arguments are usage, then type: here usage 1 with two floats. VertexFormat_Add
// takes the same two numbers in the opposite order, type first, so both places must agree when one
// changes.
void F_Position(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  CheckedFloats<1, 2>(r, argc, args, "vertex_position");
}
void F_Position3D(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  CheckedFloats<1, 3>(r, argc, args, "vertex_position_3d");
}
// Usage 4 keeps these two floats apart from a position's, which have the same type 2 but usage 1.
void F_TexCoord(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  CheckedFloats<4, 2>(r, argc, args, "vertex_texcoord");
}
void F_Normal(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  CheckedFloats<3, 3>(r, argc, args, "vertex_normal");
}
// The generic writers pass usage -1 and match on the number of floats only, so they can fill an
// element whatever usage the format gave it.
void F_Float1(RValue& r, CInstance*, CInstance*, int argc, RValue* args) { CheckedFloats<-1, 1>(r, argc, args, nullptr); }
void F_Float2(RValue& r, CInstance*, CInstance*, int argc, RValue* args) { CheckedFloats<-1, 2>(r, argc, args, nullptr); }
void F_Float3(RValue& r, CInstance*, CInstance*, int argc, RValue* args) { CheckedFloats<-1, 3>(r, argc, args, nullptr); }
void F_Float4(RValue& r, CInstance*, CInstance*, int argc, RValue* args) { CheckedFloats<-1, 4>(r, argc, args, nullptr); }

// Colour is argument 1 and alpha argument 2. The checked and release forms both pack through this
// function, so they produce the same word.
uint32_t ColourArgs(const RValue* args) { return VertexBuffer_ColourWord(ArgGetUint32(args, 1), ArgGetFloat(args, 2)); }
uint32_t UbyteArgs(const RValue* args) {
  uint32_t word = 0;
  // Each value keeps its low 8 bits and the first one lands in the lowest byte: 1, 2, 3, 4 give
  // 0x04030201, and 256 becomes 0.
  for (int i = 0; i < 4; ++i) word |= (ArgGetUint32(args, i + 1) & 0xFFu) << (8 * i);
  return word;
}

void F_Colour(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  Buffer_Vertex* vb = PrepareWrite(r, argc, args, 3);
  if (!vb) return;
  // The word is built only after PrepareWrite has accepted the argument count, since ColourArgs
  // reads up to argument 2.
  const uint32_t word = ColourArgs(args);
  Put(vb, 2, 5, "vertex_colour", &word);
}
// Fills the same slot as vertex_colour, usage 2 and type 5, but takes the script's 32-bit word
// unchanged instead of combining a colour with an alpha.
void F_Argb(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  Buffer_Vertex* vb = PrepareWrite(r, argc, args, 2);
  if (!vb) return;
  const uint32_t word = ArgGetUint32(args, 1);
  Put(vb, 2, 5, "vertex_argb", &word);
}
void F_Ubyte4(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  Buffer_Vertex* vb = PrepareWrite(r, argc, args, 5);
  if (!vb) return;
  const uint32_t word = UbyteArgs(args);
  // Type 6 is looked up without a usage, as the vertex_float writers do.
  Put(vb, -1, 6, nullptr, &word);
}

// Release-mode word writers: colour, argb and ubyte4.
template <int kArgs, uint32_t (*kWord)(const RValue*)>
void F_UncheckedWord(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  RValue_SetReal(&r, 0.0);
  // kArgs has to cover the highest argument kWord reads: ColourArgs reads args[2], so it needs 3,
  // and UbyteArgs reads args[4], so it needs 5.
  if (argc < kArgs) return;
  const uint32_t word = kWord(args);
  VertexBuffer_WriteUnchecked(ArgGetInt32(args, 0), &word, 4);
}
uint32_t ArgbArgs(const RValue* args) { return ArgGetUint32(args, 1); }

void F_CreateBuffer(RValue& r, CInstance*, CInstance*, int argc, RValue*) {
  // -1 is set before the checks so that a failed call hands the script an index no vertex buffer
  // has.
  RValue_SetReal(&r, -1.0);
  if (argc != 0) {
    ReportRuntimeError("vertex_create_buffer: Illegal argument count");
    return;
  }
  RValue_SetReal(&r, VertexBuffer_Create(32768));
}

void F_CreateBufferExt(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  RValue_SetReal(&r, -1.0);
  if (argc < 1) return;
  // The size is read as 64 bits so that the range test sees it before it is narrowed.
  const int64_t size = ArgGetInt64(args, 0);
  if (size < 0 || size > 0x7FFFFFFF) {
    ReportRuntimeError("vertex_create_buffer_ext: Illegal buffer size");
    return;
  }
  // Small requests are raised to 256 bytes: 0 and 100 both give 256, while 1000 stays 1000.
  RValue_SetReal(&r, VertexBuffer_Create(std::max<uint32_t>(static_cast<uint32_t>(size), 256)));
}

void F_DeleteBuffer(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  // The result is -1 whether or not the deletion succeeds; only the reported error tells the two
  // apart.
  RValue_SetReal(&r, -1.0);
  if (argc != 1) {
    ReportRuntimeError("vertex_delete_buffer: Illegal argument count");
    return;
  }
  const uint32_t index = ArgGetUint32(args, 0);
  // Values above the int32 maximum are refused before the cast, which would turn 0x80000000 into a
  // negative index.
  if (index > 0x7FFFFFFFu || !VertexBuffer_Delete(static_cast<int32_t>(index)))
    ReportRuntimeError("vertex_delete_buffer: Invalid vertex buffer specified");
}

// Too few arguments do nothing, and the result value is left untouched; the buffer and format ids
// go straight to VertexBuffer_Begin.
void F_Begin(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  if (argc >= 2) VertexBuffer_Begin(ArgGetInt32(args, 0), ArgGetInt32(args, 1));
}
void F_End(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  if (argc >= 1) VertexBuffer_End(ArgGetInt32(args, 0));
}

// Does the drawing for both modes: it is the release form of vertex_submit and the last step of
// F_Submit. Bad input ends it without an error, and the result is -1 even after a submit.
void F_SubmitUnchecked(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  RValue_SetReal(&r, -1.0);
  if (argc < 3) return;
  Buffer_Vertex* vb = VertexBuffer_Get(ArgGetInt32(args, 0));
  const int kind = ArgGetInt32(args, 1);
  // The kind is held to the known primitive range here too, since release mode reaches this point
  // without F_Submit's checks.
  if (!vb || kind < kPrimPointList || kind > kPrimTriangleFan) return;
  VertexBuffer_Submit(vb, kind, Texture_ArgHandle(args, 2));
}

void F_Submit(RValue& r, CInstance* self, CInstance* other, int argc, RValue* args) {
  RValue_SetReal(&r, -1.0);
  if (argc != 3) {
    ReportRuntimeError("vertex_submit: Illegal argument count");
    return;
  }
  Buffer_Vertex* vb = VertexBuffer_Get(ArgGetInt32(args, 0));
  if (!vb) {
    ReportRuntimeError("vertex_submit: Illegal vertex buffer specified.");
    return;
  }
  // A committed format of -1 means no finished vertices, so there is no layout to draw them with.
  if (vb->committedFormatId == -1) {
    ReportRuntimeError("vertex_submit: Must finish with vertex_end() before submitting.");
    return;
  }
  const int kind = ArgGetInt32(args, 1);
  // For a frozen buffer the upper limit is the triangle strip, so a triangle fan is an error there
  // although an unfrozen buffer accepts it.
  if (kind < kPrimPointList || kind > (vb->frozen ? kPrimTriangleStrip : kPrimTriangleFan)) {
    ReportRuntimeError("vertex_submit: Primitive type error.");
    return;
  }
  F_SubmitUnchecked(r, self, other, argc, args);
}

// The result is what VertexBuffer_Freeze returns; a missing or already frozen buffer leaves it at
// -1 with no error. F_Freeze ends here after its own checks.
void F_FreezeUnchecked(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  RValue_SetReal(&r, -1.0);
  if (argc < 1) return;
  Buffer_Vertex* vb = VertexBuffer_Get(ArgGetInt32(args, 0));
  if (vb && !vb->frozen) RValue_SetReal(&r, VertexBuffer_Freeze(vb));
}

void F_Freeze(RValue& r, CInstance* self, CInstance* other, int argc, RValue* args) {
  RValue_SetReal(&r, -1.0);
  if (argc != 1) {
    ReportRuntimeError("vertex_freeze: Illegal argument count");
    return;
  }
  Buffer_Vertex* vb = VertexBuffer_Get(ArgGetInt32(args, 0));
  if (!vb || vb->frozen) {
    ReportRuntimeError("vertex_freeze: Illegal vertex buffer specified.");
    return;
  }
  // Freezing between vertex_begin and vertex_end is refused in this form only; the release form
  // does not look at buildingFormatId.
  if (vb->buildingFormatId != -1) {
    ReportRuntimeError("vertex_freeze: must end the vertex builder first");
    return;
  }
  F_FreezeUnchecked(r, self, other, argc, args);
}

void F_GetNumber(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  RValue_SetReal(&r, 0.0);
  if (argc != 1) {
    ReportRuntimeError("vertex_get_number: Illegal argument count");
    return;
  }
  // There is no frozen test, so the count can be read from frozen buffers as well.
  const Buffer_Vertex* vb = VertexBuffer_Get(ArgGetInt32(args, 0));
  if (!vb) {
    ReportRuntimeError("vertex_get_number: specified vertex buffer doesn't exists");
    return;
  }
  RValue_SetReal(&r, vb->vertexCount);
}

void F_GetBufferSize(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  RValue_SetReal(&r, -1.0);
  // A missing argument becomes a null buffer and so gives the same error as a bad index.
  const Buffer_Vertex* vb = argc >= 1 ? VertexBuffer_Get(ArgGetInt32(args, 0)) : nullptr;
  if (!vb) {
    ReportRuntimeError("Vertex Buffer index is out of range");
    return;
  }
  // This is the number of bytes allocated, not usedLength, so it can exceed what the vertices take
  // up.
  RValue_SetReal(&r, vb->capacity);
}

// A finished vertex buffer of `capacity` zero bytes in `format` that counts `used` bytes
// and `count` vertices; -1 when none can be made.
int32_t MakeFinished(uint32_t capacity, const VertexFormat* format, uint32_t used, int32_t count) {
  const int32_t index = VertexBuffer_Create(capacity);
  Buffer_Vertex* vb = VertexBuffer_Get(index);
  if (!vb) return -1;
  // Setting the committed format directly lets vertex_submit and the buffer built-ins accept the
  // buffer without vertex_begin and vertex_end. The caller fills in the data afterwards.
  vb->committedFormatId = format->id;
  vb->usedLength = used;
  vb->vertexCount = count;
  return index;
}

// Argument count, source buffer and format of the vertex_create_buffer_from_buffer forms;
// false after a reported error (the result stays -1).
bool FromBufferArgs(RValue& r, int argc, RValue* args, int expected, const char* builtin, const IBuffer** b,
                    const VertexFormat** f) {
  RValue_SetReal(&r, -1.0);
  if (argc != expected) {
    ReportRuntimeError("%s: Illegal argument count", builtin);
    return false;
  }
  *b = Buffer_Get(ArgGetInt32(args, 0));
  if (!*b) {
    ReportRuntimeError("%s: specified buffer doesn't exists", builtin);
    return false;
  }
  *f = VertexFormat_Get(ArgGetInt32(args, 1));
  if (!*f) {
    ReportRuntimeError("%s: specified vertex format doesn't exist", builtin);
    return false;
  }
  return true;
}

void F_CreateFromBuffer(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  const IBuffer* b = nullptr;
  const VertexFormat* f = nullptr;
  if (!FromBufferArgs(r, argc, args, 2, "vertex_create_buffer_from_buffer", &b, &f)) return;
  // The used size is held between 0 and the allocated size, so the copy stays inside the source:
  // 500 used of 300 allocated counts as 300.
  const uint32_t used = static_cast<uint32_t>(std::clamp(b->m_usedSize, 0, std::max(b->m_size, 0)));
  // Only whole vertices count: 100 bytes at stride 24 give 4 vertices, though usedLength stays
  // 100. A stride below 1 divides as 1, avoiding a division by zero.
  const int32_t index = MakeFinished(std::max<uint32_t>(used, 256), f, used, static_cast<int32_t>(used / std::max(f->stride, 1)));
  if (index < 0) {
    ReportRuntimeError("vertex_create_buffer_from_buffer: could not create vertex buffer");
    return;
  }
  // With nothing used, the copy is skipped and the source data pointer is not read.
  if (used) std::memcpy(VertexBuffer_Get(index)->data, b->Data(), used);
  RValue_SetReal(&r, index);
}

void F_CreateFromBufferExt(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  const IBuffer* b = nullptr;
  const VertexFormat* f = nullptr;
  if (!FromBufferArgs(r, argc, args, 4, "vertex_create_buffer_from_buffer_ext", &b, &f)) return;
  const int32_t offset = ArgGetInt32(args, 2);
  const int32_t count = ArgGetInt32(args, 3);
  // The product is formed in 64 bits so it cannot wrap: stride 24 with 100000000 vertices is
  // 2400000000, over the limit, and ends in the error below.
  const int64_t length = static_cast<int64_t>(f->stride) * count;
  const int32_t index =
      count < 0 || length > 0x7FFFFFFF ? -1 : MakeFinished(static_cast<uint32_t>(length), f, static_cast<uint32_t>(length), count);
  if (index < 0) {
    ReportRuntimeError("vertex_create_buffer_from_buffer_ext: could not create vertex buffer");
    return;
  }
  uint8_t* dest = VertexBuffer_Get(index)->data;
  // The source extent is m_size, not m_usedSize, so bytes beyond the used part can be copied too.
  // An empty source leaves the new buffer zeroed.
  const int64_t size = std::max(b->m_size, 0);
  if (size > 0 && length > 0) {
    if (b->m_kind == eBuffer_Wrap) {
      // Adding size before the second remainder brings a negative offset into range: -3 in 10
      // bytes starts at 7.
      int64_t s = ((offset % size) + size) % size;
      // Reads to the source's end, then restarts at 0 until `length` bytes are written. With 100
      // source bytes, offset 90 and length 150, the chunks are 10, 100 and 40.
      for (int64_t d = 0; d < length;) {
        const int64_t chunk = std::min(length - d, size - s);
        std::memcpy(dest + d, b->Data() + s, static_cast<size_t>(chunk));
        d += chunk;
        s = 0;
      }
    } else {
      // Other kinds don't repeat: the offset is clamped to the source and the copy stops at its
      // end, leaving the rest zero. The same numbers copy just 10 of the 150 bytes.
      const int64_t s = std::clamp<int64_t>(offset, 0, size - 1);
      std::memcpy(dest, b->Data() + s, static_cast<size_t>(std::min(length, size - s)));
    }
  }
  RValue_SetReal(&r, index);
}

// The checks the buffer built-ins share; `messages` are the texts after the prefix for a
// missing, frozen and empty vertex buffer. Null after a reported error.
const Buffer_Vertex* SourceVertexBuffer(const RValue* args, const char* prefix, const char* const messages[3]) {
  const Buffer_Vertex* vb = VertexBuffer_Get(ArgGetInt32(args, 0));
  // The value indexes `messages`, with -1 for no failure. The null test must come first because
  // the others read through vb.
  const int failed = !vb ? 0 : vb->frozen ? 1 : (vb->committedFormatId == -1 || vb->vertexCount < 1) ? 2 : -1;
  if (failed >= 0) {
    ReportRuntimeError("%s%s", prefix, messages[failed]);
    return nullptr;
  }
  return vb;
}

// Count, first vertex and format checks of the ranged forms; the stride, or 0 after a
// reported error. `count` is cut to the vertices from `first` on.
int CheckRange(const Buffer_Vertex* vb, const char* prefix, int32_t first, int32_t* count) {
  if (*count <= 0) {
    ReportRuntimeError("%sSpecified number of verts invalid.", prefix);
    return 0;
  }
  // Once this passes, at least one vertex lies from `first` on, so the cut below cannot reach 0:
  // of 10 vertices, first 8 and count 5 leave 2.
  if (first < 0 || first >= vb->vertexCount) {
    ReportRuntimeError("%sSpecified start vertex out of range.", prefix);
    return 0;
  }
  const VertexFormat* f = VertexFormat_Get(vb->committedFormatId);
  // A stride below 1 must be an error here because the callers read a returned 0 as failure.
  if (!f || f->stride < 1) {
    ReportRuntimeError("%svertex format is invalid.", prefix);
    return 0;
  }
  *count = std::min(*count, vb->vertexCount - first);
  return f->stride;
}

const char* const kCreateMessages[3] = {"Specified vertex buffer doesn't exist.",
                                        "Can't create buffer from frozen vertex buffer.",
                                        "Can't create buffer from empty vertex buffer."};

// A new byte buffer holding `bytes` bytes of the vertex data from `start`.
void NewBufferFrom(RValue& r, const Buffer_Vertex* vb, const RValue* args, int64_t start, int64_t bytes) {
  // Both creating forms keep the kind in argument 1 and the alignment in argument 2, so they can
  // share this function.
  const int32_t kind = ArgGetInt32(args, 1);
  const int32_t alignment = ArgGetInt32(args, 2);
  // Buffer_Create takes a 32-bit size, so larger requests have to stop before the cast.
  if (bytes > 0x7FFFFFFF) {
    ReportRuntimeError("buffer_create_from_vertex_buffer: Error occurred created buffer");
    return;
  }
  const int32_t index = Buffer_Create(static_cast<int32_t>(bytes), kind, alignment);
  IBuffer* b = Buffer_Get(index);
  if (!b) {
    ReportRuntimeError("buffer_create_from_vertex_buffer: Error occurred created buffer");
    return;
  }
  // Only bytes the vertex buffer holds; the rest of the new buffer stays zero.
  const int64_t n = std::min({bytes, static_cast<int64_t>(b->m_size), static_cast<int64_t>(vb->capacity) - start});
  if (n > 0) std::memcpy(b->Data(), vb->data + start, static_cast<size_t>(n));
  // The used size covers the requested bytes, including a tail left at zero, and the position goes
  // back to the start for the script's first read.
  b->m_usedSize = static_cast<int32_t>(std::min<int64_t>(bytes, b->m_size));
  b->m_position = 0;
  RValue_SetReal(&r, index);
}

bool AlignmentOk(const RValue* args, const char* prefix) {
  const int32_t alignment = ArgGetInt32(args, 2);
  // Any value from 1 to 1024 passes, including ones that are not powers of two.
  if (alignment >= 1 && alignment <= 1024) return true;
  ReportRuntimeError("%sIllegal alignment size", prefix);
  return false;
}

void F_BufferFromVertexBuffer(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  RValue_SetReal(&r, -1.0);
  const char* prefix = "buffer_create_from_vertex_buffer: ";
  if (argc < 3) return;
  const Buffer_Vertex* vb = SourceVertexBuffer(args, prefix, kCreateMessages);
  if (!vb || !AlignmentOk(args, prefix)) return;
  const VertexFormat* f = VertexFormat_Get(vb->committedFormatId);
  // If the format can no longer be found, the stride is 0 and a buffer of 0 bytes is requested,
  // whereas the ranged form reports an invalid format.
  const int64_t stride = f ? f->stride : 0;
  NewBufferFrom(r, vb, args, 0, stride * vb->vertexCount);
}

void F_BufferFromVertexBufferExt(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  RValue_SetReal(&r, -1.0);
  const char* prefix = "buffer_create_from_vertex_buffer_ext: ";
  if (argc < 5) return;
  const Buffer_Vertex* vb = SourceVertexBuffer(args, prefix, kCreateMessages);
  if (!vb || !AlignmentOk(args, prefix)) return;
  const int32_t first = ArgGetInt32(args, 3);
  int32_t count = ArgGetInt32(args, 4);
  const int stride = CheckRange(vb, prefix, first, &count);
  if (!stride) return;
  // Vertices become bytes in 64 bits: first 2 and count 3 at stride 24 take 72 bytes from offset
  // 48.
  NewBufferFrom(r, vb, args, static_cast<int64_t>(first) * stride, static_cast<int64_t>(count) * stride);
}

// The arguments are vertex buffer, first vertex, vertex count, destination buffer and destination
// offset. The result is -1 on every path, so success shows only in the destination.
void F_BufferCopyFromVertexBuffer(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  RValue_SetReal(&r, -1.0);
  const char* prefix = "buffer_copy_from_vertex_buffer: ";
  static const char* const kMessages[3] = {"Illegal Vertex Buffer Index", "Can't copy from frozen vertex buffer.",
                                           "Can't copy from empty vertex buffer."};
  if (argc < 5) return;
  const Buffer_Vertex* vb = SourceVertexBuffer(args, prefix, kMessages);
  if (!vb) return;
  const int32_t first = ArgGetInt32(args, 1);
  int32_t count = ArgGetInt32(args, 2);
  const int stride = CheckRange(vb, prefix, first, &count);
  if (!stride) return;
  IBuffer* dest = Buffer_Get(ArgGetInt32(args, 3));
  if (!dest) {
    ReportRuntimeError("buffer_copy_from_vertex_buffer: Illegal Destination Buffer Index");
    return;
  }
  const int64_t start = static_cast<int64_t>(first) * stride;
  // The copy is cut at the allocated end of the vertex data.
  const int64_t bytes = std::min(static_cast<int64_t>(count) * stride, static_cast<int64_t>(vb->capacity) - start);
  // Nothing left to copy, or a capacity that does not fit the int32 parameters below, ends the
  // call without an error.
  if (bytes < 1 || vb->capacity > 0x7FFFFFFFu) return;
  IBuffer_CopyRegion(dest, vb->data, static_cast<int32_t>(vb->capacity), static_cast<int32_t>(start),
                     static_cast<int32_t>(bytes), ArgGetInt32(args, 4), true, dest->m_kind == eBuffer_Wrap, false);
}

// Pairs a built-in's script name with its two interchangeable implementations.
struct Binding {
  const char* name;
  Routine checked;
  Routine unchecked;
};

// Holds just the built-ins that have a separate release form; the others keep their checks in both
// modes. Both spellings of colour need a row, as each is registered under its own name.
const Binding kSwitched[] = {
    {"vertex_position", F_Position, F_UncheckedFloats<2>},
    {"vertex_position_3d", F_Position3D, F_UncheckedFloats<3>},
    {"vertex_colour", F_Colour, F_UncheckedWord<3, ColourArgs>},
    {"vertex_color", F_Colour, F_UncheckedWord<3, ColourArgs>},
    {"vertex_argb", F_Argb, F_UncheckedWord<2, ArgbArgs>},
    {"vertex_texcoord", F_TexCoord, F_UncheckedFloats<2>},
    {"vertex_normal", F_Normal, F_UncheckedFloats<3>},
    {"vertex_float1", F_Float1, F_UncheckedFloats<1>},
    {"vertex_float2", F_Float2, F_UncheckedFloats<2>},
    {"vertex_float3", F_Float3, F_UncheckedFloats<3>},
    {"vertex_float4", F_Float4, F_UncheckedFloats<4>},
    {"vertex_ubyte4", F_Ubyte4, F_UncheckedWord<5, UbyteArgs>},
    {"vertex_submit", F_Submit, F_SubmitUnchecked},
    {"vertex_freeze", F_Freeze, F_FreezeUnchecked},
};

}  // namespace

// Registers the checked forms, so these are in force until VertexFunctions_SetReleaseMode swaps
// them. The numbers are the argument counts, and a name in kSwitched must match the one used here.
void InitVertexFunctions() {
  Function_Add("vertex_create_buffer", F_CreateBuffer, 0);
  Function_Add("vertex_create_buffer_ext", F_CreateBufferExt, 1);
  Function_Add("vertex_delete_buffer", F_DeleteBuffer, 1);
  Function_Add("vertex_begin", F_Begin, 2);
  Function_Add("vertex_end", F_End, 1);
  Function_Add("vertex_position", F_Position, 3);
  Function_Add("vertex_position_3d", F_Position3D, 4);
  Function_Add("vertex_colour", F_Colour, 3);
  Function_Add("vertex_color", F_Colour, 3);
  Function_Add("vertex_argb", F_Argb, 2);
  Function_Add("vertex_texcoord", F_TexCoord, 3);
  Function_Add("vertex_normal", F_Normal, 4);
  Function_Add("vertex_float1", F_Float1, 2);
  Function_Add("vertex_float2", F_Float2, 3);
  Function_Add("vertex_float3", F_Float3, 4);
  Function_Add("vertex_float4", F_Float4, 5);
  Function_Add("vertex_ubyte4", F_Ubyte4, 5);
  Function_Add("vertex_submit", F_Submit, 3);
  Function_Add("vertex_freeze", F_Freeze, 1);
  Function_Add("vertex_get_number", F_GetNumber, 1);
  Function_Add("vertex_get_buffer_size", F_GetBufferSize, 1);
  Function_Add("vertex_create_buffer_from_buffer", F_CreateFromBuffer, 2);
  Function_Add("vertex_create_buffer_from_buffer_ext", F_CreateFromBufferExt, 4);
  Function_Add("buffer_create_from_vertex_buffer", F_BufferFromVertexBuffer, 3);
  Function_Add("buffer_create_from_vertex_buffer_ext", F_BufferFromVertexBufferExt, 5);
  Function_Add("buffer_copy_from_vertex_buffer", F_BufferCopyFromVertexBuffer, 5);
}

// True installs the checked functions and false the release ones. It can be called repeatedly,
// since each row holds both.
void VertexFunctions_SetReleaseMode(bool checked) {
  for (const Binding& b : kSwitched) Function_Replace(b.name, checked ? b.checked : b.unchecked);
}
