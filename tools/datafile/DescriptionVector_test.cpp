// The "vector" form of a vector sprite in a description: its mistakes, each named by its place.
#include <gtest/gtest.h>

#include <string>

#include "datafile/Description.h"

namespace DescriptionVector_test {

using namespace DataFile;

namespace {

// Wraps one sprite object in a description whose list holds nothing else, so each path in the
// table starts at sprites[0]. Without a CDescriptionError the result is empty, which equals none
// of the expected texts, so a mistake that gets through fails its row.
std::string ErrorOf(const std::string& sprite) {
  try {
    Description_Parse(R"({"sprites": [)" + sprite + "]}", "game.json");
  } catch (const CDescriptionError& e) {
    return e.what();
  }
  return "";
}

// Whole messages are compared, so a change of wording fails as surely as a wrong place. The
// triangle row gives four numbers where six are needed, and the "shape": 0 row describes no shapes
// at all.
TEST(DescriptionVector, MistakesAreNamedByTheirPlace) {
  struct Case {
    const char* sprite;
    const char* error;
  } cases[] = {
      {R"({"name": "s", "vector_data": [0], "vector": {}})", "game.json: sprites[0].vector: give either \"vector\" or \"vector_data\""},
      {R"({"name": "s", "vector": {"shapes": [{"triangles": [[0, 0, 1, 1]]}]}})",
       "game.json: sprites[0].vector.shapes[0].triangles[0]: expected [x1, y1, x2, y2, x3, y3]"},
      {R"({"name": "s", "vector": {"frames": [[{"shape": 0}]]}})",
       "game.json: sprites[0].vector.frames[0][0].shape: number out of range"},
      {R"({"name": "s", "vector": {"frames": [[{"x": 1}]]}})", "game.json: sprites[0].vector.frames[0][0]: missing key \"shape\""},
      {R"({"name": "s", "vector": {"shapes": [{"fill": 1}]}})", "game.json: sprites[0].vector.shapes[0].fill: unknown key"},
      {R"({"name": "s", "vector": {"shapes": [{"colour": "red"}]}})",
       "game.json: sprites[0].vector.shapes[0].colour: expected a colour"},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorOf(c.sprite), c.error) << c.sprite;
}

}  // namespace

}  // namespace DescriptionVector_test
