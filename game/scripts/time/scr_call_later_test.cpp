// Delayed calls in the running game: the call after its frames, and the parent's clean-up of
// the finished source two frames later.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/support/kfl.h"
#include "runtime/values/RValue.h"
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
// A copy made through the runtime, not by plain assignment, so the value pointed to stays with its
// holder.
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
  // This must come before any delayed call, because scr_do_later creates its source under the
  // parent made here.
  game.Call("kfl_Script_scr_do_later_init");
  ASSERT_NE(game.Global("__doLaterParent"), nullptr);
  game.Builtin("window_set_caption", {Text("waiting")});

  // The callback is a built-in: its effect, the caption, shows when it ran.
  RValue callback;
  Script_MakeBuiltinMethod(&callback, Function_FindBuiltin("window_set_caption"));
  // The array goes to the call: a value the test held would be no root of the collector.
  CHeldValue made = game.Builtin("array_create", {Real(1), Text("fired")});
  // Plain assignment takes the array over without a reference of its own, so the holder is emptied
  // right after it; otherwise both would release the same array.
  RValue args = *made.Get();
  RValue_SetUndefined(made.Get());
  RValue none;
  RValue_SetUndefined(&none);
  // The callback is the last parameter, so the gaps before it are filled with undefined, for which
  // scr_do_later puts in its defaults: frames as the unit and one repetition.
  CHeldValue ts = game.Call("kfl_Script_scr_do_later", {Real(30), none, args, none, callback});
  ASSERT_TRUE(Exists(game, ts.Get()));

  // Stepping 29 frames and then one pins the call to the thirtieth frame, not merely to some frame
  // before it.
  ASSERT_TRUE(game.Step(29));
  EXPECT_EQ(Caption(game), "waiting");
  ASSERT_TRUE(game.Step(1));
  EXPECT_EQ(Caption(game), "fired");
  // A new caption makes a second firing visible, since that would write "fired" again. The 2 + 30
  // frames that follow cover another full period.
  game.Builtin("window_set_caption", {Text("once")});
  // The finished source is in state 3, and the parent's callback, run every two frames, destroys
  // the children it finds in that state.
  ASSERT_TRUE(game.Step(2));
  EXPECT_FALSE(Exists(game, ts.Get()));
  ASSERT_TRUE(game.Step(30));
  EXPECT_EQ(Caption(game), "once");

  game.Call("kfl_Script_scr_do_later_cleanup");
  EXPECT_FALSE(Exists(game, game.Global("__doLaterParent")));
  game.Call("kfl_Script_scr_do_later_cleanup");  // a parent already gone: nothing happens
}

TEST(TimeSourceScripts, CleanupOfAGoneSourceWarnsAndPauseTouchesOnlyRunningChildren) {
  CGameRun game(KF_GAME_DATA, {"-fixedclock"});
  ASSERT_TRUE(game.Loaded());
  // Without an argument the script looks for source -1, which does not exist, and so answers false
  // without asking for a state.
  EXPECT_EQ(game.Call("kfl_Script_scr_time_source_is_playing")->m_real, 0.0);

  RValue callback;
  Script_MakeBuiltinMethod(&callback, Function_FindBuiltin("window_set_caption"));
  // Makes a source of 100 frames and one repetition under parent 1, the one the pause scripts
  // default to. The callback is copied each time because it is used for both sources. Only 10
  // frames are stepped in this test, so it never fires.
  auto make = [&] {
    CHeldValue made = game.Builtin("array_create", {Real(1), Text("x")});
    RValue args = *made.Get();
    RValue_SetUndefined(made.Get());
    RValue cb;
    RValue_CopyConstruct(&cb, &callback);
    return game.Builtin("time_source_create", {Real(1), Real(100), Real(1), cb, args, Real(1)});
  };
  CHeldValue running = make();
  CHeldValue idle = make();
  game.Builtin("time_source_start", {Copy(running.Get())});
  EXPECT_EQ(game.Call("kfl_Script_scr_time_source_is_playing", {Copy(running.Get())})->m_real, 1.0);
  // Only children in state 1 are paused and only those in state 2 resumed, so the idle source
  // stays in state 0 through both calls.
  game.Call("kfl_Script_scr_time_source_pause");
  EXPECT_EQ(game.Builtin("time_source_get_state", {Copy(running.Get())})->m_real, 2.0);
  EXPECT_EQ(game.Builtin("time_source_get_state", {Copy(idle.Get())})->m_real, 0.0);
  EXPECT_EQ(game.Call("kfl_Script_scr_time_source_is_playing", {Copy(running.Get())})->m_real, 0.0);
  game.Call("kfl_Script_scr_time_source_unpause");
  EXPECT_EQ(game.Builtin("time_source_get_state", {Copy(running.Get())})->m_real, 1.0);
  EXPECT_EQ(game.Builtin("time_source_get_state", {Copy(idle.Get())})->m_real, 0.0);
  // No frame was stepped during the pause, so 10 of the 100 are gone: 0 * 100 - 90 = -90.
  ASSERT_TRUE(game.Step(10));
  EXPECT_EQ(game.Call("kfl_Script_scr_time_source_get_time_elapsed", {Copy(running.Get())})->m_real, -90.0);  // in its first repetition: minus what is left

  EXPECT_EQ(game.Call("kfl_Script_scr_time_source_cleanup", {Copy(running.Get())})->m_real, 1.0);
  // Only the second cleanup is captured, as the first finds the source and prints no warning.
  testing::internal::CaptureStdout();
  const double again = game.Call("kfl_Script_scr_time_source_cleanup", {Copy(running.Get())})->m_real;
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(again, 0.0);
  // The id is turned into text by the same built-in the script uses, so the two match however it
  // is written.
  const std::string id = kfl::text(kfl::Ref(game.Builtin("string", {Copy(running.Get())}).Get()));
  EXPECT_NE(out.find("WARN scr_time_source_cleanup: Given time source did not exist, not cleaned up: " + id + "\n"),
            std::string::npos)
      << out;
  RValue_Destroy(&callback);
}

}  // namespace

}  // namespace scr_call_later_test
