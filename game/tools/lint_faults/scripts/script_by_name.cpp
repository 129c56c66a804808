#include "game/support/kfl.h"

KFL_FILE(script_by_name)

// A compiled script called through its compiled name looked up as a built-in.
KFL_SCRIPT(scr_load_by_name, script_by_name) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f.call(kfl::builtin_value("kfl_Script_scr_load_model"_b), f["name"_v]));
}
