#pragma once
// The time scripts' test fixture: the container fixture with the built-in variables (the
// clock is read through current_time) and the time files' bodies.
#include "game/scripts/containers/ContainerHarness.h"
#include "runner/builtins/BuiltinVariables.h"
#include "script/Variables.h"

namespace time_testing {

class Time : public containers_testing::Containers {
 protected:
  void SetUp() override {
    if (FindBuiltinVariable("current_time") < 0) RegisterBuiltinVariables();
    h.AddGlobalScriptEntry("kfl_GlobalScript_Timer");
    h.AddGlobalScriptEntry("kfl_GlobalScript_GameSpeedProfiler");
    h.AddGlobalScriptEntry("kfl_GlobalScript_Easer");
    Containers::SetUp();
  }
};

}  // namespace time_testing
