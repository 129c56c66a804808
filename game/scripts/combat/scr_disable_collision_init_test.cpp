// The collision and damage exclusion maps over the game's own object tree: the start-up log in
// table order, the two queries, the instance pairs, dropping an instance, and the clean-up of
// maps whose lists are shared by several keys.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "game/scripts/helpers/InstanceTestSupport.h"
#include "runner/gametests/GameRunTestSupport.h"

namespace scr_disable_collision_init_test {

using instance_testing::Bool;
using instance_testing::Copy;
using instance_testing::Num;
using instance_testing::Real;
using instance_testing::Text;

class Exclusion : public instance_testing::Instances {
 protected:
  double Index(const char* name) { return Num(game.Builtin("asset_get_index", {Text(name)})); }
  std::string Name(double object) {
    CHeldValue v = game.Builtin("object_get_name", {Real(object)});
    return kfl::text(kfl::Ref(v.Get()));
  }
  std::string Init() {
    ::testing::internal::CaptureStdout();
    game.Call("kfl_Script_scr_disable_collision_init");
    return ::testing::internal::GetCapturedStdout();
  }
  bool Ask(const char* script, std::vector<RValue> args) {
    return kfl::truthy(kfl::Ref(game.Call(script, args).Get()));
  }
  bool Collides(double a, double b) { return !Ask("kfl_Script_scr_is_collision_disabled", {Real(a), Real(b)}); }
  bool DamageOff(double a, double b) { return Ask("kfl_Script_scr_is_damage_disabled", {Real(a), Real(b)}); }
  // The object of an instance changed without its events: the inert obj_moveable instance
  // stands in for an enemy, and goes back before the game ends.
  void Become(double id, double object) {
    RValue r =
        gametest::CallAs(reinterpret_cast<CInstance*>(Instance(id)), "instance_change", {Real(object), Bool(false)});
    RValue_Destroy(&r);
  }
  double MapSize(const char* global) { return Num(game.Builtin("ds_map_size", {Copy(game.Global(global))})); }
  double Find(const char* global, double key) {
    return Num(game.Builtin("ds_map_find_value", {Copy(game.Global(global)), Real(key)}));
  }
};

TEST_F(Exclusion, StartUpLogsTheHierarchyThenEachPairInTableOrder) {
  const std::string log = Init();
  std::vector<std::string> lines;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 28u) << log;
  EXPECT_EQ(lines[0].front(), '{');
  EXPECT_EQ(lines[0].back(), '}');

  // The direct children of each object, from the runner's parents. An object without any
  // stands for itself in a fresh list each time: the hierarchy's own list stays empty.
  std::map<double, int> children;
  for (double i = 0; kfl::truthy(kfl::Ref(game.Builtin("object_exists", {Real(i)}).Get())); ++i) {
    children[i];
    const double parent = Num(game.Builtin("object_get_parent", {Real(i)}));
    if (parent >= 0) ++children[parent];
  }
  auto Found = [&](double object) {
    return "Found " + std::to_string(children[object]) + " children for " + Name(object);
  };
  struct Pair {
    const char* kind;
    const char* a;
    const char* b;
  };
  const Pair table[] = {
      {"collisions", "obj_enemy_parent", "obj_enemy_parent"},
      {"collisions", "obj_enemy_parent", "obj_cannonball_bullet"},
      {"collisions", "obj_enemy_parent", "obj_cannonball_fireball"},
      {"collisions", "obj_projectile_parent", "obj_projectile_parent"},
      {"collisions", "obj_player", "obj_cannonball_regular"},
      {"collisions", "obj_enemy_parent", "obj_cannonball_beachball"},
      {"damage", "obj_enemy_parent", "obj_enemy_parent"},
      {"damage", "obj_enemy_parent", "obj_cannonball_bullet"},
      {"damage", "obj_enemy_parent", "obj_cannonball_fireball"},
  };
  // Indices the start-up names by number in the game's data.
  EXPECT_EQ(Index("obj_enemy_parent"), 29);
  EXPECT_EQ(Index("obj_cannonball_bullet"), 11);
  EXPECT_EQ(Index("obj_cannonball_fireball"), 14);
  EXPECT_EQ(Index("obj_projectile_parent"), 15);
  EXPECT_EQ(Index("obj_player"), 51);
  EXPECT_EQ(Index("obj_cannonball_regular"), 16);
  EXPECT_EQ(Index("obj_cannonball_beachball"), 9);
  size_t at = 1;
  for (const Pair& p : table) {
    EXPECT_EQ(lines[at++], std::string("Disable ") + p.kind + " btwn " + p.a + " and " + p.b);
    EXPECT_EQ(lines[at++], Found(Index(p.a)));
    EXPECT_EQ(lines[at++], Found(Index(p.b)));
  }
  EXPECT_EQ(lines[2], "Found 5 children for obj_enemy_parent");
  EXPECT_EQ(lines[6], "Found 0 children for obj_cannonball_bullet");
  EXPECT_EQ(lines[24], "Found 0 children for obj_cannonball_bullet");
}

TEST_F(Exclusion, DamageIsExemptBetweenTheChildrenThatStandForThePair) {
  Init();
  const double crab = Index("obj_crab"), skeleton = Index("obj_skeleton"), bullet = 11, fireball = 14;
  struct Case {
    double a, b;
    bool off;
  };
  const Case cases[] = {
      {crab, skeleton, true},  // (enemies, enemies): every child with every child
      {skeleton, bullet, true},
      {bullet, skeleton, true},
      {crab, fireball, true},
      {bullet, bullet, false},  // the bullet's list holds the enemies, not itself
      // The parent stands for its children only: its own index has no entry.
      {29, bullet, false},
      {29, 29, false},
      {crab, Index("obj_cannonball_beachball"), false},  // a collision pair only
      {9999, bullet, false},
      {crab, 9999, false},
      {-1, -1, false},
  };
  for (const Case& c : cases) EXPECT_EQ(DamageOff(c.a, c.b), c.off) << c.a << " " << c.b;
}

TEST_F(Exclusion, CollisionsAskTheInstancesFirstThenTheObjectsThenThePairs) {
  Init();
  const double moveable = object;
  const double p = Make(0, 0), q = Make(10, 0);
  Become(p, Index("obj_crab"));
  Become(q, Index("obj_skeleton"));
  EXPECT_TRUE(Collides(p, q));  // neither carries disable_collisions
  Set(p, "disable_collisions", Bool(false));
  EXPECT_TRUE(Collides(p, q));  // one does not
  Set(q, "disable_collisions", Bool(false));
  EXPECT_FALSE(Collides(p, q));  // two exempt enemies
  EXPECT_FALSE(Collides(q, p));
  Become(p, moveable);
  Become(q, moveable);
  EXPECT_TRUE(Collides(p, q));
  Set(q, "disable_collisions", Bool(true));
  EXPECT_FALSE(Collides(p, q));
  Set(q, "disable_collisions", Bool(false));

  // Instance pairs: both directions, each partner once, lifted again.
  const double idsBefore = MapSize("DISABLE_COLLISIONS_ID_MAP");
  game.Call("kfl_Script_scr_disable_collisions_id_remove_id", {Real(p), Real(q)});  // never exempt: nothing changes
  EXPECT_EQ(MapSize("DISABLE_COLLISIONS_ID_MAP"), idsBefore);
  for (int twice = 0; twice < 2; ++twice) game.Call("kfl_Script_scr_disable_collisions_id_add_id", {Real(p), Real(q)});
  EXPECT_FALSE(Collides(p, q));
  EXPECT_FALSE(Collides(q, p));
  EXPECT_EQ(Num(game.Builtin("ds_list_size", {Real(Find("DISABLE_COLLISIONS_ID_MAP", p))})), 1);
  game.Call("kfl_Script_scr_disable_collisions_id_remove_id", {Real(q), Real(p)});
  EXPECT_TRUE(Collides(p, q));
  EXPECT_EQ(MapSize("DISABLE_COLLISIONS_ID_MAP"), idsBefore + 2);  // empty lists stay

  // Dropping: an id without an entry answers false and changes nothing; one with an entry
  // goes, and its partner's list keeps it.
  const double stranger = Make(50, 50);
  EXPECT_FALSE(Ask("kfl_Script_scr_disable_collisions_delete_id", {Real(stranger)}));
  EXPECT_EQ(MapSize("DISABLE_COLLISIONS_ID_MAP"), idsBefore + 2);
  game.Call("kfl_Script_scr_disable_collisions_id_add_id", {Real(p), Real(q)});
  const double listOfP = Find("DISABLE_COLLISIONS_ID_MAP", p);
  EXPECT_TRUE(Ask("kfl_Script_scr_disable_collisions_delete_id", {Real(p)}));
  EXPECT_EQ(MapSize("DISABLE_COLLISIONS_ID_MAP"), idsBefore + 1);
  EXPECT_FALSE(kfl::truthy(kfl::Ref(game.Builtin("ds_exists", {Real(listOfP), Real(2)}).Get())));
  EXPECT_FALSE(Collides(p, q));  // q's list still names p
}

TEST_F(Exclusion, CleanUpDestroysTheFourMapsAndEachSharedListOnce) {
  Init();
  // (enemies, enemies) gave every enemy child one list; the childless bullet's own hierarchy
  // list went into the maps too.
  const double crabList = Find("DISABLE_COLLISIONS_INDEX_MAP", Index("obj_crab"));
  EXPECT_EQ(Find("DISABLE_COLLISIONS_INDEX_MAP", Index("obj_skeleton")), crabList);
  const double bulletList = Find("OBJ_HIERARCHY", 11);
  const double lists = Num(game.Builtin("ds_list_size", {Real(crabList)}));
  EXPECT_GT(lists, 0);
  game.Call("kfl_Script_scr_collision_ds_cleanup");
  for (const char* map :
       {"DISABLE_COLLISIONS_ID_MAP", "DISABLE_COLLISIONS_INDEX_MAP", "DISABLE_DAMAGE_INDEX_MAP", "OBJ_HIERARCHY"})
    EXPECT_FALSE(kfl::truthy(kfl::Ref(game.Builtin("ds_exists", {Copy(game.Global(map)), Real(1)}).Get()))) << map;
  for (double list : {crabList, bulletList})
    EXPECT_FALSE(kfl::truthy(kfl::Ref(game.Builtin("ds_exists", {Real(list), Real(2)}).Get()))) << list;
}

}  // namespace scr_disable_collision_init_test
