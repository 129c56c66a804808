/*
 * Keeps the global tables of particle types, systems, emitter resources and system resources,
 * where an id is simply a slot index and a null slot is free. A system holds emitters, which hold
 * particles, and it is tied by `elementId` to a layer element in the current room, while the
 * element points back through `m_system`. Depth changes are queued and take effect when the
 * pending depths are applied. At room end a system is either destroyed or loses its element, and
 * room start gives the survivors a new one. PSEM_Load fills the type and emitter tables, PSYS_Load
 * fills the system resources that refer to those emitters by index, and
 * ParticleSystem_CreateFromResource turns such a resource into a running system.
 */
#include "layers/Particles.h"

#include <cmath>
#include <cstring>
#include <string>

#include "datafile/Format.h"
#include "layers/Layers.h"
#include "library/math/Random.h"

namespace {

std::vector<CParticleType*> g_types;
std::vector<CParticleSystem*> g_systems;
std::vector<CParticleEmitter*> g_emitterResources;
std::vector<CParticleSystemResource*> g_resources;
// Ids of systems whose `depth` changed but whose element has not moved yet; an id appears at most
// once.
std::vector<int32_t> g_pendingDepth;
std::vector<std::string> g_roomEndNames;  // per system slot; "" for none
// Parallel to g_roomEndNames; RoomStart tests this flag, not the string, to decide whether a layer
// name was recorded.
std::vector<bool> g_roomEndNamed;
// Goes up in ParticleEmitter_Create and down either in ParticleEmitter_Destroy or in FreeEmitters
// if the emitter is still live, so each emitter is taken off once.
int32_t g_liveEmitters = 0;
ParticleHooks g_hooks{};

// Negative ids, ids past the end and freed slots all give null, so callers need just one check.
template <class T>
T* Slot(const std::vector<T*>& table, int32_t id) {
  return id >= 0 && static_cast<size_t>(id) < table.size() ? table[static_cast<size_t>(id)] : nullptr;
}

// Reuses the lowest free slot before growing the table, so a destroyed record's id can come back
// for a new one. With slots {A, null, C} the new record gets id 1; with no gap it would get 3.
template <class T>
int32_t TakeSlot(std::vector<T*>& table, T* record) {
  for (size_t k = 0; k < table.size(); ++k)
    if (!table[k]) {
      table[k] = record;
      return static_cast<int32_t>(k);
    }
  table.push_back(record);
  return static_cast<int32_t>(table.size() - 1);
}

// For slots {A, null, C, null} this gives count 2, maxIndex 2 and size 4; an empty table gives 0,
// -1 and 0.
template <class T>
void Count(const std::vector<T*>& table, int32_t* count, int32_t* maxIndex, int32_t* size) {
  *count = 0;
  *maxIndex = -1;
  for (size_t k = 0; k < table.size(); ++k)
    if (table[k]) {
      ++*count;
      *maxIndex = static_cast<int32_t>(k);
    }
  *size = static_cast<int32_t>(table.size());
}

// Returns a type to its defaults but carries `additive` and the last three colour entries across,
// so those survive a clear.
void ClearType(CParticleType* t) {
  const bool additive = t->additive;
  const int32_t extra[3] = {t->colour[3], t->colour[4], t->colour[5]};
  *t = CParticleType();
  t->additive = additive;
  t->colour[3] = extra[0], t->colour[4] = extra[1], t->colour[5] = extra[2];
}

// Resets the settings and the `dying` mark, but leaves `live`, the particles and the live count
// alone. The name is dropped without being freed because it is borrowed from the emitter resource.
void ClearEmitter(CParticleEmitter* e) {
  e->dying = false;
  e->name = nullptr;
  e->enabled = true;
  e->mode = -1;
  e->number = 0;
  e->relative = false;
  e->delayMin = e->delayMax = e->delay = 0;
  e->delayUnit = 1;
  e->intervalMin = e->intervalMax = e->interval = 0;
  e->intervalUnit = 1;
  e->xmin = e->xmax = e->ymin = e->ymax = 0;
  e->distribution = e->shape = e->type = 0;
}

void FreeParticles(CParticleEmitter* e) {
  for (CParticle* p : e->particles) delete p;
  e->particles.clear();
  e->count = 0;
}

void FreeEmitters(CParticleSystem* s) {
  for (CParticleEmitter* e : s->emitters) {
    // An emitter that was destroyed earlier has already left the count, so only those still live
    // are subtracted.
    if (e->live) --g_liveEmitters;
    FreeParticles(e);
    delete e;
  }
  s->emitters.clear();
}

// Everything but the element link and the room-end policy goes back to defaults. The emitters must
// be freed before the assignment, which would otherwise overwrite the only pointers to them.
// Keeping `elementId` lets callers find and delete the element afterwards.
void ResetFields(CParticleSystem* s) {
  const int32_t element = s->elementId;
  const bool destroy = s->destroyAtRoomEnd;
  FreeEmitters(s);
  *s = CParticleSystem();
  s->elementId = element;
  s->destroyAtRoomEnd = destroy;
}

CLayerRoom* Current() { return Layer_GetCurrentRoom(); }

// Finds the system's element in the current room and can also report the layer that holds it. An
// element of another type is treated as absent, since the id alone does not prove that the cast is
// valid.
LayerParticleSystemElement* ElementOf(const CParticleSystem* s, CLayer** layer = nullptr) {
  if (layer) *layer = nullptr;
  if (s->elementId < 0) return nullptr;
  LayerElement* e = LayerManager_GetElement(Current(), s->elementId, layer);
  return e && e->m_type == kLayerElementParticleSystem ? static_cast<LayerParticleSystemElement*>(e) : nullptr;
}

// The id is forgotten even when there is no current room to delete from; -1 is what RoomStart
// looks for when it places systems again.
void DeleteElement(CParticleSystem* s) {
  if (s->elementId >= 0 && Current()) LayerManager_DeleteElement(Current(), s->elementId, true, false);
  s->elementId = -1;
}

// A fresh element for system `id` on the current room's dynamic layer at `depth`.
bool PlaceAtDepth(int32_t id, CParticleSystem* s, int32_t depth) {
  CLayerRoom* room = Current();
  LayerParticleSystemElement* e = LayerManager_AllocParticleElement();
  // The element is allocated before the room is tested, so every failure here has to hand it back
  // to the pool. The system is then left with no element.
  if (!room || !e || LayerManager_AddNewElementAtDepth(room, depth, e, true, true) < 0) {
    if (e) ElementPool_Free(e);
    s->elementId = -1;
    return false;
  }
  e->m_system = id;
  s->elementId = e->m_id;
  return true;
}

// Unlike PlaceAtDepth, a failure leaves `elementId` as it was; the callers have it at -1 already
// and fall back to PlaceAtDepth.
bool PlaceOnLayer(int32_t id, CParticleSystem* s, CLayerRoom* room, CLayer* layer) {
  LayerParticleSystemElement* e = LayerManager_AllocParticleElement();
  if (!e) return false;
  if (LayerManager_AddNewElement(room, layer, e, true) < 0) {
    ElementPool_Free(e);
    return false;
  }
  // Both directions of the link are set only after the element has joined the layer, so a failed
  // add leaves no half-made link.
  e->m_system = id;
  s->elementId = e->m_id;
  return true;
}

// Picks a value from the range that starts at `min`: in whole steps for unit 1, otherwise as a
// real number. With unit 1, 10 to 15 gives 10 plus Random_IRandom(5), while 10 to 10.5 gives 10
// without drawing a random number.
void Roll(double min, double max, int32_t unit, double* current) {
  const float width = static_cast<float>(max - min);
  // Width plus start is the upper end, so a range that ends at zero always yields 0: from -3 to 0
  // the sum is 3 - 3 = 0, and no random number is drawn.
  if (width + static_cast<float>(min) == 0) {
    *current = 0;
    return;
  }
  if (unit == 1) {
    // A width under one frame draws nothing: the value is the range's start.
    const int32_t whole = Particle_Truncate(width);
    *current = min + (whole >= 1 ? Random_IRandom(whole) : 0);
  } else {
    *current = min + (width > 0 ? Random_Real(width) : 0.0);
  }
}

// Takes a slot and links system and element both ways. A null element gives a system with no place
// in the room, marked by `elementId` -1.
int32_t AllocSystem(LayerParticleSystemElement* element, bool persistent) {
  auto* s = new CParticleSystem();
  const int32_t id = TakeSlot(g_systems, s);
  s->elementId = element ? element->m_id : -1;
  if (element) element->m_system = id;
  s->destroyAtRoomEnd = !persistent;
  return id;
}

}  // namespace

// The hooks are copied, so the caller's struct need not outlive the call; null restores an empty
// set.
void Particle_SetHooks(const ParticleHooks* hooks) { g_hooks = hooks ? *hooks : ParticleHooks{}; }
const ParticleHooks& Particle_Hooks() { return g_hooks; }

const std::vector<CParticleType*>& Particle_Types() { return g_types; }
const std::vector<CParticleSystem*>& Particle_Systems() { return g_systems; }
const std::vector<CParticleEmitter*>& Particle_EmitterResources() { return g_emitterResources; }
const std::vector<CParticleSystemResource*>& Particle_Resources() { return g_resources; }
CParticleType* ParticleType_Get(int32_t id) { return Slot(g_types, id); }
CParticleSystem* ParticleSystem_Get(int32_t id) { return Slot(g_systems, id); }
CParticleSystemResource* ParticleResource_Get(int32_t id) { return Slot(g_resources, id); }
// Both lookups are checked, so a bad system id and a bad emitter index alike give null. A dying
// emitter is still returned; callers that need a live one test `live`.
CParticleEmitter* ParticleEmitter_Get(int32_t system, int32_t emitter) {
  CParticleSystem* s = ParticleSystem_Get(system);
  return s ? Slot(s->emitters, emitter) : nullptr;
}
int32_t Particle_LiveEmitters() { return g_liveEmitters; }
void Particle_CountSystems(int32_t* count, int32_t* maxIndex, int32_t* size) { Count(g_systems, count, maxIndex, size); }
void Particle_CountTypes(int32_t* count, int32_t* maxIndex, int32_t* size) { Count(g_types, count, maxIndex, size); }

// ---------------------------------------------------------------- Types.

int32_t ParticleType_Create() { return TakeSlot(g_types, new CParticleType()); }
void ParticleType_Clear(int32_t id) {
  if (CParticleType* t = ParticleType_Get(id)) ClearType(t);
}
// The slot is emptied, not erased, so the ids of the other types stay valid.
void ParticleType_Destroy(int32_t id) {
  if (CParticleType* t = ParticleType_Get(id)) {
    delete t;
    g_types[static_cast<size_t>(id)] = nullptr;
  }
}
bool ParticleType_Exists(int32_t id) { return ParticleType_Get(id) != nullptr; }
void ParticleType_DestroyAll() {
  for (CParticleType* t : g_types) delete t;
  g_types.clear();
  SimpleEffect_ResetForTests();
}

// ---------------------------------------------------------------- Systems.

int32_t ParticleSystem_Create(int32_t layerId, bool persistent) {
  if (!LayerManager_InUse()) return -1;
  CLayerRoom* current = Current();
  if (!current) return -1;
  LayerParticleSystemElement* e = LayerManager_AllocParticleElement();
  if (!e) return -1;
  CLayer* layer = nullptr;
  if (layerId == -1) {
    if (LayerManager_AddNewElementAtDepth(current, 0, e, true, true) < 0) {
      ElementPool_Free(e);
      return -1;
    }
  } else {
    // The layer is looked up in the target room, which may differ from the current one; an unknown
    // layer fails the whole call.
    CLayerRoom* target = Layer_GetTargetRoom();
    layer = LayerManager_GetLayer(target, layerId);
    if (!layer) {
      ElementPool_Free(e);
      return -1;
    }
    if (target != current) {
      // A layer of another room cannot hold this element, so it goes to depth 0 of the current
      // room. Clearing `layer` also keeps that layer's depth from being copied into the system
      // below.
      layer = nullptr;
      if (LayerManager_AddNewElementAtDepth(current, 0, e, true, true) < 0) {
        ElementPool_Free(e);
        return -1;
      }
    } else if (LayerManager_AddNewElement(current, layer, e, true) < 0) {
      ElementPool_Free(e);
      return -1;
    }
  }
  const int32_t id = AllocSystem(e, persistent);
  if (layer) g_systems[static_cast<size_t>(id)]->depth = static_cast<float>(layer->m_depth);
  return id;
}

// Builds a running system from a resource. With an `element` the system attaches to it, and
// `layerId` is ignored; without one, ParticleSystem_Create makes the element.
int32_t ParticleSystem_CreateFromResource(int32_t resource, int32_t layerId, bool persistent,
                                          LayerParticleSystemElement* element) {
  const CParticleSystemResource* r = ParticleResource_Get(resource);
  if (!r) return -1;
  int32_t id = -1;
  if (element) {
    if (!LayerManager_InUse()) return -1;
    id = AllocSystem(element, persistent);
  } else {
    id = ParticleSystem_Create(layerId, persistent);
  }
  CParticleSystem* s = ParticleSystem_Get(id);
  if (!s) return -1;
  s->resource = resource;
  s->oldToNew = r->drawOrder == 0;
  s->globalSpace = r->globalSpace;
  // Runs from the last emitter to the first, so in a new system resource emitters {5, 6, 7} land
  // in slots 0, 1 and 2 as 7, 6 and 5. Entries that lead to no emitter resource are skipped and
  // take no slot.
  for (size_t k = r->emitters.size(); k-- > 0;) {
    const CParticleEmitter* from = Slot(g_emitterResources, r->emitters[k]);
    if (!from) continue;
    const int32_t em = ParticleEmitter_Create(id);
    CParticleEmitter* to = ParticleEmitter_Get(id, em);
    // The pointer is shared, not copied: the emitter resource owns the text and must outlive this
    // use of it.
    to->name = from->name;
    to->enabled = from->enabled;
    to->mode = from->mode;
    to->number = from->number;
    to->relative = from->relative;
    to->distribution = from->distribution;
    to->shape = from->shape;
    to->xmin = from->xmin, to->xmax = from->xmax, to->ymin = from->ymin, to->ymax = from->ymax;
    to->type = from->type;
    to->delayMin = static_cast<float>(from->delayMin);
    to->delayMax = static_cast<float>(from->delayMax);
    to->delayUnit = from->delayUnit;
    // The roll reads the range and unit, so it must follow the three assignments above; the burst
    // test below then depends on the rolled delay.
    ParticleEmitter_RollDelay(to);
    to->intervalMin = static_cast<float>(from->intervalMin);
    to->intervalMax = static_cast<float>(from->intervalMax);
    to->intervalUnit = from->intervalUnit;
    ParticleEmitter_RollInterval(to);
    // An enabled emitter with a nonzero mode and no delay left bursts at once; with a positive
    // delay nothing is emitted here.
    if (to->enabled && to->mode != 0 && to->delay <= 0) ParticleEmitter_Burst(id, em, to->type, to->number);
  }
  return id;
}

// Acts just once per element: creating the system sets `m_system` to a valid id, so a second call
// returns early. The system is made non-persistent and thus ends with the room.
void ParticleSystem_InitElement(LayerParticleSystemElement* element) {
  if (!element || element->m_system >= 0 || element->m_resource < 0) return;
  ParticleSystem_CreateFromResource(element->m_resource, -1, false, element);
}

// Empties the system but keeps its id and room-end policy. When asked to move, it keeps an element
// that already sits on a layer of depth 0 and otherwise replaces it with a new one there.
void ParticleSystem_Reset(int32_t id, bool moveToDepthZero) {
  CParticleSystem* s = ParticleSystem_Get(id);
  if (!s) return;
  ResetFields(s);
  if (!moveToDepthZero || !LayerManager_InUse()) return;
  CLayer* layer = nullptr;
  ElementOf(s, &layer);
  if (layer && layer->m_depth == 0) return;
  DeleteElement(s);
  PlaceAtDepth(id, s, 0);
}

void ParticleSystem_Destroy(int32_t id) {
  CParticleSystem* s = ParticleSystem_Get(id);
  if (!s) return;
  // Frees the emitters and their particles while keeping `elementId`, which the next step needs to
  // delete the element.
  ResetFields(s);
  if (LayerManager_InUse()) DeleteElement(s);
  delete s;
  g_systems[static_cast<size_t>(id)] = nullptr;
}

void ParticleSystem_DestroyAll() {
  for (size_t k = 0; k < g_systems.size(); ++k) ParticleSystem_Destroy(static_cast<int32_t>(k));
  g_systems.clear();
  // Queued ids must go too, or a later system that takes the same slot would be moved by an old
  // request.
  g_pendingDepth.clear();
}

bool ParticleSystem_Exists(int32_t id) { return ParticleSystem_Get(id) != nullptr; }

// Records the depth at once but leaves the element where it is until the pending depths are
// applied. Setting 5 and then 8 queues the id once, and the element moves straight to 8, because
// the depth is read when applied.
void ParticleSystem_SetDepth(int32_t id, float depth) {
  CParticleSystem* s = ParticleSystem_Get(id);
  if (!s) return;
  s->depth = depth;
  for (int32_t q : g_pendingDepth)
    if (q == id) return;
  if (g_pendingDepth.capacity() == 0) g_pendingDepth.reserve(32);
  g_pendingDepth.push_back(id);
}

// Moves the system by deleting its element and making a new one, so `elementId` changes. The layer
// depth is the system's float depth cut to an integer.
void ParticleSystem_ApplyDepth(int32_t id) {
  CParticleSystem* s = ParticleSystem_Get(id);
  if (!s || !LayerManager_InUse()) return;
  DeleteElement(s);
  PlaceAtDepth(id, s, Particle_Truncate(s->depth));
}

void ParticleSystem_ApplyPendingDepths() {
  std::vector<int32_t> pending;
  // Swapping first empties the shared queue, so a depth set while this loop runs is queued for the
  // next call and does not disturb the iteration. Ids destroyed in the meantime are ignored by
  // ApplyDepth.
  pending.swap(g_pendingDepth);
  for (int32_t id : pending) ParticleSystem_ApplyDepth(id);
}
int32_t ParticleSystem_PendingDepths() { return static_cast<int32_t>(g_pendingDepth.size()); }

void ParticleSystem_SetLayer(int32_t id, int32_t layerId) {
  CParticleSystem* s = ParticleSystem_Get(id);
  if (!s || !LayerManager_InUse()) return;
  DeleteElement(s);
  CLayerRoom* target = Layer_GetTargetRoom();
  CLayer* layer = LayerManager_GetLayer(target, layerId);
  // The layer is used only if it belongs to the current room, and its depth then becomes the
  // system's. Otherwise the system gets a new element at its own depth, since the old one is
  // already gone.
  if (layer && target == Current() && PlaceOnLayer(id, s, target, layer)) {
    s->depth = static_cast<float>(layer->m_depth);
    return;
  }
  PlaceAtDepth(id, s, Particle_Truncate(s->depth));
}

int32_t ParticleSystem_GetLayer(int32_t id) {
  CParticleSystem* s = ParticleSystem_Get(id);
  if (!s) return -1;
  CLayer* layer = nullptr;
  ElementOf(s, &layer);
  return layer ? layer->m_id : -1;
}

void ParticleSystem_ClearParticles(int32_t id) {
  if (CParticleSystem* s = ParticleSystem_Get(id))
    for (CParticleEmitter* e : s->emitters) FreeParticles(e);
}

// Dying emitters are counted as well, since their particles remain after the emitter is destroyed.
int32_t ParticleSystem_CountParticles(int32_t id) {
  int32_t n = 0;
  if (CParticleSystem* s = ParticleSystem_Get(id))
    for (CParticleEmitter* e : s->emitters) n += e->count;
  return n;
}

// Destroys the systems that end with the room and strips the rest of their elements. For those it
// notes the name of a non-dynamic layer, so that RoomStart can return them to a layer of that
// name.
void ParticleSystem_RoomEnd() {
  if (!LayerManager_InUse()) return;
  g_roomEndNames.assign(g_systems.size(), std::string());
  g_roomEndNamed.assign(g_systems.size(), false);
  for (size_t k = 0; k < g_systems.size(); ++k) {
    CParticleSystem* s = g_systems[k];
    if (!s) continue;
    CLayer* layer = nullptr;
    LayerParticleSystemElement* e = ElementOf(s, &layer);
    if (s->destroyAtRoomEnd) {
      if (e && layer && !layer->m_dynamic) {
        // The element stays with the room's data; it must not point at the dead system.
        e->m_system = -1;
        // With the link cut on this side too, the ParticleSystem_Destroy call below finds no
        // element to delete.
        s->elementId = -1;
      }
      ParticleSystem_Destroy(static_cast<int32_t>(k));
    } else {
      // Systems on dynamic or unnamed layers get no entry and come back by depth alone.
      if (layer && layer->m_pName && !layer->m_dynamic) {
        g_roomEndNames[k] = layer->m_pName;
        g_roomEndNamed[k] = true;
      }
      DeleteElement(s);
    }
  }
}

// Gives a new element to each system that has none; systems that already have one are left alone.
// The recorded names serve a single room change and are dropped at the end.
void ParticleSystem_RoomStart() {
  if (!LayerManager_InUse()) return;
  CLayerRoom* room = Current();
  for (size_t k = 0; k < g_systems.size(); ++k) {
    CParticleSystem* s = g_systems[k];
    if (!s || s->elementId != -1) continue;
    const int32_t id = static_cast<int32_t>(k);
    bool placed = false;
    // The size test covers systems created after RoomEnd, whose slots may lie past the recorded
    // entries.
    if (room && k < g_roomEndNamed.size() && g_roomEndNamed[k]) {
      CLayer* layer = LayerManager_FindLayerByName(room, g_roomEndNames[k].c_str());
      // If the new room has no layer of that name, one is added at the system's depth, so several
      // systems from the same layer can still end up together.
      if (!layer) layer = LayerManager_AddLayer(room, Particle_Truncate(s->depth), g_roomEndNames[k].c_str());
      placed = layer && PlaceOnLayer(id, s, room, layer);
    }
    if (!placed) PlaceAtDepth(id, s, Particle_Truncate(s->depth));
  }
  g_roomEndNames.clear();
  g_roomEndNamed.clear();
}

// ---------------------------------------------------------------- Emitters.

int32_t ParticleEmitter_Create(int32_t system) {
  CParticleSystem* s = ParticleSystem_Get(system);
  if (!s) return -1;
  size_t k = 0;
  while (k < s->emitters.size() && (s->emitters[k]->live || s->emitters[k]->dying)) ++k;
  if (k == s->emitters.size()) s->emitters.push_back(new CParticleEmitter());
  CParticleEmitter* e = s->emitters[k];
  e->live = true;
  ClearEmitter(e);
  ++g_liveEmitters;
  return static_cast<int32_t>(k);
}

void ParticleEmitter_Clear(int32_t system, int32_t emitter) {
  CParticleEmitter* e = ParticleEmitter_Get(system, emitter);
  // Clearing a dying emitter would drop its `dying` mark and let Create reuse the slot, so only
  // live ones are cleared.
  if (e && e->live) ClearEmitter(e);
}

// The emitter becomes dying instead of being deleted: its particles stay, and Create will not
// reuse the index while the mark is set. A second call does nothing, which keeps the live count
// right.
void ParticleEmitter_Destroy(int32_t system, int32_t emitter) {
  CParticleEmitter* e = ParticleEmitter_Get(system, emitter);
  if (!e || !e->live) return;
  e->live = false;
  e->dying = true;
  --g_liveEmitters;
}

void ParticleEmitter_DestroyAll(int32_t system) {
  CParticleSystem* s = ParticleSystem_Get(system);
  if (!s) return;
  for (size_t k = s->emitters.size(); k-- > 0;) ParticleEmitter_Destroy(system, static_cast<int32_t>(k));
}

void ParticleEmitter_RollDelay(CParticleEmitter* e) { Roll(e->delayMin, e->delayMax, e->delayUnit, &e->delay); }
void ParticleEmitter_RollInterval(CParticleEmitter* e) {
  Roll(e->intervalMin, e->intervalMax, e->intervalUnit, &e->interval);
}

// ---------------------------------------------------------------- Module.

void Particle_Init() {
  ParticleSystem_DestroyAll();
  ParticleType_DestroyAll();
}

void Particle_FreeAll() {
  // Systems go first because their emitters hold name pointers owned by the emitter resources
  // freed below.
  ParticleSystem_DestroyAll();
  ParticleType_DestroyAll();
  for (CParticleEmitter* e : g_emitterResources) {
    if (e) delete[] e->name;
    delete e;
  }
  g_emitterResources.clear();
  for (CParticleSystemResource* r : g_resources) {
    if (r) delete[] r->name;
    delete r;
  }
  g_resources.clear();
  SimpleEffect_ResetForTests();
  Particle_FreeShapeTextures();
}

// ---------------------------------------------------------------- Chunks.

namespace {

// Reads values at byte offsets from the start of the whole file. The number readers do no range
// check, so callers must test with Fits first; memcpy allows unaligned offsets.
struct ChunkReader {
  const uint8_t* file;
  size_t size;
  // Written without `offset + n`, which could wrap round. With size 100 and offset 90, 10 bytes
  // remain, so n = 20 is refused.
  bool Fits(size_t offset, size_t n) const { return offset <= size && n <= size - offset; }
  uint32_t U32(size_t offset) const {
    uint32_t v;
    std::memcpy(&v, file + offset, 4);
    return v;
  }
  int32_t I32(size_t offset) const { return static_cast<int32_t>(U32(offset)); }
  float F32(size_t offset) const {
    float v;
    std::memcpy(&v, file + offset, 4);
    return v;
  }
  // A private copy of the zero-terminated text at `offset`; null for 0 or a text that runs off.
  char* Text(uint32_t offset) const {
    if (offset == 0 || offset >= size) return nullptr;
    const void* end = std::memchr(file + offset, 0, size - offset);
    if (!end) return nullptr;
    // The length includes the terminating zero. The caller owns the copy and releases it with
    // `delete[]`.
    const size_t n = static_cast<size_t>(static_cast<const uint8_t*>(end) - (file + offset)) + 1;
    char* copy = new char[n];
    std::memcpy(copy, file + offset, n);
    return copy;
  }
};

// The entry offsets of a PSEM or PSYS payload (both share the layout); false with `error` set
// when the list does not fit the chunk.
bool EntryList(const uint8_t* chunk, size_t chunkSize, std::vector<uint32_t>* out, const char* message,
               const char** error) {
  // A chunk of zero bytes counts as an empty list and succeeds; one that is too short for the
  // count field and table start is an error.
  if (chunkSize < DataFile::Psem::kOffTable) {
    if (chunkSize != 0) *error = message;
    return chunkSize == 0;
  }
  uint32_t n;
  std::memcpy(&n, chunk + DataFile::Psem::kOffCount, 4);
  // Dividing the remaining bytes avoids overflow in `n * 4`. With 10 bytes left after the table
  // start, a count of 2 passes and 3 fails.
  if (n > (chunkSize - DataFile::Psem::kOffTable) / 4) {
    *error = message;
    return false;
  }
  out->resize(n);
  if (n) std::memcpy(out->data(), chunk + DataFile::Psem::kOffTable, size_t{n} * 4);
  return true;
}

}  // namespace

// Each entry yields two records, a particle type and an emitter resource that uses it. The emitter
// keeps the entry's index, which is how PSYS entries refer to it.
bool PSEM_Load(const uint8_t* file, size_t fileSize, const uint8_t* chunk, size_t chunkSize, const char** error) {
  using namespace DataFile::Psem;
  std::vector<uint32_t> offsets;
  if (!EntryList(chunk, chunkSize, &offsets, "PSEM chunk entry list is truncated", error)) return false;
  const ChunkReader r{file, fileSize};
  // All entries are checked before anything is freed or created, so a bad offset leaves the tables
  // unchanged.
  for (size_t i = 0; i < offsets.size(); ++i)
    if (!r.Fits(offsets[i], kEntrySize)) {
      *error = "PSEM entry lies outside the game data";
      return false;
    }
  for (CParticleEmitter* e : g_emitterResources) {
    if (e) delete[] e->name;
    delete e;
  }
  g_emitterResources.assign(offsets.size(), nullptr);
  for (size_t i = 0; i < offsets.size(); ++i) {
    const size_t o = offsets[i];
    // The type takes whichever slot is free, so its id need not equal `i`; the emitter stores the
    // returned id.
    const int32_t typeId = ParticleType_Create();
    CParticleType* t = g_types[static_cast<size_t>(typeId)];
    t->sprite = r.I32(o + kSprite);
    t->shape = r.I32(o + kShape);
    t->frame = Particle_Truncate(r.F32(o + kFrame));
    t->animate = r.U32(o + kAnimate) != 0;
    t->stretch = r.U32(o + kStretch) != 0;
    t->randomFrame = r.U32(o + kRandomFrame) != 0;
    t->colourMode = 2;
    float* alphas[3] = {&t->alpha1, &t->alpha2, &t->alpha3};
    for (int k = 0; k < 3; ++k) {
      // The top byte of the word is the alpha, scaled to 0..1: a word of 0x80FFFFFF gives 128 /
      // 255, about 0.5. The colour entry keeps the full word, alpha byte included.
      const uint32_t word = r.U32(o + kColours + 4 * static_cast<size_t>(k));
      t->colour[k] = static_cast<int32_t>(word);
      *alphas[k] = static_cast<float>(word >> 24) / 255.0f;
    }
    t->additive = r.U32(o + kAdditive) != 0;
    t->lifeMin = Particle_Truncate(r.F32(o + kLifeMin));
    t->lifeMax = Particle_Truncate(r.F32(o + kLifeMax));
    t->xscale = r.F32(o + kXScale);
    t->yscale = r.F32(o + kYScale);
    // The order must match the run of floats in the file, as the loop below fills them by position
    // alone.
    float* const floats[kFloatCount] = {
        &t->sizeXMin,  &t->sizeXMax,  &t->sizeYMin,   &t->sizeYMax,  &t->sizeXIncr,  &t->sizeYIncr,
        &t->sizeXWiggle, &t->sizeYWiggle, &t->speedMin, &t->speedMax, &t->speedIncr, &t->speedWiggle,
        &t->gravAmount, &t->gravDir,  &t->dirMin,     &t->dirMax,    &t->dirIncr,    &t->dirWiggle,
        &t->angMin,    &t->angMax,    &t->angIncr,    &t->angWiggle};
    for (size_t k = 0; k < kFloatCount; ++k) *floats[k] = r.F32(o + kFloats + 4 * k);
    t->angRelative = r.U32(o + kOrientRelative) != 0;
    t->deathType = r.I32(o + kDeathType);
    t->deathNumber = r.I32(o + kDeathNumber);
    t->stepType = r.I32(o + kStepType);
    t->stepNumber = r.I32(o + kStepNumber);

    auto* e = new CParticleEmitter();
    e->name = r.Text(r.U32(o + kName));
    e->enabled = r.U32(o + kEnabled) != 0;
    e->mode = r.I32(o + kMode);
    e->number = r.F32(o + kNumber);
    e->relative = r.U32(o + kRelative) != 0;
    e->delayMin = r.F32(o + kDelayMin);
    e->delayMax = r.F32(o + kDelayMax);
    e->delayUnit = r.I32(o + kDelayUnit);
    e->intervalMin = r.F32(o + kIntervalMin);
    e->intervalMax = r.F32(o + kIntervalMax);
    e->intervalUnit = r.I32(o + kIntervalUnit);
    e->distribution = r.I32(o + kDistribution);
    e->shape = r.I32(o + kRegionShape);
    // The file stores the region as centre and size, while the emitter wants edges: a centre of
    // 100 with width 40 becomes 80 to 120.
    const float cx = r.F32(o + kRegionX), cy = r.F32(o + kRegionY);
    const float w = r.F32(o + kRegionWidth), h = r.F32(o + kRegionHeight);
    e->xmin = cx - w * 0.5f, e->xmax = cx + w * 0.5f;
    e->ymin = cy - h * 0.5f, e->ymax = cy + h * 0.5f;
    e->type = typeId;
    g_emitterResources[i] = e;
  }
  return true;
}

// Appends one resource per entry, with an id equal to its slot. Emitter indices are stored
// unchecked; ParticleSystem_CreateFromResource skips those that lead nowhere.
bool PSYS_Load(const uint8_t* file, size_t fileSize, const uint8_t* chunk, size_t chunkSize, const char** error) {
  using namespace DataFile::Psys;
  std::vector<uint32_t> offsets;
  if (!EntryList(chunk, chunkSize, &offsets, "PSYS chunk entry list is truncated", error)) return false;
  const ChunkReader r{file, fileSize};
  for (uint32_t o : offsets) {
    // The fixed part must fit before the emitter count can be read from it, so the order of the
    // two tests matters. The count is then held against the bytes left after that part, four per
    // index.
    if (!r.Fits(o, kEmitters) || r.U32(o + kEmitterCount) > (fileSize - o - kEmitters) / 4) {
      *error = "PSYS entry lies outside the game data";
      return false;
    }
  }
  // Runs only once every entry has passed, so a rejected chunk adds no resources.
  for (uint32_t o : offsets) {
    auto* res = new CParticleSystemResource();
    res->name = r.Text(r.U32(o + kName));
    res->originX = r.I32(o + kOriginX);
    res->originY = r.I32(o + kOriginY);
    res->drawOrder = r.I32(o + kDrawOrder);
    res->globalSpace = r.U32(o + kGlobalSpace) != 0;
    res->id = static_cast<int32_t>(g_resources.size());
    const uint32_t m = r.U32(o + kEmitterCount);
    for (uint32_t k = 0; k < m; ++k) res->emitters.push_back(r.I32(o + kEmitters + 4 * size_t{k}));
    g_resources.push_back(res);
  }
  return true;
}
