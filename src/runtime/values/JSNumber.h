#pragma once
// Number conversions of the script-object family: text to number with the script
// language's rules, and the shortest round-trip text of a double.
#include <cstddef>

struct RValue;

// Status codes of the script-object conversions.
enum JSStatus : int {
  JS_STATUS_OK = 0,
  JS_STATUS_FAILED = 1,
  JS_STATUS_UNWINDING = 2,
};

// Converts value to a real in *out (an int64 for hexadecimal text that needs 64 bits, or
// any hexadecimal text when preferInt64 is set). Kinds without a number leave *out as the
// caller preset it. Objects go through the hook below.
int JS_ToNumber(RValue* out, const RValue* value, bool preferInt64);

// Objects: installed by the script-object conversions (valueOf, instance ids). Without it a
// struct converts to NaN, as one without valueOf does.
using JSObjectToNumberHook = int (*)(RValue* out, const RValue* object, bool preferInt64);
void JS_SetObjectToNumberHook(JSObjectToNumberHook hook);

// Shortest digits that read back to the same double, laid out in plain or exponent form
// (1e+21, 1e-7, 0.000001). Writes at most kNumberTextMax bytes with the terminator and
// returns the length.
constexpr size_t kNumberTextMax = 48;
size_t NumberToText(char* buffer, double number);
