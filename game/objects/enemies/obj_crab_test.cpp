// The small crab on the game's own data in the island room. It has no mover, collider or AI of
// its own and the enemy's Step needs them, so every crab here is made and gone before a step
// runs; where it goes through its Clean Up, the test first gives it the parts that event
// releases, as a child's Create would. Its values and its claw, the box the claw swings against
// the player, its random mirror image, and its death: the kill, the reward, the chunks of its
// look and the way out of its swarm's list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "game/objects/enemies/EnemyRoomTestSupport.h"

namespace obj_crab_test {

using entity_room::S;
using entity_room::Show;
using entity_room::Sounds;
using kfl::Value;
namespace asset = kfl::asset;

constexpr double kSand = entity_room::kStripHeight[entity_room::kSand];

class Crabs : public enemy_room::EnemyRoom {
 protected:
  void SetUp() override {
    EnemyRoom::SetUp();
    state_before = s.Member(g.Global("level_states"), "state_name");
  }
  void TearDown() override {
    s.SetMember(g.Global("level_states"), "state_name", state_before);
    s.Call(s.Member(g.Of("item_manager", "modifiers"), "luck"), "set", {0.0});
    for (double id : made)  // a crab left by a failed check goes as the others do
      if (Exists(id) && Num(id, "object_index") == asset::obj_crab &&
          !kfl::truthy(s.Builtin("variable_instance_exists", {id, S("ai")})))
        Equip(id);
    EnemyRoom::TearDown();
  }
  // A crab on the sand, its creation variables (a JSON text) set before its Create.
  double Crab(double x, double y, const std::string& more = "") {
    const std::string json = "{\"z\": " + std::to_string(kSand) + (more.empty() ? "" : ", " + more) + "}";
    const double id = kfl::real(s.Builtin("instance_create_layer",
                                          {x, y, S("instances"), double(asset::obj_crab), s.Builtin("json_parse", {S(json.c_str())})}));
    made.push_back(id);
    return id;
  }
  // What a child's Create gives and the enemy's Clean Up releases: a mover, a capsule at its feet
  // and an AI wired to it.
  void Equip(double id) {
    Set(id, "mover", s.New("Mover", {}, Pointer(id)));
    Set(id, "collider", s.New("ColmeshColliderCapsule", {Num(id, "x"), Num(id, "y"), Num(id, "z")}));
    Set(id, "ai", s.New("AIController", {}, Pointer(id)));
    AiInit(id);
  }
  static bool Same(const Value& a, const Value& b) { return kfl::eq(a, b); }
  double Hp(double id) { return s.Real(Get(id, "hp"), "get"); }
  double Kills() { return s.Real(g.Of("stats", "kills"), "get"); }
  double Gold() { return s.Real(g.Of("stats", "gold"), "get"); }
  double Ammo(double player, int type) {
    return s.Real(Get(player, "weapon"), "get_ammo_amount", {kfl::ObjectRef(type)});
  }
  std::vector<double> List(const Value& list) {
    std::vector<double> out;
    for (int i = 0; i < kfl::to_int(s.Builtin("ds_list_size", {list})); ++i)
      out.push_back(kfl::real(s.Builtin("ds_list_find_value", {list, double(i)})));
    return out;
  }

  Value state_before;
};

TEST_F(Crabs, ACrabKeepsItsLooksItsClawItsSpeedAndItsHeight) {
  std::vector<double> speeds;
  for (int n = 0; n < 40; ++n) {
    const double id = Crab(100, 100);
    EXPECT_TRUE(Same(Get(id, "sprite_idle"), asset::spr_crab_idle));
    EXPECT_TRUE(Same(Get(id, "sprite_move"), asset::spr_crab_move));
    EXPECT_TRUE(Same(Get(id, "sprite_attack_melee"), asset::spr_crab_attack));
    EXPECT_TRUE(Same(Get(id, "sound_death"), asset::snd_crab_death));
    EXPECT_EQ(Num(id, "sprite_index"), asset::spr_crab_idle);
    EXPECT_EQ(Num(id, "death_type"), 0) << "the chunks of the death types";
    EXPECT_EQ(Num(id, "height"), 16);
    EXPECT_EQ(Num(id, "swarm"), -4) << "in no swarm until a creator names one";
    speeds.push_back(Num(id, "max_speed"));
    // still the enemy: one hit point, rising out of the sand
    EXPECT_EQ(Hp(id), 1);
    EXPECT_EQ(Show(Of(id, "states", "state_name")), "appearing");
    EXPECT_FALSE(kfl::truthy(s.Builtin("variable_instance_exists", {id, S("ai")})));
    EXPECT_EQ(Num(id, "mover"), -4);
    Equip(id);
    s.Builtin("instance_destroy", {id, false});
  }
  EXPECT_GE(*std::min_element(speeds.begin(), speeds.end()), 1);
  EXPECT_LT(*std::max_element(speeds.begin(), speeds.end()), 2);
  EXPECT_GT(*std::max_element(speeds.begin(), speeds.end()) - *std::min_element(speeds.begin(), speeds.end()), 0.5)
      << "drawn for each crab";

  // the claw: a melee weapon of push 3, the default damage and cooldown, a disarm chance of 1,
  // no reach of its own, the claw sound, and a box 20 by 20 about the crab of the melee type
  const double id = Crab(100, 100);
  const Value claw = Get(id, "weapon");
  EXPECT_EQ(Show(s.Builtin("instanceof", {claw})), "WeaponMelee");
  EXPECT_TRUE(kfl::truthy(s.Builtin("is_instanceof", {claw, g.Global("Weapon")})));
  struct Member {
    const char* name;
    double value;
  };
  for (const Member& m : {Member{"zmodel", -1}, Member{"disarm_sprite", -1}, Member{"knockback", 3}, Member{"damage", 1},
                          Member{"reach", 0}, Member{"attack_range_max", 10}, Member{"attack_range_min", 0}}) {
    EXPECT_EQ(kfl::real(s.Member(claw, m.name)), m.value) << m.name;
  }
  EXPECT_EQ(s.Real(claw, "get_disarm_chance"), 1);
  EXPECT_TRUE(Same(s.Member(claw, "sound_attack"), asset::snd_crab_claw));
  const double cooldown = kfl::real(s.Member(s.Member(claw, "cooldown"), "duration"));
  EXPECT_TRUE(cooldown >= 900 && cooldown < 1300) << cooldown << " ms";
  const Value box = s.Member(claw, "hitbox");
  EXPECT_EQ(Show(s.Builtin("instanceof", {box})), "Hitbox");
  for (const Member& m : {Member{"width", 20}, Member{"height", 20}, Member{"xoffset", 0}, Member{"yoffset", 0},
                          Member{"object", asset::obj_prop_actor}, Member{"damage_type", 3}}) {
    EXPECT_EQ(kfl::real(s.Member(box, m.name)), m.value) << m.name;
  }
  EXPECT_EQ(Show(s.Member(box, "owner")), "undefined");
  // Alarm 3 runs and does nothing
  const double x = Num(id, "x"), xscale = Num(id, "image_xscale");
  s.Builtin("event_perform", {2.0, 3.0}, Pointer(id));
  EXPECT_EQ(Num(id, "x"), x);
  EXPECT_EQ(Num(id, "image_xscale"), xscale);
  Equip(id);
  s.Builtin("instance_destroy", {id, false});
  EXPECT_EQ(Errors(), std::vector<std::string>{});
}

TEST_F(Crabs, AboutHalfOfTheCrabsFaceTheOtherWayWhateverTheirScaleBefore) {
  s.Builtin("random_set_seed", {191.0});
  const double before[] = {1, 2.5, -1, -0.5};
  int mirrored[4] = {}, total = 0;
  for (int n = 0; n < 200; ++n) {
    const double scale = before[n % 4];
    const double id = Crab(100, 100, "\"image_xscale\": " + std::to_string(scale));
    const double after = Num(id, "image_xscale");
    ASSERT_EQ(std::fabs(after), std::fabs(scale)) << n;
    if (after != scale) ++mirrored[n % 4], ++total;
    Equip(id);
    s.Builtin("instance_destroy", {id, false});
  }
  EXPECT_GE(total, 80);
  EXPECT_LE(total, 120);
  for (int k = 0; k < 4; ++k) {
    EXPECT_GE(mirrored[k], 15) << before[k];
    EXPECT_LE(mirrored[k], 35) << before[k];
  }
  EXPECT_EQ(Errors(), std::vector<std::string>{});
}

TEST_F(Crabs, TheClawsBoxHurtsAndPushesThePlayerWithinItAndNeverTheCrab) {
  const double player = Make(asset::obj_player, 300, 600, kSand);
  ASSERT_TRUE(g.Game().Step(1)) << "the player in the collision tree from its first step";
  for (int i = 0; i < 300 && !kfl::truthy(s.Builtin("audio_group_is_loaded", {1.0})); ++i) ASSERT_TRUE(g.Game().Step(1));
  s.SetMember(g.Global("sound_controller"), "is_sfx_disabled", false);
  const double full = Hp(player);
  struct Case {
    double dx;       // the crab this far west of the player
    double dir;      // the swing's direction
    double reach;    // -1: the crab's own claw; else a claw of this reach with the same box
    bool hurt;
  } const cases[] = {
      {0, 0, -1, true},     {8, 90, -1, true},   {-8, 200, -1, true}, {60, 0, -1, false},
      {-60, 180, -1, false}, {40, 0, 40, true},  {40, 180, 40, false}, {-40, 180, 40, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("dx " + std::to_string(c.dx) + " dir " + std::to_string(c.dir) + " reach " + std::to_string(c.reach));
    s.Call(Get(player, "hp"), "set_vincible");
    s.Call(Get(player, "hp"), "set", {full});
    s.Call(Of(player, "mover", "force_velocity"), "set_components", {0.0, 0.0, 0.0});
    const double crab = Crab(300 - c.dx, 600, "\"start_buried\": false");
    Value claw = Get(crab, "weapon");
    if (c.reach >= 0) {
      claw = s.New("WeaponMelee", {-1.0, -1.0, 3.0, Value(), Value(), 1.0, c.reach, 0.0,
                                   asset::snd_crab_claw, s.Member(claw, "hitbox")});
      EXPECT_EQ(kfl::real(s.Member(claw, "attack_range_max")), c.reach + 10);
    }
    const double hp = Hp(player);
    Sounds().clear();
    s.Call(claw, "attack_melee", {Num(crab, "x"), Num(crab, "y"), Num(crab, "z"), crab, c.dir});
    // type 3's amount (1 by default) and the claw's damage (1) on top
    EXPECT_EQ(Hp(player), c.hurt ? hp - 2 : hp);
    EXPECT_EQ(Hp(crab), 1) << "the swinging crab is left out";
    const Value push = Of(player, "mover", "force_velocity");
    const double px = kfl::real(s.Member(push, "x")), py = kfl::real(s.Member(push, "y"));
    if (c.hurt) {
      EXPECT_NEAR(std::hypot(px, py), 3 * kfl::real(Of(player, "mover", "move_velocity_max_xy")), 1e-9);
      EXPECT_NEAR(std::remainder(std::atan2(-py, px) * 180 / M_PI - c.dir, 360), 0, 1e-9);
      EXPECT_EQ(Num(player, "direction"), c.dir);
    } else {
      EXPECT_EQ(std::hypot(px, py), 0);
    }
    // heard once at the crab (beside the player's own cry when hurt), and cooling down
    int heard = 0;
    for (const entity_room::Sound& p : Sounds())
      if (p.sound == asset::snd_crab_claw) {
        ++heard;
        EXPECT_EQ(p.x, Num(crab, "x"));
        EXPECT_EQ(p.z, kSand);
      }
    EXPECT_EQ(heard, 1);
    EXPECT_FALSE(kfl::truthy(s.Call(claw, "can_attack")));
    Equip(crab);
    s.Builtin("instance_destroy", {crab, false});
  }
  // a box with an owner spares the owner whoever swings it, and hurts the swinger
  s.Call(Get(player, "hp"), "set_vincible");
  s.Call(Get(player, "hp"), "set", {full});
  const double crab = Crab(300, 600, "\"start_buried\": false");
  Equip(crab);
  const Value box = s.New("Hitbox", {20.0, 20.0, 0.0, 0.0, player});
  const double hp = Hp(player);
  EXPECT_EQ(s.Real(box, "hit", {300.0, 600.0, crab, 0.0, 0.0, 0.0}), 1);
  EXPECT_FALSE(Exists(crab)) << "the crab took the melee type's 1 and died";
  EXPECT_EQ(Hp(player), hp);
  EXPECT_EQ(Errors(), std::vector<std::string>{});
}

TEST_F(Crabs, ADyingCrabCountsPaysBreaksAndLeavesOnlyTheFirstCopyOfItselfInItsSwarm) {
  s.SetMember(g.Global("level_states"), "state_name", S("running"));
  s.Call(s.Member(g.Of("item_manager", "modifiers"), "luck"), "set", {200.0});  // every kill pays
  const double player = Make(asset::obj_player, 300, 300, kSand);
  struct Case {
    const char* what;
    bool swarm;           // a swarm instance named at creation
    int copies;           // the crab's id this many times in the list, after 7 and before 9
    bool list_destroyed;  // the list gone before the death
    std::vector<int> left;  // what stays: 0 the crab, 7 and 9 the others
  } const cases[] = {
      {"twice", true, 2, false, {7, 0, 9}}, {"once", true, 1, false, {7, 9}}, {"absent", true, 0, false, {7, 9}},
      {"list gone", true, 1, true, {}},     {"no swarm", false, 0, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const double holder = Make(asset::obj_prop_parent, 0, 0, 0);
    const Value list = s.Builtin("ds_list_create");
    Set(holder, "swarm_enemies", list);
    const double crab = Crab(120, 140, c.swarm ? "\"swarm\": " + std::to_string(holder) : std::string());
    EXPECT_EQ(Num(crab, "swarm"), c.swarm ? holder : -4);
    s.Builtin("ds_list_add", {list, 7.0});
    for (int k = 0; k < c.copies; ++k) s.Builtin("ds_list_add", {list, crab});
    s.Builtin("ds_list_add", {list, 9.0});
    if (c.list_destroyed) s.Builtin("ds_list_destroy", {list});
    Equip(crab);
    const double kills = Kills(), gold = Gold(), bombs = Ammo(player, asset::obj_cannonball_bomb),
                 balls = Ammo(player, asset::obj_cannonball_beachball);
    const size_t chunks = All(asset::obj_breakable_chunk).size();
    s.Builtin("instance_destroy", {crab});
    EXPECT_FALSE(Exists(crab));
    EXPECT_EQ(Kills(), kills + 1);
    // paid at once, one kind
    const double paid[] = {Gold() - gold, Ammo(player, asset::obj_cannonball_bomb) - bombs,
                           Ammo(player, asset::obj_cannonball_beachball) - balls};
    EXPECT_EQ(std::count_if(std::begin(paid), std::end(paid), [](double d) { return d > 0; }), 1);
    const std::vector<double> after = All(asset::obj_breakable_chunk);
    ASSERT_GE(after.size() - chunks, 4u);
    ASSERT_LE(after.size() - chunks, 7u);
    for (size_t i = chunks; i < after.size(); ++i) EXPECT_EQ(Num(after[i], "sprite_index"), asset::spr_crab_idle);
    if (c.list_destroyed) {
      EXPECT_FALSE(kfl::truthy(s.Builtin("ds_exists", {list, 2.0})));
    } else if (c.swarm) {
      std::vector<double> want;
      for (int v : c.left) want.push_back(v == 0 ? crab : double(v));
      EXPECT_EQ(List(list), want);
    } else {
      EXPECT_EQ(List(list), (std::vector<double>{7, 9})) << "another swarm's list is left alone";
    }
    if (!c.list_destroyed) s.Builtin("ds_list_destroy", {list});
    s.Builtin("instance_destroy", {holder});
  }
  EXPECT_EQ(Errors(), std::vector<std::string>{});
}

// A crab removed without its Destroy event stays in its swarm's list and pays nothing.
TEST_F(Crabs, ACrabRemovedWithoutItsDestroyStaysInItsSwarm) {
  s.SetMember(g.Global("level_states"), "state_name", S("running"));
  const double holder = Make(asset::obj_prop_parent, 0, 0, 0);
  const Value list = s.Builtin("ds_list_create");
  Set(holder, "swarm_enemies", list);
  const double crab = Crab(120, 140, "\"swarm\": " + std::to_string(holder));
  s.Builtin("ds_list_add", {list, crab});
  const double kills = Kills();
  Equip(crab);
  s.Builtin("instance_destroy", {crab, false});
  EXPECT_FALSE(Exists(crab));
  EXPECT_EQ(List(list), std::vector<double>{crab});
  EXPECT_EQ(Kills(), kills);
  s.Builtin("ds_list_destroy", {list});
  s.Builtin("instance_destroy", {holder});
  EXPECT_EQ(Errors(), std::vector<std::string>{});
}

}  // namespace obj_crab_test
