// Video playback: the YUY2 conversion, the null back end's failure path, and a small
// Ogg/Theora file made here played through GStreamer into a surface read back headless.
#include "audio/video/Video.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "graphics/BatchTestSupport.h"
#include "graphics/PixelTransfer.h"
#include "graphics/Surface.h"
#include "library/AsyncRequests.h"
#include "library/CDS_Map.h"
#include "library/DS_Registry.h"
#include "runtime/ArgGet.h"
#include "runtime/MemoryManager.h"
#include "script/Console.h"

#if KF_HAVE_GSTREAMER
#include <gst/gst.h>
#endif

namespace {

std::string& ConsoleText() {
  static std::string s;
  return s;
}

std::vector<std::string>& Events() {
  static std::vector<std::string> e;
  return e;
}

void Fire(int32_t subtype) {
  std::string type = "?";
  RValue k;
  RValue_ConstructString(&k, "type");
  const int32_t map = Async_GetLoadMap();
  const DsMapEntry* e = DsMap_Get(map) ? DsMap_Get(map)->Find(&k) : nullptr;
  RValue_Destroy(&k);
  if (e) type = ArgGetString(&e->m_value, 0);
  Events().push_back(std::to_string(subtype) + ":" + type);
}

std::vector<uint8_t> Convert(std::vector<uint8_t> src, uint32_t width, uint32_t height, uint32_t stride) {
  std::vector<uint8_t> out(static_cast<size_t>(width) * height * 4, 0xCD);
  Video_ConvertYUY2(src.data(), src.size(), width, height, stride, out.data());
  return out;
}

TEST(VideoConvert, PairsGiveTheTableColours) {
  struct Case {
    uint8_t y, u, v;
    uint8_t r, g, b;
  };
  const Case cases[] = {
      {16, 128, 128, 0, 0, 0},      {235, 128, 128, 255, 255, 255}, {81, 90, 240, 255, 0, 0},
      {41, 240, 110, 0, 0, 255},    {145, 54, 34, 0, 255, 1},      {126, 128, 128, 128, 128, 128},
  };
  for (const Case& c : cases) {
    const auto out = Convert({c.y, c.u, c.y, c.v}, 2, 1, 4);
    const std::vector<uint8_t> want = {c.r, c.g, c.b, 255, c.r, c.g, c.b, 255};
    EXPECT_EQ(out, want) << int(c.y) << "," << int(c.u) << "," << int(c.v);
  }
}

TEST(VideoConvert, RowsFollowTheStrideAndAShortSampleStops) {
  // Two rows of one pair each, the source padded to 8 bytes a row; the output has no gaps.
  const auto out = Convert({16, 128, 235, 128, 9, 9, 9, 9, 235, 128, 16, 128}, 2, 2, 8);
  const std::vector<uint8_t> want = {0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255, 255, 0, 0, 0, 255};
  EXPECT_EQ(out, want);
  // The second row lacks its pair: it is left as it was.
  const auto cut = Convert({16, 128, 16, 128, 0, 0, 0, 0, 235, 128}, 2, 2, 8);
  EXPECT_EQ(cut[0], 0);
  EXPECT_EQ(cut[8], 0xCD);
  EXPECT_EQ(cut[15], 0xCD);
}

class VideoTest : public BatchTest {
 protected:
  void SetUp() override {
    BatchTest::SetUp();
    ConsoleText().clear();
    Events().clear();
    Console_SetLogHook([](const char* t) { ConsoleText() += t; });
    Async_SetEventFire(Fire);
    Surface_FreeAllTextures();
    Surface_ResetIds();
    Start();
    Surface_InstallHooks();
  }
  void TearDown() override {
    Video_Reset();
    Video_SetBackendFactory(nullptr);
    VideoGst_SetAudioSink(nullptr);
    Async_FreeAll();
    Async_SetEventFire(nullptr);
    Console_SetLogHook(nullptr);
    Surface_FreeAllTextures();
    BatchTest::TearDown();
  }

  // One frame of the runner: the video update, then the asynchronous pass.
  void Frame() {
    Video_Update();
    ProcessHttpEvents();
  }
  // Runs frames until the condition holds, at most about ten seconds.
  template <class F>
  bool FramesUntil(F done) {
    for (int i = 0; i < 1000; ++i) {
      if (done()) return true;
      Frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
  }
  static int Count(const char* event) {
    int n = 0;
    for (const std::string& e : Events()) n += e == event;
    return n;
  }
  std::vector<double> Draw() {
    double v[3];
    Video_Draw(v);
    return {v[0], v[1], v[2]};
  }
  // The surface's pixel at the centre.
  std::vector<uint8_t> Centre(int32_t surface) {
    const int w = Surface_GetWidth(surface), h = Surface_GetHeight(surface);
    uint8_t* px = Texture_ReadPixelsRect(Surface_GetDeviceTexture(surface), 0, 0, w, h);
    if (!px) return {};
    const uint8_t* p = px + (static_cast<size_t>(h / 2) * w + w / 2) * 4;
    std::vector<uint8_t> c(p, p + 4);
    MemFree(px);
    return c;
  }
};

TEST_F(VideoTest, NullBackEndFreesThePlayerAndRaisesNothing) {
  Video_SetBackendFactory(VideoBackend_CreateNull);
  Video_Open("missing.ogv");
  EXPECT_EQ(ConsoleText(), "Video player being freed\n");
  EXPECT_EQ(Video_State(), -1);
  EXPECT_EQ(Video_GetStatus(), 0);
  EXPECT_EQ(Draw(), (std::vector<double>{-1, -1, -1}));
  EXPECT_EQ(Video_GetDuration(), 0);
  EXPECT_EQ(Video_GetPosition(), 0);
  EXPECT_EQ(Video_GetVolume(), 1);
  EXPECT_FALSE(Video_IsLooping());
  Video_EnableLoop(true);  // no player: nothing to keep it
  EXPECT_FALSE(Video_IsLooping());
  Frame();
  EXPECT_TRUE(Events().empty());
  // The next open makes a new player and fails the same way.
  Video_Open("missing.ogv");
  EXPECT_EQ(ConsoleText(), "Video player being freed\nVideo player being freed\n");
}

#if KF_HAVE_GSTREAMER

constexpr int kFrameW = 64, kFrameH = 48;

// A red Theora file of `frames` frames at 10 per second; empty when a plugin is missing.
std::string MakeClip(const char* name, int frames) {
  if (!VideoBackend_HaveGst()) return {};
  const std::string path = (std::filesystem::temp_directory_path() / name).string();
  const std::string line = "videotestsrc pattern=red num-buffers=" + std::to_string(frames) +
                           " ! video/x-raw,format=I420,width=" + std::to_string(kFrameW) +
                           ",height=" + std::to_string(kFrameH) +
                           ",framerate=10/1 ! theoraenc ! oggmux ! filesink location=\"" + path + "\"";
  GError* error = nullptr;
  GstElement* pipeline = gst_parse_launch(line.c_str(), &error);
  if (error) g_error_free(error);
  if (!pipeline) return {};
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  GstBus* bus = gst_element_get_bus(pipeline);
  GstMessage* msg = gst_bus_timed_pop_filtered(bus, 20 * GST_SECOND,
                                               static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
  const bool ok = msg && GST_MESSAGE_TYPE(msg) == GST_MESSAGE_EOS;
  if (msg) gst_message_unref(msg);
  gst_object_unref(bus);
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);
  return ok ? path : std::string();
}

class VideoGstTest : public VideoTest {
 protected:
  void SetUp() override {
    VideoTest::SetUp();
    VideoGst_SetAudioSink("fakesink");
  }
  // Opens the clip and runs frames until it plays; false (test skipped) without the plugins.
  bool OpenPlaying(const char* name, int frames) {
    const std::string clip = MakeClip(name, frames);
    if (clip.empty()) return false;
    Video_Open(clip.c_str());
    EXPECT_EQ(ConsoleText(), "");
    EXPECT_EQ(Video_GetStatus(), 1);
    EXPECT_TRUE(FramesUntil([] { return Video_GetStatus() == 2; }));
    return true;
  }
};

#define SKIP_WITHOUT_PLUGINS(ok) \
  if (!(ok)) GTEST_SKIP() << "GStreamer cannot make or play an Ogg/Theora clip (plugins missing)"

TEST_F(VideoGstTest, PlaysFramesIntoASurfaceAndEnds) {
  SKIP_WITHOUT_PLUGINS(OpenPlaying("kf_video_red.ogv", 15));
  EXPECT_EQ(Count("70:video_start"), 1);
  uint32_t w = 0, h = 0;
  Video_FrameSize(&w, &h);
  EXPECT_EQ(w, uint32_t(kFrameW));
  EXPECT_EQ(h, uint32_t(kFrameH));
  EXPECT_NEAR(Video_GetDuration(), 1500, 100);
  double status = 0, surface = -1;
  std::vector<uint8_t> centre;
  // Red within the codec's tolerance once a frame has arrived.
  EXPECT_TRUE(FramesUntil([&] {
    const auto r = Draw();
    status = r[0], surface = r[1];
    centre = Centre(static_cast<int32_t>(surface));
    return centre.size() == 4 && centre[0] > 200 && centre[3] == 255;
  }));
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Surface_GetWidth(static_cast<int32_t>(surface)), kFrameW);
  EXPECT_EQ(Surface_GetHeight(static_cast<int32_t>(surface)), kFrameH);
  EXPECT_EQ(Surface_GetFormat(static_cast<int32_t>(surface)), 6);
  ASSERT_EQ(centre.size(), 4u);
  EXPECT_LT(centre[1], 40);
  EXPECT_LT(centre[2], 40);
  // The same surface is drawn into again.
  EXPECT_EQ(Draw()[1], surface);

  // A second file is refused while this one plays.
  Video_Open("other.ogv");
  EXPECT_EQ(ConsoleText(), "Please close video player before attempting to play a new one\n");
  EXPECT_EQ(Video_GetStatus(), 2);

  EXPECT_TRUE(FramesUntil([] { return Video_State() == eVideo_ShutDown; }));
  EXPECT_EQ(Count("70:video_end"), 1);
  EXPECT_EQ(Video_GetStatus(), 0);
  EXPECT_EQ(Draw(), (std::vector<double>{-1, -1, -1}));
  EXPECT_FALSE(Surface_Exists(static_cast<int32_t>(surface)));
}

TEST_F(VideoGstTest, PauseResumeSeekCloseAndReopen) {
  SKIP_WITHOUT_PLUGINS(OpenPlaying("kf_video_long.ogv", 100));
  EXPECT_EQ(Video_GetVolume(), 1);  // no audio stream
  Video_SetVolume(0.25);
  EXPECT_EQ(Video_GetVolume(), 1);
  Video_Pause();
  EXPECT_TRUE(FramesUntil([] { return Video_GetStatus() == 3; }));
  // A paused video is not closed.
  Video_Close();
  Frame();
  EXPECT_EQ(Video_GetStatus(), 3);
  Video_Resume();
  EXPECT_TRUE(FramesUntil([] { return Video_GetStatus() == 2; }));
  EXPECT_EQ(Count("70:video_start"), 2);

  Video_SeekTo(8000);
  EXPECT_EQ(ConsoleText(), "");
  EXPECT_TRUE(FramesUntil([] { return Count("70:video_start") == 3; }));
  EXPECT_TRUE(FramesUntil([] { return Video_GetPosition() >= 8000; }));
  EXPECT_LE(Video_GetPosition(), 10000);

  Video_Close();
  EXPECT_TRUE(FramesUntil([] { return Video_State() == eVideo_ShutDown; }));
  EXPECT_EQ(Count("70:video_end"), 1);

  // The same player plays the next file.
  ConsoleText().clear();
  const std::string clip = MakeClip("kf_video_red.ogv", 15);
  Video_Open(clip.c_str());
  EXPECT_EQ(ConsoleText(), "");
  EXPECT_EQ(Video_GetStatus(), 1);
  EXPECT_TRUE(FramesUntil([] { return Count("70:video_start") == 4; }));
}

TEST_F(VideoGstTest, LoopStartsAgainUntilTurnedOff) {
  SKIP_WITHOUT_PLUGINS(OpenPlaying("kf_video_short.ogv", 3));
  Video_EnableLoop(0.6 > 0.5);
  EXPECT_TRUE(Video_IsLooping());
  EXPECT_TRUE(FramesUntil([] { return Count("70:video_start") >= 3; }));
  EXPECT_EQ(Video_GetStatus(), 2);
  EXPECT_EQ(Count("70:video_end"), 0);
  Video_EnableLoop(0.5 > 0.5);
  EXPECT_FALSE(Video_IsLooping());
  EXPECT_TRUE(FramesUntil([] { return Count("70:video_end") == 1; }));
  EXPECT_EQ(Video_State(), eVideo_ShutDown);
}

TEST_F(VideoGstTest, AFileThatCannotBeOpenedFreesThePlayer) {
  SKIP_WITHOUT_PLUGINS(VideoBackend_HaveGst());
  const std::string path = (std::filesystem::temp_directory_path() / "kf_video_not_a_video.ogv").string();
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("not a video at all", f);
  std::fclose(f);
  Video_Open(path.c_str());
  EXPECT_EQ(ConsoleText(), "Video player being freed\n");
  EXPECT_EQ(Video_State(), -1);
  Video_Open((path + ".missing").c_str());
  EXPECT_EQ(Video_State(), -1);
  Frame();
  EXPECT_TRUE(Events().empty());
}

#endif

}  // namespace
