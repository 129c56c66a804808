// Putting the game's coins and cannonballs into the shared level: the height and settings that their
// Create event already sees, scales, the runner's errors for a missing layer or object,
// projectiles with the shot's damage and knockback added, pushes on the mover, and coin sprays
// around a point.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/scripts/combat/PropTestSupport.h"

KFL_DECLARE(kfl_Script_scr_create_prop);
KFL_DECLARE(kfl_Script_scr_create_prop_ext);
KFL_DECLARE(kfl_Script_scr_create_prop_scaled);
KFL_DECLARE(kfl_Script_scr_force_prop);
KFL_DECLARE(kfl_Script_scr_create_projectile);
KFL_DECLARE(kfl_Script_scr_create_projectile_ext);
KFL_DECLARE(kfl_Script_scr_create_collectibles);

// Variable definitions: the plain cannonball's, and a damage bonus of its own
KFL_EVENT(kfl_Object_obj_t_bonus_shot_PreCreate_0) {
  kfl::EventFrame f(code, self, other);
  f.builtin("event_inherited"_b);
  f["bonus_damage"_v] = 1.0;
}

namespace scr_create_prop_test {

// The shot with a bonus of its own in the shared level, with the cannonball's look, which its
// Create reads.
const game_file::InLevel kOwn({game_file::TestObject{"obj_t_bonus_shot", "obj_cannonball_regular"}}, [](DataFile::GameData& g) {
  DataFile::ObjectDef& shot = g.objects[size_t(game_file::ObjectIndex(g, "obj_t_bonus_shot"))];
  shot.sprite = g.objects[prop_testing::kShot].sprite;
  shot.mask = g.objects[prop_testing::kShot].mask;
});

using containers_testing::S;
using kfl::Value;
using prop_testing::kDebris;
using prop_testing::kProbe;
using prop_testing::kShot;
using prop_testing::OwnShotInLevel;
using prop_testing::Props;
using prop_testing::PropsInLevel;

// Values read back from a mover's velocities agree with those given to about a part in 1e9;
// directions modulo a full turn.
void ExpectNear(const std::vector<double>& got, const std::vector<double>& want, const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  EXPECT_NEAR(got[0], want[0], 1e-9) << what;
  EXPECT_NEAR(std::fmod(got[1] - want[1] + 540, 360) - 180, 0, 1e-9) << what << ": " << got[1];
  if (got.size() > 2) {
    EXPECT_NEAR(got[2], want[2], 1e-9) << what;
  }
}

TEST_F(PropsInLevel, TheCreateEventSeesTheHeightAndTheSettings) {
  const double id = kfl::real(Run(kfl_Script_scr_create_prop, {10.0, 20.0, 5.0, double(kProbe)}));
  EXPECT_EQ(Count(kProbe), 1);
  EXPECT_EQ(SeenZ(id), 5);  // the variable definitions' 0 is overwritten before Create
  EXPECT_EQ(Num(id, "z"), 5);
  EXPECT_EQ(Num(id, "x"), 10);
  EXPECT_EQ(Num(id, "y"), 20);
  EXPECT_EQ(s.Show(s.Builtin("layer_get_name", {Get(id, "layer")})), "instances");

  // The caller's settings: every member on the instance before Create (the coin's lifetime
  // is drawn from the one given), z written into them.
  for (const char* given : {R"({"colour":255,"destroy_time":2000})", R"({"colour":255,"destroy_time":2000,"z":9})"}) {
    Value settings = s.Builtin("json_parse", {S(given)});
    const double made = kfl::real(Run(kfl_Script_scr_create_prop_ext, {1.0, 2.0, 3.0, double(kProbe), settings}));
    EXPECT_EQ(SeenZ(made), 3) << given;
    EXPECT_TRUE(Alarm0(made) >= 1900 && Alarm0(made) <= 2100) << given << ": " << Alarm0(made);
    EXPECT_EQ(Num(made, "colour"), 255) << given;
    EXPECT_EQ(kfl::real(Member(settings, "z")), 3) << given;
    EXPECT_EQ(kfl::real(Member(settings, "colour")), 255) << given;
  }
  // Without settings: a struct of z alone, the coin's own lifetime.
  const double bare = kfl::real(Run(kfl_Script_scr_create_prop_ext, {1.0, 2.0, 3.0, double(kProbe)}));
  EXPECT_EQ(SeenZ(bare), 3);
  EXPECT_TRUE(Alarm0(bare) >= 456 && Alarm0(bare) <= 504) << Alarm0(bare);
  EXPECT_FALSE(kfl::truthy(s.Builtin("variable_instance_exists", {bare, S("colour")})));
  EXPECT_EQ(Count(kProbe), 4);
}

TEST_F(PropsInLevel, ScalesAreAppliedOnlyWhenTheyReadAsTrue) {
  struct Case {
    Value xscale, yscale, zscale;
    double x, y, z;
  };
  const Case cases[] = {
      {5.0, 5.0, Value(), 5, 5, 1},     {0.5, Value(), Value(), 1, 1, 1}, {0.25, 0.0, -2.0, 1, 1, 1},
      {Value(), Value(), 3.0, 1, 1, 3}, {0.51, 2.0, 0.6, 0.51, 2, 0.6},
  };
  for (const Case& c : cases) {
    const double id = kfl::real(
        Run(kfl_Script_scr_create_prop_scaled, {0.0, 0.0, 7.0, double(kDebris), Value(), c.xscale, c.yscale, c.zscale}));
    const std::string what = s.Show(c.xscale) + " " + s.Show(c.yscale) + " " + s.Show(c.zscale);
    EXPECT_EQ(Num(id, "z"), 7) << what;
    EXPECT_NEAR(Num(id, "image_xscale"), c.x, 1e-6) << what;
    EXPECT_NEAR(Num(id, "image_yscale"), c.y, 1e-6) << what;
    EXPECT_NEAR(Num(id, "image_zscale"), c.z, 1e-6) << what;
  }
}

// The scripts that make an instance, each with its arguments: the collectibles take a count
// after the object.
struct Making {
  const char* script;
  ScriptFunction fn;
  bool counted;
  std::vector<Value> Args(double object) const {
    std::vector<Value> args = {1.0, 2.0, 3.0, object};
    if (counted) args.push_back(3.0);
    return args;
  }
};
const Making kMakings[] = {
    {"scr_create_prop", kfl_Script_scr_create_prop, false},
    {"scr_create_prop_ext", kfl_Script_scr_create_prop_ext, false},
    {"scr_create_prop_scaled", kfl_Script_scr_create_prop_scaled, false},
    {"scr_create_projectile", kfl_Script_scr_create_projectile, false},
    {"scr_create_projectile_ext", kfl_Script_scr_create_projectile_ext, false},
    {"scr_create_collectibles", kfl_Script_scr_create_collectibles, true},
};

TEST_F(PropsInLevel, AMissingObjectIsTheRunnersErrorAndMakesNothing) {
  const double before = LastId();
  for (const Making& c : kMakings) {
    const std::string error = Error(c.fn, c.Args(9999));
    EXPECT_NE(error.find("Creating instance for non-existing object: 9999"), std::string::npos)
        << c.script << ": " << error;
  }
  EXPECT_EQ(FreshId(), before + 1) << "nothing made";
}

// The shared level cannot lose its "instances" layer (every later test there places on it): here
// in the title after the level's end.
TEST_F(Props, AMissingLayerIsTheRunnersErrorAndMakesNothing) {
  LoseTheInstancesLayer();
  for (const Making& c : kMakings) {
    const std::string error = Error(c.fn, c.Args(kShot));
    EXPECT_NE(error.find("instance_create_layer :: specified layer \"instances\" does not exist"), std::string::npos)
        << c.script << ": " << error;
  }
  EXPECT_EQ(Count(kProbe), 0);
  EXPECT_EQ(Count(kShot), 0);
}

// A shot's direction, bonus, speed and knockback given, and what it flies with.
struct Shot {
  Value dir, bonus, speed, knockback;
  double move, direction, bonus_damage, knockback_after;
};

TEST_F(PropsInLevel, ProjectilesFlyWithTheShotAddedToTheirOwnValues) {
  // Only position and object: a seeded whole-degree direction at 0.67 of the mover's speed.
  for (double seed : {1.0, 7.0, 12345.0}) {
    s.Builtin("random_set_seed", {seed});
    const double dir = kfl::real(s.Builtin("irandom", {359.0}));
    s.Builtin("random_set_seed", {seed});
    const double id = kfl::real(Run(kfl_Script_scr_create_projectile, {1.0, 2.0, 3.0, double(kShot)}));
    EXPECT_EQ(Num(id, "direction"), dir) << seed;
    ExpectNear(Moved(id), {0.67, dir}, std::to_string(seed));
    EXPECT_EQ(Num(id, "bonus_damage"), 0) << seed;  // the cannonball's own
    EXPECT_EQ(Num(id, "knockback"), 5) << seed;
    EXPECT_EQ(SeenZ(id), 3) << seed;
  }
  // The cannonball's knockback (5) and no bonus of its own, or one the ext form's settings give
  // before its Create (2): the given ones add.
  const Shot cases[] = {
      {180.0, 3.0, Value(), 2.0, 0.67, 180, 3, 7},
      {90.0, Value(), 2.0, Value(), 1.34, 90, 0, 5},
      {0.0, 0.5, 0.5, -1.0, 0.335, 0, 0.5, 4},
  };
  for (const Shot& c : cases) {
    for (const bool ext : {false, true}) {
      const double id =
          ext ? kfl::real(Run(kfl_Script_scr_create_projectile_ext,
                              {1.0, 2.0, 3.0, double(kShot), c.dir, c.bonus, c.speed, c.knockback,
                               s.Builtin("json_parse", {S(R"({"bonus_damage":2})")})}))
              : kfl::real(Run(kfl_Script_scr_create_projectile, {1.0, 2.0, 3.0, double(kShot), c.dir, c.bonus, c.speed, c.knockback}));
      const std::string what = s.Show(c.dir) + (ext ? " (ext)" : "");
      ExpectNear(Moved(id), {c.move, c.direction}, what);
      EXPECT_EQ(Num(id, "direction"), c.direction) << what;
      EXPECT_EQ(Num(id, "bonus_damage"), c.bonus_damage + (ext ? 2 : 0)) << what;
      EXPECT_EQ(Num(id, "knockback"), c.knockback_after) << what;
    }
  }
  // The settings of the ext form are there before Create (the shot's lifetime is set from
  // them); the caller's struct keeps z.
  Value settings = s.Builtin("json_parse", {S(R"({"time_to_live":100})")});
  const double id = kfl::real(Run(kfl_Script_scr_create_projectile_ext,
                                  {1.0, 2.0, 8.0, double(kShot), 45.0, Value(), Value(), Value(), settings}));
  EXPECT_EQ(Alarm0(id), 100);
  EXPECT_EQ(SeenZ(id), 8);
  EXPECT_EQ(kfl::real(Member(settings, "z")), 8);
  ExpectNear(Moved(id), {0.67, 45}, "ext with settings");
  // Without them, the cannonball's own lifetime.
  EXPECT_EQ(Alarm0(kfl::real(Run(kfl_Script_scr_create_projectile, {1.0, 2.0, 8.0, double(kShot)}))), 480);
}


// A shot with a bonus of its own, which no shot of the game has: the test's own.
TEST_F(OwnShotInLevel, AShotsOwnBonusHasTheGivenOneAdded) {
  // The shot with a bonus of its own (1) and the cannonball's knockback (5): the given ones add.
  const Shot cases[] = {
      {180.0, 3.0, Value(), 2.0, 0.67, 180, 4, 7},
      {90.0, Value(), 2.0, Value(), 1.34, 90, 1, 5},
      {0.0, 0.5, 0.5, -1.0, 0.335, 0, 1.5, 4},
  };
  for (const Shot& c : cases) {
    for (ScriptFunction fn : {kfl_Script_scr_create_projectile, kfl_Script_scr_create_projectile_ext}) {
      const double id = kfl::real(Run(fn, {1.0, 2.0, 3.0, bonusShot, c.dir, c.bonus, c.speed, c.knockback}));
      const std::string what = s.Show(c.dir) + (fn == kfl_Script_scr_create_projectile ? "" : " (ext)");
      ExpectNear(Moved(id), {c.move, c.direction}, what);
      EXPECT_EQ(Num(id, "direction"), c.direction) << what;
      EXPECT_EQ(Num(id, "bonus_damage"), c.bonus_damage) << what;
      EXPECT_EQ(Num(id, "knockback"), c.knockback_after) << what;
    }
  }
}

TEST_F(PropsInLevel, APushSetsTheDirectionAndAsksTheMover) {
  const double id = kfl::real(Run(kfl_Script_scr_create_prop, {0.0, 0.0, 0.0, double(kProbe)}));
  Run(kfl_Script_scr_force_prop, {90.0, 1.0, 0.0}, id);
  EXPECT_EQ(Num(id, "direction"), 90);
  ExpectNear(Pushed(id), {1, 90, 0}, "given");
  // No arguments: three seeded draws in this order, each in its range.
  for (double seed = 1; seed <= 40; ++seed) {
    s.Builtin("random_set_seed", {seed});
    const double dir = kfl::real(s.Builtin("irandom", {359.0}));
    const double force = kfl::real(s.Builtin("random_range", {0.2, 0.9}));
    const double force_z = kfl::real(s.Builtin("random_range", {0.45, 0.9}));
    s.Builtin("random_set_seed", {seed});
    Still(id);
    Run(kfl_Script_scr_force_prop, {}, id);
    EXPECT_EQ(Num(id, "direction"), dir) << seed;
    ExpectNear(Pushed(id), {force, dir, force_z}, std::to_string(seed));
    EXPECT_TRUE(dir >= 0 && dir <= 359 && dir == static_cast<int>(dir)) << dir;
    EXPECT_TRUE(force >= 0.2 && force <= 0.9) << force;
    EXPECT_TRUE(force_z >= 0.45 && force_z <= 0.9) << force_z;
  }
}

TEST_F(PropsInLevel, CollectiblesArePushedEvenlyAroundThePoint) {
  struct Case {
    double count;
    std::vector<double> angles;
  };
  const Case cases[] = {
      {4, {0, 90, 180, 270}}, {1, {0}}, {2.5, {0, 144}}, {3.7, {0, 360 / 3.7, 2 * (360 / 3.7)}}, {0, {}}, {-3, {}}};
  for (const Case& c : cases) {
    const double before = LastId();
    EXPECT_EQ(s.Show(Run(kfl_Script_scr_create_collectibles, {100.0, 200.0, 10.0, double(kProbe), c.count})),
              "undefined");
    const std::vector<double> made = MadeSince(kProbe, before);
    ASSERT_EQ(made.size(), c.angles.size()) << c.count;
    for (size_t i = 0; i < made.size(); ++i) {
      const std::string what = std::to_string(c.count) + " #" + std::to_string(i);
      EXPECT_NEAR(Num(made[i], "direction"), c.angles[i], 1e-4) << what;  // the runner keeps it in single precision
      const std::vector<double> force = Pushed(made[i]);
      ASSERT_EQ(force.size(), 3u) << what;
      EXPECT_NEAR(std::fmod(force[1] - c.angles[i] + 540, 360) - 180, 0, 1e-9) << what;
      EXPECT_TRUE(force[0] >= 0.2 && force[0] <= 0.9) << what << ": " << force[0];
      EXPECT_TRUE(force[2] >= 0.45 && force[2] <= 0.9) << what << ": " << force[2];
      EXPECT_LE(std::abs(Num(made[i], "x") - 100), 5 + 1e-4) << what;
      EXPECT_LE(std::abs(Num(made[i], "y") - 200), 5 + 1e-4) << what;
      const double z = SeenZ(made[i]);
      EXPECT_TRUE(z >= 12 && z <= 14) << what << ": " << z;
    }
  }
}

}  // namespace scr_create_prop_test
