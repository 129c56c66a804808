#pragma once
// The least room the frame needs: the current room with its instance lists, entering a room
// of the loaded game (its instances made from the room's records, then their Create events
// and creation code, then the room's creation code) and leaving it, and the frame's stages
// on it through the event passes. Main thread only.
#include <cstdint>

#include "runner/GameStep.h"


// -1 when no room is current.
int32_t Room_CurrentIndex();
int32_t Room_InstanceCount();  // active instances

// Enters room `index` of the loaded game as the current room. False when it does not exist.
bool Room_Start(int32_t index);
// Leaves the current room (its instances are freed) and enters `index`.
bool Room_Switch(int32_t index);
// Leaves the current room; no room is current afterwards.
void Room_End();
// The first room of the room order, or -1.
int32_t Room_First();
bool Room_Exists(int32_t index);
const char* Room_GetName(int32_t index);
// Index of the first room of that name, or -1.
int32_t Room_FindByName(const char* name);

// One stage of the frame on the current room (Game_DefaultStageRunner calls it).
void Room_RunStage(GameStage stage);

