// Delayed calls in the running game: the call after its frames, and the parent's clean-up of
// the finished source two frames later.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/support/kfl.h"
#include "runtime/RValue.h"
#include "script/FunctionTable.h"
#include "script/ScriptCall.h"
#include "testing/GameRun.h"

namespace scr_call_later_test {

namespace {

RValue Real(double d) {
  RValue v;
  RValue_SetReal(&v, d);
  return v;
}
RValue Text(const char* s) {
  RValue v;
  RValue_ConstructString(&v, s);
  return v;
}
RValue Copy(const RValue* from) {
  RValue v;
  RValue_CopyConstruct(&v, from);
  return v;
}
std::string Caption(CGameRun& game) { return kfl::text(kfl::Ref(game.Builtin("window_get_caption").Get())); }
bool Exists(CGameRun& game, const RValue* ts) {
  return game.Builtin("time_source_exists", {Copy(ts)})->m_real > 0.5;
}

TEST(DoLater, FiresOnceAfterItsFramesAndIsGoneTwoFramesLater) {
  CGameRun game(KF_GAME_DATA, {"-fixedclock"});
  ASSERT_TRUE(game.Loaded());
  game.Call("kfl_Script_scr_do_later_init");
  ASSERT_NE(game.Global("__doLaterParent"), nullptr);
  game.Builtin("window_set_caption", {Text("waiting")});

  // The callback is a built-in: its effect, the caption, shows when it ran.
  RValue callback;
  Script_MakeBuiltinMethod(&callback, Function_FindBuiltin("window_set_caption"));
  // The array goes to the call: a value the test held would be no root of the collector.
  CHeldValue made = game.Builtin("array_create", {Real(1), Text("fired")});
  RValue args = *made.Get();
  RValue_SetUndefined(made.Get());
  RValue none;
  RValue_SetUndefined(&none);
  CHeldValue ts = game.Call("kfl_Script_scr_do_later", {Real(30), none, args, none, callback});
  ASSERT_TRUE(Exists(game, ts.Get()));

  ASSERT_TRUE(game.Step(29));
  EXPECT_EQ(Caption(game), "waiting");
  ASSERT_TRUE(game.Step(1));
  EXPECT_EQ(Caption(game), "fired");
  game.Builtin("window_set_caption", {Text("once")});
  ASSERT_TRUE(game.Step(2));
  EXPECT_FALSE(Exists(game, ts.Get()));
  ASSERT_TRUE(game.Step(30));
  EXPECT_EQ(Caption(game), "once");

  game.Call("kfl_Script_scr_do_later_cleanup");
  EXPECT_FALSE(Exists(game, game.Global("__doLaterParent")));
  game.Call("kfl_Script_scr_do_later_cleanup");  // a parent already gone: nothing happens
}

}  // namespace

}  // namespace scr_call_later_test
