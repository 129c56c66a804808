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
// Writes `length` bytes to the full path (its folders must exist): to a new file beside it,
// flushed and renamed over it, so a failure at any step leaves the old file as it was. A
// failure is said in one line naming the file and the reason, and the result is false. A path
// that is not a regular file (a FIFO, a device, a socket) is refused, and so is a file this
// process may not both read and write.
bool BufferFile_WriteWhole(const char* path, const void* data, int32_t length);
// Opens a regular file for reading without blocking on a special one; a path that exists but
// is not a regular file (nor a folder) is refused with one line naming it.
struct _IO_FILE;
_IO_FILE* BufferFile_OpenRegular(const char* fullPath);

// A test seam: the named step of every whole-file write fails with `error` (Interrupt: the
// process kills itself half-way through its write). {None, 0} restores normal writes.
enum class BufferFileStep { None, Open, Write, Flush, Close, Rename, Interrupt };
struct BufferFileFault {
  BufferFileStep step;
  int error;
};
void BufferFile_SetFault(BufferFileFault fault);
