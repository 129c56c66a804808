#pragma once
// Whole-file reads and writes of the buffer code. Names are resolved through two hooks, one
// for the save area (written and read) and one for the bundle (read only); the file layer
// installs its own. The default keeps a relative name as it is and refuses absolute names
// (unless under an allowed folder) and names whose ".." steps climb out of the base folder.
#include <cstddef>
#include <cstdint>

using BufferFilePathHook = bool (*)(char* out, size_t capacity, const char* name);

struct BufferFileHooks {
  BufferFilePathHook savePath;
  BufferFilePathHook bundlePath;
  // Widens where the save area may write (a folder and everything below it).
  void (*allowSaveDirectory)(const char* folder);
};

// Null (or a null member) restores the default resolution.
void BufferFile_SetHooks(const BufferFileHooks* hooks);

void BufferFile_AllowSaveDirectory(const char* folder);

// The default resolution: false (and empty text) for a refused name.
bool BufferFile_SafeRelativePath(char* out, size_t capacity, const char* name);

bool BufferFile_SavePath(char* out, size_t capacity, const char* name);
bool BufferFile_BundlePath(char* out, size_t capacity, const char* name);
bool BufferFile_ExistsInSave(const char* name);
bool BufferFile_ExistsInBundle(const char* name);
// The whole file plus a zero byte after it (MemFree it), or null; *size gets the length.
uint8_t* BufferFile_ReadSave(const char* name, int32_t* size);
uint8_t* BufferFile_ReadBundle(const char* name, int32_t* size);
uint8_t* BufferFile_ReadWhole(const char* fullPath, int32_t* size);
// Writes the bytes to the save area, making the folders on the way; false when refused or
// when the file does not open.
bool BufferFile_WriteSave(const char* name, const void* data, int32_t length);
// Writes `length` bytes to the full path (its folders must exist). A failure is said in one
// line naming the file and the system's reason, and the result is false.
bool BufferFile_WriteWhole(const char* path, const void* data, int32_t length);
