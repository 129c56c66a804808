// The script file "Clock": the day cycle and its dial on the GUI. Everything follows from the
// seconds of play counted by step: ten seconds an hour, 24 hours a day (the day factor is the
// literal 0.00416666666, a hair below 1/240, so a day count turns 0.384 µs after 240 s).
#include "game/scripts/gui/GUIElementArgs.h"
#include "game/scripts/foundation/enums.h"
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_GUIElementSprite);
KFL_DECLARE(kfl_Script_Stat);
KFL_DECLARE(kfl_Script_scr_sprite_get_aligned_position);

KFL_FILE(Clock)

// get_clock_radius()
KFL_METHOD(Clock, Clock, get_clock_radius, 1) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f["clock_radius"_v]);
}

// get_days()
KFL_METHOD(Clock, Clock, get_days, 2) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f.call_on(f["days"_v], "get"_v));
}

// get_time(): the whole hour of the day, 0 to 23
KFL_METHOD(Clock, Clock, get_time, 3) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f.builtin("floor"_b, f["elapsed_time"_v] * 0.1) % 24.0);
}

// get_time_norm(): the part of the day gone, 0 to below 1
KFL_METHOD(Clock, Clock, get_time_norm, 4) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f["elapsed_time"_v] * 0.00416666666 % 1.0);
}

// The hour argument of the phase queries: the current hour when left out.
// Serves: Clock.get_phase, Clock.get_time_to_sunrise.
static kfl::Value Clock_hour(kfl::Frame& f, CInstance* self, kfl::Ref argument) {
  if (kfl::eq(argument, kfl::undefined())) return f.call_on(self, "get_time"_v);
  return kfl::Value(argument);
}

// get_phase(hour = get_time()): sunrise (11) only after hour 11 up to 12, day (12) up to 23,
// night (0) otherwise; sunset (23) is never answered
KFL_METHOD(Clock, Clock, get_phase, 5) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value t = Clock_hour(f, self, a[0]);
  if (kfl::gt(t, 11.0) && kfl::le(t, 12.0)) return f.ret(kfl::int64(kfl::enums::TimePhase::SUNRISE));
  if (kfl::gt(t, 12.0) && kfl::le(t, 23.0)) return f.ret(kfl::int64(kfl::enums::TimePhase::DAY));
  return f.ret(kfl::int64(kfl::enums::TimePhase::NIGHT));
}

// get_time_to_sunrise(hour = get_time()): whole hours, counted to hour 11
KFL_METHOD(Clock, Clock, get_time_to_sunrise, 6) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Value t = Clock_hour(f, self, a[0]);
  kfl::Value hours = kfl::lt(t, 11.0) ? 11.0 - t : 24.0 - f.builtin("abs"_b, 11.0 - t);
  return f.ret(f.builtin("round"_b, hours));
}

// get_level_runtime(): seconds of play
KFL_METHOD(Clock, Clock, get_level_runtime, 7) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f["elapsed_time"_v]);
}

// A field of the run time: two digits at least.
// Serves: Clock.get_level_runtime_string.
static kfl::Value Clock_field(kfl::Frame& f, kfl::Ref n) {
  if (kfl::lt(n, 10.0)) return "0"_s + f.builtin("string"_b, n);
  return f.builtin("string"_b, n);
}

// get_level_runtime_string(): "hh:mm:ss", the hours growing past two digits
KFL_METHOD(Clock, Clock, get_level_runtime_string, 8) {
  kfl::Frame f(code, self, other, result);
  kfl::Value elapsed = f["elapsed_time"_v];
  kfl::Value seconds = f.builtin("floor"_b, elapsed % 60.0);
  // int64(elapsed) div 60, and that div 60: whole division
  const int64_t whole = f.builtin("int64"_b, elapsed).raw()->m_i64;
  kfl::Value total_minutes = f.builtin("floor"_b, kfl::int64(whole / 60));
  kfl::Value hours = f.builtin("floor"_b, kfl::int64(whole / 60 / 60));
  kfl::Value minutes = total_minutes % 60.0;
  return f.ret(Clock_field(f, hours) + ":"_s + Clock_field(f, minutes) + ":"_s + Clock_field(f, seconds));
}

// get_phase_name(phase = get_phase())
KFL_METHOD(Clock, Clock, get_phase_name, 9) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 1);
  a.default_to(0, [&] { return f.call_on(self, "get_phase"_v); });
  if (kfl::eq(a[0], kfl::enums::TimePhase::NIGHT)) return f.ret("night"_s);
  if (kfl::eq(a[0], kfl::enums::TimePhase::SUNRISE)) return f.ret("sunrise"_s);
  if (kfl::eq(a[0], kfl::enums::TimePhase::DAY)) return f.ret("day"_s);
  if (kfl::eq(a[0], kfl::enums::TimePhase::SUNSET)) return f.ret("sunset"_s);
  kfl::throw_value("ERROR Clock.get_phase_name: Unknown time phase provided: "_s +
                         f.builtin("string"_b, a[0]));
}

// step(): the frame's time; the dial does not animate
KFL_METHOD(Clock, Clock, step, 10) {
  kfl::Frame f(code, self, other, result);
  f["elapsed_time"_v] += f.game_variable("delta_time"_v) * 0.000001;
  f.call_on(f["days"_v], "set"_v,
            f.builtin("floor"_b, f["elapsed_time"_v] * 0.00416666666));
  return f.ret();
}

// draw_gui_element(x, y, xscale, yscale, angle, colour, alpha, hspacing, vspacing, halign,
// valign): the dial aligned on (x, y), the hand over it turning once a day against the angle
KFL_METHOD(Clock, Clock, draw_gui_element, 11) {
  kfl::Frame f(code, self, other, result);
  gui_element::DrawArgs draw(f, argc, argv);
  kfl::ArgFrame& a = draw.a;
  kfl::Value& x_ = a[0];
  kfl::Value& y_ = a[1];
  kfl::Value& xscale = a[2];
  kfl::Value& yscale = a[3];
  kfl::Value& angle_ = a[4];
  kfl::Value& colour = a[5];
  kfl::Value& alpha = a[6];
  kfl::Value& halign = a[9];
  kfl::Value& valign = a[10];
  kfl::Value dial = f["sprite"_v];
  kfl::Value at = f.script(kfl_Script_scr_sprite_get_aligned_position, dial, x_, y_, xscale, yscale, halign, valign);
  kfl::Value x = kfl::at(at, 0);
  kfl::Value y = kfl::at(at, 1);
  f.builtin("draw_sprite_ext"_b, dial, 0.0, x, y, xscale, yscale, angle_, colour, alpha);
  kfl::Value r = f["clock_radius"_v] * xscale;
  kfl::Value angle = 360.0 * (1.0 - f.call_on(self, "get_time_norm"_v)) + angle_;
  f.builtin("draw_sprite_ext"_b, f["clock_hand_sprite"_v], 0.0, x + r, y + r, xscale, yscale, angle, colour,
                  alpha);
  return f.ret();
}

// get_debug_text(): the hour read once
KFL_METHOD_COLD(Clock, Clock, get_debug_text, 12) {
  kfl::Frame f(code, self, other, result);
  kfl::Value t = f.call_on(self, "get_time"_v);
  kfl::Value phase = f.call_on(self, "get_phase"_v, t);
  kfl::Value text = ""_s;
  text += "\nTime phase: "_s + f.builtin("string"_b, f.call_on(self, "get_phase_name"_v, phase));
  text += "\nIn game time: "_s + f.builtin("string"_b, t);
  text += "\nLevel runtime: "_s + f.builtin("string"_b, f.call_on(self, "get_level_runtime_string"_v));
  text += "\nTime to sunrise: "_s + f.builtin("string"_b, f.call_on(self, "get_time_to_sunrise"_v, t));
  text += "\nDays passed: "_s + f.builtin("string"_b, f.call_on(self, "get_days"_v));
  text += "\nNormalized time: "_s + f.builtin("string"_b, f.call_on(self, "get_time_norm"_v));
  return f.ret(text);
}

// Clock(dial_sprite, hand_sprite) : GUIElementSprite(dial_sprite)
KFL_CONSTRUCTOR(Clock, Clock) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f.script(kfl_Script_GUIElementSprite, a[0], kfl::undefined());
  f.inherit();
  f.bind_methods();
  f["clock_hand_sprite"_v] = a[1];
  f["clock_radius"_v] = f["width"_v] * 0.5;
  f["elapsed_time"_v] = 0.0;
  f["days"_v] = f.make(kfl_Script_Stat_code, 0.0, 9999.0);
  return f.ret();
}
