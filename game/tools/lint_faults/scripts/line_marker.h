#pragma once
// A header the game's sources include is read for the forms too.
#include "game/support/kfl.h"

// Serves: scr_is_negative.
inline RValue* line_marker_half(kfl::Frame& f, kfl::Ref v) {
  KFL_L return f.ret(v / 2.0);
}
