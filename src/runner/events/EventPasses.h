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

// ---------------------------------------------------------------- Asynchronous events: the request list is the library's (library/AsyncRequests.h);
// its pass delivers each finished record through AsyncEvent_Dispatch.
// A method value called with one argument at the next asynchronous pass (copies both and
// keeps them alive until then). Main thread only.
void Async_QueueMethodCall(const RValue* method, const RValue* argument);
// Frees every queued call (game end).
void Async_Free();
// The asynchronous pass of the frame: queued calls, then the request list.
void HandleAsync();
// Sends Async event `subtype` (60..80 except 65 and 76..79) to every eligible instance,
// with async_load as it stands.
void AsyncEvent_Dispatch(int32_t subtype);
