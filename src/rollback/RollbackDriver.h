#pragma once
// The frame driver of a rollback game: while a game exists it replaces the runner's frame step,
// runs the game's frames on their own random state with managed changes kept inside them,
// feeds the local input to the session, starts the game with the Rollback Start event, makes
// one object per player, and resets everything once the game has ended. Main thread only.
#include <cstdint>

struct CLayer;

// One runner frame while a game exists (the step driver).
void Rollback_StepFrame();
// One game frame: true when the session frame was advanced. Also what a replay runs.
bool Rollback_AdvanceFrame();
// Back to no game: the session freed, the state cleared, the runner's own step again.
void Rollback_ResetSession();
void Rollback_CreatePlayerObjects();
void Rollback_CreatePlayerObject(CLayer* layer, int32_t player);
// Warns of references held by persistent managed instances to instances not in the room.
void Rollback_CheckPersistentReferences();
// Hands the session listener the game frame and the player-object maker.
void Rollback_InstallDriverHooks();
