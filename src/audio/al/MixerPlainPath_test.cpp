// The whole mix against the same mix written out sample by sample, bit for bit: voices at
// several rates, pitches and formats, panned, looped, moving (so that their gains ramp) and
// running out mid-block, some through a bus with an effect, with a gain on the main bus.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "audio/al/AudioTestSupport.h"
#include "audio/al/Mixer.h"
#include "audio/al/effects/Effects.h"

namespace {
// Holds a second, deliberately plain mixer that predicts the device's next block. Read makes one
// source's interpolated input and PlainBlock applies gains, ramps and bus stages to it. Both work
// from the live source records and change nothing in them, so a prediction has to be made before
// the pull that moves those records on.
class MixerPlainPathTest : public ::testing::Test, public AudioFixture {
 protected:
  void TearDown() override { Close(); }

  float Sample(const SoundBuffer* b, uint32_t frame, int32_t channel) {
    // Frames are interleaved, so channel 1 of frame 3 in a 16-bit stereo buffer starts at byte (3
    // * 2 + 1) * 2 = 14.
    const int32_t ch = FormatChannels(b->format), bytes = FormatBytes(b->format);
    return SampleValue(static_cast<const uint8_t*>(b->data) + (size_t(frame) * size_t(ch) + size_t(channel)) * size_t(bytes),
                       bytes);
  }

  // One source's frames for the next `frames` output frames, channel by channel, from its state
  // now: linear interpolation towards the partner frame, the loop seam read across.
  std::vector<std::vector<float>> Read(const AudioSource* s, uint32_t step, int32_t frames) {
    const SoundBuffer* b = s->currentBuffer;
    const int32_t ch = FormatChannels(b->format);
    // An empty or out-of-range loop counts as no loop, which also keeps the modulo below from
    // dividing by zero.
    const bool loops = s->looping && b->loopEnd > b->loopStart && b->loopEnd <= b->frameCount;
    std::vector<std::vector<float>> x(static_cast<size_t>(ch));
    uint32_t cur = s->readPosition, fraction = s->fraction;
    for (int32_t i = 0; i < frames && cur < b->frameCount; ++i) {
      uint32_t next = cur + 1;
      // The last frame of a loop blends towards the loop start: with a loop of 300 to 2500, frame
      // 2499 has 300 as its partner, not 2500. A position already past the loop end runs on to the
      // end of the buffer, where the last frame is its own partner and so keeps its value.
      if (loops && next >= b->loopEnd && cur < b->loopEnd) next = next - b->loopEnd + b->loopStart;
      else if (next >= b->frameCount) next = cur;
      const float t = float(fraction) / 16384.0f;
      for (int32_t j = 0; j < ch; ++j)
        x[size_t(j)].push_back((1.0f - t) * Sample(b, cur, j) + t * Sample(b, next, j));
      // Positions carry 14 fraction bits. With fraction 8192 and step 24576 the sum is 32768,
      // which moves two whole frames and leaves fraction 0.
      const uint32_t sum = fraction + step, old = cur;
      fraction = sum & 0x3FFF;
      cur += sum >> 14;
      // The modulo covers steps longer than the loop itself. For a loop of 10 to 1801, landing on
      // 1802 gives 1 % 1791 + 10 = 11.
      if (loops && cur >= b->loopEnd && old < b->loopEnd)
        cur = (cur - b->loopEnd) % (b->loopEnd - b->loopStart) + b->loopStart;
    }
    return x;
  }

  // The next block of the two-channel device, each sample on its own.
  std::vector<float> PlainBlock(int32_t frames, MixBus* fxBus, AudioEffect& fx, GainEffect& fxStage,
                                GainEffect& mainStage) {
    std::vector<float> mainMix(size_t(2 * frames)), fxMix(size_t(2 * frames));
    for (AudioSource* s = context->sourceHead; s; s = s->next) {
      if (s->state != AL_PLAYING || !s->currentBuffer) continue;
      const SoundBuffer* b = s->currentBuffer;
      SourceGains now, first;
      ComputeSourceGains(s, context, device, s->gain, &now, true);
      const float* from = s->previousGains;
      // A restarted source has no earlier gains to ramp from, so it starts at its present ones and
      // the ramp length becomes 0.
      if (s->restart) {
        ComputeSourceGains(s, context, device, s->gain, &first, true);
        from = first.gains;
      }
      const int32_t ramp = s->restart ? 0 : frames;
      // The order of these operations is part of the result, since another order could round
      // differently and break the bit-for-bit match. The 22050 Hz voice at pitch 1.3 gives about
      // 9784.3, truncated to 9784.
      float f = (now.pitch > 0.0f ? now.pitch : 1.0f) * s->pitch * float(b->frequency) / float(device->frequency) * 16384.0f;
      // The cap of 2^30 keeps the float in range for the conversion and leaves room for adding a
      // fraction in 32 bits. A NaN fails the comparison and gives step 0.
      const uint32_t step = f > 0.0f ? uint32_t(std::min(f, 1073741824.0f)) : 0;
      const std::vector<std::vector<float>> x = Read(s, step, frames);
      std::vector<float>& mix = s->bus == fxBus ? fxMix : mainMix;
      // A source that runs out yields fewer frames than the block has, and the rest of the block
      // gets nothing from it.
      const int32_t produced = int32_t(x[0].size());
      for (size_t j = 0; j < x.size(); ++j) {
        for (int32_t k = 0; k < 2; ++k) {
          // Mono feeds both speakers; a stereo channel its own side only.
          const float coef = x.size() == 1 || int32_t(j) == k ? 1.0f : 0.0f;
          const float g0 = coef * from[k], g1 = coef * now.gains[k];
          const float inc = ramp > 0 ? (g1 - g0) / float(ramp) : 0.0f;
          const bool ramps = std::fabs(inc) > 1.1920929e-7f;
          const int32_t rampFrames = ramps ? std::min(ramp, produced) : 0;
          const float held = !ramps ? g0 : rampFrames == ramp ? g1 : g0 + float(rampFrames) * inc;
          for (int32_t i = 0; i < produced; ++i) {
            // A ramped gain is added however small it is, while a steady gain of 0.001 or less is
            // left out. The ramp is either 0 or the whole block, so a ramping channel stays in the
            // first branch for as long as it has frames.
            if (i < rampFrames) mix[size_t(2 * i + k)] += (g0 + float(i) * inc) * x[j][size_t(i)];
            else if (std::fabs(held) > 0.001f) mix[size_t(2 * i + k)] += held * x[j][size_t(i)];
          }
        }
      }
    }
    // The order is effect, bus gain, sum into the main mix, main gain. The effect runs on each
    // block, a silent one too, because the filter's memory carries over from one block to the
    // next.
    fx.Process(fxMix.data(), 2, frames);
    fxStage.Process(fxMix.data(), 2, frames);
    for (size_t i = 0; i < mainMix.size(); ++i) mainMix[i] += fxMix[i];
    mainStage.Process(mainMix.data(), 2, frames);
    // Adding to +0.0 turns a -0.0 into +0.0, which matters because the float comparison looks at
    // bits.
    for (float& v : mainMix) v = 0.0f + v;
    return mainMix;
  }
};

TEST_F(MixerPlainPathTest, EveryBlockIsThePlainMixBitForBit) {
  struct Voice {
    int32_t format, rate;
    float pitch;
    bool looping;
    uint32_t loopStart, loopEnd, frames;  // loopEnd 0: the whole buffer
    float x, z;
    bool throughEffect, moving;
  };
  // Steps below one frame, about one, just under two and above two; every reader format.
  const Voice voices[] = {
      {AL_FORMAT_MONO16, 44100, 1.0f, true, 300, 2500, 3000, -3.0f, 1.0f, false, false},
      {AL_FORMAT_MONO16, 22050, 1.3f, true, 0, 0, 1700, 4.0f, -2.0f, true, false},
      {AL_FORMAT_MONO16, 48000, 1.0f, false, 0, 0, 2900, 0.0f, -6.0f, false, true},
      {AL_FORMAT_MONO16, 48000, 1.99f, true, 10, 1801, 1900, 1.0f, 1.0f, false, false},
      {AL_FORMAT_MONO16, 32000, 4.5f, true, 0, 0, 2600, -1.0f, -1.0f, true, true},
      {AL_FORMAT_MONO8, 11025, 1.0f, true, 0, 0, 900, 2.0f, 2.0f, false, false},
      {AL_FORMAT_STEREO16, 44100, 1.1f, true, 100, 1200, 1500, 0.0f, 3.0f, true, false},
      {AL_FORMAT_MONO_FLOAT32, 32000, 0.8f, false, 0, 0, 2400, -5.0f, 0.5f, false, true},
  };
  // The sizes are uneven on purpose to the check: position, fraction, gains and filter memory have
  // to carry over block edges that fall anywhere, even after a block of 7 frames.
  const int32_t blocks[] = {1000, 333, 1024, 7, 1500, 512, 2048};
  const int32_t outputs[] = {AL_FORMAT_STEREO_FLOAT32, AL_FORMAT_STEREO16};
  for (int32_t output : outputs) {
    SCOPED_TRACE(testing::Message() << "device format " << output);
    Open(output, 48000);
    MixBus* fxBus = graph->FindBus(graph->CreateBus());
    const double lowPass[] = {0, 1200, 1};
    const int32_t fxId = graph->CreateEffect(kEffectLPF2, lowPass, 3);
    graph->SetBusSlot(fxBus, 0, graph->GetEffect(fxId));
    graph->SetBusGain(graph->MainBus(), 0.7f);
    // This filter is a second instance with the same parameters as the one in the graph, so both
    // keep their own memory and must see the same blocks in the same order.
    std::shared_ptr<AudioEffect> fx = MakeEffect(kEffectLPF2, lowPass, 3);
    GainEffect fxStage, mainStage;
    mainStage.SetGain(0.7f);
    FakeEmitter emitter;
    graph->AttachEmitter(&emitter, fxBus);

    uint32_t seed = 2024;
    std::vector<int32_t> sources, moving;
    for (const Voice& v : voices) {
      const size_t bytes = size_t(v.frames) * size_t(FormatChannels(v.format)) * size_t(FormatBytes(v.format));
      std::vector<uint8_t> data(bytes);
      for (size_t k = 0; k < bytes; k += size_t(FormatBytes(v.format))) {
        seed = seed * 1664525u + 1013904223u;
        if (FormatBytes(v.format) == 4) {
          // The shifted seed is below 2^24, so the cast stays non-negative and the sample lies in
          // 0 to just under 1.
          const float s = float(int32_t(seed >> 8) % 30000) / 30000.0f;
          std::memcpy(&data[k], &s, 4);
        } else {
          std::memcpy(&data[k], &seed, size_t(FormatBytes(v.format)));
        }
      }
      const int32_t buffer = Buffer(data, v.format, v.rate);
      if (v.loopEnd) {
        BufferRecord(buffer)->loopStart = v.loopStart;
        BufferRecord(buffer)->loopEnd = v.loopEnd;
      }
      const int32_t s = Source(buffer);
      alSourcef(s, AL_PITCH, v.pitch);
      alSourcei(s, AL_LOOPING, v.looping ? 1 : 0);
      alSource3f(s, AL_POSITION, v.x, 0.0f, v.z);
      if (v.throughEffect) {
        emitter.sources.push_back(s);
        SetSourceBus(s, fxBus);
      }
      if (v.moving) moving.push_back(s);
      sources.push_back(s);
    }
    for (int32_t s : sources) alSourcePlay(s);

    for (size_t n = 0; n < std::size(blocks); ++n) {
      const int32_t frames = blocks[n];
      SCOPED_TRACE(testing::Message() << "block " << n << " of " << frames << " frames");
      // The prediction comes first, because the pull advances positions and replaces the previous
      // gains that it reads.
      const std::vector<float> want = PlainBlock(frames, fxBus, *fx, fxStage, mainStage);
      if (output == AL_FORMAT_STEREO_FLOAT32) {
        const std::vector<float> got = PullFloat(frames);
        for (size_t i = 0; i < want.size(); ++i) {
          uint32_t g, w;
          // Comparing the bit patterns also catches a difference in the sign of zero, which a
          // float comparison would let through.
          std::memcpy(&g, &got[i], 4);
          std::memcpy(&w, &want[i], 4);
          ASSERT_EQ(g, w) << "sample " << i << ": " << got[i] << " against " << want[i];
        }
      } else {
        const std::vector<int16_t> got = Pull16(frames);
        for (size_t i = 0; i < want.size(); ++i) {
          // Clamping comes before the cast, which is undefined for a float outside the 16-bit
          // range. The cast then truncates towards zero.
          float v = want[i] * 32768.0f;
          v = v > 32767.0f ? 32767.0f : v < -32768.0f ? -32768.0f : v;
          ASSERT_EQ(got[i], int16_t(v)) << "sample " << i;
        }
      }
      // Moving the voices after the comparison gives the next block new target gains, so it ramps
      // from the gains just used.
      for (size_t m = 0; m < moving.size(); ++m)
        alSource3f(moving[m], AL_POSITION, std::sin(float(n + m)) * 4.0f, 0.5f, std::cos(float(n)) * 3.0f);
    }
    // Two voices ran out on the way.
    EXPECT_EQ(Geti(sources[2], AL_SOURCE_STATE), AL_STOPPED);
    // The blocks add up to 6424 frames. Voice 2 reads its 2900 frames one for one and ends in the
    // fifth block; voice 7 moves about 0.533 frames per output frame, so its 2400 frames last
    // about 4500 and end in the seventh.
    EXPECT_EQ(Geti(sources[7], AL_SOURCE_STATE), AL_STOPPED);
    Close();
  }
}
}  // namespace
