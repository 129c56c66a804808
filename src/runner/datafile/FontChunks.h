#pragma once
// The FONT chunk of the game data file into the font table.
#include "runner/datafile/DataFile.h"

void Font_RegisterChunkLoader();
bool FONT_Load(CChunkReader& chunk, LoadedGameData& game);
// Shut-down: every font, the default font and the text state.
void Font_FreeGame();
