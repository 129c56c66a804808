#pragma once
// The engine side of the file built-ins, for the runner core and the game's compiled code.
#include <cstdint>
#include <string>
#include <vector>

// Closes every open binary and text file (writing writable ones back), ends a search and
// closes the current INI file (written when changed). Run at shut-down.
void File_CloseAll();

// The search of file_find_first: save area entries first, then the bundle's, each name once.
std::string FileFind_First(const char* mask, int32_t attributes);
std::string FileFind_Next();
void FileFind_Close();
void FileFind_Scan(const char* dir, const char* pattern, int32_t attributes);
void FileFind_AddName(const char* name);

// read-only 1, hidden 2, system 4, directory 16, archive 32; 0 when missing.
int32_t File_GetAttributes(const char* name);  // save area, then bundle
int32_t File_GetAttributesOf(const char* fullPath);

std::string Filename_Directory(const char* path, bool withSeparator);
std::string Filename_ChangeExtension(const char* path, const char* extension);

// The command-line tokens scripts see (kept by the runner core).
void Parameter_Set(int count, const char* const* values);
int Parameter_Count();
const char* Parameter_Get(int index);  // "" outside 0 to count - 1

void Ini_OpenDirect(const char* name);
double Ini_ReadRealDirect(const char* section, const char* key, double defaultValue);
void Ini_WriteRealDirect(const char* section, const char* key, double value);

// Starts a follow-on runner: an empty executable means this program, started in the working
// folder joined with `directory`; otherwise `directory` itself. Arguments go as a vector, no
// shell. `fullscreen` is the full-screen mark the follow-on runner starts with (its environment
// carries it; see Runner_StartsFullscreen). The child's process id, or -1.
int Runner_LaunchProcess(const char* executable, const std::vector<std::string>& arguments,
                         const char* directory, bool fullscreen = false);
// True when the runner that started this one asked it to start in full screen.
bool Runner_StartsFullscreen();
