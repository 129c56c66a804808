/*
 * Tests sync groups, which play several Ogg tracks in step, by comparing pulled output with
 * separately decoded tracks and by checking states, messages and positions. Most tests run in
 * manual mode: ZQAL_SyncGroupPass does the work of the group's thread and Pull draws the sound, so
 * the test decides when a block is mixed and when it is heard. The threaded tests let the real
 * thread run and poll it with short sleeps. Starting, pausing, stopping and unloading are requests
 * there and here, so a pass or some frames must follow before their effect is checked.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <thread>

#include "audio/AudioEngineTestSupport.h"
#include "audio/OggAudio.h"
#include "audio/OggTestSupport.h"

namespace {

std::vector<int16_t> Tone(int32_t channels, int32_t frames, int32_t rate, double hz) {
  std::vector<int16_t> out(size_t(frames) * size_t(channels));
  // The integer division gives all channels of a frame the same value: in stereo, samples 6 and 7
  // both belong to frame 3. A peak of 8000 leaves room for two tones at about 16000, far below the
  // 32767 clamp.
  for (size_t i = 0; i < out.size(); ++i) out[i] = int16_t(8000 * std::sin(2 * M_PI * hz * double(i / size_t(channels)) / rate));
  return out;
}


class SyncGroups : public AudioEngineFixture {
 protected:
  void SetUp() override {
    // Manual mode is set before the engine comes up and dropped after it has gone down, so no
    // group of a test meets the other mode.
    ZQAL_SyncGroupsSetManual(true);
    AudioEngineFixture::SetUp();
  }
  void TearDown() override {
    AudioEngineFixture::TearDown();
    ZQAL_SyncGroupsSetManual(false);
  }
  int32_t AddOgg(const std::vector<uint8_t>& ogg, const char* name = "snd_track.ogg") {
    // The count before the add is the new sound's id. It doubles as the index of its data in group
    // 0, which keeps the entries distinct.
    const int32_t index = ZQAL_SoundCount();
    AudioSoundEntry e{name, nullptr, 102, 1.0f, 0, index, false, 0.0f};
    ZQAL_AddSound(e);
    ZQAL_SetSoundData(0, index, Block(ogg));
    return index;
  }
  // Audio group 1 ("music") loaded with one Ogg sound whose data lies in the group's own file
  // image, as a loaded group's sounds do; returns the sound.
  int32_t AddLoadedMusic(const std::vector<uint8_t>& ogg) {
    ZQAL_AddGroup("audiogroup_default");
    ZQAL_AddGroup("music");
    const int32_t sound = ZQAL_SoundCount();
    ZQAL_AddSound({"snd_music.ogg", nullptr, 102, 1.0f, 1, 0, false});
    std::vector<uint8_t> image = OggDataBlock(ogg);
    // The address is taken before the image is moved. Moving a vector hands over its heap block,
    // so the sound's data still lies in the image that the group receives.
    ZQAL_SetSoundData(1, 0, image.data());
    EXPECT_TRUE(ZQAL_GroupStartLoad(1, std::move(image)));
    WaitForGroup(1);
    return sound;
  }
  // A tick and the end of a frame: an unloaded group's image is freed then.
  void Frame() {
    Tick();
    ZQAL_PopLoadedGroup();
  }
  // The tracks last 24000 / 48000 = 0.5 s and 36000 / 48000 = 0.75 s; the unequal lengths let a
  // test tell the longest track from the shortest.
  std::vector<uint8_t> m_a = DataFile::DataFile_MakeOgg(2, 48000, Tone(2, 24000, 48000, 440));
  std::vector<uint8_t> m_b = DataFile::DataFile_MakeOgg(2, 48000, Tone(2, 36000, 48000, 550));
};

TEST_F(SyncGroups, TrackLimitAndFormatRulesRefuseWithTheirMessages) {
  const int32_t group = ZQAL_SyncGroupCreate(false);
  ASSERT_EQ(group, 0);
  const int32_t a = AddOgg(m_a);
  // The same sound may fill every track; each add returns the next track index, 0 to 31.
  for (int i = 0; i < 32; ++i) ASSERT_EQ(ZQAL_SyncGroupAdd(group, a), i);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(ZQAL_SyncGroupAdd(group, a), -1);
  // The group is still full here, so the messages expected below also show that a full group has
  // its candidates' format checked.
  const int32_t slow = AddOgg(DataFile::DataFile_MakeOgg(2, 22050, Tone(2, 2000, 22050, 300)), "snd_slow.ogg");
  EXPECT_EQ(ZQAL_SyncGroupAdd(group, slow), -1);
  const int32_t mono = AddOgg(DataFile::DataFile_MakeOgg(1, 48000, Tone(1, 2000, 48000, 300)), "snd_mono.ogg");
  EXPECT_EQ(ZQAL_SyncGroupAdd(group, mono), -1);
  const int32_t wav = AddConstant(100, 100);
  EXPECT_EQ(ZQAL_SyncGroupAdd(group, wav), -1);
  EXPECT_EQ(ZQAL_SyncGroupAdd(group, 999), -1);
  EXPECT_EQ(ZQAL_SyncGroupAdd(7, a), -1);
  const std::string log = ::testing::internal::GetCapturedStdout();
  for (const char* text :
       {"Warning: Audio sync groups cannot contain more than 32 tracks.\n",
        "Note: Sync group 0 uses assets with a sample rate of 48000Hz, but asset snd_slow has a sample rate of 22050Hz\n",
        "Note: Sync group 0 uses assets with 2 channel(s), but asset snd_mono has 1 channel(s)\n",
        "Error: cannot play uncompressed sounds in a sync group\n", "Error: no sound exists for soundid 999\n"})
    EXPECT_NE(log.find(text), std::string::npos) << text << "\nin:\n" << log;
  EXPECT_EQ(ZQAL_SyncGroupGetRate(group), 48000);
  EXPECT_EQ(ZQAL_SyncGroupGetChannels(group), 2);
  EXPECT_EQ(ZQAL_SyncGroupGetRate(5), -1);

  SyncGroupDebugInfo info;
  SyncGroupDebugTrack tracks[40];
  // Selecting a group that does not exist makes the query return 1, yet the group count is still
  // filled in.
  ZQAL_SetDebugSyncGroup(3);
  EXPECT_EQ(ZQAL_SyncGroupDebugInfo(&info, tracks, 40), 1);
  EXPECT_EQ(info.groupCount, 1);
  EXPECT_EQ(ZQAL_SyncGroupDebugTrackCount(), 0);
  ZQAL_SetDebugSyncGroup(group);
  ASSERT_EQ(ZQAL_SyncGroupDebugInfo(&info, tracks, 40), 0);
  EXPECT_EQ(info.trackCount, 32);
  EXPECT_EQ(info.sourceState, 0);
  // Track names are reported without the ".ogg" of the sound entry.
  EXPECT_STREQ(tracks[31].name, "snd_track");
  EXPECT_EQ(tracks[31].rate, 48000);
  EXPECT_EQ(tracks[31].channels, 2);
}

// One block is 4096 stereo frames, so 8192 samples, and block n starts at sample n * 8192 of the
// decoded tracks. Two blocks are mixed ahead, which is why a gain change is heard only after the
// blocks already waiting.
TEST_F(SyncGroups, TracksMixInLockstepAndAGainChangeRampsOverTheNextBlock) {
  const int32_t empty = ZQAL_SyncGroupCreate(false);
  ZQAL_SyncGroupStart(empty);  // no tracks: nothing starts
  ZQAL_SyncGroupPass(empty);
  EXPECT_FALSE(ZQAL_SyncGroupIsPlaying(empty));

  const int32_t group = ZQAL_SyncGroupCreate(false);
  const int32_t a = AddOgg(m_a), b = AddOgg(m_b);
  ASSERT_EQ(ZQAL_SyncGroupAdd(group, a), 0);
  ASSERT_EQ(ZQAL_SyncGroupAdd(group, b), 1);
  EXPECT_EQ(ZQAL_SyncGroupGetPosition(group), 0.0);
  ZQAL_SyncGroupStart(group);
  ZQAL_SyncGroupStart(group);
  ZQAL_SyncGroupPass(group);
  ZQAL_SyncGroupStart(group);  // already playing: a later start changes nothing
  ZQAL_SyncGroupPass(group);
  EXPECT_TRUE(ZQAL_SyncGroupIsPlaying(group));
  EXPECT_FALSE(ZQAL_SyncGroupIsPaused(group));

  const std::vector<int16_t> ra = DecodeOgg(m_a), rb = DecodeOgg(m_b);
  // The expected sample: each track is scaled and rounded by itself, then the sum is clamped and
  // brought to the float range.
  auto mixed = [&](size_t i, double ga, double gb) {
    return std::clamp(std::lrint(ra[i] * ga) + std::lrint(rb[i] * gb), -32767L, 32767L) / 32768.0;
  };
  std::vector<float> out = Pull(4096);  // block 0
  // Measures the output scale from the left sample of frame 1. Frame 0 would not do, as both sines
  // start at zero there and the division would be by almost nothing.
  const double k = out[2] / mixed(2, 1, 1);
  EXPECT_GT(k, 0.5);
  for (size_t i = 0; i < out.size(); ++i) ASSERT_NEAR(out[i], k * mixed(i, 1, 1), 1e-3) << i;
  EXPECT_NEAR(ZQAL_SyncGroupGetPosition(group), 4096 / 48000.0, 0.01);

  // Blocks 0 and 1 were mixed at full gain before this change, so block 2 is the first that can
  // show it.
  ZQAL_SetGain(b, 0.0f, 0);
  Tick();  // the tick hands the new gain to the track
  ZQAL_SyncGroupPass(group);  // refills block 0 with block 2: b ramps from 1 to 0
  out = Pull(4096);  // block 1, still at 1
  for (size_t i = 0; i < out.size(); ++i) ASSERT_NEAR(out[i], k * mixed(8192 + i, 1, 1), 1e-3) << i;
  ZQAL_SyncGroupPass(group);
  // Over this block b's gain falls sample by sample: 1 at i = 0, 0.5 at i = 4096 and nearly 0 at
  // the end.
  out = Pull(4096);  // block 2
  for (size_t i = 0; i < out.size(); ++i)
    ASSERT_NEAR(out[i], k * mixed(16384 + i, 1, 1.0 - double(i) / 8192.0), 2e-3) << i;
  ZQAL_SyncGroupPass(group);
  // Four blocks make 16384 frames, still short of the 24000 of the shorter track, so no track end
  // disturbs the comparison.
  out = Pull(4096);  // block 3: b silent
  for (size_t i = 0; i < out.size(); ++i) ASSERT_NEAR(out[i], k * mixed(24576 + i, 1, 0), 1e-3) << i;

  ZQAL_SyncGroupPause(group);
  ZQAL_SyncGroupPass(group);
  EXPECT_TRUE(ZQAL_SyncGroupIsPaused(group));
  ZQAL_SyncGroupResume(group);
  ZQAL_SyncGroupPass(group);
  EXPECT_FALSE(ZQAL_SyncGroupIsPaused(group));
  ZQAL_SyncGroupStop(group);
  ZQAL_SyncGroupPass(group);
  EXPECT_FALSE(ZQAL_SyncGroupIsPlaying(group));
  ZQAL_SyncGroupDestroy(group);
  // A destroyed group answers -1, unlike one that has not started, which answers 0.
  EXPECT_EQ(ZQAL_SyncGroupGetPosition(group), -1.0);
  EXPECT_EQ(ZQAL_SyncGroupCreate(true), group);  // the slot is taken again
}

TEST_F(SyncGroups, ALoopingGroupKeepsItsPositionBelowTheLongestTrack) {
  const int32_t group = ZQAL_SyncGroupCreate(true);
  ASSERT_EQ(ZQAL_SyncGroupAdd(group, AddOgg(m_a)), 0);
  ASSERT_EQ(ZQAL_SyncGroupAdd(group, AddOgg(m_b)), 1);
  ZQAL_SyncGroupStart(group);
  // 30 pulls of 4096 frames are 122880 frames, over three rounds of the 36000-frame track, so the
  // position has to wrap several times.
  for (int i = 0; i < 30; ++i) {
    ZQAL_SyncGroupPass(group);
    Pull(4096);
    const double at = ZQAL_SyncGroupGetPosition(group);
    ASSERT_GE(at, 0.0);
    ASSERT_LT(at, 36000 / 48000.0);
  }
  EXPECT_TRUE(ZQAL_SyncGroupIsPlaying(group));
}

TEST_F(SyncGroups, ANonLoopingGroupStopsWhenItsTracksEnd) {
  const int32_t group = ZQAL_SyncGroupCreate(false);
  ASSERT_EQ(ZQAL_SyncGroupAdd(group, AddOgg(m_a)), 0);
  ZQAL_SyncGroupStart(group);
  // The track ends within the sixth pull (24000 / 4096 = 5.9); twelve leave ample time for the
  // group to notice and stop.
  for (int i = 0; i < 12; ++i) {
    ZQAL_SyncGroupPass(group);
    Pull(4096);
  }
  EXPECT_FALSE(ZQAL_SyncGroupIsPlaying(group));
}

TEST_F(SyncGroups, UnloadingAnAudioGroupDropsItsTracksBeforeItsDataGoes) {
  const int32_t music = AddLoadedMusic(m_a);
  const int32_t other = AddOgg(m_b);
  const int32_t group = ZQAL_SyncGroupCreate(true);
  ASSERT_EQ(ZQAL_SyncGroupAdd(group, music), 0);
  ASSERT_EQ(ZQAL_SyncGroupAdd(group, other), 1);
  ZQAL_SyncGroupStart(group);
  ZQAL_SyncGroupPass(group);
  ASSERT_TRUE(ZQAL_SyncGroupIsPlaying(group));

  ASSERT_TRUE(ZQAL_GroupUnload(1));
  // Frames alone must not complete the unload, since the group's track still reads the image; only
  // the pass below closes that track.
  Frame();
  Frame();
  EXPECT_FALSE(ZQAL_GroupCanLoad(1)) << "still unloading: the track has not been closed by its thread";
  ZQAL_SyncGroupPass(group);  // closes the music track
  Frame();
  EXPECT_TRUE(ZQAL_GroupCanLoad(1)) << "unloaded once no track holds its sounds";
  EXPECT_EQ(ZQAL_GetSound(music)->data, nullptr);

  // The other track plays on; the dropped one is read no more (the image is gone).
  for (int i = 0; i < 12; ++i) {
    ZQAL_SyncGroupPass(group);
    Pull(4096);
  }
  EXPECT_TRUE(ZQAL_SyncGroupIsPlaying(group));
  SyncGroupDebugInfo info;
  SyncGroupDebugTrack tracks[2];
  ZQAL_SetDebugSyncGroup(group);
  ASSERT_EQ(ZQAL_SyncGroupDebugInfo(&info, tracks, 2), 0);
  // A dropped track keeps its place under the name "NULL", so the indices of the other tracks do
  // not shift.
  EXPECT_STREQ(tracks[0].name, "NULL");
  EXPECT_STREQ(tracks[1].name, "snd_track");

  ::testing::internal::CaptureStdout();
  EXPECT_EQ(ZQAL_SyncGroupAdd(group, music), -1);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "snd_music: Audio Group 1 is not loaded\n");
  // A restart opens only the tracks that kept their sound: the group does not fail.
  ZQAL_SyncGroupStop(group);
  // The stop has to be carried out by a pass before the start, or the group would not open its
  // tracks afresh.
  ZQAL_SyncGroupPass(group);
  ZQAL_SyncGroupStart(group);
  ZQAL_SyncGroupPass(group);
  Frame();
  EXPECT_TRUE(ZQAL_SyncGroupIsPlaying(group));
}

// The group thread decodes on while the main thread unloads the group of its track's sound,
// or ends the game: the group's file image must outlive every read of it.
class SyncGroupUnloadThreaded : public SyncGroups, public ::testing::WithParamInterface<bool> {
 protected:
  // Goes past SyncGroups::SetUp and TearDown to the engine fixture, so manual mode stays off and
  // the group's own thread runs, while the helpers are still inherited.
  void SetUp() override { AudioEngineFixture::SetUp(); }
  void TearDown() override { AudioEngineFixture::TearDown(); }
  // Frames with the device pulling (so the group thread refills its buffers) until
  // `done(heard)` holds, at most `frames` of them; whether anything was heard.
  template <typename F>
  bool PlayUntil(F&& done, int frames = 400) {
    bool heard = false;
    // `done` is asked before each frame. With 5 ms of sleep a frame, the default limit allows at
    // least two seconds.
    for (int i = 0; i < frames && !done(heard); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      Frame();
      for (float s : Pull(2048)) heard = heard || s != 0.0f;
    }
    return heard;
  }
};

TEST_P(SyncGroupUnloadThreaded, TheGroupImageOutlivesTheTracksThatReadIt) {
  const bool gameEnd = GetParam();
  const int32_t music = AddLoadedMusic(m_a);
  const int32_t group = ZQAL_SyncGroupCreate(true);
  ASSERT_EQ(ZQAL_SyncGroupAdd(group, music), 0);
  ZQAL_SyncGroupStart(group);
  // Sound must have been heard first; this proves that the thread is reading the image when the
  // unload or the shutdown begins.
  ASSERT_TRUE(PlayUntil([](bool heard) { return heard; }));
  if (gameEnd) {
    Audio_Quit();  // the group's thread is joined before the images go
    EXPECT_FALSE(ZQAL_SyncGroupIsPlaying(group));
    return;
  }
  ASSERT_TRUE(ZQAL_GroupUnload(1));
  // The result tells only whether sound was heard, so the check after it decides whether the wait
  // succeeded or ran out of frames.
  PlayUntil([](bool) { return ZQAL_GroupCanLoad(1); });
  ASSERT_TRUE(ZQAL_GroupCanLoad(1));
  PlayUntil([&](bool) { return !ZQAL_SyncGroupIsPlaying(group); });  // its only track is gone
  EXPECT_FALSE(ZQAL_SyncGroupIsPlaying(group));
  // The condition is never met, so all 40 frames are pulled, and false means that each was silent.
  EXPECT_FALSE(PlayUntil([](bool) { return false; }, 40)) << "a dropped track is heard no more";
}

// Bool() runs the test with false, named Unload, and with true, named GameEnd.
INSTANTIATE_TEST_SUITE_P(UnloadOrGameEnd, SyncGroupUnloadThreaded, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "GameEnd" : "Unload"; });

// Uses no fixture, so it installs the clock and the device factory before Audio_Init and clears
// both after Audio_Quit, to leave nothing for later tests.
TEST(SyncGroupsThreaded, TheGroupThreadPlaysAndIsJoinedOnDestroy) {
  AudioEngine_SetClock(AudioEngineFixture::Clock);
  Audio_SetDisabled(false);
  Audio_SetDeviceFactory(AudioEngineFixture::ManualDevice);
  Audio_Init();
  ASSERT_TRUE(Audio_IsInitialised());
  std::vector<uint8_t> ogg = DataFile::DataFile_MakeOgg(2, 48000, Tone(2, 24000, 48000, 440));
  // The sound is given a pointer into this block, so the block has to live until the engine has
  // shut down.
  const std::vector<uint8_t> block = OggDataBlock(ogg);
  ZQAL_AddSound({"snd_track.ogg", nullptr, 102, 1.0f, 0, 0, false});
  ZQAL_SetSoundData(0, 0, block.data());
  const int32_t group = ZQAL_SyncGroupCreate(true);
  ASSERT_EQ(ZQAL_SyncGroupAdd(group, 0), 0);
  ZQAL_SyncGroupStart(group);
  // The cast holds because the factory set above makes the manual device.
  auto* device = static_cast<ALCdevice_manual*>(alcGetContextsDevice(alcGetCurrentContext()));
  // 4096 floats take the 2048 stereo frames of each pull.
  std::vector<float> out(4096);
  bool heard = false;
  for (int i = 0; i < 400 && !heard; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    Audio_Tick();  // the engine tick only: no events left for later tests
    device->Pull(out.data(), 2048);
    for (float s : out) heard = heard || s != 0.0f;
  }
  EXPECT_TRUE(heard);
  EXPECT_TRUE(ZQAL_SyncGroupIsPlaying(group));
  ZQAL_SyncGroupDestroy(group);
  EXPECT_FALSE(ZQAL_SyncGroupIsPlaying(group));
  Audio_Quit();
  Audio_SetDeviceFactory(nullptr);
  AudioEngine_SetClock(nullptr);
}

}  // namespace
