/*
 * Reads and writes a byte buffer through one moving position that reads, writes and seeks share.
 * Writes reserve room first, and that can move the block and raise m_size, so m_size is the
 * allocated capacity and not the length written. Seeking checks nothing, so the reads and writes
 * test the position themselves. ZDecompressStream reads a length, lays a view over the block
 * behind it and has Stream_Inflate pump that view in chunks into a new stream.
 */
#include "library/buffer/Stream.h"

#include <zlib.h>

#include <cstring>

#include "library/LibraryConsole.h"
#include "runtime/memory/MemoryManager.h"

namespace {

constexpr int kChunk = 16384;

// Makes room for n bytes after the position; false when the buffer could not grow.
bool Reserve(CStream* s, int64_t n) {
  // The position must not be negative here; the callers test that first. Growth doubles the size,
  // or takes the exact need when doubling falls short: from 0, writing 4 bytes gives 4, writing 8
  // more gives 12, and one further int32 gives 24.
  if (s->m_size - s->m_position >= n) return true;
  int64_t wanted = s->m_size * 2;
  if (wanted < s->m_position + n) wanted = s->m_position + n;
  void* grown = KF_REALLOC(s->m_pData, static_cast<size_t>(wanted));
  // The old block and size stay in the stream when growing fails, so what was written before is
  // kept.
  if (!grown) return false;
  s->m_pData = static_cast<uint8_t*>(grown);
  s->m_size = wanted;
  return true;
}

bool Fits(const CStream* s, int64_t n) {
  // Subtracting n from the size, not adding it to the position, keeps a huge position from
  // overflowing. An n above the size makes the right side negative, which fails.
  return s->m_pData && s->m_position >= 0 && s->m_position <= s->m_size - n;
}

template <typename T>
T ReadFixed(CStream* s) {
  T v{};
  // A value that does not fit whole reads as zero and leaves the position alone, unlike
  // Stream_Read, which hands out a partial tail.
  if (!Fits(s, sizeof(T))) return v;
  // Copied by memcpy because the position need not be aligned for T.
  std::memcpy(&v, s->m_pData + s->m_position, sizeof(T));
  s->m_position += sizeof(T);
  return v;
}

template <typename T>
void WriteFixed(CStream* s, T v) {
  if (s->m_position < 0 || !Reserve(s, sizeof(T))) return;
  std::memcpy(s->m_pData + s->m_position, &v, sizeof(T));
  s->m_position += sizeof(T);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

void Stream_Create(CStream* s, int64_t size) {
  // Overwrites the fields without freeing an earlier buffer, so the stream must not own one at
  // this point.
  s->m_doesNotOwn = false;
  s->m_size = size > 0 ? size : 0;
  s->m_position = 0;
  s->m_pData = size > 0 ? static_cast<uint8_t*>(KF_ALLOC(static_cast<size_t>(size))) : nullptr;
}

void Stream_FreeBuffer(CStream* s) {
  // A borrowed buffer stays attached; an owned one is freed and cleared, while the position keeps
  // its value.
  if (s->m_doesNotOwn) return;
  MemFree(s->m_pData);
  s->m_pData = nullptr;
  s->m_size = 0;
}

void Stream_ReadHexText(CStream* s, const char* text) {
  if (!text || !*text) return;
  int64_t pairs = 0;
  // Counts whole pairs before allocating. The tests run left to right, so the scan stops at the
  // terminator and never looks past it: "ABC" gives one pair, "0aFfzz12" two.
  while (text[pairs * 2] && text[pairs * 2 + 1] && HexDigit(text[pairs * 2]) >= 0 && HexDigit(text[pairs * 2 + 1]) >= 0)
    ++pairs;
  if (s->m_doesNotOwn) {  // never reallocate someone else's data
    // The borrowed pointer is dropped so that MemFree below cannot reach it, and the stream owns
    // the block allocated next.
    s->m_doesNotOwn = false;
    s->m_pData = nullptr;
  }
  MemFree(s->m_pData);
  s->m_pData = pairs ? static_cast<uint8_t*>(KF_ALLOC_PLAIN(static_cast<size_t>(pairs))) : nullptr;
  s->m_size = pairs;
  s->m_position = 0;
  for (int64_t i = 0; i < pairs; ++i)
    s->m_pData[i] = static_cast<uint8_t>(HexDigit(text[i * 2]) << 4 | HexDigit(text[i * 2 + 1]));
}

void Stream_WriteHexText(CStream* s, char** out) {
  *out = nullptr;
  // The position marks how much was written; it is capped because a seek may have put it past the
  // end.
  const int64_t n = s->m_position < s->m_size ? s->m_position : s->m_size;
  if (n <= 0) return;
  static const char kDigits[] = "0123456789ABCDEF";
  char* text = static_cast<char*>(KF_ALLOC_PLAIN(static_cast<size_t>(n * 2 + 1)));
  for (int64_t i = 0; i < n; ++i) {
    text[i * 2] = kDigits[s->m_pData[i] >> 4];
    text[i * 2 + 1] = kDigits[s->m_pData[i] & 15];
  }
  text[n * 2] = 0;
  *out = text;
}

int64_t Stream_Seek(CStream* s, int64_t offset, int origin) {
  switch (origin) {
    case 0: s->m_position = offset; break;
    case 1: s->m_position += offset; break;
    // With a size of 12, an offset of -4 lands on 8.
    case 2: s->m_position = s->m_size + offset; break;
    default: break;
  }
  return s->m_position;
}

int64_t Stream_Read(CStream* s, void* destination, int64_t n) {
  if (!destination || !s->m_pData || n <= 0 || s->m_position < 0 || s->m_position >= s->m_size) return 0;
  // Cuts the request to what is left, so the return value may be smaller than n and callers have
  // to look at it.
  const int64_t count = n < s->m_size - s->m_position ? n : s->m_size - s->m_position;
  std::memcpy(destination, s->m_pData + s->m_position, static_cast<size_t>(count));
  s->m_position += count;
  return count;
}

int32_t Stream_ReadInt32(CStream* s) { return ReadFixed<int32_t>(s); }
int64_t Stream_ReadInt64(CStream* s) { return ReadFixed<int64_t>(s); }
double Stream_ReadDouble(CStream* s) { return ReadFixed<double>(s); }

void Stream_ReadString(CStream* s, char** out) {
  *out = nullptr;
  uint8_t bytes[4] = {0, 0, 0, 0};
  // Reads through Stream_Read, so a prefix of fewer than four bytes still counts, with its missing
  // bytes as zero.
  Stream_Read(s, bytes, 4);
  uint32_t count = 0;
  std::memcpy(&count, bytes, 4);
  if (count == 0) return;
  // The block holds what the stream has left, so a damaged count cannot ask for gigabytes.
  const int64_t left = s->m_position >= 0 && s->m_position < s->m_size ? s->m_size - s->m_position : 0;
  const int64_t take = static_cast<int64_t>(count) < left ? static_cast<int64_t>(count) : left;
  // The spare byte is the terminator: nothing below writes it, the zero-filled block supplies it.
  // A nonzero count with nothing left gives an empty text, not null.
  char* text = static_cast<char*>(KF_ALLOC(static_cast<size_t>(take + 1)));
  Stream_Read(s, text, take);
  *out = text;
}

int64_t Stream_Write(CStream* s, const void* bytes, int64_t n) {
  // All or nothing: either n bytes are written and n comes back, or nothing changes and the result
  // is 0.
  if (!bytes || n <= 0 || s->m_position < 0 || !Reserve(s, n)) return 0;
  std::memcpy(s->m_pData + s->m_position, bytes, static_cast<size_t>(n));
  s->m_position += n;
  return n;
}

void Stream_WriteInt32(CStream* s, int32_t value) { WriteFixed(s, value); }
void Stream_WriteInt64(CStream* s, int64_t value) { WriteFixed(s, value); }
void Stream_WriteDouble(CStream* s, double value) { WriteFixed(s, value); }

void Stream_WriteString(CStream* s, const char* text) {
  const int64_t n = text ? static_cast<int64_t>(std::strlen(text)) : 0;
  // Room for the prefix is secured before anything is written. The prefix counts the bytes without
  // the terminator, and a null text is stored as count 0.
  if (s->m_position < 0 || !Reserve(s, 4)) return;
  Stream_WriteInt32(s, static_cast<int32_t>(n));
  Stream_Write(s, text, n);
}

void Stream_Delete(CStream* s) {
  // For streams made with new, such as the result of ZDecompressStream; a StreamScope's stream is
  // a member and must not come here.
  if (!s) return;
  Stream_FreeBuffer(s);
  delete s;
}

CStream* ZDecompressStream(CStream* s) {
  CStream* result = new CStream;
  CStream view;
  const int32_t length = Stream_ReadInt32(s);
  if (length != 0) {
    const int64_t left = s->m_size - s->m_position;
    // A negative or too large length takes all that is left: 100 with 60 bytes left takes 60.
    const int64_t take = length > 0 && length < left ? length : (left > 0 ? left : 0);
    // The view borrows the source's memory, so the Stream_FreeBuffer below leaves it alone.
    view.m_doesNotOwn = true;
    view.m_pData = s->m_pData ? s->m_pData + s->m_position : nullptr;
    view.m_size = take;
    s->m_position += take;
  } else {
    // A length of 0, which also comes back when fewer than four bytes are left, makes the whole
    // stream from its start the block. This view is an owned copy and is freed below.
    s->m_position = 0;
    Stream_Create(&view, s->m_size);
    if (s->m_size > 0) std::memcpy(view.m_pData, s->m_pData, static_cast<size_t>(s->m_size));
    s->m_position = s->m_size;
  }
  view.m_position = 0;
  LibraryConsole_Print("ZDecompressStream %d\n", length);
  const int code = Stream_Inflate(&view, result);
  Stream_FreeBuffer(&view);
  if (code != 0) {
    Stream_Delete(result);
    return nullptr;
  }
  LibraryConsole_Print("Done ZDecompressStream\n");
  result->m_position = 0;
  return result;
}

void* Stream_ZAlloc(void*, unsigned items, unsigned size) {
  // Widened before multiplying, so the product is not cut to 32 bits where size_t is wider.
  return KF_ALLOC(static_cast<size_t>(items) * size);
}

void Stream_ZFree(void*, void* address) { MemFree(address); }

int Stream_Inflate(CStream* source, CStream* destination) {
  z_stream z{};
  z.zalloc = Stream_ZAlloc;
  z.zfree = Stream_ZFree;
  if (inflateInit(&z) != Z_OK) return Z_MEM_ERROR;
  uint8_t in[kChunk];
  uint8_t out[kChunk];
  int code = Z_DATA_ERROR;  // input ran out before the end
  for (;;) {
    const int64_t got = Stream_Read(source, in, kChunk);
    if (got <= 0) break;
    z.next_in = in;
    z.avail_in = static_cast<uInt>(got);
    int ret = Z_OK;
    do {
      z.next_out = out;
      z.avail_out = kChunk;
      ret = inflate(&z, Z_NO_FLUSH);
      if (ret == Z_NEED_DICT) ret = Z_DATA_ERROR;
      if (ret == Z_DATA_ERROR || ret == Z_MEM_ERROR || ret == Z_STREAM_ERROR) break;
      const int64_t produced = kChunk - z.avail_out;
      // A short write becomes -1, which leaves both loops and is returned as the error code.
      if (produced > 0 && Stream_Write(destination, out, produced) != produced) ret = -1;
      if (ret == -1) break;
    } while (z.avail_out == 0 && ret != Z_STREAM_END);
    if (ret == Z_STREAM_END) {
      code = 0;
      break;
    }
    // Z_BUF_ERROR is no failure here: it comes when the last round filled the output exactly and
    // used up the input, and the next chunk continues.
    if (ret != Z_OK && ret != Z_BUF_ERROR) {
      code = ret;
      break;
    }
  }
  // Every way out of the loop passes here, so zlib's state is released on failure too.
  inflateEnd(&z);
  return code;
}
