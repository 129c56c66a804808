#include "game/support/kfl.h"

KFL_FILE(colmesh_debug_message)

// The script the forms of script_by_global_*.cpp call through its global, as the collision
// library's diagnostics are made and dropped.
// colmesh_debug_message(text)
KFL_SCRIPT(colmesh_debug_message, colmesh_debug_message) {
  kfl::Frame f(code, self, other, result);
  return f.ret();
}
