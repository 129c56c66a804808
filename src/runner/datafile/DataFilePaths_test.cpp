// The PATH chunk: written by the data file writer and read into the path table; counts that
// run past the chunk are refused with the chunk named.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "animation/Path.h"
#include "datafile/Description.h"
#include "datafile/WrittenFileTestSupport.h"
#include "runner/datafile/DataFile.h"
#include "runner/datafile/DataFileGameTestSupport.h"

namespace DataFilePaths_test {

using namespace DataFile;
using testgame::Harness;

namespace {

// Four slots: 0 a closed path with straight segments, 1 a hole, 2 an open smooth path, 3 an entry
// that is present but has neither name nor points.
GameData WithPaths() {
  GameData g = testgame::Game();
  g.paths = Description_Parse(R"({ "paths": [
      { "name": "patrol", "closed": true, "points": [ { "x": 0, "y": 0 }, { "x": 100, "y": 0, "speed": 50 },
                                                      { "x": 100, "y": 100 } ] },
      null,
      { "name": "curve", "smooth": true, "precision": 1,
        "points": [ { "x": 0, "y": 0 }, { "x": 100, "y": 0 }, { "x": 100, "y": 100 } ] },
      { } ] })", "game.json").paths;
  return g;
}

// Overwrites four bytes in place, low byte first, the order in which the chunk reader puts a word
// together.
void PutU32(std::vector<uint8_t>& bytes, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = uint8_t(v >> (8 * i));
}

TEST(DataFilePaths, PathsRoundTripIntoThePathTable) {
  Harness h;
  ASSERT_TRUE(h.Load(DataFile_Write(WithPaths()))) << DataFile_LastError();
  // The hole counts as a slot but not as a path: four slots, three paths.
  ASSERT_EQ(Path_GetCount(), 4);
  EXPECT_EQ(Path_Count(), 3);
  EXPECT_EQ(Path_FindByName("patrol"), 0);
  EXPECT_FALSE(Path_Exists(1));
  const CPath* patrol = Path_Find(0);
  EXPECT_TRUE(patrol->IsClosed());
  // Two sides of 100 and the closing diagonal of 141.42136 from (100, 100) back to (0, 0).
  EXPECT_NEAR(patrol->GetLength(), 341.42136f, 1e-3);
  EXPECT_FLOAT_EQ(patrol->GetPoint(1).speed, 50);
  const CPath* curve = Path_Find(2);
  EXPECT_EQ(curve->GetKind(), 1);
  EXPECT_FALSE(curve->IsClosed());
  ASSERT_EQ(curve->GetInternalCount(), 3);
  // Agrees with the middle of a quadratic curve from x 50 to x 100 with the corner at 100: (50 + 2
  // * 100 + 100) / 4 = 87.5.
  EXPECT_FLOAT_EQ(curve->GetInternal(1).x, 87.5f);
  EXPECT_STREQ(Path_GetName(3), "<undefined>");
  EXPECT_EQ(Path_Find(3)->GetPointCount(), 0);
  Path_ResetTable();
}

TEST(DataFilePaths, CountsPastTheChunkAreRefused) {
  const std::vector<uint8_t> good = DataFile_Write(WithPaths());
  TestFile f(good);
  const size_t path = f.Data(Tag::PATH);
  // Table words count from the start of the file, so the value indexes the bytes directly.
  const size_t entry = f.U32(path + Path::kTable);
  struct Case {
    const char* what;
    size_t at;
    uint32_t value;
  } cases[] = {
      {"path count", path + Path::kCount, 0x40000000},
      {"point count", entry + Path::kEntryPointCount, 0x10000000},
      {"negative point count", entry + Path::kEntryPointCount, 0xFFFFFFFF},
      {"entry offset", path + Path::kTable, 8},
  };
  // One word is changed per case, in a fresh copy. 0x40000000 entries of 4 bytes come to 2^32,
  // which would wrap to 0 in 32 bits; 0xFFFFFFFF reads as -1; offset 8 lies before the chunk.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Harness h;
    std::vector<uint8_t> bytes = good;
    PutU32(bytes, c.at, c.value);
    EXPECT_FALSE(h.Load(bytes));
    EXPECT_NE(std::string(DataFile_LastError()).find("PATH"), std::string::npos) << DataFile_LastError();
  }
  Path_ResetTable();
}

}  // namespace

}  // namespace DataFilePaths_test
