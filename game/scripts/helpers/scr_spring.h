#pragma once
// The flags of the spring between two instances and the spring to a point.
#include "game/support/kfl.h"

namespace spring {

// A flag argument: the argument when at least `position` + 1 were passed, else true; one passed
// as undefined stays undefined (false).
inline kfl::Value Flag(const kfl::Args& a, int position) {
  return a.count() > position ? kfl::Value(a[position]) : kfl::Value(true);
}

}  // namespace spring
