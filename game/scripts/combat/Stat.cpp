// The script file "Stat": the game's bounded number. For now only what the day clock counts its
// days with: the value kept within minimum and maximum by every set.
#include <limits>

#include "game/support/kfl.h"

// get()
KFL_FN(kfl_Script_anon_Stat_kfl_GlobalScript_Stat_1290_Stat_kfl_GlobalScript_Stat) {
  kfl::Frame f(code, self, other, result);
  KFL_L return f.ret(f.get(self, "value"_v));
}

// do_clamp(): a minimum above the maximum gives the maximum
KFL_FN(kfl_Script_anon_Stat_kfl_GlobalScript_Stat_1528_Stat_kfl_GlobalScript_Stat) {
  kfl::Frame f(code, self, other, result);
  KFL_L f.set(self, "value"_v,
              f.builtin("clamp"_b, f.get(self, "value"_v), f.get(self, "minimum"_v), f.get(self, "maximum"_v)));
  return f.ret();
}

// set(value)
KFL_FN(kfl_Script_anon_Stat_kfl_GlobalScript_Stat_1632_Stat_kfl_GlobalScript_Stat) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L f.set(self, "value"_v, a[0]);
  KFL_L f.call_on(self, "do_clamp"_v);
  return f.ret();
}

// Stat(value = 0, maximum = value, minimum = 0, absolute_maximum = infinity)
KFL_CTOR(kfl_Script_Stat) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 4);
  static const kfl::Method methods[] = {
      {"get"_v, kfl_Script_anon_Stat_kfl_GlobalScript_Stat_1290_Stat_kfl_GlobalScript_Stat},
      {"do_clamp"_v, kfl_Script_anon_Stat_kfl_GlobalScript_Stat_1528_Stat_kfl_GlobalScript_Stat},
      {"set"_v, kfl_Script_anon_Stat_kfl_GlobalScript_Stat_1632_Stat_kfl_GlobalScript_Stat},
  };
  KFL_L if (kfl::eq(a[0], kfl::undefined())) a[0] = 0.0;
  KFL_L if (kfl::eq(a[1], kfl::undefined())) a[1] = a[0];
  KFL_L if (kfl::eq(a[2], kfl::undefined())) a[2] = 0.0;
  KFL_L if (kfl::eq(a[3], kfl::undefined())) a[3] = std::numeric_limits<double>::infinity();
  f.set_prototype_to_statics();
  KFL_L f.bind_methods(methods);
  KFL_L f.set(self, "value"_v, a[0]);
  KFL_L f.set(self, "maximum"_v, a[1]);
  KFL_L f.set(self, "minimum"_v, a[2]);
  KFL_L f.set(self, "absolute_maximum"_v, a[3]);
  KFL_L f.call_on(self, "do_clamp"_v);
  KFL_L f.set(self, "start_value"_v, f.get(self, "value"_v));
  return f.ret();
}

KFL_BODY(kfl_GlobalScript_Stat) {
  kfl::BodyFrame f(code, self, other, result);
  KFL_L f.bind_global("Stat"_v, kfl_Script_Stat, kfl::BodyFrame::Unbound);
  return f.ret();
}
