// The "sequences" list of a description and the SEQN chunk it writes.
#include <gtest/gtest.h>

#include "datafile/Description.h"
#include "datafile/Format.h"
#include "datafile/WrittenFileTestSupport.h"

using namespace DataFile;

// Parses a description with one full sequence and one null, checks the fields of the parsed
// result, then writes the game out and follows the SEQN table to the record. The nested "tracks"
// list lands in subTracks, and the curve keyed inside a channel is kept apart from the curves of
// the track.
TEST(DescriptionSequences, SequencesTracksKeysAndEventLists) {
  GameData g = Description_Parse(R"({
    "sequences": [
      { "name": "intro", "loop_mode": 1, "speed": 60, "speed_type": 1, "length": 90, "xorigin": 4, "volume": 0.5,
        "messages": [ { "key": 10, "channels": [ { "channel": 0, "messages": ["go", "now"] } ] } ],
        "moments": [ { "key": 20, "channels": [ { "channel": 0, "function": "on_moment" } ] } ],
        "events": [ { "id": 0, "function": "on_create" } ],
        "tracks": [
          { "model": "GraphicTrack", "name": "art", "tags": [ { "kind": 1 } ],
            "keyframes": [ { "key": 0, "length": 90, "channels": [ { "channel": 0, "index": 2 } ] } ],
            "tracks": [
              { "model": "RealTrack", "name": "rotation", "interpolation": 1,
                "curves": [ { "channels": [ { "name": "c", "points": [ { "x": 0 }, { "x": 1, "y": 1 } ] } ] } ],
                "keyframes": [ { "key": 0, "channels": [
                  { "channel": 0, "value": 45, "curve": { "channels": [ { "name": "v" } ] } } ] } ] } ] } ] },
      null
    ]
  })", "game.json");
  // The null counts as an entry, so it keeps its index and a sequence listed after it would not
  // move down. The size is asserted, not just expected, because the lines below index into the
  // list.
  ASSERT_EQ(g.sequences.size(), 2u);
  const SequenceDef& s = g.sequences[0];
  EXPECT_EQ(s.name, "intro");
  EXPECT_EQ(s.loopMode, 1);
  EXPECT_EQ(s.speedType, 1);
  EXPECT_FLOAT_EQ(s.length, 90);
  EXPECT_EQ(s.xorigin, 4);
  ASSERT_EQ(s.messages.size(), 1u);
  EXPECT_EQ(s.messages[0].channels[0].messages, (std::vector<std::string>{"go", "now"}));
  // A moment gives a single "function" string, yet it is stored in the same kind of messages list
  // that a message fills from its array, here with one element.
  EXPECT_EQ(s.moments[0].channels[0].messages, (std::vector<std::string>{"on_moment"}));
  EXPECT_EQ(s.eventFunctions[0].second, "on_create");
  ASSERT_EQ(s.tracks.size(), 1u);
  EXPECT_EQ(s.tracks[0].tags[0].kind, 1);
  EXPECT_EQ(s.tracks[0].keyframes[0].channels[0].index, 2);
  const SequenceTrackDef& real = s.tracks[0].subTracks.at(0);
  EXPECT_EQ(real.interpolation, 1);
  ASSERT_EQ(real.curves.size(), 1u);
  // The first point gives only "x" and the second gives both coordinates; both count as points.
  EXPECT_EQ(real.curves[0].curve.channels[0].points.size(), 2u);
  EXPECT_TRUE(real.keyframes[0].channels[0].hasCurve);
  EXPECT_FLOAT_EQ(real.keyframes[0].channels[0].value, 45);
  EXPECT_FALSE(g.sequences[1].present);

  TestFile f(DataFile_Write(g));
  const size_t seqn = f.Data(Tag::SEQN);
  EXPECT_EQ(f.U32(seqn + Seqn::kCount), 2u);
  EXPECT_EQ(f.U32(seqn + Seqn::kTable + 4), 0u);  // the hole
  // The table slot holds an offset from the start of the file, so it can be used directly. The
  // record must start on a multiple of 4, and its first field leads to the name string.
  const size_t record = f.U32(seqn + Seqn::kTable);
  EXPECT_EQ(record % 4, 0u);
  EXPECT_EQ(f.StrAt(record), "intro");
}

// The whole message is compared, so the file name, the path down to the "model" key and the quoted
// value are all fixed by this test.
TEST(DescriptionSequences, UnknownTrackModelsAreRefused) {
  try {
    Description_Parse(R"({ "sequences": [ { "tracks": [ { "model": "WarpTrack" } ] } ] })", "game.json");
    FAIL() << "parsed";
  } catch (const CDescriptionError& e) {
    EXPECT_STREQ(e.what(), "game.json: sequences[0].tracks[0].model: unknown track model \"WarpTrack\"");
  }
}

// The order of the list is kept, not sorted. This description has no "sequences" at all, so
// parsing accepts 2 and 0 without looking them up, while a negative index is refused at once.
TEST(DescriptionSequences, RoomsListSequencesByIndex) {
  GameData g = Description_Parse(R"({ "rooms": [ { "name": "rm", "sequences": [2, 0] } ] })", "game.json");
  ASSERT_EQ(g.rooms.size(), 1u);
  EXPECT_EQ(g.rooms[0].sequences, (std::vector<int32_t>{2, 0}));
  EXPECT_THROW(Description_Parse(R"({ "rooms": [ { "name": "rm", "sequences": [-1] } ] })", "game.json"),
               CDescriptionError);
}

// The JSON type decides: an object is read as a record, an array as raw bytes, and
// hasSequenceRecord tells which of the two fields was filled.
TEST(DescriptionSequences, ASpriteCarriesASequenceRecordOrItsBytes) {
  GameData g = Description_Parse(R"({ "sprites": [
      { "name": "spr_a", "version": 2, "sequence": { "name": "inner", "length": 3 } },
      { "name": "spr_b", "version": 2, "sequence": [1, 2] } ] })", "game.json");
  ASSERT_EQ(g.sprites.size(), 2u);
  EXPECT_TRUE(g.sprites[0].hasSequenceRecord);
  EXPECT_EQ(g.sprites[0].sequenceRecord.name, "inner");
  EXPECT_FLOAT_EQ(g.sprites[0].sequenceRecord.length, 3);
  EXPECT_FALSE(g.sprites[1].hasSequenceRecord);
  EXPECT_EQ(g.sprites[1].sequence, (std::vector<uint8_t>{1, 2}));
}
