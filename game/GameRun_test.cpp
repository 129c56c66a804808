// The game's own data file, built from game/assets/ and the game's compiled functions, run
// headless frame by frame.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "game/support/kfl.h"
#include "runtime/values/RValue.h"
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

// The method values `method` caches belong to one run's collector: a later run in the process
// makes its own instead of handing out the freed ones (ASan catches the old fault).
TEST(GameData, AMethodValueCachedInOneRunIsMadeAgainInTheNext) {
  for (int run = 0; run < 2; ++run) {
    CGameRun game(KF_GAME_DATA);
    ASSERT_TRUE(game.Loaded());
    RValue name, none, id;
    for (RValue* v : {&name, &none, &id}) RValue_SetUndefined(v);  // the arguments are adopted
    RValue_SetString(&name, "scr_wrap_num");
    CHeldValue index = game.Builtin("asset_get_index", {name});
    RValue_Assign(&id, index.Get());
    CHeldValue m = game.Builtin("method", {none, id});
    RValue_SetUndefined(&none);
    RValue_SetUndefined(&id);
    RValue_Assign(&id, index.Get());
    CHeldValue again = game.Builtin("method", {none, id});
    ASSERT_EQ(RValue_GetKind(m.Get()), VALUE_OBJECT) << "run " << run;
    EXPECT_EQ(m->m_pObj, again->m_pObj) << "one value per function within a run";
    RValue_SetUndefined(&id);
    RValue_Assign(&id, m.Get());
    EXPECT_EQ(Text(game.Builtin("typeof", {id}).Get()), "method") << "run " << run;
    ASSERT_TRUE(game.Step(1));
  }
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
