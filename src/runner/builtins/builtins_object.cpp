// Resource built-ins over object classes and rooms: reading and changing an object's sprite,
// mask, parent and flags, making and deleting classes, and a room's size, caption, colours,
// views and the instances it creates when it starts.
#include <deque>
#include <string>

#include "runner/builtins/ObjectRoomBuiltins.h"
#include "runner/datafile/DataFile.h"
#include "runner/datafile/LoadRecords.h"
#include "runner/instances/CInstance.h"
#include "runner/instances/CObjectClass.h"
#include "runner/rooms/CRoom.h"
#include "runtime/ArgGet.h"
#include "runtime/values/ArrayAccess.h"
#include "runtime/values/RValue.h"
#include "runtime/values/RefArray.h"
#include "runtime/values/RefTypes.h"
#include "script/Console.h"
#include "script/FunctionTable.h"
#include "script/RuntimeError.h"

namespace {

constexpr int32_t kViewCount = 8;
// Applies only in F_ObjectSetParent: a parent index at or above this limit is recorded in
// m_parentIndex, but the pointer link and the children map are left as they were.
constexpr int32_t kParentLinkLimit = 1000000;

// Turns a script argument, either a reference or a plain index, into a class. The result can be
// null, so each built-in tests it before use. The exists and name queries pass quiet as true,
// because an unknown index is an ordinary answer for them.
CObjectClass* ObjectArg(const RValue* args, int i, bool quiet = false) {
  return Object_Find(ArgGetRef(args, i, kRefObject, Object_Count(), nullptr, quiet));
}

RoomRecord* RoomArg(const RValue* args, int i, bool quiet = false) {
  // The mutable game data is taken because the setters write through the returned pointer. That
  // pointer goes into the rooms container, so it should not be kept across anything that adds or
  // removes rooms.
  auto& rooms = DataFile_MutableGame().rooms;
  const int32_t index = ArgGetRef(args, i, kRefRoom, int32_t(rooms.size()), nullptr, quiet);
  return Room_Exists(index) ? &rooms[size_t(index)] : nullptr;
}

// The view record of a valid index; `grow` makes the eight records of a room that has fewer.
RoomViewRecord* ViewOf(RoomRecord* room, int32_t view, bool grow) {
  // A null room is accepted here, so callers can pass the result of RoomArg straight in and test
  // only once.
  if (!room || view < 0 || view >= kViewCount) return nullptr;
  if (size_t(view) >= room->views.size()) {
    if (!grow) return nullptr;
    // All eight records are made at once, not just those up to the requested index: asking for
    // view 2 of a room with no views leaves eight zeroed records, and later calls find them in
    // place.
    room->views.resize(kViewCount, RoomViewRecord{});
  }
  return &room->views[size_t(view)];
}

// ---------------------------------------------------------------- Objects.

void F_ObjectExists(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  RValue_ResultBool(r, ObjectArg(args, 0, true) != nullptr);
}

void F_ObjectGetName(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  const CObjectClass* c = ObjectArg(args, 0, true);
  RValue_Destroy(&r);
  // An unknown class yields the text "<undefined>" rather than an error, matching the quiet lookup
  // above.
  RValue_SetString(&r, c ? Object_GetName(c->m_index) : "<undefined>");
}

// One body serves the sprite, mask and parent getters; the member pointer picks the field at
// compile time. A missing class gives -1.
template <int32_t CObjectClass::*Field>
void F_ObjectGetIndex(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  const CObjectClass* c = ObjectArg(args, 0);
  RValue_ResultReal(r, c ? c->*Field : -1);
}

// Flag is a bit mask over m_flags, so the result is reduced to 1 or 0 instead of returning the
// masked bits. A missing class reads as 0.
template <uint32_t Flag>
void F_ObjectGetFlag(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  const CObjectClass* c = ObjectArg(args, 0);
  RValue_ResultReal(r, c && (c->m_flags & Flag) ? 1 : 0);
}

// Changes one bit of the class flags and keeps the others. Nothing here visits instances of the
// class.
template <uint32_t Flag>
void F_ObjectSetFlag(RValue&, CInstance*, CInstance*, int, RValue* args) {
  CObjectClass* c = ObjectArg(args, 0);
  if (!c) return;
  if (ArgGetBool(args, 1)) c->m_flags |= Flag;
  else c->m_flags &= ~Flag;
}

// Stores the number as given, without checking that such a sprite or mask exists. The parent has
// no setter through this template, since changing it also means moving links and events.
template <int32_t CObjectClass::*Field>
void F_ObjectSetIndex(RValue&, CInstance*, CInstance*, int, RValue* args) {
  if (CObjectClass* c = ObjectArg(args, 0)) c->*Field = ArgGetInt32(args, 1);
}

void F_ObjectGetPhysics(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  const CObjectClass* c = ObjectArg(args, 0);
  RValue_ResultReal(r, c && c->m_usesPhysics ? 1 : 0);
}

void F_ObjectIsAncestor(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  const CObjectClass* c = ObjectArg(args, 0);
  // The ancestor is passed on as an index and not resolved to a class first, so InheritsFrom alone
  // decides the answer.
  const int32_t ancestor = ArgGetRef(args, 1, kRefObject, Object_Count(), nullptr, false);
  RValue_ResultReal(r, c && c->InheritsFrom(ancestor) ? 1 : 0);
}

// Moves the class under another parent link, keeping the children maps in step.
void Relink(CObjectClass* c, CObjectClass* parent) {
  // The old parent's map must lose the entry before m_pParent is overwritten, as that pointer is
  // the only way to reach it here.
  if (c->m_pParent) c->m_pParent->m_children.Remove(c->m_index);
  c->m_pParent = parent;
  if (parent) parent->m_children.Insert(c->m_index, c);
}

void F_ObjectSetParent(RValue&, CInstance*, CInstance*, int, RValue* args) {
  CObjectClass* c = ObjectArg(args, 0);
  // Read quietly because a negative parent is a legitimate request: it detaches the class.
  const int32_t parent = ArgGetRef(args, 1, kRefObject, Object_Count(), nullptr, true);
  // Naming the class as its own parent is a silent no-op, and it returns before any events are
  // taken off.
  if (!c || parent == c->m_index) return;
  // Inherited events come off while the old parent is still in place. Every path below then
  // reaches the merge at the end, which restores them from whichever parent the class has by then.
  c->RemoveInheritedEvents();
  const char* refusal = nullptr;
  if (parent < 0) {
    // No parent: no link either, so nothing inherits through a stale class.
    c->m_parentIndex = -1;
    // With a null parent, Relink only removes the class from its old parent's map and clears the
    // pointer.
    Relink(c, nullptr);
    ObjectLists_Build();
  } else if (CObjectClass* p = Object_Find(parent)) {
    // Walking up from the new parent must not reach this class. If object 3 already descends from
    // object 5, making 3 the parent of 5 is refused and 5 keeps its old parent.
    if (p->InheritsFrom(c->m_index)) {
      refusal = "Creating a cycle in the parent relation.";
    } else {
      c->m_parentIndex = parent;
      if (parent < kParentLinkLimit) Relink(c, p);
      // The object lists are rebuilt only after an accepted change; a refusal leaves both the
      // links and the lists alone.
      ObjectLists_Build();
    }
  } else {
    refusal = "Setting a non-existing parent.";
  }
  // The events come back before a refusal is reported: the report may throw.
  c->MergeAncestorEvents();
  c->InheritEvents();
  if (refusal) ReportRuntimeErrorText(refusal);
}

void F_ObjectAdd(RValue& r, CInstance*, CInstance*, int, RValue*) { RValue_ResultRef(r, kRefObject, Object_Add()); }

void F_ObjectDelete(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  CObjectClass* c = ObjectArg(args, 0);
  if (!c) {
    // The result is written before the report, because the report may throw and nothing after it
    // would run.
    RValue_ResultReal(r, 0);
    ReportRuntimeError("Trying to delete non-existing object.");
    return;
  }
  // The class pointer is not used after this call, so the answer below does not depend on the
  // class still existing.
  Object_Remove(c->m_index);
  RValue_ResultReal(r, 1);
}

void F_ObjectEventClear(RValue&, CInstance*, CInstance*, int, RValue* args) {
  const CObjectClass* c = ObjectArg(args, 0);
  if (c && c->GetOwnEvent(ArgGetInt32(args, 1), ArgGetInt32(args, 2))) ObjectLists_Build();
}

void F_ObjectEventAdd(RValue&, CInstance*, CInstance*, int, RValue*) {
  OutputConsole_Printf("object_event_add :: deprecated function\n");
}

// ---------------------------------------------------------------- Rooms.

void F_RoomExists(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  RValue_ResultReal(r, RoomArg(args, 0, true) ? 1 : 0);
}

void F_RoomGetName(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  // The index itself is kept instead of a RoomRecord pointer, because Room_GetName takes an index.
  const int32_t index = ArgGetRef(args, 0, kRefRoom, int32_t(DataFile_Game().rooms.size()), nullptr, true);
  RValue_Destroy(&r);
  RValue_SetString(&r, Room_Exists(index) ? Room_GetName(index) : "<undefined>");
}

// Serves width and height. The value is stored unchecked in the room's record, and an unknown room
// makes the call do nothing.
template <int32_t RoomRecord::*Field>
void F_RoomSetInt(RValue&, CInstance*, CInstance*, int, RValue* args) {
  if (RoomRecord* room = RoomArg(args, 0)) room->*Field = ArgGetInt32(args, 1);
}

template <bool RoomRecord::*Field>
void F_RoomSetBool(RValue&, CInstance*, CInstance*, int, RValue* args) {
  if (RoomRecord* room = RoomArg(args, 0)) room->*Field = ArgGetBool(args, 1);
}

// Captions set at run time. They are kept for the process: a duplicated or assigned room
// shares its source's caption pointer, so freeing one could leave another dangling.
void F_RoomSetCaption(RValue&, CInstance*, CInstance*, int, RValue* args) {
  // A deque never moves its existing elements when one is appended, so the c_str pointers already
  // handed to rooms stay valid. A vector could move its strings when it grows and leave those
  // pointers dangling.
  static std::deque<std::string> captions;
  if (RoomRecord* room = RoomArg(args, 0)) room->caption = captions.emplace_back(ArgGetString(args, 1)).c_str();
}

void F_RoomSetBackgroundColour(RValue&, CInstance*, CInstance*, int, RValue* args) {
  RoomRecord* room = RoomArg(args, 0);
  if (!room) return;
  room->colour = ArgGetUint32(args, 1);
  room->showColour = ArgGetBool(args, 2);
}

void F_RoomSetViewport(RValue&, CInstance*, CInstance*, int, RValue* args) {
  // Setting a view grows a short list of views first, whereas the getters pass false so that
  // reading never changes the room.
  RoomViewRecord* v = ViewOf(RoomArg(args, 0), ArgGetInt32(args, 1), true);
  if (!v) return;
  v->visible = ArgGetBool(args, 2);
  v->portX = ArgGetInt32(args, 3);
  v->portY = ArgGetInt32(args, 4);
  v->portWidth = ArgGetInt32(args, 5);
  v->portHeight = ArgGetInt32(args, 6);
}

void F_RoomGetViewport(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  const RoomViewRecord* v = ViewOf(RoomArg(args, 0), ArgGetInt32(args, 1), false);
  // A missing room or view still produces an array of five zeros, so scripts can index the result
  // without testing it. The order is visible, x, y, width, height.
  const double fields[5] = {v && v->visible ? 1.0 : 0.0, v ? double(v->portX) : 0.0, v ? double(v->portY) : 0.0,
                            v ? double(v->portWidth) : 0.0, v ? double(v->portHeight) : 0.0};
  RValue_Destroy(&r);
  // The old content is released and the value is put in a plain state before the array pointer is
  // attached; the kind is switched last, once there is an array for it to describe.
  RValue_SetUndefined(&r);
  r.m_pArray = RefArray_Create();
  r.m_kind = VALUE_ARRAY;
  for (int32_t i = 4; i >= 0; --i) {
    RValue e;
    RValue_SetReal(&e, fields[i]);
    ArraySetValue(&r, &e, nullptr, i);
  }
}

void F_RoomGetCamera(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  const RoomViewRecord* v = ViewOf(RoomArg(args, 0), ArgGetInt32(args, 1), false);
  RValue_ResultReal(r, v ? v->camera : -1);
}

void F_RoomSetCamera(RValue&, CInstance*, CInstance*, int, RValue* args) {
  if (RoomViewRecord* v = ViewOf(RoomArg(args, 0), ArgGetInt32(args, 1), true)) v->camera = ArgGetInt32(args, 2);
}

void F_RoomInstanceAdd(RValue& r, CInstance*, CInstance*, int, RValue* args) {
  RoomRecord* room = RoomArg(args, 0);
  if (!room) {
    // A failed add still returns an instance reference, holding -1, so the result has the same
    // kind in both cases.
    RValue_ResultRef(r, kRefInstance, -1);
    return;
  }
  RValue_ResultRef(r, kRefInstance,
                   Room_AddInstance(*room, ArgGetFloat(args, 1), ArgGetFloat(args, 2), ArgGetInt32(args, 3)));
}

void F_RoomInstanceClear(RValue&, CInstance*, CInstance*, int, RValue* args) {
  // Empties the list of instances the room record holds; no live instance is touched here.
  if (RoomRecord* room = RoomArg(args, 0)) room->instances.clear();
}

}  // namespace

// Appends a start record to the room and returns the id reserved for it. No instance is created
// here, and the object index is stored without a check.
int32_t Room_AddInstance(RoomRecord& room, float x, float y, int32_t object) {
  // The room's records are its own copy, so the data file's image stays untouched.
  RoomInstanceRecord rec{};
  // The cast drops the fraction toward zero: 10.9 becomes 10 and -3.7 becomes -3.
  rec.x = int32_t(x);
  rec.y = int32_t(y);
  rec.object = object;
  rec.id = Instance_TakeNextId();
  // Zero would be an ordinary index, so both code fields need an explicit -1. The scales, image
  // speed and colour below are likewise set because the zeroed record would hold 0 for them.
  rec.creationCode = -1;
  rec.preCreateCode = -1;
  rec.scaleX = rec.scaleY = 1;
  rec.imageSpeed = 1;
  rec.colour = 0xFFFFFFFFu;
  room.instances.push_back(rec);
  return rec.id;
}

// The last number of each entry is its argument count and must cover the highest argument its
// function reads: F_RoomSetViewport reads args[6], hence 7.
void Builtins_Register_ObjectsRooms(uint32_t majorVersion) {
  Function_Add("object_exists", F_ObjectExists, 1);
  Function_Add("object_get_name", F_ObjectGetName, 1);
  Function_Add("object_get_sprite", F_ObjectGetIndex<&CObjectClass::m_spriteIndex>, 1);
  Function_Add("object_get_mask", F_ObjectGetIndex<&CObjectClass::m_maskIndex>, 1);
  Function_Add("object_get_parent", F_ObjectGetIndex<&CObjectClass::m_parentIndex>, 1);
  Function_Add("object_get_solid", F_ObjectGetFlag<kObjectSolid>, 1);
  Function_Add("object_get_visible", F_ObjectGetFlag<kObjectVisible>, 1);
  Function_Add("object_get_persistent", F_ObjectGetFlag<kObjectPersistent>, 1);
  Function_Add("object_get_physics", F_ObjectGetPhysics, 1);
  Function_Add("object_is_ancestor", F_ObjectIsAncestor, 2);
  Function_Add("object_set_sprite", F_ObjectSetIndex<&CObjectClass::m_spriteIndex>, 2);
  Function_Add("object_set_mask", F_ObjectSetIndex<&CObjectClass::m_maskIndex>, 2);
  Function_Add("object_set_solid", F_ObjectSetFlag<kObjectSolid>, 2);
  Function_Add("object_set_visible", F_ObjectSetFlag<kObjectVisible>, 2);
  Function_Add("object_set_persistent", F_ObjectSetFlag<kObjectPersistent>, 2);
  Function_Add("object_set_parent", F_ObjectSetParent, 2);
  Function_Add("object_add", F_ObjectAdd, 0);
  Function_Add("object_delete", F_ObjectDelete, 1);
  Function_Add("object_event_clear", F_ObjectEventClear, 3);
  Function_Add("object_event_add", F_ObjectEventAdd, 4);

  Function_Add("room_exists", F_RoomExists, 1);
  Function_Add("room_get_name", F_RoomGetName, 1);
  Function_Add("room_set_width", F_RoomSetInt<&RoomRecord::width>, 2);
  Function_Add("room_set_height", F_RoomSetInt<&RoomRecord::height>, 2);
  Function_Add("room_set_caption", F_RoomSetCaption, 2);
  Function_Add("room_set_persistent", F_RoomSetBool<&RoomRecord::persistent>, 2);
  Function_Add("room_set_background_color", F_RoomSetBackgroundColour, 3);
  Function_Add("room_set_background_colour", F_RoomSetBackgroundColour, 3);
  Function_Add("room_set_view_enabled", F_RoomSetBool<&RoomRecord::viewsEnabled>, 2);
  // The viewport and camera built-ins are registered from major version 2 on; below that their
  // names are not added here.
  if (majorVersion >= 2) {
    Function_Add("room_set_viewport", F_RoomSetViewport, 7);
    Function_Add("room_get_viewport", F_RoomGetViewport, 2);
    Function_Add("room_get_camera", F_RoomGetCamera, 2);
    Function_Add("room_set_camera", F_RoomSetCamera, 3);
  }
  Function_Add("room_instance_add", F_RoomInstanceAdd, 4);
  Function_Add("room_instance_clear", F_RoomInstanceClear, 1);
}
