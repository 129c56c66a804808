#pragma once
// What both curve players share. Evaluate: the value of a channel (index or name; 0 when
// undefined) of the curve at a position. Count: the channel count: channel lookups from index 0 until one fails (an
// error, or -1 for a number that names no curve, which would otherwise never fail), at most
// 1024 of them, then the INFO line: `found` (its start, "INFO <who>: found "), n, " curve channels".
#include "game/support/kfl.h"
#include "script/ScriptException.h"  // try blocks catch it

namespace curve_channels {

inline kfl::Value Count(kfl::Frame& f, kfl::Ref curve, const kfl::Str& found) {
  constexpr double kMostChannels = 1024;
  KFL_L kfl::Value count = 0.0;
  KFL_L bool done = false;
  while (!done && kfl::lt(count, kMostChannels)) {
    KFL_L kfl::Try t;
    try {
      KFL_L kfl::Value channel = f.builtin("animcurve_get_channel"_b, curve, count);
      KFL_L if (kfl::eq(channel, -1.0)) done = true;
      else ++count;
    } catch (const ZQKFLException& ex) {
      KFL_L kfl::Value e = t.caught(ex);
      done = true;
    }
  }
  KFL_L f.builtin("show_debug_message"_b, found + f.builtin("string"_b, count) + " curve channels"_s);
  return count;
}

inline kfl::Value Evaluate(kfl::Frame& f, kfl::Ref curve, kfl::Ref channel, kfl::Ref position) {
  KFL_L kfl::Value c = kfl::is_undefined(channel) ? kfl::Value(0.0) : kfl::Value(channel);
  KFL_L return f.builtin("animcurve_channel_evaluate"_b, f.builtin("animcurve_get_channel"_b, curve, c), position);
}

}  // namespace curve_channels
