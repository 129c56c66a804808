// The model family and the texture scripts in the built game: the bodies bind their globals,
// and the boot's prefetches of "texgroup_splash" and "texgroup_gui" through the real texture
// built-ins, where the flush has just released every page; and the level's, whose pages the
// title's START has had decoded ahead, which finds them ready.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "game/AssetValuesTestSupport.h"
#include "game/support/TextureAhead.h"
#include "game/support/kfl.h"
#include "graphics/texture/DeviceTexture.h"
#include "script/Console.h"
#include "testing/GameRun.h"

namespace zmodels_game_test {

using asset_testing::Real;
using asset_testing::Text;

std::vector<std::string>& Lines() {
  static std::vector<std::string> lines;
  return lines;
}
void KeepLine(const char* text) {
  std::string line(text);
  while (!line.empty() && line.back() == '\n') line.pop_back();
  Lines().push_back(line);
}

TEST(ZModelsGame, TheBodiesBindTheFamilyAndPrefetchesWarnPerPageNotDecodedAhead) {
  CGameRun game(KF_GAME_DATA);
  ASSERT_TRUE(game.Loaded());
  for (const char* name :
       {"ZModelParent", "ZModel", "ZModelSprite", "ZModelBuffer", "ZModelBufferShell", "ZModelBufferHeightmap",
        "ZModelSpriteStack", "ZModelBufferSprite", "ZModelShape", "ZModelTorus", "ZModelCylinder", "ZModelBlockStack",
        "ZModelBlock", "ZModelBlockTextured", "ZModelSphere", "ZModelSurface", "ZModelObj", "ZModelD3D", "Shadow",
        "scr_texture_prefetch", "scr_is_invalid_texture"})
    EXPECT_NE(game.Global(name), nullptr) << name;
  // Decoded ahead, as the title's START has the island's pages, and waited for.
  kfl::texture_groups_decode_ahead({"texgroup_level"});
  for (int i = 0; i < 20000 && Texture_DecodeAheadsRunning() > 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const struct {
    const char* group;
    bool ahead;
  } groups[] = {{"texgroup_splash", false}, {"texgroup_gui", false}, {"texgroup_level", true}};
  for (const auto& [group, ahead] : groups) {
    CHeldValue pages = game.Builtin("texturegroup_get_textures", {Text(group)});
    RValue copy;
    RValue_CopyConstruct(&copy, pages.Get());
    const double n = asset_testing::Number(game, "array_length", {copy});
    Lines().clear();
    Console_SetLogHook(KeepLine);
    game.Call("kfl_Script_scr_texture_prefetch", {Text(group)});
    Console_SetLogHook(nullptr);
    int warnings = 0;
    for (const std::string& l : Lines())
      warnings += l == "WARN scr_texture_prefetch: Texture was not ready and could not be pre-fetched";
    EXPECT_EQ(warnings, ahead ? 0 : int(n)) << group;
    EXPECT_GT(n, 0) << group;
  }
  CHeldValue is = game.Call("kfl_Script_scr_is_invalid_texture", {Real(-1)});
  EXPECT_TRUE(kfl::truthy(kfl::Ref(is.Get())));
}

}  // namespace zmodels_game_test
