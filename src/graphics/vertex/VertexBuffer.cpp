#include "graphics/vertex/VertexBuffer.h"

#include "graphics/GraphicsDevice.h"
#include "graphics/GraphicsLog.h"
#include "graphics/display/Display.h"
#include "graphics/matrix/Matrix.h"
#include "graphics/shader/Shader.h"
#include "graphics/texture/TextureTable.h"
#include "graphics/vertex/VertexBatch.h"
#include "graphics/vertex/VertexFormat.h"
#include "library/buffer/BufferTable.h"
#include "runtime/memory/MemoryManager.h"
#include "script/RuntimeError.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

std::vector<Buffer_Vertex*> g_table;

// The building format, looked up again by id: a format deleted while a buffer is being
// built must not be read through the kept pointer.
const VertexFormat* Building(Buffer_Vertex* vb) {
  if (vb->buildingFormatId == -1) return nullptr;
  const VertexFormat* f = VertexFormat_Get(vb->buildingFormatId);
  if (!f) vb->buildingFormat = nullptr;
  return f;
}
bool g_viewCulling = true;
// The device that made the frozen buffers' handles; a handle of another device is stale.
IGraphicsDevice* g_handleDevice = nullptr;

// Capacity for one more vertex of `stride` bytes (and at least `need` bytes past the used
// length): grows by half plus one vertex, new bytes zero. False when it cannot grow.
bool EnsureRoom(Buffer_Vertex* vb, uint32_t stride, uint32_t need) {
  const uint64_t wanted = static_cast<uint64_t>(vb->usedLength) + std::max(stride, need);
  if (vb->data && vb->capacity >= wanted) return true;
  uint64_t grown = static_cast<uint64_t>(vb->capacity) + vb->capacity / 2 + stride;
  grown = std::max(grown, wanted);
  if (grown > 0x7FFFFFFFu) return false;
  auto* fresh = static_cast<uint8_t*>(MemAlloc(static_cast<size_t>(grown), __FILE__, __LINE__, true));
  if (!fresh) return false;
  if (vb->data) {
    std::memcpy(fresh, vb->data, std::min<uint64_t>(vb->capacity, grown));
    MemFree(vb->data);
  }
  vb->data = fresh;
  vb->capacity = static_cast<uint32_t>(grown);
  return true;
}

void ReleaseDevice(Buffer_Vertex* vb) {
  if (vb->deviceBuffer && g_handleDevice && g_handleDevice == Display_GetDevice())
    g_handleDevice->ReleaseVertexBuffer(vb->deviceBuffer);
  vb->deviceBuffer = 0;
}

// The box of the first float position of `count` vertices, and one per chunk of a buffer of
// more than one; false when the format has none or a coordinate is not finite (such a buffer
// is always drawn whole).
bool TakeBounds(Buffer_Vertex* vb, const VertexFormat& f, int64_t count) {
  vb->chunks.clear();
  const VertexFormatElement* position = nullptr;
  for (int i = 0; i < f.elementCount && !position; ++i)
    if (f.elements[i].usage == 1 && (f.elements[i].type == 2 || f.elements[i].type == 3)) position = &f.elements[i];
  if (!position || count < 1 || !vb->data) return false;
  const int axes = position->type;
  std::vector<VertexBounds> chunks;
  for (int64_t v = 0; v < count; ++v) {
    float p[3] = {0, 0, 0};
    std::memcpy(p, vb->data + v * f.stride + position->offset, sizeof(float) * static_cast<size_t>(axes));
    const bool first = v % kVertexBufferChunk == 0;
    if (first) chunks.emplace_back();
    VertexBounds& b = chunks.back();
    for (int a = 0; a < 3; ++a) {
      if (!std::isfinite(p[a])) return false;
      b.lo[a] = first ? p[a] : std::min(b.lo[a], p[a]);
      b.hi[a] = first ? p[a] : std::max(b.hi[a], p[a]);
    }
  }
  vb->bounds = chunks[0];
  for (const VertexBounds& b : chunks)
    for (int a = 0; a < 3; ++a) {
      vb->bounds.lo[a] = std::min(vb->bounds.lo[a], b.lo[a]);
      vb->bounds.hi[a] = std::max(vb->bounds.hi[a], b.hi[a]);
    }
  if (chunks.size() > 1) vb->chunks = std::move(chunks);
  return true;
}

// The clip planes (x and y within -w..w, depth within 0..w) a point lies beyond under `wvp`
// (world x view x projection), with a little room for rounding so that nothing the device would
// draw is left out.
unsigned PlanesOutside(const float* m, float x, float y, float z) {
  float clip[4];
  for (int j = 0; j < 4; ++j) clip[j] = x * m[j] + y * m[4 + j] + z * m[8 + j] + m[12 + j];
  const float w = clip[3], room = std::fabs(w) * 1e-4f + 1e-5f;
  unsigned outside = 0;
  if (clip[0] < -w - room) outside |= 1u;
  if (clip[0] > w + room) outside |= 2u;
  if (clip[1] < -w - room) outside |= 4u;
  if (clip[1] > w + room) outside |= 8u;
  if (clip[2] < -room) outside |= 16u;
  if (clip[2] > w + room) outside |= 32u;
  return outside;
}

// Whether the box lies wholly outside the view: all eight corners beyond one clip plane.
bool OutsideView(const Matrix& wvp, const VertexBounds& box) {
  unsigned outsideAll = 0x3Fu;
  for (int c = 0; c < 8 && outsideAll; ++c)
    outsideAll &= PlanesOutside(wvp.m, (c & 1) ? box.hi[0] : box.lo[0], (c & 2) ? box.hi[1] : box.lo[1],
                                (c & 4) ? box.hi[2] : box.lo[2]);
  return outsideAll != 0;
}

// Whether every point of the box lies above `height` under the world matrix `world`, by more
// than the rounding of the device's arithmetic could take back.
bool AboveHeight(const Matrix& world, const VertexBounds& box, float height) {
  const float* m = world.m;
  double low = m[14], size = std::fabs(m[14]);
  for (int a = 0; a < 3; ++a) {
    const double k = m[a * 4 + 2];
    low += k * (k < 0 ? box.hi[a] : box.lo[a]);
    size += std::fabs(k) * std::max(std::fabs(box.lo[a]), std::fabs(box.hi[a]));
  }
  return low - 1e-3 * (1.0 + size + std::fabs(height)) > height;
}

}  // namespace

ViewCuller::ViewCuller() : active_(g_viewCulling && Shader_CurrentPlacesAsGiven()) {
  if (active_) Graphics_GetMatrix(kMatrixWorldViewProjection, &wvp_);
}

bool ViewCuller::Outside(const VertexBounds& box) const { return active_ && OutsideView(wvp_, box); }

bool ViewCuller::OutsideQuad(const float corners[8], float z) const {
  if (!active_) return false;
  unsigned outsideAll = 0x3Fu;
  for (int c = 0; c < 4 && outsideAll; ++c) outsideAll &= PlanesOutside(wvp_.m, corners[2 * c], corners[2 * c + 1], z);
  return outsideAll != 0;
}

namespace {

// The box holding `box` placed by `world` and then moved by up to `reach` in any direction, with
// room for the device's rounding.
VertexBounds PlacedWithin(const Matrix& world, const VertexBounds& box, float reach) {
  const float* m = world.m;
  VertexBounds out;
  for (int j = 0; j < 3; ++j) {
    double lo = m[12 + j], hi = m[12 + j], size = std::fabs(m[12 + j]);
    for (int a = 0; a < 3; ++a) {
      const double k = m[a * 4 + j], p = k * box.lo[a], q = k * box.hi[a];
      lo += std::min(p, q);
      hi += std::max(p, q);
      size += std::max(std::fabs(p), std::fabs(q));
    }
    const double room = reach * (1.0 + 1e-4) + 1e-4 * size + 1e-5;
    out.lo[j] = static_cast<float>(lo - room);
    out.hi[j] = static_cast<float>(hi + room);
  }
  return out;
}

// Draws a frozen buffer, leaving out what lies outside the view when the vertex stage puts
// vertices where the matrices say, or within a known distance of it (a program that moves them
// otherwise, flags and trees, has no margin known here and draws whole), and what lies wholly
// where the fragment stage discards.
void DrawFrozen(Buffer_Vertex* vb, int primitiveKind, DeviceTexture* t) {
  const bool placed = Shader_CurrentPlacesAsGiven();
  float reach = 0;
  Matrix wvp, world;
  Graphics_GetMatrix(kMatrixWorld, &world);
  // Pushed in the world, a position keeps its w only under a world matrix without projection.
  const bool affine = world.m[3] == 0 && world.m[7] == 0 && world.m[11] == 0 && world.m[15] == 1;
  const bool within = !placed && affine && Shader_CurrentPlacesWithin(&reach);
  const bool cull = g_viewCulling && vb->hasBounds && (placed || within);
  float height = 0;
  const bool discards = cull && placed && Shader_CurrentDiscardsFrom(&height);
  if (cull && placed) Graphics_GetMatrix(kMatrixWorldViewProjection, &wvp);
  if (cull && within) {
    // The box is taken to the world first, grown there, and tested under view and projection.
    Matrix view, projection;
    Graphics_GetMatrix(kMatrixView, &view);
    Graphics_GetMatrix(kMatrixProjection, &projection);
    Matrix_Multiply(&wvp, view, projection);
  }
  const auto drawn = [&](const VertexBounds& box) {
    if (within) return !OutsideView(wvp, PlacedWithin(world, box, reach));
    return !OutsideView(wvp, box) && !(discards && AboveHeight(world, box, height));
  };
  if (cull && !drawn(vb->bounds)) return;
  const bool lists = primitiveKind == kPrimPointList || primitiveKind == kPrimLineList || primitiveKind == kPrimTriangleList;
  if (!cull || !lists || vb->chunks.empty()) {
    VertexBuilder_DrawDeviceBuffer(primitiveKind, vb->committedFormatId, vb->deviceBuffer, 0, vb->vertexCount, t);
    return;
  }
  // Runs of chunks in view, in the buffer's order, as one draw.
  static std::vector<int> firsts, counts;
  firsts.clear();
  counts.clear();
  int64_t runFirst = -1;
  for (size_t c = 0; c <= vb->chunks.size(); ++c) {
    const int64_t at = std::min<int64_t>(static_cast<int64_t>(c) * kVertexBufferChunk, vb->vertexCount);
    const bool in = c < vb->chunks.size() && at < vb->vertexCount && drawn(vb->chunks[c]);
    if (in && runFirst < 0) runFirst = at;
    if (!in && runFirst >= 0) {
      firsts.push_back(static_cast<int>(runFirst));
      counts.push_back(static_cast<int>(at - runFirst));
      runFirst = -1;
    }
  }
  if (!firsts.empty())
    VertexBuilder_DrawDeviceBufferRuns(primitiveKind, vb->committedFormatId, vb->deviceBuffer, firsts.data(),
                                       counts.data(), static_cast<int>(firsts.size()), t);
}

DeviceTexture* ResolveTexture(int64_t handle) {
  if (handle == -1) return nullptr;
  const int index = Texture_HandleToIndex(handle, nullptr);
  if (index < 0) return nullptr;
  TextureEntry* e = Texture_Get(index, false, false, false, true);
  return e ? e->texture : nullptr;
}

// Vertices per batch reservation for a primitive kind; 0 for strips and fans, which
// cannot be cut.
int ChunkVertices(int primitiveKind, int stride) {
  int k = std::min(VertexBuilder_GetMaxBatchBytes() / std::max(stride, 1), 16384);
  switch (primitiveKind) {
    case kPrimPointList: return k;
    case kPrimLineList: return k - k % 2;
    case kPrimTriangleList: return k - k % 3;
    default: return 0;
  }
}

// The unchecked element write: the next element at the end of the data.
void WriteNext(Buffer_Vertex* vb, const void* bytes, uint32_t size) {
  const VertexFormat* f = vb && !vb->frozen ? Building(vb) : nullptr;
  if (!f || !EnsureRoom(vb, static_cast<uint32_t>(f->stride), size)) return;
  std::memcpy(vb->data + vb->usedLength, bytes, size);
  vb->usedLength += size;
  if (++vb->elementsWritten >= vb->elementsPerVertex) {
    vb->elementsWritten = 0;
    ++vb->vertexCount;
  }
}

// Vertex buffer numbers start at kVertexBufferFirst; slot i of the table is number
// kVertexBufferFirst + i.
Buffer_Vertex* DirectGet(int32_t index) {
  if (index < kVertexBufferFirst) return nullptr;
  const size_t slot = static_cast<size_t>(index - kVertexBufferFirst);
  return slot < g_table.size() ? g_table[slot] : nullptr;
}

}  // namespace

uint32_t VertexBuffer_ColourWord(uint32_t colour, float alpha) {
  const float scaled = alpha * 255.0f;
  // NaN falls to 0 with the negatives.
  const uint32_t a = scaled > 255.0f ? 255u : (scaled >= 0.0f ? static_cast<uint32_t>(scaled) : 0u);
  return (colour & 0xFFFFFFu) | (a << 24);
}

int32_t VertexBuffer_Create(uint32_t capacity) {
  if (capacity > 0x7FFFFFFFu) return -1;
  auto* data = static_cast<uint8_t*>(MemAlloc(std::max<uint32_t>(capacity, 1), __FILE__, __LINE__, true));
  if (!data) return -1;
  constexpr size_t kRange = static_cast<size_t>(kVertexBufferEnd - kVertexBufferFirst);
  size_t slot = 0;
  while (slot < g_table.size() && g_table[slot]) ++slot;
  if (slot == kRange) {
    MemFree(data);
    ReportRuntimeError("Too many vertex buffers: all %d vertex buffer indices are in use", static_cast<int>(kRange));
    return -1;
  }
  if (slot == g_table.size()) g_table.resize(std::min(g_table.empty() ? 32 : g_table.size() * 2, kRange), nullptr);
  auto* vb = new Buffer_Vertex;
  vb->data = data;
  vb->capacity = capacity;
  g_table[slot] = vb;
  return kVertexBufferFirst + static_cast<int32_t>(slot);
}

Buffer_Vertex* VertexBuffer_Get(int32_t index) { return DirectGet(index); }

int32_t VertexBuffer_Count() { return static_cast<int32_t>(g_table.size()); }

bool VertexBuffer_Delete(int32_t index) {
  Buffer_Vertex* vb = DirectGet(index);
  if (!vb) return false;
  MemFree(vb->data);
  ReleaseDevice(vb);
  delete vb;
  g_table[static_cast<size_t>(index - kVertexBufferFirst)] = nullptr;
  return true;
}

void VertexBuffer_DeleteAll() {
  for (size_t i = 0; i < g_table.size(); ++i) VertexBuffer_Delete(kVertexBufferFirst + static_cast<int32_t>(i));
  g_table.clear();
}

int VertexBuffer_Freeze(Buffer_Vertex* vb) {
  IGraphicsDevice* device = Display_GetDevice();
  const VertexFormat* f = VertexFormat_Get(vb->committedFormatId);
  if (!device || !f || vb->frozen) return -1;
  if (g_handleDevice != device) {
    // Handles of an earlier device mean nothing to this one.
    for (Buffer_Vertex* other : g_table)
      if (other) other->deviceBuffer = 0;
    g_handleDevice = device;
  }
  const uint64_t bytes = std::min<uint64_t>(static_cast<uint64_t>(vb->vertexCount) * f->stride, vb->usedLength);
  const int handle = device->CreateVertexBuffer(vb->data, static_cast<int>(bytes), f->stride);
  if (!handle) return -1;
  vb->hasBounds = f->stride > 0 && TakeBounds(vb, *f, static_cast<int64_t>(bytes / static_cast<uint64_t>(f->stride)));
  vb->deviceBuffer = handle;
  vb->frozen = true;
  MemFree(vb->data);
  vb->data = nullptr;
  return 0;
}

void VertexBuffer_ReleaseAllDevice() {
  for (Buffer_Vertex* vb : g_table)
    if (vb) ReleaseDevice(vb);
  g_handleDevice = nullptr;
}

void VertexBuffer_SetViewCulling(bool on) { g_viewCulling = on; }

void VertexBuffer_BeginWith(Buffer_Vertex* vb, VertexFormat* format) {
  vb->writtenMask = 0;
  vb->usedLength = 0;
  vb->vertexCount = 0;
  vb->elementsWritten = 0;
  vb->elementsPerVertex = static_cast<uint32_t>(format->elementCount);
  vb->buildingFormat = format;
  vb->buildingFormatId = format->id;
}

void VertexBuffer_Submit(Buffer_Vertex* vb, int primitiveKind, int64_t texture) {
  DeviceTexture* t = ResolveTexture(texture);
  if (vb->frozen) {
    if (!VertexBuilder_IsDirectKind(primitiveKind)) return;
    if (vb->deviceBuffer && g_handleDevice == Display_GetDevice()) DrawFrozen(vb, primitiveKind, t);
    return;
  }
  const VertexFormat* f = VertexFormat_Get(vb->committedFormatId);
  if (!f) {
    ReportRuntimeError("vertex_submit: vertex format invalid");
    return;
  }
  if (!Shader_GetPending() && !VertexFormat_HasPositionAndColour(f->usageMask)) {
    ReportRuntimeError(
        "vertex_submit: vertex format not supported by fixed function emulation (at a minimum you need position "
        "and colour)");
    return;
  }
  const int stride = f->stride;
  if (stride < 1 || !vb->data) return;
  // Whole vertices only, and never more than the data holds (a partial last vertex or a
  // count given by a conversion must not read past the block).
  const int64_t n = std::min<int64_t>(vb->vertexCount, std::min(vb->usedLength, vb->capacity) / stride);
  if (n < 1) return;
  if (n * stride < VertexBuilder_GetMaxBatchBytes() && n < 16384) {
    void* at = VertexBuilder_Alloc(primitiveKind, t, vb->committedFormatId, static_cast<int>(n));
    std::memcpy(at, vb->data, static_cast<size_t>(n * stride));
    return;
  }
  const int k = ChunkVertices(primitiveKind, stride);
  if (k < 1) {
    Graphics_Log("vertex_submit()::size exceeds maximum allowable size\n");
    return;
  }
  for (int64_t first = 0; first < n; first += k) {
    const int count = static_cast<int>(std::min<int64_t>(k, n - first));
    void* at = VertexBuilder_Alloc(primitiveKind, t, vb->committedFormatId, count);
    std::memcpy(at, vb->data + first * stride, static_cast<size_t>(count) * static_cast<size_t>(stride));
  }
}

namespace {

// The first unwritten element of `type` (and of `usage` unless it is -1); the order
// warning, named after `builtin`, only when one is given.
uint8_t* FindSlot(Buffer_Vertex* vb, int usage, int type, const char* builtin) {
  const VertexFormat* f = Building(vb);
  if (!f) {
    ReportRuntimeError("VERTEX BUILDER: vertex format invalid\n\n");
    return nullptr;
  }
  const VertexFormatElement* found = nullptr;
  bool any = false;
  for (int i = 0; i < f->elementCount && !found; ++i) {
    const VertexFormatElement& e = f->elements[i];
    if (e.type != type || (usage != -1 && e.usage != usage)) continue;
    any = true;
    if (!(vb->writtenMask & e.bit)) found = &e;
  }
  if (!found) {
    ReportRuntimeError(any ? "VERTEX BUILDER: element already written, must write the whole vertex first\n\n"
                           : "VERTEX BUILDER: Vertex format does not contain selected type.\n\n");
    return nullptr;
  }
  const uint32_t size = static_cast<uint32_t>(VertexFormat_TypeSize(type));
  if (static_cast<uint64_t>(vb->usedLength) + static_cast<uint32_t>(found->offset) + size > vb->capacity) return nullptr;
  vb->writtenMask |= found->bit;
  if (builtin && ((found->bit - 1u) & f->elementMask & ~vb->writtenMask))
    Graphics_Log(
        "warning - %s - vertex buffer is being filled out of order, should be filled in same order as format "
        "declaration\n",
        builtin);
  return vb->data + vb->usedLength + found->offset;
}

}  // namespace

uint8_t* Buffer_Vertex::UsageSlot(int usage, int type, const char* builtin) {
  return FindSlot(this, usage, type, builtin);
}

uint8_t* Buffer_Vertex::ElementSlot(int type) { return FindSlot(this, -1, type, nullptr); }

void Buffer_Vertex::FinishElement() {
  const VertexFormat* f = Building(this);
  if (f && writtenMask == f->elementMask) {
    writtenMask = 0;
    ++vertexCount;
    usedLength += static_cast<uint32_t>(f->stride);
  }
}

void VertexBuffer_Begin(int32_t index, int32_t formatId) {
  Buffer_Vertex* vb = DirectGet(index);
  if (!vb || vb->frozen) {
    ReportRuntimeError("Illegal vertex buffer specified");
    return;
  }
  VertexFormat* f = VertexFormat_Get(formatId);
  if (!f) {
    ReportRuntimeError("Illegal vertex format specified");
    return;
  }
  VertexBuffer_BeginWith(vb, f);
}

void VertexBuffer_End(int32_t index) {
  Buffer_Vertex* vb = DirectGet(index);
  if (!vb || vb->frozen) {
    ReportRuntimeError("Illegal vertex buffer specified.");
    return;
  }
  if (vb->writtenMask) {
    ReportRuntimeError("Must finish writing vertex before end.");
    return;
  }
  // A second end keeps the committed format rather than losing it.
  if (vb->buildingFormatId != -1) vb->committedFormatId = vb->buildingFormatId;
  vb->buildingFormatId = -1;
  vb->buildingFormat = nullptr;
}

void VertexBuffer_WriteFloat3(int32_t index, float x, float y, float z) {
  const float v[3] = {x, y, z};
  WriteNext(DirectGet(index), v, sizeof v);
}

void VertexBuffer_WriteFloat2(int32_t index, float x, float y) {
  const float v[2] = {x, y};
  WriteNext(DirectGet(index), v, sizeof v);
}

void VertexBuffer_WriteColour(int32_t index, uint32_t colour, float alpha) {
  const uint32_t word = VertexBuffer_ColourWord(colour, alpha);
  WriteNext(DirectGet(index), &word, sizeof word);
}

// Used by the release-mode built-ins.
void VertexBuffer_WriteUnchecked(int32_t index, const void* bytes, uint32_t size) {
  WriteNext(DirectGet(index), bytes, size);
}

bool VertexBuffer_GrowForVertex(Buffer_Vertex* vb) {
  const VertexFormat* f = Building(vb);
  return f && EnsureRoom(vb, static_cast<uint32_t>(f->stride), 0);
}
