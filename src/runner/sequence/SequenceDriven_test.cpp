// Instances and emitters that sequence instances drive: made once per evaluation path on the
// first update, released on finish and pause, destroyed with the sequence instance.
#include <gtest/gtest.h>

#include <memory>

#include "animation/Sequence.h"
#include "animation/SequenceKeysTestSupport.h"
#include "audio/AudioEmitter.h"
#include "audio/AudioSystem.h"
#include "layers/Layers.h"
#include "runner/builtins/BuiltinVariables.h"
#include "runner/instances/ObjectsWorldTestSupport.h"
#include "runner/loop/RunCommands.h"
#include "runner/sequence/SequenceDriven.h"
#include "runner/sequence/SequenceRoom.h"
#include "script/Variables.h"

namespace {

// Count matches its prefixes against the log lines these handlers leave, so the two names are part
// of what the tests check.
OBJTEST_EVENT(ev_actor_create)
OBJTEST_EVENT(ev_actor_destroy)

class SequenceDriven : public ::testing::Test {
 protected:
  // The world comes first because every later step works on it. Events are named before Prepare,
  // objects and their events are set up between Prepare and Load, and the hooks go in last, once
  // there are instances to reach.
  void SetUp() override {
    // Audio tracks make emitters only with audio on; a runner started earlier in the same process
    // with -noaudio leaves it off.
    Audio_SetDisabled(false);
    world_ = std::make_unique<objtest::World>();
    objtest::World& w = *world_;
    w.Event("ev_actor_create", ev_actor_create);
    w.Event("ev_actor_destroy", ev_actor_destroy);
    ASSERT_TRUE(w.Prepare());
    w.Object(0, "obj_actor");
    w.Object(1, "obj_prop");
    w.On(0, EVENT_CREATE, 0, "ev_actor_create");
    w.On(0, EVENT_DESTROY, 0, "ev_actor_destroy");
    w.Load();
    SequenceDriven_Install();
  }
  // The sequences are freed while the hooks are still installed, because after the uninstall
  // playback no longer reaches the instances it drives. The layers belong to the world's room, so
  // they are cleaned before the world goes.
  void TearDown() override {
    Sequence_FreeAll();
    SequenceDriven_Uninstall();
    LayerManager_CleanRoomLayers(world_->Room().Layers());
    world_.reset();
    LayerManager_ResetForTests();
  }

  template <class TrackClass>
  static TrackClass* AddTrack(CSequence* s) {
    auto* t = new TrackClass();
    s->AddTrackFront(t);
    return t;
  }
  static void Actor(CSequenceInstanceTrack* t, float at, int32_t object = 0) {
    SequenceTest_AddKey(t, at, [&](CInstanceTrackKey* k) { k->m_objectIndex = object; });
  }
  // The one update matters: it prepares the driven instances and emitters, then advances the head,
  // so a test starts with the first step already taken.
  static CSequenceInstance* Start(CSequence* s) {
    CSequenceInstance* i = CSequenceManager::CreateInstance();
    i->m_sequence = s->m_index;
    SequenceInstance_Update(i, {}, false, 60);
    return i;
  }
  // Looks up each entry of m_driven by instance id and skips ids that no longer resolve. The size
  // is therefore the number of instances found, which can be smaller than the number of entries.
  static std::vector<CInstance*> Driven(CSequenceInstance* inst) {
    std::vector<CInstance*> out;
    for (const auto& [path, e] : inst->m_driven)
      if (CInstance* i = Instance_FindById(e.instanceId)) out.push_back(i);
    return out;
  }
  // A line counts when the prefix stands at position 0. No test here clears the log, so expected
  // numbers are running totals for the test, not the change since the last check.
  static int Count(const std::string& prefix) {
    int n = 0;
    for (const std::string& line : objtest::Log()) n += line.rfind(prefix, 0) == 0;
    return n;
  }

  std::unique_ptr<objtest::World> world_;
};

// Four instances are expected: the outer keys at 0 and 5 give two, and the inner key gives one for
// each of the two nestings. The key without an object and the key naming the outer sequence itself
// add none. Keys at 5 count although the head has barely moved, as preparation covers the whole
// timeline.
TEST_F(SequenceDriven, EachKeyPathDrivesItsOwnInstanceOnce) {
  CSequence* inner = CSequenceManager::CreateSequence();
  inner->m_length = 10;
  Actor(AddTrack<CSequenceInstanceTrack>(inner), 0);
  auto* sound = AddTrack<CSequenceAudioTrack>(inner);
  SequenceTest_AddKey(sound, 0, [](CAudioTrackKey* k) { k->m_soundIndex = 3; });
  SequenceTest_AddKey(sound, 4, [](CAudioTrackKey* k) { k->m_soundIndex = -1; });  // no sound: no emitter

  CSequence* outer = CSequenceManager::CreateSequence();
  outer->m_length = 10;
  auto* actors = AddTrack<CSequenceInstanceTrack>(outer);
  Actor(actors, 0);
  Actor(actors, 5);  // the same object again: another path
  Actor(actors, 8, -1);  // no object
  auto* nested = AddTrack<CSequenceSequenceTrack>(outer);
  SequenceTest_AddKey(nested, 0, [&](CSequenceTrackKey* k) { k->m_sequence = inner->m_index; });
  SequenceTest_AddKey(nested, 5, [&](CSequenceTrackKey* k) { k->m_sequence = inner->m_index; });
  SequenceTest_AddKey(nested, 7, [&](CSequenceTrackKey* k) { k->m_sequence = outer->m_index; });  // itself: not entered

  CSequenceInstance* inst = Start(outer);
  // An update must leave the evaluation stack balanced, since a leftover entry would become part
  // of the paths built afterwards.
  EXPECT_EQ(SequenceEvalStack_Count(), 0);
  std::vector<CInstance*> driven = Driven(inst);
  ASSERT_EQ(driven.size(), 4u);
  EXPECT_EQ(Count("ev_actor_create"), 4);
  for (CInstance* i : driven) {
    EXPECT_NE(i->m_instFlags & kInstInSequence, 0u);
    EXPECT_NE(i->m_instFlags & kInstMadeBySequence, 0u);
    EXPECT_EQ(i->m_pSequenceInstance, inst);
  }
  // The inner sound key is reached through two nestings and so has two emitters, while its
  // neighbour with sound -1 has none.
  ASSERT_EQ(inst->m_audio.size(), 2u);
  for (const auto& [path, a] : inst->m_audio) {
    EXPECT_EQ(path.size(), 8u);  // outer, track, keyframe, key, then the same four in the inner sequence
    EXPECT_TRUE(ZQAL_EmitterExists(int32_t(a.emitter)));
  }

  // A later preparation makes nothing new.
  SequenceEvalStack_Push(outer);
  // Called directly, preparation needs the outer sequence on the evaluation stack, because a key's
  // path starts with it. With the same stack as in the update the paths match the existing
  // entries, and nothing is made twice.
  SequenceInstance_PrepareInstances(inst, outer->m_pFirstTrack, kOverrideNone, kOverrideNone, -1);
  SequenceInstance_PrepareAudioEmitters(inst, outer->m_pFirstTrack);
  SequenceEvalStack_Pop();
  EXPECT_EQ(Count("ev_actor_create"), 4);
  EXPECT_EQ(inst->m_audio.size(), 2u);

  // Pausing lets them go; destroying the sequence instance destroys what it made.
  inst->Pause();
  for (CInstance* i : driven) {
    EXPECT_EQ(i->m_instFlags & kInstInSequence, 0u);
    EXPECT_EQ(i->m_pSequenceInstance, nullptr);
  }
  // The emitter ids are copied out because m_audio goes away with the sequence instance, and the
  // ids are still needed to ask the engine about them.
  std::vector<int64_t> emitters;
  for (const auto& [path, a] : inst->m_audio) emitters.push_back(a.emitter);
  CSequenceManager::DestroyInstance(inst);
  EXPECT_EQ(Count("ev_actor_destroy"), 4);
  // Either state counts as destroyed. The pointers are still read here, so the check relies on a
  // destroyed instance staying allocated for a while.
  for (CInstance* i : driven) EXPECT_TRUE(i->IsDestroyed() || (i->m_instFlags & kInstDestroying));
  for (int64_t e : emitters) EXPECT_FALSE(ZQAL_EmitterExists(int32_t(e)));
  EXPECT_EQ(CSequenceManager::InstanceCount(), 0);
}

// With audio off an audio track makes no emitter: the engine's table stays empty.
TEST_F(SequenceDriven, AnAudioTrackUnderNoAudioMakesNoEmitter) {
  int32_t maxIndex = 0, length = 0;
  // The count is compared with this earlier value rather than with zero, so emitters that already
  // existed do not affect the result.
  const int32_t before = Audio_CountEmitters(&maxIndex, &length);
  Audio_SetDisabled(true);
  CSequence* s = CSequenceManager::CreateSequence();
  s->m_length = 10;
  auto* sound = AddTrack<CSequenceAudioTrack>(s);
  SequenceTest_AddKey(sound, 0, [](CAudioTrackKey* k) { k->m_soundIndex = 3; });
  CSequenceInstance* inst = Start(s);
  EXPECT_TRUE(inst->m_audio.empty());
  EXPECT_EQ(Audio_CountEmitters(&maxIndex, &length), before);
  CSequenceManager::DestroyInstance(inst);
  Audio_SetDisabled(false);
}

TEST_F(SequenceDriven, OverridesReplaceWhatTheKeysDrive) {
  CSequence* s = CSequenceManager::CreateSequence();
  s->m_length = 10;
  Actor(AddTrack<CSequenceInstanceTrack>(s), 0);
  CSequenceInstance* inst = Start(s);
  ASSERT_EQ(Driven(inst).size(), 1u);
  CInstance* made = Driven(inst)[0];
  CInstance* given = world_->Make(1);

  // Another object: the made instance goes, the next preparation makes one of the new object.
  SequenceEvalStack_Push(s);
  // Replacement 1 is not above kReplacementInstanceIds, so it is an object index. This call only
  // destroys the instance made for object 0; the new one appears at the next preparation.
  SequenceInstance_PrepareInstances(inst, s->m_pFirstTrack, 0, 1, -1);
  EXPECT_EQ(Count("ev_actor_destroy"), 1);
  EXPECT_TRUE(Driven(inst).empty());
  // Both override arguments are kOverrideNone here, yet an instance of object 1 is made: the
  // replacement outlasts the call that set it.
  SequenceInstance_PrepareInstances(inst, s->m_pFirstTrack, -1, -1, -1);
  ASSERT_EQ(Driven(inst).size(), 1u);
  EXPECT_EQ(Driven(inst)[0]->m_objectIndex, 1);
  EXPECT_NE(Driven(inst)[0], made);

  // An instance id: driven, never destroyed by the sequence.
  SequenceInstance_PrepareInstances(inst, s->m_pFirstTrack, kOverrideEveryObject, given->m_id, -1);
  SequenceEvalStack_Pop();
  ASSERT_EQ(Driven(inst).size(), 1u);
  EXPECT_EQ(Driven(inst)[0], given);
  // Sets the flag and the link on the given instance, so that the checks after DestroyInstance
  // have something to see cleared.
  SequenceInstance_SetDrivenFlags(inst, true);
  EXPECT_EQ(given->m_pSequenceInstance, inst);
  RegisterBuiltinVariables();
  RValue link;
  RValue_SetUndefined(&link);
  ASSERT_TRUE(GetBuiltinVariable(given, FindBuiltinVariable("sequence_instance"), 0, &link));
  EXPECT_EQ(RValue_GetKind(&link), VALUE_OBJECT);
  EXPECT_EQ(link.m_pObj, inst);
  // The sequence did not make this instance, so destroying the sequence instance only unlinks it.
  CSequenceManager::DestroyInstance(inst);
  EXPECT_FALSE(given->IsDestroyed());
  EXPECT_EQ(given->m_pSequenceInstance, nullptr);
  EXPECT_EQ(given->m_instFlags & kInstInSequence, 0u);
}

TEST_F(SequenceDriven, FinishingReleasesTheInstancesButKeepsThemAlive) {
  CSequence* s = CSequenceManager::CreateSequence();
  s->m_length = 2;
  s->m_playbackSpeed = 1;
  s->m_playbackSpeedType = kSpeedFramesPerGameFrame;
  Actor(AddTrack<CSequenceInstanceTrack>(s), 0);
  CSequenceInstance* inst = Start(s);
  // With length 2 and one frame per update, Start moves the head from 0 to 1 and this update
  // brings it to 2, the end. The sequence does not loop, so it finishes.
  SequenceInstance_Update(inst, {}, false, 60);
  ASSERT_TRUE(inst->m_finished);
  ASSERT_EQ(Driven(inst).size(), 1u);
  CInstance* actor = Driven(inst)[0];
  EXPECT_EQ(actor->m_instFlags & kInstInSequence, 0u);
  EXPECT_EQ(actor->m_pSequenceInstance, nullptr);
  EXPECT_FALSE(actor->IsDestroyed());
}

TEST_F(SequenceDriven, RoomElementsOwnTheirInstancesAndAdvanceEachStep) {
  CSequence* s = CSequenceManager::CreateSequence();
  s->m_length = 100;
  s->m_loopmode = kSequenceLoop;
  s->m_playbackSpeed = 1;
  s->m_playbackSpeedType = kSpeedFramesPerGameFrame;
  Actor(AddTrack<CSequenceInstanceTrack>(s), 0);
  LayerManager_SetInUse(true);
  CLayerRoom* room = world_->Room().Layers();
  CLayer* layer = LayerManager_AddLayer(room, 0, "Sequences");
  layer->m_x = 7;
  int32_t ids[3];
  for (int k = 0; k < 3; ++k) {
    LayerSequenceElement* e = LayerManager_AllocSequenceElement();
    e->m_sequence = s->m_index;
    e->m_headPosition = float(10 * k);
    e->m_speedScale = float(k + 1);
    // Adding the element already creates its sequence instance, which is why three exist before
    // the first room update.
    ids[k] = LayerManager_AddNewElement(room, layer, e, true);
  }
  ASSERT_EQ(room->m_sequenceElements.size(), 3u);
  ASSERT_EQ(CSequenceManager::InstanceCount(), 3);
  Sequence_UpdateRoom(room);
  Sequence_UpdateRoom(room);
  // Goes from element id to element to sequence instance anew on each call. It has no null check,
  // so it may be used only with ids still in the room.
  auto instanceOf = [&](int32_t id) {
    auto* e = static_cast<LayerSequenceElement*>(LayerManager_GetElement(room, id));
    return CSequenceManager::GetInstance(e->m_instance);
  };
  // Each update adds the speed scale to the head: the first element goes 0, 1, 2 and the third 20,
  // 23, 26.
  EXPECT_FLOAT_EQ(instanceOf(ids[0])->m_headPosition, 2);
  EXPECT_FLOAT_EQ(instanceOf(ids[2])->m_headPosition, 26);
  EXPECT_EQ(instanceOf(ids[1])->m_elementId, ids[1]);
  CSequenceInstance* first = instanceOf(ids[0]);
  ASSERT_EQ(Driven(first).size(), 1u);
  EXPECT_EQ(Driven(first)[0]->m_layer, layer->m_id);  // made on the element's layer
  // One actor per element although all three share a sequence, and the second room update made no
  // more.
  EXPECT_EQ(Count("ev_actor_create"), 3);

  // Removing the first moves the last into its place; its instance and what it made go.
  LayerManager_DeleteElement(room, ids[0], false, true);
  EXPECT_EQ(room->m_sequenceElements, (std::vector<int32_t>{ids[2], ids[1]}));
  EXPECT_EQ(CSequenceManager::InstanceCount(), 2);
  EXPECT_EQ(Count("ev_actor_destroy"), 1);

  // A room's layers going (its instances go with the room): the actors are only let go.
  CSequenceInstance* last = instanceOf(ids[2]);
  // The actors are collected beforehand because the sequence instance, and m_driven with it, is
  // gone after the layers are cleaned.
  std::vector<CInstance*> left = Driven(last);
  ASSERT_EQ(left.size(), 1u);
  LayerManager_CleanRoomLayers(room);
  EXPECT_EQ(CSequenceManager::InstanceCount(), 0);
  EXPECT_EQ(Count("ev_actor_destroy"), 1);
  EXPECT_EQ(left[0]->m_instFlags & kInstInSequence, 0u);
  EXPECT_EQ(left[0]->m_pSequenceInstance, nullptr);
  LayerManager_SetInUse(false);
}

}  // namespace
