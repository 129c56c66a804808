#pragma once
// Truncations with the machine's out-of-range answer: NaN and values outside the range
// give the lowest integer of the width.
#include <cstdint>

int64_t TruncToInt64(double d);
int32_t TruncToInt32(double d);
