// The object "obj_item": one item for sale on the shop's counter. It shows its item type's
// picture bobbing above the counter with a shadow under it, never moves, is never collected and
// never expires; a press of the interact input buys it when the gold suffices and the inventory
// can still take one more of its type: the price leaves the gold, the item type's effect is
// applied and the item goes.
#include <limits>

#include "game/support/kfl.h"

KFL_DECLARE(kfl_Script_Shadow);
KFL_DECLARE(kfl_Script_scr_zmodel_render_queue_init);
KFL_DECLARE(kfl_Script_InteractionHandler);
KFL_DECLARE(kfl_Script_scr_float_up_and_down_alt);

// Variable definitions: the pickup's, then a life without end
KFL_EVENT(kfl_Object_obj_item_PreCreate_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f["destroy_time"_v] = std::numeric_limits<double>::infinity();
}

// The purchase: the price from the gold, the item type into the inventory, and the item goes
KFL_EVENT_ANON(obj_item, Create_0, purchase, 1) {
  kfl::Frame f(code, self, other, result);
  f.call_on(f.get(f.global("stats"_v), "gold"_v), "add"_v, f.get(f["item_id"_v], "price"_v) * -1.0);
  f.call_on(f.global("item_manager"_v), "add_inventory"_v, f.get(f["item_id"_v], "name"_v), 1.0, true);
  f.builtin("instance_destroy"_b);
  return f.ret();
}

// The gold check: gold enough for the price, and room in the inventory for one more of the type
// (ruling 36.3: at the most the inventory holds the press is refused, so no gold is taken for
// nothing)
KFL_EVENT_ANON(obj_item, Create_0, can_buy, 2) {
  kfl::Frame f(code, self, other, result);
  kfl::Value item_manager = f.global("item_manager"_v);
  return f.ret(
      kfl::ge(f.call_on(f.get(f.global("stats"_v), "gold"_v), "get"_v), f.get(f["item_id"_v], "price"_v)) &&
      kfl::lt(f.call_on(item_manager, "get_inventory"_v, f.get(f["item_id"_v], "name"_v)),
              f.get(item_manager, "inventory_item_max"_v)));
}

// Create: the pickup's, the item type's picture, a small shadow, the model of its frame in the
// render queue, the prompt of name, description and price, and "purchase" within 14
KFL_EVENT(kfl_Object_obj_item_Create_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f["sprite_index"_v] = f.get(f["item_id"_v], "sprite"_v);
  f["shadow"_v] = f.make(kfl_Script_Shadow_code, 6.0);
  f.script(kfl_Script_scr_zmodel_render_queue_init);
  f["z_float"_v] = 0.0;
  kfl::Value text = f.get(f["item_id"_v], "name"_v) + "\n"_s +
                          f.get(f["item_id"_v], "description"_v) + "\n$"_s +
                          f.builtin("string"_b, f.get(f["item_id"_v], "price"_v));
  f["interaction_handler"_v] = f.make(kfl_Script_InteractionHandler_code, 14.0);
  f.call_on(f["interaction_handler"_v], "add_interaction"_v, "purchase"_s, true, text,
            f.local_function(obj_item_Create_0_purchase), f.local_function(obj_item_Create_0_can_buy));
}

// Step, in place of the pickup's: the machine, the handler's cooldown, the bob, and the model
// at its height
KFL_EVENT(kfl_Object_obj_item_Step_0) {
  kfl::EventFrame f(code, self, other);
  f.call_on(f["states"_v], "step"_v);
  f.call_on(f["interaction_handler"_v], "step"_v);
  f["z_float"_v] = f.script(kfl_Script_scr_float_up_and_down_alt, 0.1, 4.0);
  f.call_on(f["zmodel"_v], "set"_v, f["x"_v], f["y"_v],
                  f["z"_v] + f["z_float"_v], f["xrotation"_v], f["yrotation"_v],
                  f["image_angle"_v], f["image_xscale"_v], f["image_yscale"_v],
                  f["image_zscale"_v]);
}

// Draw, in place of the pickup's: the shadow on the counter
KFL_EVENT(kfl_Object_obj_item_Draw_0) {
  kfl::EventFrame f(code, self, other);
  f.call_on(f["shadow"_v], "draw"_v, f["x"_v], f["y"_v], f["z"_v]);
}
