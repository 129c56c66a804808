#include "game/support/kfl.h"

// A function registered by hand, where KFL_FN registers it.
static RValue* registered(CInstance*, CInstance*, RValue* result, int, RValue**) { return result; }
static CCompiledRegistration registration("kfl_Script_registered", registered);
