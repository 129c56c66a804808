// A particle track moves its system with the node's world matrix and bursts its burst-mode
// emitters when the sequence wrapped in this update.
#include <gtest/gtest.h>

#include "animation/SequenceEval.h"
#include "layers/ParticleTestSupport.h"
#include "runner/sequence/SequenceDriven.h"
#include "runtime/memory/GarbageCollector.h"
#include "testing/ScriptTestSupport.h"

namespace {

struct SequenceParticleTrack : testing::Test, ParticleWorld {
  void SetUp() override {
    ASSERT_TRUE(h.Prepare());
    SequenceTracks_Install();
  }
  // The hooks are replaced with an empty set first, so nothing freed afterwards calls into them
  // and no later test inherits them.
  void TearDown() override {
    Sequence_TrackHooks() = SequenceTrackHooks{};
    Sequence_FreeAll();
    ParticleSystem_DestroyAll();
  }
  CScriptHarness h;
};

TEST_F(SequenceParticleTrack, FollowsTheMatrixAndBurstsOnWrap) {
  CSequence* seq = CSequenceManager::CreateSequence();
  seq->m_length = 30;
  auto* track = new CSequenceParticleTrack();
  seq->AddTrackFront(track);
  auto* map = new KeyframeChannelMap<CParticleTrackKey*>(1);
  auto* key = new CParticleTrackKey();
  key->m_channel = 0;
  key->m_particleSystemIndex = 0;
  map->Insert(0, key);
  // The single keyframe starts at 0 and lasts 30, the whole sequence, so the track has an active
  // key at each head position evaluated below.
  ASSERT_TRUE(track->m_pStore->AddKeyframe(0, 30, false, false, map));
  CSequenceInstance* inst = CSequenceManager::CreateInstance();
  inst->m_sequence = seq->m_index;

  const int32_t system = ParticleSystem_Create(-1, false);
  const int32_t emitter = ParticleEmitter_Create(system);
  CParticleEmitter* e = ParticleEmitter_Get(system, emitter);
  ASSERT_NE(e, nullptr);
  e->mode = 1;
  e->number = 5;
  e->type = ParticleType_Create();
  // Entering the system under the track's id makes evaluation use this one, whose emitter the test
  // has set up.
  inst->m_particles[track->m_trackId] = system;

  float world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // Elements 12 and 13 hold the x and y translation, and the rest is the identity, so the system's
  // matrix must show 7 and 9.
  world[12] = 7;
  world[13] = 9;
  Sequence_EvaluateInstance(inst, seq, world, 2, 1, 1);
  EXPECT_FLOAT_EQ(ParticleSystem_Get(system)->matrix[12], 7);
  EXPECT_FLOAT_EQ(ParticleSystem_Get(system)->matrix[13], 9);
  EXPECT_EQ(ParticleSystem_CountParticles(system), 0);
  // The wrap flag is what triggers the burst. The three evaluations leave 0, 5 and 5 particles:
  // none before the wrap, the emitter's number during it, and no second burst once the flag is
  // cleared.
  inst->m_wrapped = true;
  Sequence_EvaluateInstance(inst, seq, world, 1, 29, 1);
  EXPECT_EQ(ParticleSystem_CountParticles(system), 5);
  inst->m_wrapped = false;
  Sequence_EvaluateInstance(inst, seq, world, 3, 1, 1);
  EXPECT_EQ(ParticleSystem_CountParticles(system), 5);
}

}  // namespace
