// The reader check of the OBJ lint: one row per way the game's strict reader
// refuses or misreads a line, and the game's own models passing.
#include <gtest/gtest.h>

#include <string>

#include "gameassets/Island.h"
#include "gameassets/Models.h"
#include "gameassets/ObjLint.h"

namespace ObjLint_test {

namespace {

const std::string kTriangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvn 0 0 1\n";

TEST(ObjLint, EachFaultTheReaderWouldMeet) {
  struct Case {
    const char* what;
    std::string obj;
    // The whole message, compared exactly, line number included; an empty string means the text
    // passes. Rewording a message in ObjLint_Check means changing its rows here too.
    const char* fault;
  };
  // The first row gathers what must be let through: a comment, the keywords o and s, one trailing
  // blank on a face, corners without vt or vn, and a "\r\n" ending. The last row puts the face
  // before its vertices, which passes only because indices are checked after the whole text has
  // been read.
  const Case cases[] = {
      {"canonical", kTriangle + "# a comment\no part\ns 1\nf 1/1/1 2/1/1 3/1/1\nf 1 2 3 \nf 1//1 2//1 3//1\r\n", ""},
      {"a trailing blank", "v 0 0 0 \n", "line 1: an empty field (a blank too many)"},
      {"two blanks", "v 0  0 0\n", "line 1: an empty field (a blank too many)"},
      {"a tab", "v\t0 0 0\n", "line 1: a tab (only single blanks separate fields)"},
      {"a leading blank", " v 0 0 0\n", "line 1: a leading blank hides the line from the reader"},
      {"no number", "v 0 x 0\n", "line 1: \"x\" is no number"},
      {"a number with trailing text", "vn 0 0 1e\n", "line 1: \"1e\" is no number"},
      {"too few numbers", "v 0 0\n", "line 1: fewer than 3 numbers"},
      {"too few texture numbers", "vt 0\n", "line 1: fewer than 2 numbers"},
      {"a keyword in capitals", "V 0 0 0\n", "line 1: \"V\" is read as no keyword"},
      {"a keyword without fields", "v\n", "line 1: \"v\" without fields"},
      {"a face of two corners", kTriangle + "f 1 2\n", "line 6: a face of fewer than three corners gives no triangle"},
      {"two trailing blanks", kTriangle + "f 1 2 3  \n", "line 6: \"\" is no corner of positive indices (v, v/vt, v//vn, v/vt/vn)"},
      {"a negative index", kTriangle + "f -1 2 3\n", "line 6: \"-1\" is no corner of positive indices (v, v/vt, v//vn, v/vt/vn)"},
      {"index zero", kTriangle + "f 0 2 3\n", "line 6: \"0\" is no corner of positive indices (v, v/vt, v//vn, v/vt/vn)"},
      {"too many slashes", kTriangle + "f 1/1/1/1 2 3\n", "line 6: \"1/1/1/1\" is no corner of positive indices (v, v/vt, v//vn, v/vt/vn)"},
      {"a position past the list", kTriangle + "f 1 2 4\n", "line 6: position 4 of 3"},
      {"a texture coordinate past the list", kTriangle + "f 1/2 2/1 3/1\n", "line 6: texture coordinate 2 of 1"},
      {"a normal past the list", kTriangle + "f 1//1 2//1 3//2\n", "line 6: normal 2 of 1"},
      {"an index to a later line", "f 1 2 3\n" + kTriangle, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ObjLint_Check(c.obj), c.fault) << c.what;
}

TEST(ObjLint, TheGamesModelsPass) {
  // The list holds plain function pointers, so its element type can be deduced only while all the
  // model functions share one signature.
  for (auto make : {Art::Model_Wedge, Art::Model_WedgeFlat, Art::Model_Plane, Art::Model_Cannon, Art::Model_Blunderbuss,
                    Art::Model_WaterRipple})
    EXPECT_EQ(ObjLint_Check(make()), "");
  Art::IslandParams params;
  // A coarser grid keeps the text short: for the same island size, doubling the cell quarters the
  // number of faces. The other parameters keep their defaults, so this also checks the model of an
  // otherwise unconfigured island.
  params.cell = 128;
  EXPECT_EQ(ObjLint_Check(Art::CIsland(params).Obj()), "");
}

}  // namespace

}  // namespace ObjLint_test
