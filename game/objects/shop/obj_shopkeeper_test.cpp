// The shopkeeper in the level with its day clock set by the test: the first clock check
// 120 frames after its Create, the walk of 54 steps to the seat, the stock laid out in its three
// places, the closing that removes exactly the unsold items, the walk back into hiding, the turns
// half-way, and a catalogue of two types.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "game/objects/shop/ShopLevelTestSupport.h"

namespace obj_shopkeeper_test {

using kfl::Value;
using entity_room::S;
namespace asset = kfl::asset;

class Shopkeeper : public shop_level::ShopLevel {
 protected:
  // A shopkeeper placed as the room places it, on the height layer "instances_1".
  double MakeKeeper(double x = 64, double y = 20) { return MakeOn(asset::obj_shopkeeper, x, y, "instances_1"); }
  double Alarm0(double id) { return kfl::real(s.Builtin("alarm_get", {0.0}, Instance(id).raw()->m_pObj)); }
  // Frames up to and with the next clock check.
  bool ToNextCheck(double id) { return Steps(int(Alarm0(id))); }
  // The clock check in the next frame, wherever the walk is (the walks end before a check comes).
  bool CheckNow(double id) {
    s.Builtin("alarm_set", {0.0, 1.0}, Instance(id).raw()->m_pObj);
    return Steps(1);
  }
  // Frames until the state is `name` (at most `limit`): how many it took, or -1.
  int Until(double id, const std::string& name, int limit = 200) {
    for (int n = 1; n <= limit; ++n) {
      if (!Steps(1)) return -1;
      if (StateName(id) == name) return n;
    }
    return -1;
  }
  std::vector<double> Stock(double id) {
    std::vector<double> out;
    const Value items = Get(id, "items_array");
    for (int i = 0; i < kfl::to_int(s.Builtin("array_length", {items})); ++i) out.push_back(kfl::real(kfl::at(items, i)));
    return out;
  }
  // The places of the items on the counter, left to right, and their types.
  std::vector<std::vector<double>> Places() {
    std::vector<std::vector<double>> out;
    for (double item : All(asset::obj_item)) out.push_back({Num(item, "x"), Num(item, "y"), Num(item, "z")});
    std::sort(out.begin(), out.end());
    return out;
  }
  std::set<std::string> Types() {
    std::set<std::string> out;
    for (double item : All(asset::obj_item)) out.insert(Show(s.Member(Get(item, "item_id"), "name")));
    return out;
  }
  // The keeper open at its seat with its stock, by day.
  double OpenKeeper() {
    const double id = MakeKeeper();
    SetHour(13);
    EXPECT_TRUE(ToNextCheck(id));
    EXPECT_GT(Until(id, "opened"), 0);
    return id;
  }
  double Width() { return kfl::real(s.Builtin("sprite_get_width", {double(asset::spr_item_anchor)})); }
  // Whether its model is in the render queue, which draws every queued model: in the picture.
  bool Queued(double id) { return kfl::truthy(s.Member(Get(id, "zmodel"), "is_in_render_queue")); }
};

TEST_F(Shopkeeper, TheFirstCheckComes120FramesAfterItsCreateAndTheWalkTakes54Steps) {
  SetHour(13);  // by day already
  const double id = MakeKeeper(64, 20);
  EXPECT_EQ(StateName(id), "closed");
  EXPECT_FALSE(Queued(id)) << "closed from the start: out of the picture";
  EXPECT_EQ(Num(id, "z"), 16);
  EXPECT_EQ(Num(id, "sitting_y_position"), 101);
  EXPECT_EQ(Alarm0(id), 120);
  ASSERT_TRUE(Steps(119));
  EXPECT_EQ(StateName(id), "closed");
  EXPECT_EQ(Num(id, "y"), 20);
  ASSERT_TRUE(Steps(1));
  EXPECT_EQ(StateName(id), "opening");
  EXPECT_TRUE(kfl::truthy(Get(id, "visible")));
  EXPECT_TRUE(Queued(id)) << "back in the picture for its slide";
  EXPECT_EQ(Num(id, "sprite_index"), asset::spr_shopkeeper_walk);
  EXPECT_EQ(Alarm0(id), 120);
  // 1.5 a step from its place of rest: the seat on the 54th step
  std::vector<double> ys = {Num(id, "y")};
  while (StateName(id) == "opening" && ys.size() < 100) {
    ASSERT_TRUE(Steps(1));
    ys.push_back(Num(id, "y"));
  }
  EXPECT_EQ(StateName(id), "opened");
  EXPECT_EQ(ys.back(), 101);
  EXPECT_EQ(ys.front(), 21.5);
  EXPECT_EQ(ys.size(), 54u);
  EXPECT_EQ(Num(id, "sprite_index"), asset::spr_shopkeeper_seated);
  EXPECT_EQ(kfl::real(s.Member(Get(id, "zmodel"), "sprite")), asset::spr_shopkeeper_seated);
  EXPECT_EQ(kfl::real(kfl::at(s.Member(Get(id, "zmodel"), "matrix"), 13)), 101);  // the model follows
  EXPECT_EQ(Faults(), std::vector<std::string>{});
}

TEST_F(Shopkeeper, ItOpensAtTheFirstCheckInHourTwelveAndNotBefore) {
  SetHour(11);
  const double id = MakeKeeper();
  ASSERT_TRUE(ToNextCheck(id));
  ASSERT_TRUE(ToNextCheck(id));
  EXPECT_EQ(StateName(id), "closed");
  SetHour(12);
  ASSERT_TRUE(Steps(int(Alarm0(id)) - 1));
  EXPECT_EQ(StateName(id), "closed");
  ASSERT_TRUE(Steps(1));
  EXPECT_EQ(StateName(id), "opening");
}

TEST_F(Shopkeeper, TheStockIsThreeTypesInTheirThreePlaces) {
  const double id = OpenKeeper();
  const double x = Num(id, "x"), y = Num(id, "y"), w = Width(), gap = std::ceil(w / 2 + 1);
  EXPECT_EQ(Stock(id).size(), 3u);
  EXPECT_EQ(Types().size(), 3u);
  const std::vector<std::vector<double>> places = {
      {x - 0.75 * w - gap, y + 20, 16}, {x + 0.25 * w, y + 20, 16}, {x + 1.25 * w + gap, y + 20, 16}};
  EXPECT_EQ(Places(), places);
  for (double item : Stock(id)) EXPECT_EQ(Num(item, "sprite_index"), kfl::real(s.Member(Get(item, "item_id"), "sprite")));
  // they stay until the night, bought ones are not replaced
  s.Builtin("instance_destroy", {Stock(id)[1]});
  ASSERT_TRUE(ToNextCheck(id));
  ASSERT_TRUE(ToNextCheck(id));
  EXPECT_EQ(Count(asset::obj_item), 2);
  EXPECT_EQ(StateName(id), "opened");
  EXPECT_EQ(Faults(), std::vector<std::string>{});
}

TEST_F(Shopkeeper, TheNightRemovesExactlyTheUnsoldItemsAndTheKeeperHidesAtItsPlaceOfRest) {
  const double id = OpenKeeper();
  const std::vector<double> stock = Stock(id);
  s.Builtin("instance_destroy", {stock[0]});  // bought
  const double stranger = MakeItem(s.Call(s.Global("item_manager"), "get_item", {S("rum")}), 10, 10);  // no stock's
  SetHour(0);
  ASSERT_TRUE(ToNextCheck(id));
  EXPECT_EQ(StateName(id), "closing");
  EXPECT_EQ(Num(id, "sprite_index"), asset::spr_shopkeeper_away);
  EXPECT_FALSE(Exists(stock[1]));
  EXPECT_FALSE(Exists(stock[2]));
  EXPECT_TRUE(Exists(stranger));
  EXPECT_TRUE(Exists(id));
  EXPECT_EQ(Stock(id).size(), 0u);
  EXPECT_TRUE(kfl::truthy(Get(id, "visible")));
  EXPECT_TRUE(Queued(id)) << "seen sliding back";
  const int steps = Until(id, "closed");
  EXPECT_EQ(steps, 53);  // the first of the 54 steps back came with the check
  EXPECT_EQ(Num(id, "y"), 20);
  EXPECT_FALSE(kfl::truthy(Get(id, "visible")));
  EXPECT_FALSE(Queued(id)) << "gone from the picture";
  EXPECT_EQ(Faults(), std::vector<std::string>{});
}

TEST_F(Shopkeeper, NightHalfWayOutSendsItBackWithNoItems) {
  const double id = MakeKeeper();
  SetHour(13);
  ASSERT_TRUE(ToNextCheck(id));
  ASSERT_TRUE(Steps(20));
  SetHour(0);
  ASSERT_TRUE(CheckNow(id));
  EXPECT_EQ(StateName(id), "closing");
  EXPECT_GT(Until(id, "closed"), 0);
  EXPECT_EQ(Num(id, "y"), 20);
  EXPECT_EQ(Count(asset::obj_item), 0);
  EXPECT_EQ(Faults(), std::vector<std::string>{});
}

TEST_F(Shopkeeper, DayHalfWayBackBringsItBackWithAFreshStock) {
  const double id = OpenKeeper();
  const std::vector<double> first = Stock(id);
  SetHour(0);
  ASSERT_TRUE(ToNextCheck(id));
  ASSERT_TRUE(Steps(20));
  ASSERT_EQ(StateName(id), "closing");
  EXPECT_GT(Num(id, "y"), 20) << "still on its way back";
  SetHour(12);
  ASSERT_TRUE(CheckNow(id));
  EXPECT_EQ(StateName(id), "opening");
  EXPECT_TRUE(kfl::truthy(Get(id, "visible")));  // hidden on leaving "closing", shown again at once
  EXPECT_TRUE(Queued(id));
  EXPECT_GT(Until(id, "opened"), 0);
  EXPECT_EQ(Num(id, "y"), 101);
  const std::vector<double> second = Stock(id);
  ASSERT_EQ(second.size(), 3u);
  for (double item : first) EXPECT_FALSE(Exists(item));
  for (double item : second) EXPECT_TRUE(Exists(item));
  EXPECT_EQ(Count(asset::obj_item), 3);
  EXPECT_EQ(Faults(), std::vector<std::string>{});
}

TEST_F(Shopkeeper, WithTwoTypesItLaysOutTwoInTheFirstPlaces) {
  {  // the names array is no root of the collector: gone before frames run
    const Value types = s.Member(s.Global("item_manager"), "item_types");
    const Value names = s.Builtin("struct_get_names", {types});
    for (int i = 0; i < kfl::to_int(s.Builtin("array_length", {names})); ++i) {
      const std::string name = Show(kfl::at(names, i));
      if (name != "rum" && name != "dice") s.Builtin("variable_struct_remove", {types, S(name.c_str())});
    }
  }
  const double id = OpenKeeper();
  const double x = Num(id, "x"), y = Num(id, "y"), w = Width(), gap = std::ceil(w / 2 + 1);
  EXPECT_EQ(Types(), (std::set<std::string>{"rum", "dice"}));
  const std::vector<std::vector<double>> places = {{x - 0.75 * w - gap, y + 20, 16}, {x + 0.25 * w, y + 20, 16}};
  EXPECT_EQ(Places(), places);
  EXPECT_EQ(Faults(), std::vector<std::string>{});
}

}  // namespace obj_shopkeeper_test
