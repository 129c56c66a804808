#pragma once
// The texture chunks of the game data file: TPAG (page entries, remembered for TXTR), TGIN
// (texture groups), TXTR (pages: the texture table's entries, then the page entries and
// groups bound to them) and EMBI (embedded images and the fallback texture).
#include "runner/datafile/DataFile.h"

#include <cstdint>
#include <vector>

void Texture_RegisterChunkLoaders();
// Game end: the texture table, page entries, groups, embedded images and queued loads.
void Texture_FreeGame();
bool TPAG_Load(CChunkReader& chunk, LoadedGameData& game);
bool TGIN_Load(CChunkReader& chunk, LoadedGameData& game);
bool TXTR_Load(CChunkReader& chunk, LoadedGameData& game);
bool EMBI_Load(CChunkReader& chunk, LoadedGameData& game);
// The texture index made for each TXTR page of the last load.
const std::vector<int32_t>& TXTR_PageMap();
