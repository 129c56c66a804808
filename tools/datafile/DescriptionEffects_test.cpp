// The "effects" part of a description: infos given as objects or texts, and the errors.
#include <gtest/gtest.h>

#include <string>

#include "datafile/Description.h"

using namespace DataFile;

namespace {

std::string ErrorOf(const char* text) {
  try {
    Description_Parse(text, "game.json");
  } catch (const CDescriptionError& e) {
    return e.what();
  }
  return "";
}

TEST(DescriptionEffects, InfosAsObjectsOrTexts) {
  GameData g = Description_Parse(R"({"effects": [
    {"name": "_filter_glow", "info": {"name": "_filter_glow", "type": "filter"}},
    {"name": "_effect_rain", "info": "{\"type\": \"effect\"}"}]})", "game.json");
  ASSERT_EQ(g.effects.size(), 2u);
  EXPECT_EQ(g.effects[0].name, "_filter_glow");
  EXPECT_EQ(g.effects[0].info, R"({"name":"_filter_glow","type":"filter"})");
  EXPECT_EQ(g.effects[1].info, R"({"type": "effect"})");
  EXPECT_EQ(ErrorOf(R"({"effects": [{"info": {}}]})"), "game.json: effects[0].name: expected a name");
  EXPECT_EQ(ErrorOf(R"({"effects": [{"name": "x", "info": 3}]})"), "game.json: effects[0].info: expected an object or a text");
  EXPECT_EQ(ErrorOf(R"({"effects": [{"name": "x", "info": {}, "kind": 1}]})"), "game.json: effects[0].kind: unknown key");
}

}  // namespace
