// Game-wide built-in variables written from compiled code whose self is a struct: the runner's
// variable changes, and the struct gets no member of that name.
#include <gtest/gtest.h>

#include "game/scripts/time/GameStructsTestSupport.h"
#include "game/support/kfl.h"
#include "script/ScriptCall.h"

namespace GameVariable_test {

// t_set_lastchar(text): keyboard_lastchar = text; return keyboard_lastchar
KFL_FN(t_set_lastchar) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f.set_game_variable("keyboard_lastchar"_v, a[0]);
  return f.ret(f.game_variable("keyboard_lastchar"_v));
}

TEST(GameVariables, AStructsMethodWritesTheRunnersVariable) {
  time_testing::StructGame run(KF_GAME_DATA, {"-fixedclock"});
  ASSERT_TRUE(run.game.Loaded());
  kfl::Value holder;
  ZQObjectBase* object = RValue_CreateStruct(holder.raw());
  run.s.SetGlobal("t_holder", holder);
  kfl::Value method;
  MakeMethodValue(method.raw(), t_set_lastchar, nullptr);
  kfl::Value text = containers_testing::S("q");
  RValue* args[] = {text.raw()};
  kfl::Value out;
  auto* self = reinterpret_cast<CInstance*>(object);
  CallMethodValue(self, self, out.raw(), 1, method.raw(), args);
  EXPECT_STREQ(kfl::text(out), "q");
  EXPECT_FALSE(kfl::truthy(
      run.s.Builtin("variable_struct_exists", {holder, containers_testing::S("keyboard_lastchar")})));
}

}  // namespace GameVariable_test
