#pragma once
// The per-frame event passes: each takes a new pass value and sends its event to the alive
// instances of the objects that handle it. Main thread only.
#include <cstdint>

struct RValue;

// Step (subtype 0 Step, 1 Begin Step, 2 End Step).
void HandleStep(int32_t subtype);
// Counts every running alarm down; one reaching 0 fires.
void HandleAlarm();
// Advances every running timeline and runs the moments passed.
void HandleTimeLines();
// Whether some active instance runs a timeline (the frame step only runs the pass then).
bool Timeline_AnyRunning();
// Outside room, intersect boundary, and the view events.
void HandleOther();

// ---- Asynchronous events.
// The async_load map index: -1 between events.
extern int32_t g_AsyncLoad;
// Maps for async_load, installed by the data-structure module; without them the progress
// reports are skipped.
struct AsyncMapHooks {
  int32_t (*create)();
  void (*destroy)(int32_t map);
  void (*setReal)(int32_t map, const char* key, double value);
  void (*setString)(int32_t map, const char* key, const char* value);
};
void Async_SetMapHooks(const AsyncMapHooks* hooks);

// One queued asynchronous request (HTTP, dialogs, asynchronous loads).
struct AsyncRequest {
  AsyncRequest* next = nullptr;
  int32_t id = -1;
  int32_t state = 0;  // 3 in progress, 7 finished
  const char* url = "";
  int64_t contentLength = -1;
  int64_t sizeDownloaded = 0;
  void* user = nullptr;
  bool (*ready)(AsyncRequest* request) = nullptr;  // null: always ready
  void (*perFrame)(AsyncRequest* request) = nullptr;
  // Fills async_load (`map`) and returns the Async subtype (60 and up to dispatch).
  int32_t (*result)(AsyncRequest* request, int32_t map) = nullptr;
  void (*cleanUp)(AsyncRequest* request) = nullptr;  // then the request is deleted
};
// Adds a request (taken over; deleted after its clean-up) under the two locks.
void Async_AddRequest(AsyncRequest* request);
// A method value called with one argument at the next asynchronous pass (copies both).
void Async_QueueMethodCall(const RValue* method, const RValue* argument);
// Frees every queued request and call (game end).
void Async_Free();

void ProcessHttpEvents();
// Sends Async event `subtype` (60..80 except 65 and 76..79) to every eligible instance,
// with async_load as it stands.
void AsyncEvent_Dispatch(int32_t subtype);
