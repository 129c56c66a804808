#pragma once
// The graphics built-in groups registered once for the whole test binary.
#include "drawing/DrawBuiltins.h"

inline void RegisterGraphicsOnce() {
  static const bool done = (RegisterGraphicsFunctions(), true);
  (void)done;
}
