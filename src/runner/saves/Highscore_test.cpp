/*
 * Tests the highscore table through its public functions and through the exact bytes of
 * "hiscore.dat". The helpers build the expected file independently of the code under test: Entry
 * makes one place, and FileOf puts the header in front. The table outlives each test, so the
 * fixture resets it before every one.
 */
#include "runner/saves/Highscore.h"

#include <gtest/gtest.h>

#include <string>

#include "library/file/FileTestSupport.h"

namespace {

std::string U32(uint32_t v) {
  std::string s;
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
  return s;
}

// Padding the length and name together works because the length itself takes four bytes: "Alice"
// gives 4 + 5 = 9, filled to 12, and the score makes 16.
std::string Entry(const std::string& name, int32_t score) {
  std::string s = U32(static_cast<uint32_t>(name.size())) + name;
  while (s.size() % 4) s.push_back('\xF0');
  return s + U32(static_cast<uint32_t>(score));
}

std::string FileOf(const std::string& entries) {
  return "HISC" + U32(static_cast<uint32_t>(8 + entries.size())) + entries;
}

class HighscoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Highscore_Clear();
    // Clear leaves the changed flag alone, and Save is what resets it. The file has to be deleted
    // after that, since this call may just have written one.
    Highscore_Save();  // drop a changed flag left by another test, and its file
    LoadSave_DeleteSaveFile("hiscore.dat");
  }
  std::string SavedFile() const { return filetest::GameFolders::Read(folders.save + "/hiscore.dat"); }
  void WriteFile(const std::string& bytes) const { filetest::GameFolders::Write(folders.save + "/hiscore.dat", bytes); }
  // Table with scores 100, 90, ..., 10 named "p1".."p10".
  void FillDescending() {
    // Runs from i = 10 with "p1" and 100 down to i = 1 with "p10" and 10, so each score lands
    // below the ones before it.
    for (int i = 10; i >= 1; --i) Highscore_Add(("p" + std::to_string(11 - i)).c_str(), i * 10);
  }
  filetest::GameFolders folders;
};

TEST_F(HighscoreTest, ClearGivesDefaultNamesAndNoWrite) {
  EXPECT_FALSE(Highscore_Changed());
  for (int place = 1; place <= 10; ++place) {
    EXPECT_STREQ(Highscore_GetName(place), "<nobody>");
    EXPECT_EQ(Highscore_GetValue(place), 0);
  }
  Highscore_Save();
  EXPECT_EQ(SavedFile(), "<missing>");
}

TEST_F(HighscoreTest, OutsidePlacesGiveEmptyAndZero) {
  for (int place : {0, -1, 11, 1000}) {
    EXPECT_STREQ(Highscore_GetName(place), "");
    EXPECT_EQ(Highscore_GetValue(place), 0);
  }
}

TEST_F(HighscoreTest, EqualScoreGoesBelowAndLastPlaceIsKept) {
  FillDescending();
  // The search passes p1, whose 100 is not lower, and stops at p2 with 90, which is index 1. p10
  // falls out and p9 with 20 becomes the tenth.
  Highscore_Add("new", 100);
  EXPECT_EQ(Highscore_LastPlace(), 1);
  EXPECT_STREQ(Highscore_GetName(1), "p1");
  EXPECT_STREQ(Highscore_GetName(2), "new");
  EXPECT_EQ(Highscore_GetValue(2), 100);
  EXPECT_STREQ(Highscore_GetName(3), "p2");
  EXPECT_EQ(Highscore_GetValue(10), 20);  // the former tenth place is dropped
}

TEST_F(HighscoreTest, ScoreBelowAllChangesNothing) {
  FillDescending();
  Highscore_Save();
  ASSERT_FALSE(Highscore_Changed());
  // A score equal to the tenth is refused as well, because the search passes every score that is
  // greater or equal.
  Highscore_Add("low", 10);
  Highscore_Add("lower", -5);
  EXPECT_FALSE(Highscore_Changed());
  EXPECT_EQ(Highscore_GetValue(10), 10);
  EXPECT_STREQ(Highscore_GetName(10), "p10");
}

TEST_F(HighscoreTest, SaveWritesTheLayout) {
  Highscore_Add("Alice", 7);
  Highscore_Save();
  EXPECT_FALSE(Highscore_Changed());
  std::string entries = Entry("Alice", 7);
  EXPECT_EQ(entries.size(), 16u);  // 4 + 5 bytes + 3 fill + 4
  for (int i = 0; i < 9; ++i) entries += Entry("<nobody>", 0);
  EXPECT_EQ(SavedFile(), FileOf(entries));
}

TEST_F(HighscoreTest, SaveThenLoadRoundTrips) {
  FillDescending();
  // 55 lands between 60 and 50, so it takes place 6 and pushes out the 10.
  Highscore_Add("", 55);  // an empty name is written with length 0
  Highscore_Save();
  Highscore_Clear();
  Highscore_Load();
  EXPECT_FALSE(Highscore_Changed());
  EXPECT_STREQ(Highscore_GetName(1), "p1");
  EXPECT_STREQ(Highscore_GetName(6), "");
  EXPECT_EQ(Highscore_GetValue(6), 55);
  EXPECT_EQ(Highscore_GetValue(10), 20);
}

TEST_F(HighscoreTest, LongNamesAreCutSoTheFileStaysLoadable) {
  const std::string longName(300, 'x');
  Highscore_Add(longName.c_str(), 5);
  Highscore_Add("after", 1);
  EXPECT_EQ(std::string(Highscore_GetName(1)), std::string(256, 'x'));
  // A multi-byte character across the cut is not split.
  const std::string wide = std::string(255, 'y') + "\xC3\xA9";
  // The name has 257 bytes and the limit falls between the two bytes of the last character, so the
  // whole character goes and 255 bytes stay.
  Highscore_Add(wide.c_str(), 9);
  EXPECT_EQ(std::string(Highscore_GetName(1)), std::string(255, 'y'));
  Highscore_Save();
  Highscore_Clear();
  Highscore_Load();
  EXPECT_EQ(Highscore_GetValue(1), 9);
  EXPECT_EQ(std::string(Highscore_GetName(2)), std::string(256, 'x'));
  EXPECT_STREQ(Highscore_GetName(3), "after");
}

TEST_F(HighscoreTest, DamagedFilesLoadAsFarAsTheyGo) {
  struct Case {
    const char* what;
    std::string bytes;
    int placesRead;  // places taken from the file; later ones keep "<nobody>"
  };
  // Each of these entries takes 12 bytes: length 4, name with fill 4, score 4. A stored length of
  // 8 + 12 + 8 = 28 therefore covers the first entry, but not the second, which ends at 32.
  const std::string three = Entry("a", 30) + Entry("b", 20) + Entry("c", 10);
  const std::string tooLong = U32(300) + std::string(300, 'z') + U32(5);
  std::string full;
  for (int i = 0; i < 10; ++i) full += Entry("n", 100 - i);
  const Case cases[] = {
      {"foreign magic", "HISX" + FileOf(full).substr(4), 0},
      {"stored length past the end", "HISC" + U32(5000) + full, 0},
      {"shorter than a header", "HIS", 0},
      {"fourth name too long", FileOf(three + tooLong + Entry("d", 1)), 3},
      {"cut inside the third entry", "HISC" + U32(8 + 12 + 12 + 4) + three.substr(0, 12 + 12 + 4), 2},
      {"stored length ends early", "HISC" + U32(8 + 12 + 8) + full, 1},
      {"whole table", FileOf(full), 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Load leaves the places it does not reach untouched, so without this they would still show
    // the previous case.
    Highscore_Clear();
    WriteFile(c.bytes);
    Highscore_Load();
    for (int place = 1; place <= 10; ++place) {
      if (place <= c.placesRead) {
        EXPECT_STRNE(Highscore_GetName(place), "<nobody>") << place;
      } else {
        EXPECT_STREQ(Highscore_GetName(place), "<nobody>") << place;
        EXPECT_EQ(Highscore_GetValue(place), 0) << place;
      }
    }
  }
}

TEST_F(HighscoreTest, LoadClearsTheChangedFlag) {
  Highscore_Add("x", 1);
  // The file holds a single entry; it replaces place 1 and the flag is cleared although nine
  // places were not read.
  WriteFile(FileOf(Entry("f", 3)));
  Highscore_Load();
  EXPECT_FALSE(Highscore_Changed());
  EXPECT_STREQ(Highscore_GetName(1), "f");
  EXPECT_EQ(Highscore_GetValue(1), 3);
}

}  // namespace
