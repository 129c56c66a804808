#pragma once
// CPU-side pictures held as a device-independent bitmap block in memory.
#include <cstdint>

// Pixel format codes of a TBitmap.
enum : int32_t {
  kBitmapFormat1 = 1,
  kBitmapFormat4 = 2,
  kBitmapFormat8 = 3,
  kBitmapFormat15 = 4,
  kBitmapFormat16 = 5,
  kBitmapFormat24 = 6,
  kBitmapFormat32 = 7,  // R, G, B, A bytes
};

// Layout of an image block: a BMP file without its two signature bytes.
constexpr uint32_t kBitmapDataOffset = 52;
constexpr uint32_t kBitmapHeaderSize = 40;

class IBitmap {
 public:
  virtual ~IBitmap() = default;
  virtual void SetWidth(int32_t width) = 0;
  virtual int32_t GetWidth() const = 0;
  virtual void SetHeight(int32_t height) = 0;
  virtual int32_t GetHeight() const = 0;
  virtual void SetPixelFormat(int32_t format) = 0;
  virtual int32_t GetPixelFormat() const = 0;
  // Creates the block on first use. Returns the first row (null when the block cannot
  // hold the rows); the given row and the row length go to the outputs that are given.
  virtual uint8_t* GetScanLine(int32_t row, uint8_t** rowOut, int32_t* rowLengthOut) = 0;
  virtual void ReleaseScanLine(uint8_t* firstRow) = 0;
  virtual void Assign(const IBitmap* other) = 0;
  virtual void FreeImage() = 0;
  virtual void* GetExtra() = 0;
  // Takes ownership of a memory-manager image block; returns the row length.
  virtual int32_t Attach(void* block, uint32_t blockSize) = 0;
};

class TBitmap final : public IBitmap {
 public:
  TBitmap() = default;
  ~TBitmap() override;
  TBitmap(const TBitmap&) = delete;
  TBitmap& operator=(const TBitmap&) = delete;

  void SetWidth(int32_t width) override;
  int32_t GetWidth() const override { return m_width; }
  void SetHeight(int32_t height) override;
  int32_t GetHeight() const override { return m_height; }
  void SetPixelFormat(int32_t format) override;
  int32_t GetPixelFormat() const override { return m_format; }
  uint8_t* GetScanLine(int32_t row, uint8_t** rowOut, int32_t* rowLengthOut) override;
  void ReleaseScanLine(uint8_t*) override {}
  void Assign(const IBitmap* other) override;
  void FreeImage() override;
  void* GetExtra() override { return m_extra; }
  int32_t Attach(void* block, uint32_t blockSize) override;

  const void* GetImageBlock() const { return m_block; }
  uint32_t GetBlockSize() const { return m_blockSize; }
  int32_t GetRowLength() const { return m_rowLength; }
  int32_t GetChangeCount() const { return m_changes; }

 private:
  void UpdateRowLength();
  bool RowsFit() const;

  uint8_t* m_block = nullptr;
  void* m_extra = nullptr;
  uint8_t* m_firstRow = nullptr;
  uint32_t m_blockSize = 0;
  int32_t m_format = kBitmapFormat32;
  int32_t m_width = 0;
  int32_t m_height = 0;
  int32_t m_rowLength = 0;
  int32_t m_changes = -1;
};

class IBitmapLoader {
 public:
  virtual ~IBitmapLoader() = default;
  virtual bool IsMultiImage() const = 0;
  virtual int32_t GetImageCount() const = 0;
  virtual TBitmap* CreateBitmap(int32_t index) = 0;
};

class BitmapLoader final : public IBitmapLoader {
 public:
  BitmapLoader() = default;
  ~BitmapLoader() override;
  BitmapLoader(const BitmapLoader&) = delete;
  BitmapLoader& operator=(const BitmapLoader&) = delete;

  bool IsMultiImage() const override { return false; }
  int32_t GetImageCount() const override { return m_imageCount; }
  TBitmap* CreateBitmap(int32_t index) override;

 private:
  friend BitmapLoader* BitmapLoader_New(const void* pixels, int32_t width, int32_t height);
  uint8_t* m_block = nullptr;
  uint32_t m_blockSize = 0;
  int32_t m_imageCount = 0;
};

TBitmap* TBitmap_New();
// A loader over a copy of width x height pixels of 4 bytes; null when they cannot be held.
BitmapLoader* BitmapLoader_New(const void* pixels, int32_t width, int32_t height);
