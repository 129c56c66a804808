/*
 * Keeps a picture as one memory-manager block, a small header followed by packed rows, together
 * with the size, format and row length that describe it. The setters change only the description;
 * the block appears at the first request for a row, or comes from an attach or an assignment,
 * which take the size from its header. Rows are handed out only after a check that they fit in the
 * block. The loader builds a complete block from raw pixels and gives each bitmap its own copy, so
 * the two can be freed in either order.
 */
#include "graphics/image/Bitmap.h"

#include <cstring>

#include "runtime/memory/MemoryManager.h"

namespace {

uint32_t ReadU32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
uint16_t ReadU16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
void WriteU32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
void WriteU16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }

// Rows are packed with no padding between them, and the divisions round down: 10 pixels at 1 bit
// give 1 byte, 7 pixels at 4 bits give 3.
int32_t RowLengthFor(int32_t format, int32_t width) {
  switch (format) {
    case kBitmapFormat1: return width / 8;
    case kBitmapFormat4: return width / 2;
    case kBitmapFormat8: return width;
    case kBitmapFormat15:
    case kBitmapFormat16: return int32_t(int64_t(width) * 2);
    case kBitmapFormat24: return int32_t(int64_t(width) * 3);
    default: return int32_t(int64_t(width) * 4);
  }
}

int32_t FormatForBits(uint16_t bits) {
  switch (bits) {
    case 1: return kBitmapFormat1;
    case 4: return kBitmapFormat4;
    case 8: return kBitmapFormat8;
    case 15: return kBitmapFormat15;
    case 16: return kBitmapFormat16;
    case 24: return kBitmapFormat24;
    default: return kBitmapFormat32;
  }
}

}  // namespace

TBitmap::~TBitmap() { MemFree(m_block); }

void TBitmap::UpdateRowLength() {
  const int64_t width = m_width;
  // Beyond a quarter of the int32 range the widest format's width * 4 would no longer fit, so the
  // row length becomes 0 instead of a wrapped value.
  m_rowLength = (width > INT32_MAX / 4 || width < INT32_MIN / 4) ? 0
                                                                 : RowLengthFor(m_format, m_width);
}

// The setters never resize an existing block: rows are handed out only while they fit.
bool TBitmap::RowsFit() const {
  // Negative values are turned away first, because the casts below would make them huge unsigned
  // numbers.
  if (!m_block || m_rowLength < 0 || m_height < 0) return false;
  const uint64_t offset = uint64_t(m_firstRow - m_block);
  return offset + uint64_t(m_rowLength) * uint64_t(m_height) <= m_blockSize;
}

void TBitmap::SetWidth(int32_t width) {
  ++m_changes;
  m_width = width;
  UpdateRowLength();
}

void TBitmap::SetHeight(int32_t height) {
  ++m_changes;
  m_height = height;
  UpdateRowLength();
}

void TBitmap::SetPixelFormat(int32_t format) {
  ++m_changes;
  m_format = format;
  UpdateRowLength();
}

uint8_t* TBitmap::GetScanLine(int32_t row, uint8_t** rowOut, int32_t* rowLengthOut) {
  if (!m_block) {
    if (m_rowLength < 0 || m_height < 0) return nullptr;
    // The description at this moment fixes the block's size: 3 x 2 pixels at 32 bits take 12 * 2 +
    // 52 = 76 bytes.
    const uint64_t size = uint64_t(m_rowLength) * uint64_t(m_height) + kBitmapDataOffset;
    if (size > INT32_MAX) return nullptr;
    m_block = static_cast<uint8_t*>(KF_ALLOC(size_t(size)));
    if (!m_block) return nullptr;
    m_blockSize = uint32_t(size);
    WriteU32(m_block + 8, kBitmapDataOffset);
    m_firstRow = m_block + kBitmapDataOffset;
  }
  // A block that already existed may be too small for a size set since, so this check runs on each
  // call and not only after an allocation.
  if (!RowsFit()) return nullptr;
  if (rowLengthOut) *rowLengthOut = m_rowLength;
  if (rowOut) *rowOut = m_firstRow + int64_t(row) * m_rowLength;
  return m_firstRow;
}

void TBitmap::Assign(const IBitmap* other) {
  // Without this return, self-assignment would free the block before copying from it.
  if (other == this) return;
  MemFree(m_block);
  m_block = nullptr;
  m_firstRow = nullptr;
  m_blockSize = 0;
  if (!other) {
    ++m_changes;
    return;
  }
  m_width = other->GetWidth();
  m_height = other->GetHeight();
  const auto* src = dynamic_cast<const TBitmap*>(other);
  // With no usable block in the source only the size carries over; the format stays what it was
  // here.
  if (!src || !src->m_block || src->m_blockSize < kBitmapDataOffset) {
    UpdateRowLength();
    ++m_changes;
    return;
  }
  m_block = static_cast<uint8_t*>(KF_ALLOC(src->m_blockSize));
  if (m_block) {
    std::memcpy(m_block, src->m_block, src->m_blockSize);
    m_blockSize = src->m_blockSize;
    const uint32_t offset = ReadU32(m_block + 8);
    // An offset past the end is pinned to the end, where no row of one byte or more passes
    // RowsFit.
    m_firstRow = m_block + (offset <= m_blockSize ? offset : m_blockSize);
    m_width = int32_t(ReadU32(m_block + 16));
    m_height = int32_t(ReadU32(m_block + 20));
    // The copied header decides the format too, so a bitmap set to 8 bits becomes 32-bit after
    // taking a 32-bit block.
    m_format = FormatForBits(ReadU16(m_block + 26));
  }
  UpdateRowLength();
  ++m_changes;
}

void TBitmap::FreeImage() {
  MemFree(m_block);
  m_block = nullptr;
  m_firstRow = nullptr;
  m_blockSize = 0;
  ++m_changes;
}

// The block is released later with MemFree, so it must come from the memory manager, and the
// caller must not free it. The format is set to 32 bits without reading the header's bit count.
int32_t TBitmap::Attach(void* block, uint32_t blockSize) {
  MemFree(m_block);
  m_block = static_cast<uint8_t*>(block);
  m_blockSize = block ? blockSize : 0;
  m_firstRow = nullptr;
  ++m_changes;
  m_format = kBitmapFormat32;
  if (!m_block || m_blockSize < kBitmapDataOffset) {
    m_width = m_height = 0;
    UpdateRowLength();
    // A block too short for a header is still owned; pointing at its end keeps the offset in
    // RowsFit within the block.
    if (m_block) m_firstRow = m_block + m_blockSize;
    return m_rowLength;
  }
  const uint32_t offset = ReadU32(m_block + 8);
  m_firstRow = m_block + (offset <= m_blockSize ? offset : m_blockSize);
  m_width = int32_t(ReadU32(m_block + 16));
  m_height = int32_t(ReadU32(m_block + 20));
  UpdateRowLength();
  return m_rowLength;
}

BitmapLoader::~BitmapLoader() { MemFree(m_block); }

TBitmap* BitmapLoader::CreateBitmap(int32_t index) {
  if (index < 0 || index >= m_imageCount || !m_block) return nullptr;
  auto* copy = static_cast<uint8_t*>(KF_ALLOC_PLAIN(m_blockSize));
  if (!copy) return nullptr;
  std::memcpy(copy, m_block, m_blockSize);
  auto* bitmap = new TBitmap();
  bitmap->Attach(copy, m_blockSize);
  return bitmap;
}

TBitmap* TBitmap_New() { return new TBitmap(); }

BitmapLoader* BitmapLoader_New(const void* pixels, int32_t width, int32_t height) {
  if (!pixels || width < 0 || height < 0) return nullptr;
  const uint64_t bytes = uint64_t(width) * uint64_t(height) * 4;
  // The 64-bit product makes this test reliable: 0x10000 x 0x10000 pixels need 2^34 bytes and are
  // refused rather than wrapping to 0.
  if (bytes + kBitmapDataOffset > INT32_MAX) return nullptr;
  const auto size = uint32_t(bytes + kBitmapDataOffset);
  auto* block = static_cast<uint8_t*>(KF_ALLOC(size));
  if (!block) return nullptr;
  WriteU32(block + 8, kBitmapDataOffset);
  WriteU32(block + 12, kBitmapHeaderSize);
  // Attach reads the size back from these two fields, so they must be written before a bitmap is
  // created from the block.
  WriteU32(block + 16, uint32_t(width));
  WriteU32(block + 20, uint32_t(height));
  WriteU16(block + 24, 1);
  WriteU16(block + 26, 32);
  WriteU32(block + 28, 0);
  if (bytes) std::memcpy(block + kBitmapDataOffset, pixels, size_t(bytes));
  auto* loader = new BitmapLoader();
  loader->m_block = block;
  loader->m_blockSize = size;
  loader->m_imageCount = 1;
  return loader;
}
