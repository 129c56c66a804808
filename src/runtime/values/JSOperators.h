#pragma once
// Conversions and operators with script-object semantics: objects become primitives through
// valueOf and toString. Status results: JSStatus (JSNumber.h) - 0 done, 1 failed, 2 an
// exception is unwinding (pass it on). Out values are live values, released before being
// written; they may be the same value as an operand. Main thread only.
#include <cstdint>

#include "runtime/values/JSNumber.h"

class ZQObjectBase;

// Hints of F_JS_ToPrimitive: 1 string; 0, 7 and 10 number.
enum JSHint : int {
  JS_HINT_NUMBER = 0,
  JS_HINT_STRING = 1,
};

int F_JS_ToPrimitive(RValue* out, const RValue* value, int hint);
int JS_DefaultValue(ZQObjectBase* object, RValue* out, int hint);
int JS_ToString(RValue* out, const RValue* value);
bool JS_ToBoolean(const RValue* value);
int JS_ToInt32(RValue* out, const RValue* value);
int JS_ToUint32(RValue* out, const RValue* value);
int JS_AbstractEquals(RValue* out, const RValue* left, const RValue* right);
bool JS_StrictEquals(const RValue* left, const RValue* right);
// left < right: out real 1 or 0, undefined when a NaN is involved.
int JS_RelationalCompare(RValue* out, const RValue* left, const RValue* right, bool leftFirst);
bool JS_SameValue(const RValue* a, const RValue* b);
