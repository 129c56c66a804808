#pragma once
// The runner's byte buffer: a block with a size, an alignment, a kind deciding what happens
// at its end, a read/write position and a used size (high-water mark of writing). Typed
// values are little-endian; every access is checked against the block.
#include <cstdint>

#include "runtime/values/RValue.h"

enum BufferKind : int32_t {
  eBuffer_Fixed = 0,
  eBuffer_Grow = 1,
  eBuffer_Wrap = 2,
  eBuffer_Fast = 3,
  eBuffer_VBuffer = 4,
};

enum BufferType : int32_t {
  eBuffer_U8 = 1,
  eBuffer_S8 = 2,
  eBuffer_U16 = 3,
  eBuffer_S16 = 4,
  eBuffer_U32 = 5,
  eBuffer_S32 = 6,
  eBuffer_F16 = 7,
  eBuffer_F32 = 8,
  eBuffer_F64 = 9,
  eBuffer_Bool = 10,
  eBuffer_String = 11,
  eBuffer_U64 = 12,
  eBuffer_Text = 13,
};

enum BufferSeek : int32_t { eSeek_Start = 0, eSeek_Relative = 1, eSeek_End = 2 };

class IBuffer {
 public:
  IBuffer(int32_t size, int32_t kind, int32_t alignment);
  // Over the caller's block, used as it is (not re-aligned).
  IBuffer(void* block, int32_t size, int32_t kind, int32_t alignment, bool owns);
  // Empty grow buffer, alignment 1.
  IBuffer();
  virtual ~IBuffer();
  IBuffer(const IBuffer&) = delete;
  IBuffer& operator=(const IBuffer&) = delete;

  // 0, -1 (bad type or no text), -2 (no room).
  virtual int32_t Write(int32_t type, const RValue* value);
  // 0, -4 (type not 1), -2 (no room).
  virtual int32_t WriteBlock(int32_t type, const void* bytes, int32_t count);
  // 0, or -1 with the real -3.0 (outside).
  virtual int32_t Read(int32_t type, RValue* out);
  virtual int32_t Seek(int32_t base, int32_t offset);
  virtual void Peek(int32_t offset, int32_t type, RValue* out);
  virtual void Poke(int32_t offset, int32_t type, const RValue* value);
  virtual bool SaveToFile(const char* name, int32_t offset, int32_t size);
  virtual bool LoadFromFile(const char* name, int32_t fileOffset, int32_t size, int32_t bufferOffset);
  virtual void Base64Encode(RValue* out, int32_t offset, int32_t size);
  virtual bool Base64Decode(const char* text, int32_t offset, int32_t size);
  virtual void GetMD5(RValue* out, int32_t offset, int32_t size);
  virtual void GetSHA1(RValue* out, int32_t offset, int32_t size);
  virtual void GetCRC32(RValue* out, int32_t offset, int32_t size);
  // New used size. A negative size is refused (nothing changes).
  virtual int32_t Resize(int32_t newSize);
  virtual void CopyTo(int32_t srcOffset, int32_t size, IBuffer* dest, int32_t destOffset);
  virtual void Fill(int32_t offset, int32_t size, int32_t type, const RValue* value, int32_t stride, bool zeroPad);
  virtual void GetSurface(int32_t surface);
  virtual void SetSurface(int32_t surface, int32_t offset);
  // New blocks (MemFree them), or null.
  virtual uint8_t* Compress(int32_t offset, int32_t size, int32_t* outSize);
  virtual uint8_t* Decompress(int32_t* outSize);

  // Raw bytes at the position, no alignment; the count of bytes copied.
  int32_t ReadBytes(void* dest, int32_t count, int32_t elementSize);
  int32_t WriteBytes(const void* src, int32_t count, int32_t elementSize);
  int32_t WriteString(const char* text);
  // A copy of the text read (MemFree it), or null.
  char* ReadString();

  uint8_t* Data() const { return m_pStart; }

  uint8_t* m_pData;
  uint32_t m_allocSize;
  uint8_t* m_pStart;
  int32_t m_size;
  int32_t m_alignment;
  int32_t m_kind;
  int32_t m_position;
  int32_t m_usedSize;
  int32_t m_alignOffset;
  RValue m_scratch;
  bool m_ownsData;
  int32_t m_pendingLoads;

 protected:
  void AlignPosition();
  // Brings a position at or past the size back into the block, shifting the alignment grid.
  void WrapPosition();
  void RaiseUsed(int64_t end) {
    if (end > m_usedSize) m_usedSize = static_cast<int32_t>(end < m_size ? end : m_size);
  }
  // Reads the value of a fixed-size type from bytes.
  static void DecodeValue(int32_t type, const uint8_t* bytes, RValue* out);
  void ReadStringAt(int32_t offset, RValue* out) const;
};

class Buffer_Standard final : public IBuffer {
 public:
  using IBuffer::IBuffer;
  ~Buffer_Standard() override;
};

// One-byte values only, no alignment.
class Buffer_Fast final : public IBuffer {
 public:
  using IBuffer::IBuffer;
  ~Buffer_Fast() override;
  int32_t Write(int32_t type, const RValue* value) override;
  int32_t Read(int32_t type, RValue* out) override;
  void Peek(int32_t offset, int32_t type, RValue* out) override;
  void Poke(int32_t offset, int32_t type, const RValue* value) override;
};

// The copy engine under CopyTo, Base64Decode and the asynchronous loads. Returns the
// destination offset after the copy, or -1.
int32_t IBuffer_CopyRegion(IBuffer* dest, const uint8_t* src, int32_t srcLength, int32_t srcOffset, int32_t count,
                           int32_t destOffset, bool mayGrow, bool destWraps, bool srcWraps);

int32_t Buffer_TypeSize(int32_t type);
// The alignment of a request: the smallest power of two not below it, 1 to 1024.
int32_t Buffer_MakeAlignment(int32_t requested);
uint16_t Float_ToHalf(double x);
float Half_ToFloat(uint16_t h);
int32_t Surface_FormatBytesPerPixel(int32_t format);

// Surface access for GetSurface/SetSurface, installed by the graphics layer. Without it no
// surface exists.
struct BufferSurfaceHooks {
  bool (*exists)(int32_t surface);
  // Width, height and texture format of a surface whose texture is resident; false otherwise.
  bool (*describe)(int32_t surface, int32_t* width, int32_t* height, int32_t* format);
  // width x height x bytes-per-pixel bytes, rows top first (MemFree them), or null.
  uint8_t* (*readPixels)(int32_t surface);
  void (*writePixels)(int32_t surface, const uint8_t* pixels);
};
void Buffer_SetSurfaceHooks(const BufferSurfaceHooks* hooks);
bool Buffer_SurfaceExists(int32_t surface);
