// The "effects" part of a description: infos given as objects or texts, and the errors.
#include <gtest/gtest.h>

#include <string>

#include "datafile/Description.h"
#include "graphics/shader/FilterShaders.h"

using namespace DataFile;

namespace {

// Gives the message of a refused description, or an empty string when parsing succeeds, so a
// description accepted by mistake fails the comparison with the expected message. Exceptions of
// other types are not caught here.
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
  // An info given as an object is serialised again in json-c's plain form, so the spaces after the
  // colons are gone.
  EXPECT_EQ(g.effects[0].info, R"({"name":"_filter_glow","type":"filter"})");
  // An info given as a text is copied as it stands, so its space after the colon stays.
  EXPECT_EQ(g.effects[1].info, R"({"type": "effect"})");
  EXPECT_EQ(ErrorOf(R"({"effects": [{"info": {}}]})"), "game.json: effects[0].name: expected a name");
  EXPECT_EQ(ErrorOf(R"({"effects": [{"name": "x", "info": 3}]})"), "game.json: effects[0].info: expected an object or a text");
  // Name and info are both valid here, which leaves the extra key as the one thing to refuse.
  EXPECT_EQ(ErrorOf(R"({"effects": [{"name": "x", "info": {}, "kind": 1}]})"), "game.json: effects[0].kind: unknown key");
}

// The runner's own filters need no info, and bring their shader records unless the
// description has its own of that name.
TEST(DescriptionEffects, BuiltInFiltersBringTheirInfosAndShaders) {
  GameData g = Description_Parse(R"({"shaders": [{"name": "_filter_tint_shader", "vertex": "v", "fragment": "f"}],
    "effects": [{"name": "_filter_invert"}, {"name": "_filter_tint"},
                {"name": "_filter_overlay", "info": {"type": "filter"}}, {"name": "_filter_glow", "info": {}}]})",
                                 "game.json");
  ASSERT_EQ(g.effects.size(), 4u);
  EXPECT_EQ(g.effects[0].info, filter_shaders::kInvertInfo);
  EXPECT_EQ(g.effects[1].info, filter_shaders::kTintInfo);
  EXPECT_EQ(g.effects[2].info, R"({"type":"filter"})");  // the description's own info wins
  // One shader comes from the description, and invert and overlay add one each, which makes three.
  // Tint adds none because its shader name is already in the list, and glow is not a built-in
  // filter. The lookup sees only shaders already in GameData, so "shaders" has to be read before
  // "effects".
  ASSERT_EQ(g.shaders.size(), 3u);
  EXPECT_EQ(g.shaders[0].fragment, "f");  // not replaced
  EXPECT_EQ(g.shaders[1].name, "_filter_invert_shader");
  EXPECT_EQ(g.shaders[1].vertex, filter_shaders::kVertex);
  EXPECT_EQ(g.shaders[1].fragment, filter_shaders::kInvert);
  // Overlay brings its info with it and still gets the built-in shader: the two are decided
  // separately.
  EXPECT_EQ(g.shaders[2].name, "_filter_overlay_shader");
  EXPECT_EQ(g.shaders[2].fragment, filter_shaders::kOverlay);
  // The same name passes above with an empty object as its info; it is the absent key that is
  // refused.
  EXPECT_EQ(ErrorOf(R"({"effects": [{"name": "_filter_glow"}]})"), "game.json: effects[0].info: missing");
}

}  // namespace
