#pragma once
// Managed objects: every object a script value can hold. Members live in pooled value
// slots reached through a member map keyed by member id; objects of the common kinds are
// recycled through per-kind pools; the collector frees them (GarbageCollector.h).
#include <cstdint>

#include "runtime/objects/ObjectMaps.h"
#include "runtime/values/RValue.h"
#include "runtime/values/RefArray.h"

class CInstance;
class CWeakRef;
struct GCReleaseList;
struct SlotBatch;

enum ObjectKind : int32_t {
  OBJECT_KIND_PLAIN = 0,
  OBJECT_KIND_INSTANCE = 1,
  OBJECT_KIND_ACCESSOR = 2,
  OBJECT_KIND_SCRIPTREF = 3,
  OBJECT_KIND_PROPERTY = 4,
  OBJECT_KIND_ARRAY = 5,
  OBJECT_KIND_WEAKREF = 6,
  OBJECT_KIND_CONTAINER = 7,
  // 8 to 28: engine classes (sequences, curves, nine-slice, filters, audio, zip files).
  OBJECT_KIND_PROTOTYPE = 29,
  kObjectKindCount = 30,
};

enum ObjectFlags : uint32_t {
  kObjExtensible = 0x1,
  kObjDisposed = 0x2,
  kObjConstructor = 0x4,
  kObjClassNamed = 0x8,
  kObjQueued = 0x10,
  kObjRemembered = 0x20,
};

// Compiled script function: writes its result into *result and returns result.
using ScriptFunction = RValue* (*)(CInstance* self, CInstance* other, RValue* result, int argc, RValue** args);

// Built-in function: result, self, other, argument count, argument values.
using NativeEntry = void (*)(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// instanceof of a function object: 1 yes, 0 no, 2 the function has no prototype object.
using HasInstanceHook = int (*)(ZQObjectBase* function, const RValue* value);
// Makes the object that new creates for a native constructor.
using ConstructHook = void (*)(RValue* out);

// Property hooks (script-object model).
using GetOwnPropertyHook = void (*)(ZQObjectBase* object, RValue* out, const char* name);
using DeletePropertyHook = void (*)(ZQObjectBase* object, RValue* out, const char* name, bool strict);
using DefineOwnPropertyHook = int (*)(ZQObjectBase* object, const char* name, RValue* value, bool throwOnFail);

class CInstanceBase {
 public:
  virtual ~CInstanceBase();
  virtual RValue* FindMemberInChain(int id) = 0;
  virtual RValue* GetOrCreateSlotRef(int id) = 0;

  RValue* m_pSlots = nullptr;  // direct slots by member id; never asked for here
};

// Shapes: objects that added the same members in the same order share one, an index into a
// table of shapes that lives as long as the program (main thread only). While an object has one,
// its i-th member's value lies at index i of its block, so a site that met the shape before
// takes the value from the block without probing the map. The map stays the record everything
// else reads (order, enumeration, marking, copies); an object keeps to its map (the dictionary
// shape) for good once a member is removed or its block is full.
constexpr uint32_t kShapeDictionary = 0;
constexpr uint32_t kShapeEmpty = 1;
// Set in an object's shape once some of its members lie past its block, in pooled slots: a
// lookup without a site's memory then probes the map at once (the pairs noted last hold only
// blocks'), told apart from the other shapes by the same test as the two above.
constexpr uint32_t kShapePastBlock = 0x80000000u;
// The map's size: the values follow it in its block.
constexpr size_t kMemberStoreHeader = 32;

// {name, getter, setter} of a native class's method table.
struct NativeClassMethod {
  const char* m_name;
  ScriptFunction m_getter;
  ScriptFunction m_setter;
};

class ZQObjectBase : public CInstanceBase {
 public:
  ZQObjectBase(int slotCount, uint32_t defaultSlotKind);
  ~ZQObjectBase() override;
  ZQObjectBase(const ZQObjectBase&) = delete;
  ZQObjectBase& operator=(const ZQObjectBase&) = delete;

  // Virtual operations, in table order after the two above.
  RValue* FindMemberInChain(int id) override;
  RValue* GetOrCreateSlotRef(int id) override;
  virtual bool MarkForGC(uint32_t* bitmap, int bitmapBits);
  virtual bool MarkSelf(uint32_t* bitmap, int bitmapBits);
  virtual void MarkChildren(uint32_t* bitmap, int bitmapBits);
  virtual void Free();
  virtual void ThreadFree(GCReleaseList* list);
  virtual void PreFree();
  virtual RValue* GetDisposeHook();

  // Members by id and by name.
  RValue* GetSlotById(int id);
  RValue* FindSlot(int id) const;
  bool HasMember(const char* name) const;
  RValue* GetOrCreateSlotByName(const char* name);
  RValue* FindSlotByName(const char* name) const;
  // The map, when there is none yet: 8 entries, or enough for `members` without a rebuild, and
  // the block for at least `blockMembers` shaped values (`members` when not given). The map's
  // size decides the order members are listed in: only a count the map was always made for
  // may size it.
  void CreateMemberMap(int32_t members = 0, int32_t blockMembers = -1);
  // Removes an own member (struct_remove): its value released, its slot given back; false when
  // there was none. The object keeps to its map from then on.
  bool RemoveMember(int id);
  // The shaped members' values: member i of the shape at index i (valid while m_shape is one).
  RValue* MemberBlock() const { return reinterpret_cast<RValue*>(reinterpret_cast<char*>(m_pMembers) + kMemberStoreHeader); }
  // Whether every member lies in the block, as the map's first Count() values (a shape with none
  // past the block): the marking then reads the block and not the map's table.
  bool MembersAllInBlock() const { return m_pMembers && m_shape != kShapeDictionary && !(m_shape & kShapePastBlock); }

  // Named setters; ignored unless the object is extensible.
  void AddString(const char* name, const char* text, uint32_t flags);
  void AddValue(const char* name, const RValue* value, uint32_t flags);
  void AddInt(const char* name, int32_t value, uint32_t flags);
  void AddReal(const char* name, double value, uint32_t flags);
  void AddObject(const char* name, ZQObjectBase* object, uint32_t flags);
  void AddPointer(const char* name, void* pointer, uint32_t flags);
  void AddInt64(const char* name, int64_t value, uint32_t flags);
  void AddBool(const char* name, bool value, uint32_t flags);
  bool IsExtensible() const { return (m_flags & kObjExtensible) != 0; }

  // Class name once only (flag 8); prototype link with the write barrier.
  static void SetClassName(ZQObjectBase* object, const char* name);
  static void SetPrototype(ZQObjectBase* object, ZQObjectBase* prototype);
  // object -> child -> parent (constructors of child structs).
  static void LinkInheritance(ZQObjectBase* object, ZQObjectBase* child, ZQObjectBase* parent);
  static bool IsFunction(const ZQObjectBase* object) { return object && object->m_kind == OBJECT_KIND_SCRIPTREF; }

  void SetupNativeClass(ZQObjectBase** prototypeVariable, const char* className, const char* prototypeClassName,
                        const NativeClassMethod* methods, int methodCount);
  void AddWeakRef(CWeakRef* ref);

  // Releases every member (to the release list on the collector thread) and the prototype.
  void ReleaseValues(GCReleaseList* list);
  bool IsPooledKind() const { return m_kind == OBJECT_KIND_PLAIN || m_kind == OBJECT_KIND_ACCESSOR || m_kind == OBJECT_KIND_PROPERTY; }

  // What a member lookup and the marking read lies in the first 112 bytes, so that either
  // touches as few of the object's cache lines as can be; the name and hooks last. An object
  // starts on 16 bytes: the block and shape a remembered lookup reads share 16 of them (one
  // line), and the table and mask a probe reads the 16 before.
  ZQObjectBase* m_pNext = nullptr;
  ZQObjectBase* m_pPrev = nullptr;
  // The member map's table and mask, kept up to date by the member writes, so that a lookup
  // or the marking walks the table without loading the map.
  CMemberMap::Element* m_pMemberTable = CMemberMap::EmptyTable();
  uint32_t m_memberMask = 0;
  uint32_t m_flags = 1;
  // The map, and behind it in the same block the shaped members' values (MemberBlock).
  CMemberMap* m_pMembers = nullptr;
  // The members' shape (kShapeDictionary, kShapeEmpty or one a site may have remembered, with
  // kShapePastBlock once members lie past the block).
  uint32_t m_shape = kShapeEmpty;
  int32_t m_kind = OBJECT_KIND_PLAIN;
  ZQObjectBase* m_pPrototype = nullptr;
  CWeakRef** m_pWeakRefs = nullptr;
  uint32_t m_slotCount = 0;
  uint32_t m_slotCapacity = 0;
  uint32_t m_markEpoch = 0;
  int32_t m_generation = 0;
  uint32_t m_creationEpoch = 0;
  int32_t m_tableIndex = -1;
  uint32_t m_defaultSlotKind = VALUE_UNSET;
  uint32_t m_weakRefCount = 0;
  GetOwnPropertyHook m_getOwnProperty = nullptr;  // read at each step of a script-object lookup
  const char* m_className = nullptr;
  DeletePropertyHook m_deleteProperty = nullptr;
  DefineOwnPropertyHook m_defineOwnProperty = nullptr;

 protected:
  // Table registration, generation, creation epoch and flags of a new object.
  void RegisterWithCollector();
};

ZQObjectBase* ZQObjectBase_Alloc(int slotCount, uint32_t defaultSlotKind, int objectKind, bool allocSlots);
RValue* ZQObjectBase_CallGetOrCreateSlotRef(ZQObjectBase* object, int id);

// Where property objects may lie: a bit per hash of an address, set for every property object
// made and never cleared, so that a clear bit shows an object value is none without loading the
// object (a cold cache line for most member reads that yield a struct).
extern uint64_t g_propertyAddresses[64];
inline uint32_t ZQObject_PropertyAddressBit(const void* p) {
  return static_cast<uint32_t>((reinterpret_cast<uintptr_t>(p) >> 4) * 0x9E3779B97F4A7C15ull >> 52);
}
inline bool ZQObject_MayBePropertyAddress(const void* p) {
  const uint32_t bit = ZQObject_PropertyAddressBit(p);
  return (g_propertyAddresses[bit >> 6] >> (bit & 63)) & 1;
}

// A member name's memory of the last two shapes it was met in and where its value lies: an
// index into their blocks (or their prototype's), or, for a member past the block (a pooled
// slot), the index of its entry in the object's map. A (shape, member) pair always has the same
// block index, so a block entry can only fail to match; a map entry is checked to hold the
// member, since maps of one shape may differ in size. kNoShape marks an empty one.
struct MemberSiteCache {
  static constexpr uint32_t kNoShape = 0xFFFFFFFFu;
  // In m_prototypeShape: the object's own member, its value reached through map entry m_index.
  static constexpr uint32_t kMapEntry = 0xFFFFFFFEu;
  uint32_t m_shape[2] = {kNoShape, kNoShape};
  uint32_t m_index[2] = {0, 0};
  // kNoShape: the object's own member; kMapEntry: the same, past its block; else the shape its
  // prototype must show, whose block holds the member (the object's shape lacks it, so the
  // object has none of its own).
  uint32_t m_prototypeShape[2] = {kNoShape, kNoShape};
};
RValue* MemberSite_FindSlow(ZQObjectBase* o, int id, MemberSiteCache* site);
RValue* MemberSite_SlotSlow(ZQObjectBase* o, int id, MemberSiteCache* site);

// The value of map entry `index` when it holds member `id`, else null.
[[gnu::always_inline]] inline RValue* MemberSite_MapEntry(const ZQObjectBase* o, int id, uint32_t index) {
  if (index > o->m_memberMask) return nullptr;
  const CMemberMap::Element& e = o->m_pMemberTable[index];
  return e.key == id && e.hash != 0 ? e.value : nullptr;
}
[[gnu::always_inline]] inline RValue* MemberSite_Way(const ZQObjectBase* o, int id, const MemberSiteCache* site, int way) {
  const uint32_t in = site->m_prototypeShape[way];
  if (in == MemberSiteCache::kNoShape) [[likely]]
    return o->MemberBlock() + site->m_index[way];
  if (in == MemberSiteCache::kMapEntry) return MemberSite_MapEntry(o, id, site->m_index[way]);
  const ZQObjectBase* p = o->m_pPrototype;
  return p && p->m_shape == in ? p->MemberBlock() + site->m_index[way] : nullptr;
}
[[gnu::always_inline]] inline RValue* MemberSite_Hit(const ZQObjectBase* o, int id, const MemberSiteCache* site) {
  const uint32_t shape = o->m_shape;
  if (shape == site->m_shape[0]) return MemberSite_Way(o, id, site, 0);
  if (shape == site->m_shape[1]) return MemberSite_Way(o, id, site, 1);
  return nullptr;
}
// What o->FindMemberInChain(id) answers; a hit holding what may be a property object goes the
// long way, to its getter.
[[gnu::always_inline]] inline RValue* ZQObject_FindMemberAt(ZQObjectBase* o, int id, MemberSiteCache* site) {
  RValue* slot = MemberSite_Hit(o, id, site);
  if (slot && !(slot->m_kind == VALUE_OBJECT && ZQObject_MayBePropertyAddress(slot->m_pObj))) [[likely]]
    return slot;
  return MemberSite_FindSlow(o, id, site);
}
// What o->GetSlotById(id) answers (own members only: a prototype's is no write's).
[[gnu::always_inline]] inline RValue* ZQObject_SlotAt(ZQObjectBase* o, int id, MemberSiteCache* site) {
  const uint32_t shape = o->m_shape;
  if (shape == site->m_shape[0] && site->m_prototypeShape[0] == MemberSiteCache::kNoShape) [[likely]]
    return o->MemberBlock() + site->m_index[0];
  if (shape == site->m_shape[1] && site->m_prototypeShape[1] == MemberSiteCache::kNoShape)
    return o->MemberBlock() + site->m_index[1];
  for (int way = 0; way < 2; ++way)
    if (shape == site->m_shape[way] && site->m_prototypeShape[way] == MemberSiteCache::kMapEntry)
      if (RValue* slot = MemberSite_MapEntry(o, id, site->m_index[way])) return slot;
  return MemberSite_SlotSlow(o, id, site);
}

// The collector object of an array (kind 5): frees the elements and the record with itself.
class GCArrayThing : public ZQObjectBase {
 public:
  GCArrayThing();
  ~GCArrayThing() override;
  bool MarkForGC(uint32_t* bitmap, int bitmapBits) override;
  void Free() override;
  void ThreadFree(GCReleaseList* list) override;
  // Releases every element in place and empties the array (the record stays).
  void ReleaseElements();

  RefArray* m_pArray;  // the record below while the thing lives; null once it is freed

 private:
  // Thing and record are made and freed together, so they share one block: one allocation an
  // array fewer, and the record beside the object the collector reads.
  RefArray m_record{};
};

// A set of objects (kind 7), such as the collector's root container.
class GCObjectContainer : public ZQObjectBase {
 public:
  GCObjectContainer();
  ~GCObjectContainer() override;
  bool MarkForGC(uint32_t* bitmap, int bitmapBits) override;
  void Free() override;
  void ThreadFree(GCReleaseList* list) override;

  CObjectSet* m_pSet;
};

// Weak reference (kind 6): reads its target through the member "ref" until it is freed.
class CWeakRef : public ZQObjectBase {
 public:
  CWeakRef();
  void Free() override;
  void ThreadFree(GCReleaseList* list) override;
  void PreFree() override;
  void SetTarget(ZQObjectBase* object);

  ZQObjectBase* m_pTarget = nullptr;
};

// Method value (kind 3).
class CScriptRef : public ZQObjectBase {
 public:
  CScriptRef();
  ~CScriptRef() override;
  bool MarkForGC(uint32_t* bitmap, int bitmapBits) override;
  void Free() override;
  void ThreadFree(GCReleaseList* list) override;

  void* m_pScript = nullptr;                // byte-code script record, or null
  NativeEntry m_pNativeEntry = nullptr;     // built-in function, or null
  ScriptFunction m_pFunction = nullptr;     // compiled function, or null
  RValue m_callee;     // names the callee; unset at construction
  RValue m_boundSelf;  // an object value when bound, else unset
  ZQObjectBase* m_pConstructPrototype = nullptr;  // the script's statics object
  HasInstanceHook m_pHasInstance = nullptr;
  ConstructHook m_pConstruct = nullptr;
  const char* m_name = nullptr;  // shown by the method text form; not owned
  // As a constructor: the members its last struct ended with, which the next one's map is
  // made to hold at once instead of growing through every size below.
  int32_t m_memberHint = 0;

 private:
  void ReleaseOwnValues();
};

// A new method value with `method`'s callee, hooks, name, flags and prototype, bound to `self`.
CScriptRef* ScriptRef_CopyBoundTo(const CScriptRef* method, ZQObjectBase* self);

// Getter of a weak reference's "ref" (builtins_weakref.cpp).
RValue* WeakRef_GetRefProperty(CInstance* self, CInstance* other, RValue* result, int argc, RValue** args);
ZQObjectBase* CreatePropertyObject(ZQObjectBase* owner, ScriptFunction getter, ScriptFunction setter);
// Calls a property object's getter or setter as accessor(owner, owner, result, 1, args): args
// hold the value first when one is given, then the index as an int64 (0x80000000: none).
void PropertyObject_Call(ScriptFunction accessor, ZQObjectBase* owner, int64_t index, const RValue* value,
                         RValue* result);
bool RValue_IsScriptFunction(const RValue* value);
// Whether a callable index (built-in, 100000 + script) exists; installed by the code tables.
void ZQObject_SetCallableIndexQuery(bool (*query)(int64_t index));

// Value slots for members, recycled through the global slot pool (main thread only).
struct SlotBatch {
  RValue* m_first;
  RValue* m_last;
  int64_t m_count;
};
RValue* SlotPool_Alloc();
void SlotPool_Free(RValue* slot, SlotBatch* batch);
void SlotPool_SpliceBatch(SlotBatch* batch);
// Relinks the pool in address order, so that the next slots taken lie side by side (a pool
// hands back the slot freed last first, scattering a new room's members over old pages).
void SlotPool_Order();
int64_t GC_GetPooledSlotBytes();

// Per-kind pools of freed objects (main thread only).
void ObjectPool_Push(ZQObjectBase* object);
// Puts a list {first .. last} linked through m_pNext in front of the kind's pool.
void ObjectPool_SpliceList(int kind, ZQObjectBase* first, ZQObjectBase* last);
int ObjectPool_Count(int kind);
// Relinks every kind's pool in address order, as SlotPool_Order does the slots.
void ObjectPools_Order();
void ObjectPools_FreeAll();
// Deletes pooled objects, kind by kind, until `expired()` (checked every 8 objects) says so.
void ObjectPools_FreeSome(bool (*expired)(void* user), void* user);

// Member ids from names. The variable-name table installs its resolver at start-up;
// until then a table of member names local to this module serves.
using MemberIdResolver = int (*)(const char* name, bool create);
void ZQObject_SetMemberIdResolver(MemberIdResolver resolver);
int ZQObject_MemberId(const char* name, bool create);
// Name of a member id (null when unknown); the variable-name table installs its own.
using MemberNameResolver = const char* (*)(int id);
void ZQObject_SetMemberNameResolver(MemberNameResolver resolver);
const char* ZQObject_MemberName(int id);

// Calls a method value with self and no arguments (installed by the script-call module).
using MethodCaller = void (*)(ZQObjectBase* self, const RValue* method);
void ZQObject_SetMethodCaller(MethodCaller caller);
void ZQObject_CallMethod(ZQObjectBase* self, const RValue* method);

// Whether the game runs (dispose hooks are only looked for then).
void ZQObject_SetGameRunning(bool running);
// Whether an object can have a dispose hook at all: the game runs and some object has used the
// hook's member name.
bool ZQObject_DisposeHooksPossible();

// Shared prototypes, created on first use and kept as collector roots.
ZQObjectBase* ZQObject_StandardObjectPrototype();
ZQObjectBase* ZQObject_MethodPrototype();
// Holder of the plain-struct prototype (made by the script-object model), cleared with the others.
ZQObjectBase** ZQObject_PlainStructPrototypeVariable();
void ZQObject_ForgetSharedPrototypes();

// Default property hooks.
void JS_DefaultGetOwnProperty(ZQObjectBase* object, RValue* out, const char* name);
void JS_DeleteProperty(ZQObjectBase* object, RValue* out, const char* name, bool strict);
int JS_DefineOwnProperty(ZQObjectBase* object, const char* name, RValue* value, bool throwOnFail);
