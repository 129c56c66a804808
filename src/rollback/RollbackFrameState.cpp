/*
 * Packs the frame number, room index, managed instances, previous inputs and random generator into
 * one little-endian blob, and rebuilds a room from it. Saving appends the sections in a fixed
 * order, and loading finds them by the same offsets, so the two sides must change together. A load
 * takes two passes over one buffer: a trial read of the records into a scratch instance, which
 * also shows where the tail starts, then a rewind to the record count and the real read into the
 * room. The log functions read the same records into instances outside the room and free them
 * afterwards.
 */
#include "rollback/RollbackFrameState.h"

#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "layers/Layers.h"
#include "library/buffer/IBuffer.h"
#include "library/math/Random.h"
#include "rollback/RollbackBackend.h"
#include "rollback/RollbackDeserializer.h"
#include "rollback/RollbackInput.h"
#include "rollback/RollbackSerializer.h"
#include "rollback/RollbackSession.h"
#include "runner/ManagedRollback.h"
#include "runner/events/EventDispatch.h"
#include "runner/instances/CInstance.h"
#include "runner/instances/CObjectClass.h"
#include "runner/loop/RunCommands.h"
#include "runner/rooms/CRoom.h"
#include "runner/rooms/RoomLists.h"
#include "runtime/memory/GarbageCollector.h"
#include "script/Console.h"
#include "script/RuntimeError.h"

namespace {

// Low byte first whatever the host's order: 0x0102 in 4 bytes gives 02 01 00 00. `bytes` is at
// most 8, as a shift by 64 would be undefined.
void AppendLittleEndian(std::vector<uint8_t>* out, uint64_t v, int bytes) {
  for (int k = 0; k < bytes; ++k) out->push_back(static_cast<uint8_t>(v >> (8 * k)));
}
uint64_t ReadLittleEndian(const uint8_t* p, int bytes) {
  uint64_t v = 0;
  // Widened before the shift: a plain byte would be promoted to int and could not be shifted by 32
  // or more for the 8-byte frame number.
  for (int k = 0; k < bytes; ++k) v |= uint64_t(p[k]) << (8 * k);
  return v;
}
// The top bit becomes the sign, so 00 00 00 80 reads as -2147483648. This is how the load sees a
// negative count.
int32_t ReadStateI32(const uint8_t* p) { return static_cast<int32_t>(static_cast<uint32_t>(ReadLittleEndian(p, 4))); }

void WriteStateBytes(IBuffer* buffer, const std::vector<uint8_t>& bytes) {
  // An empty vector's data() may be null, so nothing is passed on for it.
  if (!bytes.empty()) buffer->WriteBytes(bytes.data(), static_cast<int32_t>(bytes.size()), 1);
}

bool IsSavedInstance(const CInstance* i) {
  // An instance whose destruction is deferred is still in the room's list but counts as gone for
  // saving.
  return (i->m_instFlags & kInstManaged) && !(i->m_instFlags & (kInstDestroyed | kInstDestroyDeferred));
}

// A state that is not whole: said, and nothing of it applied.
bool RefuseState(const char* reason) {
  ReportRuntimeError("Cannot load the rollback state: %s.", reason);
  return false;
}

// 72 bytes: the words, the index, the seed.
void AppendRandom(std::vector<uint8_t>* out, const RandomState& r) {
  for (uint32_t w : r.state) AppendLittleEndian(out, w, 4);
  AppendLittleEndian(out, r.index, 4);
  AppendLittleEndian(out, r.seed, 4);
}
RandomState ReadRandom(const uint8_t* p) {
  RandomState r;
  // The offsets mirror AppendRandom: words at 0 to 63, index at 64, seed at 68. The caller makes
  // sure that 72 bytes are there.
  for (int k = 0; k < 16; ++k) r.state[k] = static_cast<uint32_t>(ReadLittleEndian(p + 4 * k, 4));
  r.index = static_cast<uint32_t>(ReadLittleEndian(p + 64, 4));
  r.seed = static_cast<uint32_t>(ReadLittleEndian(p + 68, 4));
  return r;
}

// A new instance of no room with the object index that names no object.
CInstance* NewDetachedInstance() { return new CInstance(0, 0, 0, Object_Count(), false); }

// Reads `n` records at the buffer's position into a throw-away instance: true when they all
// read. Nothing of the game changes.
bool TrialReadRecords(IBuffer* buffer, const std::vector<int32_t>& ids, int32_t n) {
  RollbackDeserializer probe(ids);
  // One scratch instance takes the records in turn, as just their readability matters here.
  CInstance* scratch = NewDetachedInstance();
  bool ok = true;
  // Stops at the first record that fails, so a huge count costs no more than the records really
  // present. The buffer is left after the last record, where the load measures the tail.
  for (int32_t k = 0; ok && k < n; ++k) ok = probe.ReadInstance(buffer, scratch, false);
  probe.DiscardMadeCurves();
  GC_FreeObject(scratch);
  return ok;
}

}  // namespace

std::vector<CInstance*> Rollback_SavedInstances() {
  std::vector<CInstance*> list;
  // No current room gives an empty list. Instances still waiting for activation are not in
  // m_active and so are not saved.
  if (CRoomInstanceLists* room = Room_Current())
    for (CInstance* i = room->m_active.m_pFirst; i; i = i->m_pNextInstance)
      if (IsSavedInstance(i)) list.push_back(i);
  return list;
}

bool Rollback_SaveInstances(IBuffer* buffer, std::vector<int32_t>* ids) {
  const std::vector<CInstance*> list = Rollback_SavedInstances();
  ids->clear();
  // The ids are in record order: the load pairs the k-th id with the k-th record.
  for (CInstance* i : list) ids->push_back(i->m_id);
  RollbackSerializer writer(list);
  std::vector<uint8_t> count;
  AppendLittleEndian(&count, static_cast<uint32_t>(list.size()), 4);
  WriteStateBytes(buffer, count);
  for (CInstance* i : list)
    if (!writer.WriteInstance(buffer, i)) return false;
  return true;
}

bool RollbackState_Save(std::vector<uint8_t>* state, std::vector<uint8_t>* ids) {
  RollbackSessionState& s = Rollback_State();
  Buffer_Standard buffer(128, eBuffer_Grow, 1);
  std::vector<uint8_t> head;
  AppendLittleEndian(&head, static_cast<uint64_t>(s.currentFrame), 8);
  AppendLittleEndian(&head, static_cast<uint32_t>(Room_CurrentIndex()), 4);
  WriteStateBytes(&buffer, head);
  const int32_t start = buffer.m_position;
  std::vector<int32_t> list;
  // On failure `state` and `ids` keep their old contents, since both are filled at the end.
  if (!Rollback_SaveInstances(&buffer, &list)) return false;
  if (RollbackSession* session = Rollback_Session()) {
    // Measures the count and the records alone, without the header's first 12 bytes, the inputs or
    // the random state.
    session->lastStateSize = buffer.m_position - start;
    session->lastSavedInstanceCount = static_cast<int32_t>(list.size());
  }
  WriteStateBytes(&buffer, RollbackInput_PreviousRecords().data);
  RandomState random;
  Random_SaveState(&random);
  std::vector<uint8_t> tail;
  AppendRandom(&tail, random);
  WriteStateBytes(&buffer, tail);
  // Copies up to the write position, since a growing buffer may have more room than was written.
  state->assign(buffer.Data(), buffer.Data() + buffer.m_position);
  ids->clear();
  AppendLittleEndian(ids, static_cast<uint32_t>(list.size()), 4);
  for (int32_t id : list) AppendLittleEndian(ids, static_cast<uint32_t>(id), 4);
  return true;
}

// Expects the session's currentFrame to be the loaded frame already. Present managed instances are
// first sorted into kept, left alone and removed; then the records are read into the kept ones or
// into new ones.
bool Rollback_LoadInstances(IBuffer* buffer, const std::vector<int32_t>* idList) {
  CRoomInstanceLists* room = Room_Current();
  if (!room) return false;
  const std::vector<int32_t> ids = idList ? *idList : std::vector<int32_t>{};
  const std::unordered_set<int32_t> wanted(ids.begin(), ids.end());
  const int64_t frame = Rollback_State().currentFrame;
  std::unordered_map<int32_t, CInstance*> remembered;
  // The room's instances, and those made this frame that have not joined its list yet.
  std::vector<CInstance*> present;
  // Collected before anything is removed, because a Clean Up event may run code that changes the
  // room's lists.
  for (CInstance* i = room->m_active.m_pFirst; i; i = i->m_pNextInstance) present.push_back(i);
  for (CInstance* i : room->m_pendingActivation) present.push_back(i);
  for (CInstance* i : present) {
    if (!(i->m_instFlags & kInstManaged) || (i->m_instFlags & kInstDestroyed)) continue;
    // Tested before the deferred destruction, so a listed instance waiting to be destroyed is kept
    // and brought back, whatever frame it was destroyed in.
    if (wanted.count(i->m_id)) {
      remembered.emplace(i->m_id, i);
      continue;
    }
    // Destroyed at or before the loaded frame: that destruction stands.
    if ((i->m_instFlags & kInstDestroyDeferred) && i->m_deferredDestroyFrame <= frame) continue;
    // Made after the loaded frame: gone at once, without its Destroy event.
    Instance_ForgetDeferredDestroy(i);
    Event_Perform(i, i, EVENT_CLEANUP, 0);
    Instance_CountRemoval(i);
  }

  RollbackDeserializer reader(ids);
  if (buffer->m_position + 4 > buffer->m_size) return false;
  const int32_t n = ReadStateI32(buffer->Data() + buffer->m_position);
  buffer->m_position += 4;
  auto readNew = [&]() {
    // Object_Count() is one past the last object index, a placeholder until the record supplies
    // the real object.
    CInstance* made = Instance_Create(0, 0, Object_Count());
    return reader.ReadInstance(buffer, made, true);
  };
  // With an id list the ids drive the loop and `n` is not used, so the caller must have checked
  // that they agree. Without one, `n` new instances are made.
  if (idList || n == 0) {
    for (int32_t id : ids) {
      auto found = remembered.find(id);
      if (found == remembered.end()) {
        if (!readNew()) return false;
        continue;
      }
      CInstance* i = found->second;
      // Cancels the waiting destruction first, or it could still take the instance after its state
      // has been restored.
      Instance_ForgetDeferredDestroy(i);
      if (!reader.ReadInstance(buffer, i, false)) return false;
      if (i->m_layer != -1) {
        // The record has set m_layer, but the layer manager may still hold the instance elsewhere.
        // Saved on layer 3 and now held by 5: m_layer goes back to 5 to match the manager, then
        // the add moves it to 3. If layer 3 no longer exists, it stays on 5.
        const int32_t holding = LayerManager_GetInstanceLayerId(room->Layers(), i->m_id);
        if (holding != i->m_layer) {
          CLayer* named = LayerManager_GetLayer(room->Layers(), i->m_layer);
          i->m_layer = holding;
          if (named) LayerManager_AddInstanceToLayer(room->Layers(), named, i);
        }
      }
    }
  } else {
    for (int32_t k = 0; k < n; ++k)
      if (!readNew()) return false;
  }
  // Waits for the last record, as one instance may refer to another that is read later. The list
  // update then brings the newly made instances into the active list.
  reader.ResolvePendingInstances();
  room->UpdateActiveLists();
  return true;
}

bool RollbackState_Load(const uint8_t* state, int32_t size, const uint8_t* idBytes, int32_t idsSize) {
  if (!state || size < kRollbackStateHeaderBytes)
    return RefuseState("it is shorter than its 16-byte header");
  const auto frame = static_cast<int64_t>(ReadLittleEndian(state, 8));
  const int32_t roomIndex = ReadStateI32(state + 8);
  const int32_t n = ReadStateI32(state + 12);
  if (n < 0) return RefuseState("its instance count is negative");
  std::vector<int32_t> ids;
  if (idBytes) {
    // A list too short for its own count becomes -1 and is refused by the same test as a negative
    // count.
    const int32_t count = idsSize >= 4 ? ReadStateI32(idBytes) : -1;
    // In 64 bits, since 4 + 4 * 2147483647 is 8589934592 and would overflow an int32.
    if (count < 0 || int64_t(idsSize) != 4 + 4 * int64_t(count))
      return RefuseState("its instance id list is not a count followed by that many ids");
    if (count != n) return RefuseState("its id list and its records count different instances");
    for (int32_t k = 0; k < count; ++k) ids.push_back(ReadStateI32(idBytes + 4 + 4 * k));
  }
  // The room index matters just when no id list is given; with a list the instances go into the
  // current room.
  if (!idBytes && roomIndex != Room_CurrentIndex() && !Room_Exists(roomIndex))
    return RefuseState("its room does not exist");
  if (!Room_Current()) return RefuseState("no room is current");

  // A private copy, so the bytes stay the same while Clean Up events run. It is declared before
  // the buffer and so outlives it.
  std::vector<uint8_t> copy(state, state + size);
  Buffer_Standard buffer(copy.data(), size, eBuffer_Fixed, 1, false);
  buffer.m_position = kRollbackStateHeaderBytes;
  if (!TrialReadRecords(&buffer, ids, n)) return false;
  InputBytes& previous = RollbackInput_PreviousRecords();
  // Uses the present size of the input records, so a blob saved with another size is refused. The
  // exact comparison catches missing and surplus bytes alike.
  const int32_t tail = previous.Size() + kRollbackRandomStateBytes;
  if (size - buffer.m_position != tail)
    return RefuseState("it does not end with the players' inputs and the random state its records leave room for");
  // The generator's next call reads and writes the word at the index: one past the 16 would
  // write past them.
  if (ReadRandom(copy.data() + size - kRollbackRandomStateBytes).index >= 16)
    return RefuseState("its random state's index is not one of its 16 words");

  // Whole: applied from here on.
  RollbackSessionState& s = Rollback_State();
  s.currentFrame = frame;
  Run_SetRollbackFrame(frame);
  if (!idBytes) {
    // Switches before removing, so that the instances taken out are those of the blob's room.
    if (roomIndex != Room_CurrentIndex()) Room_Switch(roomIndex);
    Room_RemoveManagedInstances(Room_Current());
  }
  // Back to offset 12, as Rollback_LoadInstances reads the count itself.
  buffer.m_position = kRollbackStateHeaderBytes - 4;
  if (!Rollback_LoadInstances(&buffer, idBytes ? &ids : nullptr)) return false;
  const uint8_t* rest = copy.data() + buffer.m_position;
  std::memcpy(previous.data.data(), rest, previous.data.size());
  const RandomState random = ReadRandom(rest + previous.Size());
  // Last, so that random calls made by Clean Up events during the load do not shift the restored
  // sequence.
  Random_RestoreState(&random);
  return true;
}

bool Rollback_ReadDetachedInstances(IBuffer* buffer, std::vector<CInstance*>* instances) {
  if (buffer->m_position < 0 || buffer->m_position + 4 > buffer->m_size) return false;
  const int32_t n = ReadStateI32(buffer->Data() + buffer->m_position);
  buffer->m_position += 4;
  RollbackDeserializer reader;
  const size_t first = instances->size();
  try {
    for (int32_t k = 0; k < n; ++k) {
      CInstance* i = NewDetachedInstance();
      // Listed before it is read, so an instance whose record fails or throws can still be freed.
      // On a plain false the list keeps what was made, and the caller frees it.
      instances->push_back(i);
      if (!reader.ReadInstance(buffer, i, true)) return false;
    }
  } catch (...) {
    // A thrown error leaves no caller to end them, and each has joined its object's list.
    for (size_t k = first; k < instances->size(); ++k) GC_FreeObject((*instances)[k]);
    // Drops this call's entries and keeps those the caller had before.
    instances->resize(first);
    throw;
  }
  return true;
}

void Rollback_FreeDetachedInstances(std::vector<CInstance*>* instances) {
  for (CInstance* i : *instances) GC_FreeObject(i);
  // Emptied so that no freed pointer stays behind and a second call does nothing.
  instances->clear();
}

void Rollback_LogStateSummary(const uint8_t* state, int32_t size) {
  if (!state || size < kRollbackStateHeaderBytes) return;
  std::vector<uint8_t> copy(state, state + size);
  Buffer_Standard buffer(copy.data(), size, eBuffer_Fixed, 1, false);
  OutputConsole.Output("** state summary **\n");
  OutputConsole.Output("current frame: %d, current room: %d\n", static_cast<int32_t>(ReadLittleEndian(state, 8)),
                       ReadStateI32(state + 8));
  OutputConsole.Output("size: %d bytes\n\n", size);
  buffer.m_position = kRollbackStateHeaderBytes - 4;
  std::vector<CInstance*> instances;
  // When a record fails, the instances made so far are still listed, and the output ends before
  // the inputs.
  const bool whole = Rollback_ReadDetachedInstances(&buffer, &instances);
  OutputConsole.Output("number of instances: %d\n", static_cast<int32_t>(instances.size()));
  for (CInstance* i : instances)
    OutputConsole.Output("- %s, x: %4f, y: %4f\n", Object_GetName(i->m_objectIndex), double(i->m_x), double(i->m_y));
  OutputConsole.Output("\n");
  Rollback_FreeDetachedInstances(&instances);
  const int32_t inputBytes = RollbackInput_PreviousRecords().Size();
  // Tests just for enough bytes, so a blob with extra bytes at its end is still summed up although
  // a load refuses it.
  if (!whole || buffer.m_position + inputBytes + kRollbackRandomStateBytes > size) return;
  const uint8_t* rest = copy.data() + buffer.m_position;
  OutputConsole.Output("\ninput data:\n");
  for (int32_t k = 0; k < inputBytes; ++k) OutputConsole.Output("%02x ", rest[k]);
  OutputConsole.Output("\n");
  const RandomState random = ReadRandom(rest + inputBytes);
  OutputConsole.Output("random state:\n");
  OutputConsole.Output("seed: %d\n", static_cast<int32_t>(random.seed));
  OutputConsole.Output("index: %d\n", static_cast<int32_t>(random.index));
  OutputConsole.Output("state: ");
  for (uint32_t w : random.state) OutputConsole.Output("%04x ", w);
  OutputConsole.Output("\n");
}

void RollbackState_Log(const uint8_t* state, int32_t size) {
  OutputConsole.Output("--------------------------\n");
  Rollback_LogStateSummary(state, size);
  OutputConsole.Output("\n");
  for (int32_t k = 0; k < size; ++k) {
    OutputConsole.Output("%02x ", state[k]);
    // Breaks after the 32nd byte, k = 31: 40 bytes give one full line and one of 8.
    if ((k + 1) % 32 == 0) OutputConsole.Output("\n");
  }
  OutputConsole.Output("\n--------------------------\n");
}
