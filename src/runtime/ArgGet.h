#pragma once
// Argument getters of the built-in functions. `args` is the built-in's argument array and
// `i` the zero-based position. A wrong kind is reported, with the running built-in's name,
// through the runtime error reporter, and the getter then gives its fallback. Texts made
// from non-string arguments live in the per-frame arena (StringArena.h).
#include <cstdint>

#include "runtime/BuiltinName.h"
#include "runtime/values/RValue.h"

struct RefArray;
class ZQObjectBase;
class CInstance;

// The common kinds are decided inline; every other kind goes to the out-of-line getter.
double ArgGetRealOther(const RValue* args, int i);
const char* ArgGetStringOther(const RValue* args, int i);

inline double ArgGetReal(const RValue* args, int i) {
  const RValue* a = args + i;
  return RValue_GetKind(a) == VALUE_REAL ? a->m_real : ArgGetRealOther(args, i);
}
inline const char* ArgGetString(const RValue* args, int i) {
  const RValue* a = args + i;
  if (RValue_GetKind(a) == VALUE_STRING && a->m_pString && a->m_pString->m_text) return a->m_pString->m_text;
  return ArgGetStringOther(args, i);
}

float ArgGetFloat(const RValue* args, int i);
int32_t ArgGetInt32(const RValue* args, int i);
uint32_t ArgGetUint32(const RValue* args, int i);
int64_t ArgGetInt64(const RValue* args, int i);
bool ArgGetBool(const RValue* args, int i);
void* ArgGetPtr(const RValue* args, int i);
int64_t ArgGetPtrOrInt(const RValue* args, int i);
RefArray* ArgGetArray(const RValue* args, int i, bool refuseImmutable);
ZQObjectBase* ArgGetStruct(const RValue* args, int i);
// A callable argument; script indices become an unbound method value in the arena.
const RValue* ArgGetFunction(const RValue* args, int i, CInstance* self, CInstance* other);
// The index of a reference argument of type code `type`; -1 for a reference of another type.
int32_t ArgGetRef(const RValue* args, int i, uint32_t type, int32_t count, void* const* table, bool quiet);
int32_t ArgGetRefChecked(const RValue* args, int i, uint32_t type, bool (*isValid)(int32_t index), bool quiet);
void ReportNeedsInstance(CInstance* self);
