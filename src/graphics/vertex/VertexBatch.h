#pragma once
// The vertex batch: drawing code asks for room for N vertices of one primitive kind, one
// texture and one vertex kind, writes them in place, and moves on. Consecutive requests
// that match share one draw (a fan is drawn as its triangles, so fans and triangle lists
// share one); a change of texture, primitive kind, vertex kind or render state, a strip, an
// overflow or an explicit flush submits the batch. Main thread.
#include <cstdint>

struct DeviceTexture;

// Primitive kinds.
enum PrimitiveKind : int {
  kPrimPointList = 1,
  kPrimLineList = 2,
  kPrimLineStrip = 3,
  kPrimTriangleList = 4,
  kPrimTriangleStrip = 5,
  kPrimTriangleFan = 6,
};

// Built-in vertex kinds (their sizes); other kinds are vertex-format ids.
enum VertexKind : int { kVertexPlain = 16, kVertexTextured = 24, kVertex3D = 36 };

struct VertexPlain {  // 16 bytes
  float x, y, z;
  uint32_t colour;
};
struct VertexTextured {  // 24 bytes: texture coordinates first
  float u, v;
  uint32_t colour;
  float x, y, z;
};
struct Vertex3D {  // 36 bytes
  float x, y, z;
  float nx, ny, nz;
  uint32_t colour;
  float u, v;
};

// Room for `count` vertices; the caller writes exactly that many before its next call into
// the batch (the memory may move on the next allocation).
void* VertexBuilder_Alloc(int primitiveKind, DeviceTexture* texture, int vertexKind, int count);
// Flushes the batch and draws `count` vertices of a device vertex buffer (a frozen vertex
// buffer) in format `vertexKind` from vertex `first`; false when nothing could be drawn.
bool VertexBuilder_DrawDeviceBuffer(int primitiveKind, int vertexKind, int deviceBuffer, int first, int count,
                                    DeviceTexture* texture);
// The same for `runs` runs of it (`firsts[i]`, `counts[i]` vertices) in order, in one device call.
bool VertexBuilder_DrawDeviceBufferRuns(int primitiveKind, int vertexKind, int deviceBuffer, const int* firsts,
                                        const int* counts, int runs, DeviceTexture* texture);
// Gives back `n` reserved vertices that were not written.
void VertexBuilder_DiscountBatches(int n);
// Submits the pending vertices, then applies the render states changed since the last flush.
void VertexBuilder_Flush();
// Once per frame: closes the frame's statistics and empties the batch.
void VertexBuilder_NewFrame();
// The largest byte count the vertex-buffer built-ins copy into the batch at once.
constexpr int VertexBuilder_GetMaxBatchBytes() { return 589824; }
// Fans cannot be drawn straight from a user vertex buffer.
inline bool VertexBuilder_IsDirectKind(int primitiveKind) { return primitiveKind != kPrimTriangleFan; }
// Device creation and loss: the pending vertices are dropped.
void VertexBuilder_InitDevice();
void VertexBuilder_ReleaseDevice();
// Sets the batch's graphics hooks (flush, frame statistics, device release).
void VertexBuilder_InstallHooks();

struct VertexBuilderStats {
  int64_t allocations;
  int64_t batches;
  int64_t frameVertices;
  int64_t largestBatch;
  int64_t maxFrameVertices;
  int64_t textureSwaps;  // drawn batches whose texture differs from the previous batch's
};
const VertexBuilderStats& VertexBuilder_GetStats();
// The vertices waiting in the batch, with their kinds (for tests and debugging).
const void* VertexBuilder_PeekPending(int* count, int* primitiveKind, int* vertexKind);
void VertexBuilder_ResetStats();
