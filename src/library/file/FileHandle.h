#pragma once
// fopen-style files held whole in memory: opening reads the file at once (bundle first, then
// the save area), a file opened for writing reaches the save area as a whole when closed.
#include <cstddef>
#include <cstdint>
#include <string_view>

struct FileHandle {
  uint8_t* data;
  int64_t capacity;
  int64_t used;  // high-water mark: what gets written back
  int64_t position;
  bool text;
  char* name;
  bool write;
};

// Mode letters t, r, w, a and + anywhere in `mode`. Null when only reading and the file is
// nowhere.
FileHandle* File_Open(const char* path, const char* mode);
// Writes a writable handle back; false when that write failed. Frees the handle.
bool File_Close(FileHandle* handle);
// The next byte, or -1 at the end (the position still moves one further).
int File_GetChar(FileHandle* handle);
// The bytes before the next CR or LF, which stays unread; at the end (no break) the position
// moves one past it, as File_GetChar's reads would.
std::string_view File_ReadToLineBreak(FileHandle* handle);
// The bytes through the next LF (consumed), or to the end.
std::string_view File_ReadThroughLine(FileHandle* handle);
size_t File_Read(void* data, size_t size, size_t count, FileHandle* handle);
size_t File_Write(const void* data, size_t size, size_t count, FileHandle* handle);
// Skips white space, parses a number (0 when none); the count of characters used.
int File_ReadReal(FileHandle* handle, double* out);
// Lone LFs become CR LF; the number of bytes written.
int64_t File_WriteText(FileHandle* handle, const char* text);
int64_t File_Seek(FileHandle* handle, int64_t offset, int whence);
int64_t File_Tell(const FileHandle* handle);
bool File_AtEnd(const FileHandle* handle);
bool File_AtLineEnd(const FileHandle* handle);
// A read-only handle over a copy of the text, never written.
FileHandle* File_OpenFromText(const char* text);
