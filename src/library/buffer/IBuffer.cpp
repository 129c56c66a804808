/*
 * Implements the byte buffers: storage, a moving position, typed and raw access, and the bulk
 * operations built on them. A typed write aligns the position, encodes the value to little-endian
 * bytes and then grows, wraps or refuses according to m_kind; a read takes the reverse path
 * through DecodeValue. m_usedSize records how far data reaches and bounds saving, base64 and
 * compression, whereas digests and bounds checks go by m_size. Resize moves the storage to a new
 * block, so a pointer derived from m_pStart must be fetched again after anything that may grow the
 * buffer. Surface transfers do nothing until the hooks are installed.
 */
#include "library/buffer/IBuffer.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>

#include "library/buffer/BufferFiles.h"
#include "library/buffer/Digest.h"
#include "library/LibraryConsole.h"
#include "runtime/values/ValueGet.h"
#include "runtime/values/Base64.h"
#include "runtime/values/Conversions.h"
#include "runtime/memory/MemoryManager.h"

namespace {

// Alignment is at most 1024, so size plus alignment stays below 2^31 and the sums for m_allocSize
// cannot overflow.
constexpr int32_t kMaxSize = 0x7FFFFFFF - 2048;  // room for the alignment bytes

// The pointers start out null, and the surface functions test each one they need before calling
// it.
BufferSurfaceHooks g_surfaceHooks{};

// Remainder that is never negative for a positive m: Mod(-3, 10) is 7, where % alone would give
// -3. The wrap code relies on this for negative offsets.
inline int64_t Mod(int64_t v, int64_t m) {
  const int64_t r = v % m;
  return r < 0 ? r + m : r;
}

// Shifting instead of copying memory makes the stored order independent of the host. Bits above n
// bytes are dropped: 300 in two bytes is 2C 01, in one byte 2C.
inline void StoreLE(uint8_t* p, uint64_t v, int n) {
  for (int i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
// The result is zero-extended; DecodeValue restores the sign with a cast to the narrow signed
// type.
inline uint64_t LoadLE(const uint8_t* p, int n) {
  uint64_t v = 0;
  for (int i = 0; i < n; ++i) v |= static_cast<uint64_t>(p[i]) << (8 * i);
  return v;
}

// Encodes a value of a type into `local` (texts are used in place). Returns the length, or
// -1 for a bad type or a text type without text. `forFill` picks the fill column.
int32_t EncodeValue(int32_t type, const RValue* value, bool forFill, uint8_t local[32], const uint8_t** bytes) {
  *bytes = local;
  // The numeric cases fill `local`, while the text case redirects `bytes` to the value's own
  // characters, so the value must stay alive and unchanged until the caller has copied them.
  switch (type) {
    case eBuffer_U8:
    case eBuffer_S8:
      // Signed and unsigned bytes share this path because just the low eight bits are kept: 300 is
      // stored as 44 and -1 as 255.
      local[0] = static_cast<uint8_t>(ValueGetInt32(value));
      return 1;
    case eBuffer_U16:
      StoreLE(local, forFill ? static_cast<uint32_t>(ValueGetInt32(value)) : ValueGetUint32(value), 2);
      return 2;
    case eBuffer_S16:
      StoreLE(local, static_cast<uint32_t>(ValueGetInt32(value)), 2);
      return 2;
    case eBuffer_U32:
      StoreLE(local, forFill ? static_cast<uint32_t>(ValueGetInt32(value)) : ValueGetUint32(value), 4);
      return 4;
    case eBuffer_S32:
      StoreLE(local, static_cast<uint32_t>(ValueGetInt32(value)), 4);
      return 4;
    case eBuffer_F16:
      StoreLE(local, Float_ToHalf(ValueGetReal(value)), 2);
      return 2;
    case eBuffer_F32: {
      const float f = ValueGetFloat(value);
      uint32_t u;
      // The bit pattern is copied through memcpy, since reading a float through an integer pointer
      // would break the aliasing rules.
      std::memcpy(&u, &f, 4);
      StoreLE(local, u, 4);
      return 4;
    }
    case eBuffer_F64: {
      const double d = ValueGetReal(value);
      uint64_t u;
      std::memcpy(&u, &d, 8);
      StoreLE(local, u, 8);
      return 8;
    }
    case eBuffer_Bool:
      local[0] = ValueGetBool(value) ? 1 : 0;
      return 1;
    case eBuffer_U64:
      StoreLE(local, static_cast<uint64_t>(RValueToInt64(value)), 8);
      return 8;
    case eBuffer_String:
    case eBuffer_Text: {
      const char* text = ValueGetString(value);
      if (!text) return -1;
      // A string carries its closing zero byte and a text does not: "abc" takes 4 bytes as
      // eBuffer_String and 3 as eBuffer_Text.
      const size_t n = std::strlen(text) + (type == eBuffer_String ? 1 : 0);
      if (n > static_cast<size_t>(kMaxSize)) return -1;
      *bytes = reinterpret_cast<const uint8_t*>(text);
      return static_cast<int32_t>(n);
    }
    default:
      return -1;
  }
}

// A string value from bytes that need not end in a zero byte.
void SetStringFromBytes(RValue* out, const uint8_t* bytes, size_t n) {
  char small[256];
  // Up to 255 bytes fit on the stack with their zero byte; longer runs use a heap block, which is
  // released below.
  char* text = n < sizeof small ? small : static_cast<char*>(MemAlloc(n + 1, __FILE__, __LINE__, false));
  std::memcpy(text, bytes, n);
  text[n] = 0;
  RValue_SetString(out, text);
  if (text != small) MemFree(text);
}

// The range [offset, offset + size) of a digest: wraps in a wrap buffer, clamped otherwise.
template <typename Feed>
void DigestRange(const IBuffer* b, int32_t offset, int32_t size, Feed feed) {
  // Works on m_size, not on the used size, and a negative size stands for the whole m_size. With
  // nothing stored, `feed` is not called and the digest stays that of no bytes.
  if (b->m_size <= 0) return;
  int64_t n = size < 0 ? b->m_size : size;
  if (b->m_kind == eBuffer_Wrap) {
    int64_t at = Mod(offset, b->m_size);
    while (n > 0) {
      // Feeds up to the physical end, then goes on from 0: with m_size 10, offset 8 and size 5 the
      // pieces are bytes 8 to 9 and 0 to 2. A size above m_size goes round again.
      const int64_t chunk = n < b->m_size - at ? n : b->m_size - at;
      feed(b->m_pStart + at, static_cast<uint32_t>(chunk));
      n -= chunk;
      at = 0;
    }
    return;
  }
  // An offset past the end is pulled back to the last byte, so with m_size 10 and offset 50 one
  // byte, number 9, is still digested.
  const int64_t at = offset < 0 ? 0 : (offset >= b->m_size ? b->m_size - 1 : offset);
  if (n > b->m_size - at) n = b->m_size - at;
  if (n > 0) feed(b->m_pStart + at, static_cast<uint32_t>(n));
}

// The range of the used size for saves, base64 and compression; false for an empty one.
bool UsedRange(const IBuffer* b, int32_t offset, int32_t size, int32_t* outOffset, int32_t* outSize) {
  // Offsets are clamped into the used bytes and the size is cut to what follows: with 10 used
  // bytes, offset 4 and size -1 yield 6 bytes, and offset 12 yields just byte 9. A size of 0 gives
  // false.
  const int32_t used = b->m_usedSize;
  if (used <= 0) return false;
  int32_t off = offset < 0 ? 0 : offset;
  if (off >= used) off = used - 1;
  int32_t n = size < 0 ? used : size;
  if (n > used - off) n = used - off;
  *outOffset = off;
  *outSize = n;
  return n > 0;
}

}  // namespace

// ---------------------------------------------------------------- constructors

int32_t Buffer_MakeAlignment(int32_t requested) {
  // Rounds up to a power of two from 1 to 1024: 5 becomes 8, 0 or a negative value becomes 1, and
  // 3000 becomes 1024. AlignPosition masks with alignment minus one, which works for powers of two
  // alone.
  int32_t a = 1;
  while (a < requested && a < 1024) a <<= 1;
  return a;
}

// Allocates `alignment` bytes more than the size so that m_pStart can be moved up to an aligned
// address inside the block. The size is clamped to 0 through kMaxSize first, so m_size may differ
// from the request.
IBuffer::IBuffer(int32_t size, int32_t kind, int32_t alignment)
    : m_pData(nullptr),
      m_allocSize(0),
      m_pStart(nullptr),
      m_size(0),
      m_alignment(Buffer_MakeAlignment(alignment)),
      m_kind(kind),
      m_position(0),
      m_usedSize(0),
      m_alignOffset(0),
      m_ownsData(true),
      m_pendingLoads(0) {
  RValue_SetUndefined(&m_scratch);
  if (size < 0) size = 0;
  if (size > kMaxSize) size = kMaxSize;
  m_size = size;
  m_allocSize = static_cast<uint32_t>(size) + static_cast<uint32_t>(m_alignment);
  m_pData = static_cast<uint8_t*>(MemAlloc(m_allocSize, __FILE__, __LINE__, true));
  const uintptr_t a = static_cast<uintptr_t>(m_alignment);
  // The outer remainder turns a full step into 0 when the block is already aligned. For an address
  // ending in 0x13 and alignment 16 the step is 13, giving 0x20. m_pData keeps the original
  // address, the one that must be freed.
  m_pStart = m_pData + ((a - reinterpret_cast<uintptr_t>(m_pData) % a) % a);
}

// Takes over an existing block as it is, without moving the start to an aligned address. With
// `owns` set the destructor passes the block to MemFree, so it must come from that allocator. The
// used size starts at 0, so a save or compression sees nothing until a write raises it.
IBuffer::IBuffer(void* block, int32_t size, int32_t kind, int32_t alignment, bool owns)
    : m_pData(static_cast<uint8_t*>(block)),
      m_allocSize(0),
      m_pStart(static_cast<uint8_t*>(block)),
      m_size(block && size > 0 ? size : 0),
      m_alignment(Buffer_MakeAlignment(alignment)),
      m_kind(kind),
      m_position(0),
      m_usedSize(0),
      m_alignOffset(0),
      m_ownsData(owns),
      m_pendingLoads(0) {
  RValue_SetUndefined(&m_scratch);
  m_allocSize = static_cast<uint32_t>(m_size) + static_cast<uint32_t>(m_alignment);
}

// Starts as a growing buffer without storage; the first typed write allocates, beginning from a
// size of 4.
IBuffer::IBuffer()
    : m_pData(nullptr),
      m_allocSize(0),
      m_pStart(nullptr),
      m_size(0),
      m_alignment(1),
      m_kind(eBuffer_Grow),
      m_position(0),
      m_usedSize(0),
      m_alignOffset(0),
      m_ownsData(true),
      m_pendingLoads(0) {
  RValue_SetUndefined(&m_scratch);
}

IBuffer::~IBuffer() {
  // m_pData is freed rather than m_pStart, which may point some bytes into the block. A borrowed
  // block stays with its owner.
  if (m_ownsData && m_pData) MemFree(m_pData);
  m_pData = m_pStart = nullptr;
  RValue_Destroy(&m_scratch);
}

Buffer_Standard::~Buffer_Standard() = default;
Buffer_Fast::~Buffer_Fast() = default;

// ---------------------------------------------------------------- positions

void IBuffer::AlignPosition() {
  // Rounds up on the grid of the endless stream, on which a wrap buffer's byte 0 sits at
  // m_alignOffset. With alignment 4, offset 2 and position 3 the result is 6, because 6 + 2 is a
  // multiple of 4. The result can lie at or past m_size, so callers check the bounds after this
  // call.
  const int64_t a = m_alignment, o = m_alignOffset;
  int64_t p = ((static_cast<int64_t>(m_position) + o + a - 1) & ~(a - 1)) - o;
  if (p > 0x7FFFFFFF) p = 0x7FFFFFFF;
  m_position = static_cast<int32_t>(p < 0 ? 0 : p);
}

// Brings the position back below m_size and moves the grid by the bytes skipped. With size 10 and
// alignment 4, position 12 becomes 2 and the grid offset grows by 10 % 4 = 2, so the place is
// still a multiple of 4 in the stream.
void IBuffer::WrapPosition() {
  if (m_size <= 0 || m_position < m_size) return;
  const int64_t steps = m_position / m_size;
  m_position = static_cast<int32_t>(m_position - steps * m_size);
  // The step count is reduced by the alignment before multiplying, which keeps the product small
  // without changing the remainder.
  m_alignOffset = static_cast<int32_t>(Mod(m_alignOffset + Mod(steps, m_alignment) * (m_size % m_alignment), m_alignment));
}

int32_t IBuffer::Seek(int32_t base, int32_t offset) {
  switch (base) {
    case eSeek_Start:
      // The position may be set beyond m_size here; reads and writes deal with that when they run.
      m_position = offset < 0 ? 0 : offset;
      m_alignOffset = 0;
      break;
    case eSeek_Relative: {
      int64_t p = static_cast<int64_t>(m_position) + offset;
      if (m_kind == eBuffer_Wrap && m_size > 0) {
        const int64_t s = m_size, a = m_alignment;
        if (p < 0) {
          // Counts the whole turns needed to get back to 0 or above. From 0, a move by -3 with
          // size 10 and alignment 4 takes one turn: position 7, grid offset 2, and 7 + 2 has the
          // same remainder by 4 as -3.
          const int64_t up = (-p + s - 1) / s;
          p += up * s;
          m_alignOffset = static_cast<int32_t>(Mod(m_alignOffset + Mod(up, a) * (a - s % a), a));
        } else if (p >= s) {
          // The same in the forward direction: 23 with size 10 drops two turns and lands on 3.
          const int64_t down = p / s;
          p -= down * s;
          m_alignOffset = static_cast<int32_t>(Mod(m_alignOffset + Mod(down, a) * (s % a), a));
        }
      } else {
        // Other kinds stop at 0 and at the largest int32_t, not at m_size.
        if (p < 0) p = 0;
        if (p > 0x7FFFFFFF) p = 0x7FFFFFFF;
      }
      m_position = static_cast<int32_t>(p);
      break;
    }
    case eSeek_End: {
      // The offset counts back from m_size, not from the used size: 4 in a 10-byte buffer gives
      // position 6, and a negative offset gives the end itself.
      const int32_t back = offset < 0 ? 0 : (offset > m_size ? m_size : offset);
      m_position = m_size - back;
      m_alignOffset = 0;
      break;
    }
    default:
      break;
  }
  return m_position;
}

// ---------------------------------------------------------------- typed values

int32_t Buffer_TypeSize(int32_t type) {
  // A result of 0 means no fixed size or an unknown code. Read and Peek handle the two text types
  // themselves and treat any other 0 as an unknown type.
  static constexpr int8_t kSizes[14] = {0, 1, 1, 2, 2, 4, 4, 2, 4, 8, 1, 0, 8, 0};
  return type >= 1 && type <= 13 ? kSizes[type] : 0;
}

// Needs all bytes of the type at `p`, in one piece. It overwrites the fields of `out` without
// releasing what they held, so Read and Peek destroy the old value first.
void IBuffer::DecodeValue(int32_t type, const uint8_t* p, RValue* out) {
  switch (type) {
    case eBuffer_U8:
    case eBuffer_Bool:
      out->m_i32 = p[0];
      break;
    case eBuffer_S8:
      // The cast brings the sign back: byte 0xFF reads as -1 here and as 255 for eBuffer_U8.
      out->m_i32 = static_cast<int8_t>(p[0]);
      break;
    case eBuffer_U16:
      out->m_i32 = static_cast<int32_t>(LoadLE(p, 2));
      break;
    case eBuffer_S16:
      out->m_i32 = static_cast<int16_t>(LoadLE(p, 2));
      break;
    case eBuffer_U32:
      // An int32_t cannot hold the upper half of the unsigned range, so the value becomes a 64-bit
      // one: FF FF FF FF reads as 4294967295.
      out->m_i64 = static_cast<int64_t>(LoadLE(p, 4));
      out->m_flags = 0;
      out->m_kind = VALUE_INT64;
      return;
    case eBuffer_S32:
      out->m_i32 = static_cast<int32_t>(static_cast<uint32_t>(LoadLE(p, 4)));
      break;
    case eBuffer_F16:
      RValue_SetReal(out, Half_ToFloat(static_cast<uint16_t>(LoadLE(p, 2))));
      return;
    case eBuffer_F32: {
      const uint32_t u = static_cast<uint32_t>(LoadLE(p, 4));
      float f;
      std::memcpy(&f, &u, 4);
      RValue_SetReal(out, f);
      return;
    }
    case eBuffer_F64: {
      const uint64_t u = LoadLE(p, 8);
      double d;
      std::memcpy(&d, &u, 8);
      RValue_SetReal(out, d);
      return;
    }
    case eBuffer_U64:
      // The 64 bits are kept as they are in a signed field, so stored values from 2^63 up come out
      // negative.
      out->m_i64 = static_cast<int64_t>(LoadLE(p, 8));
      out->m_flags = 0;
      out->m_kind = VALUE_INT64;
      return;
    default:
      RValue_SetReal(out, 0.0);
      return;
  }
  // Shared ending of the cases that filled m_i32; the others have set their own kind and returned.
  out->m_flags = 0;
  out->m_kind = VALUE_INT32;
}

// The offset must lie from 0 to m_size. The search for the zero byte stops at m_size, and if none
// is found the remaining bytes are copied out and terminated, so nothing past the storage is read.
// The text does not go on at the start of a wrap buffer.
void IBuffer::ReadStringAt(int32_t offset, RValue* out) const {
  const uint8_t* start = m_pStart + offset;
  const size_t room = static_cast<size_t>(m_size - offset);
  const void* zero = room ? std::memchr(start, 0, room) : nullptr;
  if (zero)
    RValue_SetString(out, reinterpret_cast<const char*>(start));
  else
    SetStringFromBytes(out, start, room);
}

// Returns 0 on success, -1 for a value or type that cannot be encoded and -2 when there is no
// room. The position is aligned before these later checks, so it may have moved even when the
// write fails.
int32_t IBuffer::Write(int32_t type, const RValue* value) {
  if (m_kind == eBuffer_Wrap && m_size <= 0) return -2;  // nothing to wrap into
  AlignPosition();
  // Aligning can push the position to the end or past it. A wrap buffer folds it back, a growing
  // one passes on to the resize below, and the others have no room left.
  if (m_position >= m_size) {
    if (m_kind == eBuffer_Wrap)
      WrapPosition();
    else if (m_kind != eBuffer_Grow)
      return -2;
  }
  uint8_t local[32];
  const uint8_t* bytes;
  // Encoding comes before any growth, so a rejected value does not change the storage.
  const int32_t len = type >= 1 && type <= 13 ? EncodeValue(type, value, false, local, &bytes) : -1;
  if (len < 0) return -1;
  const int64_t end = static_cast<int64_t>(m_position) + len;
  if (end > m_size) {
    if (m_kind == eBuffer_Grow) {
      if (end > kMaxSize) return -2;
      // Doubling avoids a new allocation for each small write: from size 4, an end at 9 leads to
      // 16. Near the limit the size is cut to kMaxSize, which still holds `end`.
      int64_t newSize = m_size ? m_size : 4;
      while (newSize < end) newSize *= 2;
      if (newSize > kMaxSize) newSize = kMaxSize;
      Resize(static_cast<int32_t>(newSize));
    } else if (m_kind != eBuffer_Wrap) {
      return -2;
    }
  }
  // Single bytes skip this branch, since they cannot straddle the end; the position may then rest
  // on m_size until the next call folds it.
  if (m_kind == eBuffer_Wrap && len >= 2) {
    // Values that reach the end continue at the start, on the continuous stream's grid.
    int32_t left = len;
    while (left > 0) {
      // With size 10, a 4-byte value at position 8 puts two bytes at 8 and 9 and two at 0 and 1,
      // leaving the position at 2.
      const int32_t room = m_size - m_position;
      const int32_t chunk = left < room ? left : room;
      std::memcpy(m_pStart + m_position, bytes, static_cast<size_t>(chunk));
      bytes += chunk;
      left -= chunk;
      m_position += chunk;
      if (m_position >= m_size) {
        m_usedSize = m_size;  // everything up to the end has been written
        m_position = 0;
        // The start of the buffer now stands m_size bytes further along the stream, the same shift
        // WrapPosition makes.
        m_alignOffset = static_cast<int32_t>((m_alignOffset + m_size) % m_alignment);
      }
    }
  } else {
    uint8_t* dst = m_pStart + m_position;
    switch (len) {  // the fixed sizes copy without a call
      case 1:
        *dst = *bytes;
        break;
      case 2:
        std::memcpy(dst, bytes, 2);
        break;
      case 4:
        std::memcpy(dst, bytes, 4);
        break;
      case 8:
        std::memcpy(dst, bytes, 8);
        break;
      default:
        // An empty text has length 0 and copies nothing.
        if (len) std::memcpy(dst, bytes, static_cast<size_t>(len));
        break;
    }
    m_position += len;
  }
  RaiseUsed(m_position);
  return 0;
}

// `out` begins as real 0. Running off the end of a buffer that does not wrap gives the real -3
// with status -1, while an unknown type gives -1 and leaves the 0.
int32_t IBuffer::Read(int32_t type, RValue* out) {
  RValue_Destroy(out);
  RValue_SetReal(out, 0.0);
  if (m_kind == eBuffer_Wrap && m_size <= 0) {
    RValue_SetReal(out, -3.0);
    return -1;
  }
  AlignPosition();
  if (m_position >= m_size) {
    if (m_kind != eBuffer_Wrap) {
      RValue_SetReal(out, -3.0);
      return -1;
    }
    WrapPosition();
  }
  if (type == eBuffer_String || type == eBuffer_Text) {
    ReadStringAt(m_position, out);
    const int32_t len = RValue_GetKind(out) == VALUE_STRING && out->m_pString ? out->m_pString->Length() : 0;
    // The extra byte steps over the closing zero: "abc" read at 0 leaves the position at 4. This
    // holds for both text types, and without a closing zero the position ends one past m_size.
    const int64_t p = static_cast<int64_t>(m_position) + len + 1;
    m_position = static_cast<int32_t>(p > 0x7FFFFFFF ? 0x7FFFFFFF : p);
    return 0;
  }
  const int32_t n = Buffer_TypeSize(type);
  if (static_cast<int64_t>(m_position) + n > m_size && m_kind != eBuffer_Wrap) {
    RValue_SetReal(out, -3.0);
    return -1;
  }
  if (n == 0) return -1;
  uint8_t local[8];
  const uint8_t* src = m_pStart + m_position;
  if (m_kind == eBuffer_Wrap && n >= 2) {
    // A value may straddle the end, so it is gathered byte by byte into `local`, which gives
    // DecodeValue one continuous run.
    for (int32_t i = 0; i < n; ++i) {
      local[i] = m_pStart[m_position++];
      if (m_position >= m_size) {
        m_position = 0;
        m_alignOffset = static_cast<int32_t>((m_alignOffset + m_size) % m_alignment);
      }
    }
    src = local;
  } else {
    m_position += n;
  }
  DecodeValue(type, src, out);
  return 0;
}

// Reads at a plain offset, without aligning and without moving the position. A negative offset, or
// a value that does not fit in a buffer that does not wrap, leaves `out` as it was.
void IBuffer::Peek(int32_t offset, int32_t type, RValue* out) {
  if (offset < 0 || m_size <= 0) return;
  const int32_t n = Buffer_TypeSize(type);
  if (m_kind == eBuffer_Wrap) {
    offset = static_cast<int32_t>(offset % m_size);
  } else if (static_cast<int64_t>(offset) + n > m_size) {
    return;
  }
  if (type == eBuffer_String || type == eBuffer_Text) {
    ReadStringAt(offset, out);
    return;
  }
  if (n == 0) {
    RValue_Destroy(out);
    RValue_SetReal(out, 0.0);
    return;
  }
  uint8_t local[8];
  // The remainder matters for wrap buffers alone; for the others the check above ensures that
  // offset + i stays below m_size.
  for (int32_t i = 0; i < n; ++i) local[i] = m_pStart[(offset + i) % m_size];
  RValue_Destroy(out);
  DecodeValue(type, local, out);
}

// Writes in place without aligning, growing or moving the position. Outside a wrap buffer a value
// that does not fit whole is dropped, with no partial write.
void IBuffer::Poke(int32_t offset, int32_t type, const RValue* value) {
  if (offset < 0 || type < 1 || type > 13 || m_size <= 0) return;
  uint8_t local[32];
  const uint8_t* bytes;
  const int32_t len = EncodeValue(type, value, false, local, &bytes);
  if (len < 0) return;
  if (m_kind == eBuffer_Wrap) offset %= m_size;
  if (len == 1) {
    if (offset >= m_size) return;
    m_pStart[offset] = bytes[0];
    RaiseUsed(static_cast<int64_t>(offset) + 1);
    return;
  }
  if (m_kind != eBuffer_Wrap) {
    if (static_cast<int64_t>(offset) + len > m_size) return;
    RaiseUsed(static_cast<int64_t>(offset) + len);
    std::memcpy(m_pStart + offset, bytes, static_cast<size_t>(len));
    return;
  }
  RaiseUsed(static_cast<int64_t>(offset) + len);
  int32_t at = offset;
  // With size 10, four bytes at offset 8 go to 8, 9, 0 and 1.
  for (int32_t i = 0; i < len; ++i) {
    m_pStart[at] = bytes[i];
    if (++at == m_size) at = 0;
  }
}

// ---------------------------------------------------------------- raw bytes

int32_t IBuffer::WriteBlock(int32_t type, const void* bytes, int32_t count) {
  // Raw block write at the unaligned position, for bytes alone; other types return -4. It does not
  // wrap: a wrap buffer whose end would be crossed returns -2 like a fixed one.
  if (type != eBuffer_U8) return -4;
  if (count <= 0 || !bytes) return 0;
  const int64_t end = static_cast<int64_t>(m_position) + count;
  if (end > m_size) {
    if (m_kind != eBuffer_Grow || end > kMaxSize) return -2;
    const int64_t twice = static_cast<int64_t>(m_size) * 2;
    // Doubles if that is more than enough, otherwise takes the exact end: from size 10, an end at
    // 15 gives 20 and an end at 35 gives 35.
    Resize(static_cast<int32_t>(twice > end && twice <= kMaxSize ? twice : end));
  }
  std::memcpy(m_pStart + m_position, bytes, static_cast<size_t>(count));
  m_position = static_cast<int32_t>(end);
  RaiseUsed(end);
  return 0;
}

// Returns the number of bytes copied, not of elements. A wrap buffer fills the whole request,
// repeating itself if need be: size 4 from position 0 with 10 bytes wanted copies 4, 4 and 2 and
// stops at position 2. Other kinds return what is left.
int32_t IBuffer::ReadBytes(void* dest, int32_t count, int32_t elementSize) {
  const int64_t total = static_cast<int64_t>(count) * elementSize;
  if (!dest || total <= 0 || m_size <= 0) return 0;
  uint8_t* out = static_cast<uint8_t*>(dest);
  if (m_kind == eBuffer_Wrap) {
    int64_t at = Mod(m_position, m_size), left = total;
    while (left > 0) {
      const int64_t chunk = left < m_size - at ? left : m_size - at;
      std::memcpy(out, m_pStart + at, static_cast<size_t>(chunk));
      out += chunk;
      left -= chunk;
      at += chunk;
      if (at == m_size) at = 0;
    }
    m_position = static_cast<int32_t>(at);
    return static_cast<int32_t>(total > 0x7FFFFFFF ? 0x7FFFFFFF : total);
  }
  if (m_position >= m_size) return 0;
  const int64_t n = total < m_size - m_position ? total : m_size - m_position;
  std::memcpy(out, m_pStart + m_position, static_cast<size_t>(n));
  m_position += static_cast<int32_t>(n);
  return static_cast<int32_t>(n);
}

// Returns bytes written. A growing buffer takes all or nothing, a wrap buffer takes all and may
// overwrite its own earlier bytes, and the rest store as much as fits.
int32_t IBuffer::WriteBytes(const void* src, int32_t count, int32_t elementSize) {
  const int64_t total = static_cast<int64_t>(count) * elementSize;
  if (!src || total <= 0) {
    RaiseUsed(m_position);
    return 0;
  }
  const uint8_t* in = static_cast<const uint8_t*>(src);
  int64_t written = 0;
  if (m_kind == eBuffer_Grow) {
    const int64_t end = static_cast<int64_t>(m_position) + total;
    if (end > kMaxSize) return 0;
    // Grows to the exact end, unlike the doubling in Write, so many small calls reallocate each
    // time.
    if (end > m_size) Resize(static_cast<int32_t>(end));
    std::memcpy(m_pStart + m_position, in, static_cast<size_t>(total));
    m_position = static_cast<int32_t>(end);
    written = total;
  } else if (m_kind == eBuffer_Wrap) {
    if (m_size <= 0) return 0;
    int64_t at = Mod(m_position, m_size), left = total;
    while (left > 0) {
      const int64_t chunk = left < m_size - at ? left : m_size - at;
      std::memcpy(m_pStart + at, in, static_cast<size_t>(chunk));
      in += chunk;
      left -= chunk;
      at += chunk;
      if (at == m_size) {
        at = 0;
        // Must be noted here, because after folding the position is small again and no longer
        // shows that the end was reached.
        m_usedSize = m_size;
      }
    }
    m_position = static_cast<int32_t>(at);
    written = total;
  } else {
    if (m_position >= m_size) return 0;
    written = total < m_size - m_position ? total : m_size - m_position;
    std::memcpy(m_pStart + m_position, in, static_cast<size_t>(written));
    m_position += static_cast<int32_t>(written);
  }
  RaiseUsed(m_position);
  return static_cast<int32_t>(written > 0x7FFFFFFF ? 0x7FFFFFFF : written);
}

// Goes through Write by way of m_scratch, so alignment, growth and the closing zero match a typed
// string write. A null text is written as an empty string, one zero byte.
int32_t IBuffer::WriteString(const char* text) {
  RValue_ConstructString(&m_scratch, text ? text : "");
  const int32_t status = Write(eBuffer_String, &m_scratch);
  RValue_FreeRefPre(&m_scratch);
  RValue_SetUndefined(&m_scratch);
  return status;
}

// Returns a duplicate that the caller has to release, or null if the read failed. The copy is made
// before m_scratch is cleared, since the text belongs to that value.
char* IBuffer::ReadString() {
  const int32_t status = Read(eBuffer_String, &m_scratch);
  char* copy = nullptr;
  if (status == 0 && RValue_GetKind(&m_scratch) == VALUE_STRING && m_scratch.m_pString)
    copy = MemStrDup(m_scratch.m_pString->Text());
  RValue_Destroy(&m_scratch);
  RValue_SetUndefined(&m_scratch);
  return copy;
}

// Moves the contents to a fresh aligned block, zeroes the added part and returns the new used
// size. A size out of range changes nothing and returns the present one.
int32_t IBuffer::Resize(int32_t newSize) {
  if (newSize < 0 || newSize > kMaxSize) return m_usedSize;
  const uint32_t alloc = static_cast<uint32_t>(newSize) + static_cast<uint32_t>(m_alignment);
  uint8_t* block = static_cast<uint8_t*>(MemAlloc(alloc, __FILE__, __LINE__, false));
  const uintptr_t a = static_cast<uintptr_t>(m_alignment);
  uint8_t* start = block + ((a - reinterpret_cast<uintptr_t>(block) % a) % a);
  const int32_t keep = m_size < newSize ? m_size : newSize;
  if (keep > 0 && m_pStart) std::memcpy(start, m_pStart, static_cast<size_t>(keep));
  std::memset(start + keep, 0, static_cast<size_t>(newSize - keep));
  // A borrowed block is left to its owner; from here on the buffer owns its storage, whatever it
  // began with.
  if (m_ownsData && m_pData) MemFree(m_pData);
  m_pData = block;
  m_pStart = start;
  m_allocSize = alloc;
  m_ownsData = true;
  m_size = newSize;
  // A position cut off by shrinking goes back to the start: from size 10 and position 6, a resize
  // to 4 gives position 0.
  if (m_position >= newSize) {
    m_position = 0;
    m_alignOffset = 0;
  }
  int32_t used = m_usedSize > m_position ? m_usedSize : m_position;
  m_usedSize = used < newSize ? used : newSize;
  return m_usedSize;
}

// ---------------------------------------------------------------- copies

int32_t IBuffer_CopyRegion(IBuffer* dest, const uint8_t* src, int32_t srcLength, int32_t srcOffset, int32_t count,
                           int32_t destOffset, bool mayGrow, bool destWraps, bool srcWraps) {
  // Returns the destination offset after the last byte, already folded if the destination wraps,
  // or -1 if nothing can be placed. A negative count means srcLength bytes.
  if (!dest || !src || srcLength < 1) return -1;
  int64_t n = count < 0 ? srcLength : count;
  int64_t s;
  if (srcWraps) {
    // A wrapping source does not limit the count but repeats: length 4, offset 3 and count 6 take
    // bytes 3, 0, 1, 2, 3, 0.
    s = Mod(srcOffset, srcLength);
  } else {
    s = srcOffset < 0 ? 0 : (srcOffset > srcLength - 1 ? srcLength - 1 : srcOffset);
    if (n > srcLength - s) n = srcLength - s;
  }
  int64_t d = destOffset < 0 ? 0 : destOffset;
  bool wraps = false;
  // Growth needs both the caller's consent and a growing destination, and it goes to the exact
  // end. Otherwise the copy wraps or is cut at the destination's end.
  if (mayGrow && dest->m_kind == eBuffer_Grow) {
    if (d + n > kMaxSize) return -1;
    if (d + n > dest->m_size) dest->Resize(static_cast<int32_t>(d + n));
  } else {
    if (dest->m_size < 1) return -1;
    if (destWraps) {
      d = Mod(destOffset, dest->m_size);
      wraps = true;
    } else {
      if (d >= dest->m_size) return -1;
      if (n > dest->m_size - d) n = dest->m_size - d;
    }
  }
  // Read after the possible resize, so it is the final size.
  const int64_t size = dest->m_size;
  while (n > 0) {
    int64_t chunk = n;
    // Each piece ends at the nearer of the source end and, when wrapping, the destination end, so
    // a single memmove never runs over either edge. memmove permits overlap within a piece, as
    // when a buffer is copied onto itself.
    if (chunk > srcLength - s) chunk = srcLength - s;
    if (wraps && chunk > size - d) chunk = size - d;
    std::memmove(dest->m_pStart + d, src + s, static_cast<size_t>(chunk));
    d += chunk;
    s += chunk;
    n -= chunk;
    if (d > dest->m_usedSize) dest->m_usedSize = static_cast<int32_t>(d < size ? d : size);
    if (s == srcLength) s = 0;
    if (wraps && d == size) d = 0;
  }
  return static_cast<int32_t>(d);
}

void IBuffer::CopyTo(int32_t srcOffset, int32_t size, IBuffer* dest, int32_t destOffset) {
  if (!dest) return;
  // The used size merely decides whether there is anything to copy; the copy itself is bounded by
  // m_size. With 6 used bytes, a start at offset 6 copies nothing.
  const int64_t avail = static_cast<int64_t>(m_usedSize) - (srcOffset < m_usedSize ? srcOffset : m_usedSize);
  const int64_t want = size < 0 ? avail : size;
  if ((want < avail ? want : avail) == 0) return;
  IBuffer_CopyRegion(dest, m_pStart, m_size, srcOffset, size, destOffset, true, dest->m_kind == eBuffer_Wrap,
                     m_kind == eBuffer_Wrap);
}

// ---------------------------------------------------------------- fill

void IBuffer::Fill(int32_t offset, int32_t size, int32_t type, const RValue* value, int32_t stride, bool zeroPad) {
  // Repeats one encoded value over a range, either every `stride` bytes or, with a stride of 0 or
  // less, packed on the alignment grid. The position is not used or moved.
  if (m_size <= 0 || type < 1 || type > 13) return;
  uint8_t local[32];
  const uint8_t* bytes;
  int32_t len = EncodeValue(type, value, true, local, &bytes);
  // An empty text is rejected too: with length 0 the packed loop would not advance.
  if (len <= 0) return;
  int64_t count = size < 0 ? m_size : size;
  int64_t pos;
  if (m_kind == eBuffer_Wrap) {
    pos = Mod(offset, m_size);
  } else {
    if (offset < 0 || offset >= m_size) return;
    pos = offset;
    if (count > m_size - pos) count = m_size - pos;
  }
  // A value wider than the stride is cut to its first bytes, so a 4-byte integer with stride 2
  // stores its low half.
  if (stride > 0 && len > stride) len = stride;
  // In a wrap buffer this may exceed m_size; `put` reduces each place on its own.
  const int64_t end = pos + count;
  const int64_t a = m_alignment;
  // Writes n bytes (or padding when `src` is null) at the running offset, wrapping.
  auto put = [&](int64_t at, const uint8_t* src, int64_t n) {
    while (n > 0) {
      const int64_t place = at % m_size;
      const int64_t chunk = n < m_size - place ? n : m_size - place;
      if (src) {
        std::memcpy(m_pStart + place, src, static_cast<size_t>(chunk));
        src += chunk;
      } else if (zeroPad) {
        std::memset(m_pStart + place, 0, static_cast<size_t>(chunk));
      }
      // The used size rises over padding as well, even when zeroPad is off and the old bytes
      // remain.
      RaiseUsed(place + chunk);
      at += chunk;
      n -= chunk;
    }
  };
  while (pos < end) {
    if (stride > 0) {
      // Stops when a whole value no longer fits. Two-byte values with stride 4 over 10 bytes from
      // 0 go to 0, 4 and 8.
      if (pos + len > end) break;
      put(pos, bytes, len);
      const int64_t next = pos + stride < end ? pos + stride : end;
      put(pos + len, nullptr, next - pos - len);
      pos = next;
    } else {
      // Rounds up to the next aligned offset and pads the gap: two-byte values with alignment 4
      // also go to 0, 4 and 8.
      const int64_t next = (pos + a - 1) / a * a;
      if (next > pos) {
        const int64_t padEnd = next < end ? next : end;
        put(pos, nullptr, padEnd - pos);
        pos = padEnd;
        // Padding may have reached the end, so the loop condition has to be tested again before a
        // value is written.
        continue;
      }
      if (pos + len > end) break;
      put(pos, bytes, len);
      pos += len;
    }
  }
}

// ---------------------------------------------------------------- files

bool IBuffer::SaveToFile(const char* name, int32_t offset, int32_t size) {
  int32_t off = 0, n = 0;
  // An empty range is still passed on as a write of zero bytes, and the caller gets that call's
  // result.
  if (!UsedRange(this, offset, size, &off, &n)) return BufferFile_WriteSave(name, nullptr, 0);
  return BufferFile_WriteSave(name, m_pStart + off, n);
}

// Looks in the save area before the bundle, so a saved file hides a bundled one of the same name.
// Web addresses are refused. True means the file was read, even if it was empty or none of its
// bytes had a place in the buffer.
bool IBuffer::LoadFromFile(const char* name, int32_t fileOffset, int32_t size, int32_t bufferOffset) {
  if (!name || std::strncmp(name, "http://", 7) == 0 || std::strncmp(name, "https://", 8) == 0) return false;
  int32_t length = 0;
  uint8_t* data = nullptr;
  if (BufferFile_ExistsInSave(name))
    data = BufferFile_ReadSave(name, &length);
  else if (BufferFile_ExistsInBundle(name))
    data = BufferFile_ReadBundle(name, &length);
  if (!data) return false;
  if (length > 0) {
    // The file offset is clamped to the last byte, as for buffer ranges: offset 50 in a 10-byte
    // file loads byte 9.
    const int32_t fo = fileOffset < 0 ? 0 : (fileOffset > length - 1 ? length - 1 : fileOffset);
    int32_t n = size < 0 ? length : size;
    if (n > length - fo) n = length - fo;
    if (n > 0) {
      const bool wrap = m_kind == eBuffer_Wrap;
      if (m_kind == eBuffer_Grow || m_size > 0)
        IBuffer_CopyRegion(this, data + fo, n, 0, n, bufferOffset, true, wrap, false);
    }
  }
  MemFree(data);
  return true;
}

// ---------------------------------------------------------------- text and compression

void IBuffer::Base64Encode(RValue* out, int32_t offset, int32_t size) {
  if (!out) return;
  int32_t off = 0, n = 0;
  if (!UsedRange(this, offset, size, &off, &n)) n = 0;
  // Four characters for each started group of three bytes, plus the closing zero: 5 bytes need 9.
  const size_t cap = (static_cast<size_t>(n) + 2) / 3 * 4 + 1;
  char* text = static_cast<char*>(MemAlloc(cap, __FILE__, __LINE__, false));
  Base64_Encode(m_pStart ? m_pStart + off : nullptr, static_cast<size_t>(n), text, static_cast<int>(cap));
  RValue_SetString(out, text);
  MemFree(text);
}

bool IBuffer::Base64Decode(const char* text, int32_t offset, int32_t size) {
  if (!text) return false;
  // Text that decodes to nothing counts as a failure, so the buffer is left untouched.
  const int64_t n = Base64_DecodedSize(text);
  if (n <= 0 || n > kMaxSize) return false;
  uint8_t* block = static_cast<uint8_t*>(MemAlloc(static_cast<size_t>(n), __FILE__, __LINE__, false));
  Base64_Decode(text, block, static_cast<int>(n), false);
  // `size` limits how many decoded bytes are stored, with a negative value taking them all. The
  // copy's own result is not passed on.
  IBuffer_CopyRegion(this, block, static_cast<int32_t>(n), 0, size, offset, true, m_kind == eBuffer_Wrap, false);
  MemFree(block);
  return true;
}

// Returns a zlib stream in a block that the caller must free, or null with *outSize at 0 when the
// range is empty or compression fails.
uint8_t* IBuffer::Compress(int32_t offset, int32_t size, int32_t* outSize) {
  int32_t off = 0, n = 0;
  if (outSize) *outSize = 0;
  if (!UsedRange(this, offset, size, &off, &n)) return nullptr;
  uLongf cap = static_cast<uLongf>(n) / 100 + static_cast<uLongf>(n) + 12;
  // compress2 works in one call and fails if the output is too small, so the capacity must be at
  // least compressBound.
  if (cap < compressBound(static_cast<uLong>(n))) cap = compressBound(static_cast<uLong>(n));
  uint8_t* block = static_cast<uint8_t*>(MemAlloc(cap, __FILE__, __LINE__, false));
  if (compress2(block, &cap, m_pStart + off, static_cast<uLong>(n), Z_DEFAULT_COMPRESSION) != Z_OK) {
    MemFree(block);
    return nullptr;
  }
  // compress2 has replaced `cap` with the real length, and the block is cut down to it.
  block = static_cast<uint8_t*>(MemRealloc(block, cap ? cap : 1, __FILE__, __LINE__));
  if (outSize) *outSize = static_cast<int32_t>(cap);
  return block;
}

// Inflates the used bytes from the start of the storage, whatever the position, and leaves the
// buffer itself unchanged. The caller frees the returned block.
uint8_t* IBuffer::Decompress(int32_t* outSize) {
  if (outSize) *outSize = 0;
  if (!m_pStart || m_usedSize <= 0) return nullptr;
  z_stream z{};
  z.next_in = m_pStart;
  z.avail_in = static_cast<uInt>(m_usedSize);
  const int init = inflateInit(&z);
  if (init != Z_OK) {
    LibraryConsole_Print("inflateInit failed with error:%d\n", init);
    return nullptr;
  }
  // Serves as first capacity and as growth step: 10000 used bytes give 20000 each time, and up to
  // 4096 give 8192.
  const size_t step = m_usedSize > 4096 ? static_cast<size_t>(m_usedSize) * 2 : 8192;
  size_t cap = step;
  uint8_t* out = static_cast<uint8_t*>(MemAlloc(cap, __FILE__, __LINE__, false));
  int ret = Z_OK;
  for (;;) {
    // Worked out anew from total_out each round, because MemRealloc may have moved the block.
    z.next_out = out + z.total_out;
    z.avail_out = static_cast<uInt>(cap - z.total_out);
    ret = inflate(&z, Z_NO_FLUSH);
    // Ends at the stream's own end mark; used bytes after it are ignored.
    if (ret == Z_STREAM_END) break;
    if (ret == Z_OK && z.avail_out == 0) {
      if (cap + step > static_cast<size_t>(kMaxSize)) {
        ret = Z_MEM_ERROR;
        break;
      }
      cap += step;
      out = static_cast<uint8_t*>(MemRealloc(out, cap, __FILE__, __LINE__));
      continue;
    }
    if (ret == Z_OK) ret = Z_DATA_ERROR;  // input ended inside the stream
    break;
  }
  if (ret != Z_STREAM_END) {
    LibraryConsole_Print("inflate failed with error:%d %s\n", ret, z.msg ? z.msg : "");
    inflateEnd(&z);
    MemFree(out);
    return nullptr;
  }
  if (outSize) *outSize = static_cast<int32_t>(z.total_out);
  inflateEnd(&z);
  return out;
}

// ---------------------------------------------------------------- digests

void IBuffer::GetMD5(RValue* out, int32_t offset, int32_t size) {
  // An empty buffer leaves `out` untouched, whereas GetSHA1 returns the digest of no bytes and
  // GetCRC32 the starting register.
  if (!out || m_size <= 0) return;
  MD5Context c;
  MD5Init(&c);
  DigestRange(this, offset, size, [&](const uint8_t* p, uint32_t n) { MD5Update(&c, p, n); });
  MD5Final(&c);
  char text[33];
  for (int i = 0; i < 16; ++i) std::snprintf(text + 2 * i, 3, "%02x", c.digest[i]);
  RValue_SetString(out, text);
}

void IBuffer::GetSHA1(RValue* out, int32_t offset, int32_t size) {
  if (!out) return;
  SHA1Context c;
  SHA1Reset(&c);
  DigestRange(this, offset, size, [&](const uint8_t* p, uint32_t n) { SHA1Input(&c, p, n); });
  // Pads and closes the hash, so it must come before the words are formatted.
  SHA1Result(&c);
  char text[41];
  for (int i = 0; i < 5; ++i) std::snprintf(text + 8 * i, 9, "%08x", c.intermediateHash[i]);
  RValue_SetString(out, text);
}

void IBuffer::GetCRC32(RValue* out, int32_t offset, int32_t size) {
  if (!out) return;
  uint32_t reg = 0xFFFFFFFFu;
  DigestRange(this, offset, size,
              [&](const uint8_t* p, uint32_t n) { reg = CRC32_Update(reg, p, static_cast<int32_t>(n)); });
  RValue_Destroy(out);
  // A double holds every 32-bit value exactly, so the register is not rounded. An empty range
  // gives 4294967295.
  RValue_SetReal(out, static_cast<double>(reg));
}

// ---------------------------------------------------------------- surfaces

int32_t Surface_FormatBytesPerPixel(int32_t format) {
  switch (format) {
    case 6:   // rgba8unorm
    case 10:  // r32float
      return 4;
    case 9:   // r16float
    case 11:  // rgba4unorm
    case 13:  // rg8unorm
      return 2;
    case 14:  // rgba16float
      return 8;
    case 15:  // rgba32float
      return 16;
    // Formats not listed count as one byte per pixel.
    default:
      return 1;
  }
}

// Keeps a copy of the table, so the caller's struct need not outlive the call. Null clears the
// hooks, after which surfaces count as absent.
void Buffer_SetSurfaceHooks(const BufferSurfaceHooks* hooks) { g_surfaceHooks = hooks ? *hooks : BufferSurfaceHooks{}; }

bool Buffer_SurfaceExists(int32_t surface) { return g_surfaceHooks.exists && g_surfaceHooks.exists(surface); }

void IBuffer::GetSurface(int32_t surface) {
  int32_t w = 0, h = 0, format = 0;
  if (!Buffer_SurfaceExists(surface) || !g_surfaceHooks.describe || !g_surfaceHooks.readPixels) return;
  if (!g_surfaceHooks.describe(surface, &w, &h, &format) || w <= 0 || h <= 0) return;
  // Computed in 64 bits, so the limit is checked on the true size before any pixels are fetched.
  const int64_t row = static_cast<int64_t>(w) * Surface_FormatBytesPerPixel(format);
  if (row * h > kMaxSize) return;
  uint8_t* pixels = g_surfaceHooks.readPixels(surface);
  if (!pixels) return;
  // Rows are written one after another at the current position, which moves along. A growing
  // buffer makes room; in another kind the rows that no longer fit are left out.
  for (int32_t y = 0; y < h; ++y) WriteBlock(eBuffer_U8, pixels + row * y, static_cast<int32_t>(row));
  // The hook hands over the pixel block, which has to be released here.
  MemFree(pixels);
}

void IBuffer::SetSurface(int32_t surface, int32_t offset) {
  int32_t w = 0, h = 0, format = 0;
  if (offset < 0 || !Buffer_SurfaceExists(surface) || !g_surfaceHooks.describe || !g_surfaceHooks.writePixels) return;
  if (!g_surfaceHooks.describe(surface, &w, &h, &format) || w <= 0 || h <= 0) return;
  const int64_t bytes = static_cast<int64_t>(w) * h * Surface_FormatBytesPerPixel(format);
  // The whole image must lie within m_size from the offset on, otherwise the surface is not
  // touched.
  if (m_size < offset + bytes) return;
  g_surfaceHooks.writePixels(surface, m_pStart + offset);
}

// ---------------------------------------------------------------- half floats

uint16_t Float_ToHalf(double x) {
  // Narrows to float first, then repacks its bits: 1.0 has exponent 127, which becomes 15 and
  // gives 0x3C00.
  const float f = static_cast<float>(x);
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  const uint32_t s = (bits >> 16) & 0x8000u;
  const uint32_t e = (bits >> 23) & 0xFFu;
  const uint32_t m = bits & 0x7FFFFFu;
  // Thirteen mantissa bits are dropped. If the highest of them is set, one unit of the last kept
  // bit is added, so exact halves round away from zero.
  const uint32_t r = (m & 0x1000u) ? 0x2000u : 0u;
  // Infinity keeps its sign, and every NaN becomes the same quiet pattern apart from the sign.
  if (e == 0xFF) return static_cast<uint16_t>(s | (m ? 0x7E00u : 0x7C00u));
  if (e >= 113) {
    const uint32_t v = m + r;
    // 112 is the difference of the two biases, 127 and 15; a carry out of the rounded mantissa
    // raises the exponent. 65504 stays the largest finite value, while 65520 rounds up to exponent
    // 31 and becomes infinity.
    const uint32_t exp = e - 112 + (v >> 23);
    if (exp >= 31) return static_cast<uint16_t>(s | 0x7C00u);
    return static_cast<uint16_t>(s | (exp << 10) | ((v & 0x7FFFFFu) >> 13));
  }
  // Below 2^-14 the result is subnormal, so the hidden one is made explicit and shifted down:
  // 2^-15 has exponent 112 and shift 14, giving 0x0200.
  const uint32_t shift = 126 - e;
  // Shifting a 32-bit value by 32 or more is undefined, and such tiny numbers are zero with their
  // sign kept.
  if (shift >= 32) return static_cast<uint16_t>(s);
  return static_cast<uint16_t>(s | (((m | 0x800000u) + r) >> shift));
}

float Half_ToFloat(uint16_t h) {
  const uint32_t s = static_cast<uint32_t>(h & 0x8000u) << 16;
  uint32_t e = (h >> 10) & 0x1Fu;
  uint32_t m = h & 0x3FFu;
  uint32_t bits;
  if (e == 0) {
    if (m == 0) {
      bits = s;
    } else {
      // Normalises a subnormal: each shift left lowers the exponent until the hidden one reaches
      // bit 10. 0x0001 takes ten shifts, ending at exponent 103, which is 2^-24.
      e = 113;
      while (!(m & 0x400u)) {
        m <<= 1;
        --e;
      }
      bits = s | (e << 23) | ((m & 0x3FFu) << 13);
    }
  } else if (e == 31) {
    // Exponent 31 maps to the float's all-ones exponent, with mantissa 0 for infinity and the NaN
    // bits carried over.
    bits = s | 0x7F800000u | (m << 13);
  } else {
    bits = s | ((e + 112) << 23) | (m << 13);
  }
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

// ---------------------------------------------------------------- fast buffers

int32_t Buffer_Fast::Write(int32_t type, const RValue* value) {
  // Skips alignment and growth and takes single bytes alone: -4 for another type, -2 when full.
  if (type != eBuffer_U8) return -4;
  if (m_position >= m_size) return -2;
  m_pStart[m_position] = static_cast<uint8_t>(ValueGetInt32(value));
  if (m_position >= m_usedSize) m_usedSize = m_position + 1;
  ++m_position;
  return 0;
}

// Past the end this returns -2 and leaves 0 in `out`, unlike the base version with its -1 and -3.
int32_t Buffer_Fast::Read(int32_t type, RValue* out) {
  RValue_Destroy(out);
  RValue_SetReal(out, 0.0);
  if (type != eBuffer_U8) return -4;
  if (m_position >= m_size) return -2;
  // Writing the field directly works because RValue_SetReal has just made `out` a real.
  out->m_real = m_pStart[m_position++];
  return 0;
}

// `out` is reset first, so a bad offset or type gives 0, where the base version may leave the old
// value.
void Buffer_Fast::Peek(int32_t offset, int32_t type, RValue* out) {
  RValue_Destroy(out);
  RValue_SetReal(out, 0.0);
  if (type == eBuffer_U8 && offset >= 0 && offset < m_size) out->m_real = m_pStart[offset];
}

void Buffer_Fast::Poke(int32_t offset, int32_t type, const RValue* value) {
  if (type != eBuffer_U8 || offset < 0 || offset >= m_size) return;
  m_pStart[offset] = static_cast<uint8_t>(ValueGetInt32(value));
  // A poke beyond the used bytes extends them to include this one; the position stays put.
  if (offset >= m_usedSize) m_usedSize = offset + 1;
}
