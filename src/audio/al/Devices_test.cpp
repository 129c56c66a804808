/*
 * Runs the output and capture devices end to end and compares what they deliver with what the
 * mixer makes of the same input. Output tests put the library's global state back with
 * ResetLibrary, open a device and, where sound is needed, let a Scene play a known waveform on it.
 * Reference then pulls the same scene by hand in equal blocks, so the recorded bytes can be
 * compared exactly. Order matters throughout: a device's format is settled before InitPanning, and
 * its thread is stopped or the device closed before results are read. Capture tests check the ring
 * and the converter alone, then a whole device fed from a file.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "audio/al/AudioClock.h"
#include "audio/al/AudioLib.h"
#include "audio/al/BusGraph.h"
#include "audio/al/Device.h"
#include "audio/al/AudioTestSupport.h"
#include "audio/al/PlaybackEndTracker.h"

namespace {
const char* kFallback = "Could not initialize audio output device.  Falling back to use dummy output.\n";

// A file that cannot be opened gives an empty vector, so the caller's size assertion fails before
// any byte is indexed.
std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Little-endian whatever the host: it starts at the highest byte and shifts the lower ones in. The
// bytes 80 BB 00 00 (hex) give 0xBB80, which is 48000.
uint32_t Le(const uint8_t* p, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// The mixer works on the current context, one bus graph and one mix clock, all global, so
// leftovers of an earlier test would change the next one's output. The context is dropped before
// the graph it mixes through is destroyed.
void ResetLibrary() {
  alcMakeContextCurrent(nullptr);
  BusGraph_Destroy();
  BusGraph_Create();
  // With a last mix time of zero MixSources skips its start delay, so a scene's first sample lands
  // on the first output frame.
  AudioClock_SetLastMixTime(0);
  AudioClock_SetFrameStamp(0);
  FlushTracker();
  // Takes and discards end records left from earlier playback, so a later count of ended voices
  // covers just the test's own source.
  std::vector<AudioEndRecord> drop;
  TakeEnded(drop);
  alGetError();
}

// A current context on `device` with one mono 16-bit source of distinct samples, playing.
struct Scene {
  explicit Scene(ALCdevice_struct* device, int32_t frames = 2400) {
    context = alcCreateContext(device);
    alcMakeContextCurrent(context);
    pcm.resize(size_t(frames));
    // The samples start at -10000 and rise by 37, wrapping at 20000: frame 540 is 9980 and frame
    // 541 is -9983. 37 and 20000 share no factor, so no value repeats within 20000 frames, and a
    // shifted or dropped block shows. The first sample is not zero, which the disk test needs to
    // find where the mix begins.
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = int16_t((int32_t(i) * 37) % 20000 - 10000);
    alGenBuffers(1, &buffer);
    alBufferData(buffer, AL_FORMAT_MONO16, pcm.data(), int32_t(pcm.size() * 2), 48000);
    alGenSources(1, &source);
    alSourcei(source, AL_BUFFER, buffer);
    // Registered before the play call, because a device thread that is already running may finish
    // the source at any moment after it.
    TrackPlay(source, 400001, 1);
    alSourcePlay(source);
  }
  // With no context current, MixSources and AdvanceSources return at once, so a block started
  // after this leaves the dying context alone.
  ~Scene() {
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
  }
  // Polls about every 5 ms, 800 times by default, and returns false if the source is still playing
  // by then. Sleeps may overrun, so maxMs is a rough limit.
  bool WaitStopped(int maxMs = 4000) {
    int32_t state = AL_PLAYING;
    for (int i = 0; i < maxMs / 5 && state == AL_PLAYING; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      alGetSourcei(source, AL_SOURCE_STATE, &state);
    }
    return state == AL_STOPPED;
  }
  AudioContext* context;
  std::vector<int16_t> pcm;
  int32_t buffer = 0, source = 0;
};

// What the mixer makes of the same scene, pulled in blocks of `block` frames.
template <typename T>
std::vector<T> Reference(int32_t format, int32_t totalFrames, int32_t block, int32_t sourceFrames = 2400) {
  // Replaces the global bus graph and drops the current context, so call it once the device under
  // test has stopped mixing.
  ResetLibrary();
  ALCdevice_manual manual(format, 48000);
  InitPanning(&manual);
  Scene scene(&manual, sourceFrames);
  const int32_t ch = FormatChannels(format);
  std::vector<T> out(size_t(totalFrames) * size_t(ch));
  // The block size should match the device's, since gains are planned and sources advanced once
  // per block. The last pull is cut to the frames left: 2500 frames in blocks of 1000 are pulled
  // as 1000, 1000 and 500.
  for (int32_t done = 0; done < totalFrames; done += block)
    manual.Pull(out.data() + size_t(done) * size_t(ch), std::min(block, totalFrames - done));
  return out;
}

// ---------------------------------------------------------------- SDL output

class SdlDeviceThreaded : public ::testing::Test {
 protected:
  void SetUp() override { ResetLibrary(); }
  // The device is closed first so that it no longer mixes when the graph goes. The factory is
  // global too and would otherwise carry over into later tests.
  void TearDown() override {
    CloseAudio();
    SetOutputDeviceFactory(nullptr);
    BusGraph_Destroy();
  }
};

TEST_F(SdlDeviceThreaded, DummyDriverOpensAndTheCallbackDrivesTheMix) {
  EnvScope driver("SDL_AUDIODRIVER", "dummy");
  SetOutputDeviceFactory(&CreateSdlOutputDevice);
  testing::internal::CaptureStdout();
  ASSERT_TRUE(OpenAudio(nullptr, nullptr));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  // OpenAudio also succeeds on the null device, so the cast is what proves that SDL was really
  // opened.
  auto* d = dynamic_cast<ALCdevice_sdl*>(alcGetContextsDevice(alcGetCurrentContext()));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->format, AL_FORMAT_STEREO_FLOAT32);
  EXPECT_EQ(d->frequency, 48000);
  EXPECT_EQ(d->channelCount, 2);
  EXPECT_EQ(d->layoutChannels, 2);
  EXPECT_GT(d->periodFrames, 0);
  // The mixer looks up the current context at every block, so the running callback moves over to
  // this scene by itself.
  Scene scene(d);  // a context of its own on the same device
  EXPECT_TRUE(scene.WaitStopped());
  d->StopThread();  // no block is mixed after this returns
  CollectEnded();
  std::vector<AudioEndRecord> ended;
  TakeEnded(ended);
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_EQ(ended[0].voiceId, 400001);
}

TEST_F(SdlDeviceThreaded, UnknownDriverFallsBackOnceWithItsLine) {
  EnvScope driver("SDL_AUDIODRIVER", "kf-no-such-driver");
  SetOutputDeviceFactory(&CreateSdlOutputDevice);
  testing::internal::CaptureStdout();
  ASSERT_TRUE(OpenAudio(nullptr, nullptr));
  // Comparing the whole output also proves that the line was printed just once.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), kFallback);
  ALCdevice_struct* d = alcGetContextsDevice(alcGetCurrentContext());
  EXPECT_NE(dynamic_cast<ALCdevice_null*>(d), nullptr);
  EXPECT_EQ(alGetError(), AL_NO_ERROR);  // the failed step's error was read and cleared
}

// Whether SDL finds an output depends on the machine, so both results pass, but the printed text
// must agree with the kind of device obtained.
TEST_F(SdlDeviceThreaded, MachineDefaultOpensOrFallsBackWithoutHanging) {
  EnvScope driver("SDL_AUDIODRIVER", nullptr);
  SetOutputDeviceFactory(&CreateSdlOutputDevice);
  testing::internal::CaptureStdout();
  ASSERT_TRUE(OpenAudio(nullptr, nullptr));
  const std::string printed = testing::internal::GetCapturedStdout();
  ALCdevice_struct* d = alcGetContextsDevice(alcGetCurrentContext());
  if (dynamic_cast<ALCdevice_sdl*>(d)) {
    EXPECT_EQ(printed, "");  // a sound server or card is there
  } else {
    EXPECT_NE(dynamic_cast<ALCdevice_null*>(d), nullptr);
    EXPECT_EQ(printed, kFallback);
  }
}

TEST_F(SdlDeviceThreaded, DiskDriverReceivesExactlyWhatTheMixerMade) {
  const std::string out = TempPath("disk.raw");
  EnvScope driver("SDL_AUDIODRIVER", "disk");
  EnvScope file("SDL_DISKAUDIOFILE", out.c_str());
  // Makes SDL's disk driver wait 1 ms between writes instead of the playing time of a period,
  // which keeps the test short.
  EnvScope delay("SDL_DISKAUDIODELAY", "1");
  auto* d = new ALCdevice_sdl();
  // Built directly rather than through OpenAudio, so a failed open shows up as a library error
  // instead of a silent change to the null device.
  d->Open("null");
  ASSERT_EQ(alGetError(), AL_NO_ERROR);
  InitPanning(d);
  const int32_t period = d->periodFrames;
  {
    Scene scene(d);  // playing before the first block: no start delay
    d->Start();
    d->StartThread();
    ASSERT_TRUE(scene.WaitStopped());
    d->StopThread();
    d->Stop();
  }
  delete d;  // SDL closes its file
  const std::vector<uint8_t> raw = ReadFile(out);
  std::remove(out.c_str());
  // The source's 2400 frames take 19200 bytes as stereo floats; a longer file shows that the mix
  // ran on past its end.
  ASSERT_GT(raw.size(), 2400u * 8);
  ASSERT_EQ(raw.size() % (size_t(period) * 8), 0u);  // whole periods of stereo floats
  // SDL writes silent periods of its own while the device is still paused; from the first
  // period we mixed on, the file is the mix.
  const size_t periodBytes = size_t(period) * 8;
  // Skips whole periods of zeros. The size was just checked to be a multiple of the period, so the
  // range tested never passes the end of the file.
  size_t lead = 0;
  while (lead < raw.size() && std::all_of(raw.begin() + long(lead), raw.begin() + long(lead + periodBytes),
                                          [](uint8_t b) { return b == 0; }))
    lead += periodBytes;
  ASSERT_LT(lead, raw.size());
  const int32_t frames = int32_t((raw.size() - lead) / 8);
  const std::vector<float> want = Reference<float>(AL_FORMAT_STEREO_FLOAT32, frames, period);
  // If the mix itself began with silence, the skip above could have swallowed mixed periods and
  // the comparison would be misaligned.
  ASSERT_NE(want[0], 0.0f);
  EXPECT_EQ(std::memcmp(raw.data() + lead, want.data(), raw.size() - lead), 0);
}

// ---------------------------------------------------------------- null device

TEST(NullDeviceThreaded, MixesWholeBlocksNeverAheadOfTheClock) {
  ResetLibrary();
  auto* device = new ALCdevice_null();
  InitPanning(device);
  {
    // Five seconds of sound outlast the wait by far. A source that ended would have its read
    // position set back to 0, and the offset would say nothing about the blocks mixed.
    Scene scene(device, 48000 * 5);
    // Taken before the thread starts and compared after it has stopped, so the measured time
    // covers the thread's whole run and the upper bound holds on a slow machine.
    const auto start = std::chrono::steady_clock::now();
    device->StartThread();
    int32_t offset = 0;
    for (int i = 0; i < 400 && offset < 3 * 1600; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      alGetSourcei(scene.source, AL_SAMPLE_OFFSET, &offset);
    }
    alcCloseDevice(device);  // the thread stops here
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Read again because more blocks may have been mixed between the last poll and the close.
    alGetSourcei(scene.source, AL_SAMPLE_OFFSET, &offset);
    EXPECT_GE(offset, 3 * 1600);
    EXPECT_EQ(offset % 1600, 0);                   // 1600-frame blocks, 30 a second at 48000 Hz
    EXPECT_LE(offset, int32_t(elapsed * 48000));  // paced by the clock, never ahead of it
  }
  BusGraph_Destroy();
}

// ---------------------------------------------------------------- WAV file

class WavDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetLibrary(); }
  void TearDown() override {
    CloseAudio();
    SetOutputWavFile(nullptr);
    BusGraph_Destroy();
  }
};

TEST_F(WavDeviceTest, PulledBlocksAreWrittenExactlyWithTheirHeader) {
  struct Case {
    int32_t format;
    uint32_t tag, bits;
  };
  // Format tag 1 is integer PCM and 3 is IEEE float. Stereo 16-bit has 4 bytes a frame, so 3000
  // frames make 12000 data bytes and a 12044-byte file; six float channels have 24 bytes a frame
  // and make 72000.
  for (Case c : {Case{AL_FORMAT_STEREO16, 1, 16}, Case{AL_FORMAT_51CHN32, 3, 32}}) {
    SCOPED_TRACE(c.format);
    const std::string path = TempPath("pull.wav");
    const int32_t ch = FormatChannels(c.format), bytes = FormatBytes(c.format);
    {
      ResetLibrary();
      // Lives in an inner block so that its destructor has closed the file before it is read back.
      // The scene is declared later and therefore destroyed first, while its device still exists.
      ALCdevice_wav d(path.c_str(), c.format, 48000, false);
      d.Open("null");
      ASSERT_EQ(alGetError(), AL_NO_ERROR);
      InitPanning(&d);
      Scene scene(&d);
      for (int i = 0; i < 3; ++i) d.Pull(1000);  // one pull per game frame
      d.Pull(0);
      // The source has 2400 frames, so the last 600 are silence that must be written too; the
      // empty pull adds nothing.
      EXPECT_EQ(d.FramesWritten(), 3000);
    }
    const std::vector<uint8_t> file = ReadFile(path);
    std::remove(path.c_str());
    const size_t dataBytes = size_t(3000) * size_t(ch) * size_t(bytes);
    ASSERT_EQ(file.size(), 44 + dataBytes);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "RIFF");
    // The RIFF size leaves out the first 8 bytes of the file, hence 36 of the 44 header bytes plus
    // the data.
    EXPECT_EQ(Le(&file[4], 4), 36 + dataBytes);
    EXPECT_EQ(std::string(file.begin() + 8, file.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(Le(&file[20], 2), c.tag);
    EXPECT_EQ(Le(&file[22], 2), uint32_t(ch));
    EXPECT_EQ(Le(&file[24], 4), 48000u);
    EXPECT_EQ(Le(&file[28], 4), uint32_t(48000 * ch * bytes));
    EXPECT_EQ(Le(&file[32], 2), uint32_t(ch * bytes));
    EXPECT_EQ(Le(&file[34], 2), c.bits);
    EXPECT_EQ(std::string(file.begin() + 36, file.begin() + 40), "data");
    EXPECT_EQ(Le(&file[40], 4), dataBytes);
    std::vector<uint8_t> want;
    if (bytes == 2) {
      auto r = Reference<int16_t>(c.format, 3000, 1000);
      want.assign(reinterpret_cast<uint8_t*>(r.data()), reinterpret_cast<uint8_t*>(r.data() + r.size()));
    } else {
      auto r = Reference<float>(c.format, 3000, 1000);
      want.assign(reinterpret_cast<uint8_t*>(r.data()), reinterpret_cast<uint8_t*>(r.data() + r.size()));
    }
    EXPECT_TRUE(std::equal(want.begin(), want.end(), file.begin() + 44));
  }
}

TEST_F(WavDeviceTest, UnwritablePathFallsBackToTheNullDevice) {
  SetOutputWavFile("/nonexistent-kf-dir/run.wav");
  testing::internal::CaptureStdout();
  ASSERT_TRUE(OpenAudio(nullptr, nullptr));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), kFallback);
  EXPECT_NE(dynamic_cast<ALCdevice_null*>(alcGetContextsDevice(alcGetCurrentContext())), nullptr);
  // An 8-bit format has no writer.
  ALCdevice_wav eight(TempPath("eight.wav").c_str(), AL_FORMAT_STEREO8, 48000, false);
  eight.Open("null");
  EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
}

TEST_F(WavDeviceTest, PacedThreadedRecordingHoldsWholeBlocks) {
  const std::string path = TempPath("paced.wav");
  SetOutputWavFile(path.c_str());
  testing::internal::CaptureStdout();
  ASSERT_TRUE(OpenAudio(nullptr, nullptr));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  auto* d = dynamic_cast<ALCdevice_wav*>(alcGetContextsDevice(alcGetCurrentContext()));
  ASSERT_NE(d, nullptr);
  // Waits for two blocks of 1600 frames, for 400 polls at most. The counter is atomic, so it can
  // be read while the device's thread writes.
  for (int i = 0; i < 400 && d->FramesWritten() < 3200; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Ends the recording before the file is read; d must not be used from here on. TearDown calls
  // CloseAudio a second time.
  CloseAudio();
  const std::vector<uint8_t> file = ReadFile(path);
  std::remove(path.c_str());
  ASSERT_GE(file.size(), 44u + 3200 * 4);
  const size_t data = file.size() - 44;
  EXPECT_EQ(data % (1600 * 4), 0u);
  EXPECT_EQ(Le(&file[40], 4), data);
  for (size_t i = 44; i < file.size(); ++i) ASSERT_EQ(file[i], 0) << i;  // nothing played: silence
}

// ---------------------------------------------------------------- capture

TEST(CaptureRingTest, HoldsOneByteLessAndWholeSamples) {
  CaptureRing ring(10);
  EXPECT_EQ(ring.Readable(), 0);
  // One byte stays unused, so that a full ring can be told from an empty one.
  EXPECT_EQ(ring.Writable(), 9);
  const uint8_t in[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  EXPECT_EQ(ring.Write(in, 12), 8);  // 9 bytes free, 4 whole samples
  EXPECT_EQ(ring.Write(in, 0), 0);
  EXPECT_EQ(ring.Writable(), 1);
  uint8_t out[16] = {};
  EXPECT_EQ(ring.Read(out, 6), 6);
  // Bytes 7 and 8 are still unread. The write starts at index 8, puts two bytes at the end and the
  // other four at the start, and the next read must join them in order.
  EXPECT_EQ(ring.Write(in, 6), 6);  // wraps past the end
  EXPECT_EQ(ring.Readable(), 8);
  EXPECT_EQ(ring.Read(out, 16), 8);  // only what is there
  const uint8_t want[8] = {7, 8, 1, 2, 3, 4, 5, 6};
  EXPECT_EQ(std::memcmp(out, want, 8), 0);
  EXPECT_EQ(ring.Read(out, 4), 0);
  CaptureRing big(64000);
  std::vector<uint8_t> lots(70000, 1);
  EXPECT_EQ(big.Write(lots.data(), 70000), 63998);  // 31999 whole samples
}

TEST(CaptureConversion, LayoutsOfTheTable) {
  // 48000 Hz stereo float: the two channels averaged, every third frame: 480 frames give 160.
  std::vector<float> stereo(960);
  for (size_t i = 0; i < stereo.size(); ++i) stereo[i] = std::sin(float(i) * 0.01f) * 0.9f;
  std::vector<int16_t> out(2048);
  const auto* raw = reinterpret_cast<const uint8_t*>(stereo.data());
  ASSERT_EQ(Capture_ConvertPacket(raw, 480, 2, 32, 48000, out.data()), 160);
  for (int i = 0; i < 160; ++i) {
    // Every third stereo frame is kept, so output sample i comes from floats 6i and 6i + 1.
    const float l = stereo[size_t(6 * i)], r = stereo[size_t(6 * i + 1)];
    ASSERT_EQ(out[size_t(i)], int16_t(int32_t((l * 32767.0f + r * 32767.0f) * 0.5f))) << i;
  }
  // 16000 Hz mono float: one for one, truncated.
  const float mono[4] = {0.5f, -0.5f, 1.0f, -0.99999f};
  ASSERT_EQ(Capture_ConvertPacket(reinterpret_cast<const uint8_t*>(mono), 4, 1, 32, 16000, out.data()), 4);
  // 0.5 x 32767 is 16383.5; the fraction is cut towards zero, giving 16383 here and -16383 for the
  // negative sample.
  EXPECT_EQ(out[0], 16383);
  EXPECT_EQ(out[1], -16383);
  EXPECT_EQ(out[2], 32767);
  EXPECT_EQ(out[3], int16_t(-0.99999f * 32767.0f));
  // 16-bit mono is copied whatever the rate.
  const int16_t pcm[3] = {5, -7, 32000};
  ASSERT_EQ(Capture_ConvertPacket(reinterpret_cast<const uint8_t*>(pcm), 3, 1, 16, 44100, out.data()), 3);
  EXPECT_EQ(out[2], 32000);
  // More than the converted area: nothing. 2049 frames at 16000 Hz need 2049 samples.
  std::vector<float> long_(2049, 0.25f);
  EXPECT_EQ(Capture_ConvertPacket(reinterpret_cast<const uint8_t*>(long_.data()), 2049, 1, 32, 16000, out.data()), 0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(Capture_ConvertPacket(raw, 10, 4, 32, 48000, out.data()), 0);
  EXPECT_EQ(Capture_ConvertPacket(raw, 10, 2, 8, 48000, out.data()), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Unhandled input format : 4 channels, 32 bits per sample\n"
            "Unhandled input format : 2 channels, 8 bits per sample\n");
}

TEST(CaptureThreaded, DiskDriverDeliversTheInputThenSilenceAfterStop) {
  const DiskCaptureInput input("capture-in.raw");
  const std::vector<float>& samples = input.samples;
  testing::internal::CaptureStdout();
  const char* list = alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER);
  ASSERT_NE(list, nullptr);
  ASSERT_NE(list[0], '\0');
  const std::string first = list;
  // The list is a run of zero-terminated names closed by an empty one, so the byte after the first
  // terminator is zero when there is a single name.
  EXPECT_EQ(list[first.size() + 1], '\0');  // one name, then the empty one
  EXPECT_EQ(alcCaptureOpenDevice("no such microphone", 44100, AL_FORMAT_MONO16, 1024), nullptr);
  EXPECT_EQ(alcCaptureOpenDevice("", 44100, AL_FORMAT_MONO16, 1024), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "could not find device no such microphone\ncould not find device \n");

  ALCdevice_struct* d = alcCaptureOpenDevice(first.c_str(), 44100, AL_FORMAT_MONO16, 1024);
  ASSERT_NE(d, nullptr);
  alcCaptureStart(d);
  int32_t available = 0;
  // 12000 samples are 0.75 s at the ring's 16000 Hz, whatever rate was asked for when opening; the
  // loop allows at least 4 s.
  for (int i = 0; i < 800 && available < 12000; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    alcGetIntegerv(d, ALC_CAPTURE_SAMPLES, 1, &available);
  }
  ASSERT_GE(available, 12000);
  std::vector<int16_t> got(12000);
  // The count passed in is in samples, the result in bytes.
  EXPECT_EQ(d->CaptureSamples(got.data(), 12000), 24000);
  // Packets drained before the start are silent; from the first real one on, the file.
  size_t lead = 0;
  while (lead < got.size() && got[lead] == 0) ++lead;
  ASSERT_LT(lead, got.size());
  // Silence or sound is decided per packet of 1024 frames, so the silent lead is a whole number of
  // packets.
  EXPECT_EQ(lead % 1024, 0u);
  // Indexed by i, not by i - lead: packets replaced by silence still used up their part of the
  // input.
  for (size_t i = lead; i < got.size(); ++i) ASSERT_EQ(got[i], int16_t(samples[i] * 32767.0f)) << i;

  alcCaptureStop(d);
  const int32_t before = d->AvailableSamples();
  std::vector<int16_t> rest(32000);
  int32_t after = before;
  for (int i = 0; i < 800 && after < before + 3000; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    after = d->AvailableSamples();
  }
  EXPECT_GE(after, before + 3000);  // silent samples keep coming
  const int32_t bytes = d->CaptureSamples(rest.data(), 32000);
  EXPECT_EQ(bytes % 2, 0);
  // The feeder keeps writing between the last poll and this read, so more samples than counted may
  // come back.
  EXPECT_GE(bytes / 2, after);
  EXPECT_TRUE(alcCaptureCloseDevice(d));
}
}  // namespace
