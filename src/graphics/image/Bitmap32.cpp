/*
 * Holds an image as 32-bit words with alpha in the top byte, and builds it from a solid colour, a
 * TBitmap, another image or a part of one. A constructor that cannot finish leaves the object not
 * valid, which callers find through IsValid. Conversion from a TBitmap may then clear the
 * background: key pixels become transparent, take on a neighbour's colour, and optionally soften
 * the alpha around them. The remaining operations work on the finished pixels, either in place or
 * by building a new buffer.
 */
#include "graphics/image/Bitmap32.h"

#include <cstring>

#include "graphics/image/Bitmap.h"
#include "runtime/memory/MemoryManager.h"

namespace {

inline uint32_t Alpha(uint32_t p) { return p >> 24; }
inline uint32_t Colour(uint32_t p) { return p & 0x00FFFFFFu; }
// Putting the word together byte by byte gives the same value on any host byte order and needs no
// alignment of the source row.
inline uint32_t LoadPixel(const uint8_t* b) {
  return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}
inline void StorePixel(uint8_t* b, uint32_t p) {
  b[0] = uint8_t(p);
  b[1] = uint8_t(p >> 8);
  b[2] = uint8_t(p >> 16);
  b[3] = uint8_t(p >> 24);
}

}  // namespace

// The old pixels are released only once the new ones exist, so a failure leaves the object as it
// was. A side of 0 succeeds: the image is valid, with null pixels and a byte size of 0.
bool CBitmap32::Allocate(int32_t width, int32_t height) {
  if (width < 0 || height < 0) return false;
  const int64_t bytes = int64_t(width) * int64_t(height) * 4;
  if (bytes > INT32_MAX) return false;
  uint32_t* pixels = nullptr;
  if (bytes > 0) {
    pixels = static_cast<uint32_t*>(KF_ALLOC(size_t(bytes)));
    if (!pixels) return false;
  }
  MemFree(m_pixels);
  m_pixels = pixels;
  m_width = width;
  m_height = height;
  m_byteSize = int32_t(bytes);
  m_valid = true;
  return true;
}

CBitmap32::CBitmap32(int32_t width, int32_t height, uint32_t colour) {
  if (width <= 0) width = 1;
  if (height <= 0) height = 1;
  if (!Allocate(width, height)) return;
  // 0xBBGGRR is already the R, G, B byte order of the pixels.
  const uint32_t pixel = kAlphaMask | Colour(colour);
  for (int64_t i = 0, n = int64_t(width) * height; i < n; ++i) m_pixels[i] = pixel;
}

CBitmap32::CBitmap32(const TBitmap* bitmap, bool removeBackground, bool smooth) {
  InitFromTBitmap(bitmap, removeBackground, smooth, false);
}

CBitmap32::CBitmap32(const TBitmap* bitmap, bool removeBackground, bool smooth, int conversion) {
  InitFromTBitmap(bitmap, removeBackground, smooth, conversion == 1);
}

CBitmap32::CBitmap32(const CBitmap32& other) {
  if (!other.m_valid || !Allocate(other.m_width, other.m_height)) return;
  // An empty image has null pixels, which must not reach memcpy even for a length of 0.
  if (m_byteSize) std::memcpy(m_pixels, other.m_pixels, size_t(m_byteSize));
}

CBitmap32::CBitmap32(const CBitmap32& source, int32_t x, int32_t y, int32_t width,
                     int32_t height) {
  if (!source.m_valid || x < 0 || y < 0 || width < 0 || height < 0) return;
  // The sums are 64-bit so that a large x or y cannot wrap past the check. In a 32-wide source, x
  // 22 with width 10 just fits, while x 30 is refused.
  if (int64_t(x) + width > source.m_width || int64_t(y) + height > source.m_height) return;
  if (!Allocate(width, height)) return;
  for (int32_t row = 0; row < height; ++row) {
    std::memcpy(m_pixels + int64_t(row) * width,
                source.m_pixels + (int64_t(y) + row) * source.m_width + x, size_t(width) * 4);
  }
}

CBitmap32::~CBitmap32() { MemFree(m_pixels); }

void CBitmap32::InitFromTBitmap(const TBitmap* bitmap, bool removeBackground, bool smooth,
                                bool direct) {
  if (!bitmap) return;
  const int32_t format = bitmap->GetPixelFormat();
  const bool bits24 = format == kBitmapFormat24;
  // The direct form copies whole 4-byte pixels, so it takes 32-bit bitmaps only; the converting
  // form also accepts 24-bit ones. Other formats leave the image not valid.
  if (format != kBitmapFormat32 && !(bits24 && !direct)) return;
  const int32_t w = bitmap->GetWidth(), h = bitmap->GetHeight();
  // Reading needs the rows; a TBitmap without a block has none to read.
  uint8_t* firstRow = nullptr;
  int32_t rowLength = 0;
  // GetScanLine would create a block for a bitmap that has none. Asking only when one exists keeps
  // the const bitmap unchanged, which is what makes the const_cast below acceptable.
  if (bitmap->GetImageBlock()) {
    firstRow = const_cast<TBitmap*>(bitmap)->GetScanLine(0, nullptr, &rowLength);
  }
  // Missing rows matter only when there are pixels to read; a bitmap with a side of 0 still gives
  // a valid empty image.
  if (w < 0 || h < 0 || (w > 0 && h > 0 && !firstRow)) return;
  if (!Allocate(w, h)) return;
  const int bytesPerPixel = bits24 ? 3 : 4;
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* row = firstRow + int64_t(y) * rowLength;
    uint32_t* out = m_pixels + int64_t(y) * w;
    for (int32_t x = 0; x < w; ++x) {
      const uint8_t* p = row + int64_t(x) * bytesPerPixel;
      // Conversion forces alpha to 255 whatever the source holds: bytes 10, 20, 30, 0 become 10,
      // 20, 30, 255.
      out[x] = direct ? LoadPixel(p)
                      : (kAlphaMask | uint32_t(p[0]) | uint32_t(p[1]) << 8 |
                         uint32_t(p[2]) << 16);
    }
  }
  if (removeBackground) RemoveBackground(smooth);
}

void CBitmap32::RemoveBackground(bool smooth) {
  if (m_width == 0 || m_height == 0) return;
  // The background key is the first pixel of the last row, compared without alpha.
  const uint32_t key = Colour(m_pixels[int64_t(m_height - 1) * m_width]);
  for (int64_t i = 0, n = int64_t(m_width) * m_height; i < n; ++i) {
    // The key has its alpha bits stripped, so storing it makes the pixel fully transparent.
    if (Colour(m_pixels[i]) == key) m_pixels[i] = key;
  }
  BleedColours();
  if (smooth) Smooth();
}

// Gives transparent pixels next to the picture a colour from it, so that filtered drawing at the
// edge would not mix in the key colour. Neighbours are tried left, right, above, below. Alpha
// stays 0, so a pixel filled here never serves as a source, and the colour spreads by one pixel
// only.
void CBitmap32::BleedColours() {
  const int32_t w = m_width, h = m_height;
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      uint32_t& p = m_pixels[int64_t(y) * w + x];
      if (Alpha(p) != 0) continue;
      const uint32_t* n = nullptr;
      if (x > 0 && IsOpaque(m_pixels[int64_t(y) * w + x - 1])) {
        n = &m_pixels[int64_t(y) * w + x - 1];
      } else if (x + 1 < w && IsOpaque(m_pixels[int64_t(y) * w + x + 1])) {
        n = &m_pixels[int64_t(y) * w + x + 1];
      } else if (y > 0 && IsOpaque(m_pixels[int64_t(y - 1) * w + x])) {
        n = &m_pixels[int64_t(y - 1) * w + x];
      } else if (y + 1 < h && IsOpaque(m_pixels[int64_t(y + 1) * w + x])) {
        n = &m_pixels[int64_t(y + 1) * w + x];
      }
      if (n) p = Colour(*n);
    }
  }
}

// Each transparent pixel takes 32 from the alpha of its up to eight neighbours, so the loss adds
// up: 255 beside three of them becomes 159. Eight would leave 31, since the last step is skipped
// below 32; a pixel that began at 255 therefore never turns transparent during the scan.
void CBitmap32::Smooth() {
  const int32_t w = m_width, h = m_height;
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      if (Alpha(m_pixels[int64_t(y) * w + x]) != 0) continue;
      for (int32_t ny = y - 1; ny <= y + 1; ++ny) {
        if (ny < 0 || ny >= h) continue;
        for (int32_t nx = x - 1; nx <= x + 1; ++nx) {
          if (nx < 0 || nx >= w) continue;
          uint32_t& q = m_pixels[int64_t(ny) * w + nx];
          if (Alpha(q) >= 32) q -= 32u << 24;
        }
      }
    }
  }
}

CBitmap32::Rect CBitmap32::ComputeOpaqueBBox() const {
  Rect r{0, 0, 0, 0};
  if (!m_valid || m_width == 0 || m_height == 0) return r;
  // The box starts inside out so that the first opaque pixel sets all four sides. If there is none
  // it is returned that way: 3, 2, 0, 0 for a 4 x 3 image.
  int32_t left = m_width - 1, top = m_height - 1, right = 0, bottom = 0;
  for (int32_t y = 0; y < m_height; ++y) {
    for (int32_t x = 0; x < m_width; ++x) {
      if (!IsOpaque(m_pixels[int64_t(y) * m_width + x])) continue;
      if (x < left) left = x;
      if (y < top) top = y;
      if (x > right) right = x;
      if (y > bottom) bottom = y;
    }
  }
  // Right and bottom are the last opaque column and row themselves, not one past them.
  return Rect{float(left), float(top), float(right), float(bottom)};
}

TBitmap* CBitmap32::ToTBitmap() const {
  if (!m_valid) return nullptr;
  auto* bitmap = TBitmap_New();
  // Format and size must be set before GetScanLine, which allocates the block from them.
  bitmap->SetPixelFormat(kBitmapFormat32);
  bitmap->SetWidth(m_width);
  bitmap->SetHeight(m_height);
  int32_t rowLength = 0;
  uint8_t* firstRow = bitmap->GetScanLine(0, nullptr, &rowLength);
  if (!firstRow) {
    delete bitmap;
    return nullptr;
  }
  for (int32_t y = 0; y < m_height; ++y) {
    uint8_t* row = firstRow + int64_t(y) * rowLength;
    for (int32_t x = 0; x < m_width; ++x) {
      StorePixel(row + int64_t(x) * 4, m_pixels[int64_t(y) * m_width + x]);
    }
  }
  bitmap->ReleaseScanLine(firstRow);
  return bitmap;
}

void CBitmap32::SetAlphaFrom(const CBitmap32* source) {
  if (!m_valid || !source || !source->m_valid) return;
  const int32_t w = m_width < source->m_width ? m_width : source->m_width;
  const int32_t h = m_height < source->m_height ? m_height : source->m_height;
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      uint32_t& p = m_pixels[int64_t(y) * m_width + x];
      const uint32_t s = source->m_pixels[int64_t(y) * source->m_width + x];
      // The mask is the source's brightness, not its alpha: 30, 60, 90 gives 60. Alpha is only
      // ever lowered, so white changes nothing.
      const uint32_t grey = ((s & 0xFF) + ((s >> 8) & 0xFF) + ((s >> 16) & 0xFF)) / 3;
      if (grey < Alpha(p)) p = Colour(p) | grey << 24;
    }
  }
}

// Picks the nearest source pixel, rounding down, without blending: going from 3 columns to 6 reads
// 0, 0, 1, 1, 2, 2. A refused size or a failed allocation leaves the image as it was.
void CBitmap32::Resize(int32_t width, int32_t height) {
  if (!m_valid || (width == m_width && height == m_height)) return;
  if (width <= 0 || height <= 0 || m_width == 0 || m_height == 0) return;
  const int64_t bytes = int64_t(width) * int64_t(height) * 4;
  if (bytes > INT32_MAX) return;
  auto* pixels = static_cast<uint32_t*>(KF_ALLOC(size_t(bytes)));
  if (!pixels) return;
  for (int32_t y = 0; y < height; ++y) {
    const int64_t sy = int64_t(y) * m_height / height;
    for (int32_t x = 0; x < width; ++x) {
      const int64_t sx = int64_t(x) * m_width / width;
      pixels[int64_t(y) * width + x] = m_pixels[sy * m_width + sx];
    }
  }
  // The loop above still reads the old pixels, so they are freed only here.
  MemFree(m_pixels);
  m_pixels = pixels;
  m_width = width;
  m_height = height;
  m_byteSize = int32_t(bytes);
}
