#pragma once
// Struct and variable services for compiled code and the miscellaneous group.
#include <cstdint>

struct RValue;
class CInstance;
class ZQObjectBase;

// struct_set and variable_struct_remove with separate values.
void Variable_StructSet(CInstance* self, CInstance* other, const RValue* target, const RValue* name, const RValue* value);
void Variable_StructRemove(CInstance* self, CInstance* other, const RValue* target, const RValue* name);
bool Struct_MemberExists(ZQObjectBase* object, const char* name);
// Deep copy to depth levels; values reached twice are cloned once (cycles stay cycles).
void Struct_CloneValue(RValue* result, const RValue* value, int64_t depth);
// The struct and variable built-ins, in their place in the miscellaneous group's order.
void Builtins_Register_StructsAndVariables();
