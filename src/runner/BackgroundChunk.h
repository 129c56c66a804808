#pragma once
// The BGND chunk: background resources and their tile sets.
#include "runner/DataFile.h"

void Background_RegisterChunkLoader();
bool Background_LoadChunk(CChunkReader& chunk, LoadedGameData& game);
