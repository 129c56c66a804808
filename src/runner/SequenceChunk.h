#pragma once
// The SEQN chunk. The main pass checks the whole chunk (every count and offset against its
// bounds, every track model) so that bad data rejects the file; the sequences are built from
// it once the script and member tables exist, then prepared (event and moment methods bound).
#include "runner/DataFile.h"

void Sequence_RegisterChunkLoader();
// The main-pass loader: checks the chunk, builds nothing.
bool Sequence_LoadChunk(CChunkReader& chunk, LoadedGameData& game);
// Builds every sequence of the loaded game's SEQN chunk into the sequence table.
bool Sequence_LoadGame(const LoadedGameData& game);
// Binds the event methods and the moment methods of every sequence.
bool Sequence_PrepareAll();
