// Device textures, the texture table and texture drawing through the headless OpenGL
// device: what reaches the screen target, and the vertices the batch receives.
#include "graphics/image/ImageEncodersTestSupport.h"
#include "graphics/texture/GpuTexture.h"
#include "graphics/texture/TextureDraw.h"
#include "graphics/texture/TextureLoadManager.h"
#include "graphics/texture/TextureTable.h"
#include "graphics/vertex/BatchTestSupport.h"

#include <cmath>
#include <cstdint>

namespace TexturePixel_test {

namespace {

// Colours as read back from the target: red is the low byte and alpha the high one, so kRed is
// 0xFF0000FF.
constexpr uint32_t kBlack = 0xFF000000u, kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u, kBlue = 0xFFFF0000u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// Fills a buffer with one colour, low byte first, which puts the bytes in memory as red, green,
// blue, alpha. The cast to size_t comes before the multiplication, so large sizes are not computed
// in int.
Bytes Solid(int w, int h, uint32_t colour) {
  Bytes px(static_cast<size_t>(w) * h * 4);
  for (size_t i = 0; i < px.size(); i += 4)
    for (int c = 0; c < 4; ++c) px[i + c] = static_cast<uint8_t>(colour >> (8 * c));
  return px;
}

class TextureTest : public BatchTest {
 protected:
  void TearDown() override {
    Texture_FreeEverything();
    BatchTest::TearDown();
  }
  // The length is exactly w * h * 4, which makes Texture_AddFromPixels take the bytes as pixels;
  // data of a length that does not fit is decoded as an image file.
  static int Add(int w, int h, uint32_t colour) {
    const Bytes px = Solid(w, h, colour);
    return Texture_AddFromPixels(w, h, px.data(), px.size(), 6);
  }
  // The pending vertices of the batch.
  static std::vector<VertexTextured> Pending() {
    // Peeks without flushing and copies the vertices, so the result stays valid after a later
    // flush. A batch of another vertex kind gives an empty list instead of being read through the
    // wrong type.
    int count = 0, prim = 0, kind = 0;
    const auto* v = static_cast<const VertexTextured*>(VertexBuilder_PeekPending(&count, &prim, &kind));
    return v && kind == kVertexTextured ? std::vector<VertexTextured>(v, v + count) : std::vector<VertexTextured>{};
  }
};

TEST_F(TextureTest, MipLevelsFollowTheLargerSideAndTheLimit) {
  // The larger side, 256, halves eight times down to 1, which makes 9 levels with the base. A
  // limit counts the levels below the base, so 3 gives 4, and 0 means no limit.
  EXPECT_EQ(Texture_MipLevelCount(256, 128, 0), 9);
  EXPECT_EQ(Texture_MipLevelCount(256, 128, 3), 4);
  EXPECT_EQ(Texture_MipLevelCount(1, 1, 0), 1);
  // The largest limit must not overflow when the base level is added to it.
  EXPECT_EQ(Texture_MipLevelCount(256, 128, INT32_MAX), 9);
  const uint8_t block[16] = {10, 20, 30, 40, 11, 21, 31, 41, 12, 22, 32, 42, 13, 23, 33, 44};
  uint8_t out[4];
  Texture_HalveLevel(block, 2, 2, out, 1, 1);
  EXPECT_EQ(out[0], 11);  // (10 + 11 + 12 + 13) / 4 rounded down
  EXPECT_EQ(out[3], 41);
  // The source is now read as 1 wide and 2 high, so just the first two pixels count: (10 + 11) / 2
  // and (40 + 41) / 2 round down to 10 and 40.
  Texture_HalveLevel(block, 1, 2, out, 1, 1);  // a side of 1: two neighbours
  EXPECT_EQ(out[0], 10);
  EXPECT_EQ(out[3], 40);

  Start();
  const Bytes px = Solid(256, 128, kRed);
  DeviceTextureInfo info;
  DeviceTexture* t = DeviceTexture_CreateFromPixels(px.data(), px.size(), 256, 128, &info, 6);
  ASSERT_NE(t, nullptr);
  ASSERT_TRUE(Texture_EnsureDevice(t, true, 1, nullptr, 0, 0));
  EXPECT_EQ(t->mipLevels, 9);
  EXPECT_EQ(t->gpu->levels, 9);
  EXPECT_TRUE(t->mipsGenerated);
  t->mipLimit = 3;
  // The third argument says whether mips are wanted. A change of it or of the limit takes effect
  // at the next call, so the level count goes from 9 to 1 and then to 4.
  ASSERT_TRUE(Texture_EnsureDevice(t, true, 0, nullptr, 0, 0));  // mips no longer wanted
  EXPECT_EQ(t->mipLevels, 1);
  ASSERT_TRUE(Texture_EnsureDevice(t, true, 1, nullptr, 0, 0));
  EXPECT_EQ(t->mipLevels, 4);
  Texture_Release(t);
  // Neither surfaces nor other formats get mips.
  DeviceTexture* surface = DeviceTexture_Create(64, 64, 0, kTextureCreateRenderTarget, 6);
  DeviceTexture* half = DeviceTexture_Create(64, 64, 0, 0, 9);
  ASSERT_TRUE(Texture_EnsureDevice(surface, true, 1, nullptr, 0, 0));
  ASSERT_TRUE(Texture_EnsureDevice(half, true, 1, nullptr, 0, 0));
  EXPECT_EQ(surface->mipLevels, 1);
  EXPECT_EQ(half->mipLevels, 1);
  Texture_Release(surface);
  Texture_Release(half);
}

TEST_F(TextureTest, CopySurfacePadsTheEdgesOnce) {
  DeviceTexture* t = DeviceTexture_Create(32, 32, 0, 0, 6);
  ASSERT_NE(t, nullptr);
  Bytes src(30 * 30 * 4);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 30; ++x) {
      uint8_t* p = &src[(static_cast<size_t>(y) * 30 + x) * 4];
      // Red holds the column and green the row, so a padded pixel shows which source pixel it was
      // copied from.
      p[0] = static_cast<uint8_t>(x), p[1] = static_cast<uint8_t>(y), p[2] = 7, p[3] = 255;
    }
  ASSERT_TRUE(Graphics::CopySurface(t, 30, 30, src.data(), src.size(), 6));
  auto at = [&](int x, int y) { return t->pixels + (static_cast<size_t>(y) * 32 + x) * 4; };
  EXPECT_EQ(at(30, 5)[0], 29);  // column 30 repeats column 29
  EXPECT_EQ(at(30, 5)[1], 5);
  EXPECT_EQ(at(5, 30)[1], 29);  // row 30 repeats row 29
  EXPECT_EQ(at(30, 30)[0], 29);  // the corner
  EXPECT_EQ(at(30, 30)[1], 29);
  // Source alpha is 255 throughout, so an alpha of 0 shows that the padding stopped after one
  // column and one row.
  EXPECT_EQ(at(31, 5)[3], 0);  // untouched
  EXPECT_EQ(at(5, 31)[3], 0);
  // The call claims 30 x 30 RGBA pixels, 3600 bytes, but offers 100.
  EXPECT_FALSE(Graphics::CopySurface(t, 30, 30, src.data(), 100, 6));
  EXPECT_NE(log().find("does not have enough data"), std::string::npos);
  EXPECT_FALSE(Graphics::CopySurface(t, 30, 30, src.data(), src.size(), 9));
  EXPECT_NE(log().find("does not match format"), std::string::npos);
  Texture_Release(t);
}

TEST_F(TextureTest, BlobTexturesDecodeOnFirstUseAndAgainAfterALoss) {
  Start();
  const Bytes qoif = EncodeQOIF(4, 4, Solid(4, 4, kGreen));
  const int index = Texture_AddFromImageData(qoif.data(), qoif.size());
  ASSERT_GE(index, 0);
  TextureEntry* e = Texture_GetEntry(index);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->width, 4);
  EXPECT_EQ(e->texture->gpu, nullptr);  // not resident until used
  ASSERT_TRUE(Texture_DrawSimple(index, 10, 5));
  auto px = Read();
  EXPECT_EQ(CountIn(px, 10, 5, 13, 8, kGreen), 16);
  EXPECT_EQ(At(px, 14, 5), kBlack);
  EXPECT_TRUE(e->texture->flags & kTextureResident);
  // Stands in for a lost device: the device resources go but the entry keeps its image data, so
  // the next draw can decode it again.
  DeviceTexture_ReleaseAllResources();
  EXPECT_EQ(e->texture->gpu, nullptr);
  // Drawn in another place, so the green pixels of the first draw cannot satisfy the count.
  ASSERT_TRUE(Texture_DrawSimple(index, 20, 20));
  px = Read();
  EXPECT_EQ(CountIn(px, 20, 20, 23, 23, kGreen), 16);
}

TEST_F(TextureTest, OversizedImageIsRefusedAndBindsWhite) {
  Start();
  PNGTestImage image;
  image.width = 20000;
  image.height = 10;
  image.colourType = 2;  // RGB
  image.rows.assign(static_cast<size_t>(20000) * 3 * 10, 0);
  const Bytes png = EncodePNG(image);
  DeviceTextureInfo info;
  DeviceTexture* t = Texture_CreateFromImageData(png.data(), png.size(), &info, true);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(info.width, 20000);
  // The size is refused when the device texture is set up, not when the image is read, so info
  // still reports 20000 and the texture object exists without being resident.
  EXPECT_FALSE(Texture_EnsureDeviceResource(t));
  EXPECT_NE(log().find("Attempting to create a texture of size 20000 x 10 in SetupD3DTexture"), std::string::npos);
  EXPECT_FALSE(t->flags & kTextureResident);
  // Drawn through a stage it samples white.
  Texture_SetStage(0, t);
  EXPECT_EQ(Texture_GetStage(0), t);
  // Unbinds the texture before it is released, so the stage is not left pointing at it.
  Texture_SetStage(0, nullptr);
  Texture_Release(t);
}

TEST_F(TextureTest, BindingTheCurrentTargetIsRefused) {
  Start();
  DeviceTexture* surface = DeviceTexture_Create(8, 8, 0, kTextureCreateRenderTarget, 6);
  ASSERT_TRUE(RenderTarget_Push());
  ASSERT_TRUE(RenderTarget_Set(0, surface));
  Texture_BindStage(2, surface, false);
  EXPECT_NE(log().find("Trying to set texture that is also bound as surface - bailing...\n"), std::string::npos);
  EXPECT_EQ(Texture_GetStage(2), nullptr);
  // The batch binds its texture the same way: a draw of the target itself leaves the stage.
  log().clear();
  const float corners[8] = {0, 0, 4, 0, 4, 4, 0, 4};
  const uint32_t white[4] = {kWhite, kWhite, kWhite, kWhite};
  // Emitting the quad queues it; the texture is bound, and refused, when the flush draws the
  // batch.
  Draw_EmitQuadUV(surface, corners, 0, 0, 1, 1, white);
  VertexBuilder_Flush();
  EXPECT_NE(log().find("Trying to set texture that is also bound as surface - bailing...\n"), std::string::npos);
  // Both the texture stage and the render states are checked, since either one could keep the
  // refused surface.
  EXPECT_NE(Texture_GetStage(0), surface);
  EXPECT_NE(RenderStates().GetStageTexture(0), surface);
  RenderTarget_Pop();
  Texture_Release(surface);
}

TEST_F(TextureTest, ASurfaceHeldByAnyTargetLevelIsNotFreed) {
  Start();
  DeviceTexture* lower = DeviceTexture_Create(8, 8, 0, kTextureCreateRenderTarget, 6);
  DeviceTexture* upper = DeviceTexture_Create(8, 8, 0, kTextureCreateRenderTarget, 6);
  // Two levels of targets: lower is set on the first and covered by upper on the second, so it is
  // no longer current when its release is tried.
  ASSERT_TRUE(RenderTarget_Push());
  ASSERT_TRUE(RenderTarget_Set(0, lower));
  ASSERT_TRUE(RenderTarget_Push());
  ASSERT_TRUE(RenderTarget_Set(0, upper));
  const int count = DeviceTexture_Count();
  // Reporting the error may throw, so the call is wrapped and the checks below look at the
  // recorded messages instead.
  try {
    Texture_Release(lower);
  } catch (...) {
  }
  ASSERT_EQ(errors().size(), 1u);
  EXPECT_EQ(errors()[0], "Cannot free this surface - call surface_reset_target before calling surface_free\n");
  EXPECT_EQ(DeviceTexture_Count(), count);
  RenderTarget_Pop();
  EXPECT_EQ(RenderTarget_Get(0), lower);  // still there to draw into
  RenderTarget_Pop();
  Texture_Release(lower);
  Texture_Release(upper);
  EXPECT_EQ(DeviceTexture_Count(), count - 2);
  EXPECT_EQ(errors().size(), 1u);
}

TEST_F(TextureTest, FreedSlotsAreReused) {
  const int a = Add(2, 2, kRed), b = Add(2, 2, kGreen);
  ASSERT_EQ(b, a + 1);
  Texture_Free(a);
  EXPECT_EQ(Texture_GetEntry(a), nullptr);
  // The freed index is handed out again before the table grows, so an index kept past its free may
  // refer to a different texture.
  EXPECT_EQ(Add(4, 4, kBlue), a);
  EXPECT_EQ(Texture_GetEntry(a)->width, 4);
  EXPECT_EQ(Texture_Count(), 2);
}

TEST_F(TextureTest, HandlesAreIndicesOrKnownPageEntriesOnly) {
  const int page = Add(16, 8, kRed);
  TPE tpe{0, 0, 8, 8, 0, 0, 8, 8, 8, 8, static_cast<int16_t>(page)};
  EXPECT_EQ(Texture_HandleToIndex(-1, nullptr), -1);
  EXPECT_EQ(Texture_HandleToIndex(page, nullptr), page);
  EXPECT_EQ(Texture_HandleToIndex(page + 5, nullptr), -1);
  // An address that was never registered is not read.
  EXPECT_EQ(Texture_HandleToIndex(TPE_Handle(&tpe), nullptr), -1);
  EXPECT_EQ(Texture_HandleToIndex(0x7fffdeadbeefLL, nullptr), -1);
  EXPECT_FLOAT_EQ(Texture_GetUsedWidth(0x7fffdeadbeefLL), 1.0f);
  TPE_Register(&tpe);
  const TPE* found = nullptr;
  EXPECT_EQ(Texture_HandleToIndex(TPE_Handle(&tpe), &found), page);
  EXPECT_EQ(found, &tpe);
  EXPECT_FLOAT_EQ(Texture_GetUsedWidth(TPE_Handle(&tpe)), 1.0f);
  TPE records[3] = {};
  TPE_RegisterRange(records, 3);
  EXPECT_TRUE(TPE_IsKnown(&records[2]));
  // Two bytes into the second record: inside the registered range but not at the start of a
  // record, so it is not taken for an entry.
  EXPECT_FALSE(TPE_IsKnown(reinterpret_cast<const TPE*>(reinterpret_cast<const char*>(&records[1]) + 2)));
}

TEST_F(TextureTest, PixelsOfAnotherLengthAreDecodedAsAnImage) {
  const Bytes qoif = EncodeQOIF(3, 5, Solid(3, 5, kBlue));
  // One RGBA pixel would be 4 bytes. The data has another length, so it is decoded, and the
  // image's own size, 3 x 5, replaces the 1 x 1 passed in.
  const int index = Texture_AddFromPixels(1, 1, qoif.data(), qoif.size(), 6);
  ASSERT_GE(index, 0);
  EXPECT_EQ(Texture_GetEntry(index)->width, 3);
  EXPECT_EQ(Texture_GetEntry(index)->height, 5);
  uint8_t alpha[4] = {0, 64, 128, 255};
  const int glyphs = Texture_AddFromAlpha(2, 2, alpha);
  ASSERT_GE(glyphs, 0);
  const uint8_t* p = Texture_GetEntry(glyphs)->texture->pixels;
  // Each alpha byte becomes a white pixel with that alpha; the second pixel starts at byte 4, so
  // its alpha is byte 7.
  EXPECT_EQ(p[4 * 1 + 3], 64);
  EXPECT_EQ(p[4 * 1 + 0], 255);
}

TEST_F(TextureTest, PagesNotLoadedBorrowTheFallbackTexture) {
  Start();
  const int external = Texture_AddFromPageData(nullptr, 0, 0);
  TextureLoadManager::SetLoadOnDemand(false);
  EXPECT_EQ(Texture_Get(external, false, false, false, true), nullptr);  // no fallback: drawing skips it
  EXPECT_TRUE(Texture_EnsureLoaded(external, true, false, false, true));  // counted as pending
  const int fallbackPage = Add(4, 4, kGreen);
  TPE fallback{0, 0, 4, 4, 0, 0, 4, 4, 4, 4, static_cast<int16_t>(fallbackPage)};
  const EmbeddedImage images[] = {{"other", nullptr}, {"the_fallbacktexture", &fallback}};
  EmbeddedImage_SetTable(images, 2);
  // With true the name may match a part of a longer one; with false it does not.
  ASSERT_NE(EmbeddedImage_Find("fallback", true), nullptr);
  EXPECT_STREQ(EmbeddedImage_Find("fallback", true)->name, "the_fallbacktexture");
  EXPECT_EQ(EmbeddedImage_Find("fallback", false), nullptr);
  Texture_FindFallback();
  ASSERT_NE(Texture_GetFallbackImage(), nullptr);
  TextureEntry* e = Texture_Get(external, false, false, false, true);
  ASSERT_NE(e, nullptr);
  EXPECT_TRUE(e->placeholder);
  // The entry borrows the pointer without owning it. The placeholder flag marks this: freeing the
  // entry leaves the texture alone, and Texture_GetDeviceTexture gives null instead of passing it
  // off as the page's own.
  EXPECT_EQ(e->texture, Texture_GetEntry(fallbackPage)->texture);
  EXPECT_EQ(Texture_GetDeviceTexture(external), nullptr);
  Texture_Free(external);  // the borrowed texture stays with its owner
  EXPECT_NE(Texture_GetEntry(fallbackPage)->texture, nullptr);
}

TEST_F(TextureTest, PageEntriesDrawAtTheirCropOffsets) {
  Start();
  // Left half green, right half blue; the entry is the blue half.
  Bytes px(8 * 4 * 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) {
      const uint32_t c = x < 4 ? kGreen : kBlue;
      for (int k = 0; k < 4; ++k) px[(static_cast<size_t>(y) * 8 + x) * 4 + k] = static_cast<uint8_t>(c >> (8 * k));
    }
  const int page = Texture_AddFromPixels(8, 4, px.data(), px.size(), 6);
  // The entry takes 4 x 4 pixels at x 4 of the page and sits at offset 2, 3 in a 10 x 10 frame, so
  // drawing the frame at 20, 10 puts its first pixel at 22, 13.
  TPE tpe{4, 0, 4, 4, 2, 3, 4, 4, 10, 10, static_cast<int16_t>(page)};
  ASSERT_TRUE(TPE_DrawExt(&tpe, 0, 0, 20, 10, 1, 1, 0, 0xFFFFFF, 1));
  auto out = Read();
  EXPECT_EQ(CountIn(out, 22, 13, 25, 16, kBlue), 16);
  EXPECT_EQ(CountIn(out, 20, 10, 21, 17, kBlue), 0);
  Graphics_Clear(kBlack, 1.0f, 1);
  ASSERT_TRUE(TPE_DrawSimple(&tpe, 40, 30));
  Graphics_SetInterpolation(false);  // a stretched atlas part would take in its neighbour
  // The origin cancels the crop offset, so the left edge stays at 10 whatever the scale; 4 columns
  // doubled, by 4 rows, give 32 pixels.
  ASSERT_TRUE(TPE_DrawExt(&tpe, 2, 3, 10, 30, 2, 1, 0, 0xFFFFFF, 1));  // origin at the crop corner, doubled
  out = Read();
  EXPECT_EQ(CountIn(out, 42, 33, 45, 36, kBlue), 16);
  EXPECT_EQ(CountIn(out, 10, 30, 17, 33, kBlue), 32);

  EXPECT_EQ(CountIn(out, 0, 0, kW - 1, kH - 1, kGreen), 0);
  // A zero crop width draws one pixel wide and is written back.
  tpe.cropWidth = 0;
  ASSERT_TRUE(TPE_DrawExt(&tpe, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1));
  EXPECT_EQ(tpe.cropWidth, 1);
  const auto v = Pending();
  ASSERT_EQ(v.size(), 6u);
  // The first two vertices are the ends of the top edge, so their distance is the width drawn.
  EXPECT_FLOAT_EQ(v[1].x - v[0].x, 1.0f);
}

TEST_F(TextureTest, PartsAreClippedToTheCropRectangle) {
  Start();
  const int page = Add(8, 8, kRed);
  TPE tpe{0, 0, 4, 4, 2, 2, 4, 4, 8, 8, static_cast<int16_t>(page)};
  // Wholly inside the cut-away border: true, nothing written.
  ASSERT_TRUE(TPE_DrawPart(&tpe, 0, 0, 2, 2, 10, 10, 1, 1, 0, 0xFFFFFF, 1));
  EXPECT_TRUE(Pending().empty());
  // The whole frame: the stored part lands at its crop offset.
  ASSERT_TRUE(TPE_DrawPart(&tpe, 0, 0, 8, 8, 10, 10, 1, 1, 0, 0xFFFFFF, 1));
  const auto v = Pending();
  ASSERT_EQ(v.size(), 6u);
  // Frame position 10 plus crop offset 2 is 12; the 4 stored pixels end at 16.
  EXPECT_FLOAT_EQ(v[0].x, 12);  // top-left
  EXPECT_FLOAT_EQ(v[0].y, 12);
  EXPECT_FLOAT_EQ(v[4].x, 16);  // bottom-right (other diagonal order)
  EXPECT_FLOAT_EQ(v[4].y, 16);
  EXPECT_FLOAT_EQ(v[2].x, 12);  // bottom-left third
  EXPECT_FLOAT_EQ(v[2].y, 16);
  auto out = Read();
  EXPECT_EQ(CountIn(out, 12, 12, 15, 15, kRed), 16);
  EXPECT_EQ(CountIn(out, 10, 10, 11, 17, kRed), 0);
}

TEST_F(TextureTest, WholeTexturesStretchRotateAndTile) {
  Start();
  const int red = Add(4, 4, kRed);
  ASSERT_TRUE(Texture_DrawStretchedExt(red, 0, 0, 4, 4, 2, 2, 0, 0xFFFFFF, 1));
  auto out = Read();
  EXPECT_EQ(CountIn(out, 4, 4, 11, 11, kRed), 64);
  // Below 0.001 the stretched form does not rotate; the general form turns from 0.0001.
  ASSERT_TRUE(Texture_DrawStretchedExt(red, 0, 0, 0, 0, 1, 1, 0.0005f, 0xFFFFFF, 1));
  auto v = Pending();
  ASSERT_EQ(v.size(), 6u);
  EXPECT_FLOAT_EQ(v[1].y, 0.0f);
  VertexBuilder_Flush();
  ASSERT_TRUE(Texture_DrawGeneral(red, 0, 0, 4, 4, 0, 0, 1, 1, 0.0005f, kWhite, kWhite, kWhite, kWhite, 1));
  v = Pending();
  ASSERT_EQ(v.size(), 6u);
  // The top right corner, 4 to the right of the origin, moves up by 4 * sin(0.0005), about 0.002.
  EXPECT_NEAR(v[1].y, -4 * std::sin(0.0005f), 1e-6);
  VertexBuilder_Flush();
  // A size-0 entry draws 8 x 8.
  const int empty = Texture_AddFromDeviceTexture(DeviceTexture_Create(8, 8, 0, 0, 6), 8, 8);
  Texture_GetEntry(empty)->width = 0;
  ASSERT_TRUE(Texture_DrawStretchedExt(empty, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1));
  v = Pending();
  EXPECT_FLOAT_EQ(v[2].x, 8.0f);
  EXPECT_FLOAT_EQ(v[2].u, 1.0f);
  VertexBuilder_Flush();
  // Tiling both ways covers the area; one tile when neither way is tiled.
  Graphics_Clear(kBlack, 1.0f, 1);
  const int blue = Add(16, 16, kBlue);
  ASSERT_TRUE(Texture_DrawTiled(blue, 0, 0, 5, 7, 1, 1, true, true, 0, 0, kW, kH, 0xFFFFFF, 1));
  out = Read();
  EXPECT_EQ(CountIn(out, 0, 0, kW - 1, kH - 1, kBlue), kW * kH);
  Graphics_Clear(kBlack, 1.0f, 1);
  ASSERT_TRUE(Texture_DrawTiled(blue, 0, 0, 5, 7, 1, 1, false, false, 0, 0, kW, kH, 0xFFFFFF, 1));
  out = Read();
  EXPECT_EQ(CountIn(out, 0, 0, kW - 1, kH - 1, kBlue), 256);
  // Together the two counts show one whole 16 x 16 tile at 5, 7 and no blue anywhere else.
  EXPECT_EQ(CountIn(out, 5, 7, 20, 22, kBlue), 256);
  const int64_t before = VertexBuilder_GetStats().allocations;
  ASSERT_TRUE(Texture_DrawTiled(blue, 0, 0, 70, 7, 1, 1, false, false, 0, 0, kW, kH, 0xFFFFFF, 1));
  EXPECT_EQ(VertexBuilder_GetStats().allocations, before);  // starts past the far edge
  // A 16 pixel tile scaled by 0.01 is 0.16 pixels wide, too small to tile with, and is answered
  // with false.
  EXPECT_FALSE(Texture_DrawTiled(blue, 0, 0, 0, 0, 0.01f, 1, true, true, 0, 0, kW, kH, 0xFFFFFF, 1));
  // Areas no frame could cover, or past any room, draw nothing; a far area still gets its
  // tiles, found without walking there tile by tile.
  struct Area {
    float left, top, width, height;
    // Expected number of tiles. In the far area tiles start at 5 plus multiples of 16, and 1000000
    // is a multiple of 16, so they fall at -11, 5, 21, 37 and 53 from its left edge: five that
    // touch its 64 pixels.
    int64_t tiles;
  } const areas[] = {{0, 0, 2.0e9f, 16, 0}, {0, 0, 1.0e30f, 16, 0}, {1.0e20f, 0, 64, 16, 0},
                     {1.0e6f, 0, 64, 16, 5}};
  for (const Area& a : areas) {
    // Here the growth of the allocation counter stands for the tiles emitted, so nothing has to be
    // read back from the screen.
    const int64_t at = VertexBuilder_GetStats().allocations;
    ASSERT_TRUE(Texture_DrawTiled(blue, 0, 0, 5, 7, 1, 1, true, false, a.left, a.top, a.width, a.height, 0xFFFFFF, 1));
    EXPECT_EQ(VertexBuilder_GetStats().allocations - at, a.tiles) << a.left;
  }
  VertexBuilder_Flush();
}

TEST_F(TextureTest, PageEntriesTileOverTheViewInRuns) {
  Start();
  const int page = Add(2, 2, kGreen);
  TPE tpe{0, 0, 1, 1, 0, 0, 1, 1, 1, 1, static_cast<int16_t>(page)};
  Graphics_UpdateViewBounds(0, 0, kW, kH, 0);
  const int64_t before = VertexBuilder_GetStats().allocations;
  // The 1 x 1 tiles start half a pixel in, so covering the view takes more tiles than it has
  // pixels in either direction. A run is one allocation: 3300 tiles split into 2730 and 570.
  ASSERT_TRUE(TPE_DrawTiled(&tpe, 0, 0, 0.5f, 0.5f, 1, 1, true, true, 0xFFFFFF, 1));
  // 66 x 50 tiles: more than 2730, so two runs.
  EXPECT_EQ(VertexBuilder_GetStats().allocations - before, 2);
  const auto out = Read();
  EXPECT_EQ(CountIn(out, 0, 0, kW - 1, kH - 1, kGreen), kW * kH);
  // A tile far below a pixel and a missing entry are refused with false, while the oversized view
  // further down returns true and draws nothing.
  EXPECT_FALSE(TPE_DrawTiled(&tpe, 0, 0, 0, 0, 0.00001f, 1, true, true, 0xFFFFFF, 1));
  EXPECT_FALSE(TPE_DrawTiled(nullptr, 0, 0, 0, 0, 1, 1, true, true, 0xFFFFFF, 1));
  // A view no frame could cover (a corrupt room size) draws nothing instead of never ending.
  Graphics_UpdateViewBounds(0, 0, 2.0e9f, 2.0e9f, 0);
  const int64_t huge = VertexBuilder_GetStats().allocations;
  ASSERT_TRUE(TPE_DrawTiled(&tpe, 0, 0, 0, 0, 1, 1, true, true, 0xFFFFFF, 1));
  EXPECT_EQ(VertexBuilder_GetStats().allocations, huge);
}

}  // namespace

namespace {

TEST_F(TextureTest, BlockCompressedPagesDraw) {
  Start();
  // One 4 x 4 block each: BC1 all red; BC3 opaque alpha with all blue.
  Bytes bc1 = {0x00, 0xF8, 0x00, 0x00, 0, 0, 0, 0};
  bc1.resize(16, 0);  // one byte per pixel as counted; BC1 reads the first half
  Bytes bc3 = {255, 255, 0, 0, 0, 0, 0, 0, 0x1F, 0x00, 0x00, 0x00, 0, 0, 0, 0};
  // Both blocks are passed as 16 bytes for 16 pixels, the length that makes them count as pixel
  // data and not as an image file.
  const int red = Texture_AddFromPixels(4, 4, bc1.data(), bc1.size(), 1);
  const int blue = Texture_AddFromPixels(4, 4, bc3.data(), bc3.size(), 5);
  ASSERT_GE(red, 0);
  ASSERT_GE(blue, 0);
  ASSERT_TRUE(Texture_DrawSimple(red, 30, 20));
  ASSERT_TRUE(Texture_DrawSimple(blue, 40, 20));
  const auto out = Read();
  EXPECT_EQ(CountIn(out, 30, 20, 33, 23, kRed), 16);
  EXPECT_EQ(CountIn(out, 40, 20, 43, 23, kBlue), 16);
  // Never a render target; formats 7 and 8 have no device format.
  EXPECT_EQ(DeviceTexture_Create(8, 8, 0, kTextureCreateRenderTarget, 1), nullptr);
  EXPECT_EQ(DeviceTexture_Create(8, 8, 0, 0, 7), nullptr);
}

}  // namespace

namespace {

TEST_F(TextureTest, RectanglesOfThePixelCopyReachTheDevice) {
  Start();
  const int index = Add(8, 8, kRed);
  DeviceTexture* t = Texture_GetEntry(index)->texture;
  // With the device running, a texture made from pixels has its device copy at once, so the edit
  // below changes the pixel copy alone.
  ASSERT_NE(t->gpu, nullptr);
  for (int y = 2; y < 4; ++y)
    for (int x = 0; x < 8; ++x) {
      uint8_t* p = t->pixels + (static_cast<size_t>(y) * 8 + x) * 4;
      p[0] = 0, p[1] = 255;  // green in the copy only
    }
  EXPECT_TRUE(Texture_UploadRect(t, -3, 2, 6, 2));  // clipped to x 0..2
  ASSERT_TRUE(Texture_DrawSimple(index, 0, 0));
  const auto out = Read();
  EXPECT_EQ(CountIn(out, 0, 2, 2, 3, kGreen), 6);
  EXPECT_EQ(CountIn(out, 3, 2, 7, 3, kRed), 10);  // outside the rectangle: not uploaded
  // A rectangle wholly outside the texture is no error: it returns true with nothing uploaded,
  // while a null texture returns false.
  EXPECT_TRUE(Texture_UploadRect(t, 9, 9, 4, 4));  // nothing left
  EXPECT_FALSE(Texture_UploadRect(nullptr, 0, 0, 1, 1));
  // A bound surface cannot be freed.
  DeviceTexture* surface = DeviceTexture_Create(8, 8, 0, kTextureCreateRenderTarget, 6);
  ASSERT_TRUE(RenderTarget_Push());
  ASSERT_TRUE(RenderTarget_Set(0, surface));
  try {
    Texture_Release(surface);
  } catch (...) {
  }
  ASSERT_FALSE(errors().empty());
  EXPECT_NE(errors().back().find("Cannot free this surface"), std::string::npos);
  EXPECT_EQ(RenderTarget_Get(0), surface);
  RenderTarget_Pop();
  Texture_Release(surface);
}

}  // namespace

}  // namespace TexturePixel_test
