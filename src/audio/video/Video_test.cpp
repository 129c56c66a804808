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

#include "graphics/vertex/BatchTestSupport.h"
#include "graphics/surface/PixelTransfer.h"
#include "graphics/surface/Surface.h"
#include "library/AsyncRequests.h"
#include "library/ds/CDS_Map.h"
#include "library/ds/DS_Registry.h"
#include "runtime/ArgGet.h"
#include "runtime/memory/MemoryManager.h"
#include "runtime/values/ValueTestSupport.h"
#include "script/Console.h"
#include "script/FunctionTable.h"
#include "graphics/texture/TextureTable.h"

#if KF_HAVE_GSTREAMER
#include <gst/gst.h>
#include <unistd.h>
#endif

namespace {

// A function-local static, because the log hook is a plain function pointer and its lambda can
// capture nothing; SetUp empties it for each test.
std::string& ConsoleText() {
  static std::string s;
  return s;
}

std::vector<std::string>& Events() {
  static std::vector<std::string> e;
  return e;
}

// Notes an event as "subtype:type", for example "70:video_start". The type is looked up in the
// load map while the event is being fired; "?" stays in its place when the map or its "type" key
// is missing.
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

// The output is filled with 0xCD first, so a byte the conversion never wrote can be told from a
// converted one.
std::vector<uint8_t> Convert(std::vector<uint8_t> src, uint32_t width, uint32_t height, uint32_t stride) {
  std::vector<uint8_t> out(static_cast<size_t>(width) * height * 4, 0xCD);
  Video_ConvertYUY2(src.data(), src.size(), width, height, stride, out.data());
  return out;
}

// Exact comparison, with no tolerance: the green case even expects its blue of 1.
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
    // One pair is the four bytes y, u, y, v. Both pixels share u and v, so with equal y they must
    // come out the same; the stride of 4 is two pixels at two bytes each.
    const auto out = Convert({c.y, c.u, c.y, c.v}, 2, 1, 4);
    const std::vector<uint8_t> want = {c.r, c.g, c.b, 255, c.r, c.g, c.b, 255};
    EXPECT_EQ(out, want) << int(c.y) << "," << int(c.u) << "," << int(c.v);
  }
}

TEST(VideoConvert, RowsFollowTheStrideAndAShortSampleStops) {
  // Two rows of one pair each, the source padded to 8 bytes a row; the output has no gaps.
  const auto out = Convert({16, 128, 235, 128, 9, 9, 9, 9, 235, 128, 16, 128}, 2, 2, 8);
  // Row 0 has luma 16 then 235, so black then white; row 1 starts at source byte 8 and is the
  // reverse. A 9 from the padding would show up as a wrong colour.
  const std::vector<uint8_t> want = {0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255, 255, 0, 0, 0, 255};
  EXPECT_EQ(out, want);
  // The second row lacks its pair: it is left as it was.
  const auto cut = Convert({16, 128, 16, 128, 0, 0, 0, 0, 235, 128}, 2, 2, 8);
  // The source has 10 bytes: row 1 starts at byte 8 and needs four, but only two are there. Its
  // output starts at 2 pixels * 4 = byte 8, and bytes 8 to 15 must still hold the fill.
  EXPECT_EQ(cut[0], 0);
  EXPECT_EQ(cut[8], 0xCD);
  EXPECT_EQ(cut[15], 0xCD);
}

// Base for all the player tests: captures console text and asynchronous events, and gives each
// test a fresh set of surfaces. The player is global, so every test must leave it reset.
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
  // The player is reset first, while the hooks and surfaces it may use are still there. The
  // factory, audio sink and hooks are global too and are cleared so that nothing reaches the next
  // test.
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
    // 1000 rounds of 10 ms. The condition is tested before each frame, so one that already holds
    // runs no frame at all.
    for (int i = 0; i < 1000; ++i) {
      if (done()) return true;
      Frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Tested once more, as the last frame may have brought the condition about.
    return done();
  }
  static int Count(const char* event) {
    int n = 0;
    for (const std::string& e : Events()) n += e == event;
    return n;
  }
  // The three values are the status (0 when drawn, -1 with no video), the surface id and a third
  // that stays -1 in these tests.
  std::vector<double> Draw() {
    double v[3];
    Video_Draw(v);
    return {v[0], v[1], v[2]};
  }
  // The surface's pixel at the centre.
  std::vector<uint8_t> Centre(int32_t surface) {
    // For an 8x4 surface the centre is row 2, column 4, at byte (2 * 8 + 4) * 4 = 80. The pixels
    // belong to the caller, so the four bytes are copied out before MemFree. A failed read gives
    // an empty vector, which matches no expected colour.
    const int w = Surface_GetWidth(surface), h = Surface_GetHeight(surface);
    uint8_t* px = Texture_ReadPixelsRect(Surface_GetDeviceTexture(surface), 0, 0, w, h);
    if (!px) return {};
    const uint8_t* p = px + (static_cast<size_t>(h / 2) * w + w / 2) * 4;
    std::vector<uint8_t> c(p, p + 4);
    MemFree(px);
    return c;
  }
};

// A failed open frees the player at once, inside Video_Open. State -1 means there is no player,
// and each query then has a fixed answer: 0 for times and status, 1 for volume, false for looping.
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

// A pipeline driven by the test: its events are delivered by hand, its calls recorded.
struct FakePipeline {
  // A negative result makes the matching call fail; the fake tests for a value below 0 in Open and
  // passes startResult through as it is.
  int32_t openResult = 0;
  int32_t startResult = 0;
  // Times are in units of 100 ns: 20000000 is reported to scripts as 2000 ms. The frame is 8 by 4,
  // and the last field holds the capability bits, of which 2 is needed for seeking.
  VideoOpenInfo info{20000000, 8, 4, 16, 1 | 2 | 4};
  bool volumeService = true;
  float volume = 1.0f;
  // open lasts from a successful Open to Release. closing lasts from Close to the next Pump, which
  // reports the close.
  bool open = false, closing = false;
  std::vector<std::string> calls;
};
// Global because the player owns the back end it gets from the factory, leaving the test no
// pointer to it.
FakePipeline g_fake;

// Holds no state of its own; everything lives in g_fake, so a test can change results and read
// calls at any moment.
class FakeBackend final : public VideoBackend {
 public:
  int32_t Open(const char* path, VideoOpenInfo* info) override {
    g_fake.calls.push_back(std::string("open ") + path);
    // The call is already recorded, but info stays unwritten and the pipeline stays shut, as for a
    // file that cannot be opened.
    if (g_fake.openResult < 0) return g_fake.openResult;
    *info = g_fake.info;
    g_fake.open = true;
    return 0;
  }
  int32_t Start(const int64_t* position) override {
    // A null position means carry on from the present place and is recorded as a bare "start"; a
    // seek or a loop gives a position, recorded as "start 0" or the like.
    g_fake.calls.push_back(position ? "start " + std::to_string(*position) : "start");
    return g_fake.startResult;
  }
  int32_t Pause() override {
    // Success only says the request was taken. The paused state comes with the Paused event, which
    // the test has to send itself.
    g_fake.calls.push_back("pause");
    return 0;
  }
  void Close() override {
    g_fake.calls.push_back("close");
    // Closing takes two steps, as the Closed event is not raised here but by a later Pump. That
    // lets a test see the Closing state between two frames.
    g_fake.closing = true;
  }
  void Release() override { g_fake.open = false; }
  bool HasPipeline() const override { return g_fake.open; }
  bool Position(int64_t* time) override {
    *time = 12345678;
    return g_fake.open;
  }
  bool SetVolume(float v) override {
    // Refuses without touching the volume, so the test can see that a request was kept by the
    // player and tried again.
    if (!g_fake.volumeService) return false;
    g_fake.volume = v;
    return true;
  }
  bool GetVolume(float* v) override {
    *v = g_fake.volume;
    return g_fake.volumeService;
  }
  void Pump() override {
    if (!g_fake.closing) return;
    // Cleared before the event is raised, so one Close gives exactly one Closed event.
    g_fake.closing = false;
    Video_OnEvent(eVideoEvent_Closed, 0, 0);
  }
};

class VideoFakeTest : public VideoTest {
 protected:
  void SetUp() override {
    VideoTest::SetUp();
    // A new pipeline for each test: results, volume and recorded calls go back to their defaults
    // before the factory can hand out a back end.
    g_fake = FakePipeline{};
    Video_SetBackendFactory([]() -> std::unique_ptr<VideoBackend> { return std::make_unique<FakeBackend>(); });
  }
  // Opened and playing; the start event delivered.
  void Playing() {
    Video_Open("clip.ogv");
    // Status 1 is starting; the Started event makes it 2, playing. The frame then runs the
    // asynchronous pass that hands "video_start" to Fire.
    ASSERT_EQ(Video_GetStatus(), 1);
    Video_OnEvent(eVideoEvent_Started, 0, 0);
    Frame();
  }
  // A frame of one YUY2 colour pair at the fake's size.
  static void Sample(uint8_t y, uint8_t u, uint8_t v) {
    std::vector<uint8_t> frame;
    // One pair covers two pixels, so an 8x4 frame takes 16 pairs, 64 bytes, at a stride of 16 with
    // no padding. The size is read from g_fake.info, so changing that changes the next sample.
    for (uint32_t i = 0; i < g_fake.info.width * g_fake.info.height / 2; ++i) frame.insert(frame.end(), {y, u, y, v});
    Video_OnSample(frame.data(), frame.size(), g_fake.info.width, g_fake.info.height, g_fake.info.width * 2);
  }
  static std::string Calls() {
    std::string all;
    for (const std::string& c : g_fake.calls) all += c + ";";
    return all;
  }
};

TEST_F(VideoFakeTest, StatesEventsAndQueriesThroughALifetime) {
  Playing();
  EXPECT_EQ(Calls(), "open clip.ogv;start;");
  EXPECT_EQ(Video_GetStatus(), 2);
  EXPECT_EQ(Events(), (std::vector<std::string>{"70:video_start"}));
  EXPECT_EQ(Video_GetDuration(), 2000);
  // The fake's 12345678 units are 1234.5678 ms; the fraction is dropped.
  EXPECT_EQ(Video_GetPosition(), 1234);
  Video_OnEvent(eVideoEvent_Paused, 0, 0);
  EXPECT_EQ(Video_GetStatus(), 3);
  Video_Close();  // paused: nothing happens
  Frame();
  EXPECT_EQ(Video_State(), eVideo_Paused);
  Video_OnEvent(eVideoEvent_Stopped, 0, 0);
  EXPECT_EQ(Video_GetStatus(), 0);
  // Started is reported again on an open video, so a second "video_start" is expected below.
  Video_OnEvent(eVideoEvent_Started, 0, 0);
  // The end without loop: ended, closing, closed, shut down with "video_end".
  Video_OnEvent(eVideoEvent_EndOfPresentation, 0, 0);
  EXPECT_EQ(Video_State(), eVideo_Ended);
  // The first frame asks the back end to close. The Closed event only comes with the Pump of the
  // second frame, and "video_end" must wait for it.
  Frame();
  EXPECT_EQ(Video_State(), eVideo_Closing);
  EXPECT_EQ(Count("70:video_end"), 0);
  Frame();
  EXPECT_EQ(Video_State(), eVideo_ShutDown);
  EXPECT_EQ(Events(), (std::vector<std::string>{"70:video_start", "70:video_start", "70:video_end"}));
  EXPECT_EQ(Video_GetPosition(), 0);
}

TEST_F(VideoFakeTest, ErrorsEndTheVideoAndTheNextOpenReusesThePlayer) {
  // The third round sends Started with a failure status. All rounds use the same player, so each
  // one must end shut down or the next open would be refused.
  for (int32_t type : {int32_t(eVideoEvent_Error), int32_t(eVideoEvent_SinkInvalidated), int32_t(eVideoEvent_Started)}) {
    Events().clear();
    Playing();
    Video_SetVolume(0.5);
    // An event with a failure status is an error whatever its type.
    Video_OnEvent(type, type == eVideoEvent_Started ? kVideoFail : 0, 0);
    EXPECT_EQ(Video_State(), eVideo_Ended) << type;
    // Two frames: one to close, one to receive Closed and shut down.
    Frame();
    Frame();
    EXPECT_EQ(Video_State(), eVideo_ShutDown) << type;
    EXPECT_EQ(Count("70:video_end"), 1) << type;
    // Empty console text means the player was kept: freeing it would have printed a line.
    EXPECT_EQ(ConsoleText(), "") << type;
    // Volume is 1.0 again for the next file.
    g_fake.volume = 0;
    Video_Open("next.ogv");
    EXPECT_EQ(Video_GetStatus(), 1) << type;
    Frame();
    EXPECT_EQ(g_fake.volume, 1.0f) << type;
    Video_Close();  // starting, not playing: stays open
    EXPECT_EQ(Video_State(), eVideo_Starting);
    Video_OnEvent(eVideoEvent_Started, 0, 0);
    Video_Close();
    Frame();
    Frame();
    EXPECT_EQ(Video_State(), eVideo_ShutDown);
  }
}

TEST_F(VideoFakeTest, LoopSeekAndVolume) {
  Playing();
  Video_EnableLoop(true);
  // With looping on, the end event itself restarts the pipeline at position 0. No frame is needed,
  // and the state never becomes Ended.
  Video_OnEvent(eVideoEvent_EndOfPresentation, 0, 0);
  EXPECT_EQ(Video_State(), eVideo_Playing);
  EXPECT_EQ(Calls(), "open clip.ogv;start;start 0;");
  Video_SeekTo(1500);
  // 1500 ms * 10000 units per ms = 15000000.
  EXPECT_EQ(g_fake.calls.back(), "start 15000000");
  // The seek goes through Start, so a failing Start is a failing seek; the message carries its
  // status in hexadecimal.
  g_fake.startResult = kVideoFail;
  Video_SeekTo(10);
  EXPECT_EQ(ConsoleText(), "Error seeking video 0x80004005\n");
  // The new mask replaces the 1 | 2 | 4 from the open and lacks bit 2. Start would still fail
  // here, so the different message shows that the capability is checked first.
  Video_OnEvent(eVideoEvent_Capabilities, 0, 1 | 4);
  ConsoleText().clear();
  Video_SeekTo(10);
  EXPECT_EQ(ConsoleText(), "Error seeking video (No capability)\n");

  Video_SetVolume(0.25);
  EXPECT_EQ(g_fake.volume, 0.25f);
  EXPECT_EQ(Video_GetVolume(), 0.25);
  // Without the volume service the request waits for a later frame.
  g_fake.volumeService = false;
  Video_SetVolume(0.75);
  // The answer is 1 while the volume cannot be read, neither the 0.25 in force nor the 0.75 asked
  // for.
  EXPECT_EQ(Video_GetVolume(), 1);
  g_fake.volumeService = true;
  Frame();
  EXPECT_EQ(g_fake.volume, 0.75f);
}

// First Open fails, then Open succeeds and Start fails. Both must free the player before
// Video_Open returns and raise no event.
TEST_F(VideoFakeTest, AFailedOpenOrStartFreesThePlayer) {
  g_fake.openResult = kVideoFail;
  Video_Open("a.ogv");
  g_fake.openResult = 0;
  g_fake.startResult = kVideoFail;
  Video_Open("b.ogv");
  EXPECT_EQ(ConsoleText(), "Video player being freed\nVideo player being freed\n");
  EXPECT_EQ(Video_State(), -1);
  Frame();
  EXPECT_TRUE(Events().empty());
}

TEST_F(VideoFakeTest, DrawCopiesTheLatestFrameIntoItsSurface) {
  Playing();
  // Before any frame: the buffer's zero bytes.
  auto r = Draw();
  EXPECT_EQ(r[0], 0);
  EXPECT_EQ(r[2], -1);
  const int32_t first = static_cast<int32_t>(r[1]);
  EXPECT_EQ(Surface_GetWidth(first), 8);
  EXPECT_EQ(Surface_GetHeight(first), 4);
  EXPECT_EQ(Surface_GetFormat(first), 6);
  // Alpha 0 marks a buffer that has received no frame; a converted frame has alpha 255.
  EXPECT_EQ(Centre(first), (std::vector<uint8_t>{0, 0, 0, 0}));
  Sample(81, 90, 240);
  EXPECT_EQ(Draw()[1], first);
  EXPECT_EQ(Centre(first), (std::vector<uint8_t>{255, 0, 0, 255}));
  // A new frame size makes a new surface; the depth setting is left as it was.
  Texture_SetSurfaceDepth(true);
  g_fake.info.width = 6;
  g_fake.info.height = 2;
  Sample(41, 240, 110);
  const int32_t second = static_cast<int32_t>(Draw()[1]);
  EXPECT_TRUE(Texture_GetSurfaceDepth());
  Texture_SetSurfaceDepth(false);
  EXPECT_FALSE(Surface_Exists(first));
  EXPECT_EQ(Surface_GetWidth(second), 6);
  EXPECT_EQ(Centre(second), (std::vector<uint8_t>{0, 0, 255, 255}));
  // A surface the script freed is made again.
  Surface_Free(second, false);
  // No new sample was sent, so the blue expected below comes from the frame the player kept.
  const int32_t third = static_cast<int32_t>(Draw()[1]);
  EXPECT_TRUE(Surface_Exists(third));
  EXPECT_EQ(Surface_GetWidth(third), 6);
  EXPECT_EQ(Centre(third), (std::vector<uint8_t>{0, 0, 255, 255}));
  // Once shut down the surface goes.
  Video_Close();
  Frame();
  Frame();
  EXPECT_EQ(Draw(), (std::vector<double>{-1, -1, -1}));
  EXPECT_FALSE(Surface_Exists(third));
}

TEST_F(VideoFakeTest, BuiltinsReadTheirArguments) {
  Builtins_Register_Video();
  // Calls a built-in through the function table, as a script would. The result is -99 if it is not
  // a real, which also covers a name that is not registered.
  auto call = [](const char* name, std::vector<RValue> args) {
    RValue result;
    RValue_SetUndefined(&result);
    const int32_t index = Function_FindBuiltin(name);
    EXPECT_GE(index, 0) << name;
    if (index >= 0) Function_Entry(index)->function(result, nullptr, nullptr, int(args.size()), args.data());
    const double v = RValue_GetKind(&result) == VALUE_REAL ? result.m_real : -99;
    RValue_Destroy(&result);
    return v;
  };
  RValue name;
  RValue_ConstructString(&name, "clip.ogv");
  EXPECT_EQ(call("video_open", {name}), 0);
  RValue_Destroy(&name);
  EXPECT_EQ(call("video_get_status", {}), 1);
  // 0.6 turns looping on and 0.5 turns it off: the limit itself counts as false.
  EXPECT_EQ(call("video_enable_loop", {valuetest::Real(0.6)}), 0);
  EXPECT_EQ(call("video_is_looping", {}), 1);
  call("video_enable_loop", {valuetest::Real(0.5)});
  EXPECT_EQ(call("video_is_looping", {}), 0);
  EXPECT_EQ(call("video_get_format", {}), 0);
  EXPECT_EQ(call("video_get_duration", {}), 2000);
  call("video_set_volume", {valuetest::Real(0.5)});
  EXPECT_EQ(call("video_get_volume", {}), 0.5);
  call("video_seek_to", {valuetest::Real(3)});
  call("video_pause", {});
  call("video_resume", {});
  // The seek to 3 ms becomes 30000 units, and resume is a start without a position. Volume and
  // loop changes are not recorded by the fake.
  EXPECT_EQ(Calls(), "open clip.ogv;start;start 30000;pause;start;");
  RValue drawn;
  RValue_SetUndefined(&drawn);
  // Called directly, since the helper above reduces a result to one number and this one is an
  // array, which must be destroyed here.
  Function_Entry(Function_FindBuiltin("video_draw"))->function(drawn, nullptr, nullptr, 0, nullptr);
  EXPECT_EQ(RValue_GetKind(&drawn), VALUE_ARRAY);
  RValue_Destroy(&drawn);
}

#if KF_HAVE_GSTREAMER

constexpr int kFrameW = 64, kFrameH = 48;

std::vector<std::string>& TempFiles() {
  static std::vector<std::string> files;
  return files;
}

std::string TempPath(const char* name) {
  // The path is listed before the file exists, so TearDown also removes a clip that was only
  // partly written. Removing a file that was never made just fails.
  TempFiles().push_back((std::filesystem::temp_directory_path() / (std::to_string(getpid()) + "_" + name)).string());
  return TempFiles().back();
}

// A red Theora file of `frames` frames at 10 per second, with a Vorbis tone when asked;
// empty when a plugin is missing.
std::string MakeClip(const char* name, int frames, bool withAudio = false) {
  if (!VideoBackend_HaveGst()) return {};
  // Named per process: test processes may run side by side.
  const std::string path = TempPath(name);
  // The muxer is named so that both branches can link to it with "mux.". num-buffers makes the
  // sources finite; without it the end of stream would never come.
  std::string line = "oggmux name=mux ! filesink location=\"" + path + "\" videotestsrc pattern=red num-buffers=" +
                     std::to_string(frames) + " ! video/x-raw,format=I420,width=" + std::to_string(kFrameW) +
                     ",height=" + std::to_string(kFrameH) + ",framerate=10/1 ! theoraenc ! mux.";
  // Four buffers of 1102 samples at 44100 Hz last about 0.1 s, one video frame at 10 per second,
  // so sound and picture end together.
  if (withAudio)
    line += " audiotestsrc num-buffers=" + std::to_string(frames * 4) +
            " samplesperbuffer=1102 ! audio/x-raw,rate=44100 ! audioconvert ! vorbisenc ! mux.";
  GError* error = nullptr;
  GstElement* pipeline = gst_parse_launch(line.c_str(), &error);
  // The parser can set an error and still return a pipeline, so the two are handled separately.
  if (error) g_error_free(error);
  if (!pipeline) return {};
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  GstBus* bus = gst_element_get_bus(pipeline);
  // Waits for the end of the stream, when the file is complete. After 20 seconds without a message
  // msg is null, and the clip counts as not made.
  GstMessage* msg = gst_bus_timed_pop_filtered(bus, 20 * GST_SECOND,
                                               static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
  const bool ok = msg && GST_MESSAGE_TYPE(msg) == GST_MESSAGE_EOS;
  if (msg) gst_message_unref(msg);
  gst_object_unref(bus);
  // GStreamer requires an element to be in the NULL state before its last reference goes; this
  // also closes the output file.
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);
  return ok ? path : std::string();
}

class VideoGstTest : public VideoTest {
 protected:
  void SetUp() override {
    VideoTest::SetUp();
    // fakesink throws the sound away, so the tests need no audio device.
    VideoGst_SetAudioSink("fakesink");
  }
  void TearDown() override {
    // The base goes first: it resets the player, which may still have the clip open, before the
    // files are deleted.
    VideoTest::TearDown();
    for (const std::string& f : TempFiles()) std::remove(f.c_str());
    TempFiles().clear();
  }
  // Opens the clip and runs frames until it plays; false (test skipped) without the plugins.
  bool OpenPlaying(const char* name, int frames, bool withAudio = false) {
    const std::string clip = MakeClip(name, frames, withAudio);
    if (clip.empty()) return false;
    Video_Open(clip.c_str());
    EXPECT_EQ(ConsoleText(), "");
    EXPECT_EQ(Video_GetStatus(), 1);
    // The real pipeline starts asynchronously, so the status is 1 right after the open and becomes
    // 2 some frames later.
    EXPECT_TRUE(FramesUntil([] { return Video_GetStatus() == 2; }));
    return true;
  }
};

// A macro because GTEST_SKIP returns from the function it stands in, which has to be the test
// body.
#define SKIP_WITHOUT_PLUGINS(ok) \
  if (!(ok)) GTEST_SKIP() << "GStreamer cannot make or play an Ogg/Theora clip (plugins missing)"

TEST_F(VideoGstTest, PlaysFramesIntoASurfaceAndEnds) {
  SKIP_WITHOUT_PLUGINS(OpenPlaying("kf_video_red.ogv", 15));
  EXPECT_EQ(Count("70:video_start"), 1);
  uint32_t w = 0, h = 0;
  Video_FrameSize(&w, &h);
  EXPECT_EQ(w, uint32_t(kFrameW));
  EXPECT_EQ(h, uint32_t(kFrameH));
  // 15 frames at 10 per second are 1500 ms.
  EXPECT_NEAR(Video_GetDuration(), 1500, 100);
  double status = 0, surface = -1;
  std::vector<uint8_t> centre;
  // Red within the codec's tolerance once a frame has arrived.
  EXPECT_TRUE(FramesUntil([&] {
    const auto r = Draw();
    status = r[0], surface = r[1];
    centre = Centre(static_cast<int32_t>(surface));
    // The alpha test rules out the zero bytes drawn before the first frame arrives.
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
  // 100 frames last 10 seconds, leaving room for the pause and for a seek to 8000 ms before the
  // clip ends by itself.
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
  // Counts add up through the test: the open gives the first "video_start", the resume the second,
  // the seek the third and the reopen the fourth.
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

TEST_F(VideoGstTest, VolumeOfTheAudioStream) {
  SKIP_WITHOUT_PLUGINS(OpenPlaying("kf_video_tone.ogv", 30, true));
  EXPECT_EQ(Video_GetVolume(), 1);
  Video_SetVolume(0.25);
  EXPECT_EQ(Video_GetVolume(), 0.25);
  Video_Close();
  EXPECT_TRUE(FramesUntil([] { return Video_State() == eVideo_ShutDown; }));
  EXPECT_EQ(Video_GetVolume(), 1);
}

TEST_F(VideoGstTest, LoopStartsAgainUntilTurnedOff) {
  SKIP_WITHOUT_PLUGINS(OpenPlaying("kf_video_short.ogv", 3));
  Video_EnableLoop(0.6 > 0.5);
  EXPECT_TRUE(Video_IsLooping());
  // The clip lasts 0.3 s. Three starts are the first one and two loops, and none of the loops may
  // raise "video_end".
  EXPECT_TRUE(FramesUntil([] { return Count("70:video_start") >= 3; }));
  EXPECT_EQ(Video_GetStatus(), 2);
  EXPECT_EQ(Count("70:video_end"), 0);
  Video_EnableLoop(0.5 > 0.5);
  EXPECT_FALSE(Video_IsLooping());
  // Turning the loop off does not stop the video; the current pass plays to its end and then
  // closes once.
  EXPECT_TRUE(FramesUntil([] { return Count("70:video_end") == 1; }));
  EXPECT_EQ(Video_State(), eVideo_ShutDown);
}

TEST_F(VideoGstTest, AFileThatCannotBeOpenedFreesThePlayer) {
  SKIP_WITHOUT_PLUGINS(VideoBackend_HaveGst());
  const std::string path = TempPath("kf_video_not_a_video.ogv");
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("not a video at all", f);
  std::fclose(f);
  Video_Open(path.c_str());
  EXPECT_EQ(ConsoleText(), "Video player being freed\n");
  EXPECT_EQ(Video_State(), -1);
  // The first path exists but holds no media; this one does not exist at all. Both fail inside
  // Video_Open.
  Video_Open((path + ".missing").c_str());
  EXPECT_EQ(Video_State(), -1);
  Frame();
  EXPECT_TRUE(Events().empty());
}

#endif

}  // namespace
