/*
 * Defines one file-local function that returns the constant 1.
 */
#include "game/support/kfl.h"

namespace {
int helper() { return 1; }
}  // namespace
