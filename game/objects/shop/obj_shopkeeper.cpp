// The object "obj_shopkeeper": keeps the shop by the day clock, which it reads every 120 frames.
// By day it slides 81 along y from its place of rest to its seat at the counter and lays out up
// to three items of different types; by night the unsold items vanish and it slides back and
// hides. A check of the other kind half-way turns it back.
#include "game/generated/asset_ids.h"
#include "game/scripts/foundation/enums.h"
#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_ZModelSprite);
KFL_DECLARE(kfl_Script_scr_approach);
KFL_DECLARE(kfl_Script_scr_create_item);

// "opened", enter: seated, and the stock laid out in a row on the counter, one place each
KFL_EVENT_ANON(obj_shopkeeper, Create_0, stock, 1) {
  kfl::Frame f(code, self, other, result);
  f["sprite_index"_v] = kfl::asset::spr_shopkeeper_seated;
  kfl::Value items = f.call_on(f.global("item_manager"_v), "get_random_items"_v, f["max_items_num"_v], false);
  kfl::Value n = f.builtin("array_length"_b, items);
  kfl::Value w = f.builtin("sprite_get_width"_b, kfl::asset::spr_item_anchor);
  kfl::Value h = w * 0.5;
  kfl::Value gap = f.builtin("ceil"_b, h + 1.0);
  kfl::Value item_y = f["y"_v] + 20.0;
  kfl::Value item_z = f["z"_v];
  kfl::Value first_x =
      f["x"_v] -
      (f["max_items_num"_v] * h + (f["max_items_num"_v] - 1.0) * gap) * 0.5;
  for (kfl::Value i = 0.0; kfl::lt(i, n); ++i) {
    kfl::Value item_x = first_x + i * (w + gap);
    kfl::Value item = f.script(kfl_Script_scr_create_item, item_x, item_y, item_z, kfl::at(items, kfl::to_int(i)));
    f.builtin("array_push"_b, f["items_array"_v], item);
  }
  return f.ret();
}

// "closing", enter: turned away, and every unsold item of the stock goes
KFL_EVENT_ANON(obj_shopkeeper, Create_0, clear, 2) {
  kfl::Frame f(code, self, other, result);
  f["sprite_index"_v] = kfl::asset::spr_shopkeeper_away;
  for (kfl::Value i = 0.0; kfl::lt(i, f.builtin("array_length"_b, f["items_array"_v])); ++i) {
    kfl::Value entry = f.get_elem(self, "items_array"_v, kfl::to_int(i));
    if (kfl::truthy(f.builtin("instance_exists"_b, entry))) f.builtin("instance_destroy"_b, entry);
  }
  f["items_array"_v] = f.array();
  return f.ret();
}

// "closing", step: back towards the place of rest, closed on arrival
KFL_EVENT_ANON(obj_shopkeeper, Create_0, walk_back, 3) {
  kfl::Frame f(code, self, other, result);
  f["y"_v] = f.script(kfl_Script_scr_approach, f["y"_v], f["ystart"_v],
                               f["move_speed"_v]);
  if (kfl::le(f["y"_v], f.builtin("ceil"_b, f["ystart"_v]))) {
    f.call_on(f["states"_v], "set_state"_v, "closed"_s);
  }
  return f.ret();
}

// "closing", leave: hidden, its model out of the render queue (which draws every queued model,
// whatever the instance's visible flag says)
KFL_EVENT_ANON(obj_shopkeeper, Create_0, hide, 4) {
  kfl::Frame f(code, self, other, result);
  f["visible"_v] = false;
  // ruling 36.4: a hidden shopkeeper's model is not drawn
  f.call_on(f.global("renderer"_v), "model_remove"_v, f["zmodel"_v]);
  return f.ret();
}

// "opening", enter: shown, its model queued again, on its way
KFL_EVENT_ANON(obj_shopkeeper, Create_0, show, 5) {
  kfl::Frame f(code, self, other, result);
  f["visible"_v] = true;
  // ruling 36.4: shown again, its model is queued again
  f.call_on(f.global("renderer"_v), "model_add"_v, f["zmodel"_v]);
  f["sprite_index"_v] = kfl::asset::spr_shopkeeper_walk;
  return f.ret();
}

// "opening", step: towards the seat, open on arrival
KFL_EVENT_ANON(obj_shopkeeper, Create_0, walk_to_seat, 6) {
  kfl::Frame f(code, self, other, result);
  f["y"_v] = f.script(kfl_Script_scr_approach, f["y"_v], f["sitting_y_position"_v],
                               f["move_speed"_v]);
  if (kfl::ge(f["y"_v], f.builtin("floor"_b, f["sitting_y_position"_v]))) {
    f.call_on(f["states"_v], "set_state"_v, "opened"_s);
  }
  return f.ret();
}

// Create: the static actor's, the shop's numbers and seat, the model of its frame (queued only
// while the shop opens or is open: it starts closed, out of the picture), the four states, closed,
// and the first clock check 120 frames ahead
KFL_EVENT(kfl_Object_obj_shopkeeper_Create_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f["max_items_num"_v] = 3.0;
  f["items_array"_v] = f.array();
  f["move_speed"_v] = 1.5;
  f["sitting_y_position"_v] = f["ystart"_v] + 81.0;
  f["zmodel"_v] = f.make(kfl_Script_ZModelSprite_code, f["sprite_index"_v], f["image_index"_v]);
  f.call_on(f["states"_v], "add_state"_v, "opened"_s, f.local_function(obj_shopkeeper_Create_0_stock));
  f.call_on(f["states"_v], "add_state"_v, "closing"_s, f.local_function(obj_shopkeeper_Create_0_clear),
            f.local_function(obj_shopkeeper_Create_0_walk_back), f.local_function(obj_shopkeeper_Create_0_hide));
  f.call_on(f["states"_v], "add_state"_v, "opening"_s, f.local_function(obj_shopkeeper_Create_0_show),
            f.local_function(obj_shopkeeper_Create_0_walk_to_seat));
  f.call_on(f["states"_v], "add_state"_v, "closed"_s);
  f.call_on(f["states"_v], "set_state"_v, "closed"_s);
  f.set_elem(self, "alarm"_v, 0, 120.0);
}

// Alarm 0: the clock check; day opens a closed or closing shop, night closes an open or opening
// one, and the next check comes 120 frames on
KFL_EVENT(kfl_Object_obj_shopkeeper_Alarm_0) {
  kfl::EventFrame f(code, self, other);
  kfl::Value phase = f.call_on(f.global("clock"_v), "get_phase"_v);
  kfl::Value state = f.get(f["states"_v], "state_name"_v);
  if ((kfl::eq(phase, kfl::enums::TimePhase::SUNRISE) || kfl::eq(phase, kfl::enums::TimePhase::DAY)) && (kfl::eq(state, "closed"_s) || kfl::eq(state, "closing"_s))) {
    f.call_on(f["states"_v], "set_state"_v, "opening"_s);
  } else if ((kfl::eq(phase, kfl::enums::TimePhase::SUNSET) || kfl::eq(phase, kfl::enums::TimePhase::NIGHT)) && (kfl::eq(state, "opened"_s) || kfl::eq(state, "opening"_s))) {
    f.call_on(f["states"_v], "set_state"_v, "closing"_s);
  }
  f.set_elem(self, "alarm"_v, 0, 120.0);
}

// Step: the static actor's (the state's walk, the model at the new y), then the model shows the
// current sprite and frame
KFL_EVENT(kfl_Object_obj_shopkeeper_Step_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f.call_on(f["zmodel"_v], "set_sprite"_v, f["sprite_index"_v], f["image_index"_v]);
}
