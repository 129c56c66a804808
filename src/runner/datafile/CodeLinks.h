#pragma once
// Writes the function indices and variable ids into the loaded byte code along the FUNC and
// VARI occurrence chains. Run once the scripts and built-ins are known.
struct LoadedGameData;

// False after reporting the first name that nothing resolves; the game must not run then.
bool DataFile_ApplyCodeLinks(const LoadedGameData& game);
