#pragma once
// Joining two texts into one string record.
#include <cstddef>

#include "runtime/values/RefString.h"

// New record with count 1 holding the first text's n1 bytes then the second's n2 (each cut at a
// NUL among them), copied once; null on allocation failure.
RefString* RefString_CreateJoined(const char* first, size_t n1, const char* second, size_t n2);
