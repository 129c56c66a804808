/*
 * Builds a small game from an inline JSON description, writes it to bytes in memory and reads the
 * sound chunks back at fixed offsets. One fixture feeds the layout test, with slots for an
 * embedded WAV, a streamed sound, a hole and a sound of a second audio group, so that records,
 * group names and data entries can be checked against each other. The remaining tests stop at the
 * parser: they check which descriptions throw and which container the synthesised data gets.
 */
#include <gtest/gtest.h>

#include "datafile/Description.h"
#include "datafile/Format.h"
#include "datafile/GameData.h"
#include "datafile/WrittenFileTestSupport.h"

using namespace DataFile;

namespace {

// The null keeps its slot, so snd_hiss is sound 3 and its table word lies at 4 + 4 * 3 = 16. The
// tests read by these positions: add new sounds at the end or adjust the offsets.
GameData Sounds() {
  return Description_Parse(R"({
    "audio_groups": ["audiogroup_default", "music"],
    "sounds": [
      {"name": "snd_beep.wav", "gain": 0.5, "tone": {"frequency": 1000, "seconds": 0.01, "rate": 8000}},
      {"name": "snd_theme.ogg", "kind": 100},
      null,
      {"name": "snd_hiss.wav", "group": 1, "noise": {"seed": 5, "seconds": 0.01, "rate": 8000}}
    ]})",
                           "game.json");
}

TEST(WriteSounds, SondAgrpAudoAndTheGroupFile) {
  TestFile f(DataFile_Write(Sounds()));
  const size_t sond = f.Data(Tag::SOND);
  // An ASSERT, since the table words read below mean nothing if the count is wrong.
  ASSERT_EQ(f.U32(sond), 4u);
  EXPECT_EQ(f.U32(sond + 12), 0u);  // the hole
  const size_t beep = f.U32(sond + 4), theme = f.U32(sond + 8), hiss = f.U32(sond + 16);
  EXPECT_EQ(f.Str(f.U32(beep + Sond::kOffFileName)), "snd_beep.wav");
  EXPECT_EQ(f.U32(beep + Sond::kOffKind), Sond::kKindWav);
  EXPECT_EQ(f.F32(beep + Sond::kOffGain), 0.5f);
  EXPECT_EQ(f.F32(beep + Sond::kOffLength), 0.0f);  // no length given: the runner measures the data
  {
    GameData timed = Sounds();
    timed.sounds[0].seconds = 1.5;  // a length known without the data goes into the record
    TestFile t(DataFile_Write(timed));
    EXPECT_EQ(t.F32(t.U32(t.Data(Tag::SOND) + 4) + Sond::kOffLength), 1.5f);
  }
  EXPECT_EQ(f.I32(beep + Sond::kOffDataIndex), 0);
  EXPECT_EQ(f.U32(theme + Sond::kOffKind), Sond::kKindStreamed);
  EXPECT_EQ(f.I32(theme + Sond::kOffDataIndex), -1);  // no data: matches no entry
  EXPECT_EQ(f.I32(hiss + Sond::kOffGroup), 1);
  EXPECT_EQ(f.I32(hiss + Sond::kOffDataIndex), 0);  // first of its own group

  const size_t agrp = f.Data(Tag::AGRP);
  ASSERT_EQ(f.U32(agrp), 2u);
  EXPECT_EQ(f.Str(f.U32(f.U32(agrp + 8))), "music");

  const size_t audo = f.Data(Tag::AUDO);
  ASSERT_EQ(f.U32(audo), 1u);  // group 0's data only
  const size_t entry = f.U32(audo + 4);
  // 0.01 s at 8000 Hz is 80 samples of 2 bytes behind a 44-byte WAV header, 204 bytes in all.
  EXPECT_EQ(f.U32(entry), 44u + 80 * 2);
  EXPECT_EQ(f.U32(entry + 4), 0x46464952u);  // "RIFF"

  auto files = DataFile_WriteAudioGroups(Sounds());
  // Group 0 stays in the main file, so the two groups give a single extra file.
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].first, 1);
  TestFile group(files[0].second);
  ASSERT_EQ(group.chunks.size(), 1u);
  EXPECT_EQ(group.chunks[0].tag, Tag::AUDO);
  ASSERT_EQ(group.U32(Audo::kFileChunkData), 1u);
  const size_t at = group.U32(Audo::kFileChunkData + 4);  // counted from the file's start
  EXPECT_EQ(group.U32(at), 44u + 80 * 2);
  EXPECT_EQ(group.U32(at + 4), 0x46464952u);
}

TEST(WriteSounds, BadSoundDescriptionsAreRefused) {
  const char* cases[] = {
      R"({"sounds": [{"name": "a.wav", "group": 1}]})",
      R"({"sounds": [{"name": "a.wav", "tone": {}, "noise": {}}]})",
      R"({"sounds": [{"name": "a.ogg", "kind": 100, "tone": {}}]})",
      R"({"sounds": [{"name": "a.wav", "tone": {"seconds": 0}}]})",
      R"({"sounds": [{"kind": 101}]})",
      R"({"audio_groups": [3]})",
  };
  for (const char* text : cases) EXPECT_THROW(Description_Parse(text, "game.json"), CDescriptionError) << text;
}

}  // namespace

namespace {

TEST(WriteSounds, CompressedKindsGetOggData) {
  DataFile::GameData g = DataFile::Description_Parse(R"({
    "sounds": [
      {"name": "snd_music.ogg", "kind": 102, "tone": {"frequency": 440, "seconds": 0.1, "rate": 22050}},
      {"name": "snd_whole.ogg", "kind": 103, "noise": {"seconds": 0.1}},
      {"name": "snd_beep.wav", "tone": {"seconds": 0.01}}
    ]})", "game.json");
  ASSERT_EQ(g.sounds.size(), 3u);
  for (size_t i = 0; i < 2; ++i) {
    // Also keeps the four bytes read next inside the data.
    ASSERT_GT(g.sounds[i].data.size(), 58u);
    EXPECT_EQ(std::string(g.sounds[i].data.begin(), g.sounds[i].data.begin() + 4), "OggS");
  }
  // This sound names no kind and falls back to WAV.
  EXPECT_EQ(std::string(g.sounds[2].data.begin(), g.sounds[2].data.begin() + 4), "RIFF");
}

}  // namespace
