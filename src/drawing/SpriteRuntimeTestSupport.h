#pragma once
// Registers the run-time sprite built-ins once per test binary.
#include "drawing/SpriteBuiltins.h"

inline void RegisterSpriteRuntimeOnce() {
  static const bool registered = [] {
    Builtins_Register_SpriteRuntime();
    return true;
  }();
  (void)registered;
}
