#pragma once
// Array services outside the built-in table: the element access that compiled code calls
// directly, and resizing a script array in place. Main thread only.
#include <cstdint>

struct RValue;
struct RefArray;

// result = array[index] (result live, released first); a value that is not an array gives
// undefined without a message. The array may be a pointer to the variable holding it.
RValue* Array_GetDirect(RValue* result, RValue* arrayValue, int32_t index, bool forWrite);
// array[index] = value, growing the array; reports as array_set does.
void Array_SetDirect(RValue* arrayValue, int32_t index, const RValue* value);

// Count becomes max(length, 0): removed elements are released, new ones read as real 0.
void Array_SetLength(RefArray* array, int32_t length);
