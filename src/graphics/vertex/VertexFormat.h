#pragma once
// Vertex formats: the layout of one vertex of a user vertex buffer, built element by
// element between vertex_format_begin and vertex_format_end and looked up by id. Ids carry
// bit 24, which tells them apart from the batch's built-in vertex sizes. Main thread only.
#include <cstdint>

struct GpuVertexElement;

constexpr int kVertexFormatIdBit = 0x1000000;
constexpr int kVertexFormatMaxElements = 32;

struct VertexFormatElement {
  int offset;
  int type;   // 1-4 floats, 5 colour bytes, 6 unsigned bytes
  int usage;  // 1 position, 2 colour, 3 normal, 4 texture coordinate, ... 14
  uint32_t bit;
};

struct VertexFormat {
  int id = 0;
  int elementCount = 0;
  VertexFormatElement* elements = nullptr;
  GpuVertexElement* elementDescs = nullptr;  // built by vertex_format_end
  uint32_t elementMask = 0;
  int stride = 0;
  uint32_t usageMask = 0;

  void AddElement(int type, int usage, uint32_t bit);
  void BuildElementDescs();
  void FreeElementDescs();
};

// Size in bytes of an element type; 0 for an unknown code.
int VertexFormat_TypeSize(int type);
// Semantic name of a usage code ("POSITION", ...); "INVALID" outside 1..14.
const char* VertexFormat_UsageName(int usage);

// The one-entry cache answers repeated lookups; none for an id that is not registered.
VertexFormat* VertexFormat_Get(int id);
// Flushes the batch and frees every format (shut-down). Ids keep counting up.
void VertexFormat_FreeAll();
// Usages position and colour are both present.
inline bool VertexFormat_HasPositionAndColour(uint32_t usageMask) { return (usageMask & 6u) == 6u; }
// Reverses the byte order of each 4-byte unit of `count` vertices from byte `start` of a
// buffer of `size` bytes; with `wrap` the buffer is circular.
void VertexData_SwapEndian(const VertexFormat* format, uint8_t* data, int count, int start, int size, bool wrap);

// The building steps behind the vertex_format_* built-ins. Each reports its runtime error
// (named after `builtin` where given) and returns false, leaving the state as it was.
bool VertexFormat_Begin();
bool VertexFormat_IsBuilding();
bool VertexFormat_Add(const char* builtin, int type, int usage);
bool VertexFormat_AddCustom(int type, int usage);
// The new id, or -1 after an error.
int VertexFormat_End();
void VertexFormat_Delete(uint32_t id);

// Registers the vertex_format_* built-ins.
void InitVertexFormatFunctions();
