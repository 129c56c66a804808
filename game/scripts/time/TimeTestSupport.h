#pragma once
// The time scripts' test fixture: the container fixture with the built-in variables (the
// clock is read through current_time) and the time files' bodies; and the curve players'
// fixture over it, with two curves: 0, one linear channel "value" from 0 to 1, and 1, the
// channels "angle" (0 up to 1 at the middle and back) and "z" (0 to 1).
#include "animation/AnimCurve.h"
#include "animation/AnimationBuiltins.h"
#include "game/scripts/containers/ContainerTestSupport.h"
#include "runner/builtins/BuiltinVariables.h"
#include "runner/datafile/LoadRecords.h"
#include "script/Variables.h"

#include <string>
#include <vector>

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

class Curves : public Time {
 protected:
  void SetUp() override {
    Builtins_Register_AnimCurves();
    h.AddGlobalScriptEntry("kfl_GlobalScript_CurveHandler");
    h.AddGlobalScriptEntry("kfl_GlobalScript_CurveHandlerTimed");
    Time::SetUp();
    const std::vector<AnimCurvePointRecord> rise = {{0, 0, 0, 0, 0, 0}, {1, 1, 0, 0, 0, 0}};
    const std::vector<AnimCurvePointRecord> swing = {{0, 0, 0, 0, 0, 0}, {0.5, 1, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0}};
    AnimCurveRecord curves[2];
    curves[0].name = "t_rise";
    curves[0].channels = {{"value", kCurveLinear, 16, rise}};
    curves[1].name = "t_swing";
    curves[1].channels = {{"angle", kCurveLinear, 16, swing}, {"z", kCurveLinear, 16, rise}};
    ASSERT_TRUE(AnimCurve_Load(curves, 2));
  }
  // new on the constructor a global names, which must end in an error: its message.
  std::string NewError(const char* constructor, std::vector<kfl::Value> args) {
    args.insert(args.begin(), kfl::Value(kfl::Ref(h.Global()->FindSlotByName(constructor))));
    std::vector<RValue*> p;
    for (kfl::Value& v : args) p.push_back(v.raw());
    kfl::Value out;
    try {
      CallBuiltinByIndex(G(), G(), out.raw(), static_cast<int>(p.size()), Function_FindBuiltin("@@NewKFLObject@@"),
                         p.data());
    } catch (const ZQKFLException& e) {
      Exception_FinishCatch();
      return e.IsErrorStruct() ? e.MemberText("message") : Show(kfl::Value(kfl::Ref(e.Value())));
    }
    return "(no error)";
  }
  void TearDown() override {
    AnimCurveTable_FreeAll();
    AnimCurve_ForgetPrototypes();
    Time::TearDown();
  }
};

}  // namespace time_testing
