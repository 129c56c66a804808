/*
 * Checks the built-in image table from the outside: the size, format and address range of its
 * entries, then the answers for indices just past either end.
 */
#include "input/EmbeddedImages.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "graphics/image/ImageDecode.h"

namespace {

TEST(EmbeddedImages, TableHoldsTheImagesOfTheirSizesAndKinds) {
  RegisterEmbeddedImages();
  for (int32_t i = 0; i < kEmbeddedImageCount; ++i) {
    size_t size = 0;
    const uint8_t* data = EmbeddedImage_Data(i, &size);
    ASSERT_NE(data, nullptr) << i;
    EXPECT_TRUE(IsEmbeddedImageData(data)) << i;
    EXPECT_TRUE(IsEmbeddedImageData(data + size - 1)) << i;
    // Entries 0 to 15 are raw pixels: a 16-byte header, then four bytes a pixel. So 64 x 64 gives
    // 16 + 16384 = 16400 bytes, and 256 x 128 gives 16 + 131072 = 131088.
    if (i < 16) {
      RawImageInfo raw{};
      ASSERT_TRUE(ImageBlob_GetRaw(data, size, &raw)) << i;
      EXPECT_EQ(raw.width, i == 15 ? 256 : 64) << i;
      EXPECT_EQ(raw.height, i == 15 ? 128 : 64) << i;
      EXPECT_EQ(size, i == 15 ? 131088u : 16400u) << i;
    } else {
      int w = 0, h = 0;
      ASSERT_EQ(ImageBlob_GetKind(data, size), ImageBlobKind::PNG);
      ASSERT_TRUE(PNG_GetSize(data, size, &w, &h));
      EXPECT_EQ(w, 64);
      EXPECT_EQ(h, 64);
    }
  }
  // The disk is opaque in the middle and clear in the corner.
  size_t size = 0;
  const uint8_t* disk = EmbeddedImage_Data(2, &size) + 16;
  // Row 32, column 32 of a 64-wide image, and + 3 picks the alpha byte: (2048 + 32) * 4 + 3 =
  // 8323.
  EXPECT_EQ(disk[(32 * 64 + 32) * 4 + 3], 255);
  EXPECT_EQ(disk[3], 0);
}

TEST(EmbeddedImages, IndicesOutsideTheTableGiveNothing) {
  size_t size = 0;
  EXPECT_EQ(EmbeddedImage_Data(kEmbeddedImageCount, &size), nullptr);
  EXPECT_EQ(EmbeddedImage_Data(-1, &size), nullptr);
  EXPECT_EQ(GetEmbeddedImageTexture(kEmbeddedImageCount), -1);
  EXPECT_EQ(GetEmbeddedImageTexture(-1), -1);
  std::unique_ptr<uint8_t, decltype(&std::free)> heap(static_cast<uint8_t*>(std::malloc(16)), &std::free);
  EXPECT_FALSE(IsEmbeddedImageData(heap.get()));
}

}  // namespace
