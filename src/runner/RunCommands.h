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

void Room_Goto(int32_t room);
void Room_GotoNext();
void Room_GotoPrevious();
void Game_Restart();
// Runs the game-end scripts once, then asks for the game to end (-100).
void Game_RunEndCode();
// A newly loaded game may run its game-end scripts again.
void Game_ResetEndCode();
