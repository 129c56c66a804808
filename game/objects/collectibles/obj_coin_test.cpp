// Coins in the level, collected by its player: the cooldown, the distances at which the player
// pulls and collects them, the gold, the sound and the sparkle of each one collected, and the
// model that shows the running animation and bobs above the coin.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "game/objects/collectibles/PickupRoomTestSupport.h"

namespace obj_coin_test {

using kfl::Value;
using pickup_room::PickupLevel;
using pickup_room::S;
using pickup_room::SoundsAt;
namespace asset = kfl::asset;

// Places coins in a level and steps the game to see the parent pickup's Step and the coin's own
// reward work together. A coin ignores the player for its first 20 frames, so the tests either put
// the player on it from the start or let it cool down alone and bring a collector afterwards. Gold
// lives in the global stats and can be read once the coin is gone, whereas its mover, model and
// shadow have to be read while it exists. Each test ends by expecting no faults.
class Coins : public PickupLevel {
 protected:
  double Component(double id, const char* vector, const char* axis) {
    return kfl::real(s.Member(s.Member(Get(id, "mover"), vector), axis));
  }
};

TEST_F(Coins, TheCooldownHoldsTwentyFramesThenThePlayerStandingOnItCollectsIt) {
  const double coin = Make(asset::obj_coin, 40, 40);
  const double player = Player(40, 40);
  // The loop covers frames 1 to 19. The Step after it is the 20th, in which the cooldown ends and
  // the coin, finding the player at distance 0, is collected at once.
  for (int frame = 1; frame < 20; ++frame) {
    ASSERT_TRUE(g.Game().Step());
    ASSERT_TRUE(Exists(coin)) << "frame " << frame;
    ASSERT_FALSE(kfl::truthy(Get(coin, "is_pickup_cooldown_complete"))) << "frame " << frame;
  }
  ASSERT_TRUE(g.Game().Step());
  EXPECT_FALSE(Exists(coin)) << "collected in the Step of the cooldown's frame";
  EXPECT_EQ(Gold(), 1);
  // The sparkle runs in the player's scope, but collect destroys only after leaving it, so the
  // coin goes and the player stays.
  EXPECT_TRUE(Exists(player));
  EXPECT_EQ(Faults(), std::vector<std::string>{});
}

TEST_F(Coins, ThePlayerCollectsWithin14PullsWithin32AndOnlyThePlayerCounts) {
  struct Case {
    const char* what;
    bool player;      // else an actor that is not the player
    double d, angle;  // from the coin, in the plane
    double height;    // the collector's z
    bool collected, pulled;
  };
  // Both limits include their end value. 14.000005 still counts as 14 because the runtime's
  // comparison allows a tiny difference, while 14.0001 is outside it and only pulls. Height has no
  // effect, as the distance is measured in x and y alone.
  const Case cases[] = {
      {"on it", true, 0, 0, 0, true, false},
      {"at 14", true, 14, 0, 0, true, false},
      {"at 14.000005", true, 14.000005, 0, 0, true, false},
      {"at 14.000005, high above", true, 14.000005, 0, 200, true, false},
      {"at 14.0001", true, 14.0001, 0, 0, false, true},
      {"at 20 east", true, 20, 0, 0, false, true},
      {"at 20 north, below", true, 20, 90, -50, false, true},
      {"at 20 south-west", true, 20, 225, 30, false, true},
      {"at 32", true, 32, 0, 0, false, true},
      {"at 33", true, 33, 0, 0, false, false},
      {"another actor on it", false, 0, 0, 0, false, false},
      {"another actor at 20", false, 20, 0, 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const double coin = Make(asset::obj_coin, 40, 40);
    // The collector is made only after this wait, or the coin would react to it as soon as the
    // cooldown ended.
    ASSERT_TRUE(g.Game().Step(25));  // cooled down, resting on the floor
    ASSERT_TRUE(kfl::truthy(Get(coin, "is_pickup_cooldown_complete")));
    ASSERT_EQ(Component(coin, "move_velocity", "x"), 0);
    const double x = Num(coin, "x"), y = Num(coin, "y");
    const double a = c.angle * M_PI / 180;
    // Angles run counter-clockwise while the room's y grows downwards, hence the minus: 20 at 90
    // degrees puts the collector at y - 20.
    const double cx = x + c.d * std::cos(a), cy = y - c.d * std::sin(a);
    const double collector = c.player ? Player(cx, cy) : Walker(cx, cy, entity_room::kSand);
    Set(collector, "z", c.height);
    // Gold adds up over the cases, so each is measured against the amount just before its Step.
    const double gold = Gold();
    ASSERT_TRUE(g.Game().Step());
    EXPECT_EQ(!Exists(coin), c.collected);
    EXPECT_EQ(Gold(), gold + (c.collected ? 1 : 0));
    // A collected coin has no mover left to read.
    if (Exists(coin)) {
      // add_move(1, direction): the mover's whole move speed towards the collector
      const double vx = Component(coin, "move_velocity", "x"), vy = Component(coin, "move_velocity", "y");
      if (c.pulled) {
        // The coin adds the pull after its move for this Step, so the fresh velocity shows here.
        // At 225 degrees it is about (-1.41, 1.41), towards the south-west.
        EXPECT_NEAR(vx, 2 * std::cos(a), 1e-5);
        EXPECT_NEAR(vy, -2 * std::sin(a), 1e-5);
      } else {
        EXPECT_EQ(std::hypot(vx, vy), 0);
      }
      s.Builtin("instance_destroy", {coin});
    }
    // A player left behind could be the nearest target of the next case's coin.
    s.Builtin("instance_destroy", {collector});
  }
  EXPECT_EQ(Faults(), std::vector<std::string>{});
}

TEST_F(Coins, EachCoinAddsOneGoldPlaysItsSoundAndSparklesAtThePlayer) {
  const double player = Player(40, 40);
  const Value sparkle = s.Call(s.Global("spart_controller"), "get_parttype", {S("sparkle")});
  std::set<double> bursts;
  for (int i = 0; i < 12; ++i) {
    SCOPED_TRACE(i);
    // The coins appear at x 40, 41 and 42 in turn, at most 2 from the player and so inside the 14
    // for collection.
    const double coin = Make(asset::obj_coin, 40 + i % 3, 40);
    // This stops one Step short of the cooldown's end, so the coin's last position can be read and
    // the next Step contains the collection alone.
    ASSERT_TRUE(g.Game().Step(19));
    const double x = Num(coin, "x"), y = Num(coin, "y"), z = Num(coin, "z");
    SoundsAt().clear();
    ASSERT_TRUE(g.Game().Step());
    ASSERT_FALSE(Exists(coin));
    EXPECT_EQ(Gold(), i + 1);
    ASSERT_EQ(SoundsAt().size(), 1u);
    EXPECT_EQ(SoundsAt()[0], (std::vector<double>{double(asset::snd_coin), x, y, SoundsAt()[0][3]}));
    EXPECT_NEAR(SoundsAt()[0][3], z, 1e-6) << "at the coin, resting";
    // the player's emitter moved to the player, bursting sparkles
    const Value pe = Get(player, "pe_entity");
    EXPECT_EQ(Show(s.Builtin("instanceof", {s.Member(pe, "part_type")})), "SpartType");
    EXPECT_TRUE(kfl::truthy(s.Builtin("is_struct", {sparkle})));
    EXPECT_EQ(s.Member(pe, "part_type").raw()->m_pObj, sparkle.raw()->m_pObj);
    const Value at = s.Member(pe, "end_mat");
    // For coins made at 41 or 42 this tells the player's position from the coin's, as the sparkle
    // belongs to the collector.
    EXPECT_EQ((std::vector<double>{kfl::real(kfl::at(at, 12)), kfl::real(kfl::at(at, 13))}), (std::vector<double>{40, 40}));
    EXPECT_NEAR(kfl::real(kfl::at(at, 14)), Num(player, "z"), 1e-6) << "the player's height, on the floor";
    // Multiplied by 99999 and rounded, life_span gives back the number of particles in the burst.
    bursts.insert(std::round(kfl::real(s.Member(pe, "life_span")) * 99999));
  }
  // irandom_range includes both ends, and twelve coins have to show both sizes.
  EXPECT_EQ(bursts, (std::set<double>{2, 3}));
  EXPECT_EQ(Faults(), std::vector<std::string>{});
}

TEST_F(Coins, AtTheGoldsMaximumTheGoldStaysAndTheCoinStillGoes) {
  // A gold stat that starts at its maximum of 5 leaves no room for the coin's 1.
  s.SetMember(s.Global("stats"), "gold", s.New("Stat", {5.0, 5.0}));
  const double coin = Make(asset::obj_coin, 40, 40);
  Player(40, 40);
  SoundsAt().clear();  // the player's snore as it falls asleep
  ASSERT_TRUE(g.Game().Step(20));
  // collect ignores what the reward achieved, so the sound plays and the coin is destroyed even
  // when no gold could be added.
  EXPECT_FALSE(Exists(coin));
  EXPECT_EQ(Gold(), 5);
  EXPECT_EQ(SoundsAt().size(), 1u);
  EXPECT_EQ(Faults(), std::vector<std::string>{});
}

TEST_F(Coins, TheModelShowsTheRunningFrameAndBobsAboveTheCoinWhileTheShadowStaysAtIt) {
  EXPECT_EQ(kfl::real(s.Builtin("object_get_sprite", {double(asset::obj_coin)})), asset::spr_coin);
  const double a = Make(asset::obj_coin, 20, 30), b = Make(asset::obj_coin, 90, 100);
  const Value model = Get(a, "zmodel");
  EXPECT_EQ(Show(s.Builtin("instanceof", {model})), "ZModelSprite");
  EXPECT_TRUE(kfl::truthy(s.Member(model, "is_in_render_queue")));
  EXPECT_EQ(Num(a, "image_speed"), 1);
  EXPECT_EQ(Num(a, "shadow_radius"), 2);
  std::set<double> frames;
  // Both start outside the bob's range of 0 to 4, so the first landed frame replaces them.
  double low = 10, high = -10;
  // The lifetime is at least 480 * 0.95 = 456 frames, so neither coin can expire within these 150.
  for (int frame = 0; frame < 150; ++frame) {
    ASSERT_TRUE(g.Game().Step());
    const double z = Num(a, "z"), z_float = Num(a, "z_float");
    frames.insert(std::floor(Num(a, "image_index")));
    ASSERT_EQ(kfl::real(s.Member(model, "subimg")), Num(a, "image_index")) << frame;
    ASSERT_EQ(kfl::real(s.Member(model, "sprite")), asset::spr_coin);
    const Value m = s.Member(model, "matrix");
    ASSERT_EQ(kfl::real(kfl::at(m, 12)), Num(a, "x"));
    ASSERT_EQ(kfl::real(kfl::at(m, 13)), Num(a, "y"));
    ASSERT_EQ(kfl::real(kfl::at(m, 14)), z + z_float) << frame;
    // the capsule stands on z, its lower sphere's centre one radius up
    const Value collider = Get(a, "collider");
    ASSERT_EQ(kfl::real(s.Member(collider, "z")), z + kfl::real(s.Member(collider, "radius"))) << frame;
    const Value shadow = Get(a, "shadow");
    // The coin's Draw passes z without z_float, so the shadow does not bob. Its height is kept
    // from going below 0, and the zfight added here is the shadow's own.
    ASSERT_NEAR(kfl::real(kfl::at(s.Member(shadow, "matrix"), 14)), std::max(0.0, z) + kfl::real(s.Member(shadow, "zfight")),
                1e-9);
    // The bob is computed only on the ground, so the checks below would not hold while the coin is
    // still falling.
    if (frame < 5) continue;  // landed
    ASSERT_TRUE(kfl::truthy(s.Member(Get(a, "collider"), "is_on_ground"))) << frame;
    ASSERT_NEAR(z, 0, 1e-6) << frame;
    // two resting coins bob together, each above its own small lift
    const double bob = z_float - Num(a, "zfight");
    ASSERT_NEAR(bob, Num(b, "z_float") - Num(b, "zfight"), 1e-12) << frame;
    ASSERT_TRUE(bob >= 0 && bob <= 4) << bob;
    low = std::min(low, bob), high = std::max(high, bob);
  }
  // Together with the range check in the loop, these two show that the bob swings over nearly its
  // full height instead of staying somewhere in between.
  EXPECT_LT(low, 0.05);
  EXPECT_GT(high, 3.95);
  EXPECT_EQ(frames.size(), 6u) << "every frame of the coin's animation";
  for (double id : {a, b}) {
    EXPECT_TRUE(Num(id, "zfight") >= 0.001 && Num(id, "zfight") <= 0.01);
    EXPECT_TRUE(Exists(id));
  }
  // Each coin draws its lift at random, so two coins at rest sit at slightly different heights.
  EXPECT_NE(Num(a, "zfight"), Num(b, "zfight"));
  EXPECT_EQ(Faults(), std::vector<std::string>{});
}

}  // namespace obj_coin_test
