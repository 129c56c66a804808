#pragma once
// The force of a spring, shared by the spring between two instances and the spring to a point.
#include "game/support/kfl.h"

namespace spring {

// Whether a spring of `rest` length acts over the offset (dx, dy): not when the ends coincide
// or lie at rest (within the comparison epsilon, on the squared lengths), nor when the flag
// for a compressed (push) or stretched (pull) spring is false. When it acts, the offset is
// scaled in place to the change: stiffness × (length − rest) / length.
bool Scale(kfl::FrameBase& f, kfl::Value& dx, kfl::Value& dy, kfl::Ref rest, kfl::Ref stiffness, kfl::Ref push,
           kfl::Ref pull);

// A flag argument: the argument when at least `position` + 1 were passed, else true; one passed
// as undefined stays undefined (false).
inline kfl::Value Flag(const kfl::Args& a, int position) {
  return a.count() > position ? kfl::Value(a[position]) : kfl::Value(true);
}

}  // namespace spring
