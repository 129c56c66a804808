#pragma once
// What the runner keeps for a rollback session and the rollback module sets: the guard
// against changing managed instances where a replay could not repeat it, the
// session's current and confirmed frames that deferred destruction follows, and the removal of
// every managed instance before a saved frame is put back; and the hook through which the runner
// registers the rollback module, which sits above it. Main thread only.
#include <cstdint>

class CInstance;
class CRoomInstanceLists;

// The multiplayer module's registration, installed by the executable before Runner_Main: its
// functions are the last built-in group, its variables follow the runner's own. Without it the
// game has no rollback names. Null entries register nothing.
void Runner_SetMultiplayerModule(void (*registerFunctions)(), void (*registerVariables)());
void Runner_RegisterMultiplayerFunctions();
void Runner_RegisterMultiplayerVariables();

// Raised and lowered in pairs; while raised, a managed change is a runtime error quoting the
// reason (the text must outlive the raise; "No error" until one is given).
void ManagedChangeGuard_Raise(const char* reason);
void ManagedChangeGuard_Lower();
int32_t ManagedChangeGuard_Count();
// While raised, reports a creation of an instance of a managed object class, or a change of an
// instance whose object class was managed. Called once the creation or change is done: both
// go on, also when the report is thrown and caught.
void ManagedChangeGuard_ReportCreate(int32_t objectIndex);
void ManagedChangeGuard_ReportChange(int32_t objectIndex);
// True, after reporting, when the guard refuses destroying that instance.
bool ManagedChangeGuard_RefusesDestroy(const CInstance* instance);
// Managed-object checking of variable writes, on while a rollback session runs: a write into an
// instance of a managed class is refused while the guard is raised, and so is a reference to an
// unmanaged instance written into one; each is reported.
void ManagedChangeGuard_SetWriteChecking(bool on);

// The session's frame: a deferred destruction is stamped with it. The confirmed frame: each
// frame the instances stamped below it are finished (at room end, all up to the current one).
void Run_SetRollbackFrame(int64_t frame);
int64_t Run_RollbackFrame();
void Run_SetConfirmedFrame(int64_t frame);
int64_t Run_ConfirmedFrame();

// Takes every managed instance out of the room, its object's lists, its layer and the id
// table and frees it, running no event; persistence is cleared first.
void Room_RemoveManagedInstances(CRoomInstanceLists* room);
