#pragma once
// The data-structure registry: the six pools reached by slot index, "DsMutex", the
// collector proxy of each structure, nested-structure marks and their destruction, the
// comparison epsilon, destroy-all, the direct entry points of compiled code and the
// services of native extensions.
#include <cstdint>

#include "runtime/values/RefTypes.h"

struct RValue;
class DS_GCProxy;
class CDS_List;
class CDS_Map;
class CDS_Grid;
class CDS_Queue;
class CDS_Stack;
class CDS_Priority;

enum DsKind : int32_t {
  DS_KIND_DETACHED = -1,
  DS_KIND_MAP = 1,
  DS_KIND_LIST = 2,
  DS_KIND_STACK = 3,
  DS_KIND_QUEUE = 4,
  DS_KIND_GRID = 5,
  DS_KIND_PRIORITY = 6,
};

// Marks in the kind word of a list item or map value: it names a nested structure that
// the holder owns.
constexpr uint32_t DsMapMarkBit = 0x80000000u;
constexpr uint32_t DsListMarkBit = 0x40000000u;
constexpr uint32_t kDsMarkBits = DsMapMarkBit | DsListMarkBit;

// Epsilon of every data-structure comparison (1e-08 at start); absolute value stored.
extern double DsPrecision;
void Ds_SetPrecision(double epsilon);
// Checked grid accessors and the grid's mixed-kind warnings (1 at start).
extern uint8_t DsChecksOn;

// Stamps of nested destruction; changed under "DsMutex".
extern uint32_t DsDestroyCounter;
extern uint32_t DsMapDestroyStamp;
extern uint32_t DsListDestroyStamp;

// "DsMutex": recursive, created on first use.
void DsMutex_Lock();
void DsMutex_Unlock();
class DsMutexScope {
 public:
  DsMutexScope() { DsMutex_Lock(); }
  ~DsMutexScope() { DsMutex_Unlock(); }
  DsMutexScope(const DsMutexScope&) = delete;
  DsMutexScope& operator=(const DsMutexScope&) = delete;
};

// Slot allocation: lowest empty slot, else a new one (capacity grows by 16).
int32_t DsList_NewSlot();  // under "DsMutex"
int32_t DsMap_NewSlot();   // under "DsMutex"

// Creation: slot, construction and store as one step; the new index.
int32_t DsList_Create();
int32_t DsMap_Create(int32_t buckets = 256);
int32_t DsGrid_Create(int32_t width, int32_t height);
int32_t DsQueue_Create();
int32_t DsStack_Create();
int32_t DsPriority_Create();
// Puts an existing structure into a new slot (list and map under "DsMutex").
int32_t DsList_Adopt(CDS_List* list);
int32_t DsMap_Adopt(CDS_Map* map);

// The structure of an index, or null for an index outside the pool or an empty slot.
// DsMap_Get takes "DsMutex" for the lookup.
CDS_List* DsList_Get(int32_t index);
CDS_Map* DsMap_Get(int32_t index);
CDS_Grid* DsGrid_Get(int32_t index);
CDS_Queue* DsQueue_Get(int32_t index);
CDS_Stack* DsStack_Get(int32_t index);
CDS_Priority* DsPriority_Get(int32_t index);

// Slot arrays and their lengths, for ArgGetRef, the debugger and the collector.
void* const* DsList_GetPool(int32_t* length);
void* const* DsMap_GetPool(int32_t* length);
void* const* DsGrid_GetPool(int32_t* length);
void* const* DsQueue_GetPool(int32_t* length);
void* const* DsStack_GetPool(int32_t* length);
void* const* DsPriority_GetPool(int32_t* length);

// Destruction by index: false when the index names no structure. List and map destruction
// runs under "DsMutex" and destroys the structures their marked values own.
bool DsList_Destroy(int32_t index);
bool DsMap_Destroy(int32_t index);
bool DsGrid_Destroy(int32_t index);
bool DsQueue_Destroy(int32_t index);
bool DsStack_Destroy(int32_t index);
bool DsPriority_Destroy(int32_t index);

// Occupied slots; *maxIndex the highest occupied (-1 when none), *length the pool length.
int32_t DsList_Stats(int32_t* maxIndex, int32_t* length);
int32_t DsMap_Stats(int32_t* maxIndex, int32_t* length);
int32_t DsGrid_Stats(int32_t* maxIndex, int32_t* length);
int32_t DsQueue_Stats(int32_t* maxIndex, int32_t* length);
int32_t DsStack_Stats(int32_t* maxIndex, int32_t* length);
int32_t DsPriority_Stats(int32_t* maxIndex, int32_t* length);

// Destroys every structure (maps, lists, then the rest); pools keep their arrays.
void DsAll_Destroy();
// Run at the end of DsAll_Destroy (the asynchronous pass resets `async_load` there).
void DsAll_SetDestroyedHook(void (*hook)());

// The destruction step of a marked value: destroys the list or map it names unless that
// structure is already being cleared or destroyed. Under "DsMutex". The value is unchanged.
void Ds_DestroyNested(const RValue* item);

// Rebinds ds_grid_get and ds_grid_set to their checked (non-zero) or unchecked bodies.
void DsGrid_BindAccessors(int checked);
// The motion-planning module's conversion behind ds_grid_to_mp_grid (function: null or the
// cell test); until it installs one, the built-in reports an invalid grid.
using DsMpGridConverter = void (*)(int32_t grid, int32_t mpGrid, const RValue* function);
void DsGrid_SetMpGridConverter(DsMpGridConverter converter);

// Entry points of compiled code.
void DsGrid_GetChecked(RValue* result, int32_t grid, int32_t x, int32_t y);
void DsGrid_SetChecked(int32_t grid, int32_t x, int32_t y, const RValue* value);
bool DsMap_AddDirect(int32_t map, const RValue* key, const RValue* value);

// Services of native extensions (indices validated like built-in arguments).
int32_t DsService_ListCreate();
void DsService_ListAddInt64(int32_t list, int64_t value);
void DsService_ListAddMap(int32_t list, int32_t map);
void DsService_ListClear(int32_t list);
void DsService_MapAddList(int32_t map, const char* key, int32_t list);
void DsService_MapClear(int32_t map);
void DsService_MapDestroy(int32_t map);

// Console lines of the structures (out-of-bounds grid access, mixed-kind warnings).
// Until a console installs itself they go to stdout.
void DsConsole_SetSink(void (*sink)(const char* text));
void DsConsole_Print(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Random integers below n for the shuffles; the random-number module installs the
// runner's generator. Until then a fixed-seed generator of our own serves.
void Ds_SetRandomSource(int32_t (*below)(int32_t n));
int32_t Ds_RandomBelow(int32_t n);

// Comparison of two held values with DsPrecision, direction +1 or -1; -2 (cannot order)
// passes through unchanged.
int Ds_CompareValues(const RValue* a, const RValue* b, int direction);

// Store rule: structures hold values through these.
bool DsValue_NeedsProxy(const RValue* value);
// Creates the structure's proxy when it has none; registered, rooted, object kind 7.
void DsProxy_Ensure(DS_GCProxy** proxy, DsKind kind, void* structure);
// Detaches the proxy (kind -1, out of the root set) and forgets it.
void DsProxy_Detach(DS_GCProxy** proxy);
// Stores into a live slot (releasing what it held) / into fresh storage, with the proxy on
// the owner stack; marks in the source's kind word are copied with it.
void DsValue_Store(DS_GCProxy* proxy, RValue* slot, const RValue* value);
void DsValue_StoreNew(DS_GCProxy* proxy, RValue* slot, const RValue* value);
// Hands a held value to a script: *out (a valid value) is released and receives a
// counted copy without the nested-structure marks.
void DsValue_CopyOut(RValue* out, const RValue* held);
// Grows an RValue array from oldCount to newCount slots; new slots are real 0.
RValue* DsValues_Grow(RValue* items, int32_t oldCount, int32_t newCount);
