// The instance searches and the distance queue on instances of the game: noone when nothing,
// or only the excluded instance, exists; otherwise the nearest, the first visited on a tie;
// heights are each instance's own z.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/scripts/helpers/InstanceTestSupport.h"

namespace Search_test {

using instance_testing::Copy;
using instance_testing::Instances;
using instance_testing::Num;
using instance_testing::Real;
using instance_testing::Text;
using instance_testing::Undefined;

class Search : public Instances {
 protected:
  double Make3(double x, double y, double z) {
    const double id = Make(x, y);
    Set(id, "z", z);
    return id;
  }
  // Instances made between frames join the room's active list at the next frame.
  void Settle() { ASSERT_TRUE(game.Step(1)); }
  double Closest(std::vector<RValue> args) { return CallNum("kfl_Script_scr_find_closest_object", std::move(args)); }
  double Closest3d(std::vector<RValue> args) { return CallNum("kfl_Script_scr_find_closest_object_3d", std::move(args)); }
  double ClosestVar(std::vector<RValue> args) { return CallNum("kfl_Script_scr_find_closest_object_var", std::move(args)); }
  double Choose(RValue object) { return CallNum("kfl_Script_scr_choose_instance", {object}); }
};

TEST_F(Search, NooneWhenNothingOrOnlyTheExcludedExists) {
  EXPECT_EQ(Closest({Real(object), Real(0), Real(0)}), -4);
  EXPECT_EQ(Closest3d({Real(object), Real(0), Real(0), Real(0)}), -4);
  EXPECT_EQ(ClosestVar({Real(object), Real(0), Real(0), Undefined(), Text("z"), Real(0)}), -4);
  EXPECT_EQ(Choose(Real(object)), -4);

  const double only = Make3(10, 0, 0);
  Settle();
  EXPECT_EQ(Closest({Real(object), Real(0), Real(0), Real(only)}), -4);
  EXPECT_EQ(Closest3d({Real(object), Real(0), Real(0), Real(0), Undefined(), Real(only)}), -4);
  EXPECT_EQ(ClosestVar({Real(object), Real(0), Real(0), Real(only), Text("z"), Real(0)}), -4);
  EXPECT_EQ(Choose(Real(object)), only);
  // 100000000 away (or more) loses to the queue's noone at that priority.
  const double far = Make3(100000000, 0, 0);
  Settle();
  EXPECT_EQ(Closest({Real(object), Real(0), Real(0), Real(only)}), -4);
  EXPECT_EQ(Closest3d({Real(object), Real(0), Real(0), Real(0), Undefined(), Real(only)}), -4);
  EXPECT_EQ(Closest({Real(object), Real(-1), Real(0), Real(only)}), -4);
  EXPECT_EQ(Closest({Real(object), Real(16), Real(0), Real(only)}), far);  // distances are single precision
}

TEST_F(Search, NearestInThePlaneAndTheFirstVisitedOnATie) {
  const double a = Make3(10, 0, 0);
  const double b = Make3(0, 5, 30);
  const double c = Make3(-10, 0, 0);  // as far from the origin as a
  Settle();
  EXPECT_EQ(Closest({Real(object), Real(0), Real(0)}), b);
  // On the tie the queue keeps the first added, so the first the `with` visits.
  CHeldValue queue = game.Builtin("ds_priority_create");
  CallNum("kfl_Script_scr_ds_priority_add_distances", {Copy(queue.Get()), Real(object), Real(0), Real(0), Real(0), Real(b)}, b);
  const double first = Num(game.Builtin("ds_priority_find_min", {Copy(queue.Get())}));
  game.Builtin("ds_priority_destroy", {Copy(queue.Get())});
  ASSERT_TRUE(first == a || first == c) << first;
  EXPECT_EQ(Closest({Real(object), Real(0), Real(0), Real(b)}), first);
  EXPECT_EQ(Closest({Real(object), Real(-9), Real(0)}), c);
  EXPECT_EQ(Closest({Undefined(), Real(-9), Real(0)}), c);  // every instance
  for (int i = 0; i < 50; ++i) {
    const double chosen = Choose(Real(object));
    EXPECT_TRUE(chosen == a || chosen == b || chosen == c) << chosen;
  }
}

// The heights are set with variable_instance_set and read inside the search's `with`.
TEST_F(Search, NearestInSpaceWithinTheMaximum) {
  const double a = Make3(10, 0, 0);
  const double b = Make3(0, 5, 30);  // nearer in the plane, farther in space
  EXPECT_EQ(Closest3d({Real(object), Real(0), Real(0), Real(0)}), a);
  EXPECT_EQ(Closest3d({Real(object), Real(0), Real(0), Real(0), Real(20)}), a);
  EXPECT_EQ(Closest3d({Real(object), Real(0), Real(0), Real(0), Real(10)}), a);  // at the maximum
  EXPECT_EQ(Closest3d({Real(object), Real(0), Real(0), Real(0), Real(5)}), -4);
  EXPECT_EQ(Closest3d({Real(object), Real(0), Real(0), Real(0), Undefined(), Real(a)}), b);
  EXPECT_EQ(Closest3d({Real(object), Real(0), Real(5), Real(30), Real(0)}), b);  // only at the point
  EXPECT_EQ(Closest3d({Real(object), Real(0), Real(5), Real(30.001), Real(0)}), -4);
}

TEST_F(Search, NearestWhoseVariableHoldsTheValue) {
  const double a = Make3(10, 0, 0);
  const double b = Make3(0, 5, 30);
  Set(a, "team", Text("red"));
  Set(b, "team", Text("blue"));
  EXPECT_EQ(ClosestVar({Real(object), Real(0), Real(0), Undefined(), Text("z"), Real(30)}), b);
  EXPECT_EQ(ClosestVar({Real(object), Real(0), Real(0), Undefined(), Text("z"), Real(30.000001)}), b);  // epsilon
  EXPECT_EQ(ClosestVar({Real(object), Real(0), Real(0), Undefined(), Text("team"), Text("red")}), a);
  EXPECT_EQ(ClosestVar({Real(object), Real(0), Real(0), Real(a), Text("team"), Text("red")}), -4);
  EXPECT_EQ(ClosestVar({Real(object), Real(0), Real(0), Undefined(), Text("team"), Real(0)}), -4);
  // A variable no instance has reads undefined: nothing matches a value, everything undefined.
  EXPECT_EQ(ClosestVar({Real(object), Real(0), Real(0), Undefined(), Text("no_such"), Real(0)}), -4);
  EXPECT_EQ(ClosestVar({Real(object), Real(0), Real(0), Undefined(), Text("no_such"), Undefined()}), b);
}

// The queue the caller passes gets every instance of the object but the excluded one and the
// caller, keyed by the distance in space.
TEST_F(Search, DistanceQueueLeavesOutTheExcludedAndTheCaller) {
  const double caller = Make3(0, 0, 0);
  const double a = Make3(3, 0, 4);  // 5 away
  const double b = Make3(0, 0, 2);  // 2 away
  const double c = Make3(9, 0, 0);
  Settle();
  auto queueOf = [&](std::vector<RValue> args, double self) {
    CHeldValue queue = game.Builtin("ds_priority_create");
    args.insert(args.begin(), Copy(queue.Get()));
    EXPECT_EQ(CallNum("kfl_Script_scr_ds_priority_add_distances", std::move(args), self), Num(queue));
    std::vector<double> order;  // id and priority (to 4 places: single precision), nearest first
    while (Num(game.Builtin("ds_priority_size", {Copy(queue.Get())})) > 0) {
      const double id = Num(game.Builtin("ds_priority_find_min", {Copy(queue.Get())}));
      order.push_back(id);
      order.push_back(std::round(Num(game.Builtin("ds_priority_find_priority", {Copy(queue.Get()), Real(id)})) * 1e4) / 1e4);
      game.Builtin("ds_priority_delete_min", {Copy(queue.Get())});
    }
    game.Builtin("ds_priority_destroy", {Copy(queue.Get())});
    return order;
  };
  EXPECT_EQ(queueOf({Real(object), Real(0), Real(0), Real(0), Real(c)}, caller), (std::vector<double>{b, 2, a, 5}));
  EXPECT_EQ(queueOf({Real(object), Real(9), Real(0), Real(0)}, caller), (std::vector<double>{c, 0, a, 7.2111, b, 9.2195}));
  // Every active instance by default, the caller still left out: the boot room's own instance
  // too, given a height.
  for (int i = 0, n = static_cast<int>(Num(game.Builtin("instance_number", {Real(-3)}))); i < n; ++i) {
    const double id = Num(game.Builtin("instance_find", {Real(-3), Real(i)}));
    if (!Num(game.Builtin("variable_instance_exists", {Real(id), Text("z")}))) Set(id, "z", 1000);
  }
  const std::vector<double> all = queueOf({Undefined(), Real(0), Real(0), Real(0), Real(a)}, caller);
  ASSERT_GE(all.size(), 4u);
  EXPECT_EQ(all[0], b);
  EXPECT_EQ(all[2], c);
  for (size_t i = 0; i < all.size(); i += 2) EXPECT_TRUE(all[i] != caller && all[i] != a) << all[i];
  // An object without instances adds nothing.
  const double none = Num(game.Builtin("asset_get_index", {Text("obj_main_menu")}));
  ASSERT_GE(none, 0);
  EXPECT_EQ(queueOf({Real(none), Real(0), Real(0), Real(0)}, caller), std::vector<double>{});
}

}  // namespace Search_test
