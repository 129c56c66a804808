#pragma once
// Where a game's files live: the bundle (the data file's folder, read only) and the save area
// (a per-user folder named after the game, where every write lands). Names use '/' and '\' as
// separators; resolved paths use '/'.
#include <cstddef>
#include <cstdint>

// Set by the runner at load. The game folder ends with '/' once stored; the program folder is
// the folder part of the game file path as first given (may be empty).
void LoadSave_SetGameDirectory(const char* folder);
const char* GameFile_GetDirectory();
void LoadSave_SetProgramDirectory(const char* folder);
// Game name from the header, the roaming flag (header bit 0x2000) and the unrestricted-access
// game option; clears the cached save prefix.
void LoadSave_SetGame(const char* gameName, bool roaming, bool unrestricted);
// The save area prefix ("<data home>/<game name>/"), computed once; "" with no game name.
// KILNFORGE_SAVE_DIR, when set, names the save area itself. With no home that can hold it, a
// folder of the user's alone under the temporary folder; with none of those either (or a
// KILNFORGE_SAVE_DIR too long for the system), saves are off: said once, "" here, and every save
// path is refused.
const char* SavePrePend_Init();
void SavePrePend_Reset();
// Saves are off (said once): a write refused for that says nothing more.
bool LoadSave_SavesOff();

enum LoadSaveList { LOADSAVE_BUNDLE = 0, LOADSAVE_SAVE = 1 };
void LoadSave_AllowPath(int list, const char* path, bool isDirectory);
bool LoadSave_IsAllowedDirectory(int list, const char* path);
bool LoadSave_IsAllowedPath(int list, const char* path);
void LoadSave_ClearAllowLists();

// 0, or -1 with an empty result for a missing name (the save version also for an empty one).
// A refused name gives 0 and an empty result.
int LoadSave_BundlePath(char* out, size_t capacity, const char* name);
int LoadSave_SavePath(char* out, size_t capacity, const char* name);

// True when the file can be read. One that is there but cannot be read (a mode without read,
// another owner's file, an ACL) is said in one line naming it and why, once until it reads again
// or is gone; the whole-file reads below say the same of such a file.
bool LoadSave_Exists(const char* fullPath);
bool LoadSave_BundlePathWide(const char* name);
bool LoadSave_SavePathWide(const char* name);
// The whole file plus a NUL (MemFree it), or null (then *size is untouched).
uint8_t* LoadSave_ReadWholeFile(const char* fullPath, int32_t* size);
uint8_t* LoadSave_ReadBundleFile(const char* name, int32_t* size);
uint8_t* LoadSave_ReadSaveFile(const char* name, int32_t* size);
using LoadSaveReadCallback = void (*)(uint8_t* data, int32_t size, void* value);
// Reads a bundle file on a job-manager worker; the callback owns the data.
bool LoadSave_ReadFileAsync(const char* name, LoadSaveReadCallback callback, void* value);
bool LoadSave_WriteSaveFile(const char* name, const void* data, int32_t length);
bool LoadSave_DeleteSaveFile(const char* name);
struct _IO_FILE;
_IO_FILE* File_OpenUtf8(const char* path, const char* mode);

// Points the buffer files and the CSV loader at this resolution.
void LoadSave_InstallHooks();
