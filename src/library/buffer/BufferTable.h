#pragma once
// The buffer table: scripts know a buffer only by its index here. Slots are reused lowest
// first; allocation and deletion run under "Buffer_Alloc", lookups take no lock.
#include <cstdint>

class IBuffer;

struct RValue;

// Byte buffers and vertex buffers number from disjoint ranges, both below the vertex-format
// ids (bit 24), so a number names at most one of them; each table reuses its lowest free
// number. Byte buffers take [0, kByteBufferEnd), vertex buffers [kVertexBufferFirst,
// kVertexBufferEnd). The limits are far beyond what a game keeps alive at once.
constexpr int32_t kByteBufferEnd = 0x100000;
constexpr int32_t kVertexBufferFirst = kByteBufferEnd;
constexpr int32_t kVertexBufferEnd = 0x1000000;

struct Mutex;

// Creates the table's locks; the built-in registration calls it.
void BufferTable_Init();
// "g_pBufferMutex": held by the main loop for the frame step and taken by native extensions
// around their buffer access.
Mutex* BufferTable_BufferMutex();

// The lowest free number, reserved; -1 (with a runtime error) when every number of the
// range is taken.
int32_t Buffer_AllocSlot();
// Stores the buffer of a slot reserved by Buffer_AllocSlot; a buffer given with no slot
// (-1) is deleted.
void Buffer_StoreSlot(int32_t index, IBuffer* buffer);
int32_t Buffer_Create(int32_t size, int32_t kind, int32_t alignment);
int32_t Buffer_CreateFromData(void* block, int32_t size, bool owns, int32_t kind, int32_t alignment);
IBuffer* Buffer_Get(int32_t index);
// Empties the slot. A buffer that asynchronous loads still target leaves the table at once
// and is deleted when the last of them ends.
void Buffer_Free(int32_t index);
void Buffer_FreeAll();
int32_t Buffer_CountLive(int32_t* highest, int32_t* count);
int32_t Buffer_WriteByIndex(int32_t index, int32_t type, const RValue* value);
int32_t Buffer_WriteBlockByIndex(int32_t index, const void* bytes, int32_t count);

// Pending asynchronous loads of a buffer: raised when one is queued, released when it ends.
void Buffer_AddPendingLoad(IBuffer* buffer);
void Buffer_ReleasePendingLoad(IBuffer* buffer);
// Whether the buffer is still in the table (false once freed while loads were pending).
bool Buffer_IsInTable(const IBuffer* buffer);

// A grow buffer holding a copy of the bytes, its use count raised before it enters the
// table, so that a worker may make and keep it while scripts free buffers. -1 (and no
// runtime error: workers call it) when every number is taken.
int32_t Buffer_CreateHeld(const void* bytes, int32_t size, IBuffer** held);
// Gives up a held buffer: empties its slot when the slot still holds it, then lowers its
// use count, which deletes it once nothing else holds it.
void Buffer_FreeHeld(int32_t index, IBuffer* held);
