/*
 * Checks bus routing by ear and by record: constant-level sources play into buses, a few frames
 * are pulled from a stereo float device, and the level shows which gains and effects were applied.
 * Other tests follow ids, effect lifetimes and emitter lists directly. The last three need no
 * device and cover the buffer storage, aligned allocation and the gain effect. Each BusGraphTest
 * opens its own graph, so bus ids are predictable: 0 for the main bus, then 1, 2 and so on.
 */
#include "audio/al/BusGraph.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "audio/al/AudioTestSupport.h"

namespace {
class BusGraphTest : public ::testing::Test, public AudioFixture {
 protected:
  void SetUp() override { Open(AL_FORMAT_STEREO_FLOAT32, 48000); }
  void TearDown() override { Close(); }
  // A direct source playing a constant 0.5.
  int32_t Playing() {
    // 16384 / 32768 gives the 0.5 that the expected levels below start from.
    int32_t s = Source(Buffer(std::vector<int16_t>(256, 16384), AL_FORMAT_MONO16, 48000));
    alSourcei(s, DIRECT_MIX, 1);
    alSourcePlay(s);
    return s;
  }
  // Index 2 is the first channel of the second frame, as stereo samples are interleaved.
  float Level() { return PullFloat(4)[2]; }
};

TEST_F(BusGraphTest, NewGraphHasOnlyTheMainBus) {
  EXPECT_EQ(graph->MainBus()->id, 0);
  EXPECT_EQ(graph->BusCount(), 0);
  EXPECT_EQ(graph->FindBus(0), graph->MainBus());
  EXPECT_EQ(graph->CreateBus(), 1);
  EXPECT_EQ(graph->CreateBus(), 2);
  EXPECT_EQ(graph->FindBus(2)->id, 2);
  EXPECT_EQ(graph->FindBus(7), nullptr);
  EXPECT_FLOAT_EQ(graph->GetBusGain(graph->FindBus(1)), 1.0f);
}

TEST_F(BusGraphTest, BusChainRunsOnlyWithEmittersAndWithoutBypass) {
  MixBus* bus = graph->FindBus(graph->CreateBus());
  graph->SetBusGain(bus, 0.5f);
  int32_t s = Playing();
  FakeEmitter e;
  // Set directly, so the main bus's list doesn't hold this emitter; AttachEmitter has to cope with
  // that.
  e.bus = graph->MainBus();
  e.sources = {0, s};  // an empty voice entry is skipped
  graph->AttachEmitter(&e, bus);
  EXPECT_EQ(SourceRecord(s)->bus, bus);
  // The source follows its emitter to the bus: 0.5 times the bus gain 0.5.
  EXPECT_FLOAT_EQ(Level(), 0.25f);

  graph->SetBusBypass(bus, 1);  // the dry sum still reaches the main bus
  EXPECT_FLOAT_EQ(Level(), 0.5f);
  graph->SetBusBypass(bus, 0);

  // The temporary vector lives until the end of the statement, long enough for MakeEffect to read
  // both values.
  graph->SetBusSlot(bus, 0, MakeEffect(2, std::vector<double>{0.0, 0.25}.data(), 2));
  // Slot effect and gain stage multiply: 0.5 * 0.25 * 0.5 = 0.0625.
  EXPECT_FLOAT_EQ(Level(), 0.5f * 0.25f * 0.5f);

  graph->AttachEmitterToMain(&e);  // the bus's last emitter leaves: its chain stops
  EXPECT_TRUE(bus->emitters.empty());
  // Moving the emitter also moved its source to the main bus, so the source is put back by hand.
  // The bus then has a signal but no emitters, and neither its slot nor its gain applies.
  SetSourceBus(s, bus);
  EXPECT_FLOAT_EQ(Level(), 0.5f);

  SetSourceBus(s, graph->MainBus());
  graph->SetBusGain(graph->MainBus(), 0.5f);
  // The other bus is silent now, so this is the main bus's gain alone: 0.5 * 0.5.
  EXPECT_FLOAT_EQ(Level(), 0.25f);
  graph->SetBusBypass(graph->MainBus(), 1);  // unprocessed and at unit gain
  EXPECT_FLOAT_EQ(Level(), 0.5f);
}

TEST_F(BusGraphTest, SlotsHoldSharedEffects) {
  MixBus* bus = graph->FindBus(graph->CreateBus());
  const double params[2] = {0.0, 2.0};
  int32_t id = graph->CreateEffect(2, params, 2);
  ASSERT_GE(id, 0);
  std::shared_ptr<AudioEffect> effect = graph->GetEffect(id);
  graph->SetBusSlot(bus, 3, effect);
  // The rejected reference must be released by the call, or the effect would still be alive at the
  // last expiry check.
  graph->SetBusSlot(bus, 8, graph->GetEffect(id));  // above 7: ignored
  for (int i = 0; i < 8; ++i) EXPECT_EQ(graph->GetBusSlot(bus, i) != nullptr, i == 3) << i;
  EXPECT_EQ(graph->GetBusSlot(bus, 8), nullptr);
  std::weak_ptr<AudioEffect> watch = effect;
  // Drops the test's own reference; DestroyEffect then drops the table's, which leaves slot 3 as
  // the sole owner.
  effect.reset();
  graph->DestroyEffect(id);
  EXPECT_EQ(graph->GetEffect(id), nullptr);
  EXPECT_FALSE(watch.expired());  // the slot keeps it alive
  // Emptying the slot releases the last reference, so the effect is destroyed before the call
  // returns.
  graph->SetBusSlot(bus, 3, nullptr);
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(graph->CreateEffect(12, params, 2), -1);
  EXPECT_EQ(graph->CreateEffect(-1, params, 2), -1);
}

TEST_F(BusGraphTest, DestroyBusMovesEverySourceToTheMainBus) {
  MixBus* bus = graph->FindBus(graph->CreateBus());
  MixBus* other = graph->FindBus(graph->CreateBus());
  int32_t onEmitter = Playing();
  int32_t stray = Playing();  // its voice already left the emitter
  FakeEmitter e;
  e.bus = graph->MainBus();
  e.sources = {onEmitter};
  graph->AttachEmitter(&e, bus);
  // Not in the emitter's voice list, so only the Sources_ReplaceBus call in DestroyBus can move
  // this source.
  SetSourceBus(stray, bus);
  graph->DestroyBus(bus);
  EXPECT_EQ(e.bus, graph->MainBus());
  EXPECT_EQ(SourceRecord(onEmitter)->bus, graph->MainBus());
  EXPECT_EQ(SourceRecord(stray)->bus, graph->MainBus());
  EXPECT_EQ(graph->BusCount(), 1);
  EXPECT_EQ(graph->FindBus(2), other);
  // 0.5 + 0.5 on the main bus; a source left behind or counted twice would change the sum.
  EXPECT_FLOAT_EQ(Level(), 1.0f);  // both sources still heard
  graph->DestroyBus(bus);  // already gone: nothing
}

TEST_F(BusGraphTest, AttachMovesAnEmitterOnce) {
  MixBus* a = graph->FindBus(graph->CreateBus());
  MixBus* b = graph->FindBus(graph->CreateBus());
  FakeEmitter e;
  e.bus = graph->MainBus();
  graph->AttachEmitter(&e, a);
  // The repeat returns early because the emitter already stores this bus, so the list keeps one
  // entry.
  graph->AttachEmitter(&e, a);
  EXPECT_EQ(a->emitters.size(), 1u);
  graph->AttachEmitter(&e, b);
  EXPECT_TRUE(a->emitters.empty());
  EXPECT_EQ(b->emitters.size(), 1u);
  EXPECT_EQ(e.bus, b);
}

TEST(AudioBufferTest, ResizeKeepsStorageAndZeroes) {
  AudioBuffer buf;
  buf.Resize(0, 0);
  // Zero sizes are raised to one channel and one frame.
  EXPECT_EQ(buf.Channels(), 1);
  EXPECT_EQ(buf.Frames(), 1);
  EXPECT_EQ(buf.GetSample(0, 0), 0.0f);
  buf.Resize(2, 100);
  buf.SetSample(1, 99, 3.0f);
  buf.SetSample(2, 0, 9.0f);  // outside: ignored
  EXPECT_EQ(buf.GetSample(1, 99), 3.0f);
  EXPECT_EQ(buf.GetSample(1, 100), 0.0f);
  EXPECT_EQ(buf.GetSample(-1, 0), 0.0f);
  const float* storage = buf.Data();
  // 50 samples fit in the storage made for 2 x 100, so the block is reused and the capacity stays
  // at 100 frames.
  buf.Resize(1, 50);
  EXPECT_EQ(buf.Data(), storage);  // no growth, no move
  EXPECT_EQ(buf.CapacityFrames(), 100);
  for (int f = 0; f < 50; ++f) EXPECT_EQ(buf.GetSample(0, f), 0.0f);
  // 40 samples are fewer than the 200 already held, but the channel count exceeds the capacity of
  // 2, so both capacities take the new shape.
  buf.Resize(4, 10);
  EXPECT_EQ(buf.CapacityChannels(), 4);
  EXPECT_EQ(buf.CapacityFrames(), 10);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(buf.Data()) % 16, 0u);
}

TEST(AudioBufferTest, AlignedBlocks) {
  EXPECT_EQ(AllocAlignedBlock(0, 16), nullptr);
  FreeAlignedBlock(nullptr);
  for (size_t align : {size_t(0), size_t(16), size_t(64), size_t(4096)}) {
    auto* p = static_cast<uint8_t*>(AllocAlignedBlock(100, align));
    ASSERT_NE(p, nullptr);
    // Alignment 0 must still give a usable zeroed block, but there is nothing to check and a
    // remainder by 0 is undefined.
    if (align) {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % align, 0u);
    }
    for (int i = 0; i < 100; ++i) ASSERT_EQ(p[i], 0);
    FreeAlignedBlock(p);
  }
}

TEST(GainEffectTest, ParametersClampAndBypass) {
  GainEffect g;
  EXPECT_EQ(g.Gain(), 1.0f);
  // Parameter 1 is the gain, and negative values clamp to 0.
  g.SetParam(1, -3.0f);
  EXPECT_EQ(g.Gain(), 0.0f);
  g.SetParam(1, NAN);
  EXPECT_EQ(g.Gain(), 0.0f);
  g.SetParam(1, 2.0f);
  float frame[4] = {0.5f, -0.5f, 0.25f, 1.0f};
  // Two channels by two frames cover all four values. 1.0 becomes 2.0, so the output isn't
  // clipped.
  g.Process(frame, 2, 2);
  EXPECT_EQ(frame[0], 1.0f);
  EXPECT_EQ(frame[3], 2.0f);
  // Parameter 0 is the bypass, and NaN counts as on. The next Process must leave 1.0 as it is
  // rather than double it.
  g.SetParam(0, NAN);
  EXPECT_EQ(g.Bypass(), 1);
  g.Process(frame, 2, 2);
  EXPECT_EQ(frame[0], 1.0f);
  g.SetBypass(0.0f);
  EXPECT_EQ(g.Bypass(), 0);
  GainEffect other;
  // Ids rise with each instance made, so a later effect never shares one with `g`.
  EXPECT_GT(other.Id(), g.Id());
}
}  // namespace
