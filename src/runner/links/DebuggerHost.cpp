// What the remote debugger reads of the running game: instances, data structures, byte
// buffers, objects and the game flow, handed to it through its host table.
#include "runner/links/DebuggerHost.h"

#include "graphics/display/ViewMapping.h"
#include "input/IO.h"
#include "library/buffer/BufferTable.h"
#include "library/buffer/IBuffer.h"
#include "library/ds/CDS_Grid.h"
#include "library/ds/CDS_List.h"
#include "library/ds/CDS_Map.h"
#include "library/ds/CDS_Priority.h"
#include "library/ds/CDS_Queue.h"
#include "library/ds/CDS_Stack.h"
#include "library/ds/DS_Registry.h"

#include <cstring>
#include "runner/instances/CInstance.h"
#include "runner/instances/CObjectClass.h"
#include "runner/datafile/DataFile.h"
#include "runner/datafile/LoadRecords.h"
#include "runner/events/EventDispatch.h"
#include "runner/loop/GameStep.h"
#include "runner/loop/MainLoop.h"
#include "runner/loop/MainWindow.h"
#include "runner/rooms/RoomLists.h"
#include "runtime/values/Conversions.h"
#include "runtime/values/RValue.h"
#include "script/Code.h"
#include "script/DebugWire.h"
#include "script/Debugger.h"
#include "script/ScriptTypes.h"
#include "script/Variables.h"

namespace {


// Writes one instance as a record of fixed field order, with no tags or lengths before the
// variable list. Values that are not available are still written as defaults, because leaving one
// out would shift every field after it. An unknown id returns false before anything is written.
bool WriteInstance(int32_t id, DebugWriter& w) {
  CInstance* inst = Instance_FindById(id);
  if (!inst) return false;
  w.U32(static_cast<uint32_t>(inst->m_id));
  w.U32(static_cast<uint32_t>(inst->m_objectIndex));
  for (float f : {inst->m_x, inst->m_y, inst->m_direction, inst->m_friction, inst->m_gravity,
                  inst->m_gravityDirection, inst->m_hspeed, inst->m_vspeed, inst->m_speed, inst->m_xprevious,
                  inst->m_yprevious})
    w.F32(f);
  w.U32(static_cast<uint32_t>(inst->m_spriteIndex));
  w.F32(inst->m_imageAlpha);
  w.F32(inst->m_imageAngle);
  w.U32(inst->m_imageBlend);
  w.F32(inst->m_imageIndex);
  w.U32(0);  // image_number: the sprite's frame count is not known here
  w.F32(inst->m_imageSpeed);
  w.F32(inst->m_imageXscale);
  w.F32(inst->m_imageYscale);
  // With 12 alarms these fill words 22 to 33, which puts the path index at word 34.
  for (int i = 0; i < kAlarmCount; ++i) w.U32(static_cast<uint32_t>(inst->m_alarms[i]));
  const InstancePathTimeline* pt = inst->m_pPathTimeline;
  // Path and timeline state live in a separate block that may be null. The record then carries an
  // all-ones index, scale 1 and zeros for the other path fields.
  w.U32(pt ? static_cast<uint32_t>(pt->pathIndex) : 0xFFFFFFFFu);
  w.F32(pt ? pt->pathPosition : 0);
  w.F32(pt ? pt->pathPositionPrevious : 0);
  w.U32(pt ? static_cast<uint32_t>(pt->pathEndAction) : 0);
  w.F32(pt ? pt->pathScale : 1);
  w.F32(pt ? pt->pathSpeed : 0);
  w.F32(pt ? pt->pathOrientation : 0);
  w.F32(inst->m_xstart);
  w.F32(inst->m_ystart);
  w.U32((inst->m_instFlags & kInstPersistent) ? 1 : 0);
  w.F32(inst->m_depth);
  w.U32((inst->m_instFlags & kInstVisible) ? 1 : 0);
  w.S32(inst->m_maskIndex);
  w.U32((inst->m_instFlags & kInstSolid) ? 1 : 0);
  // The box is computed lazily, so a dirty one must be refreshed before its edges are read. They
  // go out as top, bottom, left, right.
  if (inst->m_instFlags & kInstBBoxDirty) inst->ComputeBoundingBox();
  for (float f : {inst->m_bboxTop, inst->m_bboxBottom, inst->m_bboxLeft, inst->m_bboxRight}) w.F32(f);
  for (int i = 0; i < 4; ++i) w.F32(0);  // sprite size and origin
  // Physics block: no body in this runner yet, so every field is 0.
  for (int i = 0; i < 18; ++i) w.U32(0);
  // Without the block, the timeline index is all ones and both speed and position are -1.
  w.U32(pt ? static_cast<uint32_t>(pt->timelineIndex) : 0xFFFFFFFFu);
  w.U32((inst->m_instFlags & kInstTimelineRunning) ? 1 : 0);
  w.F32(pt ? pt->timelineSpeed : -1);
  w.F32(pt ? pt->timelinePosition : -1);
  w.U32((inst->m_instFlags & kInstTimelineLoop) ? 1 : 0);
  w.F32(static_cast<float>(inst->m_layer));
  RValue none;
  RValue_SetUndefined(&none);
  Debug_WriteValue(w, &none);  // sequence_instance
  // The variables come last because their number varies between instances; everything before them
  // keeps its offset.
  Debug_WriteInstanceVariables(inst, w);
  return true;
}

// Writes two words, id and object index, for each active instance. The count is returned and not
// written, so the caller has to place it in the message.
uint32_t WriteInstanceList(DebugWriter& w) {
  CRoomInstanceLists* room = Room_Current();
  if (!room) return 0;
  uint32_t count = 0;
  for (CInstance* i = room->m_active.m_pFirst; i; i = i->m_pNextInstance) {
    w.U32(static_cast<uint32_t>(i->m_id));
    w.U32(static_cast<uint32_t>(i->m_objectIndex));
    ++count;
  }
  return count;
}

// The kind numbers used here, in DsSlot, DsRead and DsWrite are 0 list, 1 map, 2 stack, 3 queue, 4
// priority, 5 grid. Width and height are written for grids only; a 4 by 3 grid reports size 12. An
// unknown kind or index returns false with the outputs untouched.
bool DsSize(int32_t kind, int32_t index, int32_t* size, int32_t* width, int32_t* height) {
  switch (kind) {
    case 0: if (CDS_List* l = DsList_Get(index)) return *size = l->Size(), true; break;
    case 1: if (CDS_Map* m = DsMap_Get(index)) return *size = m->Size(), true; break;
    case 2: if (CDS_Stack* s = DsStack_Get(index)) return *size = s->Size(), true; break;
    case 3: if (CDS_Queue* q = DsQueue_Get(index)) return *size = q->Size(), true; break;
    case 4: if (CDS_Priority* p = DsPriority_Get(index)) return *size = p->Size(), true; break;
    case 5:
      if (CDS_Grid* g = DsGrid_Get(index)) {
        *width = g->Width();
        *height = g->Height();
        *size = g->Width() * g->Height();
        return true;
      }
      break;
    default: break;
  }
  return false;
}

// Maps have no index, so entry i is found by walking i nodes from the first. Listing a whole map
// this way takes quadratic time, and the order holds only while the map is unchanged. An index
// past the end gives null.
DsMapEntry* MapEntry(CDS_Map* map, int32_t i) {
  if (!map || i < 0) return nullptr;
  HashNode* node = map->FirstNode();
  for (; node && i > 0; --i) node = map->NextNode(node);
  return node ? static_cast<DsMapEntry*>(node->m_pData) : nullptr;
}

// The slot of element i in listing order, or null.
RValue* DsSlot(int32_t kind, int32_t index, int32_t i, int32_t row, RValue** key, double* priority) {
  switch (kind) {
    case 0: if (CDS_List* l = DsList_Get(index)) return l->GetItem(i); break;
    case 1:
      // The map may be null here; MapEntry accepts that and returns null, so the branch is
      // skipped.
      if (CDS_Map* m = DsMap_Get(index); DsMapEntry* e = MapEntry(m, i)) {
        m->NoteChange();  // the slot may be written
        if (key) *key = &e->m_key;
        return &e->m_value;
      }
      break;
    case 2:
      // Index 0 is the top of the stack: with three items it reads m_pItems[2], and index 2 reads
      // m_pItems[0].
      if (CDS_Stack* s = DsStack_Get(index); s && i >= 0 && i < s->Size()) return &s->m_pItems[s->Size() - 1 - i];
      break;
    case 3:
      // Live items start at m_head, so with m_head at 4, index 2 reads m_pItems[6].
      if (CDS_Queue* q = DsQueue_Get(index); q && i >= 0 && i < q->Size()) return &q->m_pItems[q->m_head + i];
      break;
    case 4:
      if (CDS_Priority* p = DsPriority_Get(index); p && i >= 0 && i < p->Size()) {
        // Priorities and values are parallel arrays, so the same index serves both. Entries come
        // in storage order, with no sorting here.
        if (priority) *priority = RValueToReal(&p->m_pPriorities[i]);
        return &p->m_pValues[i];
      }
      break;
    case 5:
      // For a grid, i is the column and row the line; the other kinds ignore row.
      if (CDS_Grid* g = DsGrid_Get(index); g && i >= 0 && i < g->Width() && row >= 0 && row < g->Height())
        return g->Cell(i, row);
      break;
    default: break;
  }
  return nullptr;
}

bool DsRead(int32_t kind, int32_t index, int32_t i, int32_t row, RValue* key, RValue* value, double* priority) {
  // DsSlot returns a pointer into the map itself, so the lock has to cover both the lookup and the
  // copies. Only maps take it.
  if (kind == 1) DsMutex_Lock();
  RValue* keySlot = nullptr;
  RValue* slot = DsSlot(kind, index, i, row, &keySlot, priority);
  if (slot) RValue_Copy(value, slot);
  // Only maps set keySlot, so for other kinds the caller's key stays as it was.
  if (keySlot && key) RValue_Copy(key, keySlot);
  if (kind == 1) DsMutex_Unlock();
  return slot != nullptr;
}

// Replaces the value of an existing element. It cannot add elements or change a map key or a
// priority, and it returns false when the slot does not exist.
bool DsWrite(int32_t kind, int32_t index, int32_t i, int32_t row, const RValue* value) {
  if (kind == 1) DsMutex_Lock();
  RValue* slot = DsSlot(kind, index, i, row, nullptr, nullptr);
  if (slot) RValue_Copy(slot, value);
  if (kind == 1) DsMutex_Unlock();
  return slot != nullptr;
}

void DsCounts(uint32_t counts[6]) {
  using Pool = void* const* (*)(int32_t*);
  // This order, list, stack, map, queue, priority, grid, is not that of the kind numbers: stacks
  // are at 1 here but are kind 2, and maps are at 2 but are kind 1.
  const Pool pools[6] = {DsList_GetPool, DsStack_GetPool, DsMap_GetPool, DsQueue_GetPool, DsPriority_GetPool,
                         DsGrid_GetPool};
  for (int i = 0; i < 6; ++i) {
    int32_t length = 0;
    pools[i](&length);
    counts[i] = static_cast<uint32_t>(length);
  }
}

bool BufferInfo(int32_t index, uint32_t* size, uint32_t* type, uint32_t* alignment, uint32_t* position) {
  IBuffer* b = Buffer_Get(index);
  if (!b) return false;
  *size = static_cast<uint32_t>(b->m_size);
  *type = static_cast<uint32_t>(b->m_kind);
  *alignment = static_cast<uint32_t>(b->m_alignment);
  *position = static_cast<uint32_t>(b->m_position);
  return true;
}

bool BufferCopy(int32_t index, uint32_t offset, uint32_t count, uint8_t* out) {
  IBuffer* b = Buffer_Get(index);
  // The offset is checked first so that the subtraction cannot wrap, and comparing count with the
  // remainder avoids overflow in offset + count. A size of 2500 with offset 2048 leaves room for
  // 452 bytes.
  if (!b || !b->m_pStart || b->m_size < 0 || offset > static_cast<uint32_t>(b->m_size) ||
      count > static_cast<uint32_t>(b->m_size) - offset)
    return false;
  std::memcpy(out, b->m_pStart + offset, count);
  return true;
}

// A code object named by index: u32 index, u64 address of its byte code.
void WriteCodeRef(DebugWriter& w, int32_t codeIndex) {
  CCode* code = Code_GetByIndex(codeIndex);
  w.U32(static_cast<uint32_t>(codeIndex));
  // An index without code still takes its full twelve bytes, with address 0.
  w.U64(code ? reinterpret_cast<uintptr_t>(code->m_pByteCode) : 0);
}

void WriteObjects(DebugWriter& w) {
  const size_t at = w.Size();
  // Reserves the object count, patched at the end because empty object slots are skipped and the
  // total is not known yet.
  w.U32(0);
  uint32_t count = 0;
  const std::vector<ObjectRecord>& records = DataFile_Game().objects;
  for (int32_t i = 0; i < Object_Count(); ++i) {
    CObjectClass* o = Object_Find(i);
    if (!o) continue;
    w.U32(static_cast<uint32_t>(o->m_index));
    w.U32(o->m_flags);
    w.U32(static_cast<uint32_t>(o->m_spriteIndex));
    w.U32(static_cast<uint32_t>(o->m_maskIndex));
    w.U32(static_cast<uint32_t>(o->m_depth));
    w.U32(static_cast<uint32_t>(o->m_parentIndex));
    w.String(o->m_pName);
    // The object's own events as the data file gave them.
    const ObjectRecord* record = static_cast<size_t>(i) < records.size() ? &records[static_cast<size_t>(i)] : nullptr;
    // Each object gets fifteen event lists, each with its own count, even when empty. The reader
    // tells the event type from the list's position alone.
    for (int type = 0; type <= 14; ++type) {
      const size_t countAt = w.Placeholder();
      uint32_t events = 0;
      for (size_t e = 0; record && e < record->events.size(); ++e) {
        const EventRecord& ev = record->events[e];
        // Events without code are left out, so the count is patched in after the scan.
        if (ev.type != type || ev.codeIndex < 0) continue;
        w.U32(ev.subtype);
        WriteCodeRef(w, ev.codeIndex);
        const CCode* code = Code_GetByIndex(ev.codeIndex);
        w.String(code ? code->m_name : nullptr);
        ++events;
      }
      w.Patch(countAt, events);
    }
    ++count;
  }
  w.Patch(at, count);
}

// The names belong to instance creation codes and are used up in order across all rooms. One is
// taken only for an instance that is written, so the caller's list must follow the same order and
// leave out the same instances. Once the names run out, null is passed.
void WriteRooms(DebugWriter& w, const char* const* names, uint32_t nameCount) {
  const std::vector<RoomRecord>& rooms = DataFile_Game().rooms;
  w.U32(static_cast<uint32_t>(rooms.size()));
  uint32_t nextName = 0;
  for (const RoomRecord& room : rooms) {
    w.String(room.name);
    // A room without creation code gets a single all-ones word with no address after it, so a
    // reader must test the index before reading on.
    if (room.creationCode >= 0 && Code_GetByIndex(room.creationCode)) WriteCodeRef(w, room.creationCode);
    else w.U32(0xFFFFFFFFu);
    const size_t countAt = w.Placeholder();
    uint32_t count = 0;
    for (const RoomInstanceRecord& inst : room.instances) {
      if (inst.creationCode < 0 || !Code_GetByIndex(inst.creationCode)) continue;
      WriteCodeRef(w, inst.creationCode);
      w.String(nextName < nameCount ? names[nextName++] : nullptr);
      w.U32(static_cast<uint32_t>(inst.id));
      ++count;
    }
    w.Patch(countAt, count);
  }
}

void WriteTimelines(DebugWriter& w) {
  const std::vector<TimelineRecord>& timelines = DataFile_Game().timelines;
  // No moment is skipped below, so both counts can be written up front.
  w.U32(static_cast<uint32_t>(timelines.size()));
  for (const TimelineRecord& t : timelines) {
    w.String(t.name);
    w.U32(static_cast<uint32_t>(t.moments.size()));
    for (const TimelineMomentRecord& m : t.moments) {
      w.U32(static_cast<uint32_t>(m.step));
      WriteCodeRef(w, m.codeIndex);
    }
  }
}

void Restart() {
  // Only requests the change by setting the pending room; the function itself tears nothing down.
  Game_SetPendingRoom(-200);
  Debug_QueueMessage(2, "Game restarted");
}

// A press of the first mouse button picks the first live instance under the pointer.
bool g_lastMouseDown = false;
// Returns 0 when there is no new press, -1 when a press hits nothing and otherwise the instance
// id. Holding the button reports once, since only a change of state gets past the first test.
int32_t PickInstance() {
  const bool down = IO_MouseButtonDown(1, 0);
  if (down == g_lastMouseDown) return 0;
  // Stored for releases too, otherwise the next press would not count as a change.
  g_lastMouseDown = down;
  if (!down) return 0;
  CRoomInstanceLists* room = Room_Current();
  if (!room) return -1;
  const float x = static_cast<float>(Mouse_GetRoomX(0));
  const float y = static_cast<float>(Mouse_GetRoomY(0));
  for (CInstance* i = room->m_active.m_pFirst; i; i = i->m_pNextInstance) {
    if (!i->IsAlive() || (i->m_instFlags & kInstDestroying)) continue;
    // The first hit in active list order wins, whatever the depths of the instances.
    if (i->CollidePoint(x, y, true)) return i->m_id;
  }
  return -1;
}

// Watch expressions run with the global object as their instance.
CInstance* WatchSelf() { return Script_AsInstance(g_pGlobal); }

}  // namespace

void Runner_InstallDebuggerHost() {
  DebuggerHost host;
  host.writeInstance = WriteInstance;
  host.writeInstanceList = WriteInstanceList;
  host.dummyInstance = WatchSelf;
  host.pickInstance = PickInstance;
  host.dsSize = DsSize;
  host.dsRead = DsRead;
  host.dsWrite = DsWrite;
  host.dsCounts = DsCounts;
  host.bufferInfo = BufferInfo;
  host.bufferCopy = BufferCopy;
  host.writeObjects = WriteObjects;
  host.writeRooms = WriteRooms;
  host.writeTimelines = WriteTimelines;
  host.restart = Restart;
  host.gameEnding = [] { return !Runner_IsRunning(); };
  host.pumpMessages = Window_ProcessMessages;
  host.setTimingEnabled = MainLoop_SetTimingEnabled;
  host.fps = MainLoop_Fps;
  host.fpsReal = [] {
    const int64_t delta = Game_DeltaTime();
    // The delta is in microseconds: 20000 gives 50 frames per second. A delta of zero or less
    // falls back to the target rate, which also avoids dividing by zero.
    return delta > 0 ? 1000000.0 / static_cast<double>(delta) : static_cast<double>(MainLoop_TargetFrameRate());
  };
  Debug_SetHost(host);
}
