#pragma once
// Conversions of one script value handed to the engine (a property written, a buffer value,
// an option, a stored script reference) by the rules of a built-in's argument: the kinds
// accepted, the fallback, and a wrong kind reported as the running built-in's argument 1.
// Built-ins read their argument lists with ArgGet.h, in their binding files.
#include <cstdint>

#include "runtime/values/RValue.h"

double ValueGetRealOther(const RValue* value);
inline double ValueGetReal(const RValue* value) {
  return RValue_GetKind(value) == VALUE_REAL ? value->m_real : ValueGetRealOther(value);
}
float ValueGetFloat(const RValue* value);
int32_t ValueGetInt32(const RValue* value);
uint32_t ValueGetUint32(const RValue* value);
bool ValueGetBool(const RValue* value);
const char* ValueGetString(const RValue* value);
// The index of a reference value of type code `type`, checked against a table as ArgGetRef does.
int32_t ValueGetRef(const RValue* value, uint32_t type, int32_t count, void* const* table, bool quiet);
