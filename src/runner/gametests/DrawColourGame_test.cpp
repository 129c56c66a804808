// The draw colour a whole game starts with: white under the newer rules, or the game options'
// "@@DrawColour" word when the data file has one.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "datafile/Format.h"
#include "datafile/GameData.h"
#include "graphics/vertex/Primitives2D.h"
#include "runner/gametests/GameRunTestSupport.h"
#include "script/CompiledCode.h"

namespace DrawColourGame_test {

namespace {

uint32_t g_seen = 0;
bool g_created = false;

// The Create event runs before the probe game has drawn or set anything, so the colour read here
// is the one the runner started with.
void Probe_Create(CInstance*, CInstance*) {
  g_created = true;
  g_seen = Draw_GetColour();
}
// The same name stands in the event that WriteGame puts in the data file; that ties the event to
// this function.
CCompiledRegistration g_probe("kfl_DrawColourGame_Probe_Create", Probe_Create);

std::string WriteGame(const std::vector<std::pair<std::string, std::string>>& constants) {
  DataFile::GameData g =
      gametest::OneProbeGame("drawcolourgame", {{DataFile::Objt::kEventCreate, 0, "kfl_DrawColourGame_Probe_Create"}});
  g.options.constants = constants;
  return gametest::WriteGameFile(g, gametest::TempGamePath("drawcolourgame"));
}

TEST(DrawColourGame, TheGameStartsWhiteOrWithTheOptionsColourWord) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> constants;
    uint32_t want;
  };
  // The decimal text 4278190335 is 0xFF000000 + 0xFF, hence 0xFF0000FF. The entry before it checks
  // that the colour word is found by name, not by position.
  const Case cases[] = {
      {"no constant", {}, 0xFFFFFFFFu},
      {"hexadecimal word", {{"@@DrawColour", "0x80FF00FF"}}, 0x80FF00FFu},
      {"decimal word", {{"@@SleepMargin", "2"}, {"@@DrawColour", "4278190335"}}, 0xFF0000FFu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // No case wants this colour, so a run that leaves the draw colour alone fails, even for white.
    Draw_SetColourWord(0x12345678u);
    g_created = false;
    const std::string game = WriteGame(c.constants);
    ASSERT_EQ(gametest::RunRunner({"-game", game, "-frames", "1", "-noaudio"}), 0);
    std::filesystem::remove(game);
    ASSERT_TRUE(g_created);
    EXPECT_EQ(g_seen, c.want);
  }
}

}  // namespace

}  // namespace DrawColourGame_test
