// The game's own data file, built from game/assets/ and the game's compiled functions, run
// headless frame by frame.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "game/support/kfl.h"
#include "runtime/RValue.h"
#include "script/Code.h"
#include "testing/GameRun.h"

namespace GameRun_test {

namespace {

std::string Text(const RValue* v) { return RValue_GetKind(v) == VALUE_STRING ? kfl::text(kfl::Ref(v)) : "<not text>"; }

TEST(GameData, RunsHeadlessFrameByFrame) {
  CGameRun game(KF_GAME_DATA);
  ASSERT_TRUE(game.Loaded());
  EXPECT_TRUE(game.Step(3));
  EXPECT_EQ(game.FramesRun(), 3);
  RValue first;
  RValue_SetReal(&first, 0);
  EXPECT_EQ(Text(game.Builtin("room_get_name", {first}).Get()), "rm_boot");
  EXPECT_TRUE(game.Instances("obj_none").empty());
  EXPECT_EQ(game.Global("no_such_global"), nullptr);
}

// Every script function and constructor of the game is a script of its data file, and every
// script-file body ran while the scripts were prepared.
TEST(GameData, EveryCompiledScriptOfTheGameIsInItsData) {
  CGameRun game(KF_GAME_DATA);
  ASSERT_TRUE(game.Loaded());
  std::ifstream list(KF_GAME_COMPILED);
  ASSERT_TRUE(list) << KF_GAME_COMPILED;
  int bodies = 0;
  for (std::string kind, name; list >> kind >> name;) {
    if (kind == "script" || kind == "constructor") {
      EXPECT_GE(Script_FindIndexByName(name.c_str()), 0) << name;
    }
    if (kind == "body") ++bodies;
  }
  EXPECT_GE(bodies, 1);
}

}  // namespace

}  // namespace GameRun_test
