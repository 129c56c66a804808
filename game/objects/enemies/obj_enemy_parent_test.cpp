// The enemy base in the island room on the game's own data: enemies of the test's own kind (the
// base itself, given before its first step what a child's Create adds: a mover, a capsule at its
// feet and an AI wired to it) rise out of the sand or stand at once, take hits by damage type,
// fall out of the world, drop their weapons, and die: the kill counts as the level's state
// allows, the player is paid at once and the frame breaks into chunks. The game's attackers are
// sent away while their AI's attack is due: they sink and go without attacking.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "game/objects/entities/EntityRoomTestSupport.h"

KFL_DECLARE(kfl_Script_scr_ai_init);

namespace obj_enemy_parent_test {

using entity_room::EntityRoom;
using entity_room::S;
using entity_room::Show;
using entity_room::Strip;
using kfl::Value;
namespace asset = kfl::asset;

class Enemies : public EntityRoom {
 protected:
  void SetUp() override {
    EntityRoom::SetUp();
    state_before = s.Member(g.Global("level_states"), "state_name");
    chunks_before = All(asset::obj_breakable_chunk);
    Lines().clear();
  }
  void TearDown() override {
    s.SetMember(g.Global("level_states"), "state_name", state_before);
    s.Call(g.Of("stats", "hp"), "set_vincible");
    if (!kfl::is_undefined(clock_before)) s.SetMember(g.Global("clock"), "elapsed_time", clock_before);
    EntityRoom::TearDown();
    for (double id : All(asset::obj_breakable_chunk)) s.Builtin("instance_destroy", {id});
    for (double id : All(asset::obj_weapon_disarmed)) s.Builtin("instance_destroy", {id});
  }
  static std::vector<std::string>& Lines() { return controller_testing::Lines(); }
  // Errors logged, but for the renderer's note on the dropped weapons' shells on shared buffers.
  std::vector<std::string> Errors() {
    std::vector<std::string> out;
    for (const std::string& l : Lines())
      if (l.find("ERROR") != std::string::npos &&
          l.rfind("WARN Renderer.model_add: Method 'create_vertex_buffer' does not exist", 0) != 0)
        out.push_back(l);
    return out;
  }

  Value Instance(double id) { return s.Builtin("@@GetInstance@@", {id}); }
  Value CallOn(double id, const char* method, std::vector<Value> args = {}) {
    return s.Call(Instance(id), method, std::move(args));
  }
  bool Exists(double id) { return kfl::truthy(s.Builtin("instance_exists", {id})); }
  std::vector<double> All(int object) {
    std::vector<double> out;
    for (int i = 0; i < Count(object); ++i) out.push_back(kfl::real(s.Builtin("instance_find", {double(object), double(i)})));
    return out;
  }
  // Chunks made since the test began.
  std::vector<double> NewChunks() {
    std::vector<double> out;
    for (double id : All(asset::obj_breakable_chunk))
      if (std::find(chunks_before.begin(), chunks_before.end(), id) == chunks_before.end()) out.push_back(id);
    return out;
  }
  // An enemy on a strip's ground, its creation variables (a JSON text) set before its Create,
  // and the child's part given after it: the crab's idle sprite, the mover, the capsule, the AI.
  double Enemy(double x, double y, const std::string& more = "", Strip strip = entity_room::kSand) {
    const double z = entity_room::kStripHeight[strip];
    const std::string json = "{\"z\": " + std::to_string(z) + (more.empty() ? "" : ", " + more) + "}";
    const Value settings = s.Builtin("json_parse", {S(json.c_str())});
    const double id = kfl::real(
        s.Builtin("instance_create_layer", {x, y, S("instances"), double(asset::obj_enemy_parent), settings}));
    made.push_back(id);
    Set(id, "sprite_index", double(asset::spr_crab_idle));
    Set(id, "mover", s.New("Mover", {}, Pointer(id)));
    Set(id, "collider", s.New("ColmeshColliderCapsule", {x, y, z}));
    Set(id, "ai", s.New("AIController", {}, Pointer(id)));
    Value out;
    auto* self = reinterpret_cast<CInstance*>(Pointer(id));
    kfl_Script_scr_ai_init(self, self, out.raw(), 0, nullptr);
    return id;
  }
  std::string State(double id) { return Show(Of(id, "states", "state_name")); }
  double Hp(double id) { return s.Real(Get(id, "hp"), "get"); }
  // The level's machine read as the kill count reads it: its current state's name.
  void LevelState(const char* name) { s.SetMember(g.Global("level_states"), "state_name", S(name)); }
  double Kills() { return s.Real(g.Of("stats", "kills"), "get"); }
  double Gold() { return s.Real(g.Of("stats", "gold"), "get"); }
  void SetLuck(double luck) { s.Call(s.Member(g.Of("item_manager", "modifiers"), "luck"), "set", {luck}); }
  double Alarm0(double id) { return kfl::real(s.Builtin("alarm_get", {0.0}, Pointer(id))); }
  double Ammo(double player, int type) {
    return s.Real(Get(player, "weapon"), "get_ammo_amount", {kfl::ObjectRef(type)});
  }
  // A spawn controller whose wave steps find the night over (an hour to sunrise): it places
  // nothing.
  double Controller() {
    if (kfl::is_undefined(clock_before)) clock_before = s.Member(g.Global("clock"), "elapsed_time");
    s.SetMember(g.Global("clock"), "elapsed_time", 100.0);
    const double id = Make(asset::obj_spawn_controller, 0, 0, 0);
    EXPECT_EQ(Count(asset::obj_spawner_parent), 0);
    return id;
  }

  Value state_before, clock_before;
  std::vector<double> chunks_before;
};

TEST_F(Enemies, AnEnemyRisesOutOfTheGroundUnlessMadeStanding) {
  struct Case {
    const char* more;
    const char* first, *before;
  };
  for (const Case& c : {Case{"", "appearing", "buried"}, Case{"\"start_buried\": false", "undefined", "undefined"}}) {
    SCOPED_TRACE(c.more);
    const double id = Enemy(100, 100, c.more);
    EXPECT_EQ(State(id), c.first);
    EXPECT_EQ(Show(Of(id, "states", "state_prev_name")), c.before);
    EXPECT_FALSE(kfl::truthy(s.Call(Get(id, "hp"), "is_invincible"))) << "hurtable at once";
    EXPECT_EQ(Alarm0(id), 300);
    int frames = 0;
    while (State(id) == "appearing" && frames < 300) {
      ASSERT_TRUE(g.Game().Step(1));
      ++frames;
    }
    EXPECT_EQ(State(id), "undefined") << "no state once grown";
    if (c.first == std::string("appearing")) {
      EXPECT_GT(frames, 1) << "the rise takes its time";
      EXPECT_TRUE(kfl::truthy(s.Call(Get(id, "scaler"), "is_appeared")));
    }
    ASSERT_TRUE(g.Game().Step(3));
    EXPECT_EQ(State(id), "undefined");
  }
  // while it rises, a shot kills it
  const double rising = Enemy(140, 100);
  ASSERT_TRUE(g.Game().Step(2));
  ASSERT_EQ(State(rising), "appearing");
  EXPECT_TRUE(kfl::truthy(CallOn(rising, "actor_take_damage_type", {1.0, 0.0})));
  EXPECT_FALSE(Exists(rising));
  EXPECT_EQ(Errors(), std::vector<std::string>{});
}

TEST_F(Enemies, EnemyShotsNeverHurtAnExplosionOrACannonballKillsOnce) {
  LevelState("running");
  struct Hit {
    double type, bonus;
    bool dies;
  };
  for (const Hit& hit : {Hit{2, 0, false}, Hit{2, 3, false}, Hit{2, 100, false}, Hit{0, 0, true}, Hit{1, 0, true}}) {
    SCOPED_TRACE(std::to_string(hit.type) + " + " + std::to_string(hit.bonus));
    const int sources = TimeSources();
    const double kills = Kills();
    const size_t chunks = NewChunks().size();
    const double id = Enemy(100, 100, "\"start_buried\": false");
    EXPECT_GT(TimeSources(), sources);
    EXPECT_EQ(kfl::truthy(CallOn(id, "actor_take_damage_type", {hit.type, hit.bonus})), hit.dies);
    EXPECT_EQ(Exists(id), !hit.dies);
    if (!hit.dies) {
      EXPECT_EQ(Hp(id), 1);
      EXPECT_EQ(State(id), "undefined");
      s.Builtin("instance_destroy", {id, false});
      EXPECT_EQ(TimeSources(), sources);
      continue;
    }
    // one Destroy: one kill and one break; one Clean Up: every time source it made is gone
    EXPECT_EQ(Kills(), kills + 1);
    const size_t made_chunks = NewChunks().size() - chunks;
    EXPECT_GE(made_chunks, 4u);
    EXPECT_LE(made_chunks, 7u);
    EXPECT_EQ(TimeSources(), sources);
  }
  ASSERT_TRUE(g.Game().Step(2));
  EXPECT_EQ(Errors(), std::vector<std::string>{});
}

TEST_F(Enemies, OneThatFellOutOfTheWorldGoesSilentlyAtTheNextCheck) {
  LevelState("running");
  SetLuck(200);  // a death would always pay
  struct Case {
    double z;
    bool gone;
  };
  for (const Case& c : {Case{-500, true}, Case{-499.9, false}, Case{-2000, true}}) {
    SCOPED_TRACE(c.z);
    const double id = Enemy(100, 100, "\"start_buried\": false");
    const double kills = Kills(), gold = Gold();
    const size_t chunks = NewChunks().size();
    ASSERT_TRUE(g.Game().Step(1));
    EXPECT_EQ(Alarm0(id), 299) << "counting down from 300";
    // its Alarm 0 run as the alarm stage runs it (a frame's Step would splash it in the sea first)
    Set(id, "z", c.z);
    s.Builtin("event_perform", {2.0, 0.0}, Pointer(id));
    EXPECT_EQ(Exists(id), !c.gone);
    if (!c.gone) {
      EXPECT_EQ(Alarm0(id), 300) << "checked again 300 frames on";
      s.Builtin("instance_destroy", {id, false});
    }
    EXPECT_EQ(Kills(), kills);
    EXPECT_EQ(Gold(), gold);
    EXPECT_EQ(NewChunks().size(), chunks);
  }
  // sent away: it sinks and goes, with nothing for it either
  const double id = Enemy(100, 100, "\"start_buried\": false");
  const double kills = Kills(), gold = Gold();
  const size_t chunks = NewChunks().size();
  s.Call(Get(id, "states"), "set_state", {S("disappearing")});
  int frames = 0;
  while (Exists(id) && frames < 300) {
    ASSERT_TRUE(g.Game().Step(1));
    ++frames;
  }
  EXPECT_FALSE(Exists(id));
  EXPECT_GT(frames, 1);
  EXPECT_EQ(Kills(), kills);
  EXPECT_EQ(Gold(), gold);
  EXPECT_EQ(NewChunks().size(), chunks);
  SetLuck(0);
  EXPECT_EQ(Errors(), std::vector<std::string>{});
}

TEST_F(Enemies, ADisarmDropsTheWeaponByItsChance) {
  struct Case {
    const char* what;
    double chance;  // -1: unarmed
    double hp;
    bool drops, targets;
  };
  for (const Case& c : {Case{"unarmed", -1, 1, false, false}, Case{"chance 0", 0, 1, false, false},
                        Case{"chance 100", 100, 1, true, true}, Case{"dying", 100, 0, true, false}}) {
    SCOPED_TRACE(c.what);
    const double id = Enemy(100, 100, "\"start_buried\": false");
    Set(id, "z", 7.5);
    Value weapon;
    if (c.chance >= 0) {
      weapon = s.New("Weapon", {Value(), double(asset::spr_blunderbuss_dropped), 0.0, 1.0, 1.0, c.chance});
      Set(id, "weapon", weapon);
    }
    s.Call(Get(id, "hp"), "set", {c.hp});
    const Value targets = s.Member(Of(id, "ai", "targeting"), "targets");
    const double queued = kfl::real(s.Builtin("ds_priority_size", {targets}));
    const int dropped_before = Count(asset::obj_weapon_disarmed);
    for (int roll = 0; roll < (c.drops ? 1 : 20); ++roll) {
      const Value back = CallOn(id, "disarm");
      if (!c.drops) {
        ASSERT_EQ(kfl::real(back), -4);
        continue;
      }
      const double dropped = kfl::real(back);
      ASSERT_TRUE(Exists(dropped));
      EXPECT_EQ(Num(dropped, "object_index"), asset::obj_weapon_disarmed);
      EXPECT_EQ(Num(dropped, "z"), 7.5);
      EXPECT_EQ(Get(dropped, "weapon").raw()->m_pObj, weapon.raw()->m_pObj);
      EXPECT_EQ(Num(dropped, "x"), Num(id, "x"));
      EXPECT_EQ(Show(Get(id, "weapon")), "undefined");
      // knocked off: its mover has a push
      EXPECT_GT(kfl::real(s.Member(s.Member(Get(dropped, "mover"), "force_velocity"), "z")), 0);
    }
    EXPECT_EQ(Count(asset::obj_weapon_disarmed), dropped_before + (c.drops ? 1 : 0));
    if (!c.drops && c.chance >= 0) {
      EXPECT_EQ(Get(id, "weapon").raw()->m_pObj, weapon.raw()->m_pObj) << "kept";
    }
    const double now = kfl::real(s.Builtin("ds_priority_size", {targets}));
    EXPECT_EQ(now, queued + (c.targets ? 1 : 0));
    if (c.targets) {
      const Value target = s.Builtin("ds_priority_find_max", {targets});
      EXPECT_EQ(kfl::real(s.Member(target, "obj_ind")), asset::obj_weapon_disarmed);
      EXPECT_TRUE(kfl::truthy(s.Member(target, "is_temporary")));
      EXPECT_FALSE(kfl::truthy(s.Member(target, "is_enemy")));
    }
    s.Builtin("instance_destroy", {id, false});
  }
  EXPECT_EQ(Errors(), std::vector<std::string>{});
}

TEST_F(Enemies, AKillCountsOnlyWhileTheLevelRunsAndAlwaysPaysAndBreaks) {
  SetLuck(200);  // every kill pays
  const double player = Make(asset::obj_player, 300, 300, entity_room::kStripHeight[entity_room::kSand]);
  const double first = Controller(), second = Controller();
  struct Case {
    const char* state;
    double counted;
  };
  for (const Case& c : {Case{"running", 1}, Case{"paused", 0}, Case{"cutscene", 0}, Case{"gameover", 0}}) {
    SCOPED_TRACE(c.state);
    const double id = Enemy(120, 100, "\"start_buried\": false");
    // killed mid-animation: the frame showing then
    Set(id, "sprite_index", double(asset::spr_explosion));
    Set(id, "image_index", 3.0);
    Set(id, "image_speed", 0.0);
    Set(id, "z", 12.0);
    const Value emitter = Get(id, "pe_entity");
    LevelState(c.state);
    const double kills = Kills(), gold = Gold(), bombs = Ammo(player, asset::obj_cannonball_bomb),
                 balls = Ammo(player, asset::obj_cannonball_beachball);
    const double wave1 = Num(first, "wave_enemies_killed"), wave2 = Num(second, "wave_enemies_killed");
    const size_t chunks = NewChunks().size();
    ASSERT_TRUE(kfl::truthy(CallOn(id, "actor_take_damage_type", {1.0})));
    ASSERT_FALSE(Exists(id));
    EXPECT_EQ(Kills(), kills + c.counted);
    EXPECT_EQ(Num(first, "wave_enemies_killed"), wave1 + c.counted);
    EXPECT_EQ(Num(second, "wave_enemies_killed"), wave2 + c.counted);
    // paid at once, one kind
    const double paid[] = {Gold() - gold, Ammo(player, asset::obj_cannonball_bomb) - bombs,
                           Ammo(player, asset::obj_cannonball_beachball) - balls};
    EXPECT_EQ(std::count_if(std::begin(paid), std::end(paid), [](double d) { return d > 0; }), 1);
    // the burst 10 above the body
    const Value at = s.Member(emitter, "end_mat");
    EXPECT_EQ(kfl::real(kfl::at(at, 12)), 120);
    EXPECT_EQ(kfl::real(kfl::at(at, 13)), 100);
    EXPECT_EQ(kfl::real(kfl::at(at, 14)), 22);
    const std::vector<double> made_chunks = NewChunks();
    ASSERT_GE(made_chunks.size() - chunks, 4u);
    ASSERT_LE(made_chunks.size() - chunks, 7u);
    for (size_t i = chunks; i < made_chunks.size(); ++i) {
      EXPECT_EQ(Num(made_chunks[i], "sprite_index"), asset::spr_explosion);
      EXPECT_EQ(Num(made_chunks[i], "image_index"), 3);
      EXPECT_EQ(Num(made_chunks[i], "image_blend"), 16777215);
      EXPECT_FALSE(kfl::truthy(s.Builtin("variable_instance_exists", {made_chunks[i], S("pe_smoke")})));
    }
  }
  LevelState("running");
  s.Builtin("instance_destroy", {first});
  s.Builtin("instance_destroy", {second});
  SetLuck(0);
  EXPECT_EQ(Errors(), std::vector<std::string>{});
}

TEST_F(Enemies, RewardKindsComeUpEvenlyWithinTheirMaximaAndAmmunitionNeedsAnArmedPlayer) {
  LevelState("running");
  s.Builtin("random_set_seed", {41.0});
  // no armed player: the ammunition is lost quietly
  for (int i = 0; i < 30; ++i) CallOn(Enemy(100, 100, "\"start_buried\": false"), "actor_take_damage_type", {0.0});
  EXPECT_EQ(Errors(), std::vector<std::string>{});
  const double player = Make(asset::obj_player, 300, 300, entity_room::kStripHeight[entity_room::kSand]);
  std::map<std::string, int> kinds;
  int none = 0;
  const Value ammo = s.Member(Get(player, "weapon"), "ammo");
  for (int i = 0; i < 600; ++i) {
    // from nothing each time: the gold and the two kinds have maxima of their own
    s.Call(g.Of("stats", "gold"), "set", {0.0});
    for (int type : {asset::obj_cannonball_bomb, asset::obj_cannonball_beachball})
      s.Call(s.Builtin("struct_get", {ammo, kfl::ObjectRef(type)}), "set", {0.0});
    const double bombs = Ammo(player, asset::obj_cannonball_bomb), balls = Ammo(player, asset::obj_cannonball_beachball);
    CallOn(Enemy(100, 100, "\"start_buried\": false"), "actor_take_damage_type", {1.0});
    const double coins = Gold(), bomb = Ammo(player, asset::obj_cannonball_bomb) - bombs,
                 ball = Ammo(player, asset::obj_cannonball_beachball) - balls;
    ASSERT_LE(coins, 10);
    ASSERT_LE(bomb, 5);
    ASSERT_LE(ball, 5);
    ASSERT_LE((coins > 0) + (bomb > 0) + (ball > 0), 1);
    if (coins > 0) ++kinds["coin"];
    else if (bomb > 0) ++kinds["bomb"];
    else if (ball > 0) ++kinds["ball"];
    else ++none;
    if (i % 50 == 49)
      for (double id : NewChunks()) s.Builtin("instance_destroy", {id});
  }
  // about a third each of the paid kills; about one in six pays nothing
  const int paid = kinds["coin"] + kinds["bomb"] + kinds["ball"];
  for (const auto& [kind, n] : kinds) {
    EXPECT_GT(n, paid / 4) << kind;
    EXPECT_LT(n, paid * 5 / 12) << kind;
  }
  EXPECT_EQ(kinds.size(), 3u);
  EXPECT_GT(none, 600 / 10);
  EXPECT_LT(none, 600 / 4);
  EXPECT_EQ(Errors(), std::vector<std::string>{});
}

TEST_F(Enemies, ItsStepSteersItsMoverByItsAi) {
  // two enemies 10 apart: the AI's separation from other enemies moves each away from the other
  const double left = Enemy(100, 100, "\"start_buried\": false"), right = Enemy(110, 100, "\"start_buried\": false");
  ASSERT_TRUE(g.Game().Step(30));
  EXPECT_LT(Num(left, "x"), 100);
  EXPECT_GT(Num(right, "x"), 110);
  EXPECT_NEAR(Num(left, "y"), 100, 1e-6);
  EXPECT_EQ(Errors(), std::vector<std::string>{});
}

TEST_F(Enemies, AShotFromAfarAcrossTheSandMeetsAStandingEnemy) {
  // across the world's region cells: the shot's trigger is filed anew as it flies
  struct Case {
    int object;
    bool hurts;
  } cases[] = {{asset::obj_cannonball_regular, true}, {asset::obj_cannonball_bullet, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.object);
    const double enemy = Enemy(250, 100, "\"start_buried\": false");
    const double z = entity_room::kStripHeight[entity_room::kSand];
    RValue args[9];
    const double reals[] = {100, 100, z, double(c.object), 0, 0, 1, 0};
    for (int i = 0; i < 8; ++i) RValue_SetReal(&args[i], reals[i]);
    args[8] = *s.Builtin("json_parse", {S("{}")}).raw();
    CHeldValue made = g.Game().Call("kfl_Script_scr_create_projectile_ext", std::vector<RValue>(args, args + 9));
    const double shot = kfl::real(Value(kfl::Ref(made.Get())));
    for (int i = 0; i < 300 && Exists(shot) && Num(shot, "x") < 290; ++i) ASSERT_TRUE(g.Game().Step(1));
    EXPECT_EQ(Exists(enemy), !c.hurts);
    EXPECT_EQ(Exists(shot), !c.hurts);
    if (!c.hurts) {
      EXPECT_GE(Num(shot, "x"), 290) << "flew on through it";
    }
    if (Exists(shot)) s.Builtin("instance_destroy", {shot});
    if (Exists(enemy)) s.Builtin("instance_destroy", {enemy, false});
  }
  EXPECT_EQ(Errors(), std::vector<std::string>{});
}

TEST_F(Enemies, SentAwayWhileItsAttackIsDueAnAttackerSinksAndGoesWithoutAttacking) {
  // the player east of each kind, within every range its Create may draw
  struct Case {
    int object;
    const char* more;
    double distance;
    int projectile;  // -1: a melee attack
  } const cases[] = {{asset::obj_skeleton, "", 110, asset::obj_cannonball_bullet},
                     {asset::obj_demon, ", \"pt_colour\": 8", 110, asset::obj_cannonball_fireball},
                     {asset::obj_crab_large, "", 26, -1}};
  const double sand = entity_room::kStripHeight[entity_room::kSand];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.object);
    const double player = Make(asset::obj_player, 60 + c.distance, 400, sand);
    s.Call(Get(player, "hp"), "set_invincible");
    // one standing, its AI's decision made (attack) and its weapon cool: the attack is 30 frames on
    auto attacker = [&] {
      const std::string json = "{\"z\": " + std::to_string(sand) + ", \"start_buried\": false" + c.more + "}";
      const double id = kfl::real(s.Builtin("instance_create_layer", {60.0, 400.0, S("instances"), double(c.object),
                                                                      s.Builtin("json_parse", {S(json.c_str())})}));
      made.push_back(id);
      CallOn(id, "func_ai_state");
      EXPECT_EQ(kfl::real(Of(id, "ai", "state")), 8) << "attack";
      s.Call(Of(id, "weapon", "cooldown"), "force_done");
      return id;
    };
    auto shots = [&] { return c.projectile < 0 ? 0 : Count(c.projectile); };
    // left alone, it attacks
    const double stays = attacker();
    const int before = shots();
    auto attacked = [&] { return Show(Of(stays, "states", "state_prev_name")) == "attack"; };
    for (int i = 0; i < 150 && !attacked(); ++i) ASSERT_TRUE(g.Game().Step(1));
    EXPECT_TRUE(attacked());
    if (c.projectile >= 0) {
      EXPECT_GT(shots(), before);
    }
    s.Builtin("instance_destroy", {stays});  // its Destroy takes the demon's picture out of the render queue
    // sent away by the spawn controller's end with its attack 20 frames off
    const double id = attacker();
    ASSERT_TRUE(g.Game().Step(10));
    EXPECT_EQ(kfl::real(s.Builtin("time_source_get_state", {Of(id, "ai", "ts_attack")})), 1) << "active";
    s.Builtin("instance_destroy", {Controller()});
    const int sent = shots();
    int frames = 0;
    std::string left_for;
    for (; Exists(id) && frames < 90; ++frames) {
      if (left_for.empty() && State(id) != "disappearing") left_for = State(id);
      ASSERT_TRUE(g.Game().Step(1));
    }
    EXPECT_EQ(left_for, "") << "it never leaves its sinking";
    EXPECT_FALSE(Exists(id)) << "gone once shrunk";
    EXPECT_GT(frames, 20) << "past its attack's time";
    EXPECT_EQ(shots(), sent);
    for (int object : {asset::obj_cannonball_bullet, asset::obj_cannonball_fireball})
      s.Builtin("instance_destroy", {double(object)});
    s.Builtin("instance_destroy", {player});
  }
  EXPECT_EQ(Errors(), std::vector<std::string>{});
}

}  // namespace obj_enemy_parent_test
