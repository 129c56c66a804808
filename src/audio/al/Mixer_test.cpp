/*
 * Checks the mixer against numbers worked out by hand. A test opens a device with a chosen format
 * and rate, sets up sources through the AL calls or by writing to their records, pulls blocks and
 * compares samples, positions, states and end records. A pull both mixes and advances, so a
 * position read after it is where the next block starts, and a change made between pulls shows in
 * the next one. The tests after the mixing ones call the gain, panning and accumulation functions
 * directly.
 */
#include "audio/al/Mixer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "audio/al/AudioTestSupport.h"

namespace {
// The output conversion: x 32768, clamped to the 16-bit range, truncated.
int16_t Pcm(float x) {
  // Full scale does not fit: 1.0 becomes 32768 and is clamped to 32767, while -1.0 gives exactly
  // -32768. The clamp has to come before the cast, which is undefined outside the range.
  float v = x * 32768.0f;
  if (v > 32767.0f) v = 32767.0f;
  if (v < -32768.0f) v = -32768.0f;
  return int16_t(v);
}
// The inverse of the output scaling. Dividing by a power of two is exact here, so Pcm(S16(v))
// gives v back for a 16-bit v.
float S16(int v) { return float(v) / 32768.0f; }

// Tests open the device themselves because format and rate differ between them, and between the
// cases of one test.
class MixerTest : public ::testing::Test, public AudioFixture {
 protected:
  void TearDown() override { Close(); }
  int32_t Play(int32_t buffer, bool direct = true) {
    int32_t s = Source(buffer);
    // A direct source skips panning, so at gain 1 a mono sample reaches both stereo speakers
    // unchanged and the expected values stay simple. Without it a centred source is scaled by 1 /
    // sqrt(2).
    if (direct) alSourcei(s, DIRECT_MIX, 1);
    alSourcePlay(s);
    return s;
  }
};

TEST_F(MixerTest, EqualRatesGiveOneFramePerFrameAndTheSourceEnds) {
  Open(AL_FORMAT_STEREO16, 48000);
  const std::vector<int16_t> d = {1000, -2000, 3000, 16384, -16384, 32767, -32768, 500};
  int32_t s = Source(Buffer(d, AL_FORMAT_MONO16, 48000));
  TrackPlay(s, 400001, 17);
  alSourcePlay(s);
  // The block is twice as long as the data, so the source ends in the middle and the other 8
  // frames must be silent.
  std::vector<int16_t> out = Pull16(16);
  // Centred on the listener: no panning (a = 0), base = 1 / sqrt(2) on both speakers.
  const float base = (1.0f - 0.0f) / std::sqrt(2.0f);
  for (int i = 0; i < 16; ++i) {
    // Every frame of the data is heard, the last one too.
    int16_t want = i < 8 ? Pcm(base * S16(d[size_t(i)])) : 0;
    EXPECT_EQ(out[size_t(2 * i)], want) << i;
    EXPECT_EQ(out[size_t(2 * i + 1)], want) << i;
  }
  EXPECT_EQ(Geti(s, AL_SOURCE_STATE), AL_STOPPED);
  // Ending by itself also rewinds the source, so the position is 0 and not 8.
  EXPECT_EQ(SourceRecord(s)->readPosition, 0u);
  std::vector<AudioEndRecord> ended = Ended();
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_EQ(ended[0].soundId, 17);
  EXPECT_FALSE(ended[0].wasStopped);
  EXPECT_EQ(MixBlockLog_Count(), 0);  // reset by AdvanceSources
  EXPECT_GE(MixBlockLog_HighWater(), 1);
}

TEST_F(MixerTest, ResamplesWithFixedPointSteps) {
  Open(AL_FORMAT_STEREO_FLOAT32, 48000);
  std::vector<int16_t> d(64);
  // The values follow a curve, not a straight line, so reading the wrong neighbour would change
  // the result.
  for (size_t k = 0; k < d.size(); ++k) d[k] = int16_t(int(k * k * 7) % 20000 - 9000);
  int32_t s = Play(Buffer(d, AL_FORMAT_MONO16, 22050));
  // 22050 / 48000 * 16384 is 7526.4, truncated to 7526.
  const uint32_t step = uint32_t(1.0f * 1.0f * 22050.0f / 48000.0f * 16384.0f);
  ASSERT_EQ(step, 7526u);
  std::vector<float> out = PullFloat(32);
  for (uint32_t i = 0; i < 32; ++i) {
    // Output frame 3 sits at 3 * 7526 = 22578, which is frame 1 with fraction 6194, or t of about
    // 0.378. The last output frame reads from frame 14, well inside the 64.
    uint32_t total = i * step, cur = total >> 14;
    float t = float(total & 0x3FFF) / 16384.0f;
    float want = (1.0f - t) * S16(d[cur]) + t * S16(d[cur + 1]);
    EXPECT_FLOAT_EQ(out[2 * i], want) << i;
    EXPECT_FLOAT_EQ(out[2 * i + 1], want) << i;
  }
  // 32 * 7526 = 240832, which leaves the source at frame 14 with fraction 11456.
  EXPECT_EQ(uint32_t(Geti(s, AL_SAMPLE_OFFSET)), (32 * step) >> 14);
  EXPECT_EQ(SourceRecord(s)->fraction, (32 * step) & 0x3FFF);
}

// Each reader against the interpolation written out frame by frame, bit for bit, over a long
// stretch (the readers take it several frames at a time) for steps below and above one frame.
TEST_F(MixerTest, ReadersMatchTheFrameByFrameInterpolationExactly) {
  struct Case {
    int32_t format, channels, bytes, rate;
    float pitch;
  };
  const Case cases[] = {{AL_FORMAT_MONO16, 1, 2, 44100, 1.0f},       {AL_FORMAT_MONO16, 1, 2, 22050, 1.0f},
                        {AL_FORMAT_MONO16, 1, 2, 48000, 1.7f},       {AL_FORMAT_MONO8, 1, 1, 44100, 1.0f},
                        {AL_FORMAT_MONO_FLOAT32, 1, 4, 32000, 1.0f}, {AL_FORMAT_STEREO16, 2, 2, 44100, 1.0f}};
  // The largest step is 1.7 frames, so 301 output frames reach about frame 510 and the partner
  // frame is still inside the 800. The odd count leaves a remainder for a reader that takes 2, 4
  // or 8 frames at a time.
  constexpr int32_t kSourceFrames = 800, kFrames = 301;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << c.format << " at " << c.rate << " pitch " << c.pitch);
    Open(AL_FORMAT_STEREO_FLOAT32, 48000);
    std::vector<uint8_t> data(size_t(kSourceFrames * c.channels * c.bytes));
    uint32_t seed = 99;
    for (size_t k = 0; k < data.size(); k += size_t(c.bytes)) {
      seed = seed * 1664525u + 1013904223u;
      if (c.bytes == 4) {
        const float f = float(int32_t(seed >> 8) % 20000) / 20000.0f;
        std::memcpy(&data[k], &f, 4);
      } else {
        std::memcpy(&data[k], &seed, size_t(c.bytes));
      }
    }
    auto value = [&](uint32_t frame, int32_t channel) {
      return SampleValue(&data[size_t((frame * uint32_t(c.channels) + uint32_t(channel)) * uint32_t(c.bytes))], c.bytes);
    };
    const int32_t s = Source(Buffer(data, c.format, c.rate));
    alSourcef(s, AL_PITCH, c.pitch);
    // The source is never played, so it still stands at position 0 with fraction 0, and output
    // frame i lies at exactly i * step.
    const AudioSource* source = SourceRecord(s);
    const SoundBuffer* buffer = source->currentBuffer;
    ASSERT_NE(buffer, nullptr);
    SourceReader reader = FindSourceReader(c.channels, c.bytes);
    ASSERT_NE(reader, nullptr);
    std::vector<float> out(size_t(kFrames * c.channels));
    // The reader is called without the mixer around it, so no gain, panning or advance touches the
    // values.
    ASSERT_EQ(reader(out.data(), kFrames, buffer, source, device), kFrames);
    const uint32_t step = SourceStep(source, buffer, device);
    for (uint32_t i = 0; i < uint32_t(kFrames); ++i) {
      const uint32_t total = i * step, cur = total >> 14;
      const float t = float(total & 0x3FFF) / 16384.0f;
      for (int32_t ch = 0; ch < c.channels; ++ch)
        ASSERT_EQ(out[size_t(i * uint32_t(c.channels) + uint32_t(ch))],
                  (1.0f - t) * value(cur, ch) + t * value(cur + 1, ch))
            << "frame " << i << " channel " << ch;
    }
    Close();
  }
}

TEST_F(MixerTest, AdvanceUsesTheStepOfEachRateAndPitch) {
  struct Case {
    int32_t bufferRate, deviceRate;
    float pitch;
  };
  const Case cases[] = {{48000, 48000, 1.0f}, {22050, 48000, 1.0f}, {44100, 48000, 1.0f},
                        {48000, 44100, 1.0f}, {48000, 48000, 0.5f}, {11025, 48000, 1.7f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bufferRate << " on " << c.deviceRate << " pitch " << c.pitch);
    Open(AL_FORMAT_STEREO16, c.deviceRate);
    int32_t s = Source(Buffer(std::vector<int16_t>(20000, 100), AL_FORMAT_MONO16, c.bufferRate));
    alSourcef(s, AL_PITCH, c.pitch);
    alSourcePlay(s);
    // Two blocks show that the fraction is carried over the edge between them. Dropping it after
    // the first block would leave the position short.
    Pull16(1000);
    Pull16(1000);
    // For 11025 Hz at pitch 1.7 the step is 6397. After 2000 frames the total is 12794000, which
    // is frame 780 with fraction 14480.
    const uint32_t step = uint32_t(1.0f * c.pitch * float(c.bufferRate) / float(c.deviceRate) * 16384.0f);
    EXPECT_EQ(uint32_t(Geti(s, AL_SAMPLE_OFFSET)), (2000 * step) >> 14);
    EXPECT_EQ(SourceRecord(s)->fraction, (2000 * step) & 0x3FFF);
    Close();
  }
}

TEST_F(MixerTest, LoopSeamInterpolatesTowardsTheLoopStart) {
  // At 8 frames per second the loop points in seconds fall on whole frames: 0.25 s is frame 2 and
  // 0.625 s is frame 5.
  Open(AL_FORMAT_STEREO_FLOAT32, 8);
  const std::vector<int16_t> d = {10 * 256, 20 * 256, 30 * 256, 70 * 256, 50 * 256, 90 * 256};
  int32_t s = Source(Buffer(d, AL_FORMAT_MONO16, 8));
  alSourcei(s, DIRECT_MIX, 1);
  alSourcei(s, AL_LOOPING, 1);
  alSourcef(s, AL_PITCH, 1.5f);  // step 24576: one and a half frames
  SetSourceBufferLoopPoint(s, LOOP_START_SECONDS, 0.25f);   // frame 2
  SetSourceBufferLoopPoint(s, LOOP_END_SECONDS, 0.625f);    // frame 5
  alSourcePlay(s);
  std::vector<float> out = PullFloat(12);
  // frame: 0, 1.5, 3, 4.5 (4 towards the loop start 2), then 3, 4.5, 3, ...
  const float k = 1.0f / 128.0f;
  // In units of 1/128, position 1.5 is halfway between 20 and 30, giving 25, and 4.5 is halfway
  // between frame 4 (50) and the loop start (30), giving 40. From 4.5 the next position is 6,
  // which wraps to 3, so 70 and 40 alternate from then on.
  const float want[12] = {10 * k, 25 * k, 70 * k, 40 * k, 70 * k, 40 * k,
                          70 * k, 40 * k, 70 * k, 40 * k, 70 * k, 40 * k};
  for (int i = 0; i < 12; ++i) EXPECT_FLOAT_EQ(out[size_t(2 * i)], want[i]) << i;
  // 12 x 1.5 = 18 frames: (18 - 5) mod 3 + 2 = 3.
  EXPECT_EQ(Geti(s, AL_SAMPLE_OFFSET), 3);
  EXPECT_EQ(Geti(s, AL_SOURCE_STATE), AL_PLAYING);
}

TEST_F(MixerTest, QueueHandsOverMidBlockWithoutAGap) {
  Open(AL_FORMAT_STEREO_FLOAT32, 48000);
  // The samples are multiples of 4096, and 4096 / 32768 is 1/8, so sample n is heard as n * k.
  const float k = 1.0f / 8.0f;
  {
    int32_t a = Buffer(std::vector<int16_t>{1 * 4096, 2 * 4096, 3 * 4096}, AL_FORMAT_MONO16, 48000);
    int32_t b = Buffer(std::vector<int16_t>{4 * 4096, 5 * 4096, 6 * 4096, 7 * 4096}, AL_FORMAT_MONO16, 48000);
    int32_t s = Source();
    alSourcei(s, DIRECT_MIX, 1);
    const int32_t q[] = {a, b};
    alSourceQueueBuffers(s, 2, q);
    alSourcePlay(s);
    // The two buffers hold 7 frames together, so one block of 10 covers the handover, the end of
    // the queue and the silence after it.
    std::vector<float> out = PullFloat(10);
    const float want[10] = {1 * k, 2 * k, 3 * k, 4 * k, 5 * k, 6 * k, 7 * k, 0, 0, 0};
    for (int i = 0; i < 10; ++i) EXPECT_FLOAT_EQ(out[size_t(2 * i)], want[i]) << i;
    EXPECT_EQ(Geti(s, AL_SOURCE_STATE), AL_STOPPED);
    EXPECT_EQ(Geti(s, AL_BUFFERS_PROCESSED), 2);
  }
  {
    // At 1.5 frames per frame the interpolation reaches into the next buffer.
    int32_t a = Buffer(std::vector<int16_t>{1 * 4096, 2 * 4096}, AL_FORMAT_MONO16, 48000);
    int32_t b = Buffer(std::vector<int16_t>{3 * 4096, 4 * 4096, 5 * 4096, 6 * 4096}, AL_FORMAT_MONO16, 48000);
    int32_t s = Source();
    alSourcei(s, DIRECT_MIX, 1);
    alSourcef(s, AL_PITCH, 1.5f);
    const int32_t q[] = {a, b};
    alSourceQueueBuffers(s, 2, q);
    TrackPlay(s, 400002, 2);
    alSourcePlay(s);
    std::vector<float> out = PullFloat(2);
    EXPECT_FLOAT_EQ(out[0], 1 * k);
    // Position 1.5 lies between the last frame of a (2) and the first of b (3), so the result is
    // 2.5. Holding the last frame of a would give 2.
    EXPECT_FLOAT_EQ(out[2], 0.5f * (2 * k) + 0.5f * (3 * k));
    EXPECT_EQ(Geti(s, AL_BUFFERS_PROCESSED), 1);
    EXPECT_EQ(SourceRecord(s)->currentBuffer, BufferRecord(b));
    EXPECT_EQ(Geti(s, AL_SAMPLE_OFFSET), 1);  // 3 frames on: 1 into b
    // This block starts at frame 1 of b, then reads 2.5, and the next position, 4, is the end of
    // b. Two frames are heard and two are silent.
    out = PullFloat(4);
    EXPECT_FLOAT_EQ(out[0], 4 * k);
    EXPECT_FLOAT_EQ(out[2], 0.5f * (5 * k) + 0.5f * (6 * k));  // the last read before the end
    for (int i = 2; i < 4; ++i) EXPECT_FLOAT_EQ(out[size_t(2 * i)], 0.0f) << i;
    EXPECT_EQ(Geti(s, AL_SOURCE_STATE), AL_STOPPED);
    EXPECT_EQ(Geti(s, AL_BUFFERS_PROCESSED), 2);
    // An ended source keeps its queue: both buffers still count as queued as well as processed,
    // until they are unqueued.
    EXPECT_EQ(Geti(s, AL_BUFFERS_QUEUED), 2);
    EXPECT_EQ(SourceRecord(s)->readPosition, 0u);
    // The queue ends as one sound, so passing from a to b makes no end record of its own.
    ASSERT_EQ(Ended().size(), 1u);
  }
}

TEST_F(MixerTest, StereoSourcesFollowTheOutputLayout) {
  const float L = 0.25f, R = -0.125f;
  const float c = 0.707f, h = 0.5f;
  struct Case {
    const char* name;
    int32_t format;
    std::vector<std::pair<float, float>> coef;  // per output channel: (from L, from R)
  };
  // A row lists how much of the left and right source channel goes to an output channel, in output
  // order. Its length has to match the channel count of the format, which is checked before the
  // samples.
  const Case cases[] = {
      {"mono", AL_FORMAT_MONO16, {{c, c}}},
      {"stereo", AL_FORMAT_STEREO16, {{1, 0}, {0, 1}}},
      {"quad", AL_FORMAT_QUAD16, {{1, 0}, {0, 1}, {1, 0}, {0, 1}}},
      {"5.1", AL_FORMAT_51CHN16, {{1, 0}, {0, 1}, {c, c}, {0, 0}, {1, 0}, {0, 1}}},
      {"6.1", AL_FORMAT_61CHN16, {{1, 0}, {0, 1}, {c, c}, {0, 0}, {c, c}, {0, 0}, {0, 0}}},
      {"7.1", AL_FORMAT_71CHN16, {{1, 0}, {0, 1}, {c, c}, {0, 0}, {1, 0}, {0, 1}, {h, 0}, {0, h}}},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.name);
    Open(cs.format, 48000);
    // The two sounding frames are equal, so the two output frames must be equal too.
    Play(Buffer(std::vector<int16_t>{8192, -4096, 8192, -4096, 0, 0}, AL_FORMAT_STEREO16, 48000));
    std::vector<int16_t> out = Pull16(2);
    const size_t C = cs.coef.size();
    ASSERT_EQ(size_t(FormatChannels(cs.format)), C);
    for (size_t k = 0; k < C; ++k) {
      // The sum is built one source channel at a time in float, as the comparison is exact. The
      // third channel of 5.1 gets 0.707 * 0.25 - 0.707 * 0.125 = 0.088375, which becomes 2895.
      float acc = 0.0f;
      acc += cs.coef[k].first * L;
      acc += cs.coef[k].second * R;
      EXPECT_EQ(out[k], Pcm(acc)) << "channel " << k;
      EXPECT_EQ(out[C + k], Pcm(acc)) << "channel " << k;
    }
    Close();
  }
}

TEST_F(MixerTest, MonoOnFivePointOneFeedsTheLfeUnpanned) {
  Open(AL_FORMAT_51CHN16, 48000);
  Play(Buffer(std::vector<int16_t>{16384, 16384, 0}, AL_FORMAT_MONO16, 48000), false);
  std::vector<int16_t> out = Pull16(1);
  const float base = (1.0f - 0.0f) / std::sqrt(6.0f);
  // The source is centred, so five speakers get 0.5 / sqrt(6), which is 6688 after conversion.
  // Channel 3 gets the full 0.5, which is 16384.
  for (int k = 0; k < 6; ++k) EXPECT_EQ(out[size_t(k)], k == 3 ? Pcm(0.5f) : Pcm(base * 0.5f)) << k;
}

TEST_F(MixerTest, OutputClipsToSixteenBits) {
  Open(AL_FORMAT_STEREO16, 48000);
  // Float data may go past full scale, and it is the output conversion that limits it. The seventh
  // sample is 0 so that this source, still playing, adds nothing to the next pull below.
  const std::vector<float> f = {1.0f, -1.0f, 0.5f, 2.0f, -3.0f, 0.25f, 0.0f};
  Play(Buffer(f, AL_FORMAT_MONO_FLOAT32, 48000));
  std::vector<int16_t> out = Pull16(6);
  const int16_t want[6] = {32767, -32768, 16384, 32767, -32768, 8192};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(out[size_t(2 * i)], want[i]) << i;

  // Two full-scale sources sum past the range and clip.
  const std::vector<int16_t> d = {32767, -32768, 0};
  Play(Buffer(d, AL_FORMAT_MONO16, 48000));
  // The clamp works on the sum: two samples of -32768 add up to -2.0 and come out as -32768
  // without wrapping round.
  Play(Buffer(d, AL_FORMAT_MONO16, 48000));
  out = Pull16(2);
  EXPECT_EQ(out[0], 32767);
  EXPECT_EQ(out[2], -32768);
}

TEST_F(MixerTest, GainChangesRampOverTheNextBlock) {
  Open(AL_FORMAT_STEREO_FLOAT32, 48000);
  int32_t s = Play(Buffer(std::vector<int16_t>(64, 16384), AL_FORMAT_MONO16, 48000));
  std::vector<float> out = PullFloat(4);
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(out[size_t(2 * i)], 0.5f);  // first block: no ramp
  alSourcef(s, AL_GAIN, 0.5f);
  EXPECT_FLOAT_EQ(Getf(s, AL_GAIN), 1.0f);  // the applied gain until mixed
  out = PullFloat(4);
  // The gain falls by 0.125 per frame, so the block is 0.5, 0.4375, 0.375, 0.3125. The new gain is
  // not reached inside this block; the next one holds it and gives 0.25.
  const float inc = (0.5f - 1.0f) / 4.0f;
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(out[size_t(2 * i)], (1.0f + float(i) * inc) * 0.5f) << i;
    EXPECT_FLOAT_EQ(out[size_t(2 * i + 1)], (1.0f + float(i) * inc) * 0.5f) << i;
  }
  EXPECT_FLOAT_EQ(Getf(s, AL_GAIN), 0.5f);
  out = PullFloat(4);
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(out[size_t(2 * i)], 0.25f);
  // A replay starts at its new gain at once.
  alSourcef(s, AL_GAIN, 1.0f);
  // Playing again marks the source as restarted, so the rise from 0.5 to 1.0 is not ramped and the
  // first frame is already at 0.5.
  alSourcePlay(s);
  out = PullFloat(4);
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(out[size_t(2 * i)], 0.5f);
}

TEST_F(MixerTest, SourcePlayedBetweenBlocksStartsLate) {
  Open(AL_FORMAT_STEREO16, 48000);
  // A first block is needed to give the clock a last mix time to measure the delay from.
  Pull16(100);
  const int64_t last = AudioClock_LastMixTime();
  ASSERT_GT(last, 0);
  AudioClock_SetFrameStamp(last + 5000000);  // 5 ms after the last block
  int32_t s = Play(Buffer(std::vector<int16_t>(2000, 8192), AL_FORMAT_MONO16, 48000));
  // The clock moves on between blocks; the delay is taken from the play stamp.
  std::vector<int16_t> out = Pull16(480);
  // The stamps are in nanoseconds: 5000000 is 0.005 s, or 240 frames at 48000 Hz.
  const int delay = int(std::trunc(double(5000000) / 1e9 * 48000.0));
  ASSERT_EQ(delay, 240);
  for (int i = 0; i < 480; ++i) EXPECT_EQ(out[size_t(2 * i)], i < delay ? 0 : 8192) << i;
  // The silent frames do not use up data: after a 480-frame block the source has read 240.
  EXPECT_EQ(Geti(s, AL_SAMPLE_OFFSET), 480 - delay);
  out = Pull16(480);
  EXPECT_EQ(out[0], 8192);
  // The delay applies once. The second block is filled from its first frame and the position
  // reaches 720.
  EXPECT_EQ(Geti(s, AL_SAMPLE_OFFSET), 960 - delay);
}

TEST_F(MixerTest, MaskedSourceIsSilentButMovesAndEnds) {
  Open(AL_FORMAT_STEREO16, 48000);
  SetContextPlayMask(2);  // no bit in common with the device's mask 1
  int32_t s = Play(Buffer(std::vector<int16_t>(150, 8192), AL_FORMAT_MONO16, 48000));
  TrackPlay(s, 400003, 3);
  std::vector<int16_t> out = Pull16(100);
  for (int16_t v : out) ASSERT_EQ(v, 0);
  // The position moves although nothing is heard, so the 150 frames run out in the second block
  // just as they would for an audible source.
  EXPECT_EQ(Geti(s, AL_SAMPLE_OFFSET), 100);
  Pull16(100);
  EXPECT_EQ(Geti(s, AL_SOURCE_STATE), AL_STOPPED);
  EXPECT_EQ(Ended().size(), 1u);
}

TEST_F(MixerTest, SourceWithoutAReaderStaysSilentButEnds) {
  Open(AL_FORMAT_STEREO16, 48000);
  // 100 doubles in stereo are 50 frames, so the first block of 40 leaves 10 and the source ends in
  // the second.
  int32_t s = Play(Buffer(std::vector<double>(2 * 50, 0.5), AL_FORMAT_STEREO_DOUBLE, 48000));
  TrackPlay(s, 400004, 4);
  // The message goes to standard output while the block is mixed, so the capture has to start
  // before the pull.
  testing::internal::CaptureStdout();
  std::vector<int16_t> out = Pull16(40);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "no mixing function for 2 source channels 8 source bytes\n");
  for (int16_t v : out) ASSERT_EQ(v, 0);
  EXPECT_EQ(Geti(s, AL_SAMPLE_OFFSET), 40);
  testing::internal::CaptureStdout();
  Pull16(40);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(Geti(s, AL_SOURCE_STATE), AL_STOPPED);
  EXPECT_EQ(Ended().size(), 1u);
}

TEST_F(MixerTest, OffsetAtTheEndReadsNothing) {
  Open(AL_FORMAT_STEREO16, 48000);
  int32_t s = Source(Buffer(std::vector<int16_t>(10, 8192), AL_FORMAT_MONO16, 48000));
  // Offset 10 is one past the last of 10 frames. It is kept as the position, and the first block
  // finds nothing to read and ends the source.
  alSourcef(s, AL_SAMPLE_OFFSET, 10.0f);
  alSourcePlay(s);
  std::vector<int16_t> out = Pull16(8);
  for (int16_t v : out) ASSERT_EQ(v, 0);
  EXPECT_EQ(Geti(s, AL_SOURCE_STATE), AL_STOPPED);
}

TEST_F(MixerTest, NoContextLeavesTheBlockAlone) {
  Open(AL_FORMAT_STEREO16, 48000);
  alcMakeContextCurrent(nullptr);
  std::vector<int16_t> out = Pull16(4);
  // The block still holds the pattern it had before the pull: without a current context the mixer
  // does not even write silence.
  for (int16_t v : out) EXPECT_EQ(v, int16_t(0x5A5A));
  // Made current again before TearDown closes the fixture.
  alcMakeContextCurrent(context);
}

// ---------------------------------------------------------------- spatialisation

class SourceGainsTest : public ::testing::Test, public AudioFixture {
 protected:
  // The source has no buffer, because the gains depend only on the source, context and device. The
  // tests set its fields directly through s.
  void SetUp() override {
    Open(AL_FORMAT_STEREO16, 48000);
    id = Source();
    s = SourceRecord(id);
  }
  void TearDown() override { Close(); }
  SourceGains Gains(bool spatial) {
    // Not initialised here, so a zero found in an entry was written by ComputeSourceGains.
    SourceGains g;
    ComputeSourceGains(s, context, device, s->gain, &g, spatial);
    return g;
  }
  int32_t id = 0;
  AudioSource* s = nullptr;
};

TEST_F(SourceGainsTest, DistanceModels) {
  auto inverse = [](float d, float ref, float rf) { return ref / ((d - ref) * rf + ref); };
  // At distance 4 with reference 1 and maximum 10 this is (6 / 9) ^ 0.4, about 0.850. Times the
  // inverse gain of 0.25 the expected gain is about 0.213.
  auto fade = [](float d, float ref, float mx) { return float(std::pow(double((mx - d) / (mx - ref)), double(d / mx))); };
  struct Case {
    int32_t model;
    float ref, max, rolloff, dist, want;
  };
  const float big = 3.4028235e38f;
  // Several rows hold values that would divide by zero or make no sense: a reference of 0, a
  // maximum equal to or below the reference, a distance of 0, and models that are 0 or unknown.
  // They expect a gain of 1, which is no attenuation.
  const Case cases[] = {
      {AL_INVERSE_DISTANCE, 1, big, 1, 4, inverse(4, 1, 1)},
      {AL_INVERSE_DISTANCE, 2, big, 0.5f, 6, inverse(6, 2, 0.5f)},
      {AL_INVERSE_DISTANCE, 0, big, 1, 4, 1.0f},
      {AL_INVERSE_DISTANCE_CLAMPED, 1, 2, 1, 4, inverse(2, 1, 1)},
      {AL_INVERSE_DISTANCE_CLAMPED, 3, 2, 1, 4, 1.0f},
      {AL_INVERSE_DISTANCE_CLAMPED, 1, big, 1, 0.5f, 1.0f},
      {AL_LINEAR_DISTANCE, 1, 5, 1, 3, 1.0f - (3.0f - 1.0f) * 1.0f / (5.0f - 1.0f)},
      {AL_LINEAR_DISTANCE, 1, 5, 1, 10, 0.0f},
      {AL_LINEAR_DISTANCE, 5, 5, 1, 10, 1.0f},
      {AL_LINEAR_DISTANCE_CLAMPED, 1, 5, 0.5f, 4, 1.0f - (4.0f - 1.0f) * 0.5f / (5.0f - 1.0f)},
      {AL_LINEAR_DISTANCE_CLAMPED, 1, 5, 1, 0.2f, 1.0f},
      {AL_EXPONENT_DISTANCE, 1, big, 2, 4, float(std::pow(4.0, -2.0))},
      {AL_EXPONENT_DISTANCE, 1, big, 2, 0, 1.0f},
      {AL_EXPONENT_DISTANCE_CLAMPED, 1, 2, 2, 4, float(std::pow(2.0, -2.0))},
      {INVERSE_DISTANCE_CLAMPED_FADE, 1, 10, 1, 4, fade(4, 1, 10) * inverse(4, 1, 1)},
      {INVERSE_DISTANCE_CLAMPED_FADE, 10, 10, 1, 4, 1.0f},
      {EXPONENT_DISTANCE_CLAMPED_FADE, 1, 10, 1, 4, fade(4, 1, 10) * float(std::pow(4.0, -1.0))},
      {EXPONENT_DISTANCE_CLAMPED_FADE, 1, 10, 2, 20, 0.0f},
      {0, 1, 2, 1, 100, 1.0f},
      {0xD00F, 1, 2, 1, 100, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.model << std::dec << " dist " << c.dist);
    s->distanceModel = c.model;
    s->referenceDistance = c.ref;
    s->maxDistance = c.max;
    s->rolloffFactor = c.rolloff;
    // The listener is at the origin, so the distance is the size of this one coordinate. Panning
    // is off in this test, so both channels get the same gain.
    s->position[2] = -c.dist;
    SourceGains g = Gains(false);
    EXPECT_NEAR(g.gains[0], std::min(1.0f, c.want), 1e-6);
    EXPECT_NEAR(g.gains[1], std::min(1.0f, c.want), 1e-6);
    // The device has two channels, so the entry after them must be zero.
    EXPECT_EQ(g.gains[2], 0.0f);
  }
}

TEST_F(SourceGainsTest, GainLimitsConeAndListenerGain) {
  // With no distance model the distance of 2 does not lower the gain, which leaves the cone, the
  // limits and the listener gain to be seen alone.
  s->distanceModel = 0;
  s->relative = true;
  s->position[2] = -2;
  struct Case {
    float dir, inner, outer, outerGain, minGain, maxGain, gain, listener, want;
  };
  const Case cases[] = {
      {1, 360, 360, 0, 0, 1, 1, 1, 1.0f},          // facing the listener: angle 0
      {-1, 90, 270, 0.2f, 0, 1, 1, 1, 1.0f + 90.0f / 180.0f * (0.2f - 1.0f)},  // angle 180
      {-1, 30, 90, 0.2f, 0, 1, 1, 1, 0.2f},        // beyond the outer cone
      {0, 90, 90, 0.2f, 0, 1, 1, 1, 1.0f},          // no direction: 90 degrees, equal cones
      {0, 360, 360, 0, 0, 1, 5, 1, 1.0f},          // max gain
      {0, 360, 360, 0, 0.3f, 1, 0.1f, 1, 0.3f},    // min gain
      {0, 360, 360, 0, 0, 1, 0.8f, 0.5f, 0.4f},    // listener gain after the limits
  };
  // The rows share one source and one context, so each row sets all the fields it depends on and
  // nothing is left from the row before.
  for (const Case& c : cases) {
    s->direction[2] = c.dir;
    s->coneInnerAngle = c.inner;
    s->coneOuterAngle = c.outer;
    s->coneOuterGain = c.outerGain;
    s->minGain = c.minGain;
    s->maxGain = c.maxGain;
    s->gain = c.gain;
    context->listenerGain = c.listener;
    SourceGains g = Gains(false);
    EXPECT_NEAR(g.gains[0], c.want, 1e-5) << c.dir << " " << c.inner << " " << c.outer;
  }
}

TEST_F(SourceGainsTest, Doppler) {
  s->position[2] = -10;
  const float SS = 343.3f;
  s->velocity[2] = 10;  // towards the listener
  // 343.3 / 333.3 is about 1.03: a source coming closer sounds higher.
  EXPECT_NEAR(Gains(true).pitch, SS / (SS - 10.0f), 1e-6);
  s->velocity[2] = 0;
  context->listenerVelocity[2] = -5;  // listener moving towards the source
  EXPECT_NEAR(Gains(true).pitch, (SS + 5.0f) / SS, 1e-6);
  context->listenerVelocity[2] = 0;
  s->velocity[2] = 1000;  // clamped to lim - 1
  // The clamp leaves a divisor of about 1, so the pitch is about 343. The wider tolerance is
  // needed because a small rounding error in that divisor grows by the same factor.
  EXPECT_NEAR(Gains(true).pitch, SS / (SS - (SS - 1.0f)), 1e-3);
  s->velocity[2] = 10;
  s->dopplerFactor = 0;
  EXPECT_EQ(Gains(true).pitch, 1.0f);
  s->dopplerFactor = 1;
  // The velocity is still 10 and the doppler factor is back at 1, so the direct flag alone is what
  // brings the pitch to exactly 1.
  s->direct = true;
  SourceGains g = Gains(true);
  EXPECT_EQ(g.pitch, 1.0f);
  EXPECT_EQ(g.gains[0], g.gains[1]);
}

TEST_F(SourceGainsTest, DopplerPitchMovesTheSourceFaster) {
  s->position[2] = -10;
  s->velocity[2] = 20;
  int32_t b = Buffer(std::vector<int16_t>(5000, 1), AL_FORMAT_MONO16, 48000);
  alSourcei(id, AL_BUFFER, b);
  alSourcePlay(id);
  Pull16(1000);
  const float SS = 343.3f;
  const float pitch = (SS - 0.0f) / (SS - 1.0f * 20.0f);
  // 343.3 / 323.3 is about 1.062, which gives step 17397 and frame 1061 after 1000 output frames.
  // One frame of tolerance allows for rounding in the pitch.
  const uint32_t step = uint32_t(pitch * 1.0f * 48000.0f / 48000.0f * 16384.0f);
  EXPECT_NEAR(double(Geti(id, AL_SAMPLE_OFFSET)), double((1000u * step) >> 14), 1.0);
  EXPECT_GT(Geti(id, AL_SAMPLE_OFFSET), 1000);
}

TEST_F(SourceGainsTest, PanningFollowsTheListenerFrame) {
  const float sqrt2 = std::sqrt(2.0f);
  s->relative = true;
  s->position[0] = 2;  // right, distance 2: a = 1, gain 0.5
  SourceGains g = Gains(true);
  EXPECT_NEAR(g.gains[0], 0.0f, 1e-6);
  EXPECT_NEAR(g.gains[1], 0.5f, 1e-6);
  s->position[0] = 0;
  s->position[2] = -0.5f;  // ahead, inside the reference distance: a = 0.5
  g = Gains(true);
  // At half the reference distance the source is half panned: 0.5 * cos(45 degrees) + 0.5 /
  // sqrt(2) is about 0.707 on both sides.
  const float want = 0.5f * std::cos(3.1415927f / 4) + 0.5f / sqrt2;
  EXPECT_NEAR(g.gains[0], want, 1e-6);
  EXPECT_NEAR(g.gains[1], want, 1e-6);
  EXPECT_NEAR(Gains(false).gains[0], 1.0f, 1e-6);  // not spatial: every channel gets g
  // Listener facing +x: a source at -z lies on its left.
  s->relative = false;
  s->position[2] = -5;
  // The first three values are the direction the listener faces and the last three are up.
  const float at[6] = {1, 0, 0, 0, 1, 0};
  alListenerfv(AL_ORIENTATION, at);
  g = Gains(true);
  // The distance is 5, so the gain is 0.2, and all of it goes to the left speaker.
  EXPECT_NEAR(g.gains[0], 1.0f / ((5.0f - 1.0f) + 1.0f), 1e-6);
  EXPECT_NEAR(g.gains[1], 0.0f, 1e-6);
}

TEST(MixerPanPosition, RowsRunClockwiseFromAhead) {
  struct Case {
    float re, im;
    int32_t row;
  };
  // A full turn is 512 rows, so 90 degrees is row 128. The nearest row is taken: 0.01 radians is
  // about 0.8 of a row and gives 1, and a tiny negative angle gives 0, not 512. Without a
  // direction, or with NaN, the row is 0, and so it is for a negative zero, which atan2 would
  // place at half a turn.
  const Case cases[] = {{1, 0, 0},    {0, 1, 128},   {-1, 0, 256},  {0, -1, 384}, {1, 1, 64},
                        {-1, 1, 192}, {-1, -1, 320}, {1, -1, 448},  {0, 0, 0},    {-0.0f, 0, 0},
                        {NAN, 1, 0},  {1, 0.01f, 1}, {1, -0.001f, 0}};
  for (const Case& c : cases) EXPECT_EQ(PanPosition(c.re, c.im), c.row) << c.re << ", " << c.im;
}

TEST(MixerStereoCoefficient, UnlistedLayoutsGetNothing) {
  ALCdevice_manual device(AL_FORMAT_STEREO16, 48000);
  InitPanning(&device);
  // For these channel counts even the first two speakers get nothing from the source's channel 0,
  // though they do in the layouts that have a table.
  for (int32_t C : {3, 5, 9})
    for (int32_t k = 0; k < 2; ++k) EXPECT_EQ(StereoCoefficient(&device, C, 0, k), 0.0f);
}

TEST(MixerAccumulate, RampsEachChannelAndSkipsTinyGains) {
  ALCdevice_manual device(AL_FORMAT_STEREO_FLOAT32, 48000);
  InitPanning(&device);
  const float scratch[4] = {1, 1, 1, 1};
  float dst[8] = {};
  const float start[9] = {0.0f, 0.0005f};
  const float end[9] = {1.0f, 0.0005f};
  // The ramp of 2 frames is shorter than the block of 4, so this covers both the ramp and the gain
  // held after it. Channel 0 rises by 0.5 per frame; channel 1 has equal start and end gains and
  // so does not ramp.
  AccumulateWithRamp(&device, 1, scratch, 2, dst, start, end, 2, 4);
  // channel 0: 0, 0.5 ramped, then held at 1; channel 1 stays below 0.001 and adds nothing
  const float want[4] = {0.0f, 0.5f, 1.0f, 1.0f};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(dst[2 * i], want[i]) << i;
    EXPECT_EQ(dst[2 * i + 1], 0.0f) << i;
  }
}
}  // namespace
