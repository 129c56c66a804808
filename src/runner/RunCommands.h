#pragma once
// The run commands scripts use to remove instances and to leave the room or the game: they
// run events at once but only set the pending room value the frame acts on. Main thread only.
#include <cstdint>

class CInstance;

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
