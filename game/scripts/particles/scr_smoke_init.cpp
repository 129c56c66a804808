// The script file "scr_smoke_init": the smoke a piece of debris streams in the "explosion"
// system, and its clean-up. The time source that would make the smoke follow its owner is made
// but not started, so the smoke streams where it was set up.
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_SpartEmitter);

KFL_FILE(scr_smoke_init)

// function() of scr_smoke_init: the smoke to the owner, 4 above it
KFL_ANON(scr_smoke_init, scr_smoke_init, move_smoke, 1) {
  kfl::Frame f(code, self, other, result);
  f.call_on(f["pe_smoke"_v], "set_position"_v, f["x"_v], f["y"_v],
                  f["z"_v] + 4.0);
  return f.ret();
}

// scr_smoke_init(): pe_smoke, a dynamic line region 4 by 4 by 2 streaming 1 or 2 a step of one
// of the two smoke types, and ts_move_smoke (frames, every 4, without end; not started)
KFL_SCRIPT(scr_smoke_init, scr_smoke_init) {
  kfl::Frame f(code, self, other, result);
  kfl::Value ps = f.call_on(f.global("spart_controller"_v), "get_system"_v, "explosion"_s);
  kfl::Value pt = f.call_on(f.global("spart_controller"_v), "get_parttype"_v,
                            f.builtin("choose"_b, "smoke_debris_grow"_s, "smoke_debris_grow_alt"_s));
  f["pe_smoke"_v] = f.make(kfl_Script_SpartEmitter_code, ps);
  f.call_on(f["pe_smoke"_v], "set_region"_v,
                  f.builtin("matrix_build"_b, f["x"_v], f["y"_v], f["z"_v] + 4.0, 0.0,
                            0.0, 0.0, 1.0, 1.0, 1.0),
                  4.0, 4.0, 2.0, 3.0, 0.0);
  f.call_on(f["pe_smoke"_v], "set_dynamic"_v, true);
  f.call_on(f["pe_smoke"_v], "stream"_v, pt, f.builtin("choose"_b, 1.0, 2.0));
  f["ts_move_smoke"_v] =
        f.builtin("time_source_create"_b, 1.0, 4.0, 1.0, f.local_function(scr_smoke_init_move_smoke), f.array(), -1.0);
  return f.ret();
}

// scr_smoke_cleanup(): each part only when the instance has it; the members stay
KFL_SCRIPT(scr_smoke_cleanup, scr_smoke_init) {
  kfl::Frame f(code, self, other, result);
  if (kfl::truthy(f.builtin("variable_instance_exists"_b, f["id"_v], "ts_move_smoke"_s)) &&
      kfl::truthy(f.builtin("time_source_exists"_b, f["ts_move_smoke"_v]))) {
    f.builtin("time_source_destroy"_b, f["ts_move_smoke"_v], true);
  }
  if (kfl::truthy(f.builtin("variable_instance_exists"_b, f["id"_v], "pe_smoke"_s))) {
    f.call_on(f["pe_smoke"_v], "retire"_v);
  }
  return f.ret();
}
