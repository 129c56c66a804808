#pragma once
// The run commands scripts use to remove instances and to leave the room or the game: they
// run events at once but only set the pending room value the frame acts on. Main thread only.
#include <cstdint>

class CInstance;
class ZQObjectBase;

// Instance creation with placement: on the dynamic layer of the depth, or on the current room's
// layer of that id or name. Pre-Create, then the struct's members, then Create. Null when
// nothing was made (no room, unknown object or layer).
CInstance* Instance_CreateDepth(int32_t object, float x, float y, float depth, ZQObjectBase* sequenceInstance,
                                ZQObjectBase* variables);
CInstance* Instance_CreateOnLayerId(int32_t object, float x, float y, int32_t layerId,
                                    ZQObjectBase* sequenceInstance, ZQObjectBase* variables);
CInstance* Instance_CreateOnLayerName(int32_t object, float x, float y, const char* layerName,
                                      ZQObjectBase* sequenceInstance, ZQObjectBase* variables);
// Copies every member of `variables` into the instance; methods bound to the struct are bound
// to the instance instead.
void Instance_ApplyStructVariables(CInstance* instance, ZQObjectBase* variables);

// Destroy then Clean Up, once; the room's list update removes the instance.
void Instance_Destroy(CInstance* instance);
int32_t Instance_DestroyedCount();
// Marks the instance removed and counts it for the room's list update (no event runs).
void Instance_CountRemoval(CInstance* instance);
// Destruction deferred by rollback: the instance is marked pending (0x100000) with the rollback
// frame (Run_RollbackFrame) and whether its Destroy event runs (0x400000); the room's removal
// step finishes it once that frame is confirmed. The
// rollback module installs the query that asks for deferral; without it nothing is deferred.
void Instance_SetDestroyDeferralQuery(bool (*query)(CInstance* instance));
bool Instance_DeferDestroy(CInstance* instance, bool executeEvent);  // false: not deferred
void Instance_FinishDeferredDestroy(CInstance* instance);
// Drops the pending mark without finishing it (the instance is being removed another way).
void Instance_ForgetDeferredDestroy(CInstance* instance);
int32_t Instance_DeferredDestroyCount();
// position_destroy: every active instance whose precise point test at (x, y) holds.
void Instance_DestroyAtPosition(float x, float y);
// instance_change: with events Destroy and Clean Up (unless destruction began), the queued
// object change, then Pre-Create and Create; without, the queued change only.
void Instance_Change(CInstance* instance, int32_t objectIndex, bool performEvents);
// position_change: Instance_Change for every active instance at (x, y).
void Instance_ChangeAtPosition(float x, float y, int32_t objectIndex, bool performEvents);

void Room_Goto(int32_t room);
void Room_GotoNext();
void Room_GotoPrevious();
void Game_Restart();
// Runs the game-end scripts once, then asks for the game to end (-100).
void Game_RunEndCode();
bool Game_EndCodeRunning();
// A newly loaded game may run its game-end scripts again.
void Game_ResetEndCode();
