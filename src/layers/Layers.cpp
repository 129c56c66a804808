/*
 * Keeps the layers of a room and the elements on them: pooled records, depth-sorted layer lists,
 * ordered element lists and the maps that find both by id. Records come from a pool, are linked
 * and mapped, are bound to their run-time side by initialising, and take the reverse path when
 * removed. Within a layer, active instances stand first, other elements next and deactivated
 * instances last. Instances are reached through installed accessors and hooks, so these must be
 * set before instances are handled. Pools, id counters and the depth queue are shared by the whole
 * process.
 */
#include "layers/Layers.h"

#include <strings.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include "layers/LayerBuiltins.h"
#include "layers/Particles.h"
#include "script/Console.h"

namespace {

const LayerInstanceHooks* g_hooks = nullptr;
// Accessors for an instance's id, layer, depth and state flags; the code here does not read an
// instance's fields directly.
LayerInstanceFields g_fields;
const LayerSequenceHooks* g_sequenceHooks = nullptr;
bool g_inUse = false;
const uint8_t* g_data = nullptr;
size_t g_dataSize = 0;

// Process-wide counters; never reset but by tests.
int32_t g_lastLayerId = 0;
// New layer ids are given out above this value, which room data raises so that its own ids stay
// free of clashes.
int32_t g_layerIdFloor = 0;
int32_t g_nextElementId = 0;

LayerRoomResolver g_resolver = nullptr;
// Index passed to the resolver; -1 is also what Layer_GetCurrentRoom passes, so the target starts
// as the current room.
int32_t g_targetRoom = -1;

std::vector<int32_t> g_depthQueue;  // instance ids, each once
// Holds the same ids as the queue to make the duplicate test cheap; the two must be changed
// together.
std::unordered_set<int32_t> g_depthQueued;

CInstance* FindInstance(int32_t id) { return g_hooks && g_hooks->find ? g_hooks->find(id) : nullptr; }

// The element's instance while it still lives (an instance freed elsewhere is gone from the
// runner's table).
CInstance* LiveInstance(const LayerInstanceElement* e) {
  // Without a find hook there is nothing to check against, and the stored pointer is returned as
  // it is. Otherwise the id must still lead to the same pointer, so an id now held by another
  // instance gives null.
  if (!e->m_pInstance || !g_hooks || !g_hooks->find) return e->m_pInstance;
  return g_hooks->find(e->m_instanceId) == e->m_pInstance ? e->m_pInstance : nullptr;
}

bool OnLayer(const CInstance* i) { return g_fields.layerManaged(i); }
bool InDeactivatedList(const CInstance* i) { return g_fields.inDeactivatedList(i); }
bool Deactivated(const CInstance* i) { return g_fields.deactivated(i); }

char* CopyText(const char* text) {
  if (!text) return nullptr;
  const size_t n = std::strlen(text) + 1;
  char* copy = new char[n];
  std::memcpy(copy, text, n);
  return copy;
}

void FreeText(char* text) {
  // A name may point straight into the loaded game data, which is not ours to delete. Text made by
  // CopyText lies outside it and is released.
  if (text && !LayerManager_InGameData(text)) delete[] text;
}

// ---------------------------------------------------------------- Pools: a free list per record kind through the records' own links; the refill doubles.

struct ElementPoolState {
  // Head of the free list; the records are chained through the same links that they use on a
  // layer.
  LayerElement* first = nullptr;
  int32_t freeCount = 0;
  int32_t refill = 0;
  int32_t initial = 0;
};

constexpr int32_t kElementTypes = 9;
// Indexed by element type. Types run from 1 to 8, so entry 0 is just a filler.
constexpr int32_t kInitialSizes[kElementTypes] = {0, 32, 256, 32, 64, 32, 32, 1024, 32};
constexpr int32_t kInitialLayers = 32;

ElementPoolState g_elementPools[kElementTypes];
CLayer* g_freeLayers = nullptr;
int32_t g_freeLayerCount = 0;
int32_t g_layerRefill = 0;
bool g_poolsReady = false;

LayerElement* NewElement(int32_t type) {
  switch (type) {
    case kLayerElementBackground: return new LayerBackgroundElement();
    case kLayerElementInstance: return new LayerInstanceElement();
    case kLayerElementOldTiles: return new LayerOldTilesElement();
    case kLayerElementSprite: return new LayerSpriteElement();
    case kLayerElementTilemap: return new LayerTilemapElement();
    case kLayerElementParticleSystem: return new LayerParticleSystemElement();
    case kLayerElementTile: return new LayerTileElement();
    case kLayerElementSequence: return new LayerSequenceElement();
    default: return nullptr;
  }
}

// Assigning a fresh default clears the id, links and layer too. ElementPool_Free reads m_type
// after the reset to choose a pool, so the default of a class must carry its own type.
template <class T>
void ResetAs(LayerElement* e) {
  *static_cast<T*>(e) = T();
}

// Frees what an element owns and gives it its defaults back.
void ResetElement(LayerElement* e) {
  switch (e->m_type) {
    case kLayerElementBackground:
      delete static_cast<LayerBackgroundElement*>(e)->m_pBackground;
      ResetAs<LayerBackgroundElement>(e);
      break;
    case kLayerElementInstance: ResetAs<LayerInstanceElement>(e); break;
    case kLayerElementOldTiles:
      std::free(static_cast<LayerOldTilesElement*>(e)->m_pTiles);
      ResetAs<LayerOldTilesElement>(e);
      break;
    case kLayerElementSprite: ResetAs<LayerSpriteElement>(e); break;
    case kLayerElementTilemap: {
      uint32_t* cells = static_cast<LayerTilemapElement*>(e)->m_pCells;
      // Cells taken directly from game data are left alone, while resized or copied cells belong
      // to the element.
      if (cells && !LayerManager_InGameData(cells)) delete[] cells;
      ResetAs<LayerTilemapElement>(e);
      break;
    }
    case kLayerElementParticleSystem: ResetAs<LayerParticleSystemElement>(e); break;
    case kLayerElementTile: ResetAs<LayerTileElement>(e); break;
    case kLayerElementSequence: ResetAs<LayerSequenceElement>(e); break;
    default: break;
  }
}

// The list works as a stack, so the record freed last is the first to be reused.
void PushElement(ElementPoolState& pool, LayerElement* e) {
  e->m_pPrev = nullptr;
  e->m_pNext = pool.first;
  if (pool.first) pool.first->m_pPrev = e;
  pool.first = e;
  ++pool.freeCount;
}

void FillElementPool(int32_t type, int32_t count) {
  for (int32_t k = 0; k < count; ++k) PushElement(g_elementPools[type], NewElement(type));
}

void PushLayer(CLayer* l) {
  l->m_pPrev = nullptr;
  l->m_pNext = g_freeLayers;
  if (g_freeLayers) g_freeLayers->m_pPrev = l;
  g_freeLayers = l;
  ++g_freeLayerCount;
}

// Runs after CLayer::Free, which releases the name, effect info, elements and collector handle.
// Here those pointers are simply cleared, so calling this alone would lose what they own.
void ResetLayerFields(CLayer* l) {
  l->m_id = -1;
  l->m_depth = 0;
  l->m_x = l->m_y = l->m_hspeed = l->m_vspeed = 0;
  l->m_visible = true;
  l->m_beingDestroyed = false;
  l->m_dynamic = false;
  l->m_pName = nullptr;
  // The old values are destroyed before the slots are given new ones, so a reused layer starts
  // with no scripts and no effect.
  RValue_Destroy(&l->m_beginScript);
  RValue_Destroy(&l->m_endScript);
  RValue_Destroy(&l->m_effect);
  RValue_SetReal(&l->m_beginScript, -1);
  RValue_SetReal(&l->m_endScript, -1);
  RValue_SetUndefined(&l->m_effect);
  l->m_effectsEnabled = l->m_effectsEnabledRequested = true;
  l->m_pEffectInfo = nullptr;
  l->m_shader = -1;
  l->m_effectParticleSystem = -1;
  l->m_pFirstElement = l->m_pLastElement = nullptr;
  l->m_elementCount = 0;
  l->m_pNext = l->m_pPrev = nullptr;
}

// ---------------------------------------------------------------- Lists.

// The two intrusive lists: a layer's elements and a room's layers.
template <class Owner, class Node, Node* Owner::*First, Node* Owner::*Last, int32_t Owner::*Count>
struct ListOps {
  // The node must be on this owner's list: the count drops without a check. A missing neighbour
  // means the node was at an end, and the owner's first or last pointer moves instead.
  static void Unlink(Owner* o, Node* n) {
    if (n->m_pPrev) n->m_pPrev->m_pNext = n->m_pNext;
    else o->*First = n->m_pNext;
    if (n->m_pNext) n->m_pNext->m_pPrev = n->m_pPrev;
    else o->*Last = n->m_pPrev;
    // A loop that unlinks as it goes must read the next node beforehand, as the links are gone
    // afterwards.
    n->m_pNext = n->m_pPrev = nullptr;
    --(o->*Count);
  }
  // Links `n` after `after` (first when null).
  static void LinkAfter(Owner* o, Node* after, Node* n) {
    // With A, B on the list, linking X after A gives A, X, B, and linking it after null gives X,
    // A, B. Old links of the node are overwritten, so it must be off its former list.
    n->m_pPrev = after;
    n->m_pNext = after ? after->m_pNext : o->*First;
    if (n->m_pNext) n->m_pNext->m_pPrev = n;
    else o->*Last = n;
    if (after) after->m_pNext = n;
    else o->*First = n;
    ++(o->*Count);
  }
};
using ElementList = ListOps<CLayer, LayerElement, &CLayer::m_pFirstElement, &CLayer::m_pLastElement, &CLayer::m_elementCount>;
using LayerList = ListOps<CLayerRoom, CLayer, &CLayerRoom::m_pFirst, &CLayerRoom::m_pLast, &CLayerRoom::m_count>;

void UnlinkElement(CLayer* layer, LayerElement* e) { ElementList::Unlink(layer, e); }
void LinkElementAfter(CLayer* layer, LayerElement* after, LayerElement* e) { ElementList::LinkAfter(layer, after, e); }
void LinkElementBefore(CLayer* layer, LayerElement* before, LayerElement* e) {
  // A null `before` means the end of the list. If `before` is the first element its previous link
  // is null, and the new one becomes the first.
  LinkElementAfter(layer, before ? before->m_pPrev : layer->m_pLastElement, e);
}
void UnlinkLayer(CLayerRoom* room, CLayer* l) { LayerList::Unlink(room, l); }
void LinkLayerAfter(CLayerRoom* room, CLayer* after, CLayer* l) { LayerList::LinkAfter(room, after, l); }

bool IsActiveInstanceElement(const LayerElement* e) {
  if (e->m_type != kLayerElementInstance) return false;
  const CInstance* i = static_cast<const LayerInstanceElement*>(e)->m_pInstance;
  // An element that is not bound to an instance yet does not count as active here, unlike in
  // IsListedActive below.
  return i && !Deactivated(i);
}

bool IsListedActive(const LayerElement* e) {
  if (e->m_type != kLayerElementInstance) return false;
  const CInstance* i = static_cast<const LayerInstanceElement*>(e)->m_pInstance;
  // Unbound elements count as active for merging, so they stay in the leading run.
  return !i || !InDeactivatedList(i);
}

bool IsListedDeactivated(const LayerElement* e) {
  if (e->m_type != kLayerElementInstance) return false;
  const CInstance* i = static_cast<const LayerInstanceElement*>(e)->m_pInstance;
  return i && InDeactivatedList(i);
}

// The room remembers the last element found by id. It has to be dropped before the record goes
// back to the pool, or a later lookup could compare against a recycled element.
void ForgetFound(CLayerRoom* room, const LayerElement* e) {
  if (room->m_pLastFound == e) room->m_pLastFound = nullptr;
}

// An element's run-time side goes: the instance leaves the layer, a sequence its list and its
// instance.
void ReleaseRuntime(CLayerRoom* room, LayerElement* e, bool destroyDriven) {
  if (e->m_type == kLayerElementInstance) {
    // Goes through the live check because the instance may have been freed while its element
    // remained; its fields are then left untouched.
    if (CInstance* i = LiveInstance(static_cast<LayerInstanceElement*>(e))) {
      g_fields.setLayerManaged(i, false);
      g_fields.setLayer(i, -1);
    }
  } else if (e->m_type == kLayerElementSequence) {
    std::vector<int32_t>& list = room->m_sequenceElements;
    for (size_t k = 0; k < list.size(); ++k)
      if (list[k] == e->m_id) {
        // The last id fills the gap, so the order of the list is not kept: removing 5 from 5, 7, 9
        // leaves 9, 7.
        list[k] = list.back();
        list.pop_back();
        break;
      }
    if (g_sequenceHooks) g_sequenceHooks->stop(room, static_cast<LayerSequenceElement*>(e), destroyDriven);
  }
}

LayerInstanceElement* InstanceElementOf(CLayerRoom* room, int32_t instanceId) {
  LayerInstanceElement** found = room->m_instanceMap.FindValue(instanceId);
  return found ? *found : nullptr;
}

}  // namespace

// ---------------------------------------------------------------- Effect info.

void LayerEffectInfo_Free(LayerEffectInfo* info) {
  if (!info) return;
  for (int32_t p = 0; p < info->paramCount; ++p) {
    LayerEffectParam& param = info->params[p];
    delete[] param.name;
    // Type 4 holds an array of separately owned strings, which are deleted before the array
    // itself.
    if (param.type == 4)
      for (int32_t v = 0; v < param.count; ++v) delete[] static_cast<char**>(param.values)[v];
    // The value array is allocated with calloc in LayerEffectInfo_Copy, hence free here, while
    // names and strings use delete[].
    std::free(param.values);
  }
  delete[] info->params;
  delete[] info->typeName;
  delete info;
}

void LayerEffectInfo_Copy(LayerEffectInfo* destination, const LayerEffectInfo* source) {
  // Meant for a freshly made destination, because the pointers in it are overwritten without being
  // released.
  if (!destination || !source) return;
  destination->typeName = CopyText(source->typeName);
  destination->affectsSingleLayer = source->affectsSingleLayer;
  destination->paramCount = source->paramCount;
  destination->params = source->paramCount > 0 ? new LayerEffectParam[size_t(source->paramCount)] : nullptr;
  for (int32_t p = 0; p < source->paramCount; ++p) {
    const LayerEffectParam& from = source->params[p];
    LayerEffectParam& to = destination->params[p];
    to.name = CopyText(from.name);
    to.type = from.type;
    to.count = from.count;
    // A parameter with nothing to copy keeps the default value pointer of the new record.
    if (from.count <= 0 || !from.values) continue;
    // Type 3 takes one byte per value, type 4 a pointer, and other types four bytes. Four values
    // of type 3 thus need 4 bytes, and four of type 4 need 32 where pointers have eight.
    const size_t width = from.type == 3 ? 1 : from.type == 4 ? sizeof(char*) : 4;
    to.values = std::calloc(size_t(from.count), width);
    if (from.type == 4) {
      // Strings are duplicated one by one, so source and copy can be freed independently.
      for (int32_t v = 0; v < from.count; ++v)
        static_cast<char**>(to.values)[v] = CopyText(static_cast<char* const*>(from.values)[v]);
    } else {
      std::memcpy(to.values, from.values, size_t(from.count) * width);
    }
  }
}

// ---------------------------------------------------------------- Records.

CLayer::CLayer() {
  // -1 stands for no script, which HasBeginScript and HasEndScript rely on.
  RValue_SetReal(&m_beginScript, -1);
  RValue_SetReal(&m_endScript, -1);
  RValue_SetUndefined(&m_effect);
}

// With `deleteRecord` false the record survives for the pool, and its three value slots are left
// for ResetLayerFields to destroy.
void CLayer::Free(CLayer* layer, bool deleteRecord) {
  if (!layer) return;
  FreeText(layer->m_pName);
  layer->m_pName = nullptr;
  LayerEffectInfo_Free(layer->m_pEffectInfo);
  layer->m_pEffectInfo = nullptr;
  Layer_DropProxy(layer);
  // Elements still linked here are deleted outright and not returned to their pools, and the
  // room's maps are not told. Callers that free a layer from a room therefore empty it first.
  for (LayerElement* e = layer->m_pFirstElement; e;) {
    LayerElement* next = e->m_pNext;
    ResetElement(e);
    delete e;
    e = next;
  }
  layer->m_pFirstElement = layer->m_pLastElement = nullptr;
  layer->m_elementCount = 0;
  if (deleteRecord) {
    RValue_Destroy(&layer->m_beginScript);
    RValue_Destroy(&layer->m_endScript);
    RValue_Destroy(&layer->m_effect);
    delete layer;
  }
}

CLayerRoom::CLayerRoom() { InitMaps(); }
CLayerRoom::~CLayerRoom() { LayerManager_CleanRoomLayers(this); }

void CLayerRoom::InitMaps() {
  m_layerMap.Init(128);
  m_elementMap.Init(128);
  m_instanceMap.Init(128);
}

void LayerManager_SetInstanceHooks(const LayerInstanceHooks* hooks) { g_hooks = hooks; }
void LayerManager_SetInstanceFields(const LayerInstanceFields& fields) { g_fields = fields; }
const LayerInstanceFields& LayerManager_InstanceFields() { return g_fields; }
const LayerInstanceHooks* LayerManager_InstanceHooks() { return g_hooks; }
void LayerManager_SetSequenceHooks(const LayerSequenceHooks* hooks) { g_sequenceHooks = hooks; }
void LayerManager_SetInUse(bool inUse) { g_inUse = inUse; }
bool LayerManager_InUse() { return g_inUse; }

void LayerManager_SetGameData(const uint8_t* data, size_t size) {
  g_data = data;
  g_dataSize = size;
}

bool LayerManager_InGameData(const void* pointer) {
  const auto* p = static_cast<const uint8_t*>(pointer);
  // The range includes its first byte and excludes the one after its last. With no game data set,
  // the answer is false and the pointer counts as owned.
  return g_data && p >= g_data && p < g_data + g_dataSize;
}

// ---------------------------------------------------------------- Pools and counters.

void LayerManager_InitPools() {
  if (g_poolsReady) return;
  g_poolsReady = true;
  // Starts at 1 because type 0 has no records.
  for (int32_t t = 1; t < kElementTypes; ++t) {
    g_elementPools[t].refill = g_elementPools[t].initial = kInitialSizes[t];
    FillElementPool(t, kInitialSizes[t]);
  }
  for (int32_t k = 0; k < kInitialLayers; ++k) PushLayer(new CLayer());
  g_layerRefill = kInitialLayers;
}

CLayer* LayerPool_AllocLayer() {
  LayerManager_InitPools();
  // The first 32 layers come from the initial fill. When they run out 32 more are made, then 64,
  // then 128, as the refill doubles after each use.
  if (!g_freeLayers) {
    for (int32_t k = 0; k < g_layerRefill; ++k) PushLayer(new CLayer());
    g_layerRefill *= 2;
  }
  CLayer* l = g_freeLayers;
  g_freeLayers = l->m_pNext;
  if (g_freeLayers) g_freeLayers->m_pPrev = nullptr;
  // The previous link is null already, since the record was the head of the free list.
  l->m_pNext = nullptr;
  --g_freeLayerCount;
  return l;
}

// The order matters: owned memory is released first, then the fields are set to defaults, and then
// the record joins the free list, which sets its links anew.
void LayerPool_FreeLayer(CLayer* layer) {
  if (!layer) return;
  CLayer::Free(layer, false);
  ResetLayerFields(layer);
  PushLayer(layer);
}

LayerElement* ElementPool_Alloc(int32_t type) {
  // Types outside 1 to 8 give null.
  if (type < 1 || type >= kElementTypes) return nullptr;
  LayerManager_InitPools();
  ElementPoolState& pool = g_elementPools[type];
  if (!pool.first) {
    // Refills by the current size and then doubles it: a pool that starts with 256 records grows
    // by 256 and next by 512.
    FillElementPool(type, pool.refill);
    pool.refill *= 2;
  }
  LayerElement* e = pool.first;
  pool.first = e->m_pNext;
  if (pool.first) pool.first->m_pPrev = nullptr;
  e->m_pNext = nullptr;
  --pool.freeCount;
  // The record holds defaults, either from its constructor or from the reset on its last return.
  // The caller still has to give it an id and link it.
  return e;
}

// The element must already be off its layer and out of the room's maps, because neither is looked
// at here.
void ElementPool_Free(LayerElement* element) {
  if (!element || element->m_type < 1 || element->m_type >= kElementTypes) return;
  ResetElement(element);
  PushElement(g_elementPools[element->m_type], element);
}

LayerParticleSystemElement* LayerManager_AllocParticleElement() {
  return static_cast<LayerParticleSystemElement*>(ElementPool_Alloc(kLayerElementParticleSystem));
}
LayerSequenceElement* LayerManager_AllocSequenceElement() {
  return static_cast<LayerSequenceElement*>(ElementPool_Alloc(kLayerElementSequence));
}

int32_t ElementPool_FreeCount(int32_t type) {
  return type >= 1 && type < kElementTypes ? g_elementPools[type].freeCount : 0;
}
int32_t ElementPool_RefillSize(int32_t type) {
  return type >= 1 && type < kElementTypes ? g_elementPools[type].refill : 0;
}

// Returns the current value and then advances, so the first id after a reset is 0 and
// LayerManager_PeekElementId shows the next one to be given.
int32_t LayerManager_NextElementId() { return g_nextElementId++; }
int32_t LayerManager_PeekElementId() { return g_nextElementId; }
void LayerManager_SetNextElementId(int32_t id) { g_nextElementId = id; }

int32_t LayerManager_NewLayerId() {
  // Takes the larger of the last id and the floor, plus one. With a last id of 3 and a floor of 10
  // the next ids are 11 and 12.
  g_lastLayerId = (g_lastLayerId > g_layerIdFloor ? g_lastLayerId : g_layerIdFloor) + 1;
  return g_lastLayerId;
}

// This may also lower the floor. Ids already given out are not repeated by that, since the last id
// counts as well.
void Layer_SetIdFloor(int32_t value) { g_layerIdFloor = value; }
void LayerManager_RaiseDataLayerId(int32_t id) {
  if (id > g_layerIdFloor) g_layerIdFloor = id;
}

// Resets the counters, queue and target room. Pools, hooks, accessors and the resolver stay as
// they are.
void LayerManager_ResetForTests() {
  g_lastLayerId = g_layerIdFloor = g_nextElementId = 0;
  g_depthQueue.clear();
  g_depthQueued.clear();
  g_targetRoom = -1;
}

// ---------------------------------------------------------------- Lookups.

CLayer* LayerManager_GetLayer(CLayerRoom* room, int32_t id) {
  if (!room) return nullptr;
  CLayer** found = room->m_layerMap.FindValue(id);
  return found ? *found : nullptr;
}

// Letter case is ignored, and among equal names the one nearest the start of the depth-sorted list
// wins. Layers without a name are passed over.
CLayer* LayerManager_FindLayerByName(CLayerRoom* room, const char* name) {
  if (!room || !name) return nullptr;
  for (CLayer* l = room->m_pFirst; l; l = l->m_pNext)
    if (l->m_pName && strcasecmp(l->m_pName, name) == 0) return l;
  return nullptr;
}

CLayer* LayerManager_FindLayerAtDepth(CLayerRoom* room, int32_t depth, bool dynamicOnly) {
  if (!room) return nullptr;
  // The list runs from small to large depth, so the search ends at the first deeper layer.
  for (CLayer* l = room->m_pFirst; l && l->m_depth <= depth; l = l->m_pNext)
    if (l->m_depth == depth && (!dynamicOnly || l->m_dynamic)) return l;
  return nullptr;
}

LayerElement* LayerManager_GetElement(CLayerRoom* room, int32_t id, CLayer** outLayer) {
  if (!room) return nullptr;
  LayerElement* e = room->m_pLastFound;
  // Repeated access to one element skips the map. This holds up because code that removes an
  // element also clears the remembered pointer.
  if (!e || e->m_id != id) {
    LayerElement** found = room->m_elementMap.FindValue(id);
    if (!found) return nullptr;
    e = *found;
    room->m_pLastFound = e;
  }
  if (outLayer) *outLayer = e->m_pLayer;
  return e;
}

int32_t LayerManager_GetInstanceLayerId(CLayerRoom* room, int32_t instanceId) {
  if (!room) return -1;
  LayerInstanceElement* e = InstanceElementOf(room, instanceId);
  // Gives -1 both for an unknown instance and for an element that is not on a layer.
  return e && e->m_pLayer ? e->m_pLayer->m_id : -1;
}

LayerInstanceElement* LayerManager_GetInstanceElement(CLayerRoom* room, int32_t instanceId) {
  return room ? InstanceElementOf(room, instanceId) : nullptr;
}

// ---------------------------------------------------------------- Layers and elements.

void LayerManager_LinkLayer(CLayerRoom* room, CLayer* layer) {
  if (!room || !layer) return;
  // Searches from the back past deeper layers, so a new layer lands behind those of equal depth.
  // Adding 100 to 0, 100, 200 puts it between the old 100 and 200.
  CLayer* after = room->m_pLast;
  while (after && after->m_depth > layer->m_depth) after = after->m_pPrev;
  LinkLayerAfter(room, after, layer);
  // The map is keyed by the id the layer has now, so the id must be set before linking.
  room->m_layerMap.Insert(layer->m_id, layer);
}

CLayer* LayerManager_AddLayer(CLayerRoom* room, int32_t depth, const char* name) {
  CLayer* l = LayerPool_AllocLayer();
  l->m_id = LayerManager_NewLayerId();
  l->m_depth = depth;
  l->m_pName = CopyText(name);
  LayerManager_LinkLayer(room, l);
  return l;
}

CLayer* LayerManager_AddDynamicLayer(CLayerRoom* room, int32_t depth) {
  // Dynamic layers have no name. They are made on demand for a depth and destroyed again when
  // removing an instance leaves them empty.
  CLayer* l = LayerManager_AddLayer(room, depth, nullptr);
  l->m_dynamic = true;
  return l;
}

// Keeps the order of the runs: an active instance goes to the very front, other elements go right
// behind the leading active instances, and `atEnd` serves deactivated instances and copies in
// source order.
void LayerManager_InsertElement(CLayerRoom* room, CLayer* layer, LayerElement* element, bool atEnd) {
  if (!room || !layer || !element) return;
  if (atEnd) {
    LinkElementAfter(layer, layer->m_pLastElement, element);
  } else if (element->m_type == kLayerElementInstance) {
    LinkElementAfter(layer, nullptr, element);
  } else {
    LayerElement* after = nullptr;
    // Stops at the first element that is not an active instance, leaving `after` on the last one
    // before it, or null when there is none.
    for (LayerElement* e = layer->m_pFirstElement; e && IsActiveInstanceElement(e); e = e->m_pNext) after = e;
    LinkElementAfter(layer, after, element);
  }
  element->m_pLayer = layer;
  // Id and instance id are used as keys here, so both must be final before an element is inserted.
  room->m_elementMap.Insert(element->m_id, element);
  if (element->m_type == kLayerElementInstance) {
    auto* ie = static_cast<LayerInstanceElement*>(element);
    room->m_instanceMap.Insert(ie->m_instanceId, ie);
  }
}

int32_t LayerManager_AddNewElement(CLayerRoom* room, CLayer* layer, LayerElement* element, bool initialise) {
  if (!room || !layer || !element) return -1;
  // The id comes before the insertion because the element map is keyed by it.
  element->m_id = LayerManager_NextElementId();
  LayerManager_InsertElement(room, layer, element, false);
  if (initialise) LayerManager_InitNewElement(room, layer, element);
  return element->m_id;
}

int32_t LayerManager_AddNewElementAtDepth(CLayerRoom* room, int32_t depth, LayerElement* element, bool initialise,
                                          bool dynamicOnly) {
  if (!room || !element) return -1;
  CLayer* layer = LayerManager_FindLayerAtDepth(room, depth, dynamicOnly);
  if (!layer) {
    // A depth without a layer is an error unless dynamic layers are asked for. On -1 the element
    // has not been linked and still belongs to the caller.
    if (!dynamicOnly) return -1;
    layer = LayerManager_AddDynamicLayer(room, depth);
  }
  return LayerManager_AddNewElement(room, layer, element, initialise);
}

void LayerManager_AddInstance(CLayerRoom* room, CInstance* instance) {
  // An instance already managed by a layer is left where it is, so repeated calls do no harm.
  if (!g_inUse || !room || !instance || OnLayer(instance)) return;
  // The layer named by the instance is preferred. If there is none, or this room does not have it,
  // a dynamic layer at the instance's depth is found or made.
  CLayer* layer = g_fields.layer(instance) != -1 ? LayerManager_GetLayer(room, g_fields.layer(instance)) : nullptr;
  if (!layer) {
    // Layer depths are whole numbers, so 12.7 becomes 12 and -0.5 becomes 0.
    const auto d = static_cast<int32_t>(g_fields.depth(instance));  // toward zero
    layer = LayerManager_FindLayerAtDepth(room, d, true);
    if (!layer) layer = LayerManager_AddDynamicLayer(room, d);
  }
  LayerManager_AddInstanceToLayer(room, layer, instance);
}

void LayerManager_AddInstanceToLayer(CLayerRoom* room, CLayer* layer, CInstance* instance) {
  if (!room || !layer || !instance || OnLayer(instance)) return;
  // There are three cases: an element already bound to an instance is refused with a message, an
  // unbound one waiting for this id is reused, and otherwise a new element is made.
  LayerInstanceElement* e = InstanceElementOf(room, g_fields.id(instance));
  const bool reused = e != nullptr;
  if (e && e->m_pInstance) {
    OutputConsole_Printf("Attempting to add instance %d multiple times to a layer\n", g_fields.id(instance));
    return;
  }
  if (!e) {
    e = static_cast<LayerInstanceElement*>(ElementPool_Alloc(kLayerElementInstance));
    e->m_id = LayerManager_NextElementId();
    e->m_instanceId = g_fields.id(instance);
  }
  // Bound before the insertion so that the element stands as an active instance as soon as it is
  // on the layer.
  e->m_pInstance = instance;
  g_fields.setLayerManaged(instance, true);
  e->m_initialised = true;
  if (!reused) {
    g_fields.setLayer(instance, layer->m_id);
    // The instance takes over the layer's depth, which keeps a later depth update from seeing a
    // difference and moving it away.
    g_fields.setDepth(instance, static_cast<float>(layer->m_depth));
    LayerManager_InsertElement(room, layer, e, InDeactivatedList(instance));
    return;
  }
  // The element already stands on its own layer; the instance follows it there.
  CLayer* home = e->m_pLayer;
  g_fields.setLayer(instance, home->m_id);
  g_fields.setDepth(instance, static_cast<float>(home->m_depth));
  if (InDeactivatedList(instance)) {
    // The element may stand among the active ones from before the binding; a deactivated instance
    // belongs in the last run.
    UnlinkElement(home, e);
    LinkElementAfter(home, home->m_pLastElement, e);
  }
}

void LayerManager_AddRecordInstance(CLayerRoom* room, CInstance* instance) {
  if (!g_inUse || !room || !instance) return;
  LayerInstanceElement* e = InstanceElementOf(room, g_fields.id(instance));
  // A waiting element decides the layer, ahead of the layer or depth that the instance itself
  // carries.
  if (e && e->m_pLayer) LayerManager_AddInstanceToLayer(room, e->m_pLayer, instance);
  else LayerManager_AddInstance(room, instance);
}

void LayerManager_InitNewElement(CLayerRoom* room, CLayer* layer, LayerElement* element) {
  // The flag makes a second call harmless and lets room set-up run over elements that are
  // initialised already.
  if (!room || !layer || !element || element->m_initialised) return;
  switch (element->m_type) {
    case kLayerElementInstance: {
      auto* ie = static_cast<LayerInstanceElement*>(element);
      CInstance* i = FindInstance(ie->m_instanceId);
      // The element stays uninitialised when its instance does not exist yet, so a later call can
      // still bind it.
      if (!i) return;
      if (OnLayer(i) && g_fields.layer(i) != -1) {
        if (CLayer* old = LayerManager_GetLayer(room, g_fields.layer(i))) {
          // The instance may still be bound to an older element on the layer it names. That
          // element is removed so that two elements do not refer to one instance; the search
          // leaves out the element being initialised.
          for (LayerElement* e = old->m_pFirstElement; e; e = e->m_pNext) {
            if (e == element || e->m_type != kLayerElementInstance ||
                static_cast<LayerInstanceElement*>(e)->m_pInstance != i)
              continue;
            UnlinkElement(old, e);
            room->m_elementMap.Remove(e->m_id);
            ForgetFound(room, e);
            ElementPool_Free(e);
            break;
          }
        }
      }
      ie->m_pInstance = i;
      g_fields.setLayerManaged(i, true);
      g_fields.setLayer(i, layer->m_id);
      break;
    }
    case kLayerElementSequence:
      // If the sequence does not start, the element is neither listed nor marked, and initialising
      // can be tried again.
      if (!g_sequenceHooks || !g_sequenceHooks->start(room, static_cast<LayerSequenceElement*>(element))) {
        OutputConsole_Printf("Couldn't create new sequence instance for layer element\n");
        return;
      }
      room->m_sequenceElements.push_back(element->m_id);
      break;
    case kLayerElementParticleSystem:
      // The flag is set ahead of the call, so the element already counts as initialised while its
      // particle system is set up.
      element->m_initialised = true;
      ParticleSystem_InitElement(static_cast<LayerParticleSystemElement*>(element));
      return;
    default:
      if (element->m_type < 1 || element->m_type > 8) return;
      break;
  }
  element->m_initialised = true;
}

void LayerManager_ShutdownElement(CLayerRoom* room, LayerElement* element) {
  // Undoes the run-time binding but leaves the element linked and mapped, ready for
  // LayerManager_InitNewElement to bind it again.
  if (!room || !element || !element->m_initialised) return;
  if (element->m_type == kLayerElementInstance) {
    auto* ie = static_cast<LayerInstanceElement*>(element);
    if (CInstance* i = FindInstance(ie->m_instanceId)) {
      g_fields.setLayerManaged(i, false);
      g_fields.setLayer(i, -1);
    }
    ie->m_pInstance = nullptr;
  } else if (element->m_type == kLayerElementSequence) {
    // Takes the sequence off the room's list and stops it, without asking for the instances it
    // drives to be destroyed.
    ReleaseRuntime(room, element, false);
    static_cast<LayerSequenceElement*>(element)->m_instance = -1;
  }
  element->m_initialised = false;
}

// Works in three passes: elements are bound, then instances without a layer are placed, and then
// deactivated instances are moved to the end. The last pass needs the bindings made by the first
// two.
void LayerManager_InitRoomLayers(CLayerRoom* room) {
  if (!g_inUse || !room) return;
  for (CLayer* l = room->m_pFirst; l; l = l->m_pNext)
    for (LayerElement* e = l->m_pFirstElement; e;) {
      LayerElement* next = e->m_pNext;  // binding may drop an older element of the instance
      LayerManager_InitNewElement(room, l, e);
      e = next;
    }
  if (g_hooks && g_hooks->forEachInstance)
    g_hooks->forEachInstance(
        [](CInstance* i, void* r) {
          // The lambda captures nothing, so the room travels through the untyped second argument.
          if (!OnLayer(i)) LayerManager_AddInstance(static_cast<CLayerRoom*>(r), i);
        },
        room);
  for (CLayer* l = room->m_pFirst; l; l = l->m_pNext) {
    // Walked from the last: each deactivated instance's element goes to the end, order kept.
    LayerElement* stop = l->m_pLastElement;
    // Collected first and moved afterwards, because moving an element changes the links that the
    // walk follows.
    std::vector<LayerElement*> moved;
    for (LayerElement* e = stop; e; e = e->m_pPrev)
      if (e->m_type == kLayerElementInstance) {
        const CInstance* i = static_cast<LayerInstanceElement*>(e)->m_pInstance;
        if (i && Deactivated(i)) moved.push_back(e);
      }
    // The list was gathered from the back and is read backwards here. With A and C deactivated in
    // A, B, C, the vector is C, A, and appending A and then C gives B, A, C.
    for (auto it = moved.rbegin(); it != moved.rend(); ++it) {
      UnlinkElement(l, *it);
      LinkElementAfter(l, l->m_pLastElement, *it);
    }
  }
}

// Elements are not unlinked during this walk, so following the next link directly is sound.
void LayerManager_ShutdownRoomLayers(CLayerRoom* room) {
  if (!room) return;
  for (CLayer* l = room->m_pFirst; l; l = l->m_pNext)
    for (LayerElement* e = l->m_pFirstElement; e; e = e->m_pNext) LayerManager_ShutdownElement(room, e);
}

void LayerManager_UpdateInstanceDepth(CLayerRoom* room, CInstance* instance) {
  if (!room || !instance || !OnLayer(instance)) return;
  CLayer* layer = LayerManager_GetLayer(room, g_fields.layer(instance));
  if (!layer) return;
  const auto d = static_cast<int32_t>(g_fields.depth(instance));
  // Compared as whole numbers: moving from 40 to 40.7 stays on the layer at 40.
  if (d == layer->m_depth) return;
  const float diff = g_fields.depth(instance) - static_cast<float>(layer->m_depth);
  // A dynamic layer holding a single element can move as a whole when the change is under 20,
  // which saves remaking it. From 100 to 110 the layer moves; from 100 to 130 the instance leaves
  // it.
  if (std::fabs(static_cast<double>(diff)) < 20.0 && layer->m_dynamic && layer->m_elementCount == 1) {
    if (layer->m_pFirstElement == InstanceElementOf(room, g_fields.id(instance)))
      LayerManager_ChangeLayerDepth(room, layer, d, true);
    return;
  }
  // This may destroy a dynamic layer that becomes empty, so `layer` must not be used after it.
  LayerManager_RemoveInstanceFromLayer(room, layer, instance);
  // With no layer named, LayerManager_AddInstance chooses one by depth.
  g_fields.setLayer(instance, -1);
  LayerManager_AddInstance(room, instance);
}

namespace {

// Moves every element of `from` into the dynamic layer `to`, keeping the three runs.
void MergeInto(CLayerRoom* room, CLayer* from, CLayer* to) {
  // For example, `from` with a1, s, d1 and `to` with a2, t, d2 become a1, a2, s, t, d1, d2, where
  // a is an active instance and d a deactivated one.
  std::vector<LayerElement*> lead, middle, trail;
  LayerElement* e = from->m_pFirstElement;
  for (; e && e->m_type == kLayerElementInstance && IsListedActive(e); e = e->m_pNext) lead.push_back(e);
  for (; e; e = e->m_pNext) middle.push_back(e);
  // Taken from the back, so a deactivated instance that stands among other elements stays in the
  // middle run. Inserting at the beginning keeps the order of the trailing ones.
  while (!middle.empty() && IsListedDeactivated(middle.back())) {
    trail.insert(trail.begin(), middle.back());
    middle.pop_back();
  }
  // The source list is emptied by hand before the layer is freed; CLayer::Free would otherwise
  // delete the elements that now belong to `to`.
  from->m_pFirstElement = from->m_pLastElement = nullptr;
  from->m_elementCount = 0;
  // The room's element and instance maps need no change, as ids and addresses stay the same. What
  // changes is the layer pointer and the layer id held by a bound instance.
  auto take = [&](LayerElement* x) {
    x->m_pNext = x->m_pPrev = nullptr;
    x->m_pLayer = to;
    if (x->m_type == kLayerElementInstance)
      if (CInstance* i = static_cast<LayerInstanceElement*>(x)->m_pInstance) g_fields.setLayer(i, to->m_id);
  };
  // The leading run goes to the front of the target, with `at` following the last element linked
  // so that order is kept.
  LayerElement* at = nullptr;
  for (LayerElement* x : lead) {
    take(x);
    LinkElementAfter(to, at, x);
    at = x;
  }
  // Moves past the target's own active instances, so the middle run starts behind both leading
  // runs.
  for (LayerElement* y = at ? at->m_pNext : to->m_pFirstElement; y && y->m_type == kLayerElementInstance && IsListedActive(y);
       y = y->m_pNext)
    at = y;
  for (LayerElement* x : middle) {
    take(x);
    LinkElementAfter(to, at, x);
    at = x;
  }
  // Looked up after the middle run is in, to find where the target's deactivated instances begin.
  // Null means there are none, and the trailing run is appended.
  LayerElement* firstDeactivated = nullptr;
  for (LayerElement* y = to->m_pFirstElement; y; y = y->m_pNext)
    if (IsListedDeactivated(y)) {
      firstDeactivated = y;
      break;
    }
  for (LayerElement* x : trail) {
    take(x);
    LinkElementBefore(to, firstDeactivated, x);
  }
  UnlinkLayer(room, from);
  room->m_layerMap.Remove(from->m_id);
  // The record returns to the pool, so pointers to `from` held by callers are no longer valid for
  // that layer.
  LayerPool_FreeLayer(from);
}

}  // namespace

// A merge frees `layer`, so callers that pass `mergeDynamic` must not use the pointer afterwards.
// The layer map is unaffected by a plain move because the id stays.
void LayerManager_ChangeLayerDepth(CLayerRoom* room, CLayer* layer, int32_t depth, bool mergeDynamic) {
  if (!room || !layer || layer->m_depth == depth) return;
  const bool smaller = depth < layer->m_depth;
  layer->m_depth = depth;
  const bool merge = layer->m_dynamic && mergeDynamic;
  if (smaller) {
    CLayer* p = layer->m_pPrev;
    // Moving to a smaller depth puts the layer ahead of those with the same depth: in 0, 50, 50,
    // 100 the last one set to 50 lands right behind 0. A dynamic layer met at exactly that depth
    // takes the elements instead.
    for (; p && p->m_depth >= depth; p = p->m_pPrev)
      if (merge && p->m_depth == depth && p->m_dynamic) return MergeInto(room, layer, p);
    // No other layer was passed, so the new number alone is enough.
    if (layer->m_pPrev == p) return;
    UnlinkLayer(room, layer);
    LinkLayerAfter(room, p, layer);
  } else {
    CLayer* n = layer->m_pNext;
    // Moving to a larger depth goes behind equal layers: in 0, 50, 50, 100 the first one set to 50
    // ends up just before 100.
    for (; n && n->m_depth <= depth; n = n->m_pNext)
      if (merge && n->m_depth == depth && n->m_dynamic) return MergeInto(room, layer, n);
    if (layer->m_pNext == n) return;
    UnlinkLayer(room, layer);
    // `n` is the first deeper layer. When there is none the layer becomes the last.
    LinkLayerAfter(room, n ? n->m_pPrev : room->m_pLast, layer);
  }
}

void LayerManager_CleanRoomLayers(CLayerRoom* room) {
  if (!room) return;
  // Restarts from the first layer each time, because a layer is gone after its turn. Instances are
  // released from their layers but not destroyed.
  while (CLayer* l = room->m_pFirst) {
    while (LayerElement* e = l->m_pFirstElement) LayerManager_RemoveElement(room, l, e, false);
    UnlinkLayer(room, l);
    LayerPool_FreeLayer(l);
  }
  // The maps are set up again after the elements have been removed through them, and the room can
  // then be filled anew.
  room->InitMaps();
  room->m_pLastFound = nullptr;
  room->m_sequenceElements.clear();
  room->m_effectLayers.clear();
}

void LayerManager_DeleteElement(CLayerRoom* room, int32_t id, bool destroyEmptyDynamic, bool destroyInstance) {
  CLayer* layer = nullptr;
  // The layer is fetched along with the element, since the element's own pointer to it is wiped by
  // the removal.
  LayerElement* e = LayerManager_GetElement(room, id, &layer);
  if (!e) return;
  LayerManager_RemoveElement(room, layer, e, destroyInstance);
  if (destroyEmptyDynamic && layer && layer->m_dynamic && layer->m_elementCount == 0)
    LayerManager_DestroyLayer(room, layer->m_id);
}

// Lookups are cut off first, then the run-time side is released, then the record is unlinked and
// recycled. Event code that runs at the end thus finds no trace of the element.
void LayerManager_RemoveElement(CLayerRoom* room, CLayer* layer, LayerElement* element, bool destroyInstance) {
  if (!room || !layer || !element) return;
  room->m_elementMap.Remove(element->m_id);
  ForgetFound(room, element);
  ReleaseRuntime(room, element, destroyInstance);
  // Looked up now because the element's instance id is lost when the record is reset.
  CInstance* doomed = nullptr;
  if (element->m_type == kLayerElementInstance) {
    auto* ie = static_cast<LayerInstanceElement*>(element);
    LayerInstanceElement** mapped = room->m_instanceMap.FindValue(ie->m_instanceId);
    // The entry is removed just when it leads to this element; another element may have taken over
    // the same instance id.
    if (mapped && *mapped == ie) room->m_instanceMap.Remove(ie->m_instanceId);
    if (destroyInstance && ie->m_instanceId != -14) doomed = FindInstance(ie->m_instanceId);
  }
  UnlinkElement(layer, element);
  ElementPool_Free(element);
  // Last: the Destroy event may come back into the layers.
  if (doomed && g_hooks && g_hooks->destroy) g_hooks->destroy(doomed);
}

void LayerManager_RemoveInstance(CLayerRoom* room, CInstance* instance) {
  if (!instance || !OnLayer(instance)) return;
  if (CLayer* layer = LayerManager_GetLayer(room, g_fields.layer(instance))) {
    LayerManager_RemoveInstanceFromLayer(room, layer, instance);
    return;
  }
  // The named layer is not in this room, so there is no element to remove and the instance's own
  // marks are cleared.
  g_fields.setLayerManaged(instance, false);
  g_fields.setLayer(instance, -1);
}

void LayerManager_RemoveInstanceFromLayer(CLayerRoom* room, CLayer* layer, CInstance* instance) {
  if (!room || !layer || !instance || !OnLayer(instance)) return;
  LayerInstanceElement* e = InstanceElementOf(room, g_fields.id(instance));
  if (!e || !e->m_pLayer) return;
  // On a mismatch nothing is changed and a message is printed, as unlinking from the wrong layer
  // would corrupt that layer's ends and count.
  if (e->m_pLayer != layer) {
    OutputConsole_Printf("Layer system integrity compromised, instance %d not on layer %d\n", g_fields.id(instance),
                         layer->m_id);
    return;
  }
  room->m_elementMap.Remove(e->m_id);
  room->m_instanceMap.Remove(g_fields.id(instance));
  UnlinkElement(layer, e);
  // Must come before the element is recycled, while the remembered pointer still stands for this
  // record.
  ForgetFound(room, e);
  ElementPool_Free(e);
  g_fields.setLayerManaged(instance, false);
  g_fields.setLayer(instance, -1);
  // The layer may be gone when this method returns, so callers should not keep using the pointer.
  if (layer->m_dynamic && layer->m_elementCount == 0) LayerManager_DestroyLayer(room, layer->m_id);
}

void LayerManager_DestroyLayer(CLayerRoom* room, int32_t id) {
  CLayer* layer = LayerManager_GetLayer(room, id);
  // Removing elements can run Destroy events that ask for this same layer again; the flag turns
  // such nested calls into no-ops.
  if (!layer || layer->m_beingDestroyed) return;
  layer->m_beingDestroyed = true;
  while (LayerElement* e = layer->m_pFirstElement) LayerManager_RemoveElement(room, layer, e, true);
  // Unlinking waits until the elements are gone, so the layer can still be found while their
  // instances' events run.
  UnlinkLayer(room, layer);
  room->m_layerMap.Remove(id);
  LayerPool_FreeLayer(layer);
}

void LayerManager_ReseatInstance(CLayerRoom* room, CInstance* instance) {
  if (!g_inUse || !room || !instance || !OnLayer(instance)) return;
  CLayer* layer = LayerManager_GetLayer(room, g_fields.layer(instance));
  LayerInstanceElement* e = InstanceElementOf(room, g_fields.id(instance));
  // Requires instance, map and layer to agree; otherwise the order is left alone.
  if (!layer || !e || e->m_pLayer != layer) return;
  UnlinkElement(layer, e);
  // Puts the element in the run that fits the instance's present state: the end when deactivated,
  // the front when active. Maps and layer stay as they are.
  if (Deactivated(instance)) LinkElementAfter(layer, layer->m_pLastElement, e);
  else LinkElementAfter(layer, nullptr, e);
}

void LayerTilemap_Resize(LayerTilemapElement* tilemap, int32_t width, int32_t height) {
  if (!tilemap || (width == tilemap->m_width && height == tilemap->m_height)) return;
  // Sizes of 0 and below are raised to 1, so the new array has at least one cell.
  if (width < 2) width = 1;
  if (height < 2) height = 1;
  // The trailing parentheses fill the array with zeros, which become the cells outside the old
  // area.
  auto* cells = new uint32_t[size_t(width) * size_t(height)]();
  // The overlap of old and new is kept. Going from 3 by 2 to 2 by 4 copies two cells from each of
  // two rows and leaves rows 2 and 3 zero; offsets use each array's own width.
  const int32_t rows = height < tilemap->m_height ? height : tilemap->m_height;
  const int32_t cols = width < tilemap->m_width ? width : tilemap->m_width;
  if (tilemap->m_pCells)
    for (int32_t y = 0; y < rows; ++y)
      std::memcpy(cells + size_t(y) * size_t(width), tilemap->m_pCells + size_t(y) * size_t(tilemap->m_width),
                  size_t(cols) * sizeof(uint32_t));
  // Released after the copy, and only if the cells are not in game data. From here on the tilemap
  // owns its array.
  if (tilemap->m_pCells && !LayerManager_InGameData(tilemap->m_pCells)) delete[] tilemap->m_pCells;
  tilemap->m_pCells = cells;
  tilemap->m_width = width;
  tilemap->m_height = height;
}

namespace {

// Copies the fields as they are, so pointers are shared with the source until CopyElement replaces
// those that the element owns.
template <class T>
LayerElement* CopyAs(const LayerElement* from) {
  auto* to = static_cast<T*>(ElementPool_Alloc(from->m_type));
  *to = *static_cast<const T*>(from);
  return to;
}

LayerElement* CopyElement(const LayerElement* from) {
  LayerElement* to = nullptr;
  switch (from->m_type) {
    case kLayerElementBackground: {
      to = CopyAs<LayerBackgroundElement>(from);
      auto* bg = static_cast<LayerBackgroundElement*>(to);
      // Gives the copy its own data, since resetting either element deletes what it points to.
      if (bg->m_pBackground) bg->m_pBackground = new LayerBackgroundData(*bg->m_pBackground);
      break;
    }
    case kLayerElementInstance: to = CopyAs<LayerInstanceElement>(from); break;
    case kLayerElementOldTiles: {
      to = CopyAs<LayerOldTilesElement>(from);
      static_cast<LayerOldTilesElement*>(to)->m_pTiles = nullptr;  // blocks are rebuilt at start
      break;
    }
    case kLayerElementSprite: to = CopyAs<LayerSpriteElement>(from); break;
    case kLayerElementTilemap: {
      to = CopyAs<LayerTilemapElement>(from);
      auto* tm = static_cast<LayerTilemapElement*>(to);
      // Cells inside game data may be shared because neither element deletes them; owned cells are
      // duplicated.
      if (tm->m_pCells && !LayerManager_InGameData(tm->m_pCells)) {
        const size_t n = size_t(tm->m_width) * size_t(tm->m_height);
        auto* cells = new uint32_t[n];
        std::memcpy(cells, tm->m_pCells, n * sizeof(uint32_t));
        tm->m_pCells = cells;
      }
      break;
    }
    case kLayerElementParticleSystem: to = CopyAs<LayerParticleSystemElement>(from); break;
    case kLayerElementTile: to = CopyAs<LayerTileElement>(from); break;
    case kLayerElementSequence: to = CopyAs<LayerSequenceElement>(from); break;
    default: return nullptr;
  }
  // Links, layer and run-time bindings belong to the source's room and are cleared. The element id
  // is kept, so the copy is found under the same id in its own room.
  to->m_pNext = to->m_pPrev = nullptr;
  to->m_pLayer = nullptr;
  to->m_initialised = false;
  if (to->m_type == kLayerElementInstance) static_cast<LayerInstanceElement*>(to)->m_pInstance = nullptr;
  if (to->m_type == kLayerElementSequence) static_cast<LayerSequenceElement*>(to)->m_instance = -1;
  if (to->m_type == kLayerElementParticleSystem) static_cast<LayerParticleSystemElement*>(to)->m_system = -1;
  return to;
}

}  // namespace

void LayerManager_CopyRoomLayers(CLayerRoom* destination, const CLayerRoom* source) {
  LayerTilemap_ResetGlobalMask();  // a mask set in the last room does not carry over
  // Copying a room onto itself must stop here, or the cleaning below would empty the source.
  if (!destination || !source || destination == source) return;
  LayerManager_CleanRoomLayers(destination);
  destination->InitMaps();
  for (const CLayer* from = source->m_pFirst; from; from = from->m_pNext) {
    CLayer* to = LayerPool_AllocLayer();
    to->m_id = from->m_id;
    to->m_depth = from->m_depth;
    to->m_x = from->m_x;
    to->m_y = from->m_y;
    to->m_hspeed = from->m_hspeed;
    to->m_vspeed = from->m_vspeed;
    to->m_visible = from->m_visible;
    to->m_dynamic = from->m_dynamic;
    // FreeText applies the same game-data test, so a shared name is not deleted and a copied one
    // is.
    to->m_pName = LayerManager_InGameData(from->m_pName) ? from->m_pName : CopyText(from->m_pName);
    // The setter is used in place of a plain field copy so that a method script gets a collector
    // handle on the new layer.
    to->SetBeginScript(&from->m_beginScript);
    to->SetEndScript(&from->m_endScript);
    to->m_effectsEnabled = from->m_effectsEnabled;
    to->m_effectsEnabledRequested = from->m_effectsEnabledRequested;
    // The effect value itself is not copied. The new layer gets its own description, from which
    // LayerEffects_SetUpLayer can make an instance.
    if (from->m_pEffectInfo) {
      to->m_pEffectInfo = new LayerEffectInfo();
      LayerEffectInfo_Copy(to->m_pEffectInfo, from->m_pEffectInfo);
    }
    to->m_shader = from->m_shader;
    // The list is kept in source order (the copy appends).
    for (const LayerElement* e = from->m_pFirstElement; e; e = e->m_pNext)
      if (LayerElement* c = CopyElement(e)) LayerManager_InsertElement(destination, to, c, true);
    // Appended instead of sorted in, which repeats the source order exactly, including that of
    // equal depths.
    LinkLayerAfter(destination, destination->m_pLast, to);
    destination->m_layerMap.Insert(to->m_id, to);
  }
  // The ids remain right because the copied layers kept theirs.
  destination->m_effectLayers = source->m_effectLayers;
}

// ---------------------------------------------------------------- Target room.

void Layer_SetRoomResolver(LayerRoomResolver resolver) { g_resolver = resolver; }
void Layer_SetTargetRoom(int32_t roomIndex) { g_targetRoom = roomIndex; }
int32_t Layer_GetTargetRoomIndex() { return g_targetRoom; }
// Returns null until a resolver is set.
CLayerRoom* Layer_GetTargetRoom() { return g_resolver ? g_resolver(g_targetRoom) : nullptr; }
CLayerRoom* Layer_GetCurrentRoom() { return g_resolver ? g_resolver(-1) : nullptr; }

// ---------------------------------------------------------------- Depth changes.

void LayerManager_QueueDepthChange(CInstance* instance) {
  // The insert reports whether the id was new, so several depth changes in a frame leave one entry
  // at the place of the first. Ids are stored because an instance may be freed before the queue is
  // applied.
  if (!instance || !g_depthQueued.insert(g_fields.id(instance)).second) return;
  g_depthQueue.push_back(g_fields.id(instance));
}

int32_t LayerManager_QueuedDepthChanges() { return static_cast<int32_t>(g_depthQueue.size()); }

void LayerManager_ApplyDepthChanges(CLayerRoom* room) {
  std::vector<int32_t> ids;
  // The queue is taken over and cleared before the work starts, so a change queued during it waits
  // for the next call.
  ids.swap(g_depthQueue);
  g_depthQueued.clear();
  // Ids whose instance no longer exists are skipped. The depth is read now, so the latest value
  // counts.
  for (int32_t id : ids)
    if (CInstance* i = FindInstance(id)) LayerManager_UpdateInstanceDepth(room, i);
}
