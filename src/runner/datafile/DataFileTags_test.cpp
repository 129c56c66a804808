// TAGS and LANG: written by the data file writer and handed by the loader to the tag and
// language tables, which keep pointing into the loaded image.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "animation/AssetTags.h"
#include "datafile/WrittenFileTestSupport.h"
#include "runner/datafile/DataFile.h"
#include "runner/datafile/DataFileGameTestSupport.h"
#include "runtime/memory/MemoryManager.h"

using namespace DataFile;
using testgame::Harness;

namespace {

// Copies the list into owned strings, so that the tests compare text and not pointers. A null list
// and a zero count both come out as an empty vector.
std::vector<std::string> TagsOf(int32_t index, int32_t kind) {
  int32_t count = 0;
  const char* const* tags = Tags_GetTags(index, kind, &count);
  std::vector<std::string> out;
  for (int32_t i = 0; tags && i < count; ++i) out.emplace_back(tags[i]);
  return out;
}

GameData WithTagsAndLanguages() {
  GameData g = testgame::Game();
  // The kind comes first and the asset index second, the reverse of TagsOf's parameters: {0, 1,
  // ...} is read back with TagsOf(1, 0).
  g.tags = {{0, 1, {"enemy", "boss"}}, {1, 7, {"boss"}}};
  g.languageEntries = {"title", "quit"};
  // The second language holds one text for two entries, so there is nothing to find for its entry
  // 1.
  g.languages = {{{"English", "en"}, {"Marrowkeel", "Quit"}}, {{"Deutsch", "de"}, {"Marrowkeel"}}};
  return g;
}

TEST(DataFileTags, TagsAndLanguagesReachTheirTables) {
  Harness h;
  ASSERT_TRUE(h.Load(DataFile_Write(WithTagsAndLanguages()))) << DataFile_LastError();
  EXPECT_EQ(TagsOf(1, 0), (std::vector<std::string>{"enemy", "boss"}));
  EXPECT_EQ(TagsOf(7, 1), (std::vector<std::string>{"boss"}));
  EXPECT_TRUE(TagsOf(2, 0).empty());
  const char* boss[] = {"boss"};
  int32_t n = 0;
  // Asset 1 of kind 0 carries "boss" too, yet the lookup must return the kind 1 asset alone. The
  // returned array belongs to the caller, who frees it with MemFree.
  int32_t* ids = Tags_GetAssetIdsWithTags(boss, 1, 1, &n);
  ASSERT_EQ(n, 1);
  EXPECT_EQ(ids[0], 7);
  MemFree(ids);

  ASSERT_EQ(Language_Count(), 2);
  ASSERT_EQ(Language_EntryCount(), 2);
  EXPECT_EQ(Language_Current(), 0);
  EXPECT_STREQ(Language_EntryName(1), "quit");
  EXPECT_STREQ(Language_Header(1, 0), "Deutsch");
  EXPECT_STREQ(Language_Text(0, 1), "Quit");
  EXPECT_EQ(Language_Text(1, 1), nullptr);  // a missing text is none
}

TEST(DataFileTags, NoTagsOrOtherVersionLeavesEmptyTables) {
  {
    Harness h;
    ASSERT_TRUE(h.Load(DataFile_Write(testgame::Game()))) << DataFile_LastError();
    EXPECT_TRUE(TagsOf(1, 0).empty());
    EXPECT_EQ(Language_Current(), -1);
  }
  std::vector<uint8_t> bytes = DataFile_Write(WithTagsAndLanguages());
  TestFile f(bytes);
  const size_t tags = f.Data(Tag::TAGS);
  // Another version is not an error: the load succeeds and the tags are left out.
  bytes[tags] = 2;  // version 2
  Harness h;
  ASSERT_TRUE(h.Load(bytes)) << DataFile_LastError();
  EXPECT_TRUE(TagsOf(1, 0).empty());
}

TEST(DataFileTags, ATruncatedTagTableFailsTheLoad) {
  std::vector<uint8_t> bytes = DataFile_Write(WithTagsAndLanguages());
  TestFile f(bytes);
  const size_t tags = f.Data(Tag::TAGS);
  // These are the two low bytes of a little-endian count, so it now reads at least 65535 and its
  // entries cannot fit in the chunk.
  bytes[tags + 4] = 0xFF;  // tag count far past the chunk
  bytes[tags + 5] = 0xFF;
  Harness h;
  EXPECT_FALSE(h.Load(bytes));
  EXPECT_NE(std::string(DataFile_LastError()).find("TAGS"), std::string::npos) << DataFile_LastError();
}

}  // namespace
