#pragma once
// Vertex buffers: script-built vertex lists in a vertex format, written element by element
// between vertex_begin and vertex_end and drawn by copying into the vertex batch or, once
// frozen, from a device buffer of their own. Reached by index. Main thread only.
#include <cstdint>
#include <vector>

#include "graphics/matrix/Matrix.h"

struct VertexFormat;
struct RValue;

struct VertexBounds {
  float lo[3] = {}, hi[3] = {};
};
// Vertices of one chunk's box: whole triangles, lines and points; few enough that a row of a
// ground's grid (768 for 128 quads) splits into several boxes, and the runs left in view go to
// the device as one draw.
constexpr int64_t kVertexBufferChunk = 192;

struct Buffer_Vertex {
  uint8_t* data = nullptr;        // none once frozen
  uint32_t capacity = 0;          // bytes allocated
  uint32_t usedLength = 0;        // bytes written
  uint32_t elementsWritten = 0;   // unchecked writers: elements of the current vertex
  uint32_t elementsPerVertex = 0;
  uint32_t writtenMask = 0;       // checked writers: element bits of the current vertex
  int32_t vertexCount = 0;
  bool frozen = false;
  int32_t buildingFormatId = -1;  // -1 without an open vertex_begin
  int32_t committedFormatId = -1; // the format of the finished data; -1 before vertex_end
  VertexFormat* buildingFormat = nullptr;
  int deviceBuffer = 0;           // device handle made by freezing; 0 for none
  // The positions' box, taken when frozen (formats with a finite float position): a submit
  // whose box lies outside the view draws nothing. Large buffers keep a box per run of
  // kVertexBufferChunk vertices too: a list drawn from them sends only the runs in view (and
  // not wholly where the program discards), in their order.
  bool hasBounds = false;
  VertexBounds bounds;
  std::vector<VertexBounds> chunks;

  // The element a checked writer fills: by usage and type (with the order warning named
  // after `builtin`), or by type alone. Null after a reported error.
  uint8_t* UsageSlot(int usage, int type, const char* builtin);
  uint8_t* ElementSlot(int type);
  // After a checked element write: a complete vertex joins the data.
  void FinishElement();
};

// The lowest free number of the vertex-buffer range (library/buffer/BufferTable.h), with a zeroed
// block of `capacity` bytes; -1 when none can be made.
int32_t VertexBuffer_Create(uint32_t capacity);
Buffer_Vertex* VertexBuffer_Get(int32_t index);
int32_t VertexBuffer_Count();
// Frees the record and its device buffer; false for an index that names none.
bool VertexBuffer_Delete(int32_t index);
void VertexBuffer_DeleteAll();
// 0, or -1 when the device buffer cannot be made (the buffer stays as it was).
int VertexBuffer_Freeze(Buffer_Vertex* vb);
// Device buffers of every vertex buffer released (graphics shut-down). Frozen buffers then
// have nothing left to draw and draw nothing.
void VertexBuffer_ReleaseAllDevice();

// Benchmark support: off, every frozen buffer is drawn wherever it lies (the unculled picture
// to compare the culled one with). On by default.
void VertexBuffer_SetViewCulling(bool on);

// The view test for many boxes drawn under the matrices and program current when it is made:
// a box wholly outside the view draws no pixel. Never outside when the program moves its
// vertices itself or view culling is off.
class ViewCuller {
 public:
  ViewCuller();
  bool Outside(const VertexBounds& box) const;
  // A flat quad at depth z: four corners (x, y pairs).
  bool OutsideQuad(const float corners[8], float z) const;

 private:
  bool active_ = false;
  Matrix wvp_;
};

// Empties the buffer for rewriting in `format`.
void VertexBuffer_BeginWith(Buffer_Vertex* vb, VertexFormat* format);
// Draws a vertex buffer whose checks passed: texture handle -1 for none.
void VertexBuffer_Submit(Buffer_Vertex* vb, int primitiveKind, int64_t texture);

// Direct entry points for compiled scripts (no format checks; an index outside the table
// does nothing).
void VertexBuffer_Begin(int32_t index, int32_t formatId);
void VertexBuffer_End(int32_t index);
void VertexBuffer_WriteFloat3(int32_t index, float x, float y, float z);
void VertexBuffer_WriteFloat2(int32_t index, float x, float y);
void VertexBuffer_WriteColour(int32_t index, uint32_t colour, float alpha);

// The release-mode writers: `size` bytes as the next element.
void VertexBuffer_WriteUnchecked(int32_t index, const void* bytes, uint32_t size);
// Room for one more vertex of the building format; false when it cannot be made.
bool VertexBuffer_GrowForVertex(Buffer_Vertex* vb);

// The colour word of a colour element: the low 24 bits under an alpha byte.
uint32_t VertexBuffer_ColourWord(uint32_t colour, float alpha);

// Registers the vertex_* built-ins and the buffer built-ins that read vertex buffers.
void InitVertexFunctions();
// Binds the writers, vertex_submit and vertex_freeze to their checked or unchecked forms.
void VertexFunctions_SetReleaseMode(bool checked);
