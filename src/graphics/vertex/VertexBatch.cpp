#include "graphics/vertex/VertexBatch.h"

#include "graphics/GraphicsDevice.h"
#include "graphics/GraphicsHooks.h"
#include "graphics/GraphicsLog.h"
#include "graphics/display/Display.h"
#include "graphics/matrix/Matrix.h"
#include "graphics/shader/Shader.h"
#include "graphics/state/RenderState.h"
#include "graphics/texture/DeviceTexture.h"
#include "graphics/vertex/VertexBuffer.h"
#include "graphics/vertex/VertexFormat.h"
#include "runtime/memory/MemoryManager.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

namespace {

constexpr int kMaxCarry = 0x4000;

const GpuVertexElement kPlainLayout[] = {{3, 1, 0, 0, 0}, {5, 2, 0, 0, 12}};
const GpuVertexElement kTexturedLayout[] = {{2, 4, 0, 0, 0}, {5, 2, 0, 0, 8}, {3, 1, 0, 0, 12}};
const GpuVertexElement k3DLayout[] = {{3, 1, 0, 0, 0}, {3, 3, 0, 0, 12}, {5, 2, 0, 0, 24}, {2, 4, 0, 0, 28}};
static_assert(sizeof(VertexPlain) == 16 && sizeof(VertexTextured) == 24 && sizeof(Vertex3D) == 36);

struct Builder {
  int kind = -1;       // the kind the batch is drawn as (fans join triangle lists), -1 when empty
  int firstKind = -1;  // the kind of the batch's first request, as peeked
  DeviceTexture* texture = nullptr;
  int vertexKind = 0;
  int stride = 1;
  uint8_t* staging = nullptr;
  size_t capacityBytes = 0;
  int capacityVertices = 0;
  int pending = 0;
  bool forceNew = true;
  uint8_t* scratch = nullptr;  // fans expanded to lists
  size_t scratchBytes = 0;
};

// A fan's vertices in the batch: `count` from vertex `first`.
struct FanRun {
  int first, count;
};

Builder g;
std::vector<FanRun> g_fans;
VertexBuilderStats g_stats = {};
// The texture of the last batch drawn since the stats were reset, for the swap count.
const DeviceTexture* g_lastDrawnTexture = nullptr;
bool g_haveDrawnBatch = false;
int64_t g_frame = 0;

GpuDrawState g_drawState = {};
uint64_t g_stateSerial = 0;  // only grows, so a device never mistakes an old state for the current one
bool g_drawStateValid = false;
uint64_t g_appliedSerialSeen = ~0ull;
Matrix g_lastMatrices[3];

size_t NextPowerOfTwo(size_t n) {
  size_t p = 1;
  while (p < n) p <<= 1;
  return p;
}

void Grow(uint8_t** block, size_t* capacity, size_t needed, size_t keep) {
  const size_t size = NextPowerOfTwo(needed);
  auto* fresh = static_cast<uint8_t*>(MemAlloc(size, __FILE__, __LINE__, false));
  if (*block) {
    if (keep) std::memcpy(fresh, *block, keep);
    MemFree(*block);
  }
  *block = fresh;
  *capacity = size;
}

int StrideOf(int vertexKind) {
  if (vertexKind & kVertexFormatIdBit) {
    const VertexFormat* f = VertexFormat_Get(vertexKind);
    if (!f) {
      Graphics_Log("Invalid vertex format: 0x%x\n", vertexKind);
      return 1;
    }
    // A format without elements takes no room; it is never drawn.
    return std::max(f->stride, 1);
  }
  return std::max(vertexKind, 1);
}

void FillColour(float* out, uint32_t word, int channels) {
  for (int i = 0; i < channels; ++i) out[i] = static_cast<float>((word >> (8 * i)) & 0xFF) / 255.0f;
}

// The draw state from the applied render states and the current matrices; its serial
// moves only when one of them changed.
const GpuDrawState& CurrentDrawState() {
  Matrix m[3];
  Graphics_GetMatrix(kMatrixWorld, &m[0]);
  Graphics_GetMatrix(kMatrixView, &m[1]);
  Graphics_GetMatrix(kMatrixProjection, &m[2]);
  const bool matricesChanged = std::memcmp(m, g_lastMatrices, sizeof(m)) != 0;
  const uint64_t applied = RenderState_AppliedSerial();
  if (!matricesChanged && applied == g_appliedSerialSeen && g_drawStateValid) return g_drawState;
  GpuDrawState& d = g_drawState;
  if (matricesChanged || !g_drawStateValid) {
    std::memcpy(g_lastMatrices, m, sizeof(m));
    Matrix wv, wvp;
    Matrix_Multiply(&wv, m[0], m[1]);
    Matrix_Multiply(&wvp, wv, m[2]);
    std::memcpy(d.world, m[0].m, sizeof(d.world));
    std::memcpy(d.worldView, wv.m, sizeof(d.worldView));
    std::memcpy(d.worldViewProjection, wvp.m, sizeof(d.worldViewProjection));
  }
  if (applied != g_appliedSerialSeen || !g_drawStateValid) {
    g_appliedSerialSeen = applied;
    const BatchRenderState& s = RenderState_Applied();
    d.blendEnable = s.blendEnable;
    d.srcBlend = s.srcBlend;
    d.destBlend = s.destBlend;
    d.srcBlendAlpha = s.srcBlendAlpha;
    d.destBlendAlpha = s.destBlendAlpha;
    d.colourWriteMask = s.colourWriteMask & 15u;
    d.alphaTestEnable = s.alphaTestEnable;
    d.alphaRef = static_cast<float>(std::clamp(s.alphaRef, 0, 255)) / 255.0f;
    d.fogEnable = s.fogEnable;
    FillColour(d.fogColour, s.fogColour, 3);
    d.fogStart = s.fogStart;
    const float range = s.fogEnd - s.fogStart;
    d.rcpFogRange = range > 0.0f ? 1.0f / range : 1.0f;
    d.lightingEnable = s.lightingEnable;
    FillColour(d.ambient, s.ambientColour, 4);
    const GpuLight unused = {{0, 1, 0}, 1, {0, 0, 0, 0}};
    for (int i = 0; i < 8; ++i) {
      const BatchLight& l = s.lights[i];
      GpuLight entry = {{l.x, l.y, l.z}, l.range, {0, 0, 0, 0}};
      FillColour(entry.colour, l.colour, 4);
      d.dirLights[i] = l.enabled && !l.point ? entry : unused;
      d.pointLights[i] = l.enabled && l.point ? entry : unused;
    }
    d.depthEnable = s.depthEnable;
    d.depthWrite = s.depthWrite;
    d.depthFunc = s.depthFunc;
    d.stencilEnable = s.stencilEnable;
    d.stencilFail = s.stencilFail;
    d.stencilDepthFail = s.stencilDepthFail;
    d.stencilPass = s.stencilPass;
    d.stencilFunc = s.stencilFunc;
    d.stencilRef = s.stencilRef;
    d.stencilReadMask = s.stencilReadMask;
    d.stencilWriteMask = s.stencilWriteMask;
    d.fillMode = s.fillMode;
    d.cullMode = s.cullMode;
    for (int i = 0; i < 8; ++i) {
      const BatchSampler& b = s.samplers[i];
      d.samplers[i] = {b.magFilter, b.minFilter, b.mipFilter, b.addressU, b.addressV,
                       b.minMip,    b.maxMip,    b.mipBias,   b.maxAniso};
    }
  }
  d.serial = ++g_stateSerial;
  g_drawStateValid = true;
  return d;
}

// Picks the built-in pair (unused under a user program) and layout for a vertex kind; false
// when none can draw it.
bool ChooseShader(int vertexKind, const GpuVertexElement** layout, int* elementCount, GpuBuiltinShader* shader) {
  const bool lit = RenderState_Applied().lightingEnable;
  switch (vertexKind) {
    case kVertexPlain: *layout = kPlainLayout, *elementCount = 2, *shader = kGpuShaderColour; return true;
    case kVertexTextured: *layout = kTexturedLayout, *elementCount = 3, *shader = kGpuShaderTextured; return true;
    case kVertex3D:
      *layout = k3DLayout, *elementCount = 4, *shader = lit ? kGpuShaderLit3D : kGpuShaderUnlit3D;
      return true;
    default: break;
  }
  if (!(vertexKind & kVertexFormatIdBit)) return false;
  const VertexFormat* f = VertexFormat_Get(vertexKind);
  if (!f || !f->elementDescs) return false;
  *layout = f->elementDescs;
  *elementCount = f->elementCount;
  // A user program reads whatever elements its inputs name (particles carry colours only).
  const int fed = Shader_CurrentFeedsFrom(vertexKind, f->elementDescs, f->elementCount);
  if (fed >= 0) return fed == 1;
  if (!(f->usageMask & 2u)) return false;
  // The richest built-in pair whose inputs the format has (exactly the pair for masks 6, 22
  // and 30); missing colour reads as opaque black.
  const uint32_t m = f->usageMask;
  if ((m & 30u) == 30u) *shader = lit ? kGpuShaderLit3D : kGpuShaderUnlit3D;
  else if ((m & 22u) == 22u) *shader = kGpuShaderTextured;
  else *shader = kGpuShaderColour;
  return true;
}

// A fan is drawn as its triangles (0, i, i + 1), so it joins the triangle lists around it:
// the same triangles in the same order, in one draw instead of one each.
int DrawnKind(int primitiveKind) {
  return primitiveKind == kPrimTriangleFan ? kPrimTriangleList : primitiveKind;
}

// The batch with every fan in it replaced by its triangles; returns the vertex count.
int ExpandFans() {
  const size_t s = static_cast<size_t>(g.stride);
  size_t count = 0;
  int at = 0;
  for (const FanRun& f : g_fans) {
    count += static_cast<size_t>(f.first - at) + static_cast<size_t>(std::max(f.count - 2, 0)) * 3;
    at = f.first + f.count;
  }
  count += static_cast<size_t>(g.pending - at);
  if (count * s > g.scratchBytes) Grow(&g.scratch, &g.scratchBytes, count * s, 0);
  uint8_t* out = g.scratch;
  at = 0;
  for (const FanRun& f : g_fans) {
    const size_t before = static_cast<size_t>(f.first - at) * s;
    std::memcpy(out, g.staging + static_cast<size_t>(at) * s, before);
    out += before;
    const uint8_t* fan = g.staging + static_cast<size_t>(f.first) * s;
    for (int i = 1; i + 1 < f.count; ++i) {
      std::memcpy(out, fan, s);
      std::memcpy(out + s, fan + static_cast<size_t>(i) * s, 2 * s);
      out += 3 * s;
    }
    at = f.first + f.count;
  }
  std::memcpy(out, g.staging + static_cast<size_t>(at) * s, static_cast<size_t>(g.pending - at) * s);
  return static_cast<int>(count);
}

void Draw(int kind, int count, int vertexKind, const void* vertices) {
  IGraphicsDevice* device = Display_GetDevice();
  if (!device || count < 1) return;
  const GpuVertexElement* layout = nullptr;
  int elementCount = 0;
  GpuBuiltinShader shader = kGpuShaderColour;
  if (!ChooseShader(vertexKind, &layout, &elementCount, &shader)) {
    Graphics_Log("Draw failed due to invalid input layout\n");
    return;
  }
  Shader_PrepareDraw(g.texture);
  if (!device->DrawVertices(kind, vertexKind, layout, elementCount, g.stride, vertices, count, shader,
                            CurrentDrawState()))
    Graphics_Log("Draw failed due to invalid input layout\n");
}

void EmptyBatch() {
  g.pending = 0;
  g.kind = g.firstKind = -1;
  g.forceNew = true;
  g_fans.clear();
}

}  // namespace

void* VertexBuilder_Alloc(int primitiveKind, DeviceTexture* texture, int vertexKind, int count) {
  ++g_stats.allocations;
  if (count < 0) count = 0;
  const bool overflow = g.pending + count > g.capacityVertices;
  if (texture != g.texture || DrawnKind(primitiveKind) != g.kind || vertexKind != g.vertexKind ||
      RenderState_HasPending() || g.forceNew || overflow) {
    int carry = g.pending;
    VertexBuilder_Flush();
    g.kind = DrawnKind(primitiveKind);
    g.firstKind = primitiveKind;
    g.texture = texture;
    g.vertexKind = vertexKind;
    g.stride = StrideOf(vertexKind);
    g.forceNew = primitiveKind == kPrimLineStrip || primitiveKind == kPrimTriangleStrip;
    if (!(overflow && carry + count <= kMaxCarry)) carry = 0;
    if (!g.staging) Grow(&g.staging, &g.capacityBytes, static_cast<size_t>(VertexBuilder_GetMaxBatchBytes()), 0);
    const size_t needed = static_cast<size_t>(carry + count) * static_cast<size_t>(g.stride);
    if (needed > g.capacityBytes) Grow(&g.staging, &g.capacityBytes, needed, 0);
    g.capacityVertices = static_cast<int>(std::min<size_t>(g.capacityBytes / static_cast<size_t>(g.stride), 0x7FFFFFFF));
  }
  if (primitiveKind == kPrimTriangleFan) g_fans.push_back({g.pending, count});
  uint8_t* at = g.staging + static_cast<size_t>(g.pending) * static_cast<size_t>(g.stride);
  g.pending += count;
  return at;
}

void VertexBuilder_DiscountBatches(int n) {
  g.pending = std::max(0, g.pending - std::max(n, 0));
  while (!g_fans.empty() && g_fans.back().first >= g.pending) g_fans.pop_back();
  if (!g_fans.empty()) g_fans.back().count = std::min(g_fans.back().count, g.pending - g_fans.back().first);
}

void VertexBuilder_Flush() {
  if (g.kind != -1) {
    g_stats.largestBatch = std::max<int64_t>(g_stats.largestBatch, g.pending);
    int count = g.pending;
    const uint8_t* vertices = g.staging;
    if (!g_fans.empty()) {
      count = ExpandFans();
      vertices = g.scratch;
    }
    if (count > 0) {
      Texture_SetStage(Shader_BatchTextureStage(), g.texture);
      Draw(g.kind, count, g.vertexKind, vertices);
      g_stats.frameVertices += count;
      ++g_stats.batches;
      if (g_haveDrawnBatch && g.texture != g_lastDrawnTexture) ++g_stats.textureSwaps;
      g_lastDrawnTexture = g.texture;
      g_haveDrawnBatch = true;
    }
    EmptyBatch();
  }
  RenderState_Flush();
}

bool VertexBuilder_DrawDeviceBuffer(int primitiveKind, int vertexKind, int deviceBuffer, int first, int count,
                                    DeviceTexture* texture) {
  return VertexBuilder_DrawDeviceBufferRuns(primitiveKind, vertexKind, deviceBuffer, &first, &count, 1, texture);
}

bool VertexBuilder_DrawDeviceBufferRuns(int primitiveKind, int vertexKind, int deviceBuffer, const int* firsts,
                                        const int* counts, int runs, DeviceTexture* texture) {
  VertexBuilder_Flush();
  IGraphicsDevice* device = Display_GetDevice();
  const VertexFormat* f = VertexFormat_Get(vertexKind);
  int64_t count = 0;
  for (int i = 0; i < runs; ++i) count += std::max(counts[i], 0);
  if (!device || !f || !deviceBuffer || count < 1) return false;
  const GpuVertexElement* layout = nullptr;
  int elementCount = 0;
  GpuBuiltinShader shader = kGpuShaderColour;
  if (!ChooseShader(vertexKind, &layout, &elementCount, &shader)) {
    Graphics_Log("Draw failed due to invalid input layout\n");
    return false;
  }
  Texture_SetStage(Shader_BatchTextureStage(), texture);
  Shader_PrepareDraw(texture);
  const bool drawn =
      runs == 1 ? device->DrawVertexBuffer(deviceBuffer, primitiveKind, vertexKind, layout, elementCount, f->stride,
                                           firsts[0], counts[0], shader, CurrentDrawState())
                : device->DrawVertexBufferRuns(deviceBuffer, primitiveKind, vertexKind, layout, elementCount, f->stride,
                                               firsts, counts, runs, shader, CurrentDrawState());
  if (!drawn) return false;
  g_stats.frameVertices += count;
  ++g_stats.batches;
  return true;
}

void VertexBuilder_NewFrame() {
  ++g_frame;
  g_stats.maxFrameVertices = std::max(g_stats.maxFrameVertices, g_stats.frameVertices);
  g_stats.frameVertices = 0;
  EmptyBatch();
}

void VertexBuilder_InitDevice() {
  VertexBuilder_ReleaseDevice();
  Shader_RecreateAllDevice();
}

void VertexBuilder_ReleaseDevice() {
  EmptyBatch();
  g.texture = nullptr;
  g_drawStateValid = false;
  Shader_ReleaseAllDevice();
  VertexBuffer_ReleaseAllDevice();
}

void VertexBuilder_InstallHooks() {
  GraphicsHooks& h = Graphics_Hooks();
  h.flushBatch = VertexBuilder_Flush;
  h.endFrameStats = VertexBuilder_NewFrame;
  h.createDeviceObjects = VertexBuilder_InitDevice;
  h.releaseDeviceObjects = VertexBuilder_ReleaseDevice;
  h.resetRenderStates = RenderState_ResetDevice;
  h.freeAllVertexBuffers = VertexBuffer_ReleaseAllDevice;
}

const VertexBuilderStats& VertexBuilder_GetStats() { return g_stats; }

const void* VertexBuilder_PeekPending(int* count, int* primitiveKind, int* vertexKind) {
  if (count) *count = g.kind == -1 ? 0 : g.pending;
  if (primitiveKind) *primitiveKind = g.firstKind;
  if (vertexKind) *vertexKind = g.vertexKind;
  return g.staging;
}
void VertexBuilder_ResetStats() {
  g_stats = {};
  g_lastDrawnTexture = nullptr;
  g_haveDrawnBatch = false;
}
