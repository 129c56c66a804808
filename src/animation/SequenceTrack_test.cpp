/*
 * Checks track ids, link chains, tag replacement and the cleanup of owned curves on real tracks,
 * with a script harness prepared for each test and the curve table emptied after it.
 */
#include "animation/SequenceTrack.h"

#include <gtest/gtest.h>

#include "animation/AnimCurve.h"
#include "animation/KeyframeStore.h"
#include "runtime/memory/GarbageCollector.h"
#include "testing/ScriptTestSupport.h"

namespace {

using RealStore = CKeyFrameStore<CRealTrackKey*>;
using KeyedTrack = CSequenceKeyedTrack<RealStore>;

class SequenceTrackTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(h.Prepare()); }
  void TearDown() override {
    AnimCurveTable_FreeAll();
    AnimCurve_ForgetPrototypes();
  }
  // The track is made a GC root so that it stays alive without any other reference.
  static KeyedTrack* Track() {
    auto* t = new KeyedTrack();
    GC_AddRoot(t);
    t->m_pStore = new RealStore();
    return t;
  }
  CScriptHarness h;
};

TEST_F(SequenceTrackTest, IdsGrowAndAreNeverReused) {
  // Not made through Track(), because a track that the test frees itself must not be a root.
  auto* a = new KeyedTrack();
  int32_t first = a->m_trackId;
  EXPECT_EQ(TrackIdMap_Get().Find(first)->value, a);
  GC_FreeObject(a);  // as the collector would
  EXPECT_EQ(TrackIdMap_Get().Find(first), nullptr);
  auto* b = Track();
  // The freed id was the highest one issued, so a counter that reused ids would give `first` here.
  EXPECT_EQ(b->m_trackId, first + 1);
}

TEST_F(SequenceTrackTest, LinkChainsResolveToTheLastTrack) {
  KeyedTrack* a = Track();
  KeyedTrack* b = Track();
  KeyedTrack* c = Track();
  a->AddTag(new TagLink(b->m_trackId));
  b->AddTag(new TagLink(c->m_trackId));
  EXPECT_EQ(a->GetLinkedTrack(), c);
  EXPECT_EQ(a->GetKeyframeStoreThroughLinks(), c->m_pStore);
  EXPECT_EQ(c->GetKeyframeStoreThroughLinks(), c->m_pStore);
  // A loop or a missing track resolves to none; the track keeps its own keys.
  c->AddTag(new TagLink(a->m_trackId));
  // The loop a, b, c, a never reaches a track without a link, so the step budget runs out.
  EXPECT_EQ(a->GetLinkedTrack(), nullptr);
  EXPECT_EQ(a->GetKeyframeStoreThroughLinks(), a->m_pStore);
  KeyedTrack* d = Track();
  // Ids count up from zero, so no track has this one.
  d->AddTag(new TagLink(-5));
  EXPECT_EQ(d->GetLinkedTrack(), nullptr);
  // One tag per kind.
  d->AddTag(new TagDisable());
  d->AddTag(new TagDisable());
  // The link and one disable tag; the second disable tag replaced the first.
  EXPECT_EQ(d->m_pTags->Count(), 2);
  EXPECT_NE(d->FindTag(kTagDisable), nullptr);
  EXPECT_EQ(d->FindTag(kTagInvisible), nullptr);
}

TEST_F(SequenceTrackTest, FreeingATrackTakesItsOwnedCurvesOutOfTheTable) {
  auto* t = new KeyedTrack();
  CAnimCurve* owned = AnimCurveTable_Create();
  t->AddOwnedCurve(owned);
  GC_FreeObject(t);
  EXPECT_FALSE(AnimCurveTable_Contains(owned));
  EXPECT_EQ(AnimCurveTable_Count(), 0);
}

}  // namespace
