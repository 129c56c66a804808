#include "runner/CRoom.h"

#include <deque>
#include <vector>

#include "runner/DataFile.h"
#include "runtime/GarbageCollector.h"
#include "runtime/RValue.h"
#include "runtime/ZQObject.h"
#include "script/CompiledCode.h"
#include "script/InstanceDirectory.h"
#include "script/RuntimeError.h"
#include "script/ScriptTypes.h"

namespace {

constexpr int kMaxEventDepth = 32;
constexpr uint32_t kPersistent = 0x40;
constexpr uint32_t kNotAlive = 0x100003;
constexpr int32_t kNoEventObject = static_cast<int32_t>(0xFEEEDEAD);

int32_t g_room = -1;
std::deque<CRoomInstance> g_instances;
int32_t g_nextId = 100001;
int g_depth = 0;
int32_t g_eventObject = kNoEventObject, g_eventType = -1, g_eventSubtype = -1;

const ObjectRecord* FindObject(int32_t index) {
  const LoadedGameData& game = DataFile_Game();
  if (index < 0 || static_cast<size_t>(index) >= game.objects.size()) return nullptr;
  const ObjectRecord& o = game.objects[static_cast<size_t>(index)];
  return o.present ? &o : nullptr;
}

// The handler's code index and defining object, walking up the parents.
bool FindHandler(int32_t objectIndex, int32_t type, int32_t subtype, int32_t* code, int32_t* owner) {
  for (int guard = 0; guard < 1000 && objectIndex >= 0; ++guard) {
    const ObjectRecord* o = FindObject(objectIndex);
    if (!o) return false;
    for (const EventRecord& e : o->events) {
      if (e.type == type && static_cast<int32_t>(e.subtype) == subtype) {
        *code = e.codeIndex;
        *owner = objectIndex;
        return true;
      }
    }
    objectIndex = o->parent;
  }
  return false;
}

CRoomInstance* FindRoomInstance(ZQObjectBase* object) {
  for (CRoomInstance& i : g_instances)
    if (i.object == object) return &i;
  return nullptr;
}

void RunCode(int32_t codeIndex, ZQObjectBase* self, ZQObjectBase* other) {
  const CompiledCodeEntry* e = CompiledCode_Get(codeIndex);
  if (e && e->m_event) e->m_event(Script_AsInstance(self), Script_AsInstance(other));
}

void FreeInstances() {
  for (CRoomInstance& i : g_instances) GC_RemoveRoot(i.object);
  g_instances.clear();
}

void PassOverRoom(int32_t type, int32_t subtype) {
  // Instances made during the pass join at the next list update, so walk a fixed count.
  const size_t n = g_instances.size();
  for (size_t k = 0; k < n && k < g_instances.size(); ++k) {
    CRoomInstance& i = g_instances[k];
    if (i.flags & kNotAlive) continue;
    Room_PerformEvent(i.object, i.object, i.objectIndex, type, subtype);
  }
}

class CRoomDirectory : public IInstanceDirectory {
 public:
  ZQObjectBase* FindInstance(int32_t id) override {
    for (CRoomInstance& i : g_instances)
      if (i.id == id) return i.object;
    return nullptr;
  }
  int32_t InstanceId(ZQObjectBase* instance) override {
    CRoomInstance* i = FindRoomInstance(instance);
    return i ? i->id : -1;
  }
  int32_t InstanceObjectIndex(ZQObjectBase* instance) override {
    CRoomInstance* i = FindRoomInstance(instance);
    return i ? i->objectIndex : -1;
  }
  uint32_t InstanceFlags(ZQObjectBase* instance) override {
    CRoomInstance* i = FindRoomInstance(instance);
    return i ? i->flags : 0;
  }
  bool ForEachRoomInstance(InstanceVisitor visit, void* user) override {
    if (g_room < 0) return false;
    for (CRoomInstance& i : g_instances)
      if (!visit(user, i.object)) break;
    return true;
  }
  void ForEachObjectInstance(int32_t objectIndex, InstanceVisitor visit, void* user) override {
    for (CRoomInstance& i : g_instances)
      if (ObjectIsA(i.objectIndex, objectIndex) && !visit(user, i.object)) return;
  }
  void ForEachChangedObjectInstance(InstanceVisitor, void*) override {}
  void ForEachChangedActivationInstance(InstanceVisitor, void*) override {}
  bool ObjectIsA(int32_t objectIndex, int32_t ancestorIndex) override {
    for (int guard = 0; guard < 1000 && objectIndex >= 0; ++guard) {
      if (objectIndex == ancestorIndex) return true;
      const ObjectRecord* o = FindObject(objectIndex);
      if (!o) return false;
      objectIndex = o->parent;
    }
    return false;
  }
  const char* ObjectName(int32_t objectIndex) override {
    const ObjectRecord* o = FindObject(objectIndex);
    return o ? o->name : nullptr;
  }
};

CRoomDirectory g_directory;

}  // namespace

int32_t Room_CurrentIndex() { return g_room; }
int32_t Room_InstanceCount() { return static_cast<int32_t>(g_instances.size()); }
const CRoomInstance* Room_InstanceAt(int32_t i) {
  if (i < 0 || static_cast<size_t>(i) >= g_instances.size()) return nullptr;
  return &g_instances[static_cast<size_t>(i)];
}

bool Room_Exists(int32_t index) {
  const LoadedGameData& game = DataFile_Game();
  return index >= 0 && static_cast<size_t>(index) < game.rooms.size() &&
         game.rooms[static_cast<size_t>(index)].present;
}

const char* Room_GetName(int32_t index) {
  return Room_Exists(index) ? DataFile_Game().rooms[static_cast<size_t>(index)].name : nullptr;
}

int32_t Room_First() {
  const LoadedGameData& game = DataFile_Game();
  for (int32_t r : game.header.roomOrder)
    if (Room_Exists(r)) return r;
  return -1;
}

bool Room_Start(int32_t index) {
  if (!Room_Exists(index)) return false;
  const RoomRecord& room = DataFile_Game().rooms[static_cast<size_t>(index)];
  g_room = index;
  if (g_nextId < 100001) g_nextId = 100001;
  const size_t first = g_instances.size();
  std::vector<const RoomInstanceRecord*> records;
  for (const RoomInstanceRecord& r : room.instances) {
    if (!FindObject(r.object)) continue;
    ZQObjectBase* o = ZQObjectBase_Alloc(0, VALUE_UNSET, OBJECT_KIND_INSTANCE, false);
    GC_AddRoot(o);
    const int32_t id = r.id >= 100000 ? r.id : g_nextId++;
    if (id >= g_nextId) g_nextId = id + 1;
    g_instances.push_back({o, id, r.object, 0, static_cast<float>(r.x), static_cast<float>(r.y)});
    records.push_back(&r);
  }
  for (size_t k = 0; k < records.size() && first + k < g_instances.size(); ++k) {
    const RoomInstanceRecord* r = records[k];
    ZQObjectBase* self = g_instances[first + k].object;
    if (r->preCreateCode >= 0) RunCode(r->preCreateCode, self, self);
    Room_PerformEvent(self, self, r->object, 0, 0);
    if (r->creationCode >= 0) RunCode(r->creationCode, self, self);
  }
  if (room.creationCode >= 0) {
    ZQObjectBase* global = GC_GetGlobalObject();
    RunCode(room.creationCode, global, global);
  }
  return true;
}

void Room_End() {
  FreeInstances();
  g_room = -1;
}

bool Room_Switch(int32_t index) {
  if (!Room_Exists(index)) {
    ReportRuntimeError("Unable to find room index %d", index);
    return false;
  }
  Room_End();
  return Room_Start(index);
}

void Room_PerformEvent(ZQObjectBase* self, ZQObjectBase* other, int32_t objectIndex, int32_t type,
                       int32_t subtype) {
  if (!self || self->m_kind != OBJECT_KIND_INSTANCE) {
    ReportRuntimeError("Attempt to dispatch event on non-instance object");
    return;
  }
  if (g_room < 0) return;
  if (type != 12 && Game_PendingRoom() != -1) {
    CRoomInstance* i = FindRoomInstance(self);
    const bool persistent = (i && (i->flags & kPersistent)) ||
                            (Room_Exists(g_room) && DataFile_Game().rooms[static_cast<size_t>(g_room)].persistent);
    const bool allowed = type == 0 || type == 1 || type == 2 || type == 7 || type == 14;
    if (!persistent || !allowed) return;
  }
  int32_t code = -1, owner = -1;
  if (!FindHandler(objectIndex, type, subtype, &code, &owner)) return;
  struct Depth {
    Depth() { ++g_depth; }
    ~Depth() { --g_depth; }
  } depth;
  if (g_depth > kMaxEventDepth) {
    ReportRuntimeError("PerformEvent recursion depth failure - check for infinite loops, check objects for parenting");
    return;
  }
  struct Saved {
    int32_t o = g_eventObject, t = g_eventType, s = g_eventSubtype;
    ~Saved() {
      g_eventObject = o;
      g_eventType = t;
      g_eventSubtype = s;
    }
  } saved;
  g_eventObject = owner;
  g_eventType = type;
  g_eventSubtype = subtype;
  RunCode(code, self, other);
}

void Room_GetCurrentEvent(int32_t* object, int32_t* type, int32_t* subtype) {
  *object = g_eventObject;
  *type = g_eventType;
  *subtype = g_eventSubtype;
}

void Room_ResetCurrentEvent() {
  g_eventObject = kNoEventObject;
  g_eventType = -1;
  g_eventSubtype = -1;
}

void Room_RunStage(GameStage stage) {
  if (g_room < 0) return;
  switch (stage) {
    case GameStage::PrepareInstances:
      break;
    case GameStage::BeginStep: PassOverRoom(3, 1); break;
    case GameStage::Step: PassOverRoom(3, 0); break;
    case GameStage::EndStep: PassOverRoom(3, 2); break;
    case GameStage::Draw:
      for (auto it = g_instances.begin(); it != g_instances.end();) {
        if (it->flags & 0x1) {
          GC_RemoveRoot(it->object);
          it = g_instances.erase(it);
        } else {
          ++it;
        }
      }
      break;
    default:
      break;
  }
}

void Room_InstallDirectory() { Script_SetInstanceDirectory(&g_directory); }
