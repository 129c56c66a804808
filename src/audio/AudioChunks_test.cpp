/*
 * Writes small game data files in memory, feeds their sound chunks to the loaders and checks what
 * the engine then holds and plays. The fixture's Load picks the chunks by tag and returns the
 * first error text, so an empty string means success. Script errors go to a list and files to a
 * temporary game directory, both set up anew for each test. Further cases cover streamed files,
 * corrupted words, audio-group images and loading with audio off.
 */
#include "audio/AudioChunks.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "audio/AudioEngineTestSupport.h"
#include "audio/OggAudio.h"
#include "datafile/Format.h"
#include "datafile/GameData.h"
#include "datafile/WrittenFileTestSupport.h"
#include "library/file/LoadSave.h"
#include "script/RuntimeError.h"

namespace fs = std::filesystem;
using namespace DataFile;

namespace {

// The sink is a plain function without a context argument, so the texts it collects live in a
// static that outlasts each test.
std::vector<std::string>& Raised() {
  static std::vector<std::string> raised;
  return raised;
}
void Capture(const char* text) { Raised().emplace_back(text); }

class SoundChunks : public AudioEngineFixture {
 protected:
  void SetUp() override {
    AudioEngineFixture::SetUp();
    // Emptied here because the list still holds what an earlier test in this process raised.
    Raised().clear();
    RuntimeError_SetSink(Capture);
    // The process id keeps test processes that run at the same time out of each other's directory.
    m_dir = fs::temp_directory_path() / ("kf_sound_chunks_" + std::to_string(getpid()));
    fs::create_directories(m_dir);
    LoadSave_SetGameDirectory(m_dir.string().c_str());
  }
  void TearDown() override {
    RuntimeError_SetSink(nullptr);
    fs::remove_all(m_dir);
    AudioEngineFixture::TearDown();
  }

  // Sounds 0 and 2 belong to group 0 and sound 1 to group 1, so one game covers both data in the
  // main file and data in a separate group file. The third sound copies the first and so shares
  // its gain of 0.5.
  static GameData Game() {
    GameData g;
    g.header.gameName = "sounds";
    g.audioGroups = {"audiogroup_default", "music"};
    SoundDef beep;
    beep.name = "snd_beep.wav";
    beep.gain = 0.5f;
    beep.data = DataFile_MakeTone(1000, 0.01, 48000, 0.5);
    SoundDef theme;
    theme.name = "snd_theme.wav";
    theme.group = 1;
    theme.data = DataFile_MakeNoise(3, 0.02, 22050, 0.25);
    SoundDef hiss = beep;
    hiss.name = "snd.hiss.wav";
    hiss.data = DataFile_MakeNoise(9, 0.01, 48000, 0.5);
    g.sounds = {beep, theme, hiss};
    return g;
  }

  // Loads AGRP, SOND and AUDO of the written file as the chunk pass would; "" or the error.
  std::string Load(const std::vector<uint8_t>& bytes) {
    // AUDO_Load gives the sounds pointers into the image, so the bytes must stay in a member after
    // this call returns.
    m_file = bytes;
    TestFile tf(m_file);
    std::string error;
    // The outer loop fixes the order whatever the chunk order in the file: data entries are handed
    // out by group and index, so the sound records must be there first.
    for (uint32_t tag : {Tag::AGRP, Tag::SOND, Tag::AUDO}) {
      for (const TestFile::Chunk& c : tf.chunks) {
        if (c.tag != tag || c.size == 0) continue;
        AudioChunkView view{m_file.data(), m_file.size(), c.data, c.data + c.size};
        if (tag == Tag::AGRP) AGRP_Load(view, error);
        if (tag == Tag::SOND) SOND_Load(view, error);
        if (tag == Tag::AUDO) AUDO_Load(view, 0, error);
      }
      if (!error.empty()) return error;
    }
    return error;
  }

  // Looks in m_file, which the caller must have filled. A missing tag fails the test without
  // ending it and gives 0.
  size_t ChunkData(uint32_t tag) {
    TestFile tf(m_file);
    for (const TestFile::Chunk& c : tf.chunks)
      if (c.tag == tag) return c.data;
    ADD_FAILURE() << "no chunk";
    return 0;
  }

  fs::path m_dir;
  std::vector<uint8_t> m_file;
};

TEST_F(SoundChunks, SoundsGroupsAndDataLoadAndPlay) {
  ASSERT_EQ(Load(DataFile_Write(Game())), "");
  ASSERT_EQ(ZQAL_SoundCount(), 3);
  EXPECT_STREQ(ZQAL_GetName(0), "snd_beep");
  EXPECT_STREQ(ZQAL_GetName(2), "snd.hiss");  // cut at the last "."
  EXPECT_EQ(ZQAL_GetGain(0), 0.5f);
  EXPECT_EQ(ZQAL_GetSoundGroup(1), 1);
  EXPECT_EQ(ZQAL_GroupCount(), 2);
  EXPECT_STREQ(ZQAL_GroupName(1), "music");
  Audio_PrepareSounds();
  EXPECT_GT(ZQAL_GetSound(0)->buffer, 0);
  EXPECT_GT(ZQAL_GetSound(2)->buffer, 0);
  EXPECT_NEAR(ZQAL_SoundLength(0), 0.01, 1e-6);
  EXPECT_GT(Play(0), 0);
  EXPECT_EQ(Play(1), -1);  // its group is not loaded

  // audio_group_load's file: the group's sound gets its data and plays.
  EXPECT_FALSE(Audio_GroupLoad(0));
  // The game has two groups, 0 and 1, so 2 is the first index past the end.
  EXPECT_FALSE(Audio_GroupLoad(2));
  EXPECT_FALSE(Audio_GroupLoad(1));  // no file yet
  auto files = DataFile_WriteAudioGroups(Game());
  ASSERT_EQ(files.size(), 1u);
  ASSERT_EQ(files[0].first, 1);
  std::ofstream(m_dir / "audiogroup1.dat", std::ios::binary)
      .write(reinterpret_cast<const char*>(files[0].second.data()), std::streamsize(files[0].second.size()));
  EXPECT_TRUE(Audio_GroupLoad(1));
  EXPECT_FALSE(Audio_GroupLoad(1));  // still loading
  WaitForGroup(1);
  EXPECT_EQ(ZQAL_PopLoadedGroup(), 1);
  // Each finished load is reported once; -1 means that no more are waiting.
  EXPECT_EQ(ZQAL_PopLoadedGroup(), -1);
  EXPECT_NEAR(ZQAL_SoundLength(1), 0.02, 1e-4);
  EXPECT_GT(Play(1), 0);
  EXPECT_FALSE(Audio_GroupLoad(1));  // loaded already

  // A load refused while the group unloads leaves the sounds on the image they have.
  const uint8_t* data = ZQAL_GetSound(1)->data;
  EXPECT_TRUE(ZQAL_GroupUnload(1));
  EXPECT_FALSE(Audio_GroupLoad(1));
  EXPECT_EQ(ZQAL_GetSound(1)->data, data);
  // The unload is not immediate: the data pointer is still set right after the request and is null
  // once these ticks have run.
  for (int i = 0; i < 4; ++i) Tick();
  EXPECT_EQ(ZQAL_GetSound(1)->data, nullptr);
  EXPECT_TRUE(Audio_GroupLoad(1));  // a group loads again after its unload
  WaitForGroup(1);
  EXPECT_GT(Play(1), 0);
}

TEST_F(SoundChunks, OggSoundsOfTheDataFilePlayAndDecodeOnLoad) {
  GameData g = Game();
  SoundDef music;
  music.name = "snd_music.ogg";
  music.kind = Sond::kKindCompressed;
  // Half a second at 22050 Hz is 11025 samples, which is the length that both kinds of Ogg sound
  // must report below.
  music.data = DataFile_MakeOgg(1, 22050, DataFile_ToneSamples(440, 0.5, 22050, 0.5));
  SoundDef whole = music;
  whole.name = "snd_whole.ogg";
  whole.kind = Sond::kKindDecompress;
  g.sounds = {music, whole};
  ASSERT_EQ(Load(DataFile_Write(g)), "");
  ZQAL_OggSetPolling(true);
  // A failed ASSERT returns from the test early; the destructor still turns polling off for the
  // tests that follow.
  struct Restore {
    ~Restore() { ZQAL_OggSetPolling(false); }
  } restore;
  Audio_PrepareSounds();
  EXPECT_NEAR(ZQAL_SoundLength(0), 0.5, 1e-6);
  EXPECT_GT(ZQAL_GetSound(1)->buffer, 0);
  EXPECT_NEAR(ZQAL_SoundLength(1), 0.5, 1e-6);
  const int32_t voice = Play(0);
  ASSERT_GT(voice, 0);
  Tick();
  EXPECT_EQ(SourceState(voice), AL_PLAYING);
  EXPECT_GT(Play(1), 0);
}

TEST_F(SoundChunks, AMissingStreamedFileKeepsItsIndex) {
  GameData g = Game();
  SoundDef streamed;
  streamed.name = "snd_music.ogg";
  streamed.kind = Sond::kKindStreamed;
  // Put in front, so that dropping the missing sound's record would move snd_beep from index 1 to
  // 0 and show up below.
  g.sounds.insert(g.sounds.begin(), streamed);
  ASSERT_EQ(Load(DataFile_Write(g)), "");
  EXPECT_TRUE(Raised().empty());  // a console line: the game goes on
  ASSERT_EQ(ZQAL_SoundCount(), 4);
  EXPECT_STREQ(ZQAL_GetName(1), "snd_beep");
  EXPECT_TRUE(ZQAL_GetSound(0)->unplayable);
  EXPECT_TRUE(ZQAL_GetSound(1)->filePath.empty());  // a WAV sound after a streamed one has no path
  Audio_PrepareSounds();
  EXPECT_EQ(Play(0), -1);
  EXPECT_GT(Play(1), 0);
}

TEST_F(SoundChunks, AStreamedFileThatExistsGetsItsPath) {
  // The loader only asks whether the file exists, so four bytes are enough here.
  std::ofstream(m_dir / "snd_music.ogg") << "OggS";
  GameData g;
  SoundDef streamed;
  streamed.name = "snd_music.ogg";
  streamed.kind = Sond::kKindStreamed;
  g.sounds = {streamed};
  ASSERT_EQ(Load(DataFile_Write(g)), "");
  EXPECT_TRUE(Raised().empty());
  EXPECT_EQ(fs::path(ZQAL_GetSound(0)->filePath), m_dir / "snd_music.ogg");
  EXPECT_EQ(ZQAL_GetSoundType(0), 1);
}

TEST_F(SoundChunks, CorruptOffsetsAndLengthsAreRefused) {
  const std::vector<uint8_t> good = DataFile_Write(Game());
  auto put = [](std::vector<uint8_t>& f, size_t at, uint32_t v) { std::memcpy(f.data() + at, &v, 4); };
  m_file = good;
  const size_t sond = ChunkData(Tag::SOND), audo = ChunkData(Tag::AUDO);
  // A chunk starts with its count word, so the first offset of the table is 4 bytes in.
  const uint32_t firstRecord = TestFile(good).U32(sond + 4);
  const uint32_t firstEntry = TestFile(good).U32(audo + 4);
  // Each case changes one word of a good file. The count 0x40000000 times 4 is 2^32, which would
  // wrap to 0 in 32 bits and pass the table check, so it proves that the product is taken in 64
  // bits. The record at size - 8 starts inside the file but has only 8 bytes left.
  const struct {
    const char* what;
    size_t at;
    uint32_t value;
  } cases[] = {
      {"a record count past the chunk", sond, 0x40000000},
      {"a record past the file", sond + 4, uint32_t(good.size() - 8)},
      {"a name outside the file", firstRecord + Sond::kOffFileName, 0xFFFFFF00},
      {"an entry count past the chunk", audo, 1000},
      {"an entry past the file", audo + 4, uint32_t(good.size() + 64)},
      {"an entry longer than the file", firstEntry, 0x7FFFFFF0},
  };
  for (const auto& c : cases) {
    // A fresh engine for each case, so that sounds added by the one before do not carry over.
    Audio_Quit();
    Audio_Init();
    std::vector<uint8_t> bad = good;
    put(bad, c.at, c.value);
    EXPECT_NE(Load(bad), "") << c.what;
  }
}

TEST_F(SoundChunks, AGroupFileMustStartWithAudo) {
  ASSERT_EQ(Load(DataFile_Write(Game())), "");
  std::vector<uint8_t> file = DataFile_WriteAudioGroups(Game())[0].second;
  std::vector<uint8_t> wrongTag = file;
  std::memcpy(wrongTag.data() + Audo::kFileChunkTag, "SOND", 4);
  EXPECT_FALSE(Audio_LoadGroupImage(1, std::move(wrongTag), "audiogroup1.dat"));
  std::vector<uint8_t> emptyChunk = file;
  std::memset(emptyChunk.data() + Audo::kFileChunkSize, 0, 4);
  EXPECT_FALSE(Audio_LoadGroupImage(1, std::move(emptyChunk), "audiogroup1.dat"));
  // The size word still states the whole chunk, far more than 30 bytes can hold.
  std::vector<uint8_t> cut(file.begin(), file.begin() + 30);
  EXPECT_FALSE(Audio_LoadGroupImage(1, std::move(cut), "audiogroup1.dat"));
  EXPECT_FALSE(ZQAL_GroupIsLoaded(1));
  EXPECT_EQ(ZQAL_GetSound(1)->data, nullptr);
  // The intact image goes last, which shows that the refusals left the group able to load.
  EXPECT_TRUE(Audio_LoadGroupImage(1, std::move(file), "audiogroup1.dat"));
}

// Nothing but the lengths the sound records give, which audio_sound_length answers from.
TEST_F(SoundChunks, WithAudioOffNothingIsRead) {
  Audio_Quit();
  Audio_SetDisabled(true);
  GameData game = Game();
  game.sounds[0].seconds = 0.25;
  const std::vector<uint8_t> bytes = DataFile_Write(game);
  TestFile tf(bytes);
  std::string error;
  for (const TestFile::Chunk& c : tf.chunks) {
    AudioChunkView view{bytes.data(), bytes.size(), c.data, c.data + c.size};
    if (c.tag == Tag::SOND) {
      EXPECT_FALSE(SOND_Load(view, error));
    }
    if (c.tag == Tag::AGRP) {
      EXPECT_FALSE(AGRP_Load(view, error));
    }
    if (c.tag == Tag::AUDO) {
      EXPECT_FALSE(AUDO_Load(view, 0, error));
    }
  }
  EXPECT_EQ(ZQAL_SoundCount(), 0);
  EXPECT_EQ(ZQAL_GroupCount(), 0);
  EXPECT_EQ(Audio_SoundLength(0), 0.25);
  EXPECT_EQ(Audio_SoundLength(1), -1);  // no length in its record
  EXPECT_EQ(Audio_SoundLength(3), -1);  // no such sound
  // The switch outlives the test, and the engine is started again so that the fixture's teardown
  // finds it running.
  Audio_SetDisabled(false);
  Audio_Init();
}

}  // namespace
