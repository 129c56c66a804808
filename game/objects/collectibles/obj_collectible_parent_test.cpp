// The pickup base in the pickups' room: its lifetime and when its end removes a pickup, the
// lifetimes that arm nothing, and the room's camera; and in the level, by its player, a pickup
// gone before its cooldown ends and a target that names no instance, and by a skeleton, a pickup
// without a reward of its own collected.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "game/objects/collectibles/PickupRoom.h"

namespace obj_collectible_parent_test {

using kfl::Value;
using pickup_room::PickupLevel;
using pickup_room::PickupRoom;
using pickup_room::S;
using pickup_room::SoundsAt;
namespace asset = kfl::asset;

class PickupBase : public PickupRoom {
 protected:
  Value Settings(double destroy_time) {
    Value v = s.Builtin("json_parse", {S("{}")});
    s.SetMember(v, "destroy_time", destroy_time);
    return v;
  }
};

TEST_F(PickupBase, TheLifetimeIs480FramesGiveOrTakeFivePercentWithItsAlarm) {
  s.Builtin("random_set_seed", {185.0});
  double shortest = 1000, longest = 0;
  for (int i = 0; i < 600; ++i) {
    const double id = Make(asset::obj_coin, 40, 40);
    const double t = Num(id, "destroy_time");
    ASSERT_EQ(t, std::round(t));
    ASSERT_TRUE(t >= 456 && t <= 504) << t;
    ASSERT_EQ(Alarm0(id), t);
    shortest = std::min(shortest, t), longest = std::max(longest, t);
    s.Builtin("instance_destroy", {id});
  }
  EXPECT_LE(shortest, 458);
  EXPECT_GE(longest, 502);
  EXPECT_EQ(Faults(), std::vector<std::string>{});
}

TEST_F(PickupBase, AtItsEndAPickupGoesOnlyOutOfViewUnlessAllowedAndOneInViewStaysForGood) {
  struct Case {
    const char* what;
    double x;
    bool in_view_allowed;
    bool gone;
  };
  const Case cases[] = {
      {"out of view", 100, false, true},
      {"in view", 30, false, false},
      {"in view, allowed", 30, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const double id = MakeWith(asset::obj_coin, c.x, 40, Settings(10));
    ASSERT_EQ(Num(id, "destroy_time"), 10);
    Set(id, "can_destroy_in_view", c.in_view_allowed);
    ASSERT_TRUE(game.Step(9));
    ASSERT_TRUE(Exists(id));
    ASSERT_TRUE(game.Step());
    EXPECT_EQ(!Exists(id), c.gone);
    if (Exists(id)) {
      EXPECT_LE(Alarm0(id), 0) << "not armed again";
      Set(id, "x", 100.0);  // out of view now
      ASSERT_TRUE(game.Step(600));
      EXPECT_TRUE(Exists(id)) << "only collection removes it now";
      s.Builtin("instance_destroy", {id});
    }
  }
  EXPECT_EQ(Faults(), std::vector<std::string>{});
}

TEST_F(PickupBase, InfiniteZeroAndNegativeLifetimesArmNothing) {
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<double> ids;
  for (double t : {inf, -inf, 0.0, -1.0, -480.0}) {
    const double id = MakeWith(asset::obj_coin, 100, 40, Settings(t));
    EXPECT_EQ(Alarm0(id), -1) << t;
    ids.push_back(id);
  }
  ASSERT_TRUE(game.Step(600));
  for (double id : ids) EXPECT_TRUE(Exists(id));
  EXPECT_EQ(Faults(), std::vector<std::string>{});
}

TEST_F(PickupRoom, TheCameraSeesTheLeftHalfAndTheLevelsPartsAreThere) {
  EXPECT_TRUE(kfl::truthy(s.Builtin("is_struct", {System("fire")})));
  EXPECT_TRUE(kfl::truthy(s.Call(s.Global("camera"), "is_in_view", {63.0, 120.0, 40.0})));
  EXPECT_FALSE(kfl::truthy(s.Call(s.Global("camera"), "is_in_view", {65.0, 10.0, 0.0})));
  EXPECT_EQ(Gold(), 0);
  EXPECT_EQ(Faults(), std::vector<std::string>{});
}

using PickupBaseInLevel = PickupLevel;

TEST_F(PickupBaseInLevel, APickupGoneBeforeItsCooldownEndsLeavesACallThatFiresQuietly) {
  const double id = Make(asset::obj_coin, 40, 40);
  Player(100, 100);
  ASSERT_TRUE(g.Game().Step(5));
  s.Builtin("instance_destroy", {id});
  ASSERT_TRUE(g.Game().Step(30));
  EXPECT_FALSE(Exists(id));
  EXPECT_EQ(Gold(), 0);
  EXPECT_EQ(Faults(), std::vector<std::string>{});
}

TEST_F(PickupBaseInLevel, ATargetOfNoInstanceIsNeverAttracted) {
  const double id = Make(asset::obj_coin, 40, 40);
  Set(id, "target", -4.0);
  Player(40, 40);
  ASSERT_TRUE(g.Game().Step(60));
  EXPECT_TRUE(Exists(id));
  EXPECT_EQ(kfl::real(s.Member(s.Member(Get(id, "mover"), "move_velocity"), "x")), 0);
  EXPECT_EQ(Gold(), 0);
  EXPECT_EQ(Faults(), std::vector<std::string>{});
}

// The base itself is a pickup without a reward of its own, as a child that keeps the hook is.
TEST_F(PickupBaseInLevel, AChildWithoutItsOwnRewardWarnsAndStillGoesWithTheDefaultSound) {
  const double id = Make(asset::obj_collectible_parent, 40, 40, "instances", R"({"sprite_index": 52})");
  EXPECT_EQ(Num(id, "pick_up_distance"), 14);
  EXPECT_EQ(Num(id, "move_distance"), 22);
  EXPECT_EQ(Num(id, "sound_pickup"), asset::snd_pickup);
  // any collector will do: a skeleton
  Set(id, "target", double(asset::obj_skeleton));
  Skeleton(40, 40);
  ASSERT_TRUE(g.Game().Step(19));
  const double x = Num(id, "x"), y = Num(id, "y"), z = Num(id, "z");
  ASSERT_TRUE(g.Game().Step());
  EXPECT_FALSE(Exists(id));
  EXPECT_EQ(LinesWith("collect_child"),
            std::vector<std::string>{"WARN obj_collectible_parent.collect_child: Method not overwritten by child object"});
  ASSERT_EQ(SoundsAt().size(), 1u);
  EXPECT_EQ(SoundsAt()[0], (std::vector<double>{double(asset::snd_pickup), x, y, SoundsAt()[0][3]}));
  EXPECT_NEAR(SoundsAt()[0][3], z, 1e-6);
  EXPECT_EQ(Gold(), 0);
}

}  // namespace obj_collectible_parent_test
