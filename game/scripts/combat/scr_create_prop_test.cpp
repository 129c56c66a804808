// Putting instances into the room: the height and settings that their Create event already
// sees, scales, the runner's errors for a missing layer or object, projectiles with the shot's
// damage and knockback added, pushes on the mover, and collectible sprays around a point.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "game/scripts/combat/PropHarness.h"

KFL_DECLARE(kfl_Script_scr_create_prop);
KFL_DECLARE(kfl_Script_scr_create_prop_ext);
KFL_DECLARE(kfl_Script_scr_create_prop_scaled);
KFL_DECLARE(kfl_Script_scr_force_prop);
KFL_DECLARE(kfl_Script_scr_create_projectile);
KFL_DECLARE(kfl_Script_scr_create_projectile_ext);
KFL_DECLARE(kfl_Script_scr_create_collectibles);

namespace prop_testing {

// The mover's two methods, with the mover as self: the arguments as an array.
inline void Prop_RecordArgs(kfl::Frame& f, const kfl::Var& member, int argc, RValue** argv) {
  Value args = f.builtin("array_create"_b, 0.0);
  for (int i = 0; i < argc; ++i) f.builtin("array_push"_b, args, kfl::Ref(argv[i]));
  f.set(f.self(), member, args);
}
KFL_FN(kfl_Script_t_prop_set_move) {
  kfl::Frame f(code, self, other, result);
  Prop_RecordArgs(f, "move"_v, argc, argv);
  return f.ret();
}
KFL_FN(kfl_Script_t_prop_add_force) {
  kfl::Frame f(code, self, other, result);
  Prop_RecordArgs(f, "force"_v, argc, argv);
  return f.ret();
}

// Variable definitions: a height and a z scale of the object's own; the shot adds its damage
// and knockback.
KFL_EVENT(kfl_Object_obj_prop_probe_PreCreate_0) {
  kfl::EventFrame f(code, self, other);
  f["z"_v] = 100.0;
  f["image_zscale"_v] = 1.0;
}
KFL_EVENT(kfl_Object_obj_prop_shot_PreCreate_0) {
  kfl::EventFrame f(code, self, other);
  f["z"_v] = 100.0;
  f["image_zscale"_v] = 1.0;
  f["bonus_damage"_v] = 1.0;
  f["knockback"_v] = 5.0;
}
// Create (the shot inherits it): what it sees, and the mover.
KFL_EVENT(kfl_Object_obj_prop_probe_Create_0) {
  kfl::EventFrame f(code, self, other);
  f["seen_z"_v] = f["z"_v];
  const bool coloured = kfl::truthy(f.builtin("variable_instance_exists"_b, f["id"_v], "colour"_s));
  f["seen_colour"_v] = coloured ? f["colour"_v] : Value(S("none"));
  Value mover = f.builtin("json_parse"_b, "{}"_s);
  Value method;
  MakeMethodValue(method.raw(), kfl_Script_t_prop_set_move, nullptr);
  f.set(mover, "set_move"_v, f.builtin("method"_b, mover, method));
  MakeMethodValue(method.raw(), kfl_Script_t_prop_add_force, nullptr);
  f.set(mover, "add_force"_v, f.builtin("method"_b, mover, method));
  f["mover"_v] = mover;
}

}  // namespace prop_testing

namespace scr_create_prop_test {

using containers_testing::S;
using kfl::Value;
using prop_testing::kProbe;
using prop_testing::kShot;
using prop_testing::Props;

TEST_F(Props, TheCreateEventSeesTheHeightAndTheSettings) {
  const double id = kfl::real(Run(kfl_Script_scr_create_prop, {10.0, 20.0, 5.0, double(kProbe)}));
  EXPECT_EQ(Count(kProbe), 1);
  EXPECT_EQ(Num(id, "seen_z"), 5);  // the variable definitions' 100 is overwritten before Create
  EXPECT_EQ(Num(id, "x"), 10);
  EXPECT_EQ(Num(id, "y"), 20);
  EXPECT_EQ(s.Show(s.Builtin("layer_get_name", {Get(id, "layer")})), "instances");

  // The caller's settings: every member on the instance before Create, z written into them.
  for (const char* given : {R"({"colour":255})", R"({"colour":255,"z":9})"}) {
    Value settings = s.Builtin("json_parse", {S(given)});
    const double made = kfl::real(Run(kfl_Script_scr_create_prop_ext, {1.0, 2.0, 3.0, double(kProbe), settings}));
    EXPECT_EQ(Num(made, "seen_z"), 3) << given;
    EXPECT_EQ(Num(made, "seen_colour"), 255) << given;
    EXPECT_EQ(Num(made, "colour"), 255) << given;
    EXPECT_EQ(kfl::real(Member(settings, "z")), 3) << given;
    EXPECT_EQ(kfl::real(Member(settings, "colour")), 255) << given;
  }
  // Without settings: a struct of z alone.
  const double bare = kfl::real(Run(kfl_Script_scr_create_prop_ext, {1.0, 2.0, 3.0, double(kProbe)}));
  EXPECT_EQ(Num(bare, "seen_z"), 3);
  EXPECT_EQ(s.Show(Get(bare, "seen_colour")), "none");
  EXPECT_EQ(Count(kProbe), 4);
}

TEST_F(Props, ScalesAreAppliedOnlyWhenTheyReadAsTrue) {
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
        Run(kfl_Script_scr_create_prop_scaled, {0.0, 0.0, 7.0, double(kProbe), Value(), c.xscale, c.yscale, c.zscale}));
    const std::string what = s.Show(c.xscale) + " " + s.Show(c.yscale) + " " + s.Show(c.zscale);
    EXPECT_EQ(Num(id, "seen_z"), 7) << what;
    EXPECT_NEAR(Num(id, "image_xscale"), c.x, 1e-6) << what;
    EXPECT_NEAR(Num(id, "image_yscale"), c.y, 1e-6) << what;
    EXPECT_NEAR(Num(id, "image_zscale"), c.z, 1e-6) << what;
  }
}

TEST_F(Props, AMissingObjectOrLayerIsTheRunnersErrorAndMakesNothing) {
  struct Case {
    const char* script;
    ScriptFunction fn;
    bool counted;  // the collectibles take a count after the object
  };
  const Case cases[] = {
      {"scr_create_prop", kfl_Script_scr_create_prop, false},
      {"scr_create_prop_ext", kfl_Script_scr_create_prop_ext, false},
      {"scr_create_prop_scaled", kfl_Script_scr_create_prop_scaled, false},
      {"scr_create_projectile", kfl_Script_scr_create_projectile, false},
      {"scr_create_projectile_ext", kfl_Script_scr_create_projectile_ext, false},
      {"scr_create_collectibles", kfl_Script_scr_create_collectibles, true},
  };
  auto Args = [](const Case& c, double object) {
    std::vector<Value> args = {1.0, 2.0, 3.0, object};
    if (c.counted) args.push_back(3.0);
    return args;
  };
  for (const Case& c : cases) {
    const std::string error = Error(c.fn, Args(c, 9999));
    EXPECT_NE(error.find("Creating instance for non-existing object: 9999"), std::string::npos)
        << c.script << ": " << error;
  }
  s.Builtin("layer_destroy", {S("instances")});
  for (const Case& c : cases) {
    const std::string error = Error(c.fn, Args(c, kShot));
    EXPECT_NE(error.find("instance_create_layer :: specified layer \"instances\" does not exist"), std::string::npos)
        << c.script << ": " << error;
  }
  EXPECT_EQ(Count(kProbe), 0);  // the shot is a probe too
}

TEST_F(Props, ProjectilesFlyWithTheShotAddedToTheirOwnValues) {
  // Only position and object: a seeded whole-degree direction at 0.67 of the mover's speed.
  for (double seed : {1.0, 7.0, 12345.0}) {
    s.Builtin("random_set_seed", {seed});
    const double dir = kfl::real(s.Builtin("irandom", {359.0}));
    s.Builtin("random_set_seed", {seed});
    const double id = kfl::real(Run(kfl_Script_scr_create_projectile, {1.0, 2.0, 3.0, double(kShot)}));
    EXPECT_EQ(Num(id, "direction"), dir) << seed;
    EXPECT_EQ(MoverCall(id, "move"), (std::vector<double>{0.67, dir})) << seed;
    EXPECT_EQ(Num(id, "bonus_damage"), 1) << seed;
    EXPECT_EQ(Num(id, "knockback"), 5) << seed;
    EXPECT_EQ(Num(id, "seen_z"), 3) << seed;
  }
  struct Case {
    Value dir, bonus, speed, knockback;
    double move, direction, bonus_damage, knockback_after;
  };
  const Case cases[] = {
      {180.0, 3.0, Value(), 2.0, 0.67, 180, 4, 7},
      {90.0, Value(), 2.0, Value(), 1.34, 90, 1, 5},
      {0.0, 0.5, 0.5, -1.0, 0.335, 0, 1.5, 4},
  };
  for (const Case& c : cases) {
    for (ScriptFunction fn : {kfl_Script_scr_create_projectile, kfl_Script_scr_create_projectile_ext}) {
      const double id = kfl::real(Run(fn, {1.0, 2.0, 3.0, double(kShot), c.dir, c.bonus, c.speed, c.knockback}));
      const std::string what = s.Show(c.dir) + (fn == kfl_Script_scr_create_projectile ? "" : " (ext)");
      const std::vector<double> move = MoverCall(id, "move");
      ASSERT_EQ(move.size(), 2u) << what;
      EXPECT_NEAR(move[0], c.move, 1e-12) << what;
      EXPECT_EQ(move[1], c.direction) << what;
      EXPECT_EQ(Num(id, "direction"), c.direction) << what;
      EXPECT_EQ(Num(id, "bonus_damage"), c.bonus_damage) << what;
      EXPECT_EQ(Num(id, "knockback"), c.knockback_after) << what;
    }
  }
  // The settings of the ext form are there before Create; the caller's struct keeps z.
  Value settings = s.Builtin("json_parse", {S(R"({"colour":65280})")});
  const double id = kfl::real(Run(kfl_Script_scr_create_projectile_ext,
                                  {1.0, 2.0, 8.0, double(kShot), 45.0, Value(), Value(), Value(), settings}));
  EXPECT_EQ(Num(id, "seen_colour"), 65280);
  EXPECT_EQ(Num(id, "seen_z"), 8);
  EXPECT_EQ(kfl::real(Member(settings, "z")), 8);
  EXPECT_EQ(MoverCall(id, "move"), (std::vector<double>{0.67, 45}));
}

TEST_F(Props, APushSetsTheDirectionAndAsksTheMover) {
  const double id = kfl::real(Run(kfl_Script_scr_create_prop, {0.0, 0.0, 0.0, double(kProbe)}));
  Run(kfl_Script_scr_force_prop, {90.0, 1.0, 0.0}, id);
  EXPECT_EQ(Num(id, "direction"), 90);
  EXPECT_EQ(MoverCall(id, "force"), (std::vector<double>{1, 90, 0}));
  // No arguments: three seeded draws in this order, each in its range.
  for (double seed = 1; seed <= 40; ++seed) {
    s.Builtin("random_set_seed", {seed});
    const double dir = kfl::real(s.Builtin("irandom", {359.0}));
    const double force = kfl::real(s.Builtin("random_range", {0.2, 0.9}));
    const double force_z = kfl::real(s.Builtin("random_range", {0.45, 0.9}));
    s.Builtin("random_set_seed", {seed});
    Run(kfl_Script_scr_force_prop, {}, id);
    EXPECT_EQ(Num(id, "direction"), dir) << seed;
    EXPECT_EQ(MoverCall(id, "force"), (std::vector<double>{force, dir, force_z})) << seed;
    EXPECT_TRUE(dir >= 0 && dir <= 359 && dir == static_cast<int>(dir)) << dir;
    EXPECT_TRUE(force >= 0.2 && force <= 0.9) << force;
    EXPECT_TRUE(force_z >= 0.45 && force_z <= 0.9) << force_z;
  }
}

TEST_F(Props, CollectiblesArePushedEvenlyAroundThePoint) {
  struct Case {
    double count;
    std::vector<double> angles;
  };
  const Case cases[] = {
      {4, {0, 90, 180, 270}}, {1, {0}}, {2.5, {0, 144}}, {3.7, {0, 360 / 3.7, 2 * (360 / 3.7)}}, {0, {}}, {-3, {}}};
  for (const Case& c : cases) {
    const std::vector<double> before = ActiveIds(kProbe);
    EXPECT_EQ(s.Show(Run(kfl_Script_scr_create_collectibles, {100.0, 200.0, 10.0, double(kProbe), c.count})),
              "undefined");
    std::vector<double> made;
    for (double id : ActiveIds(kProbe))
      if (std::find(before.begin(), before.end(), id) == before.end()) made.push_back(id);
    std::sort(made.begin(), made.end());
    ASSERT_EQ(made.size(), c.angles.size()) << c.count;
    for (size_t i = 0; i < made.size(); ++i) {
      const std::string what = std::to_string(c.count) + " #" + std::to_string(i);
      EXPECT_NEAR(Num(made[i], "direction"), c.angles[i], 1e-4) << what;  // the runner keeps it in single precision
      const std::vector<double> force = MoverCall(made[i], "force");
      ASSERT_EQ(force.size(), 3u) << what;
      EXPECT_NEAR(force[1], c.angles[i], 1e-9) << what;
      EXPECT_TRUE(force[0] >= 0.2 && force[0] <= 0.9) << what << ": " << force[0];
      EXPECT_TRUE(force[2] >= 0.45 && force[2] <= 0.9) << what << ": " << force[2];
      EXPECT_LE(std::abs(Num(made[i], "x") - 100), 5 + 1e-4) << what;
      EXPECT_LE(std::abs(Num(made[i], "y") - 200), 5 + 1e-4) << what;
      const double z = Num(made[i], "seen_z");
      EXPECT_TRUE(z >= 12 && z <= 14) << what << ": " << z;
    }
  }
}

}  // namespace scr_create_prop_test
