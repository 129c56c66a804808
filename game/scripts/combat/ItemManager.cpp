// The script file "ItemManager": the shop's catalogue of item types, the items bought in the
// current run and the modifiers that bought items raise. An Item is a plain record; each effect
// of the catalogue is a function bound to the manager that built it.
#include <limits>

#include "game/generated/asset_ids.h"
#include "game/support/kfl.h"

// Keeps the run's shop state in three structs on the manager: modifiers by stat name, item types
// by item name, and held amounts by item name. The constructor makes the three structs first and
// then fills the catalogue through add_item_type. A purchase goes through add_inventory, which
// checks and stores the amount, looks the item up and calls its function, and that function
// changes a modifier or the players. Effects run one way: removing an item lowers the amount but
// undoes nothing. The lookups hand out the catalogue's own Item structs, so a changed price shows
// wherever such an item is held.
KFL_FILE(ItemManager)

KFL_DECLARE(kfl_Script_Stat);
KFL_DECLARE(kfl_Script_ArrayList);
// Item's constructor is defined at the end of the file, so it is declared here for the manager's
// constructor, which makes the items.
KFL_DECLARE(kfl_Script_Item);

// ---------------------------------------------------------------- ItemManager

// add_item_type(item)
KFL_METHOD(ItemManager, ItemManager, add_item_type, 1) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  // The type is checked before anything is read from the argument, so the name lookup below works
  // on an Item.
  if (kfl::ne(f.builtin("instanceof"_b, a[0]), "Item"_s)) {
    kfl::throw_value("ERROR ItemManager.add_item: Invalid argument type for new item: "_s +
                           f.builtin("string"_b, a[0]));
  }
  // Names are the catalogue's keys. A second item of the same name is refused before the write, so
  // the first one stays in place with its price and function.
  if (kfl::truthy(f.builtin("struct_exists"_b, f["item_types"_v], f.get(a[0], "name"_v)))) {
    kfl::throw_value("ERROR ItemManager.add_item: Item with given name already defined: "_s +
                           f.builtin("string"_b, f.get(a[0], "name"_v)));
  }
  // The key is the item's name at this moment. Changing the name field later would not move the
  // entry.
  f.builtin("struct_set"_b, f["item_types"_v], f.get(a[0], "name"_v), a[0]);
  return f.ret();
}

// change_prices(percent)
KFL_METHOD(ItemManager, ItemManager, change_prices, 2) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  // 100 leaves prices as they are and 200 doubles them: a price of 20 becomes 40.
  kfl::Value factor = a[0] * 0.01;
  kfl::Value names = f.builtin("struct_get_names"_b, f["item_types"_v]);
  for (kfl::Value i = 0.0; kfl::lt(i, f.builtin("array_length"_b, names)); ++i) {
    kfl::Value item = f.builtin("struct_get"_b, f["item_types"_v], f.builtin("array_get"_b, names, i));
    // The rounded price replaces the old one, so calls build on each other and do not undo
    // exactly. A price of 20 at 33 percent becomes 7, and 300 percent then makes it 21.
    f.set(item, "price"_v, f.builtin("round"_b, f.get(item, "price"_v) * factor));
  }
  return f.ret();
}

// get_random_items(count = 1, allow_repeats = false): never more than the catalogue holds
KFL_METHOD(ItemManager, ItemManager, get_random_items, 3) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  a.default_to(0, 1.0);
  a.default_to(1, false);
  kfl::Value names = f.builtin("struct_get_names"_b, f["item_types"_v]);
  // The catalogue size is read once. It bounds the random index and also ends the loop below.
  kfl::Value n = f.builtin("array_length"_b, names);
  kfl::Value list = f.make(kfl_Script_ArrayList_code);
  while (true) {
    // irandom includes its upper bound, so the last index is n - 1; with ten types the draw is 0
    // to 9.
    kfl::Value item = f.builtin("variable_struct_get"_b, f["item_types"_v],
                                      f.builtin("array_get"_b, names, f.builtin("irandom"_b, n - 1.0)));
    if (kfl::truthy(a[1])) {
      f.call_on(list, "add"_v, item);
    } else {
      // Drawing a type already in the list leaves the size unchanged, so the loop draws again. The
      // number of random draws can therefore exceed the number of items returned.
      f.call_on(list, "add_unique"_v, item);
    }
    // The test comes after the draw, so a count of 0 still gives one item. The second condition is
    // what ends a request for 50 different items out of ten, and it also holds a request with
    // repeats to ten.
    if (kfl::ge(f.call_on(list, "size"_v), a[0]) || kfl::ge(f.call_on(list, "size"_v), n)) break;
  }
  return f.ret(f.call_on(list, "to_array"_v));
}

// get_random_item()
KFL_METHOD(ItemManager, ItemManager, get_random_item, 4) {
  kfl::Frame f(code, self, other, result);
  kfl::Value names = f.builtin("struct_get_names"_b, f["item_types"_v]);
  return f.ret(f.builtin("variable_struct_get"_b, f["item_types"_v],
                               f.builtin("array_get"_b, names,
                                         f.builtin("irandom"_b, f.builtin("array_length"_b, names) - 1.0))));
}

// get_item(name)
KFL_METHOD(ItemManager, ItemManager, get_item, 5) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  // A name outside the catalogue gives undefined, and add_inventory depends on that to skip the
  // effect.
  return f.ret(f.builtin("struct_get"_b, f["item_types"_v], a[0]));
}

// get_inventory(name): 0 for a type never bought
KFL_METHOD(ItemManager, ItemManager, get_inventory, 6) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  // Asking for the entry first turns a missing one into 0, so callers can calculate with the
  // result. A type whose last item was removed has no entry either and reads as 0.
  if (kfl::truthy(f.builtin("struct_exists"_b, f["inventory"_v], a[0]))) {
    return f.ret(f.builtin("struct_get"_b, f["inventory"_v], a[0]));
  }
  return f.ret(0.0);
}

// get_inventory_count(): the items held over all types
KFL_METHOD(ItemManager, ItemManager, get_inventory_count, 7) {
  kfl::Frame f(code, self, other, result);
  kfl::Value names = f.builtin("struct_get_names"_b, f["inventory"_v]);
  kfl::Value count = 0.0;
  for (kfl::Value i = 0.0; kfl::lt(i, f.builtin("array_length"_b, names)); ++i) {
    // Sums amounts, not types: 5 coconuts and 2 spyglasses give 7.
    count += f.call_on(self, "get_inventory"_v, f.builtin("array_get"_b, names, i));
  }
  return f.ret(count);
}

// add_inventory(name, amount = 1, apply = true): refused at the most one type may hold
KFL_METHOD(ItemManager, ItemManager, add_inventory, 8) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 3);
  kfl::Value& name = a[0];
  kfl::Value& amount = a[1];
  kfl::Value& apply = a[2];
  a.default_to(1, 1.0);
  a.default_to(2, true);
  kfl::Value count = f.call_on(self, "get_inventory"_v, name);
  // The limit is tested on the amount held before the purchase. With 98 held a purchase goes
  // through, with 99 it is refused and neither the amount nor the modifiers change.
  if (kfl::lt(count, f["inventory_item_max"_v])) {
    // A purchase that overshoots is cut to the limit and still succeeds: 5 held plus 200 stores
    // 99. The amount is stored before the effect runs.
    f.builtin("struct_set"_b, f["inventory"_v], name,
                    f.builtin("clamp"_b, count + amount, 0.0, f["inventory_item_max"_v]));
    if (kfl::truthy(apply)) {
      kfl::Value item = f.call_on(self, "get_item"_v, name);
      // A name outside the catalogue is counted with nothing to apply.
      if (!kfl::is_undefined(item)) f.call(f.get(item, "func"_v));
    }
    return f.ret(true);
  }
  f.builtin("show_debug_message"_b,
                  "WARN ItemManager.add_inventory: Given item is already at max allowed amount: "_s + name);
  return f.ret(false);
}

// remove_inventory(name, amount = 1): effects stay
KFL_METHOD(ItemManager, ItemManager, remove_inventory, 9) {
  kfl::Frame f(code, self, other, result);
  kfl::ArgFrame a(argc, argv, 2);
  a.default_to(1, 1.0);
  kfl::Value count = f.call_on(self, "get_inventory"_v, a[0]);
  // With nothing held the call reports false and leaves the inventory untouched.
  if (!kfl::gt(count, 0.0)) return f.ret(false);
  // Taking more than is held stops at zero: 2 held minus 5 gives 0, not -3.
  kfl::Value rest = f.builtin("clamp"_b, count - a[1], 0.0, f["inventory_item_max"_v]);
  if (kfl::gt(rest, 0.0)) {
    f.builtin("struct_set"_b, f["inventory"_v], a[0], rest);
  } else {
    // The entry is deleted instead of being kept at 0, so the inventory's names list just the
    // types still held.
    f.builtin("variable_struct_remove"_b, f["inventory"_v], a[0]);
  }
  return f.ret(true);
}

// The modifiers {luck, buried_num, roll_inc, enemy_knockback, player_anchor, cannon_range,
// damage, contact_damage, charge_speed}
KFL_CTOR_LITERAL(ItemManager, ItemManager, 1) {
  kfl::Frame f(code, self, other, result);
  // The names take the constructor's arguments by position: the first Stat becomes luck, the last
  // charge_speed. Reordering one list without the other would give a modifier another one's limit.
  f.fields(argc, argv, "luck"_v, "buried_num"_v, "roll_inc"_v, "enemy_knockback"_v, "player_anchor"_v,
                 "cannon_range"_v, "damage"_v, "contact_damage"_v, "charge_speed"_v);
  return f.ret();
}

// The empty catalogue
KFL_CTOR_LITERAL(ItemManager, ItemManager, 2) {
  kfl::Frame f(code, self, other, result);
  return f.ret();
}

// The empty inventory
KFL_CTOR_LITERAL(ItemManager, ItemManager, 3) {
  kfl::Frame f(code, self, other, result);
  return f.ret();
}

// map: buried_num + 1
KFL_ANON(ItemManager, ItemManager, map_local, 10) {
  kfl::Frame f(code, self, other, result);
  // The lookup of modifiers goes through self, which is the manager the function is bound to. The
  // value stops at 8.
  f.call_on(f.get(f["modifiers"_v], "buried_num"_v), "add"_v, 1.0);
  return f.ret();
}

// heart in a bottle: one more heart for every player, given filled
KFL_ANON(ItemManager, ItemManager, heart_local, 11) {
  kfl::Frame f(code, self, other, result);
  // The loop visits the players present at the moment of purchase. With none in the room nothing
  // is healed, yet the item is counted as bought.
  for (kfl::With w(f, kfl::asset::obj_player); w.next();) {
    // ruling 29.1: the health types' own increase_max, then a heal of the new heart
    f.call_on(f["hp"_v], "increase_max"_v, 1.0);
    f.call_on(f["hp"_v], "heal"_v, 1.0);
  }
  return f.ret();
}

// hook hand: contact_damage + 15
KFL_ANON(ItemManager, ItemManager, hook_local, 12) {
  kfl::Frame f(code, self, other, result);
  // The ceiling of 50 is not a multiple of 15, so the purchases give 15, 30, 45 and then 50.
  f.call_on(f.get(f["modifiers"_v], "contact_damage"_v), "add"_v, 15.0);
  return f.ret();
}

// anchor: player_anchor + 1
KFL_ANON(ItemManager, ItemManager, anchor_local, 13) {
  kfl::Frame f(code, self, other, result);
  // ruling 29.1: the anchor raises player_anchor by 1
  f.call_on(f.get(f["modifiers"_v], "player_anchor"_v), "add"_v, 1.0);
  return f.ret();
}

// coconut: roll_inc + 1
KFL_ANON(ItemManager, ItemManager, coconut_local, 14) {
  kfl::Frame f(code, self, other, result);
  // The ceiling is 5. Further coconuts are still accepted and counted but leave roll_inc where it
  // is.
  f.call_on(f.get(f["modifiers"_v], "roll_inc"_v), "add"_v, 1.0);
  return f.ret();
}

// rum: every player healed to full
KFL_ANON(ItemManager, ItemManager, rum_local, 15) {
  kfl::Frame f(code, self, other, result);
  for (kfl::With w(f, kfl::asset::obj_player); w.next();) {
    // Called without an amount, unlike the single heart healed above, and that makes it a full
    // heal.
    f.call_on(f["hp"_v], "heal"_v);
  }
  return f.ret();
}

// dice: luck + 8
KFL_ANON(ItemManager, ItemManager, dice_local, 16) {
  kfl::Frame f(code, self, other, result);
  // Twelve dice give 96; the thirteenth reaches the ceiling of 100 instead of 104.
  f.call_on(f.get(f["modifiers"_v], "luck"_v), "add"_v, 8.0);
  return f.ret();
}

// spyglass: cannon_range + 10
KFL_ANON(ItemManager, ItemManager, spyglass_local, 17) {
  kfl::Frame f(code, self, other, result);
  // Ten spyglasses reach the ceiling of 100.
  f.call_on(f.get(f["modifiers"_v], "cannon_range"_v), "add"_v, 10.0);
  return f.ret();
}

// ramrod: charge_speed + 10
KFL_ANON(ItemManager, ItemManager, ramrod_local, 18) {
  kfl::Frame f(code, self, other, result);
  // Eight ramrods reach the ceiling of 80.
  f.call_on(f.get(f["modifiers"_v], "charge_speed"_v), "add"_v, 10.0);
  return f.ret();
}

// jollyroger: damage + 1
KFL_ANON(ItemManager, ItemManager, jollyroger_local, 19) {
  kfl::Frame f(code, self, other, result);
  f.call_on(f.get(f["modifiers"_v], "damage"_v), "add"_v, 1.0);
  return f.ret();
}

// ItemManager()
KFL_CONSTRUCTOR(ItemManager, ItemManager) {
  kfl::Frame f(code, self, other, result);
  f.set_prototype_to_statics();
  // The limit is a static, set on the first construction and shared by all managers. The inventory
  // methods read it through self like a field.
  if (f.first_run()) f.set_static("inventory_item_max"_v, 99.0);
  // Binding has to come before the add_item_type calls below, because they look the method up by
  // name on self.
  f.bind_methods();
  const double inf = std::numeric_limits<double>::infinity();  // a C++ constant: the script's infinity
  // The Stats follow the name order of the first literal. All start at 0, and the second number is
  // the ceiling that add runs into: 100 for luck, 8 for buried_num, 5 for roll_inc.
  f["modifiers"_v] =
        f.literal(ItemManager_literal_1_code, "___struct___1"_v, f.make(kfl_Script_Stat_code, 0.0, 100.0, 0.0, inf),
                  f.make(kfl_Script_Stat_code, 0.0, 8.0, 0.0, inf), f.make(kfl_Script_Stat_code, 0.0, 5.0, 0.0, inf),
                  f.make(kfl_Script_Stat_code, 0.0, 10.0, 0.0, inf), f.make(kfl_Script_Stat_code, 0.0, 6.0, 0.0, inf),
                  f.make(kfl_Script_Stat_code, 0.0, 100.0, 0.0, inf), f.make(kfl_Script_Stat_code, 0.0, 10.0, 0.0, inf),
                  f.make(kfl_Script_Stat_code, 0.0, 50.0, 0.0, inf), f.make(kfl_Script_Stat_code, 0.0, 80.0, 0.0, inf));
  // This struct must exist before the first add_item_type call, which searches it for the name.
  f["item_types"_v] = f.literal(ItemManager_literal_2_code, "___struct___2"_v);
  f["inventory"_v] = f.literal(ItemManager_literal_3_code, "___struct___3"_v);
  // The arguments are name, description, sprite, price and effect. Registration goes through the
  // checked method, so giving two entries the same name would throw while the manager is being
  // built.
  f.call_on(self, "add_item_type"_v,
            f.make(kfl_Script_Item_code, "map"_s, "increased chance to find treasure"_s,
                   kfl::asset::spr_item_map, 20.0, f.local_function(ItemManager_map_local)));
  f.call_on(self, "add_item_type"_v,
            f.make(kfl_Script_Item_code, "heart in a bottle"_s, "+1 heart"_s,
                   kfl::asset::spr_item_heart_bottle, 40.0, f.local_function(ItemManager_heart_local)));
  f.call_on(self, "add_item_type"_v,
            f.make(kfl_Script_Item_code, "hook hand"_s, "chance to inflict contact damage"_s,
                   kfl::asset::spr_item_hook_hand, 30.0, f.local_function(ItemManager_hook_local)));
  f.call_on(self, "add_item_type"_v,
            f.make(kfl_Script_Item_code, "anchor"_s, "-5% player knockback on hit"_s,
                   kfl::asset::spr_item_anchor, 10.0, f.local_function(ItemManager_anchor_local)));
  f.call_on(self, "add_item_type"_v,
            f.make(kfl_Script_Item_code, "coconut"_s, "increase roll distance"_s,
                   kfl::asset::spr_item_coconut, 20.0, f.local_function(ItemManager_coconut_local)));
  f.call_on(self, "add_item_type"_v,
            f.make(kfl_Script_Item_code, "rum"_s, "heal all hearts"_s, kfl::asset::spr_item_rum, 15.0,
                   f.local_function(ItemManager_rum_local)));
  f.call_on(self, "add_item_type"_v,
            f.make(kfl_Script_Item_code, "dice"_s, "+8% luck"_s, kfl::asset::spr_item_dice, 35.0,
                   f.local_function(ItemManager_dice_local)));
  f.call_on(self, "add_item_type"_v,
            f.make(kfl_Script_Item_code, "spyglass"_s, "+10% cannonball range"_s,
                   kfl::asset::spr_item_spyglass, 25.0, f.local_function(ItemManager_spyglass_local)));
  f.call_on(self, "add_item_type"_v,
            f.make(kfl_Script_Item_code, "ramrod"_s, "-8% charging speed"_s,
                   kfl::asset::spr_item_ramrod, 25.0, f.local_function(ItemManager_ramrod_local)));
  f.call_on(self, "add_item_type"_v,
            f.make(kfl_Script_Item_code, "jollyroger"_s, "+1 attack damage"_s,
                   kfl::asset::spr_item_jollyroger, 60.0,
                   f.local_function(ItemManager_jollyroger_local)));
  return f.ret();
}

// ---------------------------------------------------------------- Item

// Item(name, description, sprite, price, func)
KFL_CONSTRUCTOR(Item, ItemManager) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  kfl::Ref name = a[0];
  kfl::Ref description = a[1];
  kfl::Ref sprite = a[2];
  kfl::Ref price = a[3];
  kfl::Ref func = a[4];
  f.set_prototype_to_statics();
  f["name"_v] = name;
  f["description"_v] = description;
  f["sprite"_v] = sprite;
  // change_prices rewrites this field. Every manager makes its own Items, so a price change in one
  // does not reach another.
  f["price"_v] = price;
  // add_inventory calls this without arguments, so an effect has to find what it changes through
  // its own self or the players.
  f["func"_v] = func;
  return f.ret();
}
