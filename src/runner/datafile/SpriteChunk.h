#pragma once
// The sprite chunk (SPRT) of the game data file: one CSprite per record into the sprite
// table, frames and masks used in place in the loaded image.
#include "runner/datafile/DataFile.h"

void Sprite_RegisterChunkLoader();
bool Sprite_Load(CChunkReader& chunk, LoadedGameData& game);
// Instances of the current room whose sprite or mask is `sprite` get their boxes recomputed.
void Sprite_RefreshInstanceBoxes(int32_t sprite);
