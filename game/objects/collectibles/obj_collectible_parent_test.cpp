// The pickup base in the level: its lifetime and when its end removes a pickup (in or out of a
// camera's view), the lifetimes that arm nothing; by the level's player, a pickup gone
// before its cooldown ends and a target that names no instance, and by a skeleton, a pickup
// without a reward of its own collected.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "game/objects/collectibles/PickupRoomTestSupport.h"

namespace obj_collectible_parent_test {

using kfl::Value;
using pickup_room::PickupLevel;
using pickup_room::S;
using pickup_room::SoundsAt;
namespace asset = kfl::asset;

// A camera of the test's own in the level's place, which sees the strips' left edge (x below 64,
// any y and height: w = 1, x' = x / 32 - 1); nothing renders its view, so its in-view matrix stays
// as set. The level's camera is back at the test's end.
class PickupBase : public PickupLevel {
 protected:
  void SetUp() override {
    PickupLevel::SetUp();
    s.SetGlobal("t_level_camera", g.Global("camera"));
    const Value camera = s.New("Camera");
    s.SetMember(camera, "in_view_mat",
                s.Builtin("json_parse", {S("[0.03125, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0,  -1, 0, 0.5, 1]")}));
    s.SetGlobal("camera", camera);
  }
  void TearDown() override {
    s.SetGlobal("camera", g.Global("t_level_camera"));
    s.SetGlobal("t_level_camera", Value());
    PickupLevel::TearDown();
  }
  bool InView(double x, double y, double z) { return kfl::truthy(s.Call(s.Global("camera"), "is_in_view", {x, y, z})); }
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
    ASSERT_TRUE(g.Game().Step(9));
    ASSERT_TRUE(Exists(id));
    // %s x=%g y=%g z=%g view=%s mat=%s to=%g,%g,%g\n", c.what, Num(id,"x"), Num(id,"y"), Num(id,"z"), Show(s.Call(s.Global("camera"), "is_in_view", {Get(id,"x"),Get(id,"y"),Get(id,"z")})).c_str(), Show(s.Member(s.Global("camera"),"in_view_mat")).c_str(), kfl::real(s.Member(s.Global("camera"),"xto")), kfl::real(s.Member(s.Global("camera"),"yto")), kfl::real(s.Member(s.Global("camera"),"zto")));
    ASSERT_TRUE(g.Game().Step());
    EXPECT_EQ(!Exists(id), c.gone);
    if (Exists(id)) {
      EXPECT_LE(Alarm0(id), 0) << "not armed again";
      Set(id, "x", 100.0);  // out of view now
      ASSERT_TRUE(g.Game().Step(600));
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
  ASSERT_TRUE(g.Game().Step(600));
  for (double id : ids) EXPECT_TRUE(Exists(id));
  EXPECT_EQ(Faults(), std::vector<std::string>{});
}

TEST_F(PickupBase, TheCameraSeesTheLeftEdgeFrameAfterFrameAndTheLevelsPartsAreThere) {
  EXPECT_TRUE(kfl::truthy(s.Builtin("is_struct", {System("fire")})));
  for (int frame = 0; frame < 3; ++frame) {
    EXPECT_TRUE(InView(63, 120, 40)) << frame;
    EXPECT_FALSE(InView(65, 10, 0)) << frame;
    ASSERT_TRUE(g.Game().Step(5));
  }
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
