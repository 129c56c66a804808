/*
 * Checks playback from outside: head wrapping, updates, pausing and restarting, hook order, the
 * element matrix, the sequence table and the object walk. Tests build small sequences with Make,
 * attach instances by index with Play, and run updates with a default or altered placement. Hooks
 * and tables are process-wide, so the fixture resets the hooks before and after a test and frees
 * the sequences after it. Where calls to the runner matter, hook lambdas write to a shared log
 * whose order is compared.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "animation/AnimCurve.h"
#include "animation/Sequence.h"
#include "animation/SequenceKeysTestSupport.h"
#include "testing/ScriptTestSupport.h"

namespace {

class SequencePlayback : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(h.Prepare());
    Sequence_Hooks() = SequenceHooks{};
  }
  void TearDown() override {
    // Hooks go first, so releasing audio while the sequences are freed cannot call a test's
    // lambda.
    Sequence_Hooks() = SequenceHooks{};
    Sequence_FreeAll();
  }
  // With the defaults one update moves the head by one unit, whatever fps is given.
  static CSequence* Make(int32_t loop, float length, float speed = 1, int32_t speedType = kSpeedFramesPerGameFrame) {
    CSequence* s = CSequenceManager::CreateSequence();
    s->m_loopmode = loop;
    s->m_length = length;
    s->m_playbackSpeed = speed;
    s->m_playbackSpeedType = speedType;
    return s;
  }
  // Only the index links the two, so s must stay in the table for the instance to find it.
  static CSequenceInstance* Play(CSequence* s, float head = 0, float direction = 1) {
    CSequenceInstance* i = CSequenceManager::CreateInstance();
    i->m_sequence = s->m_index;
    i->m_headPosition = head;
    i->m_headDirection = direction;
    return i;
  }
  CScriptHarness h;
};

TEST_F(SequencePlayback, WrapAppliesTheLoopMode) {
  // Rows give the head after a move but before folding. Mode 7 matches no case and must leave even
  // 500 untouched.
  struct Case {
    int32_t loop;
    float head, direction;
    float wantHead, wantDirection;
    bool finished, wrapped;
  } cases[] = {
      {kSequencePlayOnce, -0.5f, -1, 0, -1, true, true},
      {kSequencePlayOnce, 0, 0, 0, 0, false, false},  // no direction: never finishes
      {kSequencePlayOnce, 61, 1, 60, 1, true, true},
      {kSequencePlayOnce, 61, -1, 60, -1, false, false},
      {kSequencePlayOnce, 30, 1, 30, 1, false, false},
      {kSequenceLoop, 60.5f, 1, 0.5f, 1, false, true},
      {kSequenceLoop, -0.5f, -1, 59.5f, -1, false, true},
      {kSequenceLoop, 60, 1, 0, 1, false, true},
      {kSequenceLoop, 59.5f, 1, 59.5f, 1, false, false},
      {kSequencePingPong, 61, 1, 59, -1, false, true},
      {kSequencePingPong, -1, -1, 1, 1, false, true},
      {kSequencePingPong, 121, 1, 1, 1, false, true},
      {kSequencePingPong, 20, -1, 20, -1, false, false},
      {7, 500, 1, 500, 1, false, false},
  };
  CSequence* s = Make(0, 60);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "loop " << c.loop << " head " << c.head << " direction " << c.direction);
    s->m_loopmode = c.loop;
    float head = c.head, direction = c.direction;
    // finished starts true to prove it is reset; wrapped starts false since the function only ever
    // sets it.
    bool finished = true, wrapped = false;
    Sequence_WrapHeadPosition(s, head, direction, finished, wrapped);
    EXPECT_FLOAT_EQ(head, c.wantHead);
    EXPECT_FLOAT_EQ(direction, c.wantDirection);
    EXPECT_EQ(finished, c.finished);
    EXPECT_EQ(wrapped, c.wrapped);
  }
}

TEST_F(SequencePlayback, UpdatesAdvanceBySpeedTypeScaleAndDirection) {
  // Expected heads follow head + scale * direction * step, then the loop mode. Seconds: 30 / 60 =
  // 0.5. Negative scale: 10 - 3 * 2 = 4. Once to the end: 25, 50, 75, clamped to 60. Ping-pong: 59
  // + 2 = 61, folded to 59.
  struct Case {
    const char* what;
    int32_t loop, speedType;
    float speed, scale, direction, head;
    int updates;
    float wantHead;
    bool finished;
  } cases[] = {
      {"seconds at 60 fps", kSequenceLoop, 0, 30, 1, 1, 0, 1, 0.5f, false},
      {"frames per frame", kSequenceLoop, 1, 30, 1, 1, 0, 1, 30, false},
      {"loop past the end", kSequenceLoop, 1, 1, 1, 1, 59.5f, 1, 0.5f, false},
      {"backwards", kSequenceLoop, 1, 1, 1, -1, 0.5f, 1, 59.5f, false},
      {"negative speed scale", kSequenceLoop, 1, 1, -2, 1, 10, 3, 4, false},
      {"zero scale stays", kSequencePlayOnce, 1, 1, 0, 1, 10, 5, 10, false},
      {"once to the end", kSequencePlayOnce, 1, 25, 1, 1, 0, 3, 60, true},
      {"once backwards from 0", kSequencePlayOnce, 1, 1, 1, -1, 0, 1, 0, true},
      {"ping-pong bounces", kSequencePingPong, 1, 2, 1, 1, 59, 1, 59, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CSequence* s = Make(c.loop, 60, c.speed, c.speedType);
    CSequenceInstance* i = Play(s, c.head, c.direction);
    i->m_speedScale = c.scale;
    for (int n = 0; n < c.updates; ++n) SequenceInstance_Update(i, {}, false, 60);
    EXPECT_FLOAT_EQ(i->m_headPosition, c.wantHead);
    EXPECT_EQ(i->m_finished, c.finished);
    EXPECT_TRUE(i->m_started);
    CSequenceManager::DestroyInstance(i);
    CSequenceManager::DestroySequence(s);
  }
}

TEST_F(SequencePlayback, PausedAndFinishedInstancesOnlyUpdateWhenAsked) {
  CSequence* s = Make(kSequencePlayOnce, 10, 4);
  CSequenceInstance* i = Play(s);
  EXPECT_TRUE(SequenceInstance_Update(i, {}, false, 60));
  EXPECT_FLOAT_EQ(i->m_headPosition, 4);
  i->Pause();
  EXPECT_FALSE(SequenceInstance_Update(i, {}, false, 60));
  EXPECT_FLOAT_EQ(i->m_headPosition, 4);
  // A request (a moved element) evaluates once at the same head.
  SequenceElementPlacement moved;
  moved.updateRequest = 0x4000;
  EXPECT_TRUE(SequenceInstance_Update(i, moved, false, 60));
  EXPECT_FLOAT_EQ(i->m_headPosition, 4);
  i->Play();
  // 4 + 4 = 8, then 12 is clamped to the length of 10 and finishes.
  SequenceInstance_Update(i, {}, false, 60);
  SequenceInstance_Update(i, {}, false, 60);
  EXPECT_FLOAT_EQ(i->m_headPosition, 10);
  EXPECT_TRUE(i->m_finished);
  EXPECT_FALSE(SequenceInstance_Update(i, {}, false, 60));
  // Redraw-only never advances.
  EXPECT_FALSE(SequenceInstance_Update(i, {}, true, 60));
  i->Restart(s);
  EXPECT_FALSE(i->m_finished);
  EXPECT_FLOAT_EQ(i->m_headPosition, 0);
  i->m_headDirection = -1;
  // Set by hand because Restart ignores an instance that has not finished; the backward start is
  // then 10 - 1 = 9.
  i->m_finished = true;
  i->Restart(s);
  EXPECT_FLOAT_EQ(i->m_headPosition, 9);
}

// Records what playback asks of the runner.
struct Calls {
  // A function-local static, so hook lambdas that capture nothing can reach it. It outlives a test
  // and must be cleared before use.
  static std::vector<std::string>& Log() {
    static std::vector<std::string> log;
    return log;
  }
};

TEST_F(SequencePlayback, FirstUpdatePreparesAndFinishOrPauseReleases) {
  Calls::Log().clear();
  SequenceHooks& hooks = Sequence_Hooks();
  // Depth 1 shows that the sequence is already on the evaluation stack while instances are
  // prepared.
  hooks.prepareInstances = [](CSequenceInstance*, CSequenceBaseTrack*, int32_t layer) {
    Calls::Log().push_back("instances on " + std::to_string(layer) + " depth " +
                           std::to_string(SequenceEvalStack_Count()));
  };
  hooks.prepareAudio = [](CSequenceInstance*, CSequenceBaseTrack*) { Calls::Log().push_back("audio"); };
  hooks.setDrivenFlags = [](CSequenceInstance*, bool flag) { Calls::Log().push_back(flag ? "drive" : "release"); };
  hooks.stopVoice = [](int32_t voice) { Calls::Log().push_back("stop " + std::to_string(voice)); };
  hooks.pauseVoice = [](int32_t voice) { Calls::Log().push_back("pause " + std::to_string(voice)); };
  hooks.collectEvents = [](CSequenceInstance*, CSequence*, float head, float prev, double) {
    Calls::Log().push_back("events " + std::to_string(int(prev)) + ".." + std::to_string(int(head)));
  };
  CSequence* s = Make(kSequencePlayOnce, 2, 1);
  CSequenceInstance* i = Play(s);
  i->m_audio[EvalPath{s}].voice = 12;
  SequenceElementPlacement at;
  at.layerId = 42;
  SequenceInstance_Update(i, at, false, 60);
  SequenceInstance_Update(i, at, false, 60);
  EXPECT_EQ(SequenceEvalStack_Count(), 0);
  EXPECT_EQ(i->m_audio[EvalPath{s}].voice, -1);
  // Events 1..2 come before the release: the finishing step still reports its keys. The prepare
  // entries appear once, as the second update finds m_started set.
  const std::vector<std::string> want = {"instances on 42 depth 1", "audio", "events 0..1", "events 1..2", "release",
                                         "stop 12"};
  EXPECT_EQ(Calls::Log(), want);

  Calls::Log().clear();
  CSequenceInstance* j = Play(s);
  j->m_audio[EvalPath{j}].voice = 3;
  // With no voicePaused hook the voice counts as not paused; the second call returns early, so one
  // entry of each kind is logged.
  j->Pause();
  j->Pause();
  const std::vector<std::string> paused = {"pause 3", "release"};
  EXPECT_EQ(Calls::Log(), paused);
}

TEST_F(SequencePlayback, ElementMatrixAppliesOriginScaleRotationThenPosition) {
  CSequence* s = Make(kSequenceLoop, 10);
  s->m_xorigin = 2;
  s->m_yorigin = 1;
  SequenceElementPlacement at;
  at.x = 100;
  at.y = 50;
  at.layerX = 10;
  at.xscale = 2;
  at.yscale = 3;
  at.angle = 90;
  float m[16];
  Sequence_ElementMatrix(s, at, m);
  // (4, 1) - origin = (2, 0); scaled (4, 0); rotated 90 degrees: x' = x c + y s, y' = y c - x s.
  const float x = 4, y = 1;
  // cos 90 = 0 and sin 90 = 1: x = 0 + 100 + 10 = 110, y = -4 + 50 = 46.
  const float ox = x * m[0] + y * m[4] + m[12], oy = x * m[1] + y * m[5] + m[13];
  EXPECT_NEAR(ox, 110, 1e-4);
  EXPECT_NEAR(oy, 46, 1e-4);
}

TEST_F(SequencePlayback, TablesTakeTheLowestFreeSlotAndDoubleTheirCapacity) {
  CSequence* a = CSequenceManager::CreateSequence();
  CSequence* b = CSequenceManager::CreateSequence();
  CSequence* c = CSequenceManager::CreateSequence();
  EXPECT_EQ(c->m_index, 2);
  EXPECT_EQ(CSequenceManager::SequenceCapacity(), 4);
  b->m_name = AnimCurve_CopyText("b");
  EXPECT_EQ(CSequenceManager::FindSequenceByName("b"), b);
  CSequenceManager::DestroySequence(b);
  EXPECT_FALSE(CSequenceManager::ContainsSequence(b));
  EXPECT_EQ(CSequenceManager::GetSequence(1), nullptr);
  // Slot 1 was freed above and is refilled before the unused slot 3.
  EXPECT_EQ(CSequenceManager::CreateSequence()->m_index, 1);
  EXPECT_TRUE(CSequenceManager::ContainsSequence(a));
  EXPECT_EQ(CSequenceManager::GetSequence(-1), nullptr);
  // Slots run from 0 to 3, so 4 is the first index out of range.
  EXPECT_EQ(CSequenceManager::GetSequence(4), nullptr);
}

TEST_F(SequencePlayback, ObjectsOfInstanceTracksInTheOrderFirstMet) {
  CSequence* inner = Make(kSequenceLoop, 10);
  auto* innerActors = new CSequenceInstanceTrack();
  inner->AddTrackFront(innerActors);
  for (int32_t object : {5, 9}) SequenceTest_AddKey(innerActors, float(object), [&](CInstanceTrackKey* k) { k->m_objectIndex = object; });

  CSequence* outer = Make(kSequenceLoop, 10);
  auto* nested = new CSequenceSequenceTrack();
  outer->AddTrackFront(nested);
  SequenceTest_AddKey(nested, 0, [&](CSequenceTrackKey* k) { k->m_sequence = inner->m_index; });
  // A sequence that contains itself must not send the walk round for ever.
  SequenceTest_AddKey(nested, 1, [&](CSequenceTrackKey* k) { k->m_sequence = outer->m_index; });  // itself
  // Added at the front later than the nested track, so it is met first.
  auto* actors = new CSequenceInstanceTrack();
  outer->AddTrackFront(actors);
  // The -1 names no object and the second 3 is a repeat; both must be left out.
  const int32_t objects[] = {3, -1, 5, 3};
  for (int32_t i = 0; i < 4; ++i) SequenceTest_AddKey(actors, float(i), [&](CInstanceTrackKey* k) { k->m_objectIndex = objects[i]; });
  auto* sub = new CSequenceInstanceTrack();
  SequenceTrack_AddSubTrackFront(actors, sub);
  SequenceTest_AddKey(sub, 0, [](CInstanceTrackKey* k) { k->m_objectIndex = 7; });

  // 3 and 5 come from the actors, 7 from their sub-track, then 9 from the nested sequence, whose 5
  // is already listed.
  EXPECT_EQ(outer->GetObjects(), (std::vector<int32_t>{3, 5, 7, 9}));
  EXPECT_EQ(inner->GetObjects(), (std::vector<int32_t>{5, 9}));
}

}  // namespace
