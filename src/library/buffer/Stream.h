#pragma once
// Growable in-memory byte stream: little-endian values, length-prefixed strings, a
// hexadecimal text form and inflation of a compressed block. No locking: each stream
// belongs to the code that made it.
#include <cstdint>

struct CStream {
  bool m_doesNotOwn = false;
  int64_t m_size = 0;
  int64_t m_position = 0;
  uint8_t* m_pData = nullptr;
};

void Stream_Create(CStream* s, int64_t size);
void Stream_FreeBuffer(CStream* s);
void Stream_ReadHexText(CStream* s, const char* text);
// A new memory-manager text of the first position bytes, or null when position <= 0.
void Stream_WriteHexText(CStream* s, char** out);
int64_t Stream_Seek(CStream* s, int64_t offset, int origin);
int64_t Stream_Read(CStream* s, void* destination, int64_t n);
int32_t Stream_ReadInt32(CStream* s);
int64_t Stream_ReadInt64(CStream* s);
double Stream_ReadDouble(CStream* s);
// A new zero-filled memory-manager text, or null for a count of 0.
void Stream_ReadString(CStream* s, char** out);
int64_t Stream_Write(CStream* s, const void* bytes, int64_t n);
void Stream_WriteInt32(CStream* s, int32_t value);
void Stream_WriteInt64(CStream* s, int64_t value);
void Stream_WriteDouble(CStream* s, double value);
void Stream_WriteString(CStream* s, const char* text);
// A new stream (delete with Stream_Delete) of the inflated block at the position, or null.
CStream* ZDecompressStream(CStream* s);
void Stream_Delete(CStream* s);
// Inflates from the source's position to its end; 0 on success, else a zlib error code.
int Stream_Inflate(CStream* source, CStream* destination);
void* Stream_ZAlloc(void* opaque, unsigned items, unsigned size);
void Stream_ZFree(void* opaque, void* address);

// Owns a stream for one scope.
class StreamScope {
 public:
  explicit StreamScope(int64_t size = 0) { Stream_Create(&m_s, size); }
  ~StreamScope() { Stream_FreeBuffer(&m_s); }
  StreamScope(const StreamScope&) = delete;
  StreamScope& operator=(const StreamScope&) = delete;
  CStream* Get() { return &m_s; }

 private:
  CStream m_s;
};
