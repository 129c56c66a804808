#pragma once
// The BGND chunk: background resources and their tile sets.
#include "runner/datafile/DataFile.h"

void Background_RegisterChunkLoader();
bool Background_LoadChunk(CChunkReader& chunk, LoadedGameData& game);
