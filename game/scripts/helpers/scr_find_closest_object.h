#pragma once
// The search of the nearest instance in the plane, shared by the plain search and the search by
// a variable's value.
#include "game/support/kfl.h"

namespace find_closest {

// The nearest visited instance of `object` other than `excluded` (with `byVariable`, among those
// whose variable `name` equals `value`), ranked in a queue that holds noone at 100000000 first,
// so that noone answers when nothing nearer is added. The queue is destroyed before returning.
kfl::Value InPlane(kfl::FrameBase& f, kfl::Ref object, kfl::Ref x, kfl::Ref y, kfl::Ref excluded, bool byVariable,
                   kfl::Ref name, kfl::Ref value);

}  // namespace find_closest
