// The shop's items in a running game: the catalogue of a new manager, the modifiers' limits, the
// rum and the heart over two players at 2 of 5 hit points, the inventory's bounds and warning,
// refused item types, seeded stock and one shop item put into the world.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "game/generated/asset_ids.h"
#include "game/scripts/time/GameStructs.h"
#include "game/testing/GameFile.h"
#include "runner/GameRunTestSupport.h"
#include "script/Variables.h"

KFL_DECLARE(kfl_Script_HealthConfig);

namespace ItemManager_test {

using containers_testing::S;
using kfl::Value;

KFL_EVENT(kfl_Object_obj_t_shopper_Create_0) {
  kfl::EventFrame f(code, self, other);
  f["hp"_v] = f.make(kfl_Script_HealthConfig_code, 2.0, 5.0);
}

// Two players (the effects find them by index) and the shop item's index, with no events.
std::string WriteGame() {
  DataFile::GameData g = gametest::OneProbeGame("items", {});
  g.objects.assign(kfl::asset::obj_player + 1, DataFile::ObjectDef{});
  for (DataFile::ObjectDef& o : g.objects) o.present = false;
  DataFile::ObjectDef& player = g.objects[kfl::asset::obj_player];
  player.present = true;
  player.name = "obj_t_shopper";
  player.events = {{0, 0, "kfl_Object_obj_t_shopper_Create_0"}};
  DataFile::ObjectDef& item = g.objects[kfl::asset::obj_item];
  item.present = true;
  item.name = "obj_t_item";
  DataFile::RoomDef& room = g.rooms[0];
  room.instances.resize(2);
  room.instances[0].object = kfl::asset::obj_player;
  room.instances[1].object = kfl::asset::obj_player;
  room.layers[0].instances = {0, 1};
  game_file::AddScripts(g);
  g.globalScripts = {"kfl_GlobalScript_ArrayList",   "kfl_GlobalScript_Timer",       "kfl_GlobalScript_Stat",
                     "kfl_GlobalScript_scr_bool_to_string", "kfl_GlobalScript_HealthConfig", "kfl_GlobalScript_ItemManager",
                     "kfl_GlobalScript_scr_create_item"};
  return gametest::WriteGameFile(g, gametest::TempGamePath("items"));
}

class Items : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { path() = WriteGame(); }
  static void TearDownTestSuite() { std::filesystem::remove(path()); }
  static std::string& path() {
    static std::string p;
    return p;
  }
  void SetUp() override {
    ASSERT_TRUE(game.Loaded());
    ASSERT_TRUE(game.Step(1));
  }
  static Value GlobalObject() {
    Value g;
    g.raw()->m_pObj = g_pGlobal;
    g.raw()->m_kind = VALUE_OBJECT;
    return g;
  }
  Value Manager() {
    Value m = s.New("ItemManager");
    s.SetGlobal(("t_items_" + std::to_string(++made)).c_str(), m);
    return m;
  }
  std::string Modifier(const Value& m, const char* name) {
    return s.Show(s.Call(s.Member(s.Member(m, "modifiers"), name), "get"));
  }
  std::string Buy(const Value& m, const char* name, std::vector<Value> more = {}) {
    more.insert(more.begin(), S(name));
    return s.Show(s.Call(m, "add_inventory", std::move(more)));
  }
  // Each player's hit points as value/maximum.
  std::string Players() {
    std::string out;
    const Value count = s.Builtin("instance_number", {kfl::asset::obj_player});
    for (double i = 0; i < kfl::real(count); ++i) {
      Value p = s.Builtin("instance_find", {kfl::asset::obj_player, i});
      Value hp = s.Builtin("variable_instance_get", {p, S("hp")});
      out += s.Show(s.Call(hp, "get")) + "/" + s.Show(s.Call(hp, "get_max")) + " ";
    }
    return out;
  }

  time_testing::StructGame run{path(), {"-fixedclock"}};
  CGameRun& game = run.game;
  time_testing::GameStructs& s = run.s;
  int made = 0;
};

TEST_F(Items, TheCatalogueOfANewManager) {
  Value m = Manager();
  struct Row {
    const char* name;
    const char* description;
    int sprite;
    const char* price;
  };
  const Row rows[] = {{"map", "increased chance to find treasure", 204, "20"},
                      {"heart in a bottle", "+1 heart", 199, "40"},
                      {"hook hand", "chance to inflict contact damage", 200, "30"},
                      {"anchor", "-5% player knockback on hit", 195, "10"},
                      {"coconut", "increase roll distance", 196, "20"},
                      {"rum", "heal all hearts", 206, "15"},
                      {"dice", "+8% luck", 198, "35"},
                      {"spyglass", "+10% cannonball range", 209, "25"},
                      {"ramrod", "-8% charging speed", 205, "25"},
                      {"jollyroger", "+1 attack damage", 201, "60"}};
  EXPECT_EQ(s.Show(s.Builtin("array_length", {s.Builtin("struct_get_names", {s.Member(m, "item_types")})})), "10");
  for (const Row& r : rows) {
    Value item = s.Call(m, "get_item", {S(r.name)});
    ASSERT_EQ(s.Show(s.Builtin("instanceof", {item})), "Item") << r.name;
    EXPECT_EQ(s.Show(s.Member(item, "name")), r.name);
    EXPECT_EQ(s.Show(s.Member(item, "description")), r.description);
    EXPECT_EQ(kfl::real(s.Member(item, "sprite")), r.sprite) << r.name;
    EXPECT_EQ(s.Show(s.Member(item, "price")), r.price) << r.name;
  }
  for (const char* mod : {"luck", "buried_num", "roll_inc", "enemy_knockback", "player_anchor", "cannon_range", "damage",
                          "contact_damage", "charge_speed"})
    EXPECT_EQ(Modifier(m, mod), "0") << mod;
  EXPECT_EQ(s.Show(s.Call(m, "get_inventory_count")), "0");
  EXPECT_EQ(s.Show(s.Call(m, "get_item", {S("parrot")})), "undefined");
  s.Call(m, "change_prices", {200.0});
  EXPECT_EQ(s.Show(s.Member(s.Call(m, "get_item", {S("map")}), "price")), "40");
}

TEST_F(Items, EffectsAndTheirLimits) {
  Value m = Manager();
  Value other = Manager();
  for (int i = 0; i < 12; ++i) Buy(m, "dice");
  EXPECT_EQ(Modifier(m, "luck"), "96");
  EXPECT_EQ(Buy(m, "dice"), "true");
  EXPECT_EQ(Modifier(m, "luck"), "100");
  std::string hook;
  for (int i = 0; i < 4; ++i) {
    Buy(m, "hook hand");
    hook += Modifier(m, "contact_damage") + " ";
  }
  EXPECT_EQ(hook, "15 30 45 50 ");
  const std::pair<const char*, const char*> capped[] = {
      {"coconut", "roll_inc"}, {"jollyroger", "damage"}, {"spyglass", "cannon_range"}, {"ramrod", "charge_speed"}};
  const char* tops[] = {"5", "10", "100", "80"};
  for (int k = 0; k < 4; ++k) {
    for (int i = 0; i < 12; ++i) Buy(m, capped[k].first);
    EXPECT_EQ(Modifier(m, capped[k].second), tops[k]) << capped[k].first;
  }
  Buy(m, "map");
  Buy(m, "anchor");  // its own modifier, not the map's
  EXPECT_EQ(Modifier(m, "buried_num"), "1");
  EXPECT_EQ(Modifier(m, "player_anchor"), "1");
  EXPECT_EQ(Modifier(m, "enemy_knockback"), "0");
  EXPECT_EQ(Modifier(other, "luck"), "0");  // each manager has its own modifiers

  EXPECT_EQ(Players(), "2/5 2/5 ");
  Buy(m, "rum");
  EXPECT_EQ(Players(), "5/5 5/5 ");
  Buy(m, "heart in a bottle");  // at 5 of 5: one more heart, filled
  EXPECT_EQ(Players(), "6/6 6/6 ");

  EXPECT_EQ(Buy(m, "parrot"), "true");  // outside the catalogue: counted, nothing applied
  EXPECT_EQ(s.Show(s.Call(m, "get_inventory", {S("parrot")})), "1");
}

TEST_F(Items, TheInventoryAndRefusedTypes) {
  Value m = Manager();
  EXPECT_EQ(Buy(m, "coconut", {5.0, false}), "true");
  EXPECT_EQ(s.Show(s.Call(m, "get_inventory", {S("coconut")})), "5");
  EXPECT_EQ(Modifier(m, "roll_inc"), "0");
  EXPECT_EQ(Buy(m, "coconut", {200.0}), "true");
  EXPECT_EQ(s.Show(s.Call(m, "get_inventory", {S("coconut")})), "99");
  EXPECT_EQ(Modifier(m, "roll_inc"), "1");
  testing::internal::CaptureStdout();
  const std::string third = Buy(m, "coconut");
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "WARN ItemManager.add_inventory: Given item is already at max allowed amount: coconut\n");
  EXPECT_EQ(third, "false");
  EXPECT_EQ(Modifier(m, "roll_inc"), "1");
  EXPECT_EQ(s.Show(s.Call(m, "get_inventory_count")), "99");

  EXPECT_EQ(s.Show(s.Call(m, "remove_inventory", {S("spyglass")})), "false");
  Buy(m, "spyglass", {2.0});
  EXPECT_EQ(s.Show(s.Call(m, "remove_inventory", {S("spyglass"), 5.0})), "true");
  EXPECT_EQ(s.Show(s.Builtin("struct_exists", {s.Member(m, "inventory"), S("spyglass")})), "false");
  EXPECT_EQ(Modifier(m, "cannon_range"), "10");

  Value plain = s.Builtin("json_parse", {S("{}")});
  EXPECT_EQ(s.Error(m, "add_item_type", {plain}),
            "ERROR ItemManager.add_item: Invalid argument type for new item: " + s.Show(s.Builtin("string", {plain})));
  Value first = s.Call(m, "get_item", {S("rum")});
  Value rum = s.New("Item", {S("rum"), S("fake"), 0.0, 1.0});
  EXPECT_EQ(s.Error(m, "add_item_type", {rum}), "ERROR ItemManager.add_item: Item with given name already defined: rum");
  EXPECT_EQ(s.Show(s.Member(s.Call(m, "get_item", {S("rum")}), "description")), "heal all hearts");
  EXPECT_TRUE(s.Builtin("struct_get", {s.Member(m, "item_types"), S("rum")}).raw()->m_pObj == first.raw()->m_pObj);
}

TEST_F(Items, SeededStockAndAShopItem) {
  Value m = Manager();
  s.Builtin("random_set_seed", {7.0});
  Value all = s.Call(m, "get_random_items", {50.0});
  std::set<std::string> names;
  for (double i = 0; i < 10; ++i) names.insert(s.Show(s.Member(s.Builtin("array_get", {all, i}), "name")));
  EXPECT_EQ(s.Show(s.Builtin("array_length", {all})), "10");
  EXPECT_EQ(names.size(), 10u);
  EXPECT_EQ(s.Show(s.Builtin("array_length", {s.Call(m, "get_random_items", {50.0, true})})), "10");
  EXPECT_EQ(s.Show(s.Builtin("array_length", {s.Call(m, "get_random_items", {0.0})})), "1");
  EXPECT_EQ(s.Show(s.Builtin("array_length", {s.Call(m, "get_random_items", {3.0})})), "3");
  EXPECT_EQ(s.Show(s.Builtin("instanceof", {s.Call(m, "get_random_item")})), "Item");

  s.SetGlobal("item_manager", m);
  Value rum = s.Call(m, "get_item", {S("rum")});
  Value made_item = s.Call(GlobalObject(), "scr_create_item", {100.0, 200.0, 5.0, rum});
  const Value shop = kfl::asset::obj_item;
  EXPECT_EQ(s.Show(s.Builtin("instance_number", {shop})), "1");
  EXPECT_EQ(s.Show(s.Builtin("variable_instance_get", {made_item, S("z")})), "5");
  EXPECT_EQ(s.Show(s.Builtin("variable_instance_get", {made_item, S("x")})), "100");
  EXPECT_EQ(s.Show(s.Builtin("variable_instance_get", {made_item, S("y")})), "200");
  EXPECT_TRUE(s.Builtin("variable_instance_get", {made_item, S("item_id")}).raw()->m_pObj == rum.raw()->m_pObj);
  s.Builtin("instance_destroy", {made_item});
}

}  // namespace ItemManager_test
