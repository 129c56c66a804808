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

// scr_is_between(value, bound1, bound2), both bounds included
inline RValue* IsBetween(CInstance*, CInstance*, RValue* result, int, RValue** argv) {
  const double v = kfl::real(kfl::Ref(argv[0])), a = kfl::real(kfl::Ref(argv[1])), b = kfl::real(kfl::Ref(argv[2]));
  RValue_Destroy(result);
  result->m_real = std::fmin(a, b) <= v && v <= std::fmax(a, b) ? 1.0 : 0.0;
  result->m_flags = 0;
  result->m_kind = VALUE_BOOL;
  return result;
}
// scr_wrap_num(value, low, high)
inline RValue* WrapNum(CInstance*, CInstance*, RValue* result, int, RValue** argv) {
  const double v = kfl::real(kfl::Ref(argv[0])), low = kfl::real(kfl::Ref(argv[1])), high = kfl::real(kfl::Ref(argv[2]));
  const double m = std::fmod(v - low, high - low);
  RValue_Destroy(result);
  RValue_SetReal(result, m < 0 ? m + high : m + low);
  return result;
}
// scr_ease_sin(start, end, speed, offset): the swing's start, where the tests read it
inline RValue* EaseSin(CInstance*, CInstance*, RValue* result, int, RValue** argv) {
  RValue_Destroy(result);
  RValue_SetReal(result, kfl::real(kfl::Ref(argv[0])));
  return result;
}

class Time : public containers_testing::Containers {
 protected:
  void SetUp() override {
    if (FindBuiltinVariable("current_time") < 0) RegisterBuiltinVariables();
    StandIn("kfl_Script_scr_bool_to_string", BoolToString);
    StandIn("kfl_Script_scr_triangle_wave", TriangleWave);
    StandIn("kfl_Script_scr_is_between", IsBetween);
    StandIn("kfl_Script_scr_wrap_num", WrapNum);
    StandIn("kfl_Script_scr_ease_sin", EaseSin);
    h.AddGlobalScriptEntry("kfl_GlobalScript_Timer");
    h.AddGlobalScriptEntry("kfl_GlobalScript_GameSpeedProfiler");
    h.AddGlobalScriptEntry("kfl_GlobalScript_Easer");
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
