/*
 * Plays made-up sounds through the audio engine and checks what scripts would see of it: ids,
 * gains, positions, ended records and posted events. Two clocks are moved by hand: Pull draws
 * frames from the mixer and so moves playback on, while Tick moves gain ramps, frees stopped
 * voices and lets ended records be read. Many checks depend on which of the two has run and how
 * often. Most cases share one fixture, under two names, for voices and for groups; the case with
 * audio turned off stands outside it.
 */
#include "audio/AudioEngine.h"

#include <gtest/gtest.h>

#include <cmath>

#include "audio/AudioEngineTestSupport.h"
#include "audio/al/PlaybackEndTracker.h"
#include "library/AsyncRequests.h"
#include "library/ds/CDS_Map.h"
#include "library/ds/DS_Registry.h"

namespace {

using Voices = AudioEngineFixture;

// The pool holds 128 voices. Play 129 at priority 5 is refused because an equal priority is not
// lower; at priority 6 the play succeeds and takes the source of the first voice, index 0, leaving
// the second voice alone.
TEST_F(Voices, FullPoolStealsOnlyAStrictlyLowerPriority) {
  const int32_t sound = AddConstant(1000, 48000);
  std::vector<int32_t> ids;
  for (int i = 0; i < 128; ++i) ids.push_back(Play(sound, 5));
  ASSERT_GT(ids.front(), kSoundIdVoice);
  ASSERT_EQ(ids.back(), ids.front() + 127);
  EXPECT_EQ(Play(sound, 5), -1);
  const int32_t stealer = Play(sound, 6);
  // A refused play sets up no voice and takes no id.
  EXPECT_EQ(stealer, ids.front() + 128);
  EXPECT_FALSE(ZQAL_IsPlaying(ids.front()));
  EXPECT_TRUE(ZQAL_IsPlaying(ids[1]));
  EXPECT_TRUE(ZQAL_IsPlaying(stealer));
  EXPECT_EQ(Audio_GetVoice(stealer)->sourceIndex, 0);
  Tick();
  std::vector<AudioEndedEvent> ended = Ended();
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_EQ(ended[0].voiceId, ids.front());
  // A stolen voice is reported as stopped, not as having run out.
  EXPECT_TRUE(ended[0].wasStopped);
}

// A sound with no file is refused before a voice is taken: with every source busy it cuts
// none of them off, whatever its priority.
TEST_F(Voices, ASoundWithNoFileTakesNoVoice) {
  const int32_t sound = AddConstant(1000, 48000);
  std::vector<int32_t> ids;
  for (int i = 0; i < 128; ++i) ids.push_back(Play(sound, 5));
  const int32_t missing = AddConstant(1000, 480);
  ZQAL_GetSound(missing)->unplayable = true;
  // Priority 100 would beat every playing 5, so a steal made before the file check would show up
  // in the loop below and as an ended record.
  EXPECT_EQ(Play(missing, 100), -1);
  for (int32_t id : ids) EXPECT_TRUE(ZQAL_IsPlaying(id)) << id;
  Tick();
  EXPECT_TRUE(Ended().empty());
}

// A soft stop has two stages. The id is dead at once and the output falls silent, but the source
// stays in AL_PLAYING and the voice in use through the first tick, which already delivers the
// ended record. The second tick stops the source and frees the voice.
TEST_F(Voices, SoftStopIsSilentAtOnceAndFreesTheSourceTwoTicksLater) {
  const int32_t sound = AddConstant(16000, 48000);
  const int32_t voice = Play(sound, 1);
  ASSERT_GT(voice, 0);
  Pull(256);
  ZQAL_Stop(voice);
  EXPECT_FALSE(ZQAL_IsPlaying(voice));
  EXPECT_FALSE(ZQAL_Exists(voice));
  // A stopped voice's id answers like an unknown one, with gain 0, not with its last gain.
  EXPECT_EQ(ZQAL_GetGain(voice), 0.0f);
  ZQAL_Stop(voice);  // a second soft stop changes nothing
  Pull(256);  // the mixer may ramp its first block down from the old gain
  for (float s : Pull(256)) ASSERT_EQ(s, 0.0f);
  Tick();
  std::vector<AudioEndedEvent> ended = Ended();
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_EQ(ended[0].voiceId, voice);
  EXPECT_EQ(ended[0].soundId, sound);
  EXPECT_TRUE(ended[0].wasStopped);
  // The record has been handed out by now, yet the source is still held. Code that reuses sources
  // must go by inUse, not by the ended record.
  EXPECT_EQ(SourceState(voice), AL_PLAYING);
  EXPECT_TRUE(AudioEngine_Voices()[0]->inUse);
  Tick();
  EXPECT_EQ(SourceState(voice), AL_STOPPED);
  EXPECT_FALSE(AudioEngine_Voices()[0]->inUse);
  EXPECT_TRUE(Ended().empty());  // one record per voice
}

TEST_F(Voices, ASoundThatRunsOutIsMixedAndReportedNotStopped) {
  // 480 frames of a 1 kHz tone, played at the device's rate: no resampling in the way.
  std::vector<int16_t> tone(480);
  // One cycle is 48 samples, so the 480 frames hold ten whole cycles, with a peak of 16000 /
  // 32768, about 0.49 of full scale.
  for (size_t i = 0; i < tone.size(); ++i) tone[i] = int16_t(std::lround(16000 * std::sin(2 * M_PI * 1000 * i / 48000.0)));
  const int32_t sound = AddSound(tone);
  const int32_t voice = Play(sound);
  ASSERT_GT(voice, 0);
  // 480 frames / 48000 Hz = 0.01 s.
  EXPECT_NEAR(ZQAL_SoundLength(sound), 0.01, 1e-6);
  std::vector<float> out = Pull(1024);
  // Centred and relative: both channels carry the tone at one gain.
  const float k = out[2 * 5] / (tone[5] / 32768.0f);
  // The output is interleaved stereo, so out[10] is the left sample of frame 5. The gain is
  // measured there, where the tone is about 9741 and far from zero, and every other frame is then
  // held to the same gain.
  EXPECT_GT(k, 0.5f);
  for (size_t i = 0; i < 480; ++i) {
    ASSERT_NEAR(out[2 * i], k * tone[i] / 32768.0f, 1e-4) << i;
    ASSERT_EQ(out[2 * i], out[2 * i + 1]) << i;
  }
  // From frame 480 on the output must be exactly 0: no tail, no repeat of the last sample.
  for (size_t i = 480; i < 1024; ++i) ASSERT_EQ(out[2 * i], 0.0f) << i;
  Tick();
  std::vector<AudioEndedEvent> ended = Ended();
  ASSERT_EQ(ended.size(), 1u);
  // wasStopped is what tells a sound that ran out from one that was cut off.
  EXPECT_FALSE(ended[0].wasStopped);
  EXPECT_FALSE(ZQAL_IsPlaying(voice));
}

// The voices are stopped from the last to the first, so a list sorted by id or by source would
// fail: record 0 must belong to ids[9] and record 9 to ids[0].
TEST_F(Voices, EndedRecordsKeepTheOrderOfTheirEnds) {
  const int32_t sound = AddConstant(100, 4800);
  std::vector<int32_t> ids;
  for (int i = 0; i < 10; ++i) ids.push_back(Play(sound));
  for (int i = 9; i >= 0; --i) ZQAL_Stop(ids[size_t(i)]);
  Tick();
  std::vector<AudioEndedEvent> ended = Ended();
  ASSERT_EQ(ended.size(), 10u);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(ended[size_t(i)].voiceId, ids[size_t(9 - i)]);
}

// Tick takes nanoseconds and the ramp times are in milliseconds, so 250'000'000 is a quarter of a
// 1000 ms ramp. From 1.0 to 0.3 the gain is 0.825 after 250 ms and 0.475 after 750 ms.
TEST_F(Voices, GainRampsFollowTheClockAndEndExactly) {
  const int32_t sound = AddConstant(1000, 48000 * 4);
  const int32_t voice = Play(sound);
  ZQAL_SetGain(voice, 0.3f, 1000);
  EXPECT_EQ(ZQAL_GetGain(voice), 1.0f);  // the ramp moves with the tick
  Tick(250'000'000);
  EXPECT_NEAR(ZQAL_GetGain(voice), 1.0f - 0.7f * 0.25f, 1e-5);
  Tick(500'000'000);
  EXPECT_NEAR(ZQAL_GetGain(voice), 1.0f - 0.7f * 0.75f, 1e-5);
  Tick(250'000'000);
  // An exact comparison: at its end the ramp must land on the target itself, without a rounding
  // remainder.
  EXPECT_EQ(ZQAL_GetGain(voice), 0.3f);
  // A sound's own ramp to 0 over 1000 ms: exactly 0 at the first tick after its end.
  ZQAL_SetGain(sound, 0.0f, 1000);
  Tick(999'000'000);
  // At 999 ms about 0.001 of the gain is left. The next tick goes to 1001 ms, past the end, and
  // must give 0 rather than a value below it.
  EXPECT_GT(ZQAL_GetGain(sound), 0.0f);
  Tick(2'000'000);
  EXPECT_EQ(ZQAL_GetGain(sound), 0.0f);
  // The voice's own gain is still 0.3; the sound's gain of 0 silences it, since the effective gain
  // takes in both.
  EXPECT_EQ(AudioEngine_EffectiveGain(Audio_GetVoice(voice)), 0.0f);
  // Negative gains clamp to 0; a time of 0 sets the gain at once.
  ZQAL_SetGain(voice, -3.0f, 0);
  EXPECT_EQ(ZQAL_GetGain(voice), 0.0f);
}

// Pitch is held between 0.0039 and 256 for voices and sounds alike, so 0 and negative values
// become the lower bound instead of stopping playback.
TEST_F(Voices, PitchIsClampedAndUnknownIdsGiveNeutralValues) {
  const int32_t sound = AddConstant(1000, 4800);
  const int32_t voice = Play(sound);
  const struct {
    float asked, kept;
  } cases[] = {{0.0f, 0.0039f}, {1000.0f, 256.0f}, {-1.0f, 0.0039f}, {2.5f, 2.5f}};
  for (const auto& c : cases) {
    ZQAL_SetPitch(voice, c.asked);
    EXPECT_EQ(ZQAL_GetPitch(voice), c.kept) << c.asked;
    ZQAL_SetPitch(sound, c.asked);
    EXPECT_EQ(ZQAL_GetPitch(sound), c.kept) << c.asked;
  }
  // Unknown ids do not fail but give fixed answers: pitch 1 and gain 0 for a voice, length -1 and
  // type -1 for a sound.
  EXPECT_EQ(ZQAL_GetPitch(kSoundIdVoice + 999), 1.0f);
  EXPECT_EQ(ZQAL_GetGain(kSoundIdVoice + 999), 0.0f);
  EXPECT_EQ(ZQAL_SoundLength(77), -1.0);
  EXPECT_EQ(ZQAL_GetSoundType(77), -1);
  EXPECT_EQ(ZQAL_GetSoundType(sound), 0);
  // A voice answers with the name of the sound it plays.
  EXPECT_EQ(ZQAL_GetName(voice), std::string("snd_test"));
  EXPECT_EQ(ZQAL_FindSoundByName("snd_test"), sound);
  EXPECT_EQ(Play(77), -1);
}

// Out-of-range values are treated in two ways: a track position past the end is ignored and the
// old one kept, while loop points are clamped to the sound's length or to 0.
TEST_F(Voices, TrackPositionAndLoopPoints) {
  const int32_t sound = AddConstant(1000, 48000);  // one second
  ZQAL_SetTrackPosition(sound, 0.5);
  EXPECT_EQ(ZQAL_GetTrackPosition(sound), 0.5);
  ZQAL_SetTrackPosition(sound, 2.0);  // past the end: kept
  EXPECT_EQ(ZQAL_GetTrackPosition(sound), 0.5);
  const int32_t voice = Play(sound);
  EXPECT_NEAR(ZQAL_GetTrackPosition(voice), 0.5, 1e-4);  // a new voice starts at the sound's position
  Pull(4800);
  // 4800 frames at 48000 Hz are 0.1 s, added to the start at 0.5.
  EXPECT_NEAR(ZQAL_GetTrackPosition(voice), 0.6, 1e-3);
  ZQAL_SetLoopEnd(sound, 5.0);
  EXPECT_EQ(ZQAL_GetLoopEnd(sound), 1.0);
  ZQAL_SetLoopStart(sound, 3.0);
  EXPECT_EQ(ZQAL_GetLoopStart(sound), 1.0);
  ZQAL_SetLoopStart(voice, -1.0);
  EXPECT_EQ(ZQAL_GetLoopStart(voice), 0.0);
  ZQAL_SetLoop(voice, true);
  EXPECT_TRUE(ZQAL_GetLoop(voice));
  // Looping was set on the voice, and the sound it came from must not change.
  EXPECT_FALSE(ZQAL_GetLoop(sound));
}

// Pausing a sound pauses the sound and the voices playing it. Resuming one voice leaves the sound
// itself paused; ZQAL_ResumeAll clears that too.
TEST_F(Voices, PauseAndResume) {
  const int32_t sound = AddConstant(1000, 48000);
  const int32_t a = Play(sound), b = Play(sound);
  ZQAL_Pause(sound);
  EXPECT_TRUE(ZQAL_IsPaused(a));
  EXPECT_TRUE(ZQAL_IsPaused(b));
  EXPECT_TRUE(ZQAL_IsPlaying(a));  // paused voices still count as playing
  ZQAL_Resume(a);
  EXPECT_FALSE(ZQAL_IsPaused(a));
  EXPECT_TRUE(ZQAL_IsPaused(sound));
  ZQAL_ResumeAll();
  EXPECT_FALSE(ZQAL_IsPaused(sound));
}

// The count asked for is a minimum: 6 gives 8 and 7 gives 10, while 128 is kept.
TEST_F(Voices, ChannelCountRoundsUpAndStopsEveryVoice) {
  const struct {
    int32_t asked, count;
  } cases[] = {{5, 6}, {6, 8}, {7, 10}, {1, 4}, {128, 128}};
  for (const auto& c : cases) {
    ZQAL_SetChannelCount(c.asked);
    EXPECT_EQ(ZQAL_GetChannelCount(), c.count) << c.asked;
  }
  const int32_t sound = AddConstant(1000, 48000);
  const int32_t a = Play(sound), b = Play(sound);
  ZQAL_SetChannelCount(6);
  EXPECT_FALSE(ZQAL_IsPlaying(a));
  // The voice list is emptied by the call itself, but the two ended records are read after the
  // next tick.
  EXPECT_TRUE(AudioEngine_Voices().empty());
  Tick();
  std::vector<AudioEndedEvent> ended = Ended();
  ASSERT_EQ(ended.size(), 2u);
  EXPECT_TRUE(ended[0].wasStopped && ended[1].wasStopped);
  // Either order of the two records is accepted here.
  EXPECT_TRUE(ended[0].voiceId == a || ended[1].voiceId == a);
  EXPECT_TRUE(ended[0].voiceId == b || ended[1].voiceId == b);
  // The new pool plays.
  EXPECT_GT(Play(sound), 0);
  for (int i = 0; i < 5; ++i) Play(sound);
  // Asking for 6 gives a count of 8, yet six plays leave six entries: the list grows as voices are
  // needed and is not filled up to the count beforehand.
  EXPECT_EQ(int32_t(AudioEngine_Voices().size()), 6);
}

// Two separate refusals: sound 0 belongs to group 1, which is never loaded here, and sound 1 names
// a file that does not exist.
TEST_F(Voices, UnloadedGroupsAndUnplayableSoundsRefuseToPlay) {
  ZQAL_AddGroup("audiogroup_default");
  ZQAL_AddGroup("music");
  AudioSoundEntry inGroup{"snd_music.wav", nullptr, 101, 1.0f, 1, 0, false};
  ZQAL_AddSound(inGroup);
  AudioSoundEntry missing{"snd_gone.ogg", "/nowhere/snd_gone.ogg", 100, 1.0f, 0, 0, true};
  ZQAL_AddSound(missing);
  EXPECT_EQ(Play(0), -1);
  EXPECT_TRUE(ZQAL_Exists(1));  // it keeps its index
  EXPECT_EQ(ZQAL_GetSoundType(1), 1);
  EXPECT_EQ(Play(1), -1);
}

TEST_F(Voices, GroupVoicesStopTogetherAndGroupBuffersGo) {
  const int32_t a = AddConstant(1000, 48000), b = AddConstant(1000, 48000);
  ZQAL_GetSound(b)->audioGroup = 1;
  ZQAL_AddGroup("audiogroup_default");
  ZQAL_AddGroup("music");
  // The groups exist and the sounds carry their group numbers by now; the load that follows works
  // on group 1, which has to know sound b first.
  ZQAL_AssignGroupSounds();
  ASSERT_TRUE(ZQAL_GroupStartLoad(1, {}));
  WaitForGroup(1);
  const int32_t va = Play(a), vb = Play(b);
  EXPECT_FALSE(ZQAL_GroupIsSilent(1));
  ZQAL_StopGroupSounds(1);
  EXPECT_TRUE(ZQAL_IsPlaying(va));
  EXPECT_FALSE(ZQAL_IsPlaying(vb));
  EXPECT_FALSE(ZQAL_GroupIsSilent(1));  // silent once the soft stop has freed the voice
  // Two ticks, as a soft stop needs to free its source.
  Tick();
  Tick();
  EXPECT_TRUE(ZQAL_GroupIsSilent(1));
  // The buffer id is copied first, because freeing sets the field to -1 and the id is still needed
  // to ask OpenAL about it.
  const int32_t buffer = ZQAL_GetSound(b)->buffer;
  ZQAL_FreeSoundBuffer(ZQAL_GetSound(b));
  EXPECT_EQ(ZQAL_GetSound(b)->buffer, -1);
  EXPECT_FALSE(alIsBuffer(buffer));
}

// With audio disabled before Audio_Init, the engine does not start and each call still has to
// return a harmless value, so that a game can run without sound.
TEST(AudioOff, EveryInterfaceCallIsNeutral) {
  Audio_SetDisabled(true);
  Audio_Init();
  EXPECT_FALSE(Audio_IsInitialised());
  EXPECT_FALSE(AudioEngine_IsRunning());
  AudioPlayParams p;
  Audio_PlayParamsInit(&p);
  p.sound = 0;
  EXPECT_EQ(Audio_PlaySound(p), -1);
  EXPECT_FALSE(Audio_Exists(0));
  EXPECT_STREQ(Audio_GetName(0), "<undefined>");
  EXPECT_EQ(Audio_FindSoundByName("x"), -1);
  EXPECT_STREQ(Audio_SystemStatus(), "unavailable");
  EXPECT_FALSE(Audio_GroupLoad(1));
  Audio_Update();
  Audio_Quit();
  // The switch outlives this test, so it is set back for the tests that run after it.
  Audio_SetDisabled(false);
  EXPECT_STREQ(Audio_SystemStatus(), "available");
}

}  // namespace

namespace {

// The snapshot has a record for each of the 128 sources, busy or not. An idle one has buffer -1,
// the name "none" and state 0.
TEST_F(Voices, TheSourceSnapshotShowsEverySourceAndItsBuffer) {
  const int32_t sound = AddConstant(1000, 4800);
  const int32_t voice = Play(sound);
  Pull(1200);
  int32_t count = 0;
  AudioSourceInfo* records = Audio_GetSourceSnapshot(&count);
  ASSERT_NE(records, nullptr);
  ASSERT_EQ(count, 128);
  const AudioSourceInfo& first = records[0];
  EXPECT_EQ(first.sourceId, AudioEngine_SourceId(Audio_GetVoice(voice)->sourceIndex));
  EXPECT_STREQ(first.bufferName, "snd_test");
  EXPECT_EQ(first.state, 1);
  // The gain is reported as an integer, with 65535 for a gain of 1.
  EXPECT_EQ(first.gain, 65535);
  EXPECT_EQ(first.sampleOffset, 1200);
  // 1200 of 4800 frames played is 0.25.
  EXPECT_FLOAT_EQ(first.fraction, 0.25f);
  EXPECT_EQ(records[1].bufferId, -1);
  EXPECT_STREQ(records[1].bufferName, "none");
  EXPECT_EQ(records[1].state, 0);
  // The caller owns the block; freeing it also nulls the holder.
  FreeHeldBlock(&records);
  EXPECT_EQ(records, nullptr);
  FreeHeldBlock(&records);  // an empty holder is left alone
  EXPECT_EQ(ZQAL_GetOutputSampleRate(), 48000);
  EXPECT_EQ(ZQAL_GetOutputChannels(), 2);
}

}  // namespace


namespace {

// The values of one fired event, copied out inside the callback so that the test can compare them
// after the event queue has been worked off.
struct Posted {
  int32_t subtype;
  double soundId, assetId, wasStopped;
};
std::vector<Posted> g_posted;

// Gives -1 for a missing map or key. None of the values expected below is -1, so a key that was
// left out fails the test.
double MapReal(int32_t map, const char* key) {
  RValue k;
  RValue_ConstructString(&k, key);
  const DsMapEntry* e = DsMap_Get(map) ? DsMap_Get(map)->Find(&k) : nullptr;
  RValue_Destroy(&k);
  return e ? e->m_value.m_real : -1;
}

void Fire(int32_t subtype) {
  const int32_t map = Async_GetLoadMap();
  g_posted.push_back({subtype, MapReal(map, "sound_id"), MapReal(map, "asset_id"), MapReal(map, "was_stopped")});
}

// Audio_Update queues the events and ProcessHttpEvents fires them. The five stopped voices end
// before the five that run out, so event i must belong to ids[i].
TEST_F(Voices, AudioUpdatePostsOnePlaybackEndedEventPerVoiceInOrder) {
  g_posted.clear();
  Async_SetEventFire(Fire);
  const int32_t sound = AddConstant(100, 480);
  std::vector<int32_t> ids;
  for (int i = 0; i < 10; ++i) ids.push_back(Play(sound));
  for (int i = 0; i < 5; ++i) ZQAL_Stop(ids[size_t(i)]);
  // 1024 frames are more than the 480 of the sound, so the voices still playing reach their end.
  Pull(1024);  // the other five run out
  Audio_Update();
  ProcessHttpEvents();
  // The callback is removed before the assertions, since a failing ASSERT leaves the function at
  // once.
  Async_SetEventFire(nullptr);
  ASSERT_EQ(g_posted.size(), 10u);
  for (size_t i = 0; i < 10; ++i) {
    EXPECT_EQ(g_posted[i].subtype, 80);
    EXPECT_EQ(g_posted[i].soundId, ids[i]) << i;
    EXPECT_EQ(g_posted[i].assetId, sound);
    EXPECT_EQ(g_posted[i].wasStopped, i < 5 ? 1 : 0) << i;
  }
}

}  // namespace

namespace {

using AudioGroups = AudioEngineFixture;

// Takes a group through its whole life: not loaded, loading, loaded, unloading, not loaded. A load
// can start in the first state only, and an unload is refused until the load is done.
TEST_F(AudioGroups, LoadOnItsThreadUnloadOnceSilentAndGain) {
  ZQAL_AddGroup("audiogroup_default");
  ZQAL_AddGroup("music");
  for (int i = 0; i < 3; ++i) {
    AudioSoundEntry e{"snd_music.wav", nullptr, 101, 1.0f, 1, i, false, 0.0f};
    ZQAL_AddSound(e);
    ZQAL_SetSoundData(1, i, Block(DataFile::DataFile_MakeWav(1, 48000, std::vector<int16_t>(48000, 800))));
  }
  // Group 0 counts as loaded from the start and can be neither loaded nor unloaded.
  EXPECT_TRUE(ZQAL_GroupIsLoaded(0));
  EXPECT_EQ(ZQAL_GroupProgress(0), 100);
  EXPECT_FALSE(ZQAL_GroupCanLoad(0));
  EXPECT_FALSE(ZQAL_GroupUnload(0));
  EXPECT_EQ(ZQAL_GroupProgress(1), 0);
  EXPECT_EQ(ZQAL_GroupSounds(1), (std::vector<int32_t>{0, 1, 2}));

  ASSERT_TRUE(ZQAL_GroupStartLoad(1, {}));
  EXPECT_FALSE(ZQAL_GroupStartLoad(1, {}));  // still loading: no second load, no second event
  EXPECT_FALSE(ZQAL_GroupUnload(1));
  WaitForGroup(1);
  EXPECT_EQ(ZQAL_GroupProgress(1), 100);
  // A finished load is handed out once; after that the queue gives -1.
  EXPECT_EQ(ZQAL_PopLoadedGroup(), 1);
  EXPECT_EQ(ZQAL_PopLoadedGroup(), -1);
  EXPECT_GT(ZQAL_GetSound(2)->buffer, 0);

  const int32_t voice = Play(1);
  ASSERT_GT(voice, 0);
  ZQAL_SetGroupGain(1, 0.5f, 1000);
  Tick(500'000'000);
  // Halfway from 1 to 0.5 is 0.75. The voice and its sound are at gain 1, so the effective gain
  // equals the group's.
  EXPECT_NEAR(ZQAL_GetGroupGain(1), 0.75f, 1e-3);
  EXPECT_NEAR(AudioEngine_EffectiveGain(Audio_GetVoice(voice)), 0.75f, 1e-3);

  // The call returns true at once, but the buffers go later: a voice may still be reading one
  // until its soft stop is over.
  EXPECT_TRUE(ZQAL_GroupUnload(1));
  EXPECT_FALSE(ZQAL_GroupIsLoaded(1));
  EXPECT_FALSE(ZQAL_GroupCanLoad(1));  // unloading
  Tick();
  EXPECT_GT(ZQAL_GetSound(1)->buffer, 0);  // its voice is still finishing
  Tick();
  Tick();
  Tick();
  EXPECT_EQ(ZQAL_GetSound(1)->buffer, -1);
  EXPECT_EQ(ZQAL_GetSound(1)->data, nullptr);
  EXPECT_TRUE(ZQAL_GroupCanLoad(1));
  EXPECT_EQ(Play(1), -1);
}

// A group with no sounds refuses to load instead of finishing at once. The number 7 names no group
// and gets neutral answers, with a gain of 1 so that it would not mute anything.
TEST_F(AudioGroups, AGroupWithoutSoundsCannotLoad) {
  ZQAL_AddGroup("audiogroup_default");
  ZQAL_AddGroup("empty");
  EXPECT_FALSE(ZQAL_GroupCanLoad(1));
  EXPECT_FALSE(ZQAL_GroupStartLoad(1, {}));
  EXPECT_EQ(ZQAL_GroupProgress(1), 0);
  EXPECT_EQ(ZQAL_GroupProgress(7), 0);
  EXPECT_EQ(ZQAL_GroupName(7), nullptr);
  EXPECT_EQ(ZQAL_GetGroupGain(7), 1.0f);
}

}  // namespace
