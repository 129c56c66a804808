#pragma once
// The frame state of a rollback session: one blob with the frame number, the room, every
// managed instance, the players' previous inputs and the random generator, and beside it the
// list of the saved instances' ids. Loading puts the room's managed instances back as they
// were: newer ones go without their Destroy event, missing ones are made again. A blob is
// checked whole before anything of it is applied. Main thread only.
#include <cstdint>
#include <vector>

class CInstance;
class IBuffer;

// Frame number, room index, record count.
constexpr int32_t kRollbackStateHeaderBytes = 16;
// 16 words, the index, the seed.
constexpr int32_t kRollbackRandomStateBytes = 72;

// The whole blob and its id list (int32 count, then the ids).
bool RollbackState_Save(std::vector<uint8_t>* state, std::vector<uint8_t>* ids);
// `ids` null: the blob's instances are all made again, in the blob's room. False, after a
// runtime error, when the blob or the list is not a whole state: nothing has changed then.
bool RollbackState_Load(const uint8_t* state, int32_t size, const uint8_t* ids, int32_t idsSize);
// The summary and every byte in hex, on the debug console.
void RollbackState_Log(const uint8_t* state, int32_t size);
void Rollback_LogStateSummary(const uint8_t* state, int32_t size);

// The saved instances of the current room, in the room's order.
std::vector<CInstance*> Rollback_SavedInstances();
// The record count and the records; the ids in saving order.
bool Rollback_SaveInstances(IBuffer* buffer, std::vector<int32_t>* ids);
bool Rollback_LoadInstances(IBuffer* buffer, const std::vector<int32_t>* ids);
// The instance section into new instances of no room; Rollback_FreeDetachedInstances ends them
// (a thrown error ends those made by this call).
bool Rollback_ReadDetachedInstances(IBuffer* buffer, std::vector<CInstance*>* instances);
void Rollback_FreeDetachedInstances(std::vector<CInstance*>* instances);
