// The script file "Notifications": the HUD's message panels. A notification is a text over a
// panel composed once into a sprite, grown and shrunk by its scaler, shown for its seconds; the
// delayed one waits before it grows. The controller steps its queue, drops the finished ones
// and draws the rest as a stack growing upwards from its anchor.
#include <cmath>

#include "game/generated/asset_ids.h"
#include "game/scripts/foundation/enums.h"
#include "game/scripts/gui/GUIElementArgs.h"
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_AbstractGUIElement);
KFL_DECLARE(kfl_Script_GUIElementText);
KFL_DECLARE(kfl_Script_ArrayList);
KFL_DECLARE(kfl_Script_TimerDelta);
KFL_DECLARE(kfl_Script_Scaler);
KFL_DECLARE(kfl_Script_scr_surface_init);
KFL_DECLARE(kfl_Script_scr_draw_sprite_aligned);
KFL_DECLARE(kfl_Script_Notification);
KFL_DECLARE(kfl_Script_NotificationDelayed);

KFL_FILE(Notifications)

// ---------------------------------------------------------------- NotificationController

// add_notification(text, time = default_time, delay = 0): a delay within the comparison's
// epsilon of 0 makes a plain notification
KFL_METHOD(NotificationController, Notifications, add_notification, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 3);
  kfl::Value& text = a[0];
  kfl::Value& time = a[1];
  kfl::Value& delay = a[2];
  a.default_to(1, [&] { return f["default_time"_v]; });
  a.default_to(2, 0.0);
  kfl::Value n;
  if (kfl::gt(delay, 0.0)) {
    n = f.make(kfl_Script_NotificationDelayed_code, text, time, delay, f["bg_colour"_v]);
  } else {
    n = f.make(kfl_Script_Notification_code, text, time, f["bg_colour"_v]);
  }
  f.call_on(f["queue"_v], "add"_v, n);
  return f.ret();
}

// cleanup(): every notification from the oldest, then the queue emptied
KFL_METHOD(NotificationController, Notifications, cleanup, 2) {
  kfl::Frame f(code, self, other, result);
  for (kfl::Value i = 0.0; kfl::lt(i, f.call_on(f["queue"_v], "size"_v)); i += 1.0) {
    f.call_on(f.call_on(f["queue"_v], "get"_v, i), "cleanup"_v);
  }
  f.call_on(f["queue"_v], "clear"_v);
  return f.ret();
}

// step(): each notification present at the start stepped once; the finished ones leave in the
// same pass, the next one taking the freed index
// a C++ count: repeat (size)
KFL_METHOD(NotificationController, Notifications, step, 3) {
  kfl::Frame f(code, self, other, result);
  const int32_t n = kfl::to_int(f.call_on(f["queue"_v], "size"_v));
  kfl::Value i = 0.0;
  for (int32_t k = 0; k < n; ++k) {
    kfl::Value e = f.call_on(f["queue"_v], "get"_v, i);
    f.call_on(e, "step"_v);
    if (kfl::truthy(f.call_on(e, "is_done"_v))) {
      f.call_on(e, "cleanup"_v);
      f.call_on(f["queue"_v], "remove_at"_v, i);
    } else {
      i += 1.0;
    }
  }
  return f.ret();
}

// draw_gui_element(x, y, xscale, yscale, rot, colour, alpha, space_h, space_v, halign, valign):
// the oldest at the anchor, each later one above the one before by its text height and the gap
// a C++ count: repeat (size)
KFL_METHOD(NotificationController, Notifications, draw_gui_element, 4) {
  kfl::Frame f(code, self, other, result);
  gui_element::DrawArgs draw(f, argc, argv);
  kfl::ArgFrame& a = draw.a;
  kfl::Value& x = a[0];
  kfl::Value& y = a[1];
  kfl::Value& xscale = a[2];
  kfl::Value& yscale = a[3];
  kfl::Value& rot = a[4];
  kfl::Value& colour = a[5];
  kfl::Value& alpha = a[6];
  kfl::Value& space_h = a[7];
  kfl::Value& space_v = a[8];
  kfl::Value& halign = a[9];
  kfl::Value& valign = a[10];
  const int32_t n = kfl::to_int(f.call_on(f["queue"_v], "size"_v));
  kfl::Value i = 0.0;
  kfl::Value cy = y;
  kfl::Value g = f.builtin("max"_b, 4.0, f.builtin("round"_b, space_v * 0.25));
  for (int32_t k = 0; k < n; ++k) {
    kfl::Value e = f.call_on(f["queue"_v], "get"_v, i);
    i += 1.0;
    kfl::Value c = f["text_colour"_v];
    if (kfl::eq(c, kfl::undefined())) c = colour;
    f.call_on(e, "draw_gui_element"_v, x, cy, xscale, yscale, rot, c, alpha, space_h, space_v, halign, valign);
    cy = cy - (f.get(e, "height"_v) + g) * yscale;
  }
  return f.ret();
}

// NotificationController(default_time = 5, bg_colour = 0x151515, text_colour = c_white) : AbstractGUIElement()
KFL_CONSTRUCTOR(NotificationController, Notifications) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 3);
  kfl::Value& default_time = a[0];
  kfl::Value& bg_colour = a[1];
  kfl::Value& text_colour = a[2];
  a.default_to(0, 5.0);
  a.default_to(1, 1381653.0);
  a.default_to(2, 16777215.0);
  f.script(kfl_Script_AbstractGUIElement);
  f.inherit();
  f.bind_methods();
  f["queue"_v] = f.make(kfl_Script_ArrayList_code);
  f["default_time"_v] = default_time;
  f["bg_colour"_v] = bg_colour;
  f["text_colour"_v] = text_colour;
  return f.ret();
}

// ---------------------------------------------------------------- Notification

// is_done(): the first call after the time ran out starts the shrinking and answers false
KFL_METHOD(Notification, Notifications, is_done, 1) {
  kfl::Frame f(code, self, other, result);
  if (!kfl::truthy(f.call_on(f["timer"_v], "is_done"_v))) return f.ret(false);
  if (kfl::truthy(f.call_on(f["scaler"_v], "is_disappeared"_v))) return f.ret(true);
  f.call_on(f["scaler"_v], "disappear"_v);
  return f.ret(false);
}

// step(): the scaler, then the timer
KFL_METHOD(Notification, Notifications, step, 2) {
  kfl::Frame f(code, self, other, result);
  f.call_on(f["scaler"_v], "step"_v);
  f.call_on(f["timer"_v], "step"_v);
  return f.ret();
}

// cleanup(): the panel sprite deleted; the index stays, so a second call finds nothing
KFL_METHOD(Notification, Notifications, cleanup, 3) {
  kfl::Frame f(code, self, other, result);
  if (!kfl::eq(f["sprite"_v], kfl::undefined()) &&
            kfl::truthy(f.builtin("sprite_exists"_b, f["sprite"_v]))) {
    f.builtin("sprite_delete"_b, f["sprite"_v]);
  }
  return f.ret();
}

// set_content(content): kept, read by nothing here
KFL_METHOD(Notification, Notifications, set_content, 4) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f["content"_v] = a[0];
  return f.ret();
}

// The panel art in nine parts over w x h: its one-pixel rim and corners kept whole at any size,
// the plate stretched between them (stretched whole, the rim would grow with the width).
// Serves: Notification.draw_gui_element.
static void Notification_draw_panel(kfl::Frame& f, const kfl::Value& w, const kfl::Value& h) {
  const kfl::Value sprite = kfl::asset::spr_notification_panel;
  const kfl::Value sw = f.builtin("sprite_get_width"_b, sprite);
  const kfl::Value sh = f.builtin("sprite_get_height"_b, sprite);
  const kfl::Value from_x[3] = {0.0, 1.0, sw - 1.0}, from_w[3] = {1.0, sw - 2.0, 1.0};
  const kfl::Value from_y[3] = {0.0, 1.0, sh - 1.0}, from_h[3] = {1.0, sh - 2.0, 1.0};
  const kfl::Value to_x[3] = {0.0, 1.0, w - 1.0}, to_w[3] = {1.0, w - 2.0, 1.0};
  const kfl::Value to_y[3] = {0.0, 1.0, h - 1.0}, to_h[3] = {1.0, h - 2.0, 1.0};
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 3; ++column)
      f.builtin("draw_sprite_part_ext"_b, sprite, 0.0, from_x[column], from_y[row], from_w[column], from_h[row],
                to_x[column], to_y[row], to_w[column] / from_w[column], to_h[row] / from_h[row], 16777215.0, 1.0);
}

// How far (x, y) moves so that the panel drawn there by the alignment has its top-left corner on
// a whole pixel: a corner at a half pixel fills the pixel its first column or row falls in twice
// (a two-pixel rim), which a centred panel of an odd size on a whole pixel, or of an even size
// on a half pixel, gets. Serves: Notification.draw_gui_element.
static double Notification_snap(double at, double size, double halign) {
  const double fraction = halign == 1.0 ? 0.5 : halign == 2.0 ? 1.0 : 0.0;
  const double corner = at - size * fraction;
  return std::round(corner) - corner;
}

// draw_gui_element(x, y, xscale, yscale, rot, colour, alpha, space_h, space_v, halign, valign):
// the panel composed on the first draw only (its size from that draw's spacing), then the
// panel in the member colour and the text in the passed one, both at the scaler's size
KFL_METHOD(Notification, Notifications, draw_gui_element, 5) {
  kfl::Frame f(code, self, other, result);
  gui_element::DrawArgs draw(f, argc, argv);
  kfl::ArgFrame& a = draw.a;
  kfl::Value& x = a[0];
  kfl::Value& y = a[1];
  kfl::Value& xscale = a[2];
  kfl::Value& yscale = a[3];
  kfl::Value& rot = a[4];
  kfl::Value& colour = a[5];
  kfl::Value& alpha = a[6];
  kfl::Value& space_h = a[7];
  kfl::Value& space_v = a[8];
  kfl::Value& halign = a[9];
  kfl::Value& valign = a[10];
  kfl::Value p = 2.0 * f.builtin("max"_b, 4.0, f.builtin("ceil"_b, f.builtin("min"_b, space_h, space_v) * 0.125));
  kfl::Value w = f["width"_v] + p;
  kfl::Value h = f["height"_v] + p;
  if (!kfl::truthy(f.builtin("sprite_exists"_b, f["sprite"_v]))) {
    kfl::Value s = f.script(kfl_Script_scr_surface_init, -1.0, w, h, kfl::undefined());
    Notification_draw_panel(f, w, h);
    f["sprite"_v] = f.builtin("sprite_create_from_surface"_b, s, 0.0, 0.0, w, h, true, false, w * 0.5, h * 0.5);
    f.builtin("surface_reset_target"_b);
    f.builtin("surface_free"_b, s);
  }
  kfl::Value xs = f.get(f["scaler"_v], "xscale"_v) * xscale;
  kfl::Value ys = f.get(f["scaler"_v], "yscale"_v) * yscale;
  kfl::Value dy = (h - f.builtin("string_height"_b, f["text"_v])) * 0.5 * ys;
  kfl::Value px = x + Notification_snap(kfl::real(x), kfl::real(w * xs), kfl::real(halign));
  kfl::Value py = y + Notification_snap(kfl::real(y), kfl::real(h * ys), kfl::real(valign));
  f.script(kfl_Script_scr_draw_sprite_aligned, f["sprite"_v], px, py, 0.0, xs, ys, rot,
           f["colour"_v], alpha, halign, valign);
  f.builtin("draw_text_transformed_colour"_b, px, py + dy, f["text"_v], xs, ys, rot, colour, colour, colour,
                  colour, alpha);
  return f.ret();
}

// set_time(time): the time counted so far stays
KFL_METHOD(Notification, Notifications, set_time, 6) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f.call_on(f["timer"_v], "set_duration"_v, a[0]);
  return f.ret();
}

// appear(): the growing starts and the time counts from here
KFL_METHOD(Notification, Notifications, appear, 7) {
  kfl::Frame f(code, self, other, result);
  f.call_on(f["scaler"_v], "appear"_v);
  f.call_on(f["timer"_v], "start"_v);
  return f.ret();
}

// Notification(text, time, colour = 0x151515, appear_now = true) : GUIElementText(text, colour):
// the scaler starts disappeared
KFL_CONSTRUCTOR(Notification, Notifications) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 4);
  kfl::Value& text = a[0];
  kfl::Value& time = a[1];
  kfl::Value& colour = a[2];
  kfl::Value& appear_now = a[3];
  a.default_to(2, 1381653.0);
  a.default_to(3, true);
  f.script(kfl_Script_GUIElementText, text, colour);
  f.inherit();
  f.bind_methods();
  f["timer"_v] = f.make(kfl_Script_TimerDelta_code, time, appear_now);
  f["scaler"_v] = f.make(kfl_Script_Scaler_code, 1.0, 1.0, 0.0, 0.0);
  if (kfl::truthy(appear_now)) f.call_on(f["scaler"_v], "appear"_v);
  f["sprite"_v] = kfl::enums::noone;
  return f.ret();
}

// ---------------------------------------------------------------- NotificationDelayed

// step(): the wait first; the display time starts on the first step after it
KFL_METHOD(NotificationDelayed, Notifications, step, 1) {
  kfl::Frame f(code, self, other, result);
  if (kfl::truthy(f.call_on(f["delay_timer"_v], "is_done"_v))) {
    if (!kfl::gt(f.call_on(f["timer"_v], "get_time_elapsed"_v), 0.0)) f.call_on(self, "appear"_v);
    f.call_on(f["timer"_v], "step"_v);
  } else {
    f.call_on(f["delay_timer"_v], "step"_v);
  }
  f.call_on(f["scaler"_v], "step"_v);
  return f.ret();
}

// NotificationDelayed(text, time, delay = 1, colour = 0x151515) : Notification(text, time, colour,
// delay <= 0): the wait runs from construction
KFL_CONSTRUCTOR(NotificationDelayed, Notifications) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 4);
  kfl::Value& text = a[0];
  kfl::Value& time = a[1];
  kfl::Value& delay = a[2];
  kfl::Value& colour = a[3];
  a.default_to(2, 1.0);
  a.default_to(3, 1381653.0);
  f.script(kfl_Script_Notification, text, time, colour, !kfl::gt(delay, 0.0));
  f.inherit();
  f.bind_methods();
  f["delay_timer"_v] = f.make(kfl_Script_TimerDelta_code, delay, true);
  return f.ret();
}
