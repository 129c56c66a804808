// The game's own data file, built from game/assets/ and the game's compiled functions, run
// headless frame by frame.
#include <gtest/gtest.h>

#include <string>

#include "game/support/kfl.h"
#include "runtime/RValue.h"
#include "script/Code.h"
#include "testing/GameRun.h"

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

TEST(GameData, EveryScriptFunctionOfTheGameHasItsScriptEntry) {
  CGameRun game(KF_GAME_DATA);
  ASSERT_TRUE(game.Loaded());
  int scripts = 0;
  for (const kfl::Code* c = kfl::Code_First(); c; c = c->next) {
    const std::string name = c->name();
    if (c->kind != kfl::Kind::Script && c->kind != kfl::Kind::Constructor) continue;
    if (name.rfind("kfl_Script_t_", 0) == 0 || name.find("_Shape") != std::string::npos ||
        name.find("_Square") != std::string::npos)
      continue;  // this test program's own functions
    ++scripts;
    EXPECT_GE(Script_FindIndexByName(c->name()), 0) << name;
  }
  EXPECT_GE(scripts, 0);
}

}  // namespace
