// The SEQN chunk: written by kfdata's writer, checked by the main pass, built into sequences
// with every track kind, key, curve, tag and event list, and prepared.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "animation/AnimCurve.h"
#include "animation/Sequence.h"
#include "datafile/WrittenFileTestSupport.h"
#include "drawing/sprites/CSprite.h"
#include "graphics/texture/TextureTable.h"
#include "runner/datafile/DataFileGameTestSupport.h"
#include "runner/datafile/SequenceChunk.h"
#include "runner/datafile/SpriteChunk.h"
#include "runner/datafile/TextureChunks.h"
#include "script/FunctionTable.h"
#include "testing/ScriptTestSupport.h"

namespace DataFileSequences_test {

using namespace DataFile;
using testgame::Harness;

namespace {

// The bodies do nothing: the tests need functions that can be found by name when sequences are
// prepared, and do not look at a call's effect.
RValue* kfl_Script_seq_created(CInstance*, CInstance*, RValue* result, int, RValue**) { return result; }
RValue* kfl_Script_seq_moment(CInstance*, CInstance*, RValue* result, int, RValue**) { return result; }

SequenceKeyDef Key(int32_t channel) {
  SequenceKeyDef k;
  k.channel = channel;
  return k;
}

SequenceKeyframeDef Frame(float key, std::vector<SequenceKeyDef> channels, float length = 1) {
  SequenceKeyframeDef f;
  f.key = key;
  f.length = length;
  f.channels = std::move(channels);
  return f;
}

SequenceTrackDef Track(const std::string& model, const std::string& name, std::vector<SequenceKeyframeDef> frames = {}) {
  SequenceTrackDef t;
  t.model = model;
  t.name = name;
  t.keyframes = std::move(frames);
  return t;
}

// A single channel with two points, (0, 0) and (1, y). The height tells the curves apart: 1 for
// the game's own curve, 2 for the one embedded in a key, 3 for the one a track owns. The -0.5 is
// read back as m_beforeX.
CurveDef Curve(float y) {
  CurveDef c;
  CurveChannel ch;
  ch.name = "value";
  ch.type = 1;
  ch.iterations = 8;
  ch.points = {{0, 0, 0, 0, 0, 0}, {1, y, -0.5f, 0, 0, 0}};
  c.channels = {ch};
  return c;
}

// One sequence with a track of every kind, in file order.
SequenceDef Everything() {
  SequenceDef s;
  s.name = "seq_all";
  s.loopMode = 2;
  s.speed = 24;
  s.speedType = 1;
  s.length = 30;
  s.xorigin = -3;
  s.yorigin = 7;
  s.volume = 0.5f;

  SequenceKeyDef hello = Key(0);
  hello.messages = {"hello", "there"};
  // Given out of order on purpose, to show that the loader sorts by key. With a sequence length of
  // 30, the keyframe at 29.9999 is expected at 30, and its length of 4 is expected to become 0.
  s.messages = {Frame(29.9999f, {hello}, 4), Frame(2, {Key(1)})};
  SequenceKeyDef moment = Key(0);
  moment.messages = {"seq_moment"};
  s.moments = {Frame(5, {moment})};
  s.eventFunctions = {{0, "seq_created"}, {3, ""}, {-1, "seq_created"}};

  // Two ways for a key to name a curve: real0 embeds one, real1 refers to the game's curve by id
  // 0. The second keyframe lists the channels as 1, 0, so a lookup by position would find the
  // wrong key.
  SequenceKeyDef real0 = Key(0), real1 = Key(1);
  real0.value = 1.5f;
  real0.hasCurve = true;
  real0.curve = Curve(2);
  real1.value = -4;
  real1.curveId = 0;
  SequenceTrackDef real = Track("RealTrack", "position", {Frame(0, {real0, real1}), Frame(10, {real1, real0})});
  real.interpolation = 1;
  real.subType = 14;
  real.traits = 2;
  real.flag = true;
  SequenceTrackCurveDef own;
  own.curve = Curve(3);
  // A curve entry of another model is expected to be skipped without failing the load, which
  // leaves the track with one owned curve.
  SequenceTrackCurveDef ignored;
  ignored.model = "NotACurve";
  real.curves = {own, ignored};

  SequenceKeyDef colour = Key(0);
  colour.colour = 0x80402010;
  SequenceTrackDef colours = Track("ColourTrack", "blend", {Frame(0, {colour})});

  SequenceKeyDef sprite = Key(0), spriteAgain = Key(0);
  sprite.index = 3;
  spriteAgain.index = 9;  // same channel: replaces the first
  SequenceTrackDef graphic = Track("GraphicTrack", "art", {Frame(0, {sprite, spriteAgain})});
  graphic.tags = {{1, -1}, {2, -1}, {7, -1}};
  graphic.subTracks = {colours, real};

  // On channel 2 though it is the sole key of its keyframe, so the channel number must come from
  // the file and not from the position.
  SequenceKeyDef sound = Key(2);
  sound.index = 4;
  sound.emitter = 5;
  sound.playbackMode = 1;
  SequenceKeyDef on = Key(0), text = Key(0), str = Key(0), nested = Key(0), frame = Key(0), object = Key(0),
                 particles = Key(0);
  on.flag = true;
  text.text = "caption";
  text.flag = true;
  // Two alignments packed in one number: the low byte 1 is read back as horizontal, the next byte
  // 2 as vertical.
  text.alignment = 0x0201;
  text.index = 6;
  str.text = "word";
  // In the round trip test slot 0 is this very sequence, so the reference points back at its
  // owner. Loading and preparing must cope with that.
  nested.index = 0;
  frame.imageIndex = 11;
  object.index = 2;
  particles.index = 8;

  // The test finds these in reverse: the track at place i here is at 12 - i there, so the graphic
  // track moves from 0 to 12 and the subject track from 12 to 0.
  s.tracks = {graphic,
              Track("AudioTrack", "sound", {Frame(0, {sound})}),
              Track("BoolTrack", "flag", {Frame(0, {on})}),
              Track("StringTrack", "words", {Frame(0, {str})}),
              Track("SequenceTrack", "inner", {Frame(0, {nested})}),
              Track("SpriteFramesTrack", "frames", {Frame(0, {frame})}),
              Track("InstanceTrack", "actor", {Frame(0, {object}), Frame(6, {object})}),
              Track("TextTrack", "label", {Frame(0, {text})}),
              Track("ParticleTrack", "fx", {Frame(0, {particles})}),
              Track("GroupTrack", "group"),
              Track("ClipMaskTrack", "clip"),
              Track("ClipMask_Mask", "mask"),
              Track("ClipMask_Subject", "subject")};
  return s;
}

// Checks a track in two ways, by its type number and by its class. The expectations do not stop
// the test; a null track or one of another class gives null. The type number alone would not prove
// that the cast is valid.
template <class TrackClass>
TrackClass* As(CSequenceBaseTrack* t, int32_t type) {
  EXPECT_NE(t, nullptr);
  if (!t) return nullptr;
  EXPECT_EQ(t->m_type, type) << (t->m_name ? t->m_name : "");
  return dynamic_cast<TrackClass*>(t);
}

// Finds a key by the keyframe's place in the store, not its time, and by channel number, not
// place. A missing store, keyframe or channel gives null. Inside this template the name Key is the
// type parameter and hides the helper function above.
template <class Key>
Key* KeyAt(CKeyFrameStore<Key*>* store, int32_t frame, int32_t channel) {
  Keyframe<Key*>* kf = store ? store->At(frame) : nullptr;
  if (!kf) return nullptr;
  Key** k = kf->m_pChannels->FindValue(channel);
  return k ? *k : nullptr;
}

// Joins a script harness, which lets sequences find their functions by name, with the loader
// harness. Members are destroyed in reverse order, so the loader's data goes before the script
// side does.
class DataFileSequences : public ::testing::Test {
 protected:
  // The scripts are added before Prepare, under the names that Everything() uses for its events
  // and its moment. If Prepare fails, the test body does not run.
  void SetUp() override {
    sh.AddScript("seq_created", kfl_Script_seq_created);
    sh.AddScript("seq_moment", kfl_Script_seq_moment);
    ASSERT_TRUE(sh.Prepare());
  }
  // Runs before the members are destroyed, so the sequences are freed while both harnesses still
  // exist.
  void TearDown() override { Sequence_FreeAll(); }

  // Checks the file in the main pass, then builds and prepares its sequences.
  bool Load(const GameData& g) {
    // Registered here and not earlier, because the constructor of the harness clears the chunk
    // loaders.
    Sequence_RegisterChunkLoader();
    if (!h.Load(DataFile_Write(g))) return false;
    const LoadedGameData& game = DataFile_Game();
    // The order matters: curves first, since keys refer to them by id, then the sequences, then
    // their preparation. A step that fails stops the ones after it.
    return AnimCurve_Load(game.curves.data(), static_cast<int32_t>(game.curves.size())) &&
           Sequence_LoadGame(game) && Sequence_PrepareAll();
  }
  // Runs the file check alone and builds no sequences, which is enough for the tests that patch
  // bytes.
  bool Load(const std::vector<uint8_t>& bytes) {
    Sequence_RegisterChunkLoader();
    return h.Load(bytes);
  }

  CScriptHarness sh;
  Harness h;
};

// Follows the sibling links of one level; sub-tracks are not included.
std::vector<CSequenceBaseTrack*> List(CSequenceBaseTrack* first) {
  std::vector<CSequenceBaseTrack*> out;
  for (CSequenceBaseTrack* t = first; t; t = t->m_pNext) out.push_back(t);
  return out;
}

TEST_F(DataFileSequences, EveryTrackKindKeyAndListRoundTrips) {
  GameData g = testgame::Game();
  g.curves = {Curve(1)};
  SequenceDef hole;
  hole.present = false;
  SequenceDef second;
  second.name = "seq_second";
  // Slot 1 is a hole between two sequences, to show that the third keeps index 2.
  g.sequences = {Everything(), hole, second};
  ASSERT_TRUE(Load(g)) << DataFile_LastError();

  ASSERT_EQ(g_SequencesFromData, 3);
  EXPECT_EQ(Sequence_FindByName("seq_second"), 2);
  // Unlike a hole in the path table, a hole here still counts as existing; it just has no name.
  EXPECT_TRUE(Sequence_Exists(1));
  EXPECT_EQ(Sequence_GetName(1), nullptr);
  CSequence* s = CSequenceManager::GetSequence(0);
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s->m_name, "seq_all");
  EXPECT_TRUE(s->m_fromGameData);
  EXPECT_EQ(s->m_loopmode, 2);
  EXPECT_FLOAT_EQ(s->m_playbackSpeed, 24);
  EXPECT_EQ(s->m_playbackSpeedType, 1);
  EXPECT_FLOAT_EQ(s->m_length, 30);
  EXPECT_FLOAT_EQ(s->m_xorigin, -3);
  EXPECT_FLOAT_EQ(s->m_yorigin, 7);
  EXPECT_FLOAT_EQ(s->m_volume, 0.5f);

  // Message keyframes: sorted, instants, one just short of the end moved to it.
  ASSERT_EQ(s->m_pMessageEvents->m_count, 2);
  // After sorting, the keyframe at 2 comes first, so the one moved to the end is at place 1.
  Keyframe<CMessageEventKey*>* end = s->m_pMessageEvents->At(1);
  EXPECT_FLOAT_EQ(end->m_key, 30);
  EXPECT_FLOAT_EQ(end->m_length, 0);
  CMessageEventKey* msg = KeyAt(s->m_pMessageEvents, 1, 0);
  ASSERT_NE(msg, nullptr);
  ASSERT_EQ(msg->m_eventCount, 2);
  EXPECT_STREQ(msg->m_pEvents[1], "there");
  // A key without messages is kept, with a count of 0, and is not dropped.
  EXPECT_EQ(KeyAt(s->m_pMessageEvents, 0, 1)->m_eventCount, 0);

  // Tracks run in reverse file order.
  std::vector<CSequenceBaseTrack*> tracks = List(s->m_pFirstTrack);
  ASSERT_EQ(tracks.size(), 13u);
  EXPECT_STREQ(tracks.front()->m_name, "subject");
  EXPECT_EQ(s->m_pLastTrack, tracks.back());
  As<CSequenceClipMask_SubjectTrack>(tracks[0], 10);
  As<CSequenceClipMask_MaskTrack>(tracks[1], 9);
  As<CSequenceClipMaskTrack>(tracks[2], 8);
  As<CSequenceGroupTrack>(tracks[3], 11);

  auto* particle = As<CSequenceParticleTrack>(tracks[4], 18);
  EXPECT_EQ(KeyAt(particle->m_pStore, 0, 0)->m_particleSystemIndex, 8);
  auto* text = As<CSequenceTextTrack>(tracks[5], 17);
  CTextTrackKey* caption = KeyAt(text->m_pStore, 0, 0);
  EXPECT_STREQ(caption->m_text, "caption");
  EXPECT_TRUE(caption->m_wrap);
  EXPECT_EQ(caption->AlignmentH(), 1);
  EXPECT_EQ(caption->AlignmentV(), 2);
  EXPECT_EQ(caption->m_fontIndex, 6);
  auto* instance = As<CSequenceInstanceTrack>(tracks[6], 14);
  EXPECT_EQ(instance->m_pStore->m_count, 2);
  EXPECT_EQ(KeyAt(instance->m_pStore, 1, 0)->m_objectIndex, 2);
  auto* frames = As<CSequenceSpriteFramesTrack>(tracks[7], 13);
  EXPECT_EQ(KeyAt(frames->m_pStore, 0, 0)->m_imageIndex, 11);
  auto* inner = As<CSequenceSequenceTrack>(tracks[8], 7);
  EXPECT_EQ(KeyAt(inner->m_pStore, 0, 0)->m_sequence, 0);
  auto* words = As<CSequenceStringTrack>(tracks[9], 6);
  EXPECT_STREQ(KeyAt(words->m_pStore, 0, 0)->m_value, "word");
  auto* flag = As<CSequenceBoolTrack>(tracks[10], 5);
  EXPECT_TRUE(KeyAt(flag->m_pStore, 0, 0)->m_value);
  auto* audio = As<CSequenceAudioTrack>(tracks[11], 2);
  CAudioTrackKey* sound = KeyAt(audio->m_pStore, 0, 2);
  ASSERT_NE(sound, nullptr);
  EXPECT_EQ(sound->m_channel, 2);
  EXPECT_EQ(sound->m_soundIndex, 4);
  EXPECT_EQ(sound->m_emitterIndex, 5);
  EXPECT_EQ(sound->m_playbackMode, 1);

  // The graphic track: tags, the repeated channel, sub-tracks in reverse order.
  auto* graphic = As<CSequenceGraphicTrack>(tracks[12], 1);
  // Tag 7 is in the file as well; the test looks for the two tags it can name, and for the link
  // tag, which this track was not given.
  EXPECT_NE(graphic->FindTag(kTagInvisible), nullptr);
  EXPECT_NE(graphic->FindTag(kTagDisable), nullptr);
  EXPECT_EQ(graphic->FindTag(kTagLink), nullptr);
  ASSERT_EQ(graphic->m_pStore->At(0)->m_pChannels->Count(), 1);
  EXPECT_EQ(KeyAt(graphic->m_pStore, 0, 0)->m_spriteIndex, 9);
  std::vector<CSequenceBaseTrack*> subs = List(graphic->m_pFirstSubTrack);
  ASSERT_EQ(subs.size(), 2u);
  EXPECT_EQ(subs[0]->m_pParent, graphic);

  // Second in the file's list of sub-tracks and so first here, since each level is reversed.
  auto* real = As<CSequenceRealTrack>(subs[0], 3);
  EXPECT_EQ(real->m_interpolation, 1);
  EXPECT_EQ(real->m_subType, 14);
  EXPECT_EQ(real->m_traits, 2);
  EXPECT_TRUE(real->m_creationFlag);
  ASSERT_EQ(real->m_ownedCurveCount, 1);
  CAnimCurve* own = real->m_pOwnedCurves[0];
  // A curve owned by a track is entered in the curve table. The curve embedded in a key, checked
  // below, is not, and has the id -1: it can be reached through its key alone.
  EXPECT_TRUE(AnimCurveTable_Contains(own));
  ASSERT_EQ(own->m_channelCount, 1);
  EXPECT_FLOAT_EQ(own->m_pChannels[0]->m_pPoints[1]->m_y, 3);
  ASSERT_EQ(real->m_pStore->m_count, 2);
  ASSERT_EQ(real->m_pStore->At(1)->m_pChannels->Count(), 2);
  CRealTrackKey* embedded = KeyAt(real->m_pStore, 0, 0);
  EXPECT_FLOAT_EQ(embedded->m_value, 1.5f);
  ASSERT_NE(embedded->GetCurve(), nullptr);
  EXPECT_EQ(embedded->GetCurve()->m_id, -1);
  EXPECT_FALSE(AnimCurveTable_Contains(embedded->GetCurve()));
  EXPECT_EQ(embedded->GetCurve()->m_pChannels[0]->m_type, 1);
  EXPECT_EQ(embedded->GetCurve()->m_pChannels[0]->m_iterations, 8);
  EXPECT_FLOAT_EQ(embedded->GetCurve()->m_pChannels[0]->m_pPoints[1]->m_beforeX, -0.5f);
  // The second keyframe lists channel 1 first; the lookup by channel still finds the key that
  // refers to a curve by id and embeds none.
  CRealTrackKey* byId = KeyAt(real->m_pStore, 1, 1);
  EXPECT_FLOAT_EQ(byId->m_value, -4);
  EXPECT_EQ(byId->m_curveId, 0);
  EXPECT_FALSE(byId->m_embeddedCurve);

  auto* colours = As<CSequenceColorTrack>(subs[1], 4);
  EXPECT_EQ(KeyAt(colours->m_pStore, 0, 0)->m_colour, 0x80402010u);

  // Preparation: the create handler and the moment's function are methods now.
  RValue* create = s->FindSlotByName("event_create");
  ASSERT_NE(create, nullptr);
  EXPECT_EQ(RValue_GetKind(create), VALUE_OBJECT);
  EXPECT_EQ(RValue_GetKind(s->FindSlotByName("event_step")), VALUE_REAL);
  // Three event entries were written, but two are expected in the map.
  EXPECT_EQ(s->m_eventMapCount, 2);
  CMomentEventKey* moment = KeyAt(s->m_pMoments, 0, 0);
  ASSERT_NE(moment, nullptr);
  // Preparing moves the function into the key's script-visible slot, so the plain field is
  // expected to be null afterwards.
  EXPECT_EQ(moment->m_event, nullptr);
  EXPECT_EQ(RValue_GetKind(moment->FindSlotByName("event")), VALUE_OBJECT);
}

TEST_F(DataFileSequences, LinkedTrackTakesItsKeyframesIntoTheLinkedStore) {
  GameData g = testgame::Game();
  SequenceDef s;
  s.name = "linked";
  SequenceKeyDef k = Key(0);
  k.index = 5;
  // The first track read gets the first track id of this load.
  SequenceTrackDef target = Track("GraphicTrack", "target", {Frame(0, {k})});
  SequenceTrackDef follower = Track("GraphicTrack", "follower", {Frame(3, {k})});
  // Read before the load, the counter holds the id that the next track will get. That is the
  // target's id only as long as the target stands first in the list of tracks.
  follower.tags = {{0, g_NextTrackId}};
  SequenceTrackDef stranger = Track("BoolTrack", "stranger", {Frame(1, {Key(0)})});
  stranger.tags = {{0, g_NextTrackId}};  // another kind: keeps its own store
  s.tracks = {target, follower, stranger};
  g.sequences = {s};
  ASSERT_TRUE(Load(g)) << DataFile_LastError();
  std::vector<CSequenceBaseTrack*> tracks = List(CSequenceManager::GetSequence(0)->m_pFirstTrack);
  ASSERT_EQ(tracks.size(), 3u);
  auto* targetTrack = static_cast<CSequenceGraphicTrack*>(tracks[2]);
  auto* followerTrack = static_cast<CSequenceGraphicTrack*>(tracks[1]);
  // The target's own keyframe at 0 and the follower's at 3 end up in one store. The follower's
  // store stays but is empty, and lookups through the link reach the target's.
  EXPECT_EQ(targetTrack->m_pStore->m_count, 2);
  EXPECT_EQ(followerTrack->m_pStore->m_count, 0);
  EXPECT_EQ(followerTrack->GetKeyframeStoreThroughLinks(), targetTrack->m_pStore);
  EXPECT_EQ(static_cast<CSequenceBoolTrack*>(tracks[0])->m_pStore->m_count, 1);
}

TEST_F(DataFileSequences, UnknownTrackModelRejectsTheFile) {
  GameData g = testgame::Game();
  SequenceDef s;
  s.name = "odd";
  SequenceTrackDef group = Track("GroupTrack", "outer");
  // The bad track is nested in a valid group, so the check has to go down into sub-tracks to find
  // it. The model is reported as it stands in the file, with the prefix KF that the definition
  // here lacks.
  group.subTracks = {Track("LaserTrack", "beam")};
  s.tracks = {group};
  g.sequences = {s};
  EXPECT_FALSE(Load(g));
  const std::string error = DataFile_LastError();
  EXPECT_NE(error.find("SEQN"), std::string::npos) << error;
  EXPECT_NE(error.find("sequence \"odd\" has a track of unknown model \"KFLaserTrack\""), std::string::npos) << error;
  // The main pass refuses the file, so Load returns before it builds a sequence.
  EXPECT_EQ(CSequenceManager::SequenceCount(), 0);
}

TEST_F(DataFileSequences, TracksNestedWithoutEndAreRefused) {
  GameData g = testgame::Game();
  SequenceTrackDef t = Track("GroupTrack", "leaf");
  // Wraps the leaf 70 times, which makes 71 levels against a limit of 64. The limit bounds how
  // deep a file can drive the loader.
  for (int i = 0; i < 70; ++i) {
    SequenceTrackDef outer = Track("GroupTrack", "level");
    outer.subTracks = {t};
    t = outer;
  }
  SequenceDef s;
  s.name = "deep";
  s.tracks = {t};
  g.sequences = {s};
  EXPECT_FALSE(Load(g));
  EXPECT_NE(std::string(DataFile_LastError()).find("nests tracks deeper than 64"), std::string::npos)
      << DataFile_LastError();
}

void PutU32(std::vector<uint8_t>& bytes, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = uint8_t(v >> (8 * i));
}

TEST_F(DataFileSequences, CountsAndOffsetsPastTheChunkAreRefused) {
  GameData g = testgame::Game();
  SequenceDef s;
  s.name = "small";
  SequenceTrackDef graphic = Track("GraphicTrack", "art", {Frame(0, {Key(0)})});
  SequenceTrackDef group = Track("GroupTrack", "group");
  group.tags = {{0, 1}};
  s.tracks = {graphic, group};
  g.sequences = {s};
  const std::vector<uint8_t> good = DataFile_Write(g);
  TestFile f(good);
  const size_t seqn = f.Data(Tag::SEQN);
  // The table holds offsets from the start of the file, so the positions derived from this one
  // index the bytes directly.
  const size_t record = f.U32(seqn + Seqn::kTable);
  // No message keyframes: the track count follows the header and its count word.
  const size_t trackCount = record + Seqn::kSequenceHeader + 4;
  const size_t track = trackCount + 4;
  // The graphic track has no tags, curves or sub-tracks, so its keyframes follow its header at
  // once.
  const size_t keyframes = track + Seqn::kTrackHeader;
  // Skips the keyframe count, one keyframe header and the 8 bytes of its single channel to reach
  // the second track. A change to the tracks above shifts this position.
  const size_t group2 = keyframes + 4 + Seqn::kKeyframeHeader + 8;
  struct Case {
    const char* what;
    size_t at;
    uint32_t value;
  } cases[] = {
      {"sequence count", seqn + Seqn::kCount, 0x40000000},
      {"record offset", seqn + Seqn::kTable, uint32_t(seqn + f.U32(seqn - 4) - 8)},
      {"track count", trackCount, 0x10000000},
      {"tag count", track + 20, 0x7FFFFFFF},
      {"own curve count", track + 24, 0x20000000},
      {"sub-track count", track + 28, 0x01000000},
      {"keyframe count", keyframes, 0x08000000},
      {"channel count", keyframes + 4 + 16, 0x08000000},
      {"second track's tag count", group2 + 20, 0x04000000},
  };
  // The record offset is set 8 bytes before the chunk's end, using the size word in front of the
  // chunk's data: the offset itself is inside, but the header read from it runs out. The last case
  // is caught only if the first track was walked to its exact end.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = good;
    PutU32(bytes, c.at, c.value);
    EXPECT_FALSE(Load(bytes));
    EXPECT_NE(std::string(DataFile_LastError()).find("SEQN"), std::string::npos) << DataFile_LastError();
  }
  // The unpatched file must still load after the refused ones, which shows that no error is
  // carried from one load to the next.
  EXPECT_TRUE(Load(good)) << DataFile_LastError();
  // A game without sequences has an empty chunk.
  EXPECT_TRUE(Load(testgame::Game())) << DataFile_LastError();
  EXPECT_EQ(CSequenceManager::SequenceCount(), 0);
}

TEST_F(DataFileSequences, SpritesCarryTheirOwnSequenceRecord) {
  GameData g = testgame::Game();
  TexturePageDef page;
  page.width = page.height = 8;
  g.texturePages = {page};
  PageEntryDef e;
  e.width = e.height = e.cropWidth = e.cropHeight = e.frameWidth = e.frameHeight = 8;
  g.pageEntries = {e};
  SpriteDef sprite;
  sprite.name = "spr_anim";
  sprite.width = sprite.height = 8;
  sprite.frames = {0};
  sprite.version = 2;
  // The record is stored with the sprite and not in the game's list of sequences, so Load builds
  // nothing from it; Sequence_LoadSpriteSequences does that later.
  sprite.hasSequenceRecord = true;
  sprite.sequenceRecord.name = "spr_anim";
  sprite.sequenceRecord.length = 4;
  sprite.sequenceRecord.xorigin = 3;
  sprite.sequenceRecord.yorigin = 5;
  SequenceKeyDef frame = Key(0);
  frame.imageIndex = 2;
  SequenceKeyDef note = Key(0);
  note.messages = {"step"};
  sprite.sequenceRecord.messages = {Frame(1, {note})};
  sprite.sequenceRecord.tracks = {Track("SpriteFramesTrack", "frames", {Frame(0, {frame})})};
  SpriteDef broken = sprite;
  broken.name = "spr_broken";
  broken.hasSequenceRecord = false;
  broken.sequence = {1, 2, 3, 4};  // no record: text references outside the strings
  g.sprites = {sprite};
  // Sprites refer to page entries and these to texture pages, so the loaders for both chunks are
  // needed. Load adds the one for sequences.
  Texture_RegisterChunkLoaders();
  Sprite_RegisterChunkLoader();
  ASSERT_TRUE(Load(g)) << DataFile_LastError();
  ASSERT_TRUE(Sequence_LoadSpriteSequences(DataFile_Game()));
  CSprite* s = Sprite_Get(0);
  ASSERT_NE(s->m_pSequence, nullptr);
  EXPECT_STREQ(s->m_pSequence->m_name, "spr_anim");
  // The sprite definition sets no origin, so 3 and 5 can come only from the sequence record.
  EXPECT_EQ(s->m_xOrigin, 3);
  EXPECT_EQ(s->m_yOrigin, 5);
  EXPECT_EQ(s->m_pSequence->m_pMessageEvents->m_count, 1);
  auto* frames = dynamic_cast<CSequenceSpriteFramesTrack*>(s->m_pSequence->m_pFirstTrack);
  ASSERT_NE(frames, nullptr);
  EXPECT_EQ(KeyAt(frames->m_pStore, 0, 0)->m_imageIndex, 2);
  // The sequence belongs to its sprite and is not listed with the manager's sequences, so it
  // cannot be found there.
  EXPECT_FALSE(CSequenceManager::ContainsSequence(s->m_pSequence));
  // Called while the sprite still exists, so that the test can see its pointer cleared before the
  // sprites are reset.
  Sequence_ForgetSpriteSequences();
  EXPECT_EQ(s->m_pSequence, nullptr);
  Sprite_Reset();

  g.sprites = {broken};
  Texture_RegisterChunkLoaders();
  Sprite_RegisterChunkLoader();
  // A bad sequence record does not refuse the file: the load passes, and the failure shows when
  // the sprite sequences are built. The sprite stays, without a sequence, and the log names it
  // along with the chunk.
  ASSERT_TRUE(Load(g)) << DataFile_LastError();
  EXPECT_FALSE(Sequence_LoadSpriteSequences(DataFile_Game()));
  EXPECT_EQ(Sprite_Get(0)->m_pSequence, nullptr);
  bool logged = false;
  for (const std::string& line : Harness::Lines()) logged = logged || line.find("sprite \"spr_broken\": SPRT") != std::string::npos;
  EXPECT_TRUE(logged);
  Sprite_Reset();
  Texture_FreeGame();
}

}  // namespace

}  // namespace DataFileSequences_test
