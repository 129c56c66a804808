// scr_time_source_get_time_elapsed of the script file "scr_time_source": the time a time source
// has counted, in its own units. The file's body binds it with the file's other scripts.
#include "game/support/kfl.h"

// scr_time_source_get_time_elapsed(time_source): completed periods less the time still left
KFL_FN(kfl_Script_scr_time_source_get_time_elapsed) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  KFL_L kfl::Value period = f.builtin("time_source_get_period"_b, a[0]);
  KFL_L kfl::Value reps = f.builtin("time_source_get_reps_completed"_b, a[0]);
  KFL_L kfl::Value counted = reps * period;
  KFL_L return f.ret(counted - f.builtin("time_source_get_time_remaining"_b, a[0]));
}
