// The shop's items in the running game: the catalogue of a new manager, the modifiers' limits,
// the inventory's bounds and warning, refused item types and seeded stock (the rum and the heart
// over the real players, and a real shop item put into the level: obj_player_test.cpp).
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "game/generated/asset_ids.h"
#include "game/scripts/time/GameStructsTestSupport.h"
#include "game/testing/GameFile.h"
#include "runner/gametests/GameRunTestSupport.h"
#include "script/Variables.h"

namespace ItemManager_test {

using containers_testing::S;
using kfl::Value;

// The game in a room of its own.
std::string WriteGame() { return game_file::Write(game_file::ScriptRoom({}), "items"); }

// Runs the item scripts inside a loaded game. The game file is written once for the suite, while
// each test gets a fresh fixture and so loads its own game from it. The helpers return script
// values as text, which is why expectations compare strings such as "96" and "true".
class Items : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { path() = WriteGame(); }
  static void TearDownTestSuite() { std::filesystem::remove(path()); }
  // A static inside a function lets the suite's set-up, the tests and the tear-down share one path
  // without a separate definition outside the class.
  static std::string& path() {
    static std::string p;
    return p;
  }
  // A game that failed to load stops the test here, before any script is called; one frame is run
  // before the test body.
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
    // Every manager gets a global of its own, t_items_1, then t_items_2, so making a second one
    // does not replace the reference to the first.
    s.SetGlobal(("t_items_" + std::to_string(++made)).c_str(), m);
    return m;
  }
  std::string Modifier(const Value& m, const char* name) {
    return s.Show(s.Call(s.Member(s.Member(m, "modifiers"), name), "get"));
  }
  std::string Buy(const Value& m, const char* name, std::vector<Value> more = {}) {
    // The name goes in front, so more holds the arguments after it: {5.0, false} means an amount
    // of 5 without the effect.
    more.insert(more.begin(), S(name));
    return s.Show(s.Call(m, "add_inventory", std::move(more)));
  }
  // Members are initialised in the order they are declared, so run has to stand before the two
  // references into it.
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
  // The number after the description is the sprite's asset index, so these rows depend on the
  // asset order as well as on the catalogue.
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
  // The loop below looks up known names and would miss an extra type; this count catches one.
  EXPECT_EQ(s.Show(s.Builtin("array_length", {s.Builtin("struct_get_names", {s.Member(m, "item_types")})})), "10");
  for (const Row& r : rows) {
    Value item = s.Call(m, "get_item", {S(r.name)});
    // Stops the test on a missing item, since the lines after it read the item's members.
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
  // add_inventory relies on this undefined to tell a name outside the catalogue.
  EXPECT_EQ(s.Show(s.Call(m, "get_item", {S("parrot")})), "undefined");
  // 200 percent doubles the price of the map, from 20 to 40.
  s.Call(m, "change_prices", {200.0});
  EXPECT_EQ(s.Show(s.Member(s.Call(m, "get_item", {S("map")}), "price")), "40");
}

TEST_F(Items, EffectsAndTheirLimits) {
  Value m = Manager();
  Value other = Manager();
  for (int i = 0; i < 12; ++i) Buy(m, "dice");
  // Twelve times 8 is 96, still under the ceiling.
  EXPECT_EQ(Modifier(m, "luck"), "96");
  // The thirteenth would make 104. The purchase succeeds although only 4 of its 8 points count.
  EXPECT_EQ(Buy(m, "dice"), "true");
  EXPECT_EQ(Modifier(m, "luck"), "100");
  std::string hook;
  for (int i = 0; i < 4; ++i) {
    Buy(m, "hook hand");
    hook += Modifier(m, "contact_damage") + " ";
  }
  // The last step adds 5 instead of 15 because the ceiling is 50.
  EXPECT_EQ(hook, "15 30 45 50 ");
  const std::pair<const char*, const char*> capped[] = {
      {"coconut", "roll_inc"}, {"jollyroger", "damage"}, {"spyglass", "cannon_range"}, {"ramrod", "charge_speed"}};
  // Matched by index with the pairs above: 5 belongs to roll_inc, 80 to charge_speed.
  const char* tops[] = {"5", "10", "100", "80"};
  for (int k = 0; k < 4; ++k) {
    // Twelve purchases pass every ceiling here: coconut needs 5 to reach it, ramrod 8, jollyroger
    // and spyglass 10.
    for (int i = 0; i < 12; ++i) Buy(m, capped[k].first);
    EXPECT_EQ(Modifier(m, capped[k].second), tops[k]) << capped[k].first;
  }
  Buy(m, "map");
  Buy(m, "anchor");  // its own modifier, not the map's
  EXPECT_EQ(Modifier(m, "buried_num"), "1");
  EXPECT_EQ(Modifier(m, "player_anchor"), "1");
  // No effect in the catalogue raises this one, so it shows that the anchor went to player_anchor.
  EXPECT_EQ(Modifier(m, "enemy_knockback"), "0");
  EXPECT_EQ(Modifier(other, "luck"), "0");  // each manager has its own modifiers
  // (the rum and the heart over the real players: obj_player_test.cpp)

  EXPECT_EQ(Buy(m, "parrot"), "true");  // outside the catalogue: counted, nothing applied
  EXPECT_EQ(s.Show(s.Call(m, "get_inventory", {S("parrot")})), "1");
}

TEST_F(Items, TheInventoryAndRefusedTypes) {
  Value m = Manager();
  // With apply false the five coconuts are counted, and roll_inc stays 0 two lines below.
  EXPECT_EQ(Buy(m, "coconut", {5.0, false}), "true");
  EXPECT_EQ(s.Show(s.Call(m, "get_inventory", {S("coconut")})), "5");
  EXPECT_EQ(Modifier(m, "roll_inc"), "0");
  // 5 plus 200 is cut to 99, and the effect runs once for the whole call, so roll_inc becomes 1.
  EXPECT_EQ(Buy(m, "coconut", {200.0}), "true");
  EXPECT_EQ(s.Show(s.Call(m, "get_inventory", {S("coconut")})), "99");
  EXPECT_EQ(Modifier(m, "roll_inc"), "1");
  // The capture surrounds just the refused purchase, so the comparison sees the warning alone. The
  // result is kept and checked after the capture has ended.
  testing::internal::CaptureStdout();
  const std::string third = Buy(m, "coconut");
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "WARN ItemManager.add_inventory: Given item is already at max allowed amount: coconut\n");
  EXPECT_EQ(third, "false");
  EXPECT_EQ(Modifier(m, "roll_inc"), "1");
  EXPECT_EQ(s.Show(s.Call(m, "get_inventory_count")), "99");

  // Nothing is held yet, so there is nothing to remove.
  EXPECT_EQ(s.Show(s.Call(m, "remove_inventory", {S("spyglass")})), "false");
  Buy(m, "spyglass", {2.0});
  // Removing 5 of 2 succeeds and deletes the entry, which the next line checks on the struct
  // itself, since get_inventory would show 0 either way.
  EXPECT_EQ(s.Show(s.Call(m, "remove_inventory", {S("spyglass"), 5.0})), "true");
  EXPECT_EQ(s.Show(s.Builtin("struct_exists", {s.Member(m, "inventory"), S("spyglass")})), "false");
  // Two spyglasses bought in one call raised the range once, by 10, and removing them leaves it
  // there.
  EXPECT_EQ(Modifier(m, "cannon_range"), "10");

  // A parsed struct was not made by Item, so the type check refuses it.
  Value plain = s.Builtin("json_parse", {S("{}")});
  EXPECT_EQ(s.Error(m, "add_item_type", {plain}),
            "ERROR ItemManager.add_item: Invalid argument type for new item: " + s.Show(s.Builtin("string", {plain})));
  // Taken before the refused call, so the last line can compare the objects themselves and not
  // just their texts.
  Value first = s.Call(m, "get_item", {S("rum")});
  // No effect function is passed; the duplicate name is refused before one would matter.
  Value rum = s.New("Item", {S("rum"), S("fake"), 0.0, 1.0});
  EXPECT_EQ(s.Error(m, "add_item_type", {rum}), "ERROR ItemManager.add_item: Item with given name already defined: rum");
  EXPECT_EQ(s.Show(s.Member(s.Call(m, "get_item", {S("rum")}), "description")), "heal all hearts");
  EXPECT_TRUE(s.Builtin("struct_get", {s.Member(m, "item_types"), S("rum")}).raw()->m_pObj == first.raw()->m_pObj);
}

TEST_F(Items, SeededStock) {
  Value m = Manager();
  // The seed makes the draws repeatable. The expectations below rest on counts and distinct names,
  // not on which items come up.
  s.Builtin("random_set_seed", {7.0});
  // Asks for more than the ten types there are, so the call must end at the catalogue's size.
  Value all = s.Call(m, "get_random_items", {50.0});
  std::set<std::string> names;
  for (double i = 0; i < 10; ++i) names.insert(s.Show(s.Member(s.Builtin("array_get", {all, i}), "name")));
  EXPECT_EQ(s.Show(s.Builtin("array_length", {all})), "10");
  // Ten distinct names in ten items show that no type came twice.
  EXPECT_EQ(names.size(), 10u);
  // Repeats do not lift the limit: the list still ends at ten.
  EXPECT_EQ(s.Show(s.Builtin("array_length", {s.Call(m, "get_random_items", {50.0, true})})), "10");
  // One item is drawn before the count is tested, so asking for none gives one.
  EXPECT_EQ(s.Show(s.Builtin("array_length", {s.Call(m, "get_random_items", {0.0})})), "1");
  EXPECT_EQ(s.Show(s.Builtin("array_length", {s.Call(m, "get_random_items", {3.0})})), "3");
  EXPECT_EQ(s.Show(s.Builtin("instanceof", {s.Call(m, "get_random_item")})), "Item");

}

}  // namespace ItemManager_test
