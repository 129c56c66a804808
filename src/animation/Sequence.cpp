/*
 * Keeps the tables of sequences and of playing instances, builds and links tracks, and releases
 * what they hold. A registered object sits in a slot whose number is its id and is also a
 * collector root; removal ends both, and the memory goes at a later collection. Keys name other
 * sequences by id, so each use goes back through the table and gets null once the slot is empty.
 * Objects held by plain pointers stay alive by being pushed in MarkForGC. Tearing down an instance
 * reaches driven instances, audio and particles through hooks that may be null.
 */
#include "animation/Sequence.h"

#include <algorithm>
#include <cstring>

#include "animation/AnimCurve.h"
#include "runtime/memory/GarbageCollector.h"
#include "runtime/memory/MemoryManager.h"
#include "runtime/values/RValue.h"

int32_t g_SequencesFromData = 0;

namespace {

constexpr uint32_t kMemberFlags = kRVEnumerable | kRVConfigurable | kRVWritable;

// One table of the manager: id = slot, lowest empty slot first, capacity doubling from 1.
template <class T>
struct Table {
  int32_t count = 0;
  int32_t capacity = 0;
  T** slots = nullptr;

  int32_t Add(T* object) {
    // With 4 of 4 slots taken, capacity becomes 8 and the object lands in slot 4. If slot 1 had
    // been emptied before, count would be 3, nothing would grow, and slot 1 would be reused.
    if (count == capacity) {
      int32_t grown = capacity ? capacity * 2 : 1;
      slots = static_cast<T**>(MemRealloc(slots, sizeof(T*) * static_cast<size_t>(grown), __FILE__, __LINE__));
      // Reallocation leaves the added part undefined, and the search below takes null to mean
      // empty.
      for (int32_t i = capacity; i < grown; ++i) slots[i] = nullptr;
      capacity = grown;
    }
    for (int32_t i = 0; i < capacity; ++i)
      if (!slots[i]) {
        slots[i] = object;
        ++count;
        GC_AddRoot(object);
        return i;
      }
    return -1;
  }
  // Ids outside the table, including the -1 that keys start with, give null, so callers need no
  // range check of their own.
  T* Get(int32_t id) const { return id >= 0 && id < capacity ? slots[id] : nullptr; }
  int32_t Find(const T* object) const {
    // The test on object keeps a null argument from matching an empty slot.
    for (int32_t i = 0; object && i < capacity; ++i)
      if (slots[i] == object) return i;
    return -1;
  }
  // Leaves the table and the roots; the collector frees it once nothing refers to it.
  bool Remove(T* object) {
    int32_t i = Find(object);
    if (i < 0) return false;
    // Other slots stay where they are, since ids are slot numbers. The freed id can later name a
    // different object.
    slots[i] = nullptr;
    --count;
    GC_RemoveRoot(object);
    return true;
  }
  void Reset() {
    // Frees only the slot array. Objects still in it would remain roots with no way to find them,
    // so callers remove them first.
    MemFree(slots);
    *this = Table{};
  }
};

Table<CSequence> g_sequences;
Table<CSequenceInstance> g_instances;
std::vector<CSequence*> g_loose;

void FreeTexts(char** texts, int32_t count) {
  for (int32_t i = 0; texts && i < count; ++i) MemFree(texts[i]);
  MemFree(texts);
}

}  // namespace

// ---------------------------------------------------------------- keys

bool CColorTrackKey::MarkForGC(uint32_t* bitmap, int bitmapBits) {
  if (!ZQObjectBase::MarkForGC(bitmap, bitmapBits)) return false;
  // Pushes both the table's curve and the key's own, whichever of them GetCurve would pick, so a
  // change of m_embeddedCurve cannot expose a collected curve.
  if (CAnimCurve* c = AnimCurveTable_Get(m_curveId)) GC_MarkStackPush(c, false);
  if (m_pCurve) GC_MarkStackPush(m_pCurve, false);
  return true;
}

CAnimCurve* CColorTrackKey::GetCurve() const {
  // The flag alone is not enough: without a curve of its own the key falls back to the table id.
  if (m_embeddedCurve && m_pCurve) return m_pCurve;
  return AnimCurveTable_Get(m_curveId);
}

CStringTrackKey::~CStringTrackKey() { MemFree(m_value); }

bool CSequenceTrackKey::MarkForGC(uint32_t* bitmap, int bitmapBits) {
  if (!ZQObjectBase::MarkForGC(bitmap, bitmapBits)) return false;
  // The nested sequence is held by id only, so it has to be looked up to be marked; an id that no
  // longer resolves is skipped.
  if (CSequence* s = CSequenceManager::GetSequence(m_sequence)) GC_MarkStackPush(s, false);
  return true;
}

CTextTrackKey::~CTextTrackKey() { MemFree(m_text); }

CMessageEventKey::~CMessageEventKey() { FreeTexts(m_pEvents, m_eventCount); }

void CMessageEventKey::SetEvents(const char* const* texts, int32_t count) {
  // The old texts go before the new ones are read, so texts must not point into this key's own
  // array.
  FreeTexts(m_pEvents, m_eventCount);
  m_pEvents = nullptr;
  m_eventCount = 0;
  if (count <= 0) return;
  m_pEvents = static_cast<char**>(MemAlloc(sizeof(char*) * static_cast<size_t>(count), __FILE__, __LINE__, true));
  for (int32_t i = 0; i < count; ++i) m_pEvents[i] = AnimCurve_CopyText(texts[i]);
  // Set only after the copies are made, so the count never covers entries that are not yet filled.
  m_eventCount = count;
}

CMomentEventKey::CMomentEventKey() {
  SequenceKey_BindScriptClass(this, kKeyClassMoment);
  AddReal("event", -1, kMemberFlags);
}

CMomentEventKey::~CMomentEventKey() { MemFree(m_event); }

// ---------------------------------------------------------------- tracks

CSequenceBaseTrack* SequenceTrack_CreateByModel(const char* model) {
  if (!model) return nullptr;
  struct Maker {
    const char* name;
    CSequenceBaseTrack* (*make)();
  };
  // The names are compared exactly, case included. Each captureless lambda converts to a plain
  // function pointer, and the casts give them one common return type. A new track kind needs an
  // entry here to be creatable by name.
  static const Maker kMakers[] = {
      {"RealTrack", [] { return static_cast<CSequenceBaseTrack*>(new CSequenceRealTrack()); }},
      {"GraphicTrack", [] { return static_cast<CSequenceBaseTrack*>(new CSequenceGraphicTrack()); }},
      {"InstanceTrack", [] { return static_cast<CSequenceBaseTrack*>(new CSequenceInstanceTrack()); }},
      {"ParticleTrack", [] { return static_cast<CSequenceBaseTrack*>(new CSequenceParticleTrack()); }},
      {"ColourTrack", [] { return static_cast<CSequenceBaseTrack*>(new CSequenceColorTrack()); }},
      {"SpriteFramesTrack", [] { return static_cast<CSequenceBaseTrack*>(new CSequenceSpriteFramesTrack()); }},
      {"SequenceTrack", [] { return static_cast<CSequenceBaseTrack*>(new CSequenceSequenceTrack()); }},
      {"AudioTrack", [] { return static_cast<CSequenceBaseTrack*>(new CSequenceAudioTrack()); }},
      {"TextTrack", [] { return static_cast<CSequenceBaseTrack*>(new CSequenceTextTrack()); }},
      {"GroupTrack", [] { return static_cast<CSequenceBaseTrack*>(new CSequenceGroupTrack()); }},
      {"ClipMaskTrack", [] { return static_cast<CSequenceBaseTrack*>(new CSequenceClipMaskTrack()); }},
      {"ClipMask_Mask", [] { return static_cast<CSequenceBaseTrack*>(new CSequenceClipMask_MaskTrack()); }},
      {"ClipMask_Subject", [] { return static_cast<CSequenceBaseTrack*>(new CSequenceClipMask_SubjectTrack()); }},
      {"StringTrack", [] { return static_cast<CSequenceBaseTrack*>(new CSequenceStringTrack()); }},
      {"BoolTrack", [] { return static_cast<CSequenceBaseTrack*>(new CSequenceBoolTrack()); }},
  };
  for (const Maker& m : kMakers)
    if (std::strcmp(m.name, model) == 0) return m.make();
  return nullptr;
}

void SequenceTrack_AddSubTrackFront(CSequenceBaseTrack* parent, CSequenceBaseTrack* track) {
  // The old links are overwritten without unlinking, so the track must not be in another list.
  // Adding A, B, C gives the order C, B, A; to keep a source order, add from last to first.
  track->m_pParent = parent;
  track->m_pPrev = nullptr;
  track->m_pNext = parent->m_pFirstSubTrack;
  // An empty list has no first track to link back to, and then the new track is also the last one.
  if (parent->m_pFirstSubTrack) parent->m_pFirstSubTrack->m_pPrev = track;
  else parent->m_pLastSubTrack = track;
  parent->m_pFirstSubTrack = track;
  GC_WriteBarrier(parent, track);
}

// ---------------------------------------------------------------- sequences

const char* Sequence_EventMemberName(int32_t id) {
  static const char* const kNames[] = {"event_create",     "event_destroy",    "event_clean_up",    "event_step",
                                       "event_step_begin", "event_step_end",   "event_async_system"};
  return id >= 0 && id < 7 ? kNames[id] : nullptr;
}

CSequence::CSequence()
    : m_pMessageEvents(new MessageEventStore()),
      m_pMoments(new MomentStore()),
      m_pEventMap(new CHashMap<int32_t, int32_t>(128)) {
  m_kind = kObjectKindSequence;
  GC_WriteBarrier(this, m_pMessageEvents);
  GC_WriteBarrier(this, m_pMoments);
  // The bound matches the seven names of Sequence_EventMemberName; an eighth id would pass a null
  // name. The broadcast member has no id there and is added by itself.
  for (int32_t id = 0; id < 7; ++id) AddReal(Sequence_EventMemberName(id), -1, kMemberFlags);
  AddReal("event_broadcast_message", -1, kMemberFlags);
  Sequence_BindScriptClass(this);
}

CSequence::~CSequence() {
  MemFree(m_name);
  m_name = nullptr;
  // The map is an ordinary heap object owned here. The two stores and the tracks belong to the
  // collector and must not be deleted.
  delete m_pEventMap;
  m_pEventMap = nullptr;
}

bool CSequence::MarkForGC(uint32_t* bitmap, int bitmapBits) {
  if (!ZQObjectBase::MarkForGC(bitmap, bitmapBits)) return false;
  if (m_pMessageEvents) GC_MarkStackPush(m_pMessageEvents, false);
  if (m_pMoments) GC_MarkStackPush(m_pMoments, false);
  // Pushes the top-level tracks only; sub-tracks hang off their parents and are not reached by
  // this loop.
  for (CSequenceBaseTrack* t = m_pFirstTrack; t; t = t->m_pNext) GC_MarkStackPush(t, false);
  return true;
}

void CSequence::AddTrackFront(CSequenceBaseTrack* track) {
  track->m_pParent = nullptr;
  track->m_pPrev = nullptr;
  track->m_pNext = m_pFirstTrack;
  if (m_pFirstTrack) m_pFirstTrack->m_pPrev = track;
  else m_pLastTrack = track;
  m_pFirstTrack = track;
  GC_WriteBarrier(this, track);
}

namespace {

// Walks one sibling list, recursing into nested sequences and sub-tracks. `out` is both the result
// and the duplicate check, so keys for objects 5, 5, -1, 7 add 5 and 7. `open` holds the sequences
// being walked from the outermost inwards, which stops endless recursion.
void CollectObjects(const CSequenceBaseTrack* tracks, std::vector<int32_t>& out, std::vector<const CSequence*>& open) {
  for (const CSequenceBaseTrack* t = tracks; t; t = t->m_pNext) {
    if (t->m_type == kTrackInstance) {
      const auto* store = static_cast<const CSequenceInstanceTrack*>(t)->m_pStore;
      for (int32_t k = 0; store && k < store->m_count; ++k)
        store->m_pKeyframes[k]->ForEachKey([&](CInstanceTrackKey* key) {
          const int32_t object = key->m_objectIndex;
          if (object != -1 && std::find(out.begin(), out.end(), object) == out.end()) out.push_back(object);
        });
    } else if (t->m_type == kTrackSequence) {
      const auto* store = static_cast<const CSequenceSequenceTrack*>(t)->m_pStore;
      for (int32_t k = 0; store && k < store->m_count; ++k)
        store->m_pKeyframes[k]->ForEachKey([&](CSequenceTrackKey* key) {
          const CSequence* nested = CSequenceManager::GetSequence(key->m_sequence);
          // A sequence nested in itself is searched once.
          if (!nested || std::find(open.begin(), open.end(), nested) != open.end()) return;
          open.push_back(nested);
          CollectObjects(nested->m_pFirstTrack, out, open);
          // Leaving the sequence takes it off the path, so a second key elsewhere may enter it
          // again; only cycles are cut. Repeat visits add nothing, because `out` already has the
          // objects.
          open.pop_back();
        });
    }
    CollectObjects(t->m_pFirstSubTrack, out, open);
  }
}

}  // namespace

std::vector<int32_t> CSequence::GetObjects() const {
  std::vector<int32_t> out;
  // Starts with this sequence on the path, so a nested key that leads back to it is skipped.
  std::vector<const CSequence*> open{this};
  CollectObjects(m_pFirstTrack, out, open);
  return out;
}

// ---------------------------------------------------------------- evaluation paths

uint32_t EvalPath_Hash(const EvalPath& path) {
  uint32_t hash = 0;
  for (size_t i = 0; i < path.size(); ++i) {
    // Hashes the low 32 bits of the object's address, not its contents, so a hash holds only for
    // this run.
    const auto word = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(path[i]));
    // The shifts depend on the position, so the same objects in another order usually hash
    // differently: entry 0 uses 24 and 7, entry 1 uses 23 and 8. The masks keep both in 0 to 31,
    // as a 32-bit shift requires.
    const uint32_t left = (24u - uint32_t(i)) & 31u, right = (uint32_t(i) + 7u) & 31u;
    hash ^= (word << left) | (word >> right);
  }
  return hash & 0x7FFFFFFFu;
}

EvalPath SequenceEvalStack_Copy() {
  // A snapshot that stays usable as a map key after the stack changes. It holds bare pointers and
  // keeps none of the objects alive.
  EvalPath path(static_cast<size_t>(SequenceEvalStack_Count()));
  for (size_t i = 0; i < path.size(); ++i) path[i] = SequenceEvalStack_At(int32_t(i));
  return path;
}

// ---------------------------------------------------------------- tables

namespace {

// A new object in the lowest free slot of `table`, its id member set to the slot; null (the
// object freed) when no slot can be had.
template <class T>
T* CreateIn(Table<T>& table, int32_t T::*id) {
  // The object becomes a root only inside Add, and the member pointer lets one template fill both
  // m_index and m_id.
  auto* object = new T();
  const int32_t slot = table.Add(object);
  if (slot < 0) {
    GC_FreeObject(object);
    return nullptr;
  }
  object->*id = slot;
  return object;
}

}  // namespace

CSequence* CSequenceManager::CreateSequence() { return CreateIn(g_sequences, &CSequence::m_index); }
CSequenceInstance* CSequenceManager::CreateInstance() { return CreateIn(g_instances, &CSequenceInstance::m_id); }

CSequence* CSequenceManager::GetSequence(int32_t id) { return g_sequences.Get(id); }
CSequenceInstance* CSequenceManager::GetInstance(int32_t id) { return g_instances.Get(id); }
// Compares addresses without reading through seq.
bool CSequenceManager::ContainsSequence(const CSequence* seq) { return g_sequences.Find(seq) >= 0; }

CSequence* CSequenceManager::FindSequenceByName(const char* name) {
  if (!name) return nullptr;
  // Runs to capacity, not count, because removals leave gaps. With duplicate names the lowest id
  // wins.
  for (int32_t i = 0; i < g_sequences.capacity; ++i)
    if (CSequence* s = g_sequences.slots[i]; s && s->m_name && std::strcmp(s->m_name, name) == 0) return s;
  return nullptr;
}

void CSequenceManager::DestroySequence(CSequence* seq) { g_sequences.Remove(seq); }

void CSequenceManager::DestroyInstance(CSequenceInstance* inst, bool destroyCreated) {
  if (!inst) return;
  const SequenceHooks& hooks = Sequence_Hooks();
  // Comes first because the hook is handed only the instance, whose m_driven is emptied further
  // down.
  if (hooks.releaseInstances) hooks.releaseInstances(inst, destroyCreated);
  for (auto& [path, a] : inst->m_audio) {
    // Voice and emitter are touched only if the emitter still exists; without that hook neither is
    // released here.
    if (hooks.emitterExists && hooks.emitterExists(a.emitter)) {
      if (hooks.stopVoice && a.voice >= 0) hooks.stopVoice(a.voice);
      if (hooks.freeEmitter) hooks.freeEmitter(a.emitter);
    }
    a.voice = -1;
    a.emitter = -1;
  }
  for (auto& [track, system] : inst->m_particles)
    if (system != -1 && hooks.destroyParticleSystem) hooks.destroyParticleSystem(system);
  // The object lives on until it is collected, so emptied maps keep a later teardown from
  // releasing the same handles twice.
  inst->m_audio.clear();
  inst->m_driven.clear();
  inst->m_particles.clear();
  inst->m_particleChannels.clear();
  g_instances.Remove(inst);
}

int32_t CSequenceManager::SequenceCount() { return g_sequences.count; }
int32_t CSequenceManager::SequenceCapacity() { return g_sequences.capacity; }
int32_t CSequenceManager::InstanceCount() { return g_instances.count; }

void CSequenceManager::Clear() {
  // DestroyInstance only empties the slot, so the array can be walked meanwhile. It also drops the
  // roots, which Reset relies on; afterwards ids start from 0 again.
  for (int32_t i = 0; i < g_instances.capacity; ++i)
    if (CSequenceInstance* inst = g_instances.slots[i]) DestroyInstance(inst);
  g_instances.Reset();
}

bool Sequence_Exists(int32_t index) { return g_sequences.Get(index) != nullptr; }

int32_t Sequence_FindByName(const char* name) {
  CSequence* s = CSequenceManager::FindSequenceByName(name);
  return s ? s->m_index : -1;
}

const char* Sequence_GetName(int32_t index) {
  CSequence* s = g_sequences.Get(index);
  // The text belongs to the sequence and must not be freed or kept beyond it.
  return s ? s->m_name : nullptr;
}

void Sequence_KeepLoose(CSequence* seq) {
  // Such a sequence has no slot, so lookups by id or name do not find it and this root is what
  // holds it.
  GC_AddRoot(seq);
  g_loose.push_back(seq);
}

void Sequence_FreeAll() {
  for (CSequence* s : g_loose) GC_RemoveRoot(s);
  g_loose.clear();
  for (int32_t i = 0; i < g_sequences.capacity; ++i)
    if (CSequence* s = g_sequences.slots[i]) g_sequences.Remove(s);
  g_sequences.Reset();
  // Sequences are already gone here, so hooks run by the instance teardown get null from
  // GetSequence.
  CSequenceManager::Clear();
  AnimCurveTable_FreeAll();
  g_SequencesFromData = 0;
}
