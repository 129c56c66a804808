#pragma once
// The runner's in-memory 32-bit image. Pixels are stored as R, G, B, A bytes (the decoded
// image order, a little-endian word 0xAABBGGRR), the same for every way a bitmap is made,
// so that textures made from any of them show the same colours.
#include <cstdint>

class TBitmap;

class CBitmap32 {
 public:
  struct Rect {
    float left, top, right, bottom;
  };

  // Solid: colour 0xBBGGRR, opaque; a side of 0 or less becomes 1.
  CBitmap32(int32_t width, int32_t height, uint32_t colour);
  // From a 24- or 32-bit TBitmap: opaque pixels, alpha dropped.
  CBitmap32(const TBitmap* bitmap, bool removeBackground, bool smooth);
  // conversion 1: a 32-bit TBitmap's pixels as they are (alpha kept); else as above.
  CBitmap32(const TBitmap* bitmap, bool removeBackground, bool smooth, int conversion);
  CBitmap32(const CBitmap32& other);
  CBitmap32(const CBitmap32& source, int32_t x, int32_t y, int32_t width, int32_t height);
  CBitmap32& operator=(const CBitmap32&) = delete;
  virtual ~CBitmap32();

  bool IsValid() const { return m_valid; }
  int32_t GetWidth() const { return m_width; }
  int32_t GetHeight() const { return m_height; }
  uint32_t* GetBits(int32_t* byteSize) const {
    if (byteSize) *byteSize = m_byteSize;
    return m_pixels;
  }

  Rect ComputeOpaqueBBox() const;
  // A new 32-bit TBitmap (the caller deletes it), or null when not valid.
  TBitmap* ToTBitmap() const;
  void SetAlphaFrom(const CBitmap32* source);
  void Resize(int32_t width, int32_t height);

  static constexpr uint32_t kAlphaMask = 0xFF000000u;
  static bool IsOpaque(uint32_t pixel) { return pixel > 0x00FFFFFFu; }

 private:
  bool Allocate(int32_t width, int32_t height);
  void InitFromTBitmap(const TBitmap* bitmap, bool removeBackground, bool smooth, bool direct);
  void RemoveBackground(bool smooth);
  void BleedColours();
  void Smooth();

  bool m_valid = false;
  int32_t m_width = 0;
  int32_t m_height = 0;
  int32_t m_byteSize = 0;
  uint32_t* m_pixels = nullptr;
};
