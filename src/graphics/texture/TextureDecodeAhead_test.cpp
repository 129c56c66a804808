// Texture pages decoded ahead on job-manager workers: the upload takes the worker's pixels,
// which are those a decode at upload gives, also after a flush; a failed decode leaves the
// upload to decode and report as before; a texture released while its worker runs leaves
// nothing behind. Threaded: run under TSan too.
#include "graphics/image/ImageEncodersTestSupport.h"
#include "graphics/texture/TextureDraw.h"
#include "graphics/texture/TextureLoadManager.h"
#include "graphics/texture/TextureTable.h"
#include "graphics/vertex/BatchTestSupport.h"
#include "runtime/JobManager.h"

#include <chrono>
#include <thread>

namespace TextureDecodeAhead_test {

namespace {

// An RGBA PNG whose every pixel differs, alpha included.
Bytes Pattern(int w, int h) {
  PNGTestImage image;
  image.width = w;
  image.height = h;
  image.colourType = 6;  // RGBA
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (uint8_t c : {uint8_t(x * 7 + y), uint8_t(y * 13), uint8_t(x ^ y), uint8_t(255 - x)}) image.rows.push_back(c);
  return EncodePNG(image);
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class TextureDecodeAheadThreaded : public BatchTest {
 protected:
  void SetUp() override {
    BatchTest::SetUp();
    jobs_.Init(2);
    jobs_.StartThreads();
    g_pJobManager = &jobs_;
    TextureLoadManager::Init();
  }
  void TearDown() override {
    for (int i = 0; i < 20000 && Texture_DecodeAheadsRunning() > 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    Texture_FreeEverything();
    g_pJobManager = nullptr;
    jobs_.StopThreads();
    BatchTest::TearDown();
  }
  // Waits for the worker (a bound only against a hang).
  static DecodeAheadState Settled(const DeviceTexture* t) {
    for (int i = 0; i < 20000 && Texture_GetDecodeAhead(t) == DecodeAheadState::Running; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return Texture_GetDecodeAhead(t);
  }
  // The screen after the page is drawn at the top left.
  std::vector<uint8_t> Drawn(int index) {
    Start();
    EXPECT_TRUE(Texture_DrawSimple(index, 0, 0));
    return Read();
  }
  JobManager jobs_;
};

}  // namespace

TEST_F(TextureDecodeAheadThreaded, TheUploadTakesTheWorkersPixelsWhichAreThoseOfADecode) {
  const Bytes png = Pattern(40, 24);
  const int plain = Texture_AddFromImageData(png.data(), png.size());
  const int ahead = Texture_AddFromImageData(png.data(), png.size());
  ASSERT_GE(plain, 0);
  ASSERT_GE(ahead, 0);
  DeviceTexture* t = Texture_GetEntry(ahead)->texture;
  Texture_DecodeAhead(t);
  ASSERT_EQ(Settled(t), DecodeAheadState::Ready);
  EXPECT_EQ(t->gpu, nullptr) << "decoded, not uploaded";
  const std::vector<uint8_t> want = Drawn(plain);
  Graphics_Shutdown();
  EXPECT_EQ(Drawn(ahead), want);
  EXPECT_EQ(Texture_GetDecodeAhead(t), DecodeAheadState::None) << "taken by the upload";
  EXPECT_EQ(Count(log(), "PNG error"), 0u);
}

// The level's prefetch flushes every page first: pixels decoded ahead outlive the flush and
// make the page ready.
TEST_F(TextureDecodeAheadThreaded, PixelsDecodedAheadOutliveAFlush) {
  Start();
  const Bytes png = Pattern(16, 16);
  const int index = Texture_AddFromImageData(png.data(), png.size());
  DeviceTexture* t = Texture_GetEntry(index)->texture;
  ASSERT_TRUE(Texture_EnsureDeviceResource(t));
  Texture_DecodeAhead(t);
  Texture_DecodeAhead(t);  // asked again: one worker
  ASSERT_EQ(Settled(t), DecodeAheadState::Ready);
  Texture_UnbindAll(false);
  EXPECT_FALSE(t->flags & kTextureResident);
  EXPECT_TRUE(Texture_IsDecodedAhead(t));
  Texture_Prefetch(t);
  EXPECT_TRUE(t->flags & kTextureResident);
  EXPECT_FALSE(Texture_IsDecodedAhead(t));
}

// A page whose decode fails, or that is not a PNG, uploads and reports as it did without.
TEST_F(TextureDecodeAheadThreaded, AFailedDecodeLeavesTheUploadToReportAsBefore) {
  Bytes broken = Pattern(32, 32);
  broken.resize(broken.size() - 40);  // the image data cut short, the header whole
  struct Case {
    const char* what;
    Bytes blob;
    DecodeAheadState after;
  };
  const std::vector<Case> cases = {
      {"a PNG cut short", broken, DecodeAheadState::Failed},
      {"not a PNG", EncodeQOIF(4, 4, Bytes(64, 200)), DecodeAheadState::None},
  };
  for (const Case& c : cases) {
    std::string reports[2];
    for (int ahead = 0; ahead < 2; ++ahead) {
      log().clear();
      const int index = Texture_AddFromImageData(c.blob.data(), c.blob.size());
      ASSERT_GE(index, 0) << c.what;
      DeviceTexture* t = Texture_GetEntry(index)->texture;
      if (ahead) {
        Texture_DecodeAhead(t);
        EXPECT_EQ(Settled(t), c.after) << c.what;
        EXPECT_FALSE(Texture_IsDecodedAhead(t)) << c.what;
      }
      Start();
      Texture_EnsureDeviceResource(t);
      reports[ahead] = log();
      Graphics_Shutdown();
      Texture_Free(index);
    }
    EXPECT_EQ(reports[1], reports[0]) << c.what;
  }
}

// Released at once, the worker still runs on its own copy of the blob; its pixels are dropped.
TEST_F(TextureDecodeAheadThreaded, ATextureReleasedWhileItsWorkerRunsLeavesNothing) {
  const Bytes png = Pattern(256, 128);
  for (int i = 0; i < 8; ++i) {
    DeviceTextureInfo info;
    DeviceTexture* t = Texture_CreateFromImageData(png.data(), png.size(), &info, true);
    ASSERT_NE(t, nullptr);
    Texture_DecodeAhead(t);
    Texture_Release(t);
  }
  for (int i = 0; i < 20000 && Texture_DecodeAheadsRunning() > 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(Texture_DecodeAheadsRunning(), 0);  // every worker has reported: nothing is left for the sanitizers
}

}  // namespace TextureDecodeAhead_test
