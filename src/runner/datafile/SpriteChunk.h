#pragma once
// The sprite chunk (SPRT) of the game data file: one CSprite per record into the sprite
// table, frames and masks used in place in the loaded image.
#include "runner/datafile/DataFile.h"

void Sprite_RegisterChunkLoader();
bool Sprite_Load(CChunkReader& chunk, LoadedGameData& game);
// Instances of the current room whose sprite or mask is `sprite` get their boxes recomputed.
void Sprite_RefreshInstanceBoxes(int32_t sprite);
// Skeletal sprites whose skeleton did not read, counted over the process, and the last reason.
int32_t Sprite_SkeletonErrorCount();
const char* Sprite_LastSkeletonError();
