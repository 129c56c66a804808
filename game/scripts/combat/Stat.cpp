// The script file "Stat": the game's bounded number. For now only what the day clock counts its
// days with: the value kept within minimum and maximum by every set.
#include <limits>

#include "game/support/kfl.h"

KFL_FILE(Stat)

// get()
KFL_METHOD(Stat, Stat, get, 1290) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f.get(self, "value"_v));
}

// do_clamp(): a minimum above the maximum gives the maximum
KFL_METHOD(Stat, Stat, do_clamp, 1528) {
  kfl::Frame f(code, self, other, result);
  f.set(self, "value"_v,
        f.builtin("clamp"_b, f.get(self, "value"_v), f.get(self, "minimum"_v), f.get(self, "maximum"_v)));
  return f.ret();
}

// set(value)
KFL_METHOD(Stat, Stat, set, 1632) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f.set(self, "value"_v, a[0]);
  f.call_on(self, "do_clamp"_v);
  return f.ret();
}

// Stat(value = 0, maximum = value, minimum = 0, absolute_maximum = infinity)
KFL_CONSTRUCTOR(Stat, Stat) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 4);
  KFL_L a.default_to(0, 0.0);
  KFL_L a.default_to(1, a[0]);
  KFL_L a.default_to(2, 0.0);
  KFL_L a.default_to(3, [&] { return std::numeric_limits<double>::infinity(); });
  f.set_prototype_to_statics();
  KFL_L f.bind_methods();
  f.set(self, "value"_v, a[0]);
  f.set(self, "maximum"_v, a[1]);
  f.set(self, "minimum"_v, a[2]);
  f.set(self, "absolute_maximum"_v, a[3]);
  f.call_on(self, "do_clamp"_v);
  f.set(self, "start_value"_v, f.get(self, "value"_v));
  return f.ret();
}
