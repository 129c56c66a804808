/*
 * Runs the mixer on a thread of its own while the test thread creates, plays, stops and deletes
 * the objects being mixed. The device thread pulls 256-frame blocks in a loop and counts them, and
 * the test thread uses that count to let mixing happen between its calls. The two share the device
 * and its context, an atomic stop flag and the atomic block count. The device has to be open
 * before the thread starts, and the thread has to be joined before the device closes.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "audio/al/AudioTestSupport.h"
#include "audio/al/Mixer.h"
#include "os/Thread.h"

namespace {
// A device thread pulling blocks from the manual device while the main thread works the API.
class MixerThreaded : public ::testing::Test, public AudioFixture {
 protected:
  void SetUp() override {
    Open(AL_FORMAT_STEREO16, 48000);
    // The loop uses the device from its first pass, so the thread starts after Open.
    ASSERT_TRUE(Thread_Start(&thread_, &DeviceLoop, this, "TestAudioDevice", kThreadPriorityNormal));
  }
  void TearDown() override {
    // Joining comes first, since the thread would otherwise pull from a device that is being
    // closed.
    StopDevice();
    Close();
  }
  void StopDevice() {
    stop_.store(true);
    Thread_Join(&thread_);
  }
  // Waits until the device thread has mixed `count` more blocks (bounded).
  void WaitBlocks(int count) {
    // A block already under way counts as the first one, so reaching a count of 2 shows that a
    // whole block began after the call. Running out of tries is not reported as a failure.
    int target = blocks_.load() + count;
    for (int i = 0; i < 5000 && blocks_.load() < target; ++i) Thread_Sleep(1);
  }
  static void DeviceLoop(ThreadRecord* t) {
    auto* self = static_cast<MixerThreaded*>(t->data);
    std::vector<int16_t> block(2 * 256);
    while (!self->stop_.load()) {
      self->device->Pull(block.data(), 256);
      // Counted after the pull, so the count covers finished blocks only.
      self->blocks_.fetch_add(1);
      Thread_Sleep(1);  // a real device waits for its next period
    }
  }
  ThreadRecord thread_;
  std::atomic<bool> stop_{false};
  std::atomic<int> blocks_{0};
};

// Each round changes buses, buffers, queues and tracked sounds under the running mixer, and
// deletes buffers and a bus while sources may still be using them. The checks after the loop look
// at what is left once the thread has stopped.
TEST_F(MixerThreaded, ApiCallsInterleaveWithTheDeviceThread) {
  std::vector<int16_t> pcm(2000, 3000);
  std::vector<int32_t> sources(8);
  alGenSources(8, sources.data());
  FakeEmitter emitter;
  emitter.bus = graph->MainBus();
  emitter.sources = {sources[0], sources[1]};
  for (int round = 0; round < 40; ++round) {
    int32_t busId = graph->CreateBus();
    MixBus* bus = graph->FindBus(busId);
    graph->AttachEmitter(&emitter, bus);  // bus-graph lock, then the context lock
    graph->SetBusGain(bus, 0.5f);
    std::vector<int32_t> buffers(6);
    alGenBuffers(6, buffers.data());
    for (int32_t b : buffers) alBufferData(b, AL_FORMAT_MONO16, pcm.data(), int32_t(pcm.size() * 2), 22050 + round * 100);
    for (size_t i = 0; i < 4; ++i) {
      alSourceStop(sources[i]);
      alSourcei(sources[i], AL_BUFFER, buffers[i]);
      alSourcef(sources[i], AL_PITCH, 0.5f + 0.25f * float(i));
      alSource3f(sources[i], AL_POSITION, float(i), 0, -1);
      TrackPlay(sources[i], 400000 + round, int32_t(i));
      alSourcePlay(sources[i]);
    }
    alSourceQueueBuffers(sources[5], 2, &buffers[4]);
    alSourcePlay(sources[5]);
    WaitBlocks(2);
    TrackStopped(sources[2]);
    alSourceStop(sources[2]);
    alDeleteBuffers(2, &buffers[0]);  // still playing: detached first
    alDeleteBuffers(1, &buffers[4]);  // queued
    graph->DestroyBus(bus);
    WaitBlocks(1);
    CollectEnded();
    alSourceStop(sources[5]);
    int32_t processed = 0;
    alGetSourcei(sources[5], AL_BUFFERS_PROCESSED, &processed);
    std::vector<int32_t> out(size_t(processed) + 1);
    if (processed > 0) alSourceUnqueueBuffers(sources[5], processed, out.data());
    for (size_t i = 0; i < 4; ++i) alSourceStop(sources[i]);
    alDeleteBuffers(6, buffers.data());  // some already gone: skipped
    // Clears an error that these calls may have left, so it does not carry into the next round.
    alGetError();
  }
  StopDevice();
  for (int32_t s : sources) {
    int32_t state = 0;
    alGetSourcei(s, AL_SOURCE_STATE, &state);
    EXPECT_NE(state, AL_PLAYING);
    EXPECT_EQ(Geti(s, AL_BUFFER), SourceRecord(s)->currentBuffer ? 1 : 0);
  }
  // The buffers of all 40 rounds are gone, including those deleted while attached or queued, and
  // the emitter is back on the main bus after its own bus was destroyed.
  EXPECT_EQ(context->bufferHead, nullptr);
  EXPECT_EQ(emitter.bus, graph->MainBus());
  // The rounds wait for 2 + 1 blocks each, about 120 in all, so 40 is a loose lower bound.
  EXPECT_GT(blocks_.load(), 40);
}

TEST_F(MixerThreaded, EndsReachTheTrackerFromTheDeviceThread) {
  // 300 frames do not fit in one 256-frame block, so a source needs at least two blocks to end.
  std::vector<int16_t> pcm(300, 1000);
  int32_t b = Buffer(pcm, AL_FORMAT_MONO16, 48000);
  std::vector<int32_t> sources(16);
  alGenSources(16, sources.data());
  for (int32_t s : sources) {
    alSourcei(s, AL_BUFFER, b);
    TrackPlay(s, 400000 + s, 1);
    alSourcePlay(s);
  }
  std::vector<AudioEndRecord> ended;
  for (int i = 0; i < 5000 && ended.size() < sources.size(); ++i) {
    Thread_Sleep(1);
    CollectEnded();
    TakeEnded(ended);
  }
  ASSERT_EQ(ended.size(), sources.size());
  // Nothing here stops a source, so the records must say that the sounds ended by themselves.
  for (const AudioEndRecord& r : ended) EXPECT_FALSE(r.wasStopped);
}
}  // namespace
