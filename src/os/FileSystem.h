#pragma once
// File-system services over UTF-8 paths. '/' and '\' both count as separators on input.
// Texts handed out are new malloc'ed copies (free them with std::free) unless said otherwise.
#include <cstddef>
#include <string>
#include <vector>

// Creates the folder tree of the part before the last separator; nothing without one.
void File_CreatePathDirectories(const char* path);
// Creates the folder and its missing parents; true when it exists afterwards.
bool Directory_CreateTree(const char* path);
bool Directory_Create(const char* path);
bool Directory_Exists(const char* path);
// Removes the folder and everything in it, read-only files included; stops at the first failure.
bool Directory_DeleteTree(const char* path);
// The entry names of a folder ("." and ".." left out), in the platform's order.
bool Directory_List(const char* path, std::vector<std::string>& names);
// True for an existing entry that is neither a folder nor a device.
bool File_IsPlainFile(const char* path);
// 0 on success.
int File_Rename(const char* oldPath, const char* newPath);
char* Directory_GetWorking();
// The first of TMPDIR, temp and tmp that is a full path of at most 256 characters, else "/tmp".
void TempDirectory_Init();
char* TempDirectory_Get();
// The text after the last separator, else the whole path (points into `path`).
const char* Path_GetName(const char* path);
// From the last dot on, dot included; "" when none (points into `name`).
const char* Path_GetExtension(const char* name);
// A drive letter and colon at the start, else "" (a new copy).
char* Path_GetDrive(const char* path);
// Absolute form of `path` against `base` (the working folder when null): '\' becomes '/',
// "." and ".." steps are resolved, no trailing separator except for the root. False when it
// does not fit `capacity`.
bool Path_MakeFull(char* out, size_t capacity, const char* path, const char* base);
// Starts `executable` with the argument vector (no shell) in `directory` (null: inherited).
// The child gets this process's environment with each "NAME=value" of `environment` (null-
// terminated, may be null) in place of an entry of that name. Returns the child's process id,
// or -1 with errno holding the reason (ENOENT for a missing program).
int Process_Launch(const char* executable, const char* const* argv, const char* directory,
                   const char* const* environment = nullptr);
