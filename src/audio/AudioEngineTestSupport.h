#pragma once
// Test fixture: the engine running over a manual output device (stereo float, 48000 Hz) with
// a clock the test moves, and generated WAV sounds added as data-file sounds would be.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <deque>
#include <vector>

#include "audio/AudioEngine.h"
#include "audio/AudioSystem.h"
#include "audio/al/AudioLib.h"
#include "audio/al/Device.h"
#include "audio/al/PlaybackEndTracker.h"
#include "datafile/GameData.h"

class AudioEngineFixture : public ::testing::Test {
 public:
  static int64_t& Now() {
    static int64_t now = 0;
    return now;
  }
  static int64_t Clock() { return Now(); }
  static ALCdevice_struct* ManualDevice() { return new ALCdevice_manual(AL_FORMAT_STEREO_FLOAT32, 48000); }

 protected:
  void SetUp() override {
    // The end tracker is the process's: a library test's sources still pending there would end
    // as this engine's voices.
    FlushTracker();
    std::vector<AudioEndRecord> drop;
    TakeEnded(drop);
    Audio_SetDisabled(false);
    Now() = 5'000'000'000;
    AudioEngine_SetClock(Clock);
    Audio_SetDeviceFactory(ManualDevice);
    Audio_Init();
    ASSERT_TRUE(Audio_IsInitialised());
  }
  void TearDown() override {
    Audio_Quit();
    Audio_SetDeviceFactory(nullptr);
    AudioEngine_SetClock(nullptr);
    Audio_SetDisabled(false);
  }

  // A data block (u32 length, then the bytes) kept alive for the test.
  const uint8_t* Block(const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t>& b = m_blocks.emplace_back(bytes.size() + 4);
    uint32_t n = uint32_t(bytes.size());
    std::memcpy(b.data(), &n, 4);
    std::memcpy(b.data() + 4, bytes.data(), bytes.size());
    return b.data();
  }

  // A mono 16-bit sound of `samples` at `rate`, prepared as group 0's sounds are.
  int32_t AddSound(const std::vector<int16_t>& samples, int32_t rate = 48000, const char* name = "snd_test.wav") {
    const int32_t index = ZQAL_SoundCount();
    AudioSoundEntry e{name, nullptr, 101, 1.0f, 0, index, false, 0.0f};
    ZQAL_AddSound(e);
    ZQAL_SetSoundData(0, index, Block(DataFile::DataFile_MakeWav(1, rate, samples)));
    ZQAL_LoadSoundData(ZQAL_GetSound(index), 0);
    return index;
  }
  int32_t AddConstant(int16_t value, int32_t frames) { return AddSound(std::vector<int16_t>(size_t(frames), value)); }

  int32_t Play(int32_t sound, double priority = 0, bool loop = false) {
    AudioPlayParams p;
    Audio_PlayParamsInit(&p);
    p.sound = sound;
    p.priority = priority;
    p.loop = loop;
    return Audio_PlaySound(p);
  }

  // Interleaved stereo floats of the next `frames` frames.
  std::vector<float> Pull(int32_t frames) {
    auto* device = static_cast<ALCdevice_manual*>(alcGetContextsDevice(alcGetCurrentContext()));
    std::vector<float> out(size_t(frames) * 2, -99.0f);
    device->Pull(out.data(), frames);
    return out;
  }

  std::vector<AudioEndedEvent> Ended() {
    std::vector<AudioEndedEvent> out;
    ZQAL_TakeEndedEvents(out);
    return out;
  }

  int32_t SourceState(int32_t voiceId) {
    for (CAudioVoice* v : AudioEngine_Voices())
      if (v->voiceId == voiceId) {
        int32_t state = 0;
        alGetSourcei(AudioEngine_SourceId(v->sourceIndex), AL_SOURCE_STATE, &state);
        return state;
      }
    return 0;
  }

  void Tick(int64_t advanceNs = 16'000'000) {
    Now() += advanceNs;
    Audio_Tick();
  }

  // Ticks until the group's loader thread has finished and the tick has seen it (bounded).
  void WaitForGroup(int32_t group) {
    for (int i = 0; i < 2000 && !ZQAL_GroupIsLoaded(group); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      Tick();
    }
    ASSERT_TRUE(ZQAL_GroupIsLoaded(group));
  }

  std::deque<std::vector<uint8_t>> m_blocks;
};
