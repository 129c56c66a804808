/*
 * Checks the bitmap block and the 32-bit image through their public methods, comparing whole byte
 * sequences where it can. Most pictures start as literal R, G, B, A bytes that pass through a
 * loader into a TBitmap and from there into a CBitmap32. The helpers flatten either kind into a
 * byte vector, so one expected value can be held against both. Ownership, refused sizes and
 * background removal have cases of their own, with expected numbers small enough to work out by
 * hand.
 */
#include "graphics/image/Bitmap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "graphics/image/Bitmap32.h"
#include "graphics/image/ImageDecode.h"
#include "graphics/image/ImageDecodeTestSupport.h"

namespace {

using Pixels = std::vector<uint8_t>;

// The loader is destroyed on return; the bitmap stays usable because it owns a copy of the block.
std::unique_ptr<TBitmap> FromLoader(const Pixels& rgba, int w, int h) {
  std::unique_ptr<BitmapLoader> loader(BitmapLoader_New(rgba.data(), w, h));
  if (!loader) return nullptr;
  return std::unique_ptr<TBitmap>(loader->CreateBitmap(0));
}

// One range covers the whole picture because rows follow each other without padding. An empty
// result means that no rows were handed out.
Pixels Rows(TBitmap& b) {
  int32_t rowLength = 0;
  uint8_t* first = b.GetScanLine(0, nullptr, &rowLength);
  if (!first) return {};
  return Pixels(first, first + size_t(rowLength) * size_t(b.GetHeight()));
}

// Shows the words as they lie in memory, so the R, G, B, A order expected below holds on a
// little-endian host.
Pixels Bytes32(const CBitmap32& b) {
  int32_t size = 0;
  const auto* p = reinterpret_cast<const uint8_t*>(b.GetBits(&size));
  return p ? Pixels(p, p + size) : Pixels{};
}

TEST(TBitmap, RowLengthFollowsTheFormat) {
  struct Case {
    // Widths that do not fill whole bytes show the rounding: 10 / 8 is 1 and 7 / 2 is 3. From
    // format 4 on, the 3 pixels take 2, 2, 3 and 4 bytes each.
    int32_t format, width, rowLength;
  } cases[] = {{1, 10, 1}, {2, 7, 3}, {3, 5, 5}, {4, 3, 6}, {5, 3, 6}, {6, 3, 9}, {7, 3, 12}};
  for (const Case& c : cases) {
    TBitmap b;
    b.SetPixelFormat(c.format);
    b.SetWidth(c.width);
    EXPECT_EQ(b.GetRowLength(), c.rowLength) << c.format;
    // The count starts at -1 and each of the two setters adds one.
    EXPECT_EQ(b.GetChangeCount(), 1);
  }
  std::unique_ptr<TBitmap> fresh(TBitmap_New());
  EXPECT_EQ(fresh->GetPixelFormat(), 7);
  EXPECT_EQ(fresh->GetWidth(), 0);
  EXPECT_EQ(fresh->GetChangeCount(), -1);
  EXPECT_EQ(fresh->GetExtra(), nullptr);
}

TEST(TBitmap, FirstScanLineMakesTheBlockAndLaterSizesNeverOutgrowIt) {
  TBitmap b;
  b.SetPixelFormat(7);
  b.SetWidth(3);
  b.SetHeight(2);
  uint8_t* row1 = nullptr;
  int32_t rowLength = 0;
  uint8_t* first = b.GetScanLine(1, &row1, &rowLength);
  ASSERT_NE(first, nullptr);
  // Two rows of 12 bytes after the 52-byte header.
  EXPECT_EQ(b.GetBlockSize(), 76u);
  EXPECT_EQ(rowLength, 12);
  EXPECT_EQ(row1, first + 12);
  EXPECT_EQ(first, static_cast<const uint8_t*>(b.GetImageBlock()) + 52);
  // The setters do not resize the block: rows that no longer fit are not handed out.
  b.SetHeight(50);
  // Fifty rows would need 52 + 600 bytes, and the block has 76.
  EXPECT_EQ(b.GetScanLine(0, nullptr, nullptr), nullptr);
  b.SetHeight(2);
  // The refusal did not touch the block: with the old height back, the same rows return.
  EXPECT_EQ(b.GetScanLine(0, nullptr, nullptr), first);
  int32_t before = b.GetChangeCount();
  b.FreeImage();
  EXPECT_EQ(b.GetImageBlock(), nullptr);
  EXPECT_EQ(b.GetChangeCount(), before + 1);
  // The block is gone by now, so this reaches the allocating path, where the negative row length
  // of -16 is refused.
  b.SetWidth(-4);
  EXPECT_EQ(b.GetScanLine(0, nullptr, nullptr), nullptr);
}

TEST(TBitmap, AssignCopiesTheBlockOrOnlyTheSize) {
  TBitmap empty;
  empty.SetWidth(5);
  empty.SetHeight(6);
  TBitmap b;
  b.SetWidth(1);
  b.SetHeight(1);
  // Gives the target a block, so the assignment below has one to drop.
  b.GetScanLine(0, nullptr, nullptr);
  b.Assign(&empty);
  EXPECT_EQ(b.GetImageBlock(), nullptr);
  EXPECT_EQ(b.GetWidth(), 5);
  EXPECT_EQ(b.GetHeight(), 6);

  Pixels px = {1, 2, 3, 4, 5, 6, 7, 8};
  auto src = FromLoader(px, 2, 1);
  ASSERT_TRUE(src);
  TBitmap copy;
  // Starts from another format to show that the copied header replaces it.
  copy.SetPixelFormat(3);
  copy.Assign(src.get());
  EXPECT_EQ(copy.GetPixelFormat(), 7);
  EXPECT_EQ(copy.GetWidth(), 2);
  EXPECT_NE(copy.GetImageBlock(), src->GetImageBlock());
  EXPECT_EQ(Rows(copy), px);
  copy.Assign(&copy);  // self-assignment keeps the pixels
  EXPECT_EQ(Rows(copy), px);
}

TEST(BitmapLoader, HandsOutOneBitmapOverACopy) {
  Pixels px(3 * 2 * 4);
  // The values run from 0 to 207 without a repeat, so any byte out of place would show.
  for (size_t i = 0; i < px.size(); ++i) px[i] = uint8_t(i * 9);
  std::unique_ptr<BitmapLoader> loader(BitmapLoader_New(px.data(), 3, 2));
  ASSERT_TRUE(loader);
  EXPECT_FALSE(loader->IsMultiImage());
  EXPECT_EQ(loader->GetImageCount(), 1);
  // With a single image, 0 is the only index accepted.
  EXPECT_EQ(loader->CreateBitmap(1), nullptr);
  EXPECT_EQ(loader->CreateBitmap(-1), nullptr);
  std::unique_ptr<TBitmap> a(loader->CreateBitmap(0));
  std::unique_ptr<TBitmap> b(loader->CreateBitmap(0));
  ASSERT_TRUE(a && b);
  EXPECT_NE(a->GetImageBlock(), b->GetImageBlock());
  EXPECT_EQ(a->GetPixelFormat(), 7);
  EXPECT_EQ(a->GetWidth(), 3);
  EXPECT_EQ(a->GetHeight(), 2);
  EXPECT_EQ(Rows(*a), px);
  loader.reset();  // the bitmaps own their copies
  EXPECT_EQ(Rows(*b), px);
  // The size is refused before any pixel is read, so the short vector does no harm.
  EXPECT_EQ(BitmapLoader_New(px.data(), 0x10000, 0x10000), nullptr);
}

TEST(CBitmap32, SolidColourHasTheSameByteOrderAsDecodedImages) {
  // Red sits in the low byte of a 0xBBGGRR colour, and so comes first in memory.
  CBitmap32 red(2, 2, 0x0000FF);
  ASSERT_TRUE(red.IsValid());
  EXPECT_EQ(Bytes32(red), Pixels({255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255}));
  // A red pixel decoded from an image, through a TBitmap, ends up as the same bytes.
  auto fromImage = FromLoader({255, 0, 0, 255}, 1, 1);
  CBitmap32 converted(fromImage.get(), false, false);
  CBitmap32 direct(fromImage.get(), false, false, 1);
  EXPECT_EQ(Bytes32(converted), Pixels({255, 0, 0, 255}));
  EXPECT_EQ(Bytes32(direct), Pixels({255, 0, 0, 255}));
  std::unique_ptr<TBitmap> back(red.ToTBitmap());
  ASSERT_TRUE(back);
  EXPECT_EQ(Rows(*back), Bytes32(red));

  // Both sides are raised to 1, and the colour's low byte 0x56 comes out first.
  CBitmap32 tiny(0, -3, 0x123456);
  EXPECT_EQ(tiny.GetWidth(), 1);
  EXPECT_EQ(tiny.GetHeight(), 1);
  EXPECT_EQ(Bytes32(tiny), Pixels({0x56, 0x34, 0x12, 255}));
}

TEST(CBitmap32, ConversionDropsAlphaAndTheDirectFormKeepsIt) {
  Pixels px = {10, 20, 30, 0, 40, 50, 60, 128};
  auto b = FromLoader(px, 2, 1);
  // Smooth is passed as true here and in the direct form, but does nothing without background
  // removal.
  CBitmap32 converted(b.get(), false, true);
  EXPECT_EQ(Bytes32(converted), Pixels({10, 20, 30, 255, 40, 50, 60, 255}));
  CBitmap32 direct(b.get(), false, true, 1);
  EXPECT_EQ(Bytes32(direct), px);

  TBitmap rgb;  // 24-bit rows: converted, refused by the direct form
  rgb.SetPixelFormat(6);
  rgb.SetWidth(2);
  rgb.SetHeight(1);
  uint8_t* row = rgb.GetScanLine(0, nullptr, nullptr);
  const uint8_t samples[6] = {1, 2, 3, 4, 5, 6};
  std::memcpy(row, samples, 6);
  CBitmap32 fromRGB(&rgb, false, false);
  EXPECT_EQ(Bytes32(fromRGB), Pixels({1, 2, 3, 255, 4, 5, 6, 255}));
  // Three bytes per pixel hold no alpha to keep, so the direct form leaves the image not valid.
  EXPECT_FALSE(CBitmap32(&rgb, false, false, 1).IsValid());

  TBitmap grey;
  grey.SetPixelFormat(3);
  grey.SetWidth(2);
  grey.SetHeight(2);
  // Creates the block, so the refusal that follows comes from the 8-bit format and not from
  // missing rows.
  grey.GetScanLine(0, nullptr, nullptr);
  EXPECT_FALSE(CBitmap32(&grey, false, false).IsValid());
  EXPECT_FALSE(CBitmap32(static_cast<TBitmap*>(nullptr), false, false).IsValid());
}

// Follows one 3 x 3 picture through removal with and without smoothing. Pixel (x, y) starts at
// byte (y * 3 + x) * 4, so offset 4 is (1,0), 24 is (0,2) and 28 is (1,2).
TEST(CBitmap32, BackgroundRemovalBleedsAndSmooths) {
  // Columns red | key | blue; the key is the bottom row's first pixel, itself key-coloured.
  const uint8_t R[4] = {255, 0, 0, 255}, K[4] = {0, 255, 0, 255}, B[4] = {0, 0, 255, 255};
  auto build = [&](std::initializer_list<const uint8_t*> cells) {
    Pixels p;
    for (const uint8_t* c : cells) p.insert(p.end(), c, c + 4);
    return p;
  };
  Pixels px = build({R, K, B, R, K, B, K, K, B});
  auto b = FromLoader(px, 3, 3);
  CBitmap32 bled(b.get(), true, false);
  Pixels got = Bytes32(bled);
  // (1,0) takes its left neighbour, red, with alpha 0; (0,2) takes the one above it.
  EXPECT_EQ(Pixels(got.begin() + 4, got.begin() + 8), Pixels({255, 0, 0, 0}));
  EXPECT_EQ(Pixels(got.begin() + 24, got.begin() + 28), Pixels({255, 0, 0, 0}));
  // An opaque pixel that is not key-coloured keeps both its colour and its alpha.
  EXPECT_EQ(Pixels(got.begin() + 8, got.begin() + 12), Pixels({0, 0, 255, 255}));
  // (1,2): left is transparent (changed earlier), right is blue.
  EXPECT_EQ(Pixels(got.begin() + 28, got.begin() + 32), Pixels({0, 0, 255, 0}));

  CBitmap32 smoothed(b.get(), true, true);
  // Transparent: (1,0), (1,1), (0,2), (1,2). (0,0) sees two of them, (0,1) four.
  Pixels sm = Bytes32(smoothed);
  // 255 - 64 leaves 191, and the four neighbours of the next line leave 127.
  EXPECT_EQ(sm[0 * 4 + 3], 255 - 2 * 32);
  EXPECT_EQ(sm[3 * 4 + 3], 255 - 4 * 32);
  EXPECT_EQ(sm[4 * 4 + 3], 0);
  // The direct form without background removal ignores smooth.
  CBitmap32 plain(b.get(), false, true, 1);
  EXPECT_EQ(Bytes32(plain), px);
}

// Looks at the right-hand column, where the number of transparent neighbours goes 2, 3, 2 from top
// to bottom. The middle pixel loses 3 * 32 and ends at 159.
TEST(CBitmap32, SmoothingLeaves159NextToThreeTransparentPixels) {
  // Key green (bottom-left). Transparent: (1,0), (1,1), (0,2), (1,2).
  const uint8_t G[4] = {0, 255, 0, 255}, R[4] = {255, 0, 0, 255};
  Pixels p;
  const uint8_t* cells[] = {R, G, R, R, G, R, G, G, R};
  for (const uint8_t* c : cells) p.insert(p.end(), c, c + 4);
  auto b = FromLoader(p, 3, 3);
  Pixels got = Bytes32(CBitmap32(b.get(), true, true));
  struct Case {
    int x, y, alpha;
  } cases[] = {
      {2, 1, 159},  // three transparent neighbours
      {2, 0, 191},  // two
      {2, 2, 191},  // two: (1,1) and (1,2)
      {0, 1, 127},  // four
      {1, 1, 0},    // transparent pixels stay 0
  };
  for (const Case& c : cases) {
    // Alpha is the fourth byte of a pixel: (2,1) is pixel 5, so byte 23.
    EXPECT_EQ(got[size_t(c.y * 3 + c.x) * 4 + 3], c.alpha) << c.x << "," << c.y;
  }
  // Without smoothing alpha stays 255.
  EXPECT_EQ(Bytes32(CBitmap32(b.get(), true, false))[5 * 4 + 3], 255);
}

TEST(CBitmap32, SubImagesCopiesAndBoxes) {
  CBitmap32 big(32, 32, 0xFFFFFF);
  EXPECT_FALSE(CBitmap32(big, 30, 0, 10, 10).IsValid());
  EXPECT_FALSE(CBitmap32(big, -1, 0, 2, 2).IsValid());
  // 22 + 10 is exactly 32, the largest part that still fits from there.
  CBitmap32 part(big, 22, 22, 10, 10);
  ASSERT_TRUE(part.IsValid());
  EXPECT_EQ(part.GetWidth(), 10);
  CBitmap32 copy(part);
  EXPECT_EQ(Bytes32(copy), Bytes32(part));
  CBitmap32 invalid(static_cast<TBitmap*>(nullptr), false, false);
  // An image that is not valid passes that state on to its copies and parts instead of failing in
  // some other way.
  EXPECT_FALSE(CBitmap32(invalid).IsValid());
  EXPECT_FALSE(CBitmap32(invalid, 0, 0, 1, 1).IsValid());
  EXPECT_EQ(invalid.ToTBitmap(), nullptr);

  Pixels p(4 * 3 * 4, 0);
  // Alpha 1 is enough to count as opaque, since the test is for anything above 0.
  p[(1 * 4 + 2) * 4 + 3] = 1;  // (2,1)
  p[(2 * 4 + 1) * 4 + 3] = 9;  // (1,2)
  auto b = FromLoader(p, 4, 3);
  // The direct form is needed here: conversion would set alpha to 255 everywhere and the box would
  // cover the whole picture.
  CBitmap32 sparse(b.get(), false, false, 1);
  CBitmap32::Rect r = sparse.ComputeOpaqueBBox();
  EXPECT_EQ(r.left, 1);
  EXPECT_EQ(r.top, 1);
  EXPECT_EQ(r.right, 2);
  EXPECT_EQ(r.bottom, 2);
  auto clear = FromLoader(Pixels(4 * 3 * 4, 0), 4, 3);
  // With nothing opaque the box keeps its inside-out start values, width - 1 and height - 1
  // against 0 and 0.
  CBitmap32::Rect none = CBitmap32(clear.get(), false, false, 1).ComputeOpaqueBBox();
  EXPECT_EQ(none.left, 3);
  EXPECT_EQ(none.top, 2);
  EXPECT_EQ(none.right, 0);
  EXPECT_EQ(none.bottom, 0);
  // An image that is not valid gives all zeros instead, which sets it apart from the fully
  // transparent one above.
  CBitmap32::Rect zero = invalid.ComputeOpaqueBBox();
  EXPECT_EQ(zero.left + zero.top + zero.right + zero.bottom, 0);
}

TEST(CBitmap32, ResizeAndAlphaFrom) {
  auto b = FromLoader({1, 1, 1, 255, 2, 2, 2, 255, 3, 3, 3, 255}, 3, 1);
  CBitmap32 up(b.get(), false, false, 1);
  up.Resize(6, 1);
  EXPECT_EQ(Bytes32(up), Pixels({1, 1, 1, 255, 1, 1, 1, 255, 2, 2, 2, 255, 2, 2, 2, 255, 3, 3,
                                 3, 255, 3, 3, 3, 255}));
  CBitmap32 down(b.get(), false, false, 1);
  // Columns 0 and 1 read from 0 * 3 / 2 = 0 and 1 * 3 / 2 = 1, so the third pixel is dropped and
  // nothing is blended.
  down.Resize(2, 1);
  EXPECT_EQ(Bytes32(down), Pixels({1, 1, 1, 255, 2, 2, 2, 255}));
  down.Resize(0, 5);  // refused
  EXPECT_EQ(down.GetWidth(), 2);

  auto m = FromLoader({30, 60, 90, 255, 255, 255, 255, 255}, 2, 1);
  CBitmap32 mask(m.get(), false, false, 1);
  // Larger than the 2 x 1 mask in both directions, so only the first two pixels of the top row can
  // change.
  CBitmap32 target(3, 2, 0x112233);
  target.SetAlphaFrom(&mask);
  Pixels t = Bytes32(target);
  EXPECT_EQ(t[3], 60);        // (30 + 60 + 90) / 3
  EXPECT_EQ(t[7], 255);       // white keeps full alpha
  EXPECT_EQ(t[11], 255);      // outside the mask: unchanged
  EXPECT_EQ(t[0], 0x33);      // colour unchanged
  // A null source is accepted and changes nothing; the call only has to return.
  target.SetAlphaFrom(nullptr);
}

}  // namespace
