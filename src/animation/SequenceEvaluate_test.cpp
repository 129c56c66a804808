/*
 * Evaluates sequence tracks at chosen playback heads and compares the results with values worked
 * out by hand. The early tests call the track evaluators directly on lone tracks. The middle ones
 * build a sequence and an instance, run Sequence_EvaluateInstance and read the tree of
 * TrackEvalNode it leaves on the instance. The last part feeds single playback steps to the
 * key-crossing search and lists which message keys they raise. Sequences, curves, pending events
 * and track hooks are shared global state, so the fixture clears the first three after each test,
 * and tests that replace hooks put them back themselves.
 */
#include <gtest/gtest.h>

#include "animation/AnimCurve.h"
#include "animation/SequenceEval.h"
#include "animation/SequenceEvents.h"
#include "animation/SequenceKeysTestSupport.h"
#include "runtime/memory/GarbageCollector.h"
#include "testing/ScriptTestSupport.h"

namespace {

// The parameter type of the fill callback has to be the key class that belongs to the track, since
// the callback receives the new key and writes its value fields.
template <class TrackClass, class Fill>
void AddKey(TrackClass* track, float at, float length, bool stretch, Fill fill) {
  SequenceTest_AddKeySpan(track, at, length, stretch, fill);
}

// Googletest builds a new fixture for each test and runs TearDown even when an ASSERT has cut the
// body short, so the global tables are emptied either way.
class SequenceEvaluateTest : public ::testing::Test {
 protected:
  // A fatal failure here makes googletest skip the test body, so no test runs on a harness that
  // did not prepare.
  void SetUp() override { ASSERT_TRUE(h.Prepare()); }
  void TearDown() override {
    // Queued sprite messages refer to keyframes, so both queues are emptied before the sequences
    // that own such keys are freed.
    Sequence_ClearPendingEvents();
    Sequence_ClearSpriteMessageEvents();
    Sequence_FreeAll();
    AnimCurveTable_FreeAll();
    AnimCurve_ForgetPrototypes();
  }
  // For objects that no sequence refers to: a lone track is reachable only through a local
  // pointer, so it is registered as a root. The same pointer comes back, which lets the call wrap
  // a new expression. Tracks added to a sequence are not passed through here.
  template <class T>
  static T* Rooted(T* t) {
    GC_AddRoot(t);
    return t;
  }
  CScriptHarness h;
};

TEST_F(SequenceEvaluateTest, RealAndColourTracksHoldAndBlend) {
  struct Case {
    int32_t interpolation;
    bool colour;
    // Colour results are scaled to the same 0 to 100 range, so one column serves both kinds of
    // track.
    float t, want;
  };
  // The colour blend runs from 9 to 20, which is 11 frames, so its midpoint is 14.5 where the real
  // track has its midpoint at 15.
  const Case cases[] = {
      {1, false, 5, 0},    {1, false, 10, 0},  {1, false, 15, 50}, {1, false, 20, 100}, {1, false, 40, 100},
      {0, false, 15, 0},   {0, false, 19.9f, 0}, {0, false, 20, 100},
      // A colour key holds until start + length - 1 and blends from there.
      {1, true, 9, 0},     {1, true, 14.5f, 50}, {0, true, 19, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "interp " << c.interpolation << " colour " << c.colour << " t " << c.t);
    // Starts outside the range of expected values, so an evaluator that returned true without
    // writing its output would still fail the comparison.
    float got = -1;
    if (c.colour) {
      auto* t = Rooted(new CSequenceColorTrack());
      t->m_interpolation = c.interpolation;
      AddKey(t, 0, 10, false, [](CColorTrackKey* k) { k->m_colour = 0xFF000000u; });
      AddKey(t, 20, 1, false, [](CColorTrackKey* k) { k->m_colour = 0xFF0000FFu; });
      uint32_t col = 0;
      ASSERT_TRUE(SequenceColorTrack_Evaluate(t, c.t, 30, col));
      // Both keys are opaque, so blending must leave the top byte at 255 while the low byte moves.
      EXPECT_EQ(col >> 24, 255u);
      got = float(col & 0xFF) * 100.0f / 255.0f;
      // One step of an 8-bit channel is about 0.39 on the 0 to 100 scale, so an exact comparison
      // would fail on rounding alone.
      EXPECT_NEAR(got, c.want, 1.0f);
    } else {
      auto* t = Rooted(new CSequenceRealTrack());
      t->m_interpolation = c.interpolation;
      AddKey(t, 0, 10, false, [](CRealTrackKey* k) { k->m_value = 0; });
      AddKey(t, 20, 1, false, [](CRealTrackKey* k) { k->m_value = 100; });
      ASSERT_TRUE(SequenceRealTrack_Evaluate(t, 0, c.t, 30, got));
      EXPECT_FLOAT_EQ(got, c.want);
    }
  }
}

// The evaluator's return value tells whether there is anything to apply. It is false for a track
// without keys, and false again once a disable tag is attached, although a key still covers the
// head at 7.
TEST_F(SequenceEvaluateTest, DisabledOrEmptyTracksGiveNothingAndChangesRebuild) {
  auto* t = Rooted(new CSequenceRealTrack());
  float v = 7;
  EXPECT_FALSE(SequenceRealTrack_Evaluate(t, 0, 1, 10, v));
  AddKey(t, 0, 5, false, [](CRealTrackKey* k) { k->m_value = 3; });
  ASSERT_TRUE(SequenceRealTrack_Evaluate(t, 0, 1, 10, v));
  EXPECT_FLOAT_EQ(v, 3);
  // A key added later is seen on the next evaluation.
  AddKey(t, 6, 5, false, [](CRealTrackKey* k) { k->m_value = 9; });
  ASSERT_TRUE(SequenceRealTrack_Evaluate(t, 0, 7, 10, v));
  EXPECT_FLOAT_EQ(v, 9);
  t->AddTag(new TagDisable());
  EXPECT_FALSE(SequenceRealTrack_Evaluate(t, 0, 7, 10, v));
}

TEST_F(SequenceEvaluateTest, IntegrationAddsUpTheSpeedCurve) {
  auto* t = Rooted(new CSequenceRealTrack());
  t->m_interpolation = 1;
  AddKey(t, 0, 1, false, [](CRealTrackKey* k) { k->m_value = 0; });
  AddKey(t, 10, 1, false, [](CRealTrackKey* k) { k->m_value = 2; });
  float v = -1;
  // The two times after the channel are the start and end of the span to add up, followed by the
  // sequence length. The speed averages 1 over the 10 frames of the ramp, which gives 10. Going on
  // to 15 adds 5 frames at the held speed of 2, giving 20, and a span from 5 to 5 adds nothing.
  ASSERT_TRUE(SequenceParameterTrack_IntegrateChannel(t, 0, 0, 10, 20, v));
  EXPECT_NEAR(v, 10, 1e-4);  // the ramp 0 -> 2 over 10 frames
  ASSERT_TRUE(SequenceParameterTrack_IntegrateChannel(t, 0, 0, 15, 20, v));
  EXPECT_NEAR(v, 20, 1e-4);  // then 2 a frame
  ASSERT_TRUE(SequenceParameterTrack_IntegrateChannel(t, 0, 5, 5, 20, v));
  EXPECT_EQ(v, 0);
}

TEST_F(SequenceEvaluateTest, SpriteFramesAndKeyLookup) {
  auto* t = Rooted(new CSequenceSpriteFramesTrack());
  AddKey(t, 0, 1, true, [](CSpriteFramesTrackKey* k) { k->m_imageIndex = 0; });
  AddKey(t, 4, 1, true, [](CSpriteFramesTrackKey* k) { k->m_imageIndex = 2; });
  AddKey(t, 10, 2, false, [](CSpriteFramesTrackKey* k) { k->m_imageIndex = 5; });
  // A stretched key runs towards the next key's image: 2 of the 4 frames from image 0 to image 2
  // gives 1. The last key has no successor and advances through its own length, so 11 is halfway
  // through a length of 2 and gives 5.5. From 12 on no key applies and the result is -1.
  EXPECT_FLOAT_EQ(SequenceSpriteFramesTrack_GetFrameAtTime(t, 2), 1);
  EXPECT_FLOAT_EQ(SequenceSpriteFramesTrack_GetFrameAtTime(t, 11), 5.5f);
  EXPECT_FLOAT_EQ(SequenceSpriteFramesTrack_GetFrameAtTime(t, 12), -1);
  // Returns an index into the store, not a time. The stretched key at 4 reaches to the key at 10,
  // so time 5 finds index 1 although that key was added with length 1.
  EXPECT_EQ(KeyFrameStore_FindKeyAtTime(t->m_pStore, 5, 12), 1);
  EXPECT_EQ(KeyFrameStore_FindKeyAtTime(t->m_pStore, 12, 12), 2);  // the very end finds the last key
  EXPECT_EQ(KeyFrameStore_FindKeyAtTime(t->m_pStore, 12, 20), -1);
  // A stretched key's length is worked out from its neighbour and stops one frame short of it: 4 -
  // 0 - 1 = 3. The unstretched last key reports its stored length of 2.
  EXPECT_FLOAT_EQ(KeyFrameStore_GetKeyLength(t->m_pStore, 0, 12), 3);
  EXPECT_FLOAT_EQ(KeyFrameStore_GetKeyLength(t->m_pStore, 2, 12), 2);
}

// Several names can map to one kind, as image_angle does to rotation. The whole name has to match,
// so the shortened pos gives kParamNone, and so does a null pointer.
TEST_F(SequenceEvaluateTest, ParameterNamesMatchCaseInsensitively) {
  EXPECT_EQ(Sequence_ParamKindOfName("POSITION"), kParamPosition);
  EXPECT_EQ(Sequence_ParamKindOfName("image_angle"), kParamRotation);
  EXPECT_EQ(Sequence_ParamKindOfName("Frame_Size"), kParamFrameSize);
  EXPECT_EQ(Sequence_ParamKindOfName("pos"), kParamNone);
  EXPECT_EQ(Sequence_ParamKindOfName(nullptr), kParamNone);
}

// Builds a parameter sub-track with one keyframe holding a key for each of two channels: v0 goes
// to channel 0 and v1 to channel 1. Gain and rotation are read from channel 0, so callers pass 0
// as the second value for them.
CSequenceRealTrack* ParamTrack(CSequenceBaseTrack* parent, int32_t kind, float v0, float v1, bool creation = false) {
  auto* p = new CSequenceRealTrack();
  p->m_subType = kind;
  p->m_creationFlag = creation;
  auto* map = new KeyframeChannelMap<CRealTrackKey*>(2);
  for (int32_t c = 0; c < 2; ++c) {
    auto* k = new CRealTrackKey();
    k->m_channel = c;
    k->m_value = c ? v1 : v0;
    map->Insert(c, k);
  }
  // The span of 100 frames is longer than the 60-frame sequence that uses it, so the parameters
  // apply at every head tested.
  p->m_pStore->AddKeyframe(0, 100, false, false, map);
  // Appended at the end: the later sub-track overrides the earlier one.
  p->m_pParent = parent;
  GC_WriteBarrier(parent, p);
  // Links p in by hand at the tail, keeping the first, last, next and previous pointers in step.
  // List order is evaluation order, so the order of the calls decides which of two equal kinds
  // wins.
  if (parent->m_pLastSubTrack) {
    parent->m_pLastSubTrack->m_pNext = p;
    p->m_pPrev = parent->m_pLastSubTrack;
  } else {
    parent->m_pFirstSubTrack = p;
  }
  parent->m_pLastSubTrack = p;
  return p;
}

// Parameter sub-tracks write into their parent's node, while the audio track gets a child node of
// its own. Rotation is given three times: 20 replaces 10, and 99 is ignored because its creation
// flag yields to a value already set.
TEST_F(SequenceEvaluateTest, TreeBuildsNodesMatricesAndInheritance) {
  CSequence* seq = CSequenceManager::CreateSequence();
  seq->m_length = 60;
  CSequenceInstance* inst = CSequenceManager::CreateInstance();
  inst->m_sequence = seq->m_index;
  auto* group = new CSequenceGroupTrack();
  seq->AddTrackFront(group);
  ParamTrack(group, kParamPosition, 100, 50);
  ParamTrack(group, kParamGain, 0.5f, 0);
  ParamTrack(group, kParamRotation, 10, 0);
  ParamTrack(group, kParamRotation, 20, 0);        // later wins
  ParamTrack(group, kParamRotation, 99, 0, true);  // creation flag: others already set it
  auto* child = new CSequenceAudioTrack();
  SequenceTrack_AddSubTrackFront(group, child);
  ParamTrack(child, kParamGain, 0.5f, 0);
  ParamTrack(child, kParamPosition, 1, 2);

  float world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  world[12] = 1000;  // the element sits at x 1000
  Sequence_EvaluateInstance(inst, seq, world, 5, 4, 1);
  auto* node = static_cast<TrackEvalNode*>(inst->m_pEvalNodes);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->m_pTrack, group);
  EXPECT_EQ(node->lastHead, 5);
  EXPECT_FLOAT_EQ(node->posx, 100);
  EXPECT_FLOAT_EQ(node->posy, 50);
  EXPECT_FLOAT_EQ(node->rotation, 20);
  // Each kind sets one bit however many sub-tracks supply it, so three rotation tracks leave a
  // single rotation bit.
  EXPECT_EQ(node->setMask, ParamBit(kParamPosition) | ParamBit(kParamGain) | ParamBit(kParamRotation));
  // The element's x of 1000 does not appear here: the node matrix holds the track's own placement,
  // separate from the world matrix passed in.
  EXPECT_FLOAT_EQ(node->matrix[12], 100);
  EXPECT_FLOAT_EQ(node->matrix[13], 50);
  TrackEvalNode* c = node->m_pFirstChild;
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->m_pTrack, child);
  EXPECT_EQ(c->m_pParent, node);
  // 0.5 from the group times 0.5 from the child gives 0.25.
  EXPECT_FLOAT_EQ(c->gain, 0.25f);       // gains multiply
  EXPECT_FLOAT_EQ(c->rotation, 20);      // taken from the parent
  EXPECT_EQ(node->m_pNext, nullptr);     // one top-level track, one node
  // Unchanged head: nothing is evaluated again; a new head is.
  node->posx = -1;
  // The -1 written into posx is a marker. It survives a call with the head still at 5, which shows
  // the node was left alone, and head 6 overwrites it with 100.
  Sequence_EvaluateInstance(inst, seq, world, 5, 5, 1);
  EXPECT_FLOAT_EQ(node->posx, -1);
  Sequence_EvaluateInstance(inst, seq, world, 6, 5, 1);
  EXPECT_FLOAT_EQ(node->posx, 100);
  // The tree is reused between evaluations, so node pointers taken after the first call remain
  // valid for the later checks.
  EXPECT_EQ(static_cast<TrackEvalNode*>(inst->m_pEvalNodes), node);
}

// The nested head is counted from the start of the key: at outer head 15 with a key at 10, the
// inner group is evaluated at 5. A node exists for the track even when no key is active, with
// sequenceID -1 and no children.
TEST_F(SequenceEvaluateTest, NestedSequencesPlayAtTheirOwnHead) {
  CSequence* inner = CSequenceManager::CreateSequence();
  inner->m_length = 100;
  inner->m_xorigin = 4;
  auto* innerGroup = new CSequenceGroupTrack();
  inner->AddTrackFront(innerGroup);
  CSequence* outer = CSequenceManager::CreateSequence();
  outer->m_length = 60;
  auto* track = new CSequenceSequenceTrack();
  outer->AddTrackFront(track);
  AddKey(track, 10, 20, false, [&](CSequenceTrackKey* k) { k->m_sequence = inner->m_index; });
  CSequenceInstance* inst = CSequenceManager::CreateInstance();
  inst->m_sequence = outer->m_index;
  const float world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

  // 9.6 lies before the key once truncated.
  Sequence_EvaluateInstance(inst, outer, world, 9.6f, 8.6f, 1);
  auto* node = static_cast<TrackEvalNode*>(inst->m_pEvalNodes);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->sequenceID, -1);
  EXPECT_EQ(node->m_pFirstChild, nullptr);

  Sequence_EvaluateInstance(inst, outer, world, 15, 14, 1);
  EXPECT_EQ(node->sequenceID, inner->m_index);
  EXPECT_EQ(node->sequence, inner);
  EXPECT_FLOAT_EQ(node->xorigin, 4);  // the nested origin moves the node
  ASSERT_NE(node->m_pFirstChild, nullptr);
  EXPECT_EQ(node->m_pFirstChild->m_pTrack, innerGroup);
  EXPECT_FLOAT_EQ(node->m_pFirstChild->lastHead, 5);
}

// The evaluator refuses a nested sequence that is already on the evaluation stack, which is what
// stops endless recursion. The node then looks like one with no active key: sequenceID -1 and no
// child.
TEST_F(SequenceEvaluateTest, ASequenceNestingItselfIsNotEntered) {
  CSequence* seq = CSequenceManager::CreateSequence();
  seq->m_length = 60;
  auto* track = new CSequenceSequenceTrack();
  seq->AddTrackFront(track);
  AddKey(track, 0, 60, false, [&](CSequenceTrackKey* k) { k->m_sequence = seq->m_index; });
  CSequenceInstance* inst = CSequenceManager::CreateInstance();
  inst->m_sequence = seq->m_index;
  const float world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // Playback has the sequence on the stack while it evaluates.
  SequenceEvalStack_Push(seq);
  Sequence_EvaluateInstance(inst, seq, world, 5, 4, 1);
  // Popped before the assertions, so a failing ASSERT cannot return with the entry still on the
  // shared stack. The count of 0 below also shows that the evaluation removed whatever it pushed
  // itself.
  SequenceEvalStack_Pop();
  auto* node = static_cast<TrackEvalNode*>(inst->m_pEvalNodes);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->sequenceID, -1);
  EXPECT_EQ(node->m_pFirstChild, nullptr);
  EXPECT_EQ(SequenceEvalStack_Count(), 0);
}

TEST_F(SequenceEvaluateTest, GraphicTracksPickTheirSpriteAndItsOrigin) {
  // The hooks are global and returned by reference. Saving them in a member and writing them back
  // in the destructor restores them even when an ASSERT leaves the test early.
  struct Restore {
    SequenceTrackHooks saved = Sequence_TrackHooks();
    ~Restore() { Sequence_TrackHooks() = saved; }
  } restore;
  Sequence_TrackHooks().spriteExists = [](int32_t s) { return s == 3; };
  Sequence_TrackHooks().spriteInfo = [](int32_t, int32_t& x, int32_t& y, CSequence*& seq, int32_t& frames) {
    x = 8, y = 16, seq = nullptr, frames = 1;
  };
  CSequence* seq = CSequenceManager::CreateSequence();
  seq->m_length = 30;
  auto* graphic = new CSequenceGraphicTrack();
  seq->AddTrackFront(graphic);
  AddKey(graphic, 0, 10, false, [](CGraphicTrackKey* k) { k->m_spriteIndex = 3; });
  AddKey(graphic, 10, 10, false, [](CGraphicTrackKey* k) { k->m_spriteIndex = 4; });  // no such sprite
  CSequenceInstance* inst = CSequenceManager::CreateInstance();
  inst->m_sequence = seq->m_index;
  const float world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  Sequence_EvaluateInstance(inst, seq, world, 2, 1, 1);
  auto* node = static_cast<TrackEvalNode*>(inst->m_pEvalNodes);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->spriteIndex, 3);
  EXPECT_FLOAT_EQ(node->xorigin, 8);
  EXPECT_FLOAT_EQ(node->yorigin, 16);
  // With no position set, the node is moved only by the negated origin, so the sprite's origin
  // point lands on the track's position.
  EXPECT_FLOAT_EQ(node->matrix[12], -8);  // drawn about its origin
  EXPECT_FLOAT_EQ(node->matrix[13], -16);
  // Head 12 falls in the second key, whose sprite 4 is rejected by the spriteExists hook, so the
  // node drops the earlier index 3 and reports -1.
  Sequence_EvaluateInstance(inst, seq, world, 12, 2, 1);
  EXPECT_EQ(node->spriteIndex, -1);
}

// Kept outside the test so that the spriteInfo lambda, which captures nothing, can hand it out.
// The test has to set it before the first evaluation.
CSequence* g_spriteSeq = nullptr;

TEST_F(SequenceEvaluateTest, GraphicTracksRaiseTheirSpritesMessages) {
  struct Restore {
    SequenceTrackHooks saved = Sequence_TrackHooks();
    ~Restore() { Sequence_TrackHooks() = saved; }
  } restore;
  // The sprite's own sequence: frames at 1 per game frame, a message at its frame 3.
  g_spriteSeq = CSequenceManager::CreateSequence();
  g_spriteSeq->m_length = 10;
  g_spriteSeq->m_playbackSpeed = 30;
  auto* frames = new CSequenceSpriteFramesTrack();
  g_spriteSeq->AddTrackFront(frames);
  AddKey(frames, 0, 10, false, [](CSpriteFramesTrackKey* k) { k->m_imageIndex = 0; });
  auto* map = new KeyframeChannelMap<CMessageEventKey*>(1);
  auto* text = new CMessageEventKey();
  const char* hello = "hello";
  text->SetEvents(&hello, 1);
  text->m_channel = 0;
  map->Insert(0, text);
  g_spriteSeq->m_pMessageEvents->AddKeyframe(3, 1, false, false, map);
  Sequence_TrackHooks().spriteExists = [](int32_t) { return true; };
  Sequence_TrackHooks().spriteInfo = [](int32_t, int32_t& x, int32_t& y, CSequence*& seq, int32_t& n) {
    x = y = 0, seq = g_spriteSeq, n = 4;
  };
  CSequence* seq = CSequenceManager::CreateSequence();
  seq->m_length = 30;
  auto* graphic = new CSequenceGraphicTrack();
  seq->AddTrackFront(graphic);
  // The key starts at 0, so the sprite's own frame equals the outer head in this test.
  AddKey(graphic, 0, 20, false, [](CGraphicTrackKey* k) { k->m_spriteIndex = 0; });
  CSequenceInstance* inst = CSequenceManager::CreateInstance();
  inst->m_sequence = seq->m_index;
  const float world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // The step from 1 to 2 does not reach the message at 3, so nothing is queued. The next step,
  // from 2 to 4, passes over it and queues it once, although no evaluation lands on frame 3
  // itself.
  Sequence_EvaluateInstance(inst, seq, world, 2, 1, 1);
  EXPECT_EQ(Sequence_PendingSpriteMessageCount(), 0);
  Sequence_EvaluateInstance(inst, seq, world, 4, 2, 1);
  ASSERT_EQ(Sequence_PendingSpriteMessageCount(), 1);
  const char* const* texts = nullptr;
  ASSERT_EQ(Sequence_MessageTexts(Sequence_PendingSpriteMessages()[0].keyframe, &texts), 1);
  EXPECT_STREQ(texts[0], "hello");
  // The queued entry carries the id of the outer instance, so the message can be traced to the
  // instance whose graphic track showed the sprite.
  EXPECT_EQ(Sequence_PendingSpriteMessages()[0].value, inst->m_id);
}

// The curve's x runs from 0 to 1 across the key's length, so head 15 is x 0.5 and gives 25. After
// the key, blending starts from the curve's last value: 25 is halfway between 50 at 20 and 7 at
// 30, giving 28.5. Before the first key the curve's starting value is used.
TEST_F(SequenceEvaluateTest, CurvesShapeTheirKeySpan) {
  // A linear curve from 0 to 50 over a key of length 10 at 10; the next key's plain value holds.
  auto* curve = new CAnimCurve();
  auto* channel = new CAnimCurveChannel();
  CCurvePoint* points[2] = {new CCurvePoint(), new CCurvePoint()};
  points[1]->m_x = 1;
  points[1]->m_y = 50;
  channel->SetPoints(points, 2);
  CAnimCurveChannel* channels[1] = {channel};
  curve->SetChannels(channels, 1);
  auto* t = Rooted(new CSequenceRealTrack());
  t->m_interpolation = 1;
  AddKey(t, 10, 10, false, [&](CRealTrackKey* k) {
    k->m_embeddedCurve = 1;
    k->m_pCurve = curve;
  });
  AddKey(t, 30, 1, false, [](CRealTrackKey* k) { k->m_value = 7; });
  const struct {
    float t, want;
  } cases[] = {{0, 0}, {10, 0}, {15, 25}, {20, 50}, {25, 28.5f}, {30, 7}, {50, 7}};
  for (const auto& c : cases) {
    float v = -1;
    ASSERT_TRUE(SequenceRealTrack_Evaluate(t, 0, c.t, 40, v));
    EXPECT_NEAR(v, c.want, 1e-3) << c.t;
  }
}

// ---------------------------------------------------------------- crossings

struct Crossing {
  const char* name;
  int32_t loop;
  float speed, length, prev, head, dir;
  bool wrapped;
  std::vector<float> keys;     // starts (length 0 unless listed in lengths)
  std::vector<float> lengths;  // per key
  std::vector<float> want;     // starts of the keys raised, in order
};

// Runs one playback step against a store of its own and returns the start times of the keys
// raised, in the order they are raised. A key without an entry in lengths gets length 0.
std::vector<float> Crossed(const Crossing& c) {
  auto* store = new MessageEventStore();
  GC_AddRoot(store);
  for (size_t i = 0; i < c.keys.size(); ++i) {
    auto* map = new KeyframeChannelMap<CMessageEventKey*>(1);
    auto* k = new CMessageEventKey();
    k->m_channel = 0;
    map->Insert(0, k);
    store->AddKeyframe(c.keys[i], i < c.lengths.size() ? c.lengths[i] : 0, false, false, map);
  }
  int32_t first[2], last[2];
  std::vector<float> got;
  KeyFrameStore_GetCrossedKeys(store, c.loop, c.speed, c.length, c.prev, c.head, c.dir, true, c.wrapped, first, last);
  // The search fills up to two index ranges, and a negative first marks an unused one. Both ends
  // are included, and a range whose first is above its last is walked downwards, as backward
  // playback needs. The loop therefore stops on reaching last instead of testing a bound.
  for (int r = 0; r < 2; ++r) {
    if (first[r] < 0) continue;
    for (int32_t i = first[r];; i += first[r] <= last[r] ? 1 : -1) {
      got.push_back(store->At(i)->m_key);
      if (i == last[r]) break;
    }
  }
  return got;
}

TEST_F(SequenceEvaluateTest, CrossingTable) {
  // A step raises the key it starts on, not the one it lands on: 9 to 10 skips the key at 10, and
  // 20 down to 18 raises 20 and 19 but not 18. Without looping, landing on either end of the
  // sequence does count, since no later step would start there. At speed 2 a key of length 1 is
  // raised on each half step from 10 to 11.5, one of length 0 only on the first. Wrapped steps
  // list keys in playing order, so 59.5 comes before 0.
  const Crossing cases[] = {
      {"before the key", 0, 1, 60, 9, 10, 1, false, {10}, {1}, {}},
      {"leaving the key", 0, 1, 60, 10, 11, 1, false, {10}, {1}, {10}},
      {"half steps 1", 0, 2, 60, 10, 10.5f, 1, false, {10}, {1}, {10}},
      {"half steps 2", 0, 2, 60, 10.5f, 11, 1, false, {10}, {1}, {10}},
      {"half steps 3", 0, 2, 60, 11, 11.5f, 1, false, {10}, {1}, {10}},
      {"zero length once", 0, 2, 60, 10, 10.5f, 1, false, {10}, {0}, {10}},
      {"zero length gone", 0, 2, 60, 10.5f, 11, 1, false, {10}, {0}, {}},
      {"loop wrap", 1, 1, 60, 59.2f, 0.2f, 1, true, {0, 59.5f}, {}, {59.5f, 0}},
      {"end key once", 0, 1, 60, 59, 60, 1, false, {60}, {}, {60}},
      {"start key backwards", 0, 1, 60, 1, 0, -1, false, {0}, {}, {0}},
      {"backwards", 0, 1, 60, 20, 18, -1, false, {18, 19, 20}, {}, {20, 19}},
      {"ping-pong bounce", 2, 1, 60, 59.5f, 59.5f, -1, true, {60}, {}, {60}},
      {"ping-pong forward", 2, 1, 60, 5, 6, 1, false, {5, 6}, {}, {5}},
  };
  // Exact float comparison works because the results are the starts as they were put into the
  // store, with no arithmetic on them.
  for (const Crossing& c : cases) EXPECT_EQ(Crossed(c), c.want) << c.name;
}

}  // namespace
