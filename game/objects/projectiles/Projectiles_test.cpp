// The shots and the one-shot effect in the level: their lifetimes, flight, clean-up, knockback,
// debug text, flight through walls, who is hurt by whom, overlapping shots, the models, the
// silhouette pass and the effect's single pass, and, drawn on the game's own frames, the pictures.
// The targets are actors of the test's own with a damage table given at creation (the player's
// side: type 1 deals nothing); a fatal hit enters "dead", which destroys them, as the game's
// actors do. The enemies are the level's own: skeletons in the island room, hurt only by the
// player's shots.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "game/objects/enemies/EnemyRoomTestSupport.h"
#include "game/objects/props/PropLevelTestSupport.h"
#include "game/scripts/drawing/DrawingTestSupport.h"
#include "game/support/BuiltinRecorderTestSupport.h"
#include "game/testing/GameFile.h"
#include "script/ScriptCall.h"

KFL_DECLARE(kfl_Script_HealthConfig);
KFL_DECLARE(kfl_Script_Mover);
KFL_DECLARE(kfl_Script_ColmeshColliderCapsule);
KFL_DECLARE(kfl_Script_scr_prop_actor_movable_move_collider);

// The "dead" state's enter: the actor goes
KFL_FN(kfl_Script_t_shot_target_dies) {
  kfl::Frame f(code, self, other, result);
  f.builtin("instance_destroy"_b);
  return f.ret();
}

// Variable definitions: the movable actor's; both shot types deal 1 unless the creator says
KFL_EVENT(kfl_Object_obj_t_shot_target_PreCreate_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  kfl::Value me = f.self_value();
  f.builtin("variable_instance_set"_b, me, "t_type1"_s, 1.0);
  f.builtin("variable_instance_set"_b, me, "t_type2"_s, 1.0);
  f.builtin("variable_instance_set"_b, me, "t_hp"_s, 3.0);
}
// Create: the health with its table, the "dead" state, a still mover and a bare capsule
KFL_EVENT(kfl_Object_obj_t_shot_target_Create_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  kfl::Value me = f.self_value();
  kfl::Value hp = f.builtin("variable_instance_get"_b, me, "t_hp"_s);
  f["hp"_v] = f.make(kfl_Script_HealthConfig_code, hp, hp);
  f.call_on(f["hp"_v], "set_damage_for_type"_v, 1.0, f.builtin("variable_instance_get"_b, me, "t_type1"_s));
  f.call_on(f["hp"_v], "set_damage_for_type"_v, 2.0, f.builtin("variable_instance_get"_b, me, "t_type2"_s));
  f.call_on(f["states"_v], "add_state"_v, "dead"_s, f.local_function(kfl_Script_t_shot_target_dies));
  f["mover"_v] = f.make(kfl_Script_Mover_code);
  f["collider"_v] =
        f.make(kfl_Script_ColmeshColliderCapsule_code, f["x"_v], f["y"_v], f["z"_v]);
}
// Step: the machines, then the move through the capsule with the touched triggers run
KFL_EVENT(kfl_Object_obj_t_shot_target_Step_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f.script(kfl_Script_scr_prop_actor_movable_move_collider, true);
}
// Clean Up: the actor's, the capsule, the health's source
KFL_EVENT(kfl_Object_obj_t_shot_target_CleanUp_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f.call_on(f["collider"_v], "cleanup"_v);
  f.call_on(f["hp"_v], "cleanup"_v);
}

// An effect's callback: counted in the global t_fx_calls
KFL_FN(kfl_Script_t_fx_called) {
  kfl::Frame f(code, self, other, result);
  f.builtin("variable_global_set"_b, "t_fx_calls"_s, f.builtin("variable_global_get"_b, "t_fx_calls"_s) + 1.0);
  return f.ret();
}

// The confetti's types as the ball asks for them, noted in the global t_types, then the
// controller's own answer
KFL_FN(kfl_Script_t_ball_parttype_spy) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f.builtin("array_push"_b, f.builtin("variable_global_get"_b, "t_types"_s), a[0]);
  return f.ret(f.call(f.builtin("method"_b, f.self_value(), f.builtin("variable_global_get"_b, "t_real_parttype"_s)), a[0]));
}

namespace projectiles_test {

const game_file::InLevel kOwn({game_file::TestObject{"obj_t_shot_target", "obj_prop_actor_movable"}});

using kfl::Value;
using entity_room::S;
namespace asset = kfl::asset;

// The built-ins whose calls a test reads: their arguments as numbers (the last call's).
struct Recorded {
  std::vector<std::vector<double>> calls;
};
std::vector<Recorded>& Recorders() {
  static std::vector<Recorded> r;
  return r;
}
void Record(Recorded& r, int argc, RValue* args) {
  std::vector<double> call;
  for (int i = 0; i < argc; ++i) {
    const Value v(kfl::Ref(&args[i]));
    call.push_back(v.kind() == VALUE_REAL || v.kind() == VALUE_INT64 || v.kind() == VALUE_BOOL || v.kind() == VALUE_REF
                       ? kfl::real(v)
                       : std::nan(""));
  }
  r.calls.push_back(call);
}

Value Method(ScriptFunction function) {
  Value out;
  MakeMethodValue(out.raw(), function, nullptr);
  return out;
}

// A shot as the weapons fire it: scr_create_projectile_ext with the creator's settings.
double Fire(CGameRun& game, time_testing::GameStructs& s, int object, double x, double y, double z, double dir,
            double speed, double knockback, const char* settings) {
  std::vector<RValue> args;
  for (double v : {x, y, z, double(object), dir, 0.0, speed, knockback}) {
    RValue r;
    RValue_SetReal(&r, v);
    args.push_back(r);
  }
  Value made = s.Builtin("json_parse", {S(settings)});
  args.push_back(*made.raw());
  CHeldValue id = game.Call("kfl_Script_scr_create_projectile_ext", args);
  return kfl::real(Value(kfl::Ref(id.Get())));
}
constexpr const char* kShotSettings = "{\"pt_colour\": 1}";

// What the tests fire and read, on the level fixture given.
template <class Room>
class ShotTests : public Room {
 protected:
  using Room::Room;
  using Room::s;
  using Room::Get;
  using Room::kX;
  using Room::kY;
  void TearDown() override {
    watches_.clear();
    Recorders().clear();
    // the test's walls leave the world
    const Value walls = s.Global("t_walls");
    for (int i = 0; kfl::truthy(s.Builtin("is_array", {walls})) && i < kfl::to_int(s.Builtin("array_length", {walls})); ++i)
      s.Call(s.Global("room_colmesh"), "remove_shape", {kfl::at(walls, i)});
    s.SetGlobal("t_walls", Value());
    for (int object : {asset::obj_projectile_parent, asset::obj_fx, asset::obj_spawner_parent})
      s.Builtin("instance_destroy", {double(object)});
    Room::TearDown();
  }
  virtual CGameRun& Game() = 0;
  // Calls of the built-in `name` are recorded from now on (at most three built-ins a test).
  template <int N>
  std::vector<std::vector<double>>& Watch(const char* name) {
    Recorders().resize(3);
    Recorded& r = Recorders()[N];
    watches_.push_back(
        std::make_unique<builtin_recorder::BuiltinRecorder>(name, [&r](int argc, RValue* args) { Record(r, argc, args); }));
    return r.calls;
  }

  double Fire(int object, double x, double y, double z, double dir, double speed = 1, double knockback = 0,
              const char* settings = kShotSettings) {
    return projectiles_test::Fire(Game(), s, object, x, y, z, dir, speed, knockback, settings);
  }
  // A target: its damage for the two shot types and its hit points.
  double Target(double x, double y, double z, double type1, double type2, double hp = 3) {
    const std::string settings = "{\"z\": " + std::to_string(z) + ", \"t_type1\": " + std::to_string(type1) +
                                 ", \"t_type2\": " + std::to_string(type2) + ", \"t_hp\": " + std::to_string(hp) + "}";
    return this->Make(kfl::to_int(s.Builtin("asset_get_index", {S("obj_t_shot_target")})), x, y, "instances", settings.c_str());
  }
  double Hp(double id) { return s.Real(Get(id, "hp"), "get"); }
  Value Of(double id, const char* member, const char* name) { return s.Member(Get(id, member), name); }
  void Frames(int n) { ASSERT_TRUE(Game().Step(n)); }
  // One event of one instance, as the frame runs it (event_perform(type, number)).
  void Perform(double id, double type, double number) {
    s.Builtin("event_perform", {type, number}, s.Builtin("@@GetInstance@@", {id}).raw()->m_pObj);
  }
  // A solid box in the collision world: centre and half extents. It goes at the test's end
  // (the shared level's world outlives the test); meanwhile a global holds it.
  void Wall(double x, double y, double z, double hx, double hy, double hz) {
    const Value m = s.Builtin("matrix_build", {x, y, z, 0.0, 0.0, 0.0, hx, hy, hz});
    if (!kfl::truthy(s.Builtin("is_array", {s.Global("t_walls")}))) s.SetGlobal("t_walls", s.Builtin("array_create", {0.0}));
    s.Builtin("array_push", {s.Global("t_walls"), s.Call(s.Global("room_colmesh"), "add_shape", {s.New("ColmeshBlock", {m})})});
  }
  bool InWorld(const Value& shape) {
    return kfl::real(s.Builtin("ds_list_find_index", {s.Member(s.Global("room_colmesh"), "shape_list"), shape})) >= 0;
  }

 private:
  std::vector<std::unique_ptr<builtin_recorder::BuiltinRecorder>> watches_;
};

// The level's own: its sound switch, clock, particle types and confetti, on the sand strip.
class ShotsInLevel : public ShotTests<prop_level::PropLevel> {
 protected:
  CGameRun& Game() override { return g.Game(); }
};

// The level on the game with the tests' own objects (entity_room::PlaysWithOwnObjects): targets
// of the test's own.
class Shots : public ShotsInLevel {
 protected:
  void SetUp() override {
    ShotsInLevel::SetUp();
    s.SetGlobal("t_fx_calls", 0.0);
  }
  void TearDown() override {
    ShotsInLevel::TearDown();
    s.SetGlobal("t_fx_calls", Value());
  }
};

TEST_F(ShotsInLevel, EachKindLivesItsStepsAndATimeOfNoneOrInfinitySetsNoAlarm) {
  struct Case {
    int object;
    double alarm;
  } cases[] = {{asset::obj_projectile_parent, 720},
               {asset::obj_cannonball_regular, 480},
               {asset::obj_cannonball_bullet, 450},
               {asset::obj_cannonball_fireball, 60},
               {asset::obj_cannonball_beachball, 400}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.object);
    const double id = Make(c.object, kX + 20, kY + 20, "instances", "{\"z\": 40, \"pt_colour\": 1}");
    EXPECT_EQ(kfl::real(s.Builtin("alarm_get", {0.0}, s.Builtin("@@GetInstance@@", {id}).raw()->m_pObj)), c.alarm);
    s.Builtin("instance_destroy", {id});
  }
  // the fireball's whole life, frame by frame
  const double fireball = Fire(asset::obj_cannonball_fireball, kX + 20, kY + 64, 60, 0);
  Frames(59);
  EXPECT_TRUE(Exists(fireball));
  Frames(1);
  EXPECT_FALSE(Exists(fireball));
  // no time limit
  const Value limits[] = {0.0, -1.0, std::numeric_limits<double>::infinity()};
  for (const Value& ttl : limits) {
    SCOPED_TRACE(Show(ttl));
    const Value settings = s.Builtin("json_parse", {S(R"({"z": 40})")});
    s.Builtin("struct_set", {settings, S("time_to_live"), ttl});
    const double id = kfl::real(s.Builtin(
        "instance_create_layer", {kX + 20, kY + 20, S("instances"), double(asset::obj_cannonball_regular), settings}));
    EXPECT_EQ(kfl::real(s.Builtin("alarm_get", {0.0}, s.Builtin("@@GetInstance@@", {id}).raw()->m_pObj)), -1);
    s.Builtin("instance_destroy", {id});
  }
}

TEST_F(ShotsInLevel, ADestroyedShotLeavesTheWorldAndTheQueue) {
  for (int object : {asset::obj_cannonball_regular, asset::obj_cannonball_bullet, asset::obj_cannonball_fireball}) {
    SCOPED_TRACE(object);
    const double id = Fire(object, kX + 20, kY + 64, 40, 0);
    const Value trigger = Of(id, "collider", "trigger_shape");
    const Value model = Get(id, "zmodel");
    ASSERT_TRUE(InWorld(trigger));
    EXPECT_EQ(kfl::real(s.Member(s.Member(trigger, "shape"), "R")), 9);
    EXPECT_EQ(kfl::real(s.Member(s.Member(trigger, "shape"), "H")), 20);
    ASSERT_TRUE(kfl::truthy(s.Member(model, "is_in_render_queue")));
    const bool fireball = object == asset::obj_cannonball_fireball;
    const Value system = fireball ? Of(id, "ps_fire", "index") : Value(-1.0);
    s.Builtin("instance_destroy", {id});
    EXPECT_FALSE(InWorld(trigger));
    EXPECT_FALSE(kfl::truthy(s.Member(model, "is_in_render_queue")));
    if (fireball) {
      EXPECT_FALSE(kfl::truthy(s.Builtin("part_system_exists", {system})));
    }
    Frames(1);
  }
  EXPECT_TRUE(LinesWith("WARN obj_prop_parent").empty());
}

TEST_F(ShotsInLevel, FromSpeedOneTheyReachTheirCapAndSinkNoFasterThanTheirMass) {
  struct Case {
    int object;
    std::vector<double> steps;
    double sink;
  } cases[] = {{asset::obj_cannonball_regular, {1.34, 1.34 * 0.99 + 1.34, 3, 3, 3}, 0.1},
               {asset::obj_cannonball_bullet, {0.67, 1, 1, 1}, 0.01},
               {asset::obj_cannonball_fireball, {1.005, 1.005 * 0.99 + 1.005, 1.005 * 0.99 * 0.99 + 1.005 * 1.99, 3}, 0.1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.object);
    const double id = Fire(c.object, kX + 10, kY + 64, 100, 0);
    double x = Num(id, "x"), z = Num(id, "z"), sink = 0;
    for (double step : c.steps) {
      Frames(1);
      EXPECT_NEAR(Num(id, "x") - x, step, 1e-5);
      EXPECT_NEAR(Num(id, "y"), kY + 64, 1e-5);
      EXPECT_LT(Num(id, "z"), z);
      sink = z - Num(id, "z");
      x = Num(id, "x");
      z = Num(id, "z");
    }
    Frames(40);
    const double before = Num(id, "z");
    Frames(1);
    EXPECT_GT(before - Num(id, "z"), sink);
    EXPECT_LE(before - Num(id, "z"), c.sink);
    s.Builtin("instance_destroy", {id});
  }
}

TEST_F(Shots, AShotIntoAWallIsPushedOutAndSlidesOnWithItsAlarm) {
  // a wall across the path at x 60..80; the shot flies at 45 degrees into it
  Wall(kX + 70, kY + 64, 40, 10, 120, 40);
  const double id = Fire(asset::obj_cannonball_regular, kX + 30, kY + 64, 40, 45);
  Frames(30);
  ASSERT_TRUE(Exists(id));
  EXPECT_LE(Num(id, "x"), kX + 60 - 8 + 1e-6) << "kept out of the wall by its radius";
  EXPECT_LT(Num(id, "y"), kY + 64 - 40) << "slid along it";
  EXPECT_EQ(kfl::real(s.Builtin("alarm_get", {0.0}, s.Builtin("@@GetInstance@@", {id}).raw()->m_pObj)), 480 - 30);
}

TEST_F(Shots, AnActorIsHitInItsOwnStepAndAStillOneIsNotPushed) {
  const double target = Target(kX + 64, kY + 64, 40, 1, 1);
  const double shot = Fire(asset::obj_cannonball_regular, kX + 64, kY + 64, 40, 0, 0);
  // the shot's own move touches the target's capsule, not a trigger: nothing
  Perform(shot, 3, 0);
  EXPECT_EQ(Hp(target), 3);
  EXPECT_TRUE(Exists(shot));
  // the target's move touches the shot's trigger
  Perform(target, 3, 0);
  EXPECT_EQ(Hp(target), 2);
  EXPECT_FALSE(Exists(shot));
  Frames(10);
  EXPECT_EQ(Num(target, "x"), kX + 64);
  EXPECT_EQ(Num(target, "y"), kY + 64);
}

TEST_F(Shots, AShotFlyingIntoATargetHitsIt) {
  // The targets stand on a floor, as actors stand on the island: one in the air falls out of the
  // line of fire before a shot from afar arrives.
  Wall(kX + 100, kY + 64, 20, 90, 30, 20);
  struct Case {
    const char* what;
    int object;
    double speed;
    double type1, type2;
    double hp_after;
  } cases[] = {
      {"a fast ball into a target", asset::obj_cannonball_regular, 1, 1, 1, 2},
      {"a bullet at the player", asset::obj_cannonball_bullet, 1, 0, 1, 2},
      {"a fireball at the player", asset::obj_cannonball_fireball, 1, 0, 1, 2},
      {"the player's ball at the player's side", asset::obj_cannonball_regular, 1, 0, 1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const double target = Target(kX + 100, kY + 64, 40, c.type1, c.type2, 3);
    const double shot = Fire(c.object, kX + 40, kY + 64, 40, 0, c.speed);
    for (int i = 0; i < 400 && Exists(shot) && Num(shot, "x") < kX + 130; ++i) Frames(1);
    EXPECT_NEAR(Num(target, "z"), 40, 0.5) << "stood its ground";
    EXPECT_EQ(Hp(target), c.hp_after);
    const bool hurt = c.hp_after < 3;
    EXPECT_EQ(Exists(shot), !hurt);
    if (!hurt) {
      EXPECT_GE(Num(shot, "x"), kX + 130) << "flew on past it";
    }
    s.Builtin("instance_destroy", {target});
    if (Exists(shot)) s.Builtin("instance_destroy", {shot});
  }
}

TEST_F(Shots, EachSideIsHurtOnlyByTheOthersShots) {
  struct Case {
    int object;
    double type1, type2;
    double hp_after;
    bool shot_left;
  } cases[] = {
      {asset::obj_cannonball_regular, 0, 1, 3, true},   // the player's shot made inside the player
      {asset::obj_cannonball_bullet, 0, 1, 2, false},   // into the player
      {asset::obj_cannonball_fireball, 0, 1, 2, false}, // into the player
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.object);
    const double target = Target(kX + 64, kY + 64, 40, c.type1, c.type2, 3);
    const double shot = Fire(c.object, kX + 60, kY + 64, 40, 0);
    Frames(12);
    EXPECT_EQ(Hp(target), c.hp_after);
    EXPECT_EQ(Exists(shot), c.shot_left);
    if (c.shot_left) {
      EXPECT_GT(Num(shot, "x"), kX + 64) << "flew on";
    }
    // one hit at most: a shot that hurt is gone, one that did not flew past
    s.Builtin("instance_destroy", {target});
    if (Exists(shot)) s.Builtin("instance_destroy", {shot});
  }
}

TEST_F(Shots, OverlappingShotsLeaveEachOtherAloneAndTheSecondOfAKillFliesOn) {
  const double a = Fire(asset::obj_cannonball_regular, kX + 64, kY + 64, 40, 0, 0);
  const double b = Fire(asset::obj_cannonball_bullet, kX + 64, kY + 64, 40, 0, 0);
  Frames(5);
  EXPECT_TRUE(Exists(a));
  EXPECT_TRUE(Exists(b));
  // one move of a one-point target touches both: the first kills, the second finds no one
  const double target = Target(kX + 64, kY + 64, 40, 1, 1, 1);
  Perform(target, 3, 0);
  EXPECT_FALSE(Exists(target));
  EXPECT_NE(Exists(a), Exists(b));
  Frames(1);
  EXPECT_EQ(int(Exists(a)) + int(Exists(b)), 1);
}

TEST_F(Shots, APlayersShotHurtsASpawnerInItsOwnStepAndABulletIsPushedOut) {
  // the grave on the sand, the shots 8 above it
  const double sand = entity_room::kStripHeight[entity_room::kSand];
  const double grave = Make(asset::obj_spawner_grave, kX + 96, kY + 64, "instances", "{\"z\": 4}");
  const double gy = Num(grave, "y");
  const double left_face = std::round(Num(grave, "x")) - std::max(std::ceil(kfl::real(Get(grave, "sprite_width")) * 0.5), 10.0);
  const double shot = Fire(asset::obj_cannonball_regular, left_face - 9, gy, sand + 8, 0);
  Perform(shot, 3, 0);
  EXPECT_EQ(Hp(grave), 1);
  EXPECT_FALSE(Exists(shot));
  const double bullet = Fire(asset::obj_cannonball_bullet, left_face - 9, gy, sand + 8, 0);
  Frames(20);
  EXPECT_EQ(Hp(grave), 1);
  ASSERT_TRUE(Exists(bullet));
  EXPECT_LE(Num(bullet, "x"), left_face - 8 + 1e-6);
}

TEST_F(ShotsInLevel, TheKnockbackIsTheKindsPlusTheCreators) {
  struct Case {
    int object;
    double knockback;
  } cases[] = {{asset::obj_cannonball_regular, 5 + 3}, {asset::obj_cannonball_bullet, 5 + 3},
               {asset::obj_cannonball_fireball, 2 + 3}};
  for (const Case& c : cases) {
    const double id = Fire(c.object, kX + 20, kY + 64, 40, 90, 1, 3);
    EXPECT_EQ(Num(id, "knockback"), c.knockback) << c.object;
    EXPECT_EQ(Num(id, "direction"), 90) << c.object;
  }
}

TEST_F(Shots, RegularBallsShareTheirFramesBufferAndTheFireballDrawsIntoItsOwnSurface) {
  const double a = Fire(asset::obj_cannonball_regular, kX + 20, kY + 64, 40, 0);
  const double b = Fire(asset::obj_cannonball_regular, kX + 20, kY + 80, 40, 0);
  const Value renderer = s.Global("renderer");
  const Value key = s.Call(renderer, "create_vbuff_lookup_key", {double(asset::spr_cannonball), 0.0});
  ASSERT_TRUE(kfl::truthy(s.Call(renderer, "vbuff_exists", {key})));
  EXPECT_TRUE(kfl::eq(Of(a, "zmodel", "vertex_buffer"), Of(b, "zmodel", "vertex_buffer")));
  EXPECT_TRUE(kfl::eq(Of(a, "zmodel", "vertex_buffer"), s.Call(renderer, "get_vbuff", {key})));
  EXPECT_EQ(kfl::to_int(Get(a, "sprite_index")), asset::spr_cannonball);
  const double bullet = Fire(asset::obj_cannonball_bullet, kX + 20, kY + 96, 40, 0);
  EXPECT_EQ(kfl::to_int(Get(bullet, "sprite_index")), asset::spr_bullet);

  const double f1 = Fire(asset::obj_cannonball_fireball, kX + 20, kY + 64, 40, 0);
  const double f2 = Fire(asset::obj_cannonball_fireball, kX + 20, kY + 80, 40, 0);
  EXPECT_EQ(Show(Of(f1, "ps_fire", "name")), "fire " + Show(s.Builtin("string", {Get(f1, "id")})));
  EXPECT_NE(Show(Of(f1, "ps_fire", "name")), Show(Of(f2, "ps_fire", "name")));
  const double system = kfl::real(Of(f1, "ps_fire", "index"));
  int before = 0;
  for (int frame = 0; frame < 3; ++frame) {
    Frames(1);
    const int count = kfl::to_int(s.Builtin("part_particles_count", {system}));
    EXPECT_GE(count - before, 1);
    EXPECT_LE(count - before, 2);
    before = count;
  }
  const Value surface = Of(f1, "zmodel", "surface");
  EXPECT_EQ(kfl::real(s.Builtin("surface_get_width", {surface})), 12);
  EXPECT_EQ(kfl::real(s.Builtin("surface_get_height", {surface})), 12);
}

TEST_F(Shots, OnlyTheFireballCastsNoShadowAndTheHiddenPassLeavesTheDrawingStateAsFound) {
  std::vector<std::vector<double>>& shaders = Watch<0>("shader_set");
  std::vector<std::vector<double>>& zfuncs = Watch<1>("gpu_set_zfunc");
  for (int object : {asset::obj_cannonball_regular, asset::obj_cannonball_bullet, asset::obj_cannonball_fireball}) {
    SCOPED_TRACE(object);
    const double id = Fire(object, 20, 64, 40, 0);
    shaders.clear();
    Perform(id, 8, 0);
    const bool shadow = !shaders.empty() && shaders[0][0] == double(asset::sh_shadow);
    EXPECT_EQ(shadow, object != asset::obj_cannonball_fireball);
    // the pass: the silhouette shader behind what is drawn; then less-or-equal, no fog, no shader
    shaders.clear();
    zfuncs.clear();
    s.Builtin("gpu_set_fog", {true, 255.0, 0.0, 100.0});
    Perform(id, 8, 73);
    ASSERT_FALSE(shaders.empty());
    EXPECT_EQ(shaders[0][0], double(asset::sh_silhouette));
    EXPECT_EQ(zfuncs, (std::vector<std::vector<double>>{{5}, {4}}));
    EXPECT_EQ(kfl::real(s.Builtin("gpu_get_zfunc")), 4);
    EXPECT_FALSE(kfl::truthy(kfl::at(s.Builtin("gpu_get_fog"), 0)));
    EXPECT_EQ(kfl::real(s.Builtin("shader_current")), -1);
  }
}

TEST_F(ShotsInLevel, TheDebugTextShowsPositionDirectionAndMover) {
  const double id = Fire(asset::obj_cannonball_regular, kX + 20.4, kY + 64, 40, 33.333);
  const std::string text = Show(s.Call(s.Builtin("@@GetInstance@@", {id}), "get_debug_text"));
  EXPECT_EQ(text.rfind("\nPosition: ", 0), 0u) << text;
  EXPECT_NE(text.find("\nDirection: 33.3"), std::string::npos) << text;
  EXPECT_NE(text.find(Show(s.Call(Get(id, "mover"), "get_debug_text"))), std::string::npos) << text;
}

TEST_F(Shots, AnEffectPlaysOncePassCallsBackOnceAndGoes) {
  const int sprite = asset::spr_explosion;
  ASSERT_EQ(kfl::real(s.Builtin("sprite_get_number", {double(sprite)})), 8);
  double per_step = kfl::real(s.Builtin("sprite_get_speed", {double(sprite)}));
  if (kfl::real(s.Builtin("sprite_get_speed_type", {double(sprite)})) == 0)
    per_step /= kfl::real(s.Builtin("game_get_speed", {0.0}));
  const int steps = int(std::lround(8 / per_step));
  const Value settings = s.Builtin("json_parse", {S(R"({"z": 12})")});
  s.Builtin("struct_set", {settings, S("sprite_index"), double(sprite)});
  s.Builtin("struct_set", {settings, S("func_callback"), Method(kfl_Script_t_fx_called)});
  s.Builtin("struct_set", {settings, S("image_blend"), 255.0});
  const double fx =
      kfl::real(s.Builtin("instance_create_layer", {kX + 30, kY + 40, S("instances"), double(asset::obj_fx), settings}));
  EXPECT_NEAR(Num(fx, "image_yscale"), 1.34, 1e-6);
  EXPECT_EQ(Num(fx, "image_speed"), 1);
  EXPECT_EQ(Num(fx, "image_index"), 0);
  // the frame shown the step before the last: the last frame's last step
  Frames(steps);
  ASSERT_TRUE(Exists(fx));
  EXPECT_NEAR(Num(fx, "image_index"), 8 - per_step, 1e-5);
  EXPECT_EQ(kfl::real(s.Global("t_fx_calls")), 0);
  Frames(1);
  EXPECT_FALSE(Exists(fx));
  EXPECT_EQ(kfl::real(s.Global("t_fx_calls")), 1);
  Frames(2);
  EXPECT_EQ(kfl::real(s.Global("t_fx_calls")), 1);
  // without a function: Destroy does nothing
  const Value bare = s.Builtin("json_parse", {S("{}")});
  s.Builtin("struct_set", {bare, S("sprite_index"), double(sprite)});
  s.Builtin("struct_set", {bare, S("func_callback"), kfl::undefined()});
  const double quiet = kfl::real(s.Builtin("instance_create_layer", {kX + 30, kY + 40, S("instances"), double(asset::obj_fx), bare}));
  s.Builtin("instance_destroy", {quiet});
  EXPECT_EQ(kfl::real(s.Global("t_fx_calls")), 1);
}

TEST_F(Shots, AnEffectStandsJustOffItsPlaneAtItsHeightInItsColourAndAlpha) {
  std::vector<std::vector<double>>& sprites = Watch<0>("draw_sprite_ext");
  const Value fx_script = s.Global("scr_create_fx");
  ASSERT_FALSE(kfl::is_undefined(fx_script));
  for (int i = 0; i < 20; ++i) {
    CHeldValue id = Game().Call("kfl_Script_scr_create_fx", {*Value(double(asset::spr_splash)).raw(),
                                                             *Value(50.0).raw(), *Value(70.0).raw()});
    const double fx = kfl::real(Value(kfl::Ref(id.Get())));
    EXPECT_GE(Num(fx, "y") - 70, 0.001 - 1e-6);
    EXPECT_LE(Num(fx, "y") - 70, 0.01 + 1e-6);
    EXPECT_EQ(Num(fx, "z"), 0);
    if (i == 0) {
      sprites.clear();
      Perform(fx, 8, 0);
      ASSERT_EQ(sprites.size(), 1u);
      EXPECT_EQ(sprites[0][7], 16777215) << "white";
      EXPECT_EQ(sprites[0][8], 1);
      Set(fx, "image_alpha", 0.5);
      Perform(fx, 8, 0);
      ASSERT_EQ(sprites.size(), 2u);
      EXPECT_EQ(sprites[1][8], 0.5);
    }
    s.Builtin("instance_destroy", {fx});
  }
}

// The pictures in the level, drawn headless on the game's own frames and read back.
class ShotPictures : public ShotsInLevel {
 protected:
  static void SetUpTestSuite() { StartGame({"-realgraphics"}); }
  static constexpr double kSize = 128;  // the picture, in pixels
  static constexpr double kSand = entity_room::kStripHeight[entity_room::kSand];
};

TEST_F(ShotPictures, ABallHalfBehindARockShowsItsHiddenHalfAsASilhouette) {
  // the ball (10 x 10, centred, 1.34 tall) upright on the sand; the camera on -y looks at it
  // with +z up and world -x on its right; a red rock nearer the camera covers the 20 units on
  // the ball's +x side
  const double ball = Fire(asset::obj_cannonball_regular, kX, kY, kSand, 0, 0);
  Set(ball, "visible", false);
  auto shoot = [&](drawing_testing::Picture& picture, bool rock) {
    picture.Draw([&] {
      s.Builtin("gpu_set_cullmode", {0.0});
      s.Builtin("gpu_set_ztestenable", {true});
      s.Builtin("gpu_set_zwriteenable", {true});
      s.Builtin("matrix_set", {0.0, s.Builtin("matrix_build_lookat", {kX, kY - 1000, kSand, kX, kY, kSand, 0.0, 0.0, 1.0})});
      s.Builtin("matrix_set", {1.0, s.Builtin("matrix_build_projection_ortho", {kSize, kSize, 1.0, 10000.0})});
      if (rock) {
        s.Builtin("matrix_set", {2.0, s.Builtin("matrix_build", {kX, kY - 20, kSand, 90.0, 0.0, 0.0, 1.0, 1.0, 1.0})});
        s.Builtin("draw_rectangle_colour", {0.0, -20.0, 20.0, 20.0, 255.0, 255.0, 255.0, 255.0, false});
        s.Builtin("matrix_set", {2.0, s.Builtin("matrix_build_identity")});
      }
      s.Call(Get(ball, "zmodel"), "draw");
      if (rock) Perform(ball, 8, 73);
    });
  };
  // the ball alone, as its frame draws it; then behind the rock with the hidden pass
  drawing_testing::Picture alone(s, int(kSize), int(kSize)), picture(s, int(kSize), int(kSize));
  shoot(alone, false);
  shoot(picture, true);
  auto pixel = [](const drawing_testing::Picture& p, int x, int y) {
    const uint32_t c = p.At(x, y);
    return std::vector<int>{int(c & 0xFF), int(c >> 8 & 0xFF), int(c >> 16 & 0xFF)};
  };
  const int mid = int(kSize / 2);
  // the rock alone, beside the ball
  EXPECT_EQ(pixel(picture, mid - 12, mid), (std::vector<int>{255, 0, 0}));
  int seen = 0, tinted = 0;
  for (int y = mid - 4; y <= mid + 4; y += 2) {
    SCOPED_TRACE(y);
    // the visible half: the ball's own colours
    for (int x = mid + 1; x <= mid + 3; ++x) {
      EXPECT_EQ(pixel(picture, x, y), pixel(alone, x, y)) << x;
      seen += alone.At(x, y) != 0;
    }
    // the hidden half, where the ball's frame has colour: the silhouette's blue tint over the rock
    for (int x = mid - 3; x <= mid - 2; ++x) {
      if (alone.At(x, y) == 0) continue;
      ++tinted;
      const std::vector<int> c = pixel(picture, x, y);
      EXPECT_GT(c[2], 80) << x;
      EXPECT_LT(c[0], 200) << x;
    }
  }
  EXPECT_GE(seen, 12) << "the ball drawn on its visible half";
  EXPECT_GE(tinted, 8) << "the ball drawn on its hidden half";
}

TEST_F(Shots, ABeachBallsSphereTurnsOnlyWithItsMoveAndSitsInTheSurfacesMiddle) {
  for (double speed : {0.0, 1.0}) {
    SCOPED_TRACE(speed);
    const double ball = Fire(asset::obj_cannonball_beachball, kX + 40, kY + 64, 40, 0, speed);
    const Value sphere = Get(ball, "zmodel_sphere");
    auto turn = [&] {
      const Value q = s.Member(sphere, "quaternion");
      std::vector<double> out;
      for (const char* k : {"x", "y", "z", "w"}) out.push_back(kfl::real(s.Member(q, k)));
      return out;
    };
    const std::vector<double> before = turn();
    Frames(3);
    EXPECT_EQ(turn() == before, speed == 0);
    // the Pre-Draw's placement: the middle of the 44-wide surface
    const Value m = s.Member(sphere, "matrix");
    EXPECT_NEAR(kfl::real(s.Builtin("array_get", {m, 12.0})), 22, 1e-9);
    EXPECT_NEAR(kfl::real(s.Builtin("array_get", {m, 13.0})), 22, 1e-9);
    EXPECT_NEAR(kfl::real(s.Builtin("array_get", {m, 14.0})), 0, 1e-9);
    s.Builtin("instance_destroy", {ball});
  }
}

TEST_F(Shots, ABeachBallBurstsIntoFourColoursOfConfettiAndPops) {
  s.Builtin("variable_instance_set", {s.Global("sound_controller"), S("is_sfx_disabled"), false});
  const Value controller = s.Global("spart_controller");
  const Value confetti = s.Call(controller, "get_system", {S("confetti")});
  std::vector<Value> types;
  for (const char* type : {"confetti_red", "confetti_gold", "confetti_orange", "confetti_blue"})
    types.push_back(s.Call(controller, "get_parttype", {S(type)}));
  s.SetGlobal("t_types", s.Builtin("array_create", {0.0}));
  s.SetGlobal("t_real_parttype", s.Member(controller, "get_parttype"));
  s.SetMember(controller, "get_parttype", s.Builtin("method", {controller, Method(kfl_Script_t_ball_parttype_spy)}));
  std::vector<std::vector<double>>& sounds = Watch<0>("audio_play_sound_at");
  const double ball = Fire(asset::obj_cannonball_beachball, kX + 40, kY + 64, 30, 0, 0);
  Frames(2);
  const double x = Num(ball, "x"), y = Num(ball, "y"), z = Num(ball, "z");
  s.Builtin("array_resize", {s.Global("t_types"), 0.0});
  sounds.clear();
  // the emitters the level listed before (in a global: a root of the collector)
  const Value list = s.Member(confetti, "active_emitter_list");
  s.SetGlobal("t_listed", s.Builtin("array_create", {0.0}));
  for (int i = 1; i < kfl::to_int(s.Builtin("array_length", {list})); i += 2)
    s.Builtin("array_push", {s.Global("t_listed"), kfl::at(list, i)});
  s.Builtin("instance_destroy", {ball});
  EXPECT_EQ(Show(s.Global("t_types")), Show(s.Builtin("json_parse", {S(R"(["confetti_red", "confetti_gold", "confetti_orange", "confetti_blue"])")})));
  std::vector<int> seen;
  // the system's list holds pairs of type and emitter
  for (int i = 0; i + 1 < kfl::real(s.Builtin("array_length", {list})); i += 2) {
    const Value e = s.Builtin("array_get", {list, double(i + 1)});
    if (kfl::real(s.Builtin("array_get_index", {s.Global("t_listed"), e})) != -1) continue;
    for (int k = 0; k < 4; ++k)
      if (kfl::eq(s.Member(e, "part_type"), types[size_t(k)])) seen.push_back(k);
    const double count = std::round(kfl::real(s.Member(e, "life_span")) * 99999);
    EXPECT_GE(count, 20);
    EXPECT_LE(count, 25);
    const Value m = s.Member(e, "start_mat");
    EXPECT_NEAR(kfl::real(s.Builtin("array_get", {m, 12.0})), x, 1e-4);
    EXPECT_NEAR(kfl::real(s.Builtin("array_get", {m, 13.0})), y, 1e-4);
    EXPECT_NEAR(kfl::real(s.Builtin("array_get", {m, 14.0})), z + 40, 1e-4);
  }
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3})) << "one emitter of each colour";
  ASSERT_EQ(sounds.size(), 1u);
  EXPECT_EQ(sounds[0][0], asset::snd_pop);
  EXPECT_NEAR(sounds[0][1], x, 1e-4);
  EXPECT_NEAR(sounds[0][3], z + 20, 1e-4);
  // the level's controller as it was
  s.SetMember(controller, "get_parttype", s.Global("t_real_parttype"));
  for (const char* name : {"t_types", "t_real_parttype", "t_listed"}) s.SetGlobal(name, Value());
}

}  // namespace projectiles_test

namespace projectiles_test {

// The beach ball's pictures: each frame's Draw read back from a surface under a camera on -y.
class BallPictures : public ShotPictures {
 protected:
  struct Picture {
    int lit = 0, left = 1000, right = -1, top = 1000, bottom = -1;
    int lit_left = 0;  // of them in the left half
    std::vector<int> columns;  // lit pixels in each column
    std::vector<int64_t> pixels;
    // The right edge of the lit columns that run on without a gap from the left edge.
    int RunRight() const {
      int x = left;
      while (x + 1 < int(columns.size()) && columns[size_t(x + 1)] > 0) ++x;
      return x;
    }
  };
  // The ball's Draw: the quad through the outline, then the shadow.
  Picture Shoot(double ball) {
    drawing_testing::Picture picture(s, int(kSize), int(kSize));
    picture.Draw([&] {
      s.Builtin("gpu_set_cullmode", {0.0});
      s.Builtin("gpu_set_ztestenable", {false});
      s.Builtin("matrix_set",
                {0.0, s.Builtin("matrix_build_lookat", {kX, kY - 1000, kSand + 20, kX, kY, kSand + 20, 0.0, 0.0, 1.0})});
      s.Builtin("matrix_set", {1.0, s.Builtin("matrix_build_projection_ortho", {kSize, kSize, 1.0, 10000.0})});
      s.Builtin("matrix_set", {2.0, s.Builtin("matrix_build_identity")});
      Perform(ball, 8, 0);
      // Outside a frame nothing draws after the shadow, whose shader stays set (as the script
      // says): reset here, or the next suite of the process draws its first Pre-Draw through it.
      s.Builtin("shader_reset");
    });
    Picture p;
    p.columns.assign(size_t(kSize), 0);
    for (int y = 0; y < int(kSize); ++y)
      for (int x = 0; x < int(kSize); ++x) {
        const int64_t c = picture.At(x, y);
        p.pixels.push_back(c);
        if ((c & 0xFFFFFF) == 0) continue;
        ++p.lit;
        ++p.columns[size_t(x)];
        p.lit_left += x < int(kSize) / 2;
        p.left = std::min(p.left, x), p.right = std::max(p.right, x);
        p.top = std::min(p.top, y), p.bottom = std::max(p.bottom, y);
      }
    return p;
  }
};

// Each frame's Step rebuilds the sphere's turn and its Pre-Draw places it in the surface once;
// a Pre-Draw without a Step between (a room change's frame) places it a second time over the
// first, and only part of the ball is left in the surface.
TEST_F(BallPictures, TheOutlinedBallRollsAcrossThreeFramesAndADrawWithoutAStepCutsIt) {
  const double ball = Fire(asset::obj_cannonball_beachball, kX, kY, kSand, 0);
  Frames(30);  // grown in
  std::vector<Picture> frames;
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    Set(ball, "x", kX);
    Frames(1);
    frames.push_back(Shoot(ball));
    const Picture& p = frames.back();
    EXPECT_GT(p.lit, 1200);
    EXPECT_NEAR((p.left + p.right) / 2.0, 64, 3) << "the ball in the quad's middle";
    EXPECT_GE(p.right - p.left + 1, 40);
    EXPECT_LE(p.right - p.left + 1, 46) << "the sphere and its outline in a 44-wide quad";
    if (i > 0) {
      EXPECT_NE(p.pixels, frames[size_t(i - 1)].pixels) << "rolled";
    }
  }
  Perform(ball, 8, 76);
  const Picture again = Shoot(ball);
  EXPECT_GT(again.lit, 0);
  EXPECT_LT(again.lit, frames.back().lit * 0.6);
  // what is left lies in the quad's left half; the game's frames leave a column a pixel wide on
  // the whole ball's right edge too
  EXPECT_LT(again.RunRight(), 64);
  int stray = 0;
  for (int x = again.RunRight() + 1; x < int(kSize); ++x) stray += again.columns[size_t(x)] > 0;
  EXPECT_LE(stray, 1) << "columns lit right of it";
  EXPECT_GT(again.lit_left, again.lit * 0.9);
}

// ---------------------------------------------------------------- at the level's enemies

// Shots at skeletons standing on the island's sand, hurt only by the player's shots (a skeleton
// with no player about has no target and stands still). Their one hit point is raised to 3, so
// that a hit leaves one standing and how much it took shows. A shot is fired at the height of
// their feet, as the targets above stand on their floor.
class ShotsAtEnemies : public enemy_room::EnemyRoom {
 protected:
  void TearDown() override {
    // the shots, and what a killed skeleton leaves: its skull, its gun
    for (int object : {asset::obj_projectile_parent, asset::obj_fx, asset::obj_head, asset::obj_weapon_disarmed})
      s.Builtin("instance_destroy", {double(object)});
    EnemyRoom::TearDown();
  }
  double Skeleton(double x, double y, double hp = 3) {
    const double id = kfl::real(s.Builtin("instance_create_layer", {x, y, S("instances"), double(asset::obj_skeleton),
                                                                    s.Builtin("json_parse", {S(kStanding)})}));
    made.push_back(id);
    EXPECT_TRUE(kfl::truthy(s.Builtin("object_is_ancestor", {Get(id, "object_index"), double(asset::obj_enemy_parent)})));
    s.Call(Get(id, "hp"), "increase_max", {hp - 1});
    s.Call(Get(id, "hp"), "set", {hp});
    EXPECT_EQ(Hp(id), hp);
    return id;
  }
  double Fire(int object, double x, double y, double dir, double speed = 1) {
    const double id = projectiles_test::Fire(g.Game(), s, object, x, y, kSand, dir, speed, 0, kShotSettings);
    made.push_back(id);
    return id;
  }
  double Hp(double id) { return s.Real(Get(id, "hp"), "get"); }
  void Frames(int n) { ASSERT_TRUE(g.Game().Step(n)); }

  static constexpr double kSand = entity_room::kStripHeight[entity_room::kSand];
  static constexpr const char* kStanding = "{\"z\": 4, \"start_buried\": false}";
};

TEST_F(ShotsAtEnemies, AShotFlyingIntoAnEnemyHitsItOnlyIfItIsThePlayers) {
  struct Case {
    const char* what;
    int object;
    double speed;
    double hp_after;
  } cases[] = {
      {"a slow ball into an enemy", asset::obj_cannonball_regular, 0.2, 2},
      {"a bullet at an enemy", asset::obj_cannonball_bullet, 1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const double target = Skeleton(160, 100);
    const double z = Num(target, "z");
    const double shot = Fire(c.object, 100, 100, 0, c.speed);
    for (int i = 0; i < 400 && Exists(shot) && Num(shot, "x") < 190; ++i) Frames(1);
    ASSERT_TRUE(Exists(target));
    EXPECT_EQ(Hp(target), c.hp_after);
    const bool hurt = c.hp_after < 3;
    EXPECT_EQ(Exists(shot), !hurt);
    if (!hurt) {
      EXPECT_NEAR(Num(target, "z"), z, 0.5) << "stood its ground";
      EXPECT_GE(Num(shot, "x"), 190) << "flew on past it";
    }
    if (Exists(target)) s.Builtin("instance_destroy", {target, false});
    if (Exists(shot)) s.Builtin("instance_destroy", {shot});
  }
  EXPECT_EQ(Errors(), std::vector<std::string>{});
}

TEST_F(ShotsAtEnemies, AnEnemyIsHurtOnlyByThePlayersShots) {
  struct Case {
    int object;
    double hp_after;
  } cases[] = {
      {asset::obj_cannonball_bullet, 3},    // through an enemy
      {asset::obj_cannonball_fireball, 3},  // through an enemy
      {asset::obj_cannonball_regular, 2},   // the player's shot into an enemy
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.object);
    const double target = Skeleton(164, 100);
    const double shot = Fire(c.object, 160, 100, 0);
    Frames(12);
    ASSERT_TRUE(Exists(target));
    EXPECT_EQ(Hp(target), c.hp_after) << "one hit at most";
    const bool hurt = c.hp_after < 3;
    EXPECT_EQ(Exists(shot), !hurt);
    if (!hurt) {
      EXPECT_GT(Num(shot, "x"), 164) << "flew on";
    }
    // a shot that hurt is gone, one that did not flew past
    if (Exists(target)) s.Builtin("instance_destroy", {target, false});
    if (Exists(shot)) s.Builtin("instance_destroy", {shot});
  }
  EXPECT_EQ(Errors(), std::vector<std::string>{});
}

TEST_F(ShotsAtEnemies, ABeachBallHurtsAnEnemyAndFliesOnWithItsQuadRaisedAndGrowing) {
  const double enemy = Skeleton(164, 100, 100);
  const double ball = Fire(asset::obj_cannonball_beachball, 160, 100, 0);
  const Value quad = Get(ball, "zmodel");
  EXPECT_EQ(kfl::real(s.Member(quad, "width")), 44);
  EXPECT_EQ(kfl::real(s.Member(quad, "height")), 44);
  EXPECT_FALSE(kfl::truthy(s.Member(quad, "is_in_render_queue")));
  EXPECT_EQ(Num(ball, "knockback"), 2);
  // from the disappeared look, growing
  EXPECT_EQ(kfl::real(s.Member(Get(ball, "scaler"), "yscale")), 0);
  std::vector<double> scales;
  for (int step = 0; step < 3; ++step) {
    Frames(1);
    scales.push_back(Num(ball, "image_yscale"));
    const Value m = s.Member(quad, "matrix");
    EXPECT_NEAR(kfl::real(s.Builtin("array_get", {m, 14.0})), Num(ball, "z") + 20, 1e-4) << "the radius above z";
    EXPECT_NEAR(kfl::real(s.Builtin("array_get", {m, 12.0})), Num(ball, "x"), 1e-4);
  }
  ASSERT_GE(scales.size(), 3u);
  EXPECT_LT(scales[0], scales[2]);
  EXPECT_LT(Hp(enemy), 100);
  Frames(1);
  EXPECT_TRUE(Exists(ball));
  EXPECT_TRUE(Exists(enemy));
  EXPECT_EQ(Errors(), std::vector<std::string>{});
}

}  // namespace projectiles_test
