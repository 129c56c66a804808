/*
 * Collects the elements of one pending vertex format at a time and keeps finished formats in a
 * table of chained buckets picked by id. Ending a build assigns the id, appends the format to its
 * bucket, builds the element descriptions and clears the pending slot. Lookups pass through a
 * one-entry cache, so both ways of deleting a format must also drop the cached pointer. Deletion
 * flushes the vertex builder first and tells the device, if there is one, to forget the id. The
 * byte swap walks raw vertex data by a format's element list.
 */
#include "graphics/vertex/VertexFormat.h"

#include "graphics/GraphicsDevice.h"
#include "graphics/vertex/VertexBatch.h"
#include "graphics/display/Display.h"
#include "runtime/memory/MemoryManager.h"
#include "script/RuntimeError.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

struct Node {
  VertexFormat* format;
  Node* next;
};

// Must stay a power of two, because a bucket is picked with id & (kBuckets - 1).
constexpr int kBuckets = 128;
Node* g_buckets[kBuckets] = {};
VertexFormat* g_cache = nullptr;
VertexFormat* g_pending = nullptr;
// Mask bit for the next element. It is 1 after begin, doubles with each add and becomes 0 once bit
// 31 is used, which is how VertexFormat_Add recognises a full format.
uint32_t g_nextBit = 0;
int g_counter = 0;

void FreeFormat(VertexFormat* f) {
  f->FreeElementDescs();
  MemFree(f->elements);
  delete f;
}

}  // namespace

int VertexFormat_TypeSize(int type) {
  switch (type) {
    case 1: return 4;
    case 2: return 8;
    case 3: return 12;
    case 4: return 16;
    case 5: case 6: return 4;
    default: return 0;
  }
}

const char* VertexFormat_UsageName(int usage) {
  static const char* const kNames[] = {"INVALID",     "POSITION", "COLOR",      "NORMAL",    "TEXCOORD",
                                       "BLENDWEIGHT", "BLENDINDICES", "PSIZE",  "TANGENT",   "BINORMAL",
                                       "TESSFACTOR",  "POSITIONT", "FOG",       "DEPTH",     "SAMPLE"};
  return usage >= 0 && usage <= 14 ? kNames[usage] : kNames[0];
}

// Reallocates the array on each call, so pointers to elements do not survive an add. The new
// offset is the sum of the earlier sizes: after three floats (12) and a colour (4), two floats
// start at 16 and make the stride 24.
void VertexFormat::AddElement(int type, int usage, uint32_t bit) {
  auto* grown = static_cast<VertexFormatElement*>(
      MemAlloc(sizeof(VertexFormatElement) * static_cast<size_t>(elementCount + 1), __FILE__, __LINE__, true));
  if (elements) {
    std::memcpy(grown, elements, sizeof(VertexFormatElement) * static_cast<size_t>(elementCount));
    MemFree(elements);
  }
  elements = grown;
  int offset = 0;
  for (int i = 0; i < elementCount; ++i) offset += VertexFormat_TypeSize(elements[i].type);
  elements[elementCount] = {offset, type, usage, bit};
  ++elementCount;
  elementMask |= bit;
  stride = offset + VertexFormat_TypeSize(type);
  usageMask |= 1u << (usage & 31);
}

void VertexFormat::BuildElementDescs() {
  FreeElementDescs();
  if (elementCount == 0) return;
  elementDescs = static_cast<GpuVertexElement*>(
      MemAlloc(sizeof(GpuVertexElement) * static_cast<size_t>(elementCount), __FILE__, __LINE__, true));
  for (int i = 0; i < elementCount; ++i) {
    // The semantic index counts earlier elements of the same usage, so usages 1, 2, 4, 4 get
    // indices 0, 0, 0, 1.
    int index = 0;
    for (int j = 0; j < i; ++j)
      if (elements[j].usage == elements[i].usage) ++index;
    elementDescs[i] = {static_cast<uint8_t>(elements[i].type), static_cast<uint8_t>(elements[i].usage),
                       static_cast<uint8_t>(index), 0, static_cast<uint32_t>(elements[i].offset)};
  }
}

void VertexFormat::FreeElementDescs() {
  MemFree(elementDescs);
  elementDescs = nullptr;
}

VertexFormat* VertexFormat_Get(int id) {
  if (g_cache && g_cache->id == id) return g_cache;
  // Cleared before the search so that a miss returns null and not the format found last time.
  g_cache = nullptr;
  for (Node* n = g_buckets[id & (kBuckets - 1)]; n; n = n->next)
    if (n->format->id == id) {
      g_cache = n->format;
      break;
    }
  return g_cache;
}

void VertexFormat_FreeAll() {
  VertexBuilder_Flush();
  IGraphicsDevice* device = Display_GetDevice();
  for (Node*& head : g_buckets) {
    while (head) {
      Node* n = head;
      head = n->next;
      // Must come before FreeFormat, since the id is read from the format itself.
      if (device) device->ForgetVertexKind(n->format->id);
      FreeFormat(n->format);
      delete n;
    }
  }
  g_cache = nullptr;
}

void VertexData_SwapEndian(const VertexFormat* format, uint8_t* data, int count, int start, int size, bool wrap) {
  if (!format || !data || format->stride <= 0 || count <= 0 || start < 0 || size <= 0) return;
  const int64_t stride = format->stride;
  if (!wrap) {
    if (start >= size) return;
    count = static_cast<int>(std::min<int64_t>(count, (size - start) / stride));
  } else {
    // Limiting the count to whole vertices that fit keeps a circular pass from reaching the same
    // byte twice and undoing its own swap.
    if (count * stride > size) count = static_cast<int>(size / stride);
    start %= size;
  }
  for (int v = 0; v < count; ++v) {
    for (int e = 0; e < format->elementCount; ++e) {
      const VertexFormatElement& el = format->elements[e];
      const int units = VertexFormat_TypeSize(el.type) / 4;
      for (int u = 0; u < units; ++u) {
        const int64_t at = start + v * stride + el.offset + u * 4;
        uint8_t* b[4];
        // Wrapping is done per byte because a unit can straddle the end: at 34 in a 36-byte buffer
        // it covers 34, 35, 0 and 1.
        for (int k = 0; k < 4; ++k) b[k] = data + (wrap ? (at + k) % size : at + k);
        std::swap(*b[0], *b[3]);
        std::swap(*b[1], *b[2]);
      }
    }
  }
}

bool VertexFormat_Begin() {
  if (g_pending) {
    ReportRuntimeError("vertex_format_begin(): Can't start a new format, still creating another one.");
    return false;
  }
  g_pending = new VertexFormat;
  g_nextBit = 1;
  return true;
}

bool VertexFormat_IsBuilding() { return g_pending != nullptr; }

bool VertexFormat_Add(const char* builtin, int type, int usage) {
  if (!g_pending) {
    ReportRuntimeError("%s(): haven't started a new format.", builtin);
    return false;
  }
  if (g_nextBit == 0) {
    ReportRuntimeError("%s(): Too many elements", builtin);
    return false;
  }
  g_pending->AddElement(type, usage, g_nextBit);
  g_nextBit <<= 1;
  return true;
}

bool VertexFormat_AddCustom(int type, int usage) {
  // The ranges are tested before the pending format, so a bad type or usage is reported even when
  // nothing has been started.
  if (type < 1 || type > 6) {
    ReportRuntimeError("vertex_format_add_custom(): illegal types");
    return false;
  }
  if (usage < 1 || usage > 14) {
    ReportRuntimeError("vertex_format_add_custom(): illegal usage");
    return false;
  }
  // Blend weights and indices become texture coordinates, so they share that usage's semantic
  // index numbering.
  if (usage == 5 || usage == 6) usage = 4;
  // No message of its own for a missing format: it reports like the other adds. It has no
  // element limit; elements past the 32nd get no bit in the mask.
  if (!g_pending) {
    ReportRuntimeError("vertex_format_add_custom(): haven't started a new format.");
    return false;
  }
  g_pending->AddElement(type, usage, g_nextBit);
  g_nextBit <<= 1;
  return true;
}

int VertexFormat_End() {
  if (!g_pending) {
    ReportRuntimeError("vertex_format_end(): Can't end format, you haven't started one yet.");
    return -1;
  }
  VertexFormat* f = g_pending;
  f->id = kVertexFormatIdBit | g_counter;
  ++g_counter;
  Node** tail = &g_buckets[f->id & (kBuckets - 1)];
  while (*tail) tail = &(*tail)->next;
  *tail = new Node{f, nullptr};
  f->BuildElementDescs();
  g_pending = nullptr;
  g_nextBit = 0;
  return f->id;
}

void VertexFormat_Delete(uint32_t id) {
  VertexBuilder_Flush();
  // Holds the address of the pointer that leads to the node, so the head and later nodes unlink
  // alike. The full id is compared because different ids share a bucket.
  for (Node** link = &g_buckets[id & (kBuckets - 1)]; *link; link = &(*link)->next) {
    Node* n = *link;
    if (static_cast<uint32_t>(n->format->id) != id) continue;
    if (g_cache == n->format) g_cache = nullptr;
    if (IGraphicsDevice* device = Display_GetDevice()) device->ForgetVertexKind(n->format->id);
    *link = n->next;
    FreeFormat(n->format);
    delete n;
    return;
  }
}
