// The ACRV chunk: written by the data file writer, read back into curve records, and
// refused with the chunk and offset when its counts run past the chunk.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datafile/WrittenFileTestSupport.h"
#include "runner/datafile/DataFile.h"
#include "runner/datafile/DataFileGameTestSupport.h"

namespace DataFileCurves_test {

using namespace DataFile;
using testgame::Harness;

namespace {

// Builds a game with three curves, writes it to bytes and loads it back to compare the records.
// The second test damages one word of the same file at a time and expects the load to fail. The
// middle curve is absent, so the data also covers an empty table slot.
GameData WithCurves() {
  GameData g = testgame::Game();
  CurveDef ease;
  ease.name = "ease";
  CurveChannel x;
  x.name = "x";
  x.type = 2;
  x.iterations = 4;
  x.points = {{0, 0, 0, 0, 0.25f, 0}, {1, 1, -0.25f, 0, 0, 0}};
  ease.channels = {x, CurveChannel{}};
  CurveDef hole;
  hole.present = false;
  CurveDef third;
  third.name = "third";
  g.curves = {ease, hole, third};
  return g;
}

// Writes the low byte first. The caller must leave four bytes from `at`, since the index is not
// checked.
void PutU32(std::vector<uint8_t>& bytes, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = uint8_t(v >> (8 * i));
}

TEST(DataFileCurves, CurvesRoundTripThroughTheChunk) {
  Harness h;
  ASSERT_TRUE(h.Load(DataFile_Write(WithCurves()))) << DataFile_LastError();
  const std::vector<AnimCurveRecord>& curves = DataFile_Game().curves;
  ASSERT_EQ(curves.size(), 3u);
  EXPECT_STREQ(curves[0].name, "ease");
  ASSERT_EQ(curves[0].channels.size(), 2u);
  const AnimCurveChannelRecord& x = curves[0].channels[0];
  EXPECT_STREQ(x.name, "x");
  EXPECT_EQ(x.type, 2);
  EXPECT_EQ(x.iterations, 4);
  ASSERT_EQ(x.points.size(), 2u);
  EXPECT_FLOAT_EQ(x.points[0].afterX, 0.25f);
  EXPECT_FLOAT_EQ(x.points[1].beforeX, -0.25f);
  EXPECT_FLOAT_EQ(x.points[1].y, 1);
  // The second channel was default-constructed, so a null name and 16 iterations must survive the
  // trip.
  EXPECT_EQ(curves[0].channels[1].name, nullptr);
  EXPECT_EQ(curves[0].channels[1].iterations, 16);
  EXPECT_FALSE(curves[1].present);
  EXPECT_STREQ(curves[2].name, "third");
}

TEST(DataFileCurves, CountsPastTheChunkAreRefused) {
  const std::vector<uint8_t> good = DataFile_Write(WithCurves());
  TestFile f(good);
  const size_t acrv = f.Data(Tag::ACRV);
  // Read from the intact file; each damaged copy changes one word in place, so the positions still
  // hold.
  const size_t curve = f.U32(acrv + Acrv::kTable);
  // A count of 0x40000000 times 4 bytes is 2^32, which would look like zero in 32-bit arithmetic.
  struct Case {
    const char* what;
    size_t at;
    uint32_t value;
  } cases[] = {
      {"curve count", acrv + Acrv::kCount, 0x40000000},
      {"channel count", curve + Acrv::kCurveChannels, 0x10000000},
      {"point count", curve + Acrv::kCurveHeader + 12, 0x08000000},
      {"curve offset", acrv + Acrv::kTable, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Harness h;
    std::vector<uint8_t> bytes = good;
    PutU32(bytes, c.at, c.value);
    EXPECT_FALSE(h.Load(bytes));
    // The message must name the chunk, so a failure elsewhere does not pass.
    EXPECT_NE(std::string(DataFile_LastError()).find("ACRV"), std::string::npos) << DataFile_LastError();
  }
}

}  // namespace

}  // namespace DataFileCurves_test
