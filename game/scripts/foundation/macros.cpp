// The script file "macros": it declares macros only, which the compiled code has inlined.
#include "game/support/kfl.h"

KFL_EMPTY_BODY(kfl_GlobalScript_macros)
