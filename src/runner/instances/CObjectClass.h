#pragma once
// Object classes: the templates of instances, kept in one table keyed by object index. Parents
// are linked and inherited events merged once at load; each class keeps its own instances and
// the instances of itself and all its descendants. The per-event object lists and the
// collision pairs that the frame step reads are built here too. Main thread only.
#include <cstdint>

#include "physics/PhysicsInstanceHost.h"
#include "runtime/containers/HashMap.h"
#include "runtime/containers/LinkedList.h"

class CCode;
class CInstance;
class CObjectClass;
class ZQObjectBase;
struct LoadedGameData;
struct ObjectRecord;

// Event types; a key is (type << 32) | subtype.
enum EventType : int32_t {
  EVENT_CREATE = 0,
  EVENT_DESTROY = 1,
  EVENT_ALARM = 2,
  EVENT_STEP = 3,
  EVENT_COLLISION = 4,
  EVENT_KEYBOARD = 5,
  EVENT_MOUSE = 6,
  EVENT_OTHER = 7,
  EVENT_DRAW = 8,
  EVENT_KEYPRESS = 9,
  EVENT_KEYRELEASE = 10,
  EVENT_CLEANUP = 12,
  EVENT_GESTURE = 13,
  EVENT_PRECREATE = 14,
  kEventTypeCount = 15,
  EVENT_TIMELINE = 100000,  // the current-event type while a timeline moment runs
};
enum StepSubtype : int32_t { STEP_NORMAL = 0, STEP_BEGIN = 1, STEP_END = 2 };
enum OtherSubtype : int32_t {
  OTHER_OUTSIDE = 0,
  OTHER_BOUNDARY = 1,
  OTHER_ANIMATION_END = 7,
  OTHER_END_OF_PATH = 8,
  OTHER_OUTSIDE_VIEW0 = 40,
  OTHER_BOUNDARY_VIEW0 = 50,
};
inline constexpr int64_t Event_Key(int32_t type, int32_t subtype) {
  return static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(type)) << 32) |
                              static_cast<uint32_t>(subtype));
}

// Object flags.
constexpr uint32_t kObjectSolid = 0x1;
constexpr uint32_t kObjectVisible = 0x2;
constexpr uint32_t kObjectPersistent = 0x4;
constexpr uint32_t kObjectCollides = 0x8;         // takes part in collision events
constexpr uint32_t kObjectMayEnterTree = 0x10;
constexpr uint32_t kObjectKeepInTree = 0x20;      // instances are kept in the collision tree
constexpr uint32_t kObjectEventsMerged = 0x40;
constexpr uint32_t kObjectManaged = 0x80;
constexpr uint32_t kObjectInitialFlags = 0x12;

// Runs a code object through the one door and drops its result.
bool Code_RunForEffect(CInstance* self, CInstance* other, CCode* code, int flag);

// One event handler (an object event or a timeline moment): the code it runs and the object
// that defines it. A child's map holds its ancestor's CEvent itself for inherited events.
class CEvent {
 public:
  // A code index below 0 (or a game without code) gives an event that runs nothing.
  CEvent(int32_t objectIndex, int32_t codeIndex);
  ~CEvent();
  CEvent(const CEvent&) = delete;
  CEvent& operator=(const CEvent&) = delete;

  // Runs the code with self and other; the answer of the code run (true without code).
  bool Execute(CInstance* self, CInstance* other);

  CCode* m_pCode = nullptr;
  int32_t m_objectIndex = -1;
};

class CObjectClass {
 public:
  explicit CObjectClass(int32_t index);
  ~CObjectClass();
  CObjectClass(const CObjectClass&) = delete;
  CObjectClass& operator=(const CObjectClass&) = delete;

  // Resets the class and fills it from a loaded OBJT record (own events only).
  void LoadFromRecord(const ObjectRecord& record);
  void SetName(const char* name);  // null or "": no name

  void AddInstance(CInstance* instance);
  void RemoveInstance(CInstance* instance);

  // Own or inherited handler; only when this class defines it; either.
  CEvent* GetEvent(int32_t type, int32_t subtype) const;
  CEvent* GetOwnEvent(int32_t type, int32_t subtype) const;
  bool HasEvent(int32_t type, int32_t subtype) const { return GetEvent(type, subtype) != nullptr; }
  // Whether some ancestor (not the class itself) has that index.
  bool InheritsFrom(int32_t index) const;
  // Whether the class is that object or descends from it.
  bool IsA(int32_t index) const { return m_index == index || InheritsFrom(index); }

  // Own handlers replace an equal key; the class owns them.
  void AddOwnEvent(int32_t type, int32_t subtype, int32_t codeIndex);
  void RemoveInheritedEvents();
  void MergeAncestorEvents();
  void InheritEvents();
  void KeepInCollisionTree();

  // m_instances as one array in list order, for the per-frame passes, so that they walk an
  // array instead of chasing list nodes; kept and made again only after the list changed.
  // Each pass takes it for its walk and gives it back (a nested pass makes one of its own).
  struct PassOrder {
    CInstance** instances = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
    uint32_t changes = 0;  // the list's change count when it was made
  };
  PassOrder TakePassOrder();
  void GiveBackPassOrder(const PassOrder& order);

  char* m_pName = nullptr;
  CObjectClass* m_pParent = nullptr;
  CHashMap<int32_t, CObjectClass*> m_children{4};
  CHashMap<int64_t, CEvent*> m_events{8};
  PhysicsVertex* m_pPhysicsVertices = nullptr;
  uint8_t m_usesPhysics = 0;
  uint8_t m_sensor = 0;
  uint8_t m_awake = 1;
  uint8_t m_kinematic = 0;
  int32_t m_shapeKind = 0;
  int32_t m_collisionGroup = 0;
  float m_density = 0, m_restitution = 0, m_linearDamping = 0, m_angularDamping = 0, m_friction = 0.2f;
  int32_t m_vertexCount = 0;
  SLinkedList<CInstance> m_instances;           // instances of exactly this object
  SLinkedList<CInstance> m_instancesRecursive;  // of this object and every descendant
  uint32_t m_flags = kObjectInitialFlags;
  int32_t m_spriteIndex = -1;
  int32_t m_depth = 0;
  int32_t m_parentIndex = -1;
  int32_t m_maskIndex = -1;
  int32_t m_index;

 private:
  void ClearEvents();

  PassOrder m_passOrder;  // instances null: none kept (never made, or taken)
};

// ---------------------------------------------------------------- The object table.
void Object_Init();
// Builds the classes from the loaded OBJT records, links parents, appends the internal object.
bool Object_Load(const LoadedGameData& game);
void Object_Prepare();  // prints the count
CObjectClass* Object_Find(int32_t index);
bool Object_Exists(int32_t index);
const char* Object_GetName(int32_t index);  // "<undefined>" for none
int32_t Object_FindByName(const char* name);
int32_t Object_Count();          // indices are 0 .. count - 1, some may be empty
int32_t Object_InternalIndex();  // -1 before a load
int32_t Object_Add();
void Object_Remove(int32_t index);
void Object_LinkParents();
void Object_ClearInstanceLists();
void Object_Free();
// Whether some loaded object is managed.
bool Object_AnyManaged();
// Bit 57 of the game header's feature word (decides whether collision pairs are kept).
void Object_SetFeatureWord(uint64_t featureWord);

// ---------------------------------------------------------------- Per-event object lists, built after loading and after parent or event changes.
void ObjectLists_Build();
void ObjectLists_Free();
// Object indices with a handler for (type, subtype), ascending; count 0 when none.
const int32_t* ObjectLists_Get(int32_t type, int32_t subtype, int32_t* count);
void CreateColPairs();
// The collision pair table (only kept when the game needs it).
bool ObjectLists_HasColPairTable();
bool ObjectLists_HasColPair(int32_t objectA, int32_t objectB);
int32_t ObjectLists_ColPairCount();
const int64_t* ObjectLists_ColPairs();  // keys (larger << 32) | smaller, in insertion order

// ---------------------------------------------------------------- Instances of a target: `with`, variable access and the instance built-ins.
// Targets: -1 self, -2 other, -5 global, -3 all of the room, 0..99999 an object with its
// descendants, 100000 and up an instance id. No flag filtering: callers skip dead instances.
class InstanceIterator {
 public:
  void Begin(int32_t target, ZQObjectBase* self, ZQObjectBase* other, bool includeDeactivated);
  ZQObjectBase* Next();  // the current candidate or null; does not move
  void Advance();

 private:
  bool Matches(CInstance* instance) const;
  void Settle();
  enum Stage : int32_t { kDone, kSingle, kRoom, kObject, kChanged, kPending, kDeactivated };
  Stage m_stage = kDone;
  int32_t m_object = -1;
  bool m_includeDeactivated = false;
  ZQObjectBase* m_single = nullptr;
  CInstance* m_roomCursor = nullptr;
  void* m_node = nullptr;
  int32_t m_position = 0;
};
