/*
 * Holds the table of object classes, works out which handlers a class inherits, and serves the
 * lists used to run events and to visit instances. Object_Load turns records into classes and
 * links parents, which spreads handlers down the tree; ObjectLists_Build is a separate step that
 * turns the result into event lists and collision pairs. A handler is shared by pointer between
 * classes, and only the class whose index it carries may delete it. InstanceIterator then walks a
 * target through the instance lists and the queues of changes not yet applied.
 */
#include "runner/instances/CObjectClass.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "os/Timing.h"
#include "runner/datafile/DataFileInternal.h"
#include "runner/datafile/LoadRecords.h"
#include "runner/instances/CInstance.h"
#include "runner/rooms/RoomLists.h"
#include "runtime/containers/ChainedHash.h"
#include "runtime/memory/MemoryManager.h"
#include "runtime/values/RValue.h"
#include "script/Code.h"
#include "script/Variables.h"

namespace {

constexpr int32_t kObjectBuckets = 512;
constexpr int32_t kListSubtypes = 256;
constexpr int32_t kListGrowth = 5;
// Targets below this limit are object indices, while those from it upwards are looked up as
// instance ids.
constexpr int32_t kTargetObjectLimit = 100000;

CHash<CObjectClass>* g_objects = nullptr;
// Covers gaps too: an absent record still uses up an index, and Object_Remove does not lower the
// count. It also bounds the walks over parents and children, so that a loop in the tree cannot run
// forever.
int32_t g_objectCount = 0;
int32_t g_internalObject = -1;
bool g_anyManaged = false;
// With no game loaded the bits are set, so CreateColPairs builds its pair table by default.
uint64_t g_featureWord = ~uint64_t(0);

struct ObjectList {
  int32_t* items = nullptr;
  int32_t count = 0;
  int32_t capacity = 0;
};
ObjectList g_lists[kEventTypeCount][kListSubtypes];

// Collision pairs: a set for lookups, a list for iteration.
CHashMap<int64_t, int32_t>* g_pairSet = nullptr;
std::vector<int64_t> g_pairList;
bool g_pairTable = false;

// Null and empty text both give null, so a class without a name has a null m_pName. The copy
// belongs to the caller, who releases it with MemFree.
char* CopyName(const char* text) {
  if (!text || !*text) return nullptr;
  const size_t n = std::strlen(text) + 1;
  char* copy = static_cast<char*>(MemAlloc(n, __FILE__, __LINE__, false));
  if (copy) std::memcpy(copy, text, n);
  return copy;
}

// The list takes over the new array and capacity only after MemRealloc has returned one. If it
// returns null, the list stays as it was and the index is not added.
void ListAppend(ObjectList& list, int32_t index) {
  if (list.count == list.capacity) {
    const int32_t grown = list.capacity + kListGrowth;
    auto* items = static_cast<int32_t*>(MemRealloc(list.items, sizeof(int32_t) * size_t(grown), __FILE__, __LINE__));
    if (!items) return;
    list.items = items;
    list.capacity = grown;
  }
  list.items[list.count++] = index;
}

// Highest subtype listed per event type, -1 for none.
int32_t ListedSubtypes(int32_t type) {
  // The bounds are inclusive, so 12 means subtypes 0 to 12, and they have to stay below
  // kListSubtypes. Collisions fall under the default, as they are handled through pairs instead.
  switch (type) {
    case EVENT_CREATE: case EVENT_DESTROY: case EVENT_PRECREATE: return 0;
    case EVENT_ALARM: return 12;
    case EVENT_STEP: return 16;
    case EVENT_KEYBOARD: case EVENT_MOUSE: case EVENT_OTHER: case EVENT_KEYPRESS: case EVENT_KEYRELEASE:
    case EVENT_GESTURE: return 128;
    case EVENT_DRAW: return 77;
    default: return -1;
  }
}

// The new class takes the next index after those in use. With ten loaded records it becomes 10 and
// the count rises to 11.
CObjectClass* MakeInternalObject() {
  const int32_t index = g_objectCount;
  auto* c = new CObjectClass(index);
  char name[64];
  std::snprintf(name, sizeof name, "__ZQInternalObject__%d", index);
  c->SetName(name);
  g_objects->Insert(index, c);
  ++g_objectCount;
  return c;
}

template <class F>
void ForEachClass(F&& f) {
  // Classes come in bucket order, not index order. The next link is read after f returns, so f may
  // delete the class but must not remove its node from the table.
  if (!g_objects) return;
  for (int32_t b = 0; b < g_objects->BucketCount(); ++b)
    for (auto* n = g_objects->BucketFirst(b); n; n = n->next) f(n->value);
}

}  // namespace

// ---------------------------------------------------------------- CEvent

CEvent::CEvent(int32_t objectIndex, int32_t codeIndex) : m_objectIndex(objectIndex) {
  // A negative code index makes an event without code. Such a handler still occupies its key, and
  // Execute returns true for it.
  if (codeIndex >= 0) m_pCode = new CCode(codeIndex);
}

CEvent::~CEvent() { delete m_pCode; }

bool CEvent::Execute(CInstance* self, CInstance* other) {
  return m_pCode ? Code_RunForEffect(self, other, m_pCode, 1) : true;
}

// Runs code whose result nobody wants. The result starts as a valid undefined value, and the local
// guard destroys it on leaving the function, also when an exception passes through.
bool Code_RunForEffect(CInstance* self, CInstance* other, CCode* code, int flag) {
  RValue result;
  result.m_kind = VALUE_UNDEFINED;
  result.m_flags = 0;
  result.m_bits = 0;
  struct Release {
    RValue* v;
    ~Release() { RValue_Destroy(v); }
  } release{&result};
  return Code_ExecuteChecked(self, other, code, &result, flag);
}

// ---------------------------------------------------------------- CObjectClass

CObjectClass::CObjectClass(int32_t index) : m_index(index) {}

// ClearEvents deletes the handlers this class defines, so other classes must have dropped their
// borrowed pointers to them before this runs.
CObjectClass::~CObjectClass() {
  ClearEvents();
  MemFree(m_pName);
  MemFree(m_pPhysicsVertices);
  MemFree(m_passOrder.instances);
}

// Hands the caller an array of the instances in list order. The array leaves the class meanwhile,
// so a nested pass over the same class gets one of its own. The caller returns it through
// GiveBackPassOrder.
CObjectClass::PassOrder CObjectClass::TakePassOrder() {
  PassOrder order = m_passOrder;
  m_passOrder = PassOrder{};
  // The list's change counter tells whether the kept array still matches. If it does, nothing is
  // copied.
  if (order.instances && order.changes == m_instances.Changes()) return order;
  const int32_t count = m_instances.Count();
  if (!order.instances || order.capacity < count) {
    MemFree(order.instances);
    // At least one element is allocated, so an object without instances does not ask for an array
    // of size zero.
    order.capacity = count > 0 ? count : 1;
    order.instances = static_cast<CInstance**>(KF_ALLOC_PLAIN(sizeof(CInstance*) * static_cast<size_t>(order.capacity)));
    if (!order.instances) {
      // No array: it matches no list, so the pass walks the list's nodes.
      order = PassOrder{};
      order.changes = m_instances.Changes() - 1;
      return order;
    }
  }
  order.count = 0;
  for (auto* n = m_instances.First(); n; n = n->next) order.instances[order.count++] = n->element;
  order.changes = m_instances.Changes();
  return order;
}

// Takes ownership of the array back. If an outer pass holds A while a nested one takes and returns
// B, B stays with the class and A is freed here.
void CObjectClass::GiveBackPassOrder(const PassOrder& order) {
  if (m_passOrder.instances)
    MemFree(order.instances);  // a nested pass kept a newer one
  else
    m_passOrder = order;
}

void CObjectClass::ClearEvents() {
  // A collision handler may sit under several keys (one per descendant of the other object).
  std::vector<CEvent*> own;
  // Borrowed handlers are left alone, as they belong to the class that defined them.
  m_events.ForEach([&](auto& e) {
    if (e.value && e.value->m_objectIndex == m_index) own.push_back(e.value);
  });
  // Sorting brings equal pointers together so that unique can drop the repeats. Without this, a
  // handler stored under three keys would be deleted three times.
  std::sort(own.begin(), own.end());
  own.erase(std::unique(own.begin(), own.end()), own.end());
  for (CEvent* e : own) delete e;
  m_events.Init(8);
}

void CObjectClass::SetName(const char* name) {
  MemFree(m_pName);
  m_pName = CopyName(name);
}

// Resets the class before filling it, so a class that already holds data can be loaded again. The
// name is left null, and the caller sets it afterwards.
void CObjectClass::LoadFromRecord(const ObjectRecord& record) {
  ClearEvents();
  SetName(nullptr);
  m_instances.Clear();
  m_instancesRecursive.Clear();
  m_flags = kObjectInitialFlags;
  m_spriteIndex = record.sprite;
  // The top bit is dropped only when the three bits below it are clear. 0x80000005 becomes 5,
  // while -1 has those bits set and stays -1.
  if ((static_cast<uint32_t>(m_spriteIndex) & 0x70000000u) == 0)
    m_spriteIndex = static_cast<int32_t>(static_cast<uint32_t>(m_spriteIndex) & 0x7FFFFFFFu);
  if (record.solid) m_flags |= kObjectSolid;
  if (record.visible) m_flags |= kObjectVisible;
  if (record.persistent) m_flags |= kObjectPersistent;
  if (record.managed) {
    m_flags |= kObjectManaged;
    g_anyManaged = true;
  }
  m_depth = record.depth;
  m_parentIndex = record.parent;
  m_maskIndex = record.mask;
  m_usesPhysics = record.usesPhysics;
  m_sensor = record.sensor;
  m_shapeKind = static_cast<int32_t>(record.shape);
  m_density = record.density;
  m_restitution = record.restitution;
  m_collisionGroup = static_cast<int32_t>(record.collisionGroup);
  m_linearDamping = record.linearDamping;
  m_angularDamping = record.angularDamping;
  m_friction = record.friction;
  m_awake = record.awake;
  m_kinematic = record.kinematic;
  MemFree(m_pPhysicsVertices);
  m_pPhysicsVertices = nullptr;
  m_vertexCount = static_cast<int32_t>(record.vertices.size());
  if (m_vertexCount > 0) {
    m_pPhysicsVertices = static_cast<PhysicsVertex*>(
        MemAlloc(sizeof(PhysicsVertex) * size_t(m_vertexCount), __FILE__, __LINE__, false));
    for (int32_t i = 0; i < m_vertexCount && m_pPhysicsVertices; ++i)
      m_pPhysicsVertices[i] = {record.vertices[size_t(i)].first, record.vertices[size_t(i)].second};
  }
  for (const EventRecord& e : record.events) AddOwnEvent(e.type, static_cast<int32_t>(e.subtype), e.codeIndex);
}

void CObjectClass::AddOwnEvent(int32_t type, int32_t subtype, int32_t codeIndex) {
  const int64_t key = Event_Key(type, subtype);
  if (CEvent** old = m_events.FindValue(key)) {
    // Only a handler of this class is deleted when it is replaced. A borrowed one is still in use
    // by its owner, and only the map entry changes.
    if (*old && (*old)->m_objectIndex == m_index) delete *old;
  }
  m_events.Insert(key, new CEvent(m_index, codeIndex));
}

CEvent* CObjectClass::GetEvent(int32_t type, int32_t subtype) const {
  CEvent* const* e = m_events.FindValue(Event_Key(type, subtype));
  return e ? *e : nullptr;
}

// Inherited handlers share the map with the class's own, so the index inside the handler tells
// them apart.
CEvent* CObjectClass::GetOwnEvent(int32_t type, int32_t subtype) const {
  CEvent* e = GetEvent(type, subtype);
  return e && e->m_objectIndex == m_index ? e : nullptr;
}

// Follows the parent indices rather than m_pParent. The walk starts at the parent, so without a
// loop a class does not inherit from itself.
bool CObjectClass::InheritsFrom(int32_t index) const {
  // Bounded: a parent loop made at run time must not hang the walk.
  int32_t p = m_parentIndex;
  for (int32_t guard = 0; p >= 0 && guard <= g_objectCount; ++guard) {
    if (p == index) return true;
    const CObjectClass* c = Object_Find(p);
    if (!c) return false;
    p = c->m_parentIndex;
  }
  return false;
}

// With class 3 under class 1, an instance of 3 enters the direct list of 3 and the recursive lists
// of both 3 and 1. This lets one list answer for a whole branch.
void CObjectClass::AddInstance(CInstance* instance) {
  m_instances.Add(instance);
  int32_t guard = 0;
  for (CObjectClass* c = this; c && guard <= g_objectCount; c = c->m_pParent, ++guard)
    c->m_instancesRecursive.Add(instance);
}

void CObjectClass::RemoveInstance(CInstance* instance) {
  m_instances.Remove(instance);
  int32_t guard = 0;
  for (CObjectClass* c = this; c && guard <= g_objectCount; c = c->m_pParent, ++guard)
    c->m_instancesRecursive.Remove(instance);
}

// The keys are gathered first because removing entries would disturb the walk over the map.
// Clearing the merged flag allows InheritEvents to run again.
void CObjectClass::RemoveInheritedEvents() {
  std::vector<int64_t> inherited;
  m_events.ForEach([&](auto& e) {
    if (!e.value || e.value->m_objectIndex != m_index) inherited.push_back(e.key);
  });
  for (int64_t k : inherited) m_events.Remove(k);
  m_flags &= ~kObjectEventsMerged;
}

// Walks from the nearest ancestor upwards and fills only free keys, so a parent's handler wins
// over a grandparent's. As only an ancestor's own handlers are taken, the order in which classes
// are merged does not matter.
void CObjectClass::MergeAncestorEvents() {
  int32_t guard = 0;
  for (CObjectClass* a = m_pParent; a && a != this && guard <= g_objectCount; a = a->m_pParent, ++guard) {
    a->m_events.ForEach([&](auto& e) {
      if (!e.value || e.value->m_objectIndex != a->m_index) return;  // the ancestor's own only
      if (!m_events.Find(e.key)) m_events.Insert(e.key, e.value);
    });
  }
}

namespace {

void CollectDescendants(const CObjectClass* c, std::vector<int32_t>& out, int32_t depth) {
  // The depth cannot exceed the number of objects in a proper tree, so going beyond it means a
  // loop.
  if (depth > g_objectCount) return;
  c->m_children.ForEach([&](auto& e) {
    out.push_back(e.key);
    if (e.value) CollectDescendants(e.value, out, depth + 1);
  });
}

void InheritEventsGuarded(CObjectClass* c, int32_t depth) {
  if ((c->m_flags & kObjectEventsMerged) || depth > g_objectCount) return;
  // The parent is finished first, as its completed collision entries are copied further down.
  if (c->m_pParent) InheritEventsGuarded(c->m_pParent, depth + 1);
  // Collision with a parent object covers its descendants.
  std::vector<std::pair<int32_t, CEvent*>> own;
  // Collected up front because the loop below inserts into this same map. The upper half of the
  // key is the event type and the lower half the other object's index.
  c->m_events.ForEach([&](auto& e) {
    if ((e.key >> 32) == EVENT_COLLISION && e.value && e.value->m_objectIndex == c->m_index)
      own.emplace_back(static_cast<int32_t>(e.key & 0xFFFFFFFF), e.value);
  });
  // If this class handles collisions with object 2 and object 5 is a child of 2, the same handler
  // is also stored under 5, unless that key is already taken. This is how one handler comes to sit
  // under several keys.
  for (auto& [otherIndex, handler] : own) {
    CObjectClass* other = Object_Find(otherIndex);
    if (!other || other->m_children.Count() == 0) continue;
    std::vector<int32_t> descendants;
    CollectDescendants(other, descendants, 0);
    for (int32_t d : descendants) {
      const int64_t key = Event_Key(EVENT_COLLISION, d);
      if (!c->m_events.Find(key)) c->m_events.Insert(key, handler);
    }
  }
  if (CObjectClass* p = c->m_pParent) {
    std::vector<std::pair<int64_t, CEvent*>> inherited;
    // Brings in the entries the parent gained by covering descendants, which did not exist yet
    // when MergeAncestorEvents ran. Keys whose other object does not exist are left out.
    p->m_events.ForEach([&](auto& e) {
      if ((e.key >> 32) == EVENT_COLLISION && Object_Exists(static_cast<int32_t>(e.key & 0xFFFFFFFF)))
        inherited.emplace_back(e.key, e.value);
    });
    for (auto& [key, handler] : inherited)
      if (!c->m_events.Find(key)) c->m_events.Insert(key, handler);
  }
  c->m_flags |= kObjectEventsMerged;
}

}  // namespace

void CObjectClass::InheritEvents() { InheritEventsGuarded(this, 0); }

void CObjectClass::KeepInCollisionTree() {
  // An explicit stack replaces recursion. The guard limits the number of classes visited, so a
  // loop among the children ends too.
  std::vector<CObjectClass*> stack{this};
  int32_t guard = 0;
  while (!stack.empty() && guard++ <= g_objectCount) {
    CObjectClass* c = stack.back();
    stack.pop_back();
    c->m_flags |= kObjectKeepInTree;
    c->m_children.ForEach([&](auto& e) {
      if (e.value) stack.push_back(e.value);
    });
  }
}

// ---------------------------------------------------------------- the table

void Object_Init() {
  // Anything loaded before is released first, so this may be called again to start over.
  Object_Free();
  g_objects = new CHash<CObjectClass>(kObjectBuckets);
  g_objectCount = 0;
  g_internalObject = -1;
  g_anyManaged = false;
}

bool Object_Load(const LoadedGameData& game) {
  if (!g_objects) Object_Init();
  g_featureWord = game.header.featureMask;
  g_objectCount = static_cast<int32_t>(game.objects.size());
  for (int32_t i = 0; i < g_objectCount; ++i) {
    const ObjectRecord& r = game.objects[size_t(i)];
    // The index of an absent record stays unused, so the later objects keep the indices that the
    // game data refers to.
    if (!r.present) continue;
    auto* c = new CObjectClass(i);
    c->LoadFromRecord(r);
    // Must follow LoadFromRecord, which clears the name.
    c->SetName(r.name);
    g_objects->Insert(i, c);
  }
  // Parents are linked once the records are in the table, because a parent may have a higher index
  // than its child.
  Object_LinkParents();
  g_internalObject = MakeInternalObject()->m_index;
  return true;
}

void Object_Prepare() { DataFile_Log(LoadConsole::Output, "Preparing %d objects:\n", g_objectCount); }

void Object_LinkParents() {
  ForEachClass([](CObjectClass* c) {
    // An object naming itself as parent is left without one. Longer loops pass this check, which
    // is why the walks over the tree carry their own limits.
    if (c->m_parentIndex >= 0 && c->m_parentIndex < kTargetObjectLimit && c->m_parentIndex != c->m_index) {
      if (CObjectClass* p = Object_Find(c->m_parentIndex)) {
        c->m_pParent = p;
        p->m_children.Insert(c->m_index, c);
      }
    }
  });
  const int64_t start = Timing_GetTime();
  // This pass has to finish before the next, as the first handler under a key stays. If a parent
  // handles object 5 and the child handles its parent object 2, the child keeps the parent's
  // handler for 5 instead of stretching its own over it.
  ForEachClass([](CObjectClass* c) { c->MergeAncestorEvents(); });
  ForEachClass([](CObjectClass* c) { c->InheritEvents(); });
  DataFile_Log(LoadConsole::Diagnostic, "Collision Event time(microsecs)=%ld\n",
               static_cast<long>(Timing_GetTime() - start));
}

CObjectClass* Object_Find(int32_t index) { return g_objects ? g_objects->Find(index) : nullptr; }
bool Object_Exists(int32_t index) { return Object_Find(index) != nullptr; }

// Gives a placeholder text rather than null, both for an unknown index and for a class without a
// name.
const char* Object_GetName(int32_t index) {
  const CObjectClass* c = Object_Find(index);
  return c && c->m_pName ? c->m_pName : "<undefined>";
}

int32_t Object_FindByName(const char* name) {
  if (!name || !g_objects) return -1;
  int32_t found = -1;
  for (int32_t b = 0; b < g_objects->BucketCount() && found < 0; ++b)
    for (auto* n = g_objects->BucketFirst(b); n; n = n->next)
      // The first byte in place: a library call per object was most of a lookup's cost.
      if (n->value->m_pName && n->value->m_pName[0] == name[0] && std::strcmp(n->value->m_pName, name) == 0) {
        found = n->key;
        break;
      }
  return found;
}

int32_t Object_Count() { return g_objectCount; }
int32_t Object_InternalIndex() { return g_internalObject; }
bool Object_AnyManaged() { return g_anyManaged; }
void Object_SetFeatureWord(uint64_t featureWord) { g_featureWord = featureWord; }

int32_t Object_Add() {
  if (!g_objects) Object_Init();
  return MakeInternalObject()->m_index;
}

// Removes a class while the rest stay loaded. References from other classes, from instances and
// from ancestors' lists are cut before the delete, and the event lists are rebuilt after it.
void Object_Remove(int32_t index) {
  CObjectClass* c = Object_Find(index);
  if (!c) return;
  // Nothing may keep pointing at the class or at its handlers.
  ForEachClass([&](CObjectClass* o) {
    if (o == c) return;
    // Other classes may hold this class's handlers through inheritance, and the delete below
    // destroys those handlers.
    std::vector<int64_t> borrowed;
    o->m_events.ForEach([&](auto& e) {
      if (e.value && e.value->m_objectIndex == index) borrowed.push_back(e.key);
    });
    for (int64_t k : borrowed) o->m_events.Remove(k);
    if (o->m_pParent == c) o->m_pParent = nullptr;
    o->m_children.Remove(index);
  });
  for (auto* n = c->m_instances.First(); n; n = n->next)
    if (n->element && n->element->m_pObject == c) n->element->m_pObject = nullptr;
  if (c->m_pParent) {
    for (auto* n = c->m_instances.First(); n; n = n->next)
      for (CObjectClass* a = c->m_pParent; a; a = a->m_pParent) a->m_instancesRecursive.Remove(n->element);
  }
  g_objects->Remove(index);
  delete c;
  ObjectLists_Build();
}

// Empties the lists only. The instances themselves are not deleted, nor is their m_pObject
// changed.
void Object_ClearInstanceLists() {
  ForEachClass([](CObjectClass* c) {
    c->m_instances.Clear();
    c->m_instancesRecursive.Clear();
  });
}

void Object_Free() {
  ObjectLists_Free();
  if (!g_objects) return;
  if (g_internalObject >= 0) {
    CObjectClass* internal = g_objects->Find(g_internalObject);
    g_objects->Remove(g_internalObject);
    delete internal;
  }
  // Inherited handlers belong to their definers: drop the borrowed ones first.
  ForEachClass([](CObjectClass* c) { c->RemoveInheritedEvents(); });
  // Each destructor looks at the owner index inside the handlers of its map. Had the borrowed ones
  // not been removed before, it could read a handler that another class had already deleted.
  ForEachClass([](CObjectClass* c) { delete c; });
  delete g_objects;
  g_objects = nullptr;
  g_objectCount = 0;
  g_internalObject = -1;
}

// ---------------------------------------------------------------- per-event lists

void ObjectLists_Build() {
  // Only the counts go back to zero, so the arrays are reused by the next build.
  for (int32_t t = 0; t < kEventTypeCount; ++t)
    for (int32_t s = 0; s < kListSubtypes; ++s) g_lists[t][s].count = 0;
  for (int32_t t = 0; t < kEventTypeCount; ++t) {
    const int32_t last = ListedSubtypes(t);
    // Going by index gives lists in ascending object order, unlike ForEachClass. GetEvent also
    // finds inherited handlers, so a child is listed for the events of its parent.
    for (int32_t i = 0; i < g_objectCount && last >= 0; ++i) {
      const CObjectClass* c = Object_Find(i);
      if (!c) continue;
      for (int32_t s = 0; s <= last; ++s)
        if (c->GetEvent(t, s)) ListAppend(g_lists[t][s], i);
    }
  }
  CreateColPairs();
}

void ObjectLists_Free() {
  for (auto& type : g_lists)
    for (ObjectList& l : type) {
      MemFree(l.items);
      l = ObjectList{};
    }
  delete g_pairSet;
  g_pairSet = nullptr;
  g_pairList.clear();
  g_pairTable = false;
}

// The array belongs to the table and may move or be refilled at the next ObjectLists_Build, so it
// should not be kept. Out-of-range arguments give null and a count of 0.
const int32_t* ObjectLists_Get(int32_t type, int32_t subtype, int32_t* count) {
  if (type < 0 || type >= kEventTypeCount || subtype < 0 || subtype >= kListSubtypes) {
    *count = 0;
    return nullptr;
  }
  *count = g_lists[type][subtype].count;
  return g_lists[type][subtype].items;
}

void CreateColPairs() {
  const int64_t start = Timing_GetTime();
  bool anyPhysics = false;
  ForEachClass([&](CObjectClass* c) { anyPhysics = anyPhysics || c->m_usesPhysics; });
  // The pair table is built only if an object is managed or uses physics, or if the feature bit is
  // set. The collision flags on the classes are set either way.
  g_pairTable = g_anyManaged || anyPhysics || ((g_featureWord >> 57) & 1);
  delete g_pairSet;
  g_pairSet = g_pairTable ? new CHashMap<int64_t, int32_t>(16) : nullptr;
  g_pairList.clear();
  int32_t withCollisions = 0;
  ForEachClass([&](CObjectClass* c) {
    bool any = false;
    c->m_events.ForEach([&](auto& e) {
      if ((e.key >> 32) != EVENT_COLLISION) return;
      any = true;
      const int32_t other = static_cast<int32_t>(e.key & 0xFFFFFFFF);
      c->m_flags |= kObjectCollides;
      CObjectClass* o = Object_Find(other);
      // A handler for an object that does not exist marks this class as colliding but makes no
      // pair.
      if (!o) return;
      o->m_flags |= kObjectCollides;
      if (!g_pairSet) return;
      // The larger index goes into the upper half, so both directions share a key: 3 with 7 and 7
      // with 3 both give 7 above and 3 below. ObjectLists_HasColPair has to build its key the same
      // way.
      const int32_t hi = other > c->m_index ? other : c->m_index;
      const int32_t lo = other > c->m_index ? c->m_index : other;
      const int64_t key = (static_cast<int64_t>(hi) << 32) | static_cast<uint32_t>(lo);
      // The set keeps the list free of duplicates, for instance when both objects handle the
      // collision with each other.
      if (!g_pairSet->Find(key)) {
        g_pairSet->Insert(key, 1);
        g_pairList.push_back(key);
      }
    });
    if (any && g_pairTable) ++withCollisions;
  });
  const int64_t elapsed = Timing_GetTime() - start;
  DataFile_Log(LoadConsole::Diagnostic,
               "CreateColPairs took %lfs %lld usecs for %d object types obj_col_numb=%d physobjcount=%d "
               "resizes %d final size %d\n",
               static_cast<double>(elapsed / 1000) / 1000.0, static_cast<long long>(elapsed), g_objectCount, 0,
               withCollisions, 0, static_cast<int>(g_pairList.size()));
}

bool ObjectLists_HasColPairTable() { return g_pairTable; }

bool ObjectLists_HasColPair(int32_t a, int32_t b) {
  // Without a table the answer is false as well, so ObjectLists_HasColPairTable has to be asked to
  // tell the two cases apart.
  if (!g_pairSet) return false;
  const int32_t hi = a > b ? a : b, lo = a > b ? b : a;
  return g_pairSet->Find((static_cast<int64_t>(hi) << 32) | static_cast<uint32_t>(lo)) != nullptr;
}

int32_t ObjectLists_ColPairCount() { return static_cast<int32_t>(g_pairList.size()); }
// The pointer is good only until CreateColPairs runs again, as that refills the list.
const int64_t* ObjectLists_ColPairs() { return g_pairList.data(); }

// ---------------------------------------------------------------- iteration

void InstanceIterator::Begin(int32_t target, ZQObjectBase* self, ZQObjectBase* other, bool includeDeactivated) {
  // Every field is reset, so an iterator can be used again. After Begin it already stands on the
  // first candidate, if there is one.
  m_stage = kDone;
  m_single = nullptr;
  m_object = -1;
  m_includeDeactivated = includeDeactivated;
  m_node = nullptr;
  m_position = 0;
  m_roomCursor = nullptr;
  // These targets give at most one result: -1 is self, -2 is other, -5 is the global object, and
  // large numbers are instance ids. If the lookup gives null, the iterator is done at once.
  if (target == -1 || target == -2 || target == -5 || target >= kTargetObjectLimit) {
    m_single = target == -1 ? self : target == -2 ? other : target == -5 ? g_pGlobal : Instance_FindById(target);
    if (m_single) m_stage = kSingle;
    return;
  }
  // Target -3 visits the active instances of the current room. Without a room there is nothing to
  // visit.
  if (target == -3) {
    if (CRoomInstanceLists* room = Room_Current()) {
      m_roomCursor = room->m_active.m_pFirst;
      m_stage = kRoom;
    }
    return;
  }
  if (target < 0) return;
  m_object = target;
  m_stage = kObject;
  // The recursive list includes the instances of descendants. An unknown object leaves the node
  // null, and Settle moves on to the later stages.
  if (CObjectClass* c = Object_Find(target)) m_node = c->m_instancesRecursive.First();
  Settle();
}

bool InstanceIterator::Matches(CInstance* instance) const {
  return instance && instance->m_pObject && instance->m_pObject->IsA(m_object);
}

// Moves forward to a valid candidate of the current stage, passing to later stages.
void InstanceIterator::Settle() {
  using Node = SLinkedList<CInstance>::Node;
  // The stages run from the object's list through queued object changes and pending creations to
  // deactivated instances, if wanted. The loop ends at a candidate or at kDone, so Next does not
  // have to search.
  for (;;) {
    switch (m_stage) {
      case kObject: {
        auto* n = static_cast<Node*>(m_node);
        if (n && n->element) return;
        m_stage = kChanged;
        m_position = 0;
        break;
      }
      case kChanged:
        // An instance with a queued change already has its new class but is still in the old
        // class's lists. Without this stage a search for the new class would miss it.
        while (m_position < Instance_ObjectChangeCount() && !Matches(Instance_ObjectChangeAt(m_position)))
          ++m_position;
        if (m_position < Instance_ObjectChangeCount()) return;
        m_stage = kPending;
        m_position = 0;
        break;
      case kPending: {
        CRoomInstanceLists* room = Room_Current();
        const int32_t n = room ? static_cast<int32_t>(room->m_pendingActivation.size()) : 0;
        auto at = [&](int32_t i) { return room->m_pendingActivation[size_t(i)]; };
        // Pending entries also include plain activations and deactivations, so only those still
        // waiting for their creation are taken here.
        while (m_position < n &&
               !((at(m_position)->m_instFlags & kInstCreationPending) && Matches(at(m_position))))
          ++m_position;
        if (m_position < n) return;
        m_stage = m_includeDeactivated && room ? kDeactivated : kDone;
        m_roomCursor = room ? room->m_deactivated.m_pFirst : nullptr;
        break;
      }
      case kDeactivated:
        while (m_roomCursor && !Matches(m_roomCursor)) m_roomCursor = m_roomCursor->m_pNextInstance;
        if (m_roomCursor) return;
        m_stage = kDone;
        break;
      case kRoom:
        if (!m_roomCursor) m_stage = kDone;
        return;
      default:
        return;
    }
  }
}

// Returns the current candidate without moving, so repeated calls give the same one until Advance.
// The node is not checked for null in the object stage because Settle leaves that stage when there
// is none.
ZQObjectBase* InstanceIterator::Next() {
  switch (m_stage) {
    case kSingle: return m_single;
    case kRoom: return m_roomCursor;
    case kObject: return static_cast<SLinkedList<CInstance>::Node*>(m_node)->element;
    case kChanged: return Instance_ObjectChangeAt(m_position);
    case kPending: return Room_Current()->m_pendingActivation[size_t(m_position)];
    case kDeactivated: return m_roomCursor;
    default: return nullptr;
  }
}

void InstanceIterator::Advance() {
  switch (m_stage) {
    case kSingle: m_stage = kDone; return;
    case kRoom: m_roomCursor = m_roomCursor ? m_roomCursor->m_pNextInstance : nullptr; break;
    // The next link is read only now, after the caller has worked on the instance, so the current
    // node has to survive until this call.
    case kObject: m_node = static_cast<SLinkedList<CInstance>::Node*>(m_node)->next; break;
    case kChanged: case kPending: ++m_position; break;
    case kDeactivated: m_roomCursor = m_roomCursor->m_pNextInstance; break;
    default: return;
  }
  Settle();
}
