#pragma once
// The sync test's report of where two frame states differ: the first differing byte, the
// frames and sizes, then instance by instance every built-in field and every variable, walking
// into arrays, structs, method values and curves. Printed on the debug console; changes nothing.
// Main thread only.
#include <cstdint>

// `live` first, `replayed` second: every line prints the live value first.
void Rollback_DiffStates(const uint8_t* live, int32_t liveSize, const uint8_t* replayed, int32_t replayedSize);
