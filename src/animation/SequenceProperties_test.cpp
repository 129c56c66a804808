#include "animation/SequenceProperties.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "animation/AnimCurve.h"
#include "animation/Sequence.h"
#include "animation/SequenceEvalNodeProperties.h"
#include "animation/SequenceAccessTestSupport.h"
#include "testing/ScriptTestSupport.h"

namespace SequenceProperties_test {

namespace {

using namespace seqtest;

// A node with the evaluation's field names; its matrix is just the translation.
class TestNode : public CSequenceBaseClass {
 public:
  TestNode() {
    m_kind = kObjectKindEvalNode;
    SequenceEvalNode_BindScriptClass(this);
  }
  void BuildLocalMatrix() {
    for (int i = 0; i < 16; ++i) matrix[i] = i % 5 == 0 ? 1.0f : 0.0f;
    matrix[12] = posx;
    matrix[13] = posy;
  }
  CSequenceBaseTrack* m_pTrack = nullptr;
  TestNode* m_pNext = nullptr;
  TestNode* m_pParent = nullptr;
  TestNode* m_pFirstChild = nullptr;
  float matrix[16] = {};
  uint32_t setMask = 0, otherFlags = 0;
  float posx = 0, posy = 0, rotation = 0, scalex = 1, scaley = 1;
  float colormultiply[4] = {1, 1, 1, 1};
  float coloradd[4] = {0, 0, 0, 0};
  float xorigin = 0, yorigin = 0, gain = 1, pitch = 1, falloff = 0, imageindex = 0, imagespeed = 1;
  int32_t spriteIndex = 0, emitterIndex = 0, soundIndex = 0, instanceID = 0;
  CSequence* sequence = nullptr;
  int32_t sequenceID = 0;
  float frameSizeX = 0, frameSizeY = 0, characterSpacing = 0, lineSpacing = 0, paragraphSpacing = 0;
};

std::vector<std::string> g_console;
void CaptureConsole(const char* text) { g_console.emplace_back(text); }

class SequencePropertiesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(h.Prepare());
    AnimCurve_SetConsoleSink(CaptureConsole);
    g_console.clear();
  }
  void TearDown() override {
    Sequence_FreeAll();
    AnimCurve_SetConsoleSink(nullptr);
  }
  template <class T>
  static T* Rooted(T* o) {
    GC_AddRoot(o);
    return o;
  }
  // Runs each case from a clean error list and expects exactly its message.
  void ExpectErrors(const std::vector<std::pair<std::function<void()>, std::string>>& cases) {
    for (size_t i = 0; i < cases.size(); ++i) {
      h.ClearErrors();
      cases[i].first();
      EXPECT_EQ(h.Errors(), std::vector<std::string>{cases[i].second}) << "case " << i;
    }
    h.ClearErrors();
  }
  template <class Key, class Fill>
  static Keyframe<Key*>* MakeKeyframe(std::vector<int32_t> channels, Fill fill) {
    auto* kf = Rooted(new Keyframe<Key*>());
    for (int32_t c : channels) {
      auto* key = new Key();
      key->m_channel = c;
      fill(key);
      kf->m_pChannels->Insert(c, key);
    }
    return kf;
  }
  CScriptHarness h;
};

TEST_F(SequencePropertiesTest, SequenceDefaultsClampsAndConsoleLines) {
  CSequence* s = CSequenceManager::CreateSequence();
  EXPECT_STREQ(s->m_className, "Sequence");
  EXPECT_STREQ(s->m_pPrototype->m_className, "SequencePrototype");
  EXPECT_EQ(Text(Get(s, "name")), "");
  EXPECT_EQ(Num(Get(s, "loopmode")), 0);
  EXPECT_EQ(Num(Get(s, "playbackSpeed")), 30);
  EXPECT_EQ(Num(Get(s, "playbackSpeedType")), 0);
  EXPECT_EQ(Num(Get(s, "length")), 0);
  EXPECT_EQ(Num(Get(s, "volume")), 1);

  Set(s, "loopmode", Real(2.9));
  EXPECT_EQ(s->m_loopmode, 2);
  Set(s, "loopmode", Real(-1));
  Set(s, "loopmode", Real(3));
  Set(s, "playbackSpeedType", Real(2));
  EXPECT_EQ(s->m_loopmode, 2);
  EXPECT_EQ(s->m_playbackSpeedType, 0);
  EXPECT_EQ(g_console, (std::vector<std::string>{
                           "Trying to set loopmode property of sequence to out-of-bounds value -1.000000\n",
                           "Trying to set loopmode property of sequence to out-of-bounds value 3.000000\n",
                           "Trying to set playbackSpeedType property of sequence to out-of-bounds value 2.000000\n",
                       }));
  Set(s, "length", Real(-5));
  Set(s, "volume", Real(-1));
  Set(s, "xorigin", Real(-5));
  Set(s, "playbackSpeed", Real(1e300));
  Set(s, "name", Str("walk"));
  EXPECT_EQ(s->m_length, 0);
  EXPECT_EQ(s->m_volume, 0);
  EXPECT_EQ(s->m_xorigin, -5);
  EXPECT_TRUE(std::isinf(s->m_playbackSpeed));
  EXPECT_EQ(Text(Get(s, "name")), "walk");
  EXPECT_TRUE(h.Errors().empty());
  ExpectErrors({{[&] { Get(s, "name", 0); }, "trying to index a property which is not an array"}});
}

TEST_F(SequencePropertiesTest, SequenceTracksWriteRunsReversedAndChecksFirst) {
  CSequence* s = CSequenceManager::CreateSequence();
  CSequenceBaseTrack* a = Rooted(new CSequenceGroupTrack());
  CSequenceBaseTrack* b = Rooted(new CSequenceRealTrack());
  CSequenceBaseTrack* c = Rooted(new CSequenceGraphicTrack());
  Set(s, "tracks", Array({Obj(a), Obj(b), Obj(c)}));
  EXPECT_EQ(Objects(Get(s, "tracks")), (std::vector<ZQObjectBase*>{c, b, a}));
  RValue second = Get(s, "tracks", 1);
  EXPECT_EQ(second.m_pObj, b);
  ExpectErrors({
      {[&] { Set(s, "tracks", Array({Obj(a), Real(7)})); }, "Entry 1 in array passed to tracks property is not a track"},
      {[&] { Set(s, "tracks", Array({}), 0); }, "Can't currently set an individual element of the tracks property"},
      {[&] { Get(s, "tracks", 3); }, "trying to access index 3 from an array with 3 elements"},
  });
  Set(s, "tracks", Real(5));
  EXPECT_TRUE(h.Errors().empty());
  EXPECT_EQ(Objects(Get(s, "tracks")).size(), 3u);
  Set(s, "tracks", Array({}));
  EXPECT_EQ(s->m_pFirstTrack, nullptr);
}

TEST_F(SequencePropertiesTest, EventKeyframeListsKeepTheGivenOrder) {
  CSequence* s = CSequenceManager::CreateSequence();
  auto* k1 = MakeKeyframe<CMessageEventKey>({0}, [](auto*) {});
  auto* k2 = MakeKeyframe<CMessageEventKey>({0}, [](auto*) {});
  k1->m_key = 10;
  k2->m_key = 2;
  Set(s, "messageEventKeyframes", Array({Obj(k1), Obj(k2)}));
  EXPECT_EQ(Objects(Get(s, "messageEventKeyframes")), (std::vector<ZQObjectBase*>{k1, k2}));
  // The store object carries the same list under its own property.
  EXPECT_STREQ(s->m_pMessageEvents->m_className, "SequenceKeyframeStore");
  EXPECT_EQ(Objects(Get(s->m_pMessageEvents, "keyframes")), (std::vector<ZQObjectBase*>{k1, k2}));
  auto* moment = MakeKeyframe<CMomentEventKey>({0}, [](auto*) {});
  ExpectErrors({
      {[&] { Get(s, "messageEventKeyframes", 0); }, "trying to index a property which is not an array"},
      {[&] { Set(s, "momentKeyframes", Array({Obj(k1)}), 0); },
       "Can't currently set an individual element of the keyframes property"},
      {[&] { Set(s, "momentKeyframes", Array({Obj(s)})); },
       "Invalid value found in keyframe array passed to keyframes property"},
      // A keyframe of another key type is refused too: it would be read as the wrong class.
      {[&] { Set(s, "messageEventKeyframes", Array({Obj(moment)})); },
       "Invalid value found in keyframe array passed to keyframes property"},
  });
  EXPECT_EQ(s->m_pMessageEvents->m_count, 2);
  s->m_pMoments = nullptr;
  EXPECT_EQ(Num(Get(s, "momentKeyframes")), -1);
  ExpectErrors({{[&] { Set(s, "momentKeyframes", Array({})); }, "Sequence data is corrupted"}});
}

TEST_F(SequencePropertiesTest, InstancePlayHeadAndSequence) {
  CSequence* s = CSequenceManager::CreateSequence();
  s->m_length = 60;
  CSequenceInstance* inst = CSequenceManager::CreateInstance();
  EXPECT_STREQ(inst->m_pPrototype->m_className, "SequenceInstancePrototype");
  EXPECT_EQ(Num(Get(inst, "sequence")), -1);
  Set(inst, "sequence", Real(s->m_index + 5));
  Set(inst, "sequence", Obj(inst));
  EXPECT_EQ(inst->m_sequence, -1);
  Set(inst, "sequence", Real(s->m_index));
  EXPECT_EQ(Get(inst, "sequence").m_pObj, s);
  EXPECT_EQ(g_console, (std::vector<std::string>{"sequence property - specified sequence does not exist\n",
                                                  "sequence property - specified object is not a sequence\n",
                                                  "setting sequence ID 0!!!\n"}));
  Set(inst, "headPosition", Real(-3));
  EXPECT_EQ(inst->m_headPosition, 0);
  inst->m_prevHeadPosition = 7;
  Set(inst, "headPosition", Real(1000));
  EXPECT_EQ(inst->m_headPosition, 60);
  EXPECT_EQ(inst->m_prevHeadPosition, 60);
  Set(inst, "headDirection", Real(0));
  EXPECT_EQ(inst->m_headDirection, 1);
  Set(inst, "headDirection", Real(-0.5));
  EXPECT_EQ(inst->m_headDirection, -1);
  Set(inst, "volume", Real(std::nan("")));
  EXPECT_EQ(inst->m_volume, 0);
  EXPECT_FALSE(Writable(inst, "paused"));
  EXPECT_FALSE(Writable(inst, "elementID"));
  EXPECT_EQ(Num(Get(inst, "elementID")), -1);
  EXPECT_TRUE(Objects(Get(inst, "activeTracks")).empty());
  EXPECT_TRUE(h.Errors().empty());
}

TEST_F(SequencePropertiesTest, TrackClassesNamesTagsAndSubTracks) {
  auto* real = Rooted(new CSequenceRealTrack());
  auto* colour = Rooted(new CSequenceColorTrack());
  auto* clip = Rooted(new CSequenceClipMaskTrack());
  auto* group = Rooted(new CSequenceGroupTrack());
  EXPECT_STREQ(real->m_pPrototype->m_className, "SequenceRealTrackPrototype");
  EXPECT_STREQ(colour->m_pPrototype->m_className, "SequenceColourPrototype");
  EXPECT_STREQ(clip->m_pPrototype->m_className, "SequenceClipMaskTrackPrototype");
  EXPECT_STREQ(group->m_pPrototype->m_className, "SequenceTrackPrototype");
  EXPECT_FALSE(HasProperty(group, "interpolation"));
  EXPECT_FALSE(Writable(real, "type"));

  Set(real, "name", Str("POSITION"));
  EXPECT_EQ(Num(Get(real, "subType")), 14);
  Set(real, "name", Str("pos"));
  EXPECT_EQ(Num(Get(real, "subType")), 0);

  EXPECT_EQ(group->m_pTags, nullptr);
  Set(group, "visible", Real(0));
  Set(group, "visible", Real(0));
  EXPECT_EQ(group->m_pTags->Count(), 1);
  EXPECT_EQ(Num(Get(group, "visible")), 0);
  Set(group, "visible", Real(1));
  EXPECT_EQ(group->FindTag(kTagInvisible), nullptr);
  Set(group, "enabled", Real(0));
  EXPECT_EQ(Num(Get(group, "enabled")), 0);

  Set(group, "tracks", Array({Obj(real), Obj(colour)}));
  EXPECT_EQ(Objects(Get(group, "tracks")), (std::vector<ZQObjectBase*>{real, colour}));
  EXPECT_EQ(real->m_pParent, group);
  EXPECT_EQ(colour->m_pParent, group);

  Set(real, "interpolation", Real(1));
  Set(real, "interpolation", Real(2));
  EXPECT_EQ(real->m_interpolation, 1);
  EXPECT_EQ(g_console,
            std::vector<std::string>{"Trying to set interpolation property of track to out-of-bounds value 2.000000\n"});
  Set(real, "traits", Real(5));
  EXPECT_EQ(Get(real, "traits").m_kind, static_cast<uint32_t>(VALUE_INT32));
  EXPECT_EQ(Num(Get(group, "keyframes")), -1);
  ExpectErrors({
      {[&] { Set(group, "keyframes", Array({})); }, "Track data is corrupted"},
      {[&] { Set(group, "tracks", Array({Obj(real), Str("x")})); },
       "Entry 1 in array passed to tracks property is not a track"},
      {[&] { Set(group, "visible", Real(0), 1); }, "trying to index a property which is not an array"},
      {[&] { Get(group, "tracks", 2); }, "trying to access index 2 from an array with 2 elements"},
  });
}

TEST_F(SequencePropertiesTest, LinkedTrackKeyframesAndClipMaskParts) {
  auto* a = Rooted(new CSequenceGraphicTrack());
  auto* b = Rooted(new CSequenceGraphicTrack());
  a->AddTag(new TagLink(b->m_trackId));
  EXPECT_EQ(Num(Get(a, "linked")), 1);
  EXPECT_EQ(Get(a, "linkedTrack").m_pObj, b);
  EXPECT_EQ(Num(Get(b, "linkedTrack")), -1);
  auto* kf = MakeKeyframe<CGraphicTrackKey>({0}, [](auto*) {});
  Set(a, "keyframes", Array({Obj(kf)}));
  EXPECT_EQ(b->m_pStore->m_count, 1);
  EXPECT_EQ(a->m_pStore->m_count, 0);
  EXPECT_EQ(Objects(Get(a, "keyframes")), Objects(Get(b, "keyframes")));

  auto* clip = Rooted(new CSequenceClipMaskTrack());
  auto* other = Rooted(new CSequenceGroupTrack());
  auto* mask1 = Rooted(new CSequenceClipMask_MaskTrack());
  auto* mask2 = Rooted(new CSequenceClipMask_MaskTrack());
  auto* subject = Rooted(new CSequenceClipMask_SubjectTrack());
  SequenceTrack_AddSubTrackFront(clip, other);
  Set(clip, "mask", Obj(mask1));
  EXPECT_EQ(clip->m_pFirstSubTrack, mask1);
  EXPECT_EQ(Get(clip, "mask").m_pObj, mask1);
  Set(clip, "mask", Obj(mask2));
  EXPECT_EQ(Objects(Get(clip, "tracks")), (std::vector<ZQObjectBase*>{mask2, other}));
  EXPECT_EQ(mask2->m_pParent, clip);
  Set(clip, "subject", Obj(subject));
  EXPECT_EQ(Get(clip, "subject").m_pObj, subject);
  ExpectErrors({
      {[&] { Set(clip, "mask", Obj(subject)); }, "Attempting to set mask track to an invalid value"},
      {[&] { Set(clip, "subject", Real(3)); }, "Attempting to set subject track to an invalid value"},
  });
}

TEST_F(SequencePropertiesTest, KeyframeChannelsSortAndReplace) {
  auto* kf = MakeKeyframe<CRealTrackKey>({3, 0, 1}, [](CRealTrackKey* k) { k->m_value = static_cast<float>(k->m_channel); });
  EXPECT_STREQ(kf->m_pPrototype->m_className, "SequenceKeyframePrototype");
  std::vector<ZQObjectBase*> sorted = Objects(Get(kf, "channels"));
  ASSERT_EQ(sorted.size(), 3u);
  std::vector<int32_t> order;
  for (ZQObjectBase* o : sorted) order.push_back(static_cast<CTrackKeyBase*>(o)->m_channel);
  EXPECT_EQ(order, (std::vector<int32_t>{0, 1, 3}));
  EXPECT_EQ(Get(kf, "channels", 0).m_pObj, kf->ChannelSlot([&] {
    int32_t i = 0;
    while (!kf->ChannelSlot(i)) ++i;
    return i;
  }()));

  auto* x = Rooted(new CRealTrackKey());
  auto* y = Rooted(new CRealTrackKey());
  x->m_channel = y->m_channel = 2;
  Set(kf, "channels", Array({Obj(x), Obj(y)}));
  EXPECT_EQ(Objects(Get(kf, "channels")), std::vector<ZQObjectBase*>{y});
  auto* wrongType = Rooted(new CBoolTrackKey());
  ExpectErrors({
      {[&] { Set(kf, "channels", Array({Obj(x), Real(1)})); },
       "Entry 1 in array passed to channels property is not an keyframe channel"},
      {[&] { Set(kf, "channels", Array({Obj(x), Obj(wrongType)})); },
       "Entry 1 in array passed to channels property is not an keyframe channel"},
      {[&] { Set(kf, "channels", Array({}), 0); }, "Can't currently set an individual element of the channels property"},
  });
  EXPECT_EQ(kf->ChannelCount(), 1);
  Set(kf, "frame", Real(4.5));
  Set(kf, "stretch", Real(1));
  EXPECT_EQ(kf->m_key, 4.5f);
  EXPECT_EQ(Num(Get(kf, "stretch")), 1);
}

TEST_F(SequencePropertiesTest, KeyframeDataValues) {
  auto* colour = Rooted(new CColorTrackKey());
  EXPECT_STREQ(colour->m_pPrototype->m_className, "SequenceColourKeyframeDataPrototype");
  EXPECT_EQ(Num(Get(colour, "channel")), -1);
  Set(colour, "color", Array({Real(1), Real(1), Real(0), Real(0)}));
  EXPECT_EQ(colour->m_colour, 0xFF0000FFu);
  EXPECT_EQ(Reals(Get(colour, "colour")), (std::vector<double>{1, 1, 0, 0}));
  Set(colour, "color", Array({Real(0), Real(0.5), Real(0), Real(0)}));
  EXPECT_EQ(colour->m_colour, 127u);
  Set(colour, "color", Real(2147483648.0));
  EXPECT_EQ(colour->m_colour, 0x80000000u);

  auto* real = Rooted(new CRealTrackKey());
  CAnimCurve* tableCurve = AnimCurveTable_Create();
  auto* loose = Rooted(new CAnimCurve());
  Set(real, "curve", Real(tableCurve->m_id));
  EXPECT_EQ(Get(real, "curve").m_pObj, tableCurve);
  Set(real, "curve", Obj(loose));
  EXPECT_EQ(Get(real, "curve").m_pObj, loose);
  Set(real, "value", Real(3));
  EXPECT_EQ(Num(Get(real, "curve")), -1);

  auto* text = Rooted(new CTextTrackKey());
  text->m_alignment = 0x0102;
  Set(text, "alignmentV", Real(1));
  EXPECT_EQ(text->m_alignment, 0x0102);
  Set(text, "alignmentH", Real(256));
  EXPECT_EQ(text->m_alignment, 0x0100);
  EXPECT_EQ(Get(text, "alignmentV").m_kind, static_cast<uint32_t>(VALUE_INT32));

  auto* seqKey = Rooted(new CSequenceTrackKey());
  seqKey->m_sequence = 40;
  EXPECT_EQ(Num(Get(seqKey, "sequence")), -1);
  CSequence* s = CSequenceManager::CreateSequence();
  Set(seqKey, "sequence", Obj(s));
  EXPECT_EQ(Get(seqKey, "sequence").m_pObj, s);

  auto* events = Rooted(new CMessageEventKey());
  Set(events, "events", Array({Str("a"), Str("b")}));
  EXPECT_EQ(Text(Get(events, "events", 1)), "b");
  ExpectErrors({
      {[&] { Set(events, "events", Array({Str("a"), Real(1)})); },
       "Entry 1 in array passed to events property is not a string"},
      {[&] { Get(events, "events", 2); }, "Trying to access entry 2 in an array with 2 elements"},
      {[&] { Set(real, "curve", Real(99)); }, "Invalid curve passed to curve property of keyframe channel"},
      {[&] { Set(colour, "color", Array({Real(1)})); }, "Invalid array passed to color property"},
      {[&] { Get(colour, "color", 4); }, "trying to access index 4 from an array with 4 elements"},
      {[&] { Set(seqKey, "sequence", Real(77)); }, "Invalid sequence passed to sequence property of keyframe channel"},
  });
  EXPECT_EQ(events->m_eventCount, 2);

  auto* particle = Rooted(new CParticleTrackKey());
  auto* instance = Rooted(new CInstanceTrackKey());
  EXPECT_TRUE(HasProperty(particle, "particleSystemIndex"));
  EXPECT_FALSE(HasProperty(particle, "objectIndex"));
  EXPECT_TRUE(HasProperty(instance, "objectIndex"));
  EXPECT_FALSE(HasProperty(instance, "particleSystemIndex"));
}

TEST_F(SequencePropertiesTest, EvalNodeValuesMatrixAndColours) {
  auto* node = Rooted(new TestNode());
  auto* child = Rooted(new TestNode());
  auto* graphic = Rooted(new CSequenceGraphicTrack());
  node->m_pTrack = graphic;
  node->m_pFirstChild = child;
  child->m_pParent = node;
  node->spriteIndex = 4;
  EXPECT_STREQ(node->m_pPrototype->m_className, "SequenceEvalNodePrototype");
  EXPECT_EQ(Num(Get(node, "spriteIndex")), 4);
  EXPECT_EQ(Num(Get(node, "instanceID")), -4);
  EXPECT_EQ(Num(Get(node, "sequenceID")), -1);
  EXPECT_EQ(Num(Get(child, "spriteIndex")), -1);  // no track
  EXPECT_EQ(Get(node, "track").m_pObj, graphic);
  EXPECT_EQ(Get(child, "parent").m_pObj, node);
  EXPECT_EQ(Num(Get(node, "parent")), -1);
  EXPECT_EQ(Objects(Get(node, "activeTracks")), std::vector<ZQObjectBase*>{child});

  Set(node, "posx", Real(7));
  EXPECT_EQ(node->matrix[12], 7);
  Set(node, "xorigin", Real(2));
  EXPECT_EQ(node->otherFlags, 1u);
  EXPECT_EQ(node->setMask, 0u);
  Set(node, "characterSpacing", Real(3));  // not a text track: ignored
  EXPECT_EQ(node->characterSpacing, 0);

  Set(node, "colormultiply", Array({Real(0.5), Real(1), Real(0), Real(0)}));
  EXPECT_EQ(node->colormultiply[3], 0.5f);
  EXPECT_EQ(node->colormultiply[0], 1);
  EXPECT_EQ(Reals(Get(node, "colourmultiply")), (std::vector<double>{0.5, 1, 0, 0}));
  EXPECT_EQ(node->setMask, 0x400u);
  Set(node, "coloradd", Real(double((64u << 24) | 255u)));
  EXPECT_FLOAT_EQ(node->coloradd[3], 64 / 255.0f);
  EXPECT_EQ(node->coloradd[2], 1);
  EXPECT_EQ(node->coloradd[0], 0);
  Set(node, "matrix", Real(9), 5);
  EXPECT_EQ(node->matrix[5], 9);
  EXPECT_EQ(node->setMask & 0xC100u, 0xC100u);
  ExpectErrors({
      {[&] { Set(node, "matrix", Array(std::vector<RValue>(15, Real(0)))); }, "Invalid array passed to matrix property"},
      {[&] { Set(node, "matrix", Real(0), 16); }, "Trying to access index 16 from an array with 16 elements"},
      {[&] { Get(node, "matrix", 16); }, "trying to access index 16 from an array with 16 elements"},
      {[&] { Set(node, "colormultiply", Array({Real(1)})); },
       "Invalid array passed to colorMultiply property"},
      {[&] { Set(node, "colouradd", Array({Real(1)})); }, "Invalid array passed to colorAdd property"},
      {[&] { Set(node, "coloradd", Real(1), 4); }, "Trying to access index 4 from an array with 4 elements"},
      {[&] { Get(node, "spriteIndex", 0); }, "trying to index a property which is not an array"},
  });
  EXPECT_EQ(node->matrix[5], 9);
}

}  // namespace

}  // namespace SequenceProperties_test
