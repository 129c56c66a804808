/*
 * Plays small generated Ogg images through the engine and compares the sound that comes out with a
 * direct decode of the same image. The fixture turns on polling, so stream passes run on the main
 * thread and a test alternates Tick, which does the stream work, with Pull, which renders the next
 * frames. Requests such as pause, seek or stop are made between ticks, and the tests check what
 * the following pass makes of them. The last test does without the fixture and lets real decode
 * threads feed the voices, so it waits in bounded loops instead of counting ticks.
 */
#include "audio/OggAudio.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <thread>

#include "audio/AudioEngineTestSupport.h"
#include "audio/OggTestSupport.h"
#include "testing/TempFolder.h"

namespace {

// A stereo tone whose channels differ, so a swapped or shifted channel shows.
std::vector<int16_t> StereoTone(int32_t frames, int32_t rate) {
  // Interleaved: frame i has its left sample at 2i and its right sample at 2i + 1. Both amplitudes
  // stay well under 32767, so the cast to int16_t cannot overflow.
  std::vector<int16_t> out(size_t(frames) * 2);
  for (int32_t i = 0; i < frames; ++i) {
    out[size_t(i) * 2] = int16_t(12000 * std::sin(2 * M_PI * 440.0 * i / rate));
    out[size_t(i) * 2 + 1] = int16_t(9000 * std::sin(2 * M_PI * 660.0 * i / rate));
  }
  return out;
}

class OggStreams : public AudioEngineFixture {
 protected:
  void SetUp() override {
    AudioEngineFixture::SetUp();
    ZQAL_OggSetPolling(true);
  }
  void TearDown() override {
    AudioEngineFixture::TearDown();
    // The polling flag is global and would outlast the fixture. The threaded test at the end needs
    // it off.
    ZQAL_OggSetPolling(false);
  }
  // Registers an Ogg sound under the next free index and loads it. Kind 100 streams from the path
  // and gets no data block, kind 102 streams from the block in memory, and kind 103 is decoded
  // whole into one buffer at load, so the data must be set before the load call.
  int32_t AddOgg(uint32_t kind, const std::vector<uint8_t>& ogg, const char* name = "snd_music.ogg",
                 const char* path = nullptr) {
    const int32_t index = ZQAL_SoundCount();
    AudioSoundEntry e{name, path, kind, 1.0f, 0, index, false, 0.0f};
    ZQAL_AddSound(e);
    if (kind != 100) ZQAL_SetSoundData(0, index, Block(ogg));
    ZQAL_LoadSoundData(ZQAL_GetSound(index), 0);
    return index;
  }
  // Pulls `frames` in blocks of 2048 with a tick (one stream pass) before each.
  std::vector<float> PullTicking(int32_t frames) {
    std::vector<float> out;
    for (int32_t done = 0; done < frames; done += 2048) {
      Tick();
      // The last block may be short: 12000 frames are five blocks of 2048 and one of 1760. The
      // result is interleaved stereo, so frame f is at out[2f] and out[2f + 1].
      std::vector<float> block = Pull(std::min(2048, frames - done));
      out.insert(out.end(), block.begin(), block.end());
    }
    return out;
  }
  // One second of stereo at 48000 Hz, so a time in seconds times 48000 is the frame number used in
  // the tests.
  std::vector<uint8_t> m_ogg = DataFile::DataFile_MakeOgg(2, 48000, StereoTone(48000, 48000));
  // The files a test streams from: they go, whatever the test's end, once the engine has quit.
  kftest::TempFolder m_folder{"kf_ogg_streams"};
};

// What Tremor makes of a whole image, interleaved.

TEST_F(OggStreams, StreamedVoicePlaysTheWholeDecodeAcrossBufferRefills) {
  const int32_t streamed = AddOgg(102, m_ogg);
  const int32_t whole = AddOgg(103, m_ogg, "snd_whole.ogg");
  ASSERT_GT(ZQAL_GetSound(whole)->buffer, 0);
  EXPECT_NEAR(ZQAL_SoundLength(streamed), 1.0, 1e-6);
  const std::vector<int16_t> reference = DecodeOgg(m_ogg);
  ASSERT_EQ(reference.size(), 96000u);

  // The whole decode plays Tremor's samples from its one buffer (scaled by the pan law).
  ASSERT_GT(Play(whole), 0);
  const std::vector<float> expected = PullTicking(20480);
  // The pan law's gain is measured from index 2, the left sample of frame 1, because the tone
  // starts at the zero of its sine and frame 0 gives no usable divisor.
  const double k = expected[2] / (reference[2] / 32768.0);
  // Silent output would give k = 0 and then match the scaled reference everywhere, so the gain
  // itself has to be checked first.
  EXPECT_GT(k, 0.5);
  for (size_t i = 0; i < expected.size(); ++i) ASSERT_NEAR(expected[i], k * reference[i] / 32768.0, 1e-3) << i;
  // The first voice must be gone before the streamed one starts, or the next pull would hold a mix
  // of both.
  ZQAL_StopAll(true);
  Tick();
  Tick();

  const int32_t voice = Play(streamed);
  ASSERT_GT(voice, kSoundIdVoice);
  EXPECT_TRUE(ZQAL_IsPlaying(voice));
  const std::vector<float> out = PullTicking(20480);  // five stereo buffers of 4096 frames
  for (size_t i = 0; i < out.size(); ++i) ASSERT_NEAR(out[i], expected[i], 1e-6) << i;
  EXPECT_NEAR(ZQAL_GetTrackPosition(voice), 20480 / 48000.0, 0.1);
}

TEST_F(OggStreams, WithoutDecodeThreadsTheListUpdatePollRefillsTheStream) {
  const int32_t sound = AddOgg(102, m_ogg);
  ASSERT_GT(Play(sound), 0);
  // Past the first two buffers the voice only sounds when the poll refilled them.
  std::vector<float> last;
  for (int32_t done = 0; done < 20480; done += 2048) {
    // Tick is not used here: the clock is moved by hand and only the poll runs. Two buffers hold
    // 8192 frames and the last block starts at frame 18432, so sound in it proves that refills
    // took place.
    Now() += 16'000'000;
    Audio_PollStreams();
    last = Pull(2048);
  }
  float peak = 0;
  for (float v : last) peak = std::max(peak, std::fabs(v));
  EXPECT_GT(peak, 0.1f);
}

TEST_F(OggStreams, LoopPointsRepeatTheirRegionAndKeepThePositionInside) {
  const int32_t sound = AddOgg(102, m_ogg);
  ZQAL_SetLoopStart(sound, 0.25);
  // In frames the loop runs from 12000 up to 24000. Output frame 24000 is therefore source frame
  // 12000, and after a second round output frame 36000 is source frame 12000 again, which gives
  // the offsets 12000 and 24000 subtracted below.
  ZQAL_SetLoopEnd(sound, 0.5);
  const int32_t voice = Play(sound, 0, true);
  ASSERT_GT(voice, 0);
  const std::vector<int16_t> reference = DecodeOgg(m_ogg);
  const std::vector<float> out = PullTicking(48000);
  const double k = out[2] / (reference[2] / 32768.0);
  // Frame 24000 is the loop end: what follows is the loop start again.
  for (size_t f = 24000; f < 24000 + 2000; ++f)
    ASSERT_NEAR(out[f * 2], k * reference[(f - 12000) * 2] / 32768.0, 1e-3) << f;
  for (size_t f = 36000; f < 36100; ++f)
    ASSERT_NEAR(out[f * 2], k * reference[(f - 24000) * 2] / 32768.0, 1e-3) << f;
  // After 48000 frames a plain running count would say 1.0 s. The position has to be folded back
  // into the loop, with the end itself excluded.
  const double at = ZQAL_GetTrackPosition(voice);
  EXPECT_GE(at, 0.25);
  EXPECT_LT(at, 0.5);
  EXPECT_TRUE(ZQAL_IsPlaying(voice));
}

TEST_F(OggStreams, NonLoopingVoiceEndsAndIsFreed) {
  // 6000 mono frames last an eighth of a second. Pulling 12000 runs well past the end, so the
  // voice finishes by itself and its event must not say it was stopped.
  const int32_t sound = AddOgg(102, DataFile::DataFile_MakeOgg(1, 48000, std::vector<int16_t>(6000, 3000)));
  const int32_t voice = Play(sound);
  PullTicking(12000);
  Tick();
  Tick();
  EXPECT_FALSE(ZQAL_IsPlaying(voice));
  EXPECT_FALSE(AudioEngine_Voices()[0]->inUse);
  const std::vector<AudioEndedEvent> ended = Ended();
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_EQ(ended[0].voiceId, voice);
  EXPECT_FALSE(ended[0].wasStopped);
}

TEST_F(OggStreams, PausedBeforeItsFirstPassStartsPaused) {
  const int32_t voice = Play(AddOgg(102, m_ogg));
  // No pass has run yet, so the source is not playing when the pause arrives. The request has to
  // be kept and honoured by the pass that starts the source.
  ZQAL_Pause(voice);
  Tick();
  EXPECT_EQ(SourceState(voice), AL_PAUSED);
  EXPECT_TRUE(ZQAL_IsPaused(voice));
  for (float s : Pull(512)) ASSERT_EQ(s, 0.0f);
  ZQAL_Resume(voice);
  EXPECT_EQ(SourceState(voice), AL_PLAYING);
  ZQAL_Pause(voice);  // a playing source pauses at once
  EXPECT_EQ(SourceState(voice), AL_PAUSED);
}

TEST_F(OggStreams, StopIsNotLostToALaterSeek) {
  const int32_t voice = Play(AddOgg(102, m_ogg));
  Tick();
  ASSERT_EQ(SourceState(voice), AL_PLAYING);
  CAudioVoice* record = Audio_GetVoice(voice);
  // Both requests reach the channel before the next pass, so that pass finds a stop and a newer
  // seek together. The seek must not replace the stop and bring the voice back.
  ZQAL_OggStop(record->sourceIndex);
  ZQAL_OggSetPosition(record->sourceIndex, 0.5);
  Tick();
  EXPECT_FALSE(ZQAL_OggIsBusy(record->sourceIndex));
  EXPECT_FALSE(record->inUse);
  for (float s : Pull(512)) ASSERT_EQ(s, 0.0f);
}

TEST_F(OggStreams, SeekMovesTheTrackPosition) {
  const int32_t voice = Play(AddOgg(102, m_ogg));
  Tick();
  ZQAL_SetTrackPosition(voice, 0.5);
  // The seek is carried out by a stream pass, so the position is read only after a tick.
  Tick();
  EXPECT_NEAR(ZQAL_GetTrackPosition(voice), 0.5, 0.01);
  const std::vector<int16_t> reference = DecodeOgg(m_ogg);
  const std::vector<float> out = Pull(256);
  // The seek lands on the frame the decoder gives for 500 ms (0.7071: the pan law).
  EXPECT_NEAR(out[2], 0.7071 * reference[24001 * 2] / 32768.0, 2e-2);

  // A play from an offset starts there.
  ZQAL_StopAll(true);
  Tick();
  AudioPlayParams p;
  Audio_PlayParamsInit(&p);
  p.sound = 0;
  p.offset = 0.25;
  const int32_t late = Audio_PlaySound(p);
  ASSERT_GT(late, 0);
  Tick();
  EXPECT_NEAR(ZQAL_GetTrackPosition(late), 0.25, 0.01);
}

TEST_F(OggStreams, MissingStreamFileIsReportedAndItsVoiceFreed) {
  const int32_t sound = AddOgg(100, {}, "snd_gone.ogg", "/nonexistent/snd_gone.ogg");
  ::testing::internal::CaptureStdout();
  // The capture covers the play call and both ticks, so the message is found whichever of these
  // steps prints it.
  const int32_t voice = Play(sound);
  Tick();
  Tick();
  const std::string log = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(log.find("Could not open Ogg file /nonexistent/snd_gone.ogg"), std::string::npos) << log;
  EXPECT_FALSE(ZQAL_IsPlaying(voice));
  EXPECT_FALSE(AudioEngine_Voices()[0]->inUse);
}

// A streamed file that is a FIFO or a device is refused with one line naming it, never waited
// on (the open would hold the stream pass for good); a link to a regular file streams.
TEST_F(OggStreams, AStreamedFileThatIsNotARegularFileIsRefusedWithOneLine) {
  const std::string& dir = m_folder.Path();
  const std::string real = dir + "/real.ogg";
  // The stream is a temporary, destroyed at the end of the statement, so the file is flushed and
  // closed before anything reads it.
  std::ofstream(real, std::ios::binary).write(reinterpret_cast<const char*>(m_ogg.data()), std::streamsize(m_ogg.size()));
  // Nobody writes to this FIFO, so an ordinary blocking open for reading would hang the test. The
  // two links show that the check looks at the target: one leads to a device and is refused, the
  // other to a regular file and plays.
  ASSERT_EQ(::mkfifo((dir + "/fifo.ogg").c_str(), 0600), 0);
  ASSERT_EQ(::symlink("/dev/null", (dir + "/device.ogg").c_str()), 0);
  ASSERT_EQ(::symlink(real.c_str(), (dir + "/linked.ogg").c_str()), 0);
  const struct {
    const char* name;
    bool plays;
  } cases[] = {{"fifo.ogg", false}, {"device.ogg", false}, {"linked.ogg", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir + "/" + c.name;
    // The message names the path as it was given, not the target of a link.
    const std::string refused = "Could not read file '" + path + "': it is not a regular file\n";
    ::testing::internal::CaptureStdout();
    const int32_t sound = AddOgg(100, {}, c.name, path.c_str());
    const int32_t voice = Play(sound);
    Tick();
    Tick();
    const std::string log = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(ZQAL_IsPlaying(voice), c.plays) << log;
    // Checks both directions: the refusal is printed for the cases that do not play and is absent
    // for the one that does.
    EXPECT_EQ(log.find(refused) != std::string::npos, !c.plays) << log;
    if (voice > 0) ZQAL_Stop(voice);
    Tick();
  }
}

TEST_F(OggStreams, CorruptDataIsReportedNotPlayed) {
  std::vector<uint8_t> bad = m_ogg;
  // Sixty bytes keep the beginning of the image but cannot hold all the Vorbis headers, so the
  // decoder fails on opening.
  bad.resize(60);
  const int32_t sound = AddOgg(102, bad);
  ::testing::internal::CaptureStdout();
  const int32_t voice = Play(sound);
  Tick();
  Tick();
  const std::string log = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(log.find("ov_open_callbacks returned"), std::string::npos) << log;
  EXPECT_FALSE(ZQAL_IsPlaying(voice));
  // The whole decode has to fail on the same data too, with 0 for no buffer.
  EXPECT_EQ(DecompressOgg(ZQAL_GetSound(sound)), 0);
}

TEST_F(OggStreams, StreamsAreDestroyedOnlyOnceTheirChannelIsIdle) {
  const std::string path = m_folder.Path() + "/stream.ogg";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(m_ogg.data()), std::streamsize(m_ogg.size()));
  const int32_t stream = ZQAL_CreateStream(path.c_str());
  EXPECT_EQ(stream, kSoundIdStream);
  const int32_t voice = Play(stream);
  Tick();
  EXPECT_EQ(SourceState(voice), AL_PLAYING);
  EXPECT_EQ(ZQAL_DestroyStream(stream), 1);
  // The first call already gave up the id, so a repeat is refused even while the channel still
  // plays the stream. An id outside the stream range is refused as well.
  EXPECT_EQ(ZQAL_DestroyStream(stream), -1);
  EXPECT_EQ(ZQAL_DestroyStream(kSoundIdVoice + 5), -1);
  EXPECT_EQ(ZQAL_CreateStream(path.c_str()), kSoundIdStream + 1);  // the slot is still held
  Tick();
  Tick();
  // The ticks have let the channel go idle and the stream go, so the lowest slot can be taken
  // again although the one after it is in use.
  EXPECT_EQ(ZQAL_CreateStream(path.c_str()), kSoundIdStream);
}

// Sets up the engine by hand, because the fixture would switch polling on and no thread would do
// the decoding.
TEST(OggStreamsThreaded, ThreadsFeedTheVoiceAndStopIt) {
  AudioEngineFixture::Now() = 1'000'000'000;
  AudioEngine_SetClock(AudioEngineFixture::Clock);
  Audio_SetDisabled(false);
  Audio_SetDeviceFactory(AudioEngineFixture::ManualDevice);
  Audio_Init();
  ASSERT_TRUE(Audio_IsInitialised());
  std::vector<uint8_t> ogg = DataFile::DataFile_MakeOgg(2, 48000, StereoTone(48000, 48000));
  const std::vector<uint8_t> block = OggDataBlock(ogg);
  ZQAL_AddSound({"snd_music.ogg", nullptr, 102, 1.0f, 0, 0, false});
  ZQAL_SetSoundData(0, 0, block.data());
  AudioPlayParams p;
  Audio_PlayParamsInit(&p);
  p.sound = 0;
  std::vector<int32_t> voices;
  for (int i = 0; i < 6; ++i) voices.push_back(Audio_PlaySound(p));  // sources on every thread
  auto* device = static_cast<ALCdevice_manual*>(alcGetContextsDevice(alcGetCurrentContext()));
  std::vector<float> out(4096);
  bool heard = false;
  // The threads fill buffers in their own time, so this retries every 5 ms, for about two seconds
  // at most, and ends at the first sample that is not zero.
  for (int i = 0; i < 400 && !heard; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    device->Pull(out.data(), 2048);
    for (float s : out) heard = heard || s != 0.0f;
  }
  EXPECT_TRUE(heard);
  for (int32_t v : voices) ZQAL_Stop(v);
  // A stop also has to pass through the threads, so the group falls silent some time after the
  // calls. The ticks let the engine notice this and free the voices.
  for (int i = 0; i < 400 && !ZQAL_GroupIsSilent(0); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    AudioEngineFixture::Now() += 16'000'000;
    Audio_Tick();  // the engine tick only: no events left for later tests
  }
  EXPECT_TRUE(ZQAL_GroupIsSilent(0));
  // The engine quits while its device factory and clock are still set. Both are global and are
  // cleared afterwards so that later tests do not inherit them.
  Audio_Quit();
  Audio_SetDeviceFactory(nullptr);
  AudioEngine_SetClock(nullptr);
}

}  // namespace
