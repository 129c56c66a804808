#pragma once
// The flags of the spring between two instances and the spring to a point.
#include "game/support/kfl.h"

namespace spring {

// A flag argument: the argument when it was passed, else true; one passed as undefined stays
// undefined (false).
inline kfl::Value Flag(kfl::Ref flag, bool passed) { return passed ? kfl::Value(flag) : kfl::Value(true); }

}  // namespace spring
