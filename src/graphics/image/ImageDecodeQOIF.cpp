// qoif, the engine's own compressed image format, and qoz2, a qoif blob packed with bzip2.
#include <bzlib.h>

#include <cstring>

#include "graphics/image/ImageDecode.h"
#include "graphics/image/ImageDecodeInternal.h"
#include "runtime/memory/MemoryManager.h"

namespace {

// Turns qoif blobs, and qoz2 blobs that wrap one in bzip2, into 4-byte RGBA pixels. The 12-byte
// header holds the magic, two 16-bit sides at offsets 4 and 6, and a 32-bit field at 8 that is
// used only as the unpacked size of a qoz2. A qoz2 is unpacked first and its inner header compared
// with the outer one; both kinds then run through the same op decoder, which tracks a current
// colour and a 64-entry table of recent ones.
constexpr size_t kQOIFHeader = 12;
// The longest op writes one pixel with five bytes: no valid stream is longer than this.
constexpr size_t kQOIFMaxBytesPerPixel = 5;

struct QOIFPixel {
  uint8_t r, g, b, a;
};

// Reads the low bits as two's complement; value must be below 1 << bits. With 2 bits, 3 becomes (3
// ^ 2) - 2 = -1 and 1 becomes (1 ^ 2) - 2 = 1.
inline int SignExtend(unsigned value, int bits) {
  const unsigned m = 1u << (bits - 1);
  return int((value ^ m) - m);
}

// Table slot of a colour, part of the format: opaque black gives 255 & 63 = 63.
inline unsigned QOIF_Hash(QOIFPixel p) { return unsigned(p.r ^ p.g ^ p.b ^ p.a) & 63u; }

inline void QOIF_Fill(uint8_t* out, size_t count, QOIFPixel p) {
  for (size_t i = 0; i < count; ++i) std::memcpy(out + i * 4, &p, 4);
}

// Decodes the op stream after a 12-byte header into width x height pixels. False when the
// stream ends before the last pixel; a run past the last pixel is cut.
bool QOIF_DecodeOps(const uint8_t* data, size_t length, uint8_t* out, size_t pixelCount) {
  QOIFPixel table[64];
  std::memset(table, 0, sizeof table);
  // The starting colour is opaque black, while the table starts as transparent black throughout.
  QOIFPixel cur{0, 0, 0, 255};
  size_t pos = kQOIFHeader, written = 0;
  while (written < pixelCount) {
    if (pos >= length) return false;
    const unsigned op = data[pos++];
    size_t count = 1;
    bool store = true;
    if ((op & 0x80) == 0) {
      // Lookups and runs bring no new colour, so the table stays as it is.
      store = false;
      if ((op & 0x40) == 0) {
        cur = table[op & 63];
      } else if ((op & 0x20) == 0) {
        // Short run: 0x40 is 1 pixel, 0x5F is 32.
        count = (op & 31) + 1;
      } else {
        if (pos >= length) return false;
        // Long run, continuing where the short one stops: 0x60 0x00 is 33 pixels, 0x7F 0xFF is 31
        // * 256 + 255 + 33 = 8224.
        count = (size_t(op & 31) * 256 + data[pos++]) + 32 + 1;
      }
    } else if ((op & 0x40) == 0) {
      // Two-bit deltas from -2 to 1, wrapping modulo 256. 0xB1 means red -1, green 0, blue +1.
      cur.r = uint8_t(cur.r + SignExtend((op >> 4) & 3, 2));
      cur.g = uint8_t(cur.g + SignExtend((op >> 2) & 3, 2));
      cur.b = uint8_t(cur.b + SignExtend(op & 3, 2));
    } else if ((op & 0x20) == 0) {
      if (pos >= length) return false;
      const unsigned gb = data[pos++];
      // Red has five bits (-16 to 15), green and blue four each (-8 to 7).
      cur.r = uint8_t(cur.r + SignExtend(op & 31, 5));
      cur.g = uint8_t(cur.g + SignExtend(gb >> 4, 4));
      cur.b = uint8_t(cur.b + SignExtend(gb & 15, 4));
    } else if ((op & 0x10) == 0) {
      if (length - pos < 2) return false;
      // Four bits of the op and two bytes make 20 bits: a five-bit delta for each of r, g, b and
      // a.
      const unsigned bits = (op & 15) << 16 | unsigned(data[pos]) << 8 | data[pos + 1];
      pos += 2;
      cur.r = uint8_t(cur.r + SignExtend((bits >> 15) & 31, 5));
      cur.g = uint8_t(cur.g + SignExtend((bits >> 10) & 31, 5));
      cur.b = uint8_t(cur.b + SignExtend((bits >> 5) & 31, 5));
      cur.a = uint8_t(cur.a + SignExtend(bits & 31, 5));
    } else {
      // The low four bits choose which channels follow as literal bytes, so one length check
      // covers them all. 0xF5 is followed by green and alpha.
      const size_t need = size_t((op >> 3) & 1) + ((op >> 2) & 1) + ((op >> 1) & 1) + (op & 1);
      if (length - pos < need) return false;
      if (op & 8) cur.r = data[pos++];
      if (op & 4) cur.g = data[pos++];
      if (op & 2) cur.b = data[pos++];
      if (op & 1) cur.a = data[pos++];
    }
    // Keeps the fill inside the output: with 10 pixels left, a run of 33 writes 10.
    if (count > pixelCount - written) count = pixelCount - written;
    QOIF_Fill(out + written * 4, count, cur);
    written += count;
    if (store) table[QOIF_Hash(cur)] = cur;
  }
  return true;
}

void* QOIF_DecodeJob(const void* blob, size_t length, bool, int* width, int* height) {
  return QOIF_DecodeMemory(blob, length, width, height);
}

}  // namespace

// Returns a new block that the caller frees with MemFree; width and height are written only on
// success.
void* QOIF_DecodeMemory(const void* blob, size_t length, int* width, int* height) {
  if (!blob || length < kQOIFHeader) return nullptr;
  const auto* b = static_cast<const uint8_t*>(blob);
  const uint32_t magic = ImageDecode_ReadU32(b);
  if (magic != kImageMagicQOIF && magic != kImageMagicQOZ2) return nullptr;
  const int w = ImageDecode_ReadU16(b + 4), h = ImageDecode_ReadU16(b + 6);
  const size_t bytes = ImageDecode_ByteSize(w, h);
  if (bytes == 0) return nullptr;
  const size_t pixelCount = bytes / 4;

  const uint8_t* data = b;
  size_t dataLength = length;
  uint8_t* unpacked = nullptr;
  if (magic == kImageMagicQOZ2) {
    // Refuse an unpacked size that no valid stream of this many pixels can reach.
    const uint32_t unpackedSize = ImageDecode_ReadU32(b + 8);
    // A 12 x 6 image has 72 pixels, so its unpacked size may be at most 12 + 72 * 5 = 372 bytes.
    if (unpackedSize < kQOIFHeader ||
        unpackedSize > kQOIFHeader + pixelCount * kQOIFMaxBytesPerPixel) {
      return nullptr;
    }
    unpacked = static_cast<uint8_t*>(KF_ALLOC_PLAIN(unpackedSize));
    if (!unpacked) return nullptr;
    // Capacity on the way in, bytes actually produced on the way out; the checks below use the
    // latter.
    unsigned int outLength = unpackedSize;
    auto* src = const_cast<char*>(reinterpret_cast<const char*>(b + kQOIFHeader));
    const auto srcLength = unsigned(length - kQOIFHeader > UINT32_MAX ? UINT32_MAX
                                                                      : length - kQOIFHeader);
    if (BZ2_bzBuffToBuffDecompress(reinterpret_cast<char*>(unpacked), &outLength, src,
                                   srcLength, 1, 0) != BZ_OK) {
      MemFree(unpacked);
      return nullptr;
    }
    data = unpacked;
    dataLength = outLength;
    // The inner blob must be a qoif image of the same size as the outer header says.
    if (dataLength < kQOIFHeader || ImageDecode_ReadU32(data) != kImageMagicQOIF ||
        ImageDecode_ReadU16(data + 4) != w || ImageDecode_ReadU16(data + 6) != h) {
      MemFree(unpacked);
      return nullptr;
    }
  }

  auto* out = static_cast<uint8_t*>(KF_ALLOC(bytes));
  bool ok = out && QOIF_DecodeOps(data, dataLength, out, pixelCount);
  // data may point into this buffer, so it can go only after the ops are decoded.
  MemFree(unpacked);
  if (!ok) {
    MemFree(out);
    return nullptr;
  }
  *width = w;
  *height = h;
  return out;
}

// Reads the sides without checking the magic or their values, so the first 8 bytes suffice; a true
// result does not mean the blob decodes.
bool QOIF_GetSize(const void* blob, size_t length, int* width, int* height) {
  if (!blob || length < 8) return false;
  const auto* b = static_cast<const uint8_t*>(blob);
  *width = ImageDecode_ReadU16(b + 4);
  *height = ImageDecode_ReadU16(b + 6);
  return true;
}

bool QOIF_DecodeMemoryAsync(const void* blob, size_t length, ImageDecodedCallback callback,
                            int64_t userData, int64_t token, bool scale) {
  return ImageDecode_SubmitJob(QOIF_DecodeJob, blob, length, callback, userData, token, scale);
}
