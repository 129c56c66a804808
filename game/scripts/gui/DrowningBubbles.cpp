// The script file "DrowningBubbles": the breath left under water, one bubble per point of a stat.
// States: 0 POPPING (a bubble pops each pop period; with none left each period hurts), 1 REGEN
// (a bubble comes back each regeneration period), 2 DONE (idle, not drawn).
#include "game/scripts/foundation/enums.h"
#include "game/scripts/gui/GUIElementArgs.h"
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_GUIElementStat);

KFL_FILE(DrowningBubbles)

// set_state(new_state): false for the current state; an unknown one throws, the state kept
KFL_METHOD(DrowningBubbles, DrowningBubbles, set_state, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  if (kfl::eq(f["state"_v], a[0])) return f.ret(false);
  f["animation_frame"_v] = 0.0;
  if (kfl::eq(a[0], kfl::enums::BubbleState::POPPING) || kfl::eq(a[0], kfl::enums::BubbleState::REGEN)) {
    f["frames_since_pop"_v] = 0.0;
    f["frames_since_regen"_v] = 0.0;
  } else if (kfl::eq(a[0], kfl::enums::BubbleState::DONE)) {
  } else {
    kfl::throw_value("ERROR DrowningBubbles.set_state: unknown state: "_s + f.builtin("string"_b, a[0]));
  }
  f["state"_v] = a[0];
  return f.ret(true);
}

// start_regen()
KFL_METHOD(DrowningBubbles, DrowningBubbles, start_regen, 2) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f.call_on(self, "set_state"_v, kfl::int64(kfl::enums::BubbleState::REGEN)));
}

// step(): the children are not stepped; the rightmost bubble's frame follows the pop count and
// holds on the last frame
KFL_METHOD(DrowningBubbles, DrowningBubbles, step, 3) {
  kfl::Frame f(code, self, other, result);
  kfl::Value state = f["state"_v];
  if (kfl::eq(state, kfl::enums::BubbleState::POPPING)) {
    f["frames_since_pop"_v] += 1.0;
    if (kfl::ge(f["frames_since_pop"_v], f["bubble_pop_period"_v])) {
      f["frames_since_pop"_v] = 0.0;
      // ruling 25.1: every pop sounds, before the damage test (the HUD's callback plays the pop).
      if (!kfl::eq(f["func_pop"_v], kfl::undefined())) f.call(f["func_pop"_v]);
      if (kfl::truthy(f.call_on(f["stat"_v], "is_min"_v))) {
        f.call(f["func_take_damage"_v]);
      } else {
        f.call_on(f["stat"_v], "subtract"_v);
        if (kfl::truthy(f.call_on(f["stat"_v], "is_min"_v))) f.call(f["func_take_damage"_v]);
      }
    }
    kfl::Value bubble = f["sprite_elem"_v];
    f.set(bubble, "animation_frame"_v,
                f.builtin("min"_b, f["frames_since_pop"_v] * f.get(bubble, "animation_speed"_v),
                          f.builtin("floor"_b, f.get(bubble, "animation_num_frames"_v) - 1.0)));
  } else if (kfl::eq(state, kfl::enums::BubbleState::REGEN)) {
    f["frames_since_regen"_v] += 1.0;
    if (kfl::ge(f["frames_since_regen"_v], f["bubble_regen_period"_v])) {
      if (!kfl::truthy(f.call_on(f["stat"_v], "is_max"_v))) {
        f["frames_since_regen"_v] = 0.0;
        f.call_on(f["stat"_v], "add"_v, 1.0);
      } else {
        f.call_on(self, "set_state"_v, kfl::int64(kfl::enums::BubbleState::DONE));
        if (!kfl::eq(f["func_regen_done"_v], kfl::undefined())) f.call(f["func_regen_done"_v]);
      }
    }
  } else if (kfl::eq(state, kfl::enums::BubbleState::DONE)) {
  } else {
    kfl::throw_value("ERROR DrowningBubbles.step: unknown state: "_s + f.builtin("string"_b, state));
  }
  return f.ret();
}

// get_debug_text()
KFL_METHOD_COLD(DrowningBubbles, DrowningBubbles, get_debug_text, 4) {
  kfl::Frame f(code, self, other, result);
  kfl::Value text = "\nNum bubbles: "_s + f.builtin("string"_b, f.call_on(f["stat"_v], "get"_v));
  text += "\nBubble state: "_s;
  kfl::Value state = f["state"_v];
  if (kfl::eq(state, kfl::enums::BubbleState::POPPING)) text += "popping"_s;
  else if (kfl::eq(state, kfl::enums::BubbleState::REGEN)) text += "regen"_s;
  else if (kfl::eq(state, kfl::enums::BubbleState::DONE)) text += "done"_s;
  return f.ret(text);
}

// draw_gui_element(x, y, xscale, yscale, rot, colour, alpha, space_h, space_v): edge to edge from
// (x, y), each at the sprite's origin; only the rightmost animates. A count cut to a whole
// number, none for an endless one (which could never be drawn).
// a C++ count: the bubbles drawn are the whole part of n
KFL_METHOD(DrowningBubbles, DrowningBubbles, draw_gui_element, 5) {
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
  if (kfl::eq(f["state"_v], kfl::enums::BubbleState::DONE)) return f.ret();
  kfl::Value n = f.call_on(f["stat"_v], "get"_v);
  kfl::Value sprite = f.call_on(self, "get_sprite"_v);
  kfl::Value frame = f.get(f["sprite_elem"_v], "animation_frame"_v);
  kfl::Value spacing = xscale * f.builtin("sprite_get_width"_b, sprite);
  if (kfl::truthy(f.builtin("is_infinity"_b, n))) return f.ret();
  const int32_t count = kfl::to_int(n);
  for (int32_t i = 0; i < count; ++i) {
    f.builtin("draw_sprite_ext"_b, sprite, i == count - 1 ? frame : kfl::Value(0.0), x + double(i) * spacing, y,
                    xscale, yscale, rot, colour, alpha);
  }
  return f.ret();
}

// gui_element_event_enabled(): popping, counted afresh unless already popping
KFL_METHOD(DrowningBubbles, DrowningBubbles, gui_element_event_enabled, 6) {
  kfl::Frame f(code, self, other, result);
  f.call_on(self, "set_state"_v, kfl::int64(kfl::enums::BubbleState::POPPING));
  return f.ret();
}

// gui_element_event_disabled(): the stat back to its start, the counts cleared, done
KFL_METHOD(DrowningBubbles, DrowningBubbles, gui_element_event_disabled, 7) {
  kfl::Frame f(code, self, other, result);
  f.call_on(f["stat"_v], "reset"_v);
  f["frames_since_regen"_v] = 0.0;
  f["frames_since_pop"_v] = 0.0;
  f["state"_v] = kfl::int64(kfl::enums::BubbleState::DONE);
  return f.ret();
}

// DrowningBubbles(sprite, stat, pop_period = 90, regen_period = 15, func_take_damage, func_pop,
// func_regen_done) : GUIElementStat(sprite, stat): as wide as the full row at scale 1
KFL_CONSTRUCTOR(DrowningBubbles, DrowningBubbles) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 7);
  kfl::Value& sprite = a[0];
  kfl::Value& stat = a[1];
  kfl::Value& pop_period = a[2];
  kfl::Value& regen_period = a[3];
  kfl::Value& func_take_damage = a[4];
  kfl::Value& func_pop = a[5];
  kfl::Value& func_regen_done = a[6];
  a.default_to(2, 90.0);
  a.default_to(3, 15.0);
  f.script(kfl_Script_GUIElementStat, sprite, stat);
  f.inherit();
  f.bind_methods();
  f["func_take_damage"_v] = func_take_damage;
  f["func_pop"_v] = func_pop;
  f["func_regen_done"_v] = func_regen_done;
  f["frames_since_regen"_v] = 0.0;
  f["frames_since_pop"_v] = 0.0;
  f["state"_v] = kfl::int64(kfl::enums::BubbleState::DONE);
  f["bubble_pop_period"_v] = pop_period;
  f["bubble_regen_period"_v] = regen_period;
  f["width"_v] = f.builtin("sprite_get_width"_b, sprite) * f.call_on(stat, "get_max"_v);
  return f.ret();
}
