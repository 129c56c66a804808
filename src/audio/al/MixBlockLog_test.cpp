// The mixer's block log as the overlay's audio window reads it: copies of the mixed blocks,
// read under the log's lock while the device thread goes on mixing.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "audio/al/AudioTestSupport.h"
#include "audio/al/Mixer.h"

namespace {

class MixBlockLogTest : public ::testing::Test, public AudioFixture {
 protected:
  void TearDown() override { Close(); }
};

// What Keep gathers in one visit: the number of blocks, and the shape and samples of the block at
// index 0.
struct Seen {
  int blocks = 0;
  std::vector<int16_t> first;
  int32_t frames = 0, channels = 0, bytes = 0;
};

// Runs under the log's lock, which is not recursive, so it must not call the MixBlockLog
// functions. The samples are copied out because the log reuses its storage for later blocks.
// Blocks are read as 16-bit.
void Keep(const MixBlockRecord& r, int32_t index, void* user) {
  auto* seen = static_cast<Seen*>(user);
  ++seen->blocks;
  if (index != 0) return;
  seen->frames = r.frames;
  seen->channels = r.channels;
  seen->bytes = r.bytesPerSample;
  const auto* p = static_cast<const int16_t*>(r.block);
  seen->first.assign(p, p + r.frames * r.channels);
}

TEST_F(MixBlockLogTest, VisitsCopiesOfTheBlocksLastMixed) {
  Open(AL_FORMAT_STEREO16, 48000);
  const std::vector<int16_t> d = {1000, -2000, 3000, 16384, -16384, 32767, -32768, 500};
  const int32_t s = Source(Buffer(d, AL_FORMAT_MONO16, 48000));
  alSourcePlay(s);
  std::vector<int16_t> out = Pull16(8);
  Seen seen;
  // The visit goes up to the log's high-water mark rather than its current count, so the block is
  // still found after AdvanceSources has reset the count.
  MixBlockLog_Visit(Keep, &seen);
  ASSERT_GE(seen.blocks, 1);
  EXPECT_EQ(seen.frames, 8);
  EXPECT_EQ(seen.channels, 2);
  EXPECT_EQ(seen.bytes, 2);
  EXPECT_EQ(seen.first, out);
  // The device reusing its buffer leaves the log's copy alone.
  std::memset(out.data(), 0, out.size() * sizeof(int16_t));
  Seen again;
  MixBlockLog_Visit(Keep, &again);
  EXPECT_EQ(again.first, seen.first);
}

TEST_F(MixBlockLogTest, ThreadedReadsWhileTheDeviceMixes) {
  Open(AL_FORMAT_STEREO16, 48000);
  std::vector<int16_t> d(4096);
  for (size_t k = 0; k < d.size(); ++k) d[k] = int16_t(k * 13);
  const int32_t s = Source(Buffer(d, AL_FORMAT_MONO16, 48000));
  alSourcei(s, AL_LOOPING, 1);
  alSourcePlay(s);
  std::atomic<bool> done{false};
  std::thread device([&] {
    // The block length cycles from 64 to 70 frames, so a record paired with another block's
    // samples would fail the size check.
    for (int i = 0; i < 300; ++i) Pull16(64 + i % 7);
    done = true;
  });
  int visits = 0;
  // Testing visits as well guarantees one pass even if the device thread finishes first.
  while (!done || visits == 0) {
    Seen seen;
    MixBlockLog_Visit(Keep, &seen);
    if (seen.blocks) {
      EXPECT_EQ(int32_t(seen.first.size()), seen.frames * seen.channels);
    }
    ++visits;
  }
  device.join();
  EXPECT_GT(visits, 0);
}

}  // namespace
