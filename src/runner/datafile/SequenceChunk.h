#pragma once
// The SEQN chunk. The main pass checks the whole chunk (every count and offset against its
// bounds, every track model) so that bad data rejects the file; the sequences are built from
// it once the script and member tables exist, then prepared (event and moment methods bound).
#include "runner/datafile/DataFile.h"

void Sequence_RegisterChunkLoader();
// The main-pass loader: checks the chunk, builds nothing.
bool Sequence_LoadChunk(CChunkReader& chunk, LoadedGameData& game);
// Builds every sequence of the loaded game's SEQN chunk into the sequence table.
bool Sequence_LoadGame(const LoadedGameData& game);
// Builds the sequences that sprites carry; each sprite takes its sequence's origin. A record that
// cannot be read whole is logged with its sprite and fails the load.
bool Sequence_LoadSpriteSequences(const LoadedGameData& game);
// Before the sequences go: the sprites let go of theirs.
void Sequence_ForgetSpriteSequences();
// Binds the event methods and the moment methods of every sequence.
bool Sequence_PrepareAll();
