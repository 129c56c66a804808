#pragma once
// The time scripts' test fixture: the container fixture with the built-in variables (the
// clock is read through current_time) and the time files' bodies. The two foundation scripts
// the timers call get stand-ins when their own sources are not part of the program.
#include <cmath>
#include <cstring>

#include "game/scripts/containers/ContainerHarness.h"
#include "runner/builtins/BuiltinVariables.h"
#include "script/Variables.h"

namespace time_testing {

// scr_bool_to_string(value), for true and false
inline RValue* BoolToString(CInstance*, CInstance*, RValue* result, int argc, RValue** argv) {
  RValue_Destroy(result);
  RValue_ConstructString(result, argc > 0 && kfl::truthy(kfl::Ref(argv[0])) ? "TRUE" : "FALSE");
  return result;
}
// scr_triangle_wave(amplitude, period, x)
inline RValue* TriangleWave(CInstance*, CInstance*, RValue* result, int, RValue** argv) {
  const double amplitude = kfl::real(kfl::Ref(argv[0]));
  const double half = kfl::real(kfl::Ref(argv[1])) * 0.5;
  const double m = std::fmod(kfl::real(kfl::Ref(argv[2])), half * 2);
  RValue_Destroy(result);
  RValue_SetReal(result, amplitude / half * (half - std::fabs(m - half)));
  return result;
}

class Time : public containers_testing::Containers {
 protected:
  void SetUp() override {
    if (FindBuiltinVariable("current_time") < 0) RegisterBuiltinVariables();
    StandIn("kfl_Script_scr_bool_to_string", BoolToString);
    StandIn("kfl_Script_scr_triangle_wave", TriangleWave);
    h.AddGlobalScriptEntry("kfl_GlobalScript_Timer");
    h.AddGlobalScriptEntry("kfl_GlobalScript_GameSpeedProfiler");
    Containers::SetUp();
  }

 private:
  void StandIn(const char* name, ScriptFunction function) {
    for (kfl::Code* c = kfl::Code_First(); c; c = c->next)
      if (std::strcmp(c->name(), name) == 0) return;
    h.AddScript(name, function);
  }
};

}  // namespace time_testing
