// Ammunition pickups in the level, collected by its player: the kind drawn at random and its
// sprite, the bomb's fuse where it is lit and where it follows, one shot into the player's
// ranged weapon and nothing into any other, and the fuses put out when bombs are collected.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/objects/collectibles/PickupRoomTestSupport.h"

namespace obj_cannonball_collectable_test {

using kfl::Value;
using pickup_room::PickupLevel;
using pickup_room::S;
using pickup_room::SoundsAt;
namespace asset = kfl::asset;

// Runs cannonball pickups in a level and checks the object, its emitter and its model at each
// stage. Create chooses the kind at random, so tests that need a certain kind get it from
// MakeKind, while the first test draws a thousand. Collection is driven in two stages: 25 Steps
// with the player out of reach, which outlast the 20-frame cooldown, then a move of the player
// onto the pickup and one more Step. Each test ends by expecting Faults() to be empty.
class Ammunition : public PickupLevel {
 protected:
  // A pickup of the kind asked for: the seeds are tried in turn.
  double MakeKind(int kind, double x, double y, const char* settings = nullptr) {
    // Create overwrites a given kind with its own draw, so the seed is the way to steer it. The
    // loop has no limit and ends only when a draw matches, so kind must be one of the two that
    // Create can choose. The generator is left wherever the matching seed took it.
    for (double seed = 1;; ++seed) {
      s.Builtin("random_set_seed", {seed});
      const double id = Make(asset::obj_cannonball_collectable, x, y, "instances", settings);
      if (Num(id, "cannonball_type") == kind) return id;
      s.Builtin("instance_destroy", {id});
    }
  }
  std::vector<double> Position(const Value& matrix) {
    // Elements 12, 13 and 14 of a 4x4 matrix hold its translation: x, y and z.
    return {kfl::real(kfl::at(matrix, 12)), kfl::real(kfl::at(matrix, 13)), kfl::real(kfl::at(matrix, 14))};
  }
};

TEST_F(Ammunition, AboutHalfAreBeachBallsAndHalfBombsEachWithItsSprite) {
  EXPECT_EQ(Show(s.Builtin("sprite_get_name", {129.0})), "spr_pickup_beachball");
  EXPECT_EQ(Show(s.Builtin("sprite_get_name", {131.0})), "spr_pickup_bomb");
  // A fixed seed makes the draws, and so the two counts below, repeat from run to run.
  s.Builtin("random_set_seed", {7.0});
  int balls = 0, bombs = 0;
  for (int i = 0; i < 1000; ++i) {
    // a kind given at creation does not survive Create
    const double id = Make(asset::obj_cannonball_collectable, 40, 40, "instances", R"({"cannonball_type": 9})");
    const double kind = Num(id, "cannonball_type"), sprite = Num(id, "sprite_index");
    // Create assigns pe_fire only in the bomb's branch, so the mere existence of the variable
    // tells the kinds apart.
    const bool fuse = kfl::truthy(s.Builtin("variable_instance_exists", {id, S("pe_fire")}));
    if (kind == asset::obj_cannonball_beachball) {
      ++balls;
      ASSERT_EQ(sprite, asset::spr_pickup_beachball);
      ASSERT_FALSE(fuse);
    } else {
      ++bombs;
      ASSERT_EQ(kind, asset::obj_cannonball_bomb);
      ASSERT_EQ(sprite, asset::spr_pickup_bomb);
      ASSERT_TRUE(fuse);
    }
    ASSERT_EQ(Num(id, "image_speed"), 0);
    ASSERT_EQ(Num(id, "target"), asset::obj_player);
    // This and the next two values are the parent's defaults, which this object's Create leaves
    // alone.
    ASSERT_EQ(Num(id, "move_distance"), 22);
    ASSERT_EQ(Num(id, "pick_up_distance"), 14);
    ASSERT_EQ(Num(id, "sound_pickup"), asset::snd_pickup);
    s.Builtin("instance_destroy", {id});
  }
  EXPECT_EQ(balls + bombs, 1000);
  // With a total of 1000, the two bounds together keep each count between 451 and 549.
  EXPECT_GT(balls, 450);
  EXPECT_GT(bombs, 450);
  EXPECT_EQ(Faults(), std::vector<std::string>{});
}

TEST_F(Ammunition, TheBombsFuseIsLitAboveTheSpriteThenFollowsItWithoutTheBob) {
  // The settings put z in place before Create reads it. With z at 6 and a sprite 16 high,
  // sprite_top becomes 22 and the fuse is lit at (40, 50 - 7, 22).
  const double id = MakeKind(asset::obj_cannonball_bomb, 40, 50, R"({"z": 6})");
  const Value fuse = Get(id, "pe_fire");
  EXPECT_EQ(Num(id, "sprite_top"), 6 + 16) << "the sprite's height at Create, unscaled yet";
  EXPECT_EQ(Position(s.Member(fuse, "start_mat")), (std::vector<double>{40, 43, 22}));
  // Comparing object pointers shows that the emitter holds the controller's own type, and below
  // its own system, rather than equal copies.
  EXPECT_EQ(s.Member(fuse, "part_type").raw()->m_pObj,
            s.Call(s.Global("spart_controller"), "get_parttype", {S("flames_small")}).raw()->m_pObj);
  EXPECT_EQ(s.Member(fuse, "part_system").raw()->m_pObj, System("fire").raw()->m_pObj);
  EXPECT_EQ(kfl::real(s.Member(fuse, "particles_per_step")), 32);
  EXPECT_EQ(kfl::real(s.Member(fuse, "type")), 1);
  EXPECT_TRUE(kfl::truthy(s.Member(fuse, "is_dynamic")));
  EXPECT_EQ(kfl::real(s.Member(fuse, "shape")), 2);
  EXPECT_EQ(kfl::real(s.Member(fuse, "distribution")), 1);
  // No player is made here, so the end of the cooldown at frame 20 collects nothing. Positions are
  // read after each Step, because the pickup moves first and then places model and fuse from the
  // result.
  for (int frame = 0; frame < 40; ++frame) {
    ASSERT_TRUE(g.Game().Step());
    const double x = Num(id, "x"), y = Num(id, "y"), z = Num(id, "z");
    ASSERT_EQ(Position(s.Member(fuse, "end_mat")), (std::vector<double>{x - 4, y + 1, z + 16 + 4})) << frame;
    const Value model = Get(id, "zmodel");
    ASSERT_EQ(Position(s.Member(model, "matrix")), (std::vector<double>{x, y, z + Num(id, "z_float")})) << frame;
  }
  // z_float stays 0 until the pickup rests on the ground, so a positive value proves that the loop
  // reached frames where the model was lifted and the fuse was not.
  EXPECT_GT(Num(id, "z_float"), 0) << "it bobs, the fuse does not";
  EXPECT_EQ(Faults(), std::vector<std::string>{});
}

TEST_F(Ammunition, ThePlayerGetsOneShotOfTheKindInARangedWeaponAndNothingInAnother) {
  struct Case {
    const char* what;
    int kind;
    int weapon;  // 0 none, 1 a melee Weapon, 2 the player's cannon (a WeaponRanged)
    bool given;
  };
  const Case cases[] = {
      {"bomb, cannon", asset::obj_cannonball_bomb, 2, true},
      {"beach ball, cannon", asset::obj_cannonball_beachball, 2, true},
      {"bomb, no weapon", asset::obj_cannonball_bomb, 0, false},
      {"beach ball, a sword", asset::obj_cannonball_beachball, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const double id = MakeKind(c.kind, 40, 40);
    // the player's own cannon carries both special kinds, locked
    const double player = Player(100, 100);
    const Value weapon = Get(player, "weapon");
    // the reward alone answers whether it gave; the player draws its weapon, so it steps with its cannon
    if (c.weapon != 2) {
      Set(player, "weapon", c.weapon == 1 ? Kept(s.New("Weapon", {Value(), 123.0})) : Value());
      // Calling the reward directly bypasses collect, so the pickup is not destroyed and can still
      // be collected below, once the cannon is back.
      EXPECT_FALSE(kfl::truthy(Call(id, "collect_child", {player})));
      Set(player, "weapon", weapon);
      for (int kind : {asset::obj_cannonball_beachball, asset::obj_cannonball_bomb})
        EXPECT_EQ(s.Real(weapon, "get_ammo_amount", {kfl::ObjectRef(kind)}), 0) << kind;
    }
    // The player waits at (100, 100), about 85 away and well past the pull distance of 22, so the
    // pickup can cool down and settle undisturbed.
    ASSERT_TRUE(g.Game().Step(25));
    const double x = Num(id, "x"), y = Num(id, "y"), z = Num(id, "z");
    Set(player, "x", x), Set(player, "y", y);
    SoundsAt().clear();
    ASSERT_TRUE(g.Game().Step());
    EXPECT_FALSE(Exists(id));
    ASSERT_EQ(SoundsAt().size(), 1u);
    // The fourth element is copied from the actual entry, so this compares sound, x and y exactly
    // and leaves the height to the tolerance below.
    EXPECT_EQ(SoundsAt()[0], (std::vector<double>{double(asset::snd_pickup), x, y, SoundsAt()[0][3]}));
    EXPECT_NEAR(SoundsAt()[0][3], z, 1e-6);
    if (c.weapon == 2) {
      // Reading both kinds exposes a shot credited to the wrong one: the other kind must still
      // have 0 and stay locked.
      for (int kind : {asset::obj_cannonball_beachball, asset::obj_cannonball_bomb}) {
        const Value info = s.Builtin("struct_get", {s.Member(weapon, "ammo"), kfl::ObjectRef(kind)});
        EXPECT_EQ(s.Real(weapon, "get_ammo_amount", {kfl::ObjectRef(kind)}), kind == c.kind ? 1 : 0) << kind;
        EXPECT_EQ(kfl::truthy(s.Member(info, "is_unlocked")), kind == c.kind) << kind;
      }
    }
    // The next case needs a cannon without shots, and its pickup must not find this player as the
    // nearest target.
    s.Builtin("instance_destroy", {player});
  }
  EXPECT_EQ(Faults(), std::vector<std::string>{});
}

TEST_F(Ammunition, TenBombsCollectedPutOutTenFusesThatStayListedAtRateZero) {
  const int streaming = Streaming("fire"), listed = Listed("fire");
  const double player = Player(100, 100);
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    // The player still stands where the last bomb was collected, so it has to leave before the
    // next one appears there.
    Set(player, "x", 100.0), Set(player, "y", 100.0);
    // Draws rejected here are beach balls, which have no fuse, so they change neither count.
    const double id = MakeKind(asset::obj_cannonball_bomb, 40, 40);
    // Holding the emitter here keeps it readable after its pickup is gone.
    const Value fuse = Get(id, "pe_fire");
    // The count is one above the start, not i + 1, because the fuses of earlier bombs have already
    // stopped.
    EXPECT_EQ(Streaming("fire"), streaming + 1);
    ASSERT_TRUE(g.Game().Step(25));
    Set(player, "x", Num(id, "x")), Set(player, "y", Num(id, "y"));
    ASSERT_TRUE(g.Game().Step());
    ASSERT_FALSE(Exists(id));
    // stopped in the collecting Step, and moved by the rest of that Step: it emits nothing more
    EXPECT_EQ(kfl::real(s.Member(fuse, "type")), 0);
    EXPECT_EQ(kfl::real(s.Member(fuse, "particles_per_step")), 0);
    EXPECT_EQ(Streaming("fire"), streaming);
  }
  // One player, and so one cannon, serves all ten rounds, which is why the shots add up.
  EXPECT_EQ(s.Real(Get(player, "weapon"), "get_ammo_amount", {asset::obj_cannonball_bomb}), 10);
  ASSERT_TRUE(g.Game().Step(600));
  EXPECT_EQ(Streaming("fire"), streaming);
  EXPECT_EQ(Listed("fire"), listed + 10) << "a stopped emitter stays in its system's list";
  EXPECT_EQ(Faults(), std::vector<std::string>{});
}

TEST_F(Ammunition, PickupsOfOneKindShareTheRenderersVertexBuffer) {
  const double a = MakeKind(asset::obj_cannonball_beachball, 20, 20), b = MakeKind(asset::obj_cannonball_beachball, 60, 20);
  const double c = MakeKind(asset::obj_cannonball_bomb, 100, 20);
  const auto buffer = [&](double id) { return kfl::real(s.Member(Get(id, "zmodel"), "vertex_buffer")); };
  EXPECT_EQ(Show(s.Builtin("instanceof", {Get(a, "zmodel")})), "ZModelBufferShell");
  // Create sets the sprite before it asks for the model, so the buffer goes by sprite: two beach
  // balls get the same one, the bomb another.
  EXPECT_EQ(buffer(a), buffer(b));
  EXPECT_NE(buffer(a), buffer(c));
  for (double id : {a, b, c}) EXPECT_TRUE(kfl::truthy(s.Member(Get(id, "zmodel"), "is_vbuff_shared")));
  EXPECT_EQ(Faults(), std::vector<std::string>{});
}

}  // namespace obj_cannonball_collectable_test
