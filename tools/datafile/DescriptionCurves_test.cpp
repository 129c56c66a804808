// The "curves" list of a description: channels and points with their defaults, null holes.
#include <gtest/gtest.h>

#include "datafile/Description.h"
#include "datafile/Format.h"
#include "datafile/WrittenFileTestSupport.h"

using namespace DataFile;

// The same parsed data is checked twice: first as GameData fields, then at offsets in the ACRV
// chunk that DataFile_Write makes from it. The three entries are a filled curve, a null and a
// curve without "channels".
TEST(DescriptionCurves, CurvesChannelsAndPoints) {
  GameData g = Description_Parse(R"({
    "curves": [
      { "name": "ease", "channels": [
          { "name": "x", "type": 1, "iterations": 8,
            "points": [ { "x": 0, "y": 0 }, { "x": 1, "y": 2, "before_x": -0.5, "after_y": 3 } ] },
          { } ] },
      null,
      { "name": "empty" }
    ]
  })", "game.json");
  ASSERT_EQ(g.curves.size(), 3u);
  EXPECT_EQ(g.curves[0].name, "ease");
  ASSERT_EQ(g.curves[0].channels.size(), 2u);
  const CurveChannel& x = g.curves[0].channels[0];
  EXPECT_EQ(x.type, 1);
  EXPECT_EQ(x.iterations, 8);
  ASSERT_EQ(x.points.size(), 2u);
  EXPECT_FLOAT_EQ(x.points[1].beforeX, -0.5f);
  EXPECT_FLOAT_EQ(x.points[1].afterY, 3);
  // The second channel is an empty object, so this 16 is the default and not a value from the
  // text.
  EXPECT_EQ(g.curves[0].channels[1].iterations, 16);
  // A null keeps its place in the list with present false, which is why "empty" is still at index
  // 2.
  EXPECT_FALSE(g.curves[1].present);
  EXPECT_TRUE(g.curves[2].channels.empty());

  TestFile f(DataFile_Write(g));
  const size_t acrv = f.Data(Tag::ACRV);
  // The count includes the null entry. Table entries are four bytes wide, so kTable + 4 is index
  // 1.
  EXPECT_EQ(f.U32(acrv + Acrv::kCount), 3u);
  EXPECT_EQ(f.U32(acrv + Acrv::kTable + 4), 0u);  // the hole
  EXPECT_EQ(f.StrAt(f.U32(acrv + Acrv::kTable)), "ease");
}

// Just the exception type is checked here, not which key or path the message names.
TEST(DescriptionCurves, UnknownKeysAreRefused) {
  EXPECT_THROW(Description_Parse(R"({ "curves": [ { "name": "a", "colour": 1 } ] })", "game.json"),
               CDescriptionError);
  EXPECT_THROW(Description_Parse(R"({ "curves": [ { "channels": [ { "points": [ { "z": 1 } ] } ] } ] })", "game.json"),
               CDescriptionError);
}
