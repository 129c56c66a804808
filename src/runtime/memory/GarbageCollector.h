#pragma once
// Generational, incremental collector of managed objects, with freeing handed to the
// "GC Thread". Five generations, 0 the youngest. Main thread only unless stated.
#include <cstdint>

#include "runtime/memory/GCOwnerStack.h"

class ZQObjectBase;
class GCObjectContainer;
struct RValue;
struct GCReleaseList;
struct SlotBatch;

constexpr int kGCGenerations = 5;

// Marking state read by the objects' mark operations.
struct GCMarkState {
  uint32_t m_epoch;          // 1 at load, +1 when a collection starts
  uint32_t m_markedCount;    // objects marked in the current collection
  int32_t m_generationLimit; // objects above it are not queued unless forced (5: none)
  bool m_force;              // one shot: the next object mark ignores the limit
};
extern GCMarkState g_GCMark;

// Start-up and game life cycle.
void GC_Init();                                   // generation records, object table (game load)
void GC_InitRoots(ZQObjectBase* globalObject);    // root container in "ObjectContainer", global remembered in gen 4
ZQObjectBase* GC_GetGlobalObject();
GCObjectContainer* GC_GetRootContainer();
void GC_SetNewObjectGeneration(int generation);   // 4 while the game data loads, then 0
int GC_GetNewObjectGeneration();
void GC_Reset();
void GC_ReleaseGlobalRoots();
// Process end: stops the thread, frees every registered and pooled object.
void GC_Shutdown();

// Object table.
int GC_ObjectTable_Add(ZQObjectBase* object);
int GC_ObjectTable_LiveCount();
ZQObjectBase* GC_ObjectTable_Get(int index);
void GCGeneration_NoteIndex(int generation, int index);

// Roots.
void GC_AddRoot(ZQObjectBase* object);
void GC_RemoveRoot(ZQObjectBase* object);
// The scratch instances (layer scripts, camera scripts, debugger watches) that are in no
// room; each step pushes the ones set while a room is current.
void GC_SetScratchRoot(int which, ZQObjectBase* object);
// Objects under construction: roots of every step until popped, last pushed first. A
// constructor's function holds its new struct only while it runs, through a reference no
// barrier records. False when the list could not grow (nothing pushed).
bool GC_PushConstructing(ZQObjectBase* object);
void GC_PopConstructing();
void GC_SetRoomCurrent(bool current);
// Called for an instance leaving the root set, to free its physics body first.
void GC_SetInstanceRootRemovedHook(void (*hook)(ZQObjectBase* instance));

// Objects with weak references to them: the references die as soon as a collection's marking
// finds the object dead.
void GC_NoteWeakTarget(ZQObjectBase* object);
void GC_ForgetWeakTarget(ZQObjectBase* object);

// Marking.
void GC_MarkStackPush(ZQObjectBase* object, bool forced);
void RValue_MarkForGC(const RValue* value, ZQObjectBase* owner);

// Collections.
void GC_FrameCollect(int generation);  // -1 for the per-frame step
void GC_CollectAll();
void GC_RequestCollect();              // gc_collect: next step is a full collection of gen 3
void GC_FreeObject(ZQObjectBase* object);
void GC_RemoveFromGenerations(ZQObjectBase* object);
void GC_RunDisposeHooks();
void GC_ProcessDecRefList();
bool GC_IsCollecting();
bool GC_IsCompacting();                // the collection's compaction goes on over the next steps
void GC_SetNextGeneration(int generation);  // what the next per-frame step collects, when idle

// Switches.
void GC_SetAutomatic(bool on);         // gc_enable
bool GC_GetAutomatic();
void GC_SetThreadedFreeing(bool on);   // "MultithreadGCOn" / "MultithreadGCOff"
bool GC_GetThreadedFreeingActive();
void GC_SetTargetFrameTime(int64_t microseconds);
int64_t GC_GetTargetFrameTime();
void GC_SetHeadless(bool headless);
void GC_SetGameSpeed(double framesPerSecond);  // read by the collector thread without a lock

// Collector thread.
void GC_StartThread();
void GC_StopThread();
// Waits until the thread has finished what it was handed, then processes its lists.
void GC_WaitForThread();

struct GCStats {
  int64_t m_objectsTouched;
  int64_t m_objectsCollected;
  int64_t m_traversalTime;
  int64_t m_collectionTime;
  int64_t m_frame;
  int32_t m_generationCollected;
  int32_t m_numGenerations;
  int32_t m_objectsInGeneration[kGCGenerations];
};
void GC_GetStats(GCStats* stats);
// The distinct 4 KiB pages that hold the live objects and their arrays' elements: how widely
// the live data is spread, for tests.
int GC_LivePageCount();

// The collector thread's release list: value slots whose strings, arrays and owned native
// objects the main thread releases after the hand-over, and the slot batch for the slot pool.
void GCReleaseList_AddSlot(GCReleaseList* list, RValue* slot, bool returnToPool);
SlotBatch* GCReleaseList_Batch(GCReleaseList* list);
void GCReleaseList_DeleteLater(GCReleaseList* list, ZQObjectBase* object);  // on the next pass
// A value block holding listed slots, freed once they are released.
void GCReleaseList_FreeLater(GCReleaseList* list, void* block);
