/*
 * Checks the speaker tables, the device queries and the opening and closing of output. The layout
 * tests call InitPanning on a manual device and read the rows directly, with no thread. The
 * threaded tests go through OpenAudio with a chosen factory, or run a null device in real time
 * until its source ends. The factory, the open device, the tracker and the bus graph are shared by
 * the whole process, so the tests that use them reset them.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "audio/al/AudioTestSupport.h"
#include "audio/al/Mixer.h"

namespace Output_test {

namespace {
const float kPi = 3.1415927f;

// Fills the table on construction, so a test can read the rows at once.
struct PanningDevice : ALCdevice_manual {
  explicit PanningDevice(int32_t format) : ALCdevice_manual(format, 48000) { InitPanning(this); }
};

// Row 0 is straight ahead and row 256 straight behind, both halfway between the speakers at -90
// and 90, so each speaker gets cos 45. Rows 128 and 384 hit one speaker exactly.
TEST(SpeakerLayouts, StereoRows) {
  PanningDevice d(AL_FORMAT_STEREO16);
  EXPECT_EQ(d.layoutChannels, 2);
  const float r = std::cos(kPi / 4);
  struct Row {
    int p;
    float left, right;
  };
  for (Row row : {Row{0, r, r}, Row{128, 0, 1}, Row{256, r, r}, Row{384, 1, 0}}) {
    EXPECT_NEAR(d.panning[row.p][kSpeakerFrontLeft], row.left, 1e-6) << row.p;
    EXPECT_NEAR(d.panning[row.p][kSpeakerFrontRight], row.right, 1e-6) << row.p;
  }
  EXPECT_EQ(d.SpeakerOf(0), kSpeakerFrontLeft);
  EXPECT_EQ(d.SpeakerOf(1), kSpeakerFrontRight);
}

TEST(SpeakerLayouts, MonoRowsAllFeedTheCentre) {
  PanningDevice d(AL_FORMAT_MONO_FLOAT32);
  EXPECT_EQ(d.layoutChannels, 1);
  EXPECT_EQ(d.SpeakerOf(0), kSpeakerFrontCentre);
  // Exact comparison works here because mono gains are a literal 1 over a cleared row, with no cos
  // or sin involved.
  for (int p = 0; p < 512; ++p)
    for (int sp = 0; sp < 9; ++sp) ASSERT_EQ(d.panning[p][sp], sp == kSpeakerFrontCentre ? 1.0f : 0.0f) << p;
}

TEST(SpeakerLayouts, OutputOrderAndPowerOfEveryLayout) {
  struct Case {
    int32_t format, count;
    std::vector<int32_t> order;
    int32_t aheadSpeaker;  // the speaker row 0 lands on fully, or -1 when shared
  };
  // The order lists give the speaker number of each output channel. Quad skips 2 and 3, the front
  // centre and the LFE; 6 is the back centre, which appears only in 6.1.
  const Case cases[] = {
      {AL_FORMAT_QUAD16, 4, {0, 1, 4, 5}, -1},
      {AL_FORMAT_51CHN32, 6, {0, 1, 2, 3, 4, 5}, kSpeakerFrontCentre},
      {AL_FORMAT_61CHN8, 7, {0, 1, 2, 3, 6, 7, 8}, kSpeakerFrontCentre},
      {AL_FORMAT_71CHN16, 8, {0, 1, 2, 3, 4, 5, 7, 8}, kSpeakerFrontCentre},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.format);
    PanningDevice d(c.format);
    ASSERT_EQ(d.layoutChannels, c.count);
    for (int i = 0; i < c.count; ++i) EXPECT_EQ(d.SpeakerOf(i), c.order[size_t(i)]) << i;
    for (int p = 0; p < 512; ++p) {
      float power = 0;
      for (int sp = 0; sp < 9; ++sp) power += d.panning[p][sp] * d.panning[p][sp];
      ASSERT_NEAR(power, 1.0f, 1e-5) << p;  // two neighbours at cos and sin
      // The LFE has no angle, so panning must not reach it.
      ASSERT_EQ(d.panning[p][kSpeakerLfe], 0.0f) << p;
    }
    if (c.aheadSpeaker >= 0) {
      EXPECT_NEAR(d.panning[0][c.aheadSpeaker], 1.0f, 1e-6);
    }
  }
  // Quad, straight ahead, sits between the two front speakers at -45 and 45.
  PanningDevice quad(AL_FORMAT_QUAD16);
  EXPECT_NEAR(quad.panning[0][kSpeakerFrontLeft], std::cos(kPi / 4), 1e-6);
  EXPECT_NEAR(quad.panning[0][kSpeakerFrontRight], std::sin(kPi / 4), 1e-6);
  // 7.1, row 128 (90 degrees right) is the side right speaker.
  PanningDevice seven(AL_FORMAT_71CHN16);
  EXPECT_NEAR(seven.panning[128][kSpeakerSideRight], 1.0f, 1e-6);
  // 5.1, behind: between the back speakers at -110 and 110 through the wrap.
  PanningDevice five(AL_FORMAT_51CHN16);
  // The wrapped gap starts at the last speaker, back right, which is why that one takes the cos
  // and back left the sin.
  EXPECT_NEAR(five.panning[256][kSpeakerBackLeft], std::sin(kPi / 4), 1e-6);
  EXPECT_NEAR(five.panning[256][kSpeakerBackRight], std::cos(kPi / 4), 1e-6);
}

TEST(SpeakerLayouts, UnknownFormatGivesAZeroTable) {
  ALCdevice_manual d(0x1234, 48000);
  // Preset values show what InitPanning touches: the stray gain is cleared, but the channel count
  // stays because no layout matches.
  d.layoutChannels = 3;
  d.panning[5][1] = 7.0f;
  InitPanning(&d);
  EXPECT_EQ(d.layoutChannels, 3);
  EXPECT_EQ(d.panning[5][1], 0.0f);
}

TEST(DeviceQueries, StringsAndIntegers) {
  ALCdevice_manual d(AL_FORMAT_STEREO16, 48000);
  EXPECT_EQ(alcGetString(nullptr, ALC_DEVICE_SPECIFIER), nullptr);
  EXPECT_STREQ(alcGetString(&d, ALC_DEVICE_SPECIFIER), "RUDidoZO Device");
  EXPECT_EQ(alcGetString(&d, 0x1234), nullptr);
  // SDL reads the driver name when its audio subsystem starts, so this relies on nothing else in
  // the process holding it open.
  setenv("SDL_AUDIODRIVER", "kf-no-such-driver", 1);  // no capture endpoints at all
  testing::internal::CaptureStdout();
  const char* list = alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "CoCreateInstance failed with return 0x80004005\n");
  unsetenv("SDL_AUDIODRIVER");
  // The list is empty but not null: a failed start still returns the cleared name buffer.
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list[0], '\0');  // the first name is empty
  testing::internal::CaptureStdout();
  EXPECT_EQ(alcGetString(&d, ALC_CAPTURE_DEVICE_SPECIFIER), nullptr);
  int32_t v = 55;
  // 0x999 is printed in decimal as 2457, and v keeps 55 because the call returns before writing.
  alcGetIntegerv(&d, 0x999, 1, &v);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "RUDidoZo alcGetString currently does not support getting the name of a device\n"
            "RUDidoZo alcGetIntegerv currently does not support parameter 2457\n");
  EXPECT_EQ(v, 55);
  alcGetIntegerv(&d, ALC_CAPTURE_SAMPLES, 1, &v);
  EXPECT_EQ(v, 0);
  // Size 0 and a null target must both return without writing.
  alcGetIntegerv(&d, ALC_CAPTURE_SAMPLES, 0, &v);
  alcGetIntegerv(&d, ALC_CAPTURE_SAMPLES, 1, nullptr);
}

// ---------------------------------------------------------------- opening, with the device threads

struct FailingDevice : ALCdevice_manual {
  FailingDevice() : ALCdevice_manual(AL_FORMAT_71CHN16, 44100) {}
  // Raises a library error after the table is built, so StartThread is not reached and the device
  // is discarded.
  void Start() override { AudioLib_SetError(nullptr, AL_INVALID_VALUE); }
};
// Ownership goes to OpenOutputDevice, which deletes the device if a step fails.
ALCdevice_struct* MakeFailing() { return new FailingDevice(); }
ALCdevice_struct* MakeManual() { return new ALCdevice_manual(AL_FORMAT_QUAD16, 22050); }

class OutputOpenThreaded : public ::testing::Test {
 protected:
  void SetUp() override { alcMakeContextCurrent(nullptr); }
  // Runs even when a test stops at an ASSERT, so no open device or factory leaks into the next
  // one. CloseAudio does nothing if the test has already closed.
  void TearDown() override {
    CloseAudio();
    SetOutputDeviceFactory(nullptr);
  }
};

TEST_F(OutputOpenThreaded, FailingBackEndFallsBackToTheNullDevice) {
  // No factory and a failing one must end the same way. The cast gives both list entries one type,
  // which the loop needs.
  for (OutputDeviceFactory factory : {static_cast<OutputDeviceFactory>(nullptr), &MakeFailing}) {
    SetOutputDeviceFactory(factory);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(OpenAudio(nullptr, nullptr));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Could not initialize audio output device.  Falling back to use dummy output.\n");
    ALCdevice_struct* d = alcGetContextsDevice(alcGetCurrentContext());
    ASSERT_NE(dynamic_cast<ALCdevice_null*>(d), nullptr);
    // Stereo at 48000 shows that this is the fallback, not the failing device with its 7.1 at
    // 44100.
    EXPECT_EQ(d->format, AL_FORMAT_STEREO16);
    EXPECT_EQ(d->frequency, 48000);
    EXPECT_EQ(d->layoutChannels, 2);
    EXPECT_FALSE(OpenAudio(nullptr, nullptr));  // once only
    CloseAudio();
    EXPECT_EQ(alcGetCurrentContext(), nullptr);
  }
}

TEST_F(OutputOpenThreaded, WorkingBackEndIsUsed) {
  SetOutputDeviceFactory(&MakeManual);
  const int32_t attributes[1] = {0};
  // Both refusals come before a device is made, so they do not block the open below.
  EXPECT_FALSE(OpenAudio("x", nullptr));  // the two arguments disagree
  EXPECT_FALSE(OpenAudio(nullptr, attributes));
  testing::internal::CaptureStdout();
  ASSERT_TRUE(OpenAudio(nullptr, nullptr));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  ALCdevice_struct* d = alcGetContextsDevice(alcGetCurrentContext());
  ASSERT_NE(dynamic_cast<ALCdevice_manual*>(d), nullptr);
  EXPECT_EQ(d->layoutChannels, 4);
  // Channel 2 is back left only in output order; in angle order it would be front right.
  EXPECT_EQ(d->SpeakerOf(2), kSpeakerBackLeft);
}

TEST(NullDeviceThreaded, PlaysInRealTimeUntilTheSourceEnds) {
  BusGraph_Destroy();
  BusGraph_Create();
  AudioClock_SetLastMixTime(0);
  AudioClock_SetFrameStamp(0);
  // Flushing moves leftovers to the ready list and taking them empties it, so the single record
  // expected below belongs to this test.
  FlushTracker();
  std::vector<AudioEndRecord> drop;
  TakeEnded(drop);
  auto* device = new ALCdevice_null();
  InitPanning(device);
  AudioContext* context = alcCreateContext(device);
  alcMakeContextCurrent(context);
  std::vector<int16_t> samples(4800, 1000);  // 0.1 s at 48000 Hz
  int32_t buffer = 0, source = 0;
  alGenBuffers(1, &buffer);
  alBufferData(buffer, AL_FORMAT_MONO16, samples.data(), int32_t(samples.size() * 2), 48000);
  alGenSources(1, &source);
  alSourcei(source, AL_BUFFER, buffer);
  // Tracked and playing before the thread starts, so the end cannot be reported before its record
  // exists.
  TrackPlay(source, 400001, 1);
  alSourcePlay(source);
  device->StartThread();
  int32_t state = AL_PLAYING;
  for (int i = 0; i < 400 && state == AL_PLAYING; ++i) {  // bounded: at most 4 s
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    alGetSourcei(source, AL_SOURCE_STATE, &state);
  }
  EXPECT_EQ(state, AL_STOPPED);
  alcCloseDevice(device);  // the thread stops before the context goes
  // An ended source yields a record only once this call has moved it to the ready list.
  CollectEnded();
  std::vector<AudioEndRecord> ended;
  TakeEnded(ended);
  ASSERT_EQ(ended.size(), 1u);
  // False means that the sound ran out by itself.
  EXPECT_FALSE(ended[0].wasStopped);
  alcMakeContextCurrent(nullptr);
  alcDestroyContext(context);
  BusGraph_Destroy();
}
}  // namespace

}  // namespace Output_test
