#pragma once
// Method-value services of the type built-ins for other modules.
#include <cstdint>

class ZQObjectBase;

// The built-in table index or 100000 + script index a method value calls; -1 for none.
int32_t Method_GetFunctionIndex(ZQObjectBase* method);
// Game end: the cached unbound method values stop being roots.
void MethodCache_Forget();
