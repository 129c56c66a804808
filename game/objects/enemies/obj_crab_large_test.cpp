// The giant crab on the game's own data in the island room: its heading, claws and bob through
// its Step; the claw swing on its one-shot "attack" state, timed on the fixed clock and heard by
// its sound, and what the swing does to the player and a spawner beside it; the leg rig through
// its Alarm 1 on a standing crab (targets, tripods, lags, knees, the bob), with its points read
// back; the Draw's calls recorded on their way to the real built-ins; a crab walked into a
// cliff; and the crab drawn through OpenGL, read back from above and from the side.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "game/objects/entities/EntityRoomTestSupport.h"
#include "game/objects/props/RecordedBuiltinsTestSupport.h"
#include "game/scripts/drawing/DrawingTestSupport.h"
#include "gameassets/Raster.h"
#include "runner/loop/FrameWatchdog.h"

namespace obj_crab_large_test {

using entity_room::EntityRoom;
using entity_room::S;
using entity_room::Show;
using entity_room::Sounds;
using kfl::Value;
using recorded_builtins::Calls;
using recorded_builtins::Recording;
namespace asset = kfl::asset;

using Point = std::array<double, 3>;
double Distance(const Point& a, const Point& b) { return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]); }
double Flat(const Point& a, double x, double y) { return std::hypot(a[0] - x, a[1] - y); }

// The legs by name in the rig's order, and the two tripods by index into it.
const char* const kLegs[] = {"l_1", "l_2", "l_3", "r_1", "r_2", "r_3"};
const int kTripodA[] = {0, 2, 4}, kTripodB[] = {3, 1, 5};

class CrabRoom : public EntityRoom {
 protected:
  // An egg spawner's Destroy frees its grid cell, which the level had blocked.
  void SetUp() override {
    EntityRoom::SetUp();
    services.Keep(g);
  }
  // A crab standing on the sand (z 4); its own leg updates stopped where a test runs them.
  double Crab(double x, double y, bool updates_itself = true) {
    const double id = Make(asset::obj_crab_large, x, y, entity_room::kStripHeight[entity_room::kSand]);
    if (!updates_itself) s.Builtin("alarm_set", {1.0, -1.0}, Pointer(id));
    return id;
  }
  void Event(double id, double type, double number) { s.Builtin("event_perform", {type, number}, Pointer(id)); }
  void Update(double id) { Event(id, 2, 1); }  // Alarm 1
  void StepEvent(double id) { Event(id, 3, 0); }
  // A rig point: "foot", "home", "knee" or "hip" of a leg such as "l_1".
  std::string Member(const char* part, const char* leg) {
    const std::string l(leg);
    return l.substr(0, 1) + "_" + part + "_" + l.substr(2) + (std::string(part) == "home" ? "_home" : "");
  }
  Point At(double id, const char* part, const char* leg) {
    const std::string name = std::string(part) == "home" ? Member("foot", leg) + "_home" : Member(part, leg);
    const Value v = Get(id, name.c_str());
    return {kfl::real(s.Member(v, "x")), kfl::real(s.Member(v, "y")), kfl::real(s.Member(v, "z"))};
  }
  void Place(double id, const char* part, const char* leg, const Point& p) {
    const std::string name = std::string(part) == "home" ? Member("foot", leg) + "_home" : Member(part, leg);
    s.Call(Get(id, name.c_str()), "set_components", {p[0], p[1], p[2]});
  }
  std::vector<Point> Feet(double id) {
    std::vector<Point> out;
    for (const char* leg : kLegs) out.push_back(At(id, "foot", leg));
    return out;
  }
  // A crab whose targets have reached their ring and whose feet stand on them.
  double SettledCrab(double x, double y) {
    const double id = Crab(x, y, false);
    for (int i = 0; i < 60; ++i) Update(id);
    for (const char* leg : kLegs) Place(id, "foot", leg, At(id, "home", leg));
    return id;
  }
  std::vector<double> Matrix(const Value& m) {
    std::vector<double> out;
    for (int i = 0; i < 16; ++i) out.push_back(kfl::real(kfl::at(m, i)));
    return out;
  }
  int Played(int sound) {
    int n = 0;
    for (const entity_room::Sound& p : Sounds()) n += p.sound == sound;
    return n;
  }
  bool Steps(int frames) {
    for (int i = 0; i < frames; ++i)
      if (!g.Game().Step(1)) return false;
    return true;
  }
  std::string StateName(double id) { return Show(Of(id, "states", "state_name")); }
  // The claws' sound heard: the effects' audio group loads in the background after the boot.
  void Listen() {
    for (int i = 0; i < 300 && !kfl::truthy(s.Builtin("audio_group_is_loaded", {1.0})); ++i) ASSERT_TRUE(g.Game().Step(1));
    s.SetMember(g.Global("sound_controller"), "is_sfx_disabled", false);
    Sounds().clear();
  }
  void TearDown() override {
    s.Call(g.Of("stats", "hp"), "set_vincible");
    EntityRoom::TearDown();
    services.Restore(g);
  }
  // A trigger as the AI gives it: the machine switched to "attack".
  void Trigger(double id) {
    s.Call(Get(id, "states"), "set_state", {S("attack")});
    EXPECT_EQ(StateName(id), "default") << "the state is a one-shot trigger";
  }
  // A crab whose claws have cooled down since its creation (two seconds of frames).
  double CoolCrab(double x, double y) {
    const double id = Crab(x, y, false);
    EXPECT_TRUE(Steps(121));
    EXPECT_TRUE(kfl::truthy(s.Call(Get(id, "weapon"), "can_attack")));
    return id;
  }
  entity_room::KeptServices services;
};

// ---------------------------------------------------------------- heading, claws, bob

TEST_F(CrabRoom, TheHeadingClosesATenthOfTheShorterArcAndTheShellWrapsAt359) {
  const double id = Crab(100, 100, false);
  struct Case {
    double crab_dir, direction, after, angle;
  } const cases[] = {
      {350, 10, 352, 352}, {10, 350, 8, 8}, {359.5, 359.5, 359.5, 0.5}, {-0.5, -0.5, -0.5, 358.5},
      {720, 0, 720, 2}, {90, 270, 108, 108},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.crab_dir) + " towards " + std::to_string(c.direction));
    Set(id, "crab_dir", c.crab_dir);
    Set(id, "direction", c.direction);
    StepEvent(id);
    EXPECT_NEAR(Num(id, "crab_dir"), c.after, 1e-9);
    EXPECT_NEAR(Num(id, "image_angle"), c.angle, 1e-9);
  }
  // towards 10 from 350: up through 360, never back down through 180
  Set(id, "crab_dir", 350.0);
  Set(id, "direction", 10.0);
  double last = 350;
  for (int i = 0; i < 60; ++i) {
    StepEvent(id);
    EXPECT_GT(Num(id, "crab_dir"), last) << i;
    last = Num(id, "crab_dir");
    EXPECT_GE(Num(id, "image_angle"), 0) << i;
    EXPECT_LT(Num(id, "image_angle"), 359) << i;
  }
  EXPECT_GT(last, 360);
  EXPECT_NEAR(last, 370, 0.1);
}

TEST_F(CrabRoom, TheClawsEaseTowardsThirtyAtRestAndTheBodyBobsWithTheClock) {
  const double id = Crab(100, 150, false);
  EXPECT_EQ(Num(id, "claw_swing_angle"), 0);
  EXPECT_EQ(Num(id, "z_wobble"), 0);
  // the fixed clock back at 0: current_time 0 in this Step
  ClockFromZero();
  StepEvent(id);
  EXPECT_DOUBLE_EQ(Num(id, "z_wobble"), 4);
  EXPECT_DOUBLE_EQ(Num(id, "claw_swing_angle"), 9);
  EXPECT_DOUBLE_EQ(Num(id, "claw_frame"), 0.0625);
  StepEvent(id);
  EXPECT_DOUBLE_EQ(Num(id, "claw_swing_angle"), 15.3);
  for (int i = 0; i < 60; ++i) StepEvent(id);
  EXPECT_NEAR(Num(id, "claw_swing_angle"), 30, 1e-6);
  EXPECT_DOUBLE_EQ(Num(id, "claw_frame"), 62 * 0.0625);
  // over two bob periods of frames: between 2 and 6, reaching near both ends
  double low = 10, high = 0;
  for (int frame = 0; frame < 200; ++frame) {
    ASSERT_TRUE(g.Game().Step(1));
    const double w = Num(id, "z_wobble");
    EXPECT_GE(w, 2) << frame;
    EXPECT_LE(w, 6) << frame;
    low = std::min(low, w), high = std::max(high, w);
  }
  EXPECT_LT(low, 2.05);
  EXPECT_GT(high, 5.95);
}

// ---------------------------------------------------------------- the claw attack

TEST_F(CrabRoom, ASwingNeedsCoolClawsAtRestAndLastsOneSecond) {
  Listen();
  struct Case {
    const char* what;
    int gap;     // frames between the two triggers
    int swings;  // claw sounds heard
  } const cases[] = {{"within one second", 30, 1}, {"1.5 s apart, still cooling", 90, 1}, {"2.2 s apart", 132, 2}};
  double y = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const double id = CoolCrab(100, y += 60);
    Sounds().clear();
    const Value ts = Get(id, "ts_crab_attack");
    EXPECT_EQ(kfl::real(s.Builtin("time_source_get_state", {ts})), 0) << "made, not started";
    Trigger(id);
    EXPECT_EQ(Played(asset::snd_crab_claw), 1);
    EXPECT_EQ(Num(id, "claw_swing_lr"), -0.1);
    EXPECT_FALSE(kfl::truthy(s.Call(Get(id, "weapon"), "can_attack"))) << "the cooldown restarted";
    EXPECT_TRUE(Steps(c.gap));
    // the claws swing towards -10 for one second, then back towards 30
    EXPECT_EQ(Num(id, "claw_swing_lr"), c.gap < 60 ? -0.1 : 0.3);
    if (c.gap < 60) {
      EXPECT_LT(Num(id, "claw_swing_angle"), -9);
    }
    Trigger(id);
    EXPECT_EQ(Played(asset::snd_crab_claw), c.swings);
    EXPECT_EQ(Num(id, "claw_swing_lr"), c.swings == 2 ? -0.1 : (c.gap < 60 ? -0.1 : 0.3));
    for (const entity_room::Sound& p : Sounds())
      if (p.sound == asset::snd_crab_claw) {  // at the crab, which the AI's steering may nudge
        EXPECT_LT(Distance({p.x, p.y, p.z}, {Num(id, "x"), Num(id, "y"), Num(id, "z")}), 0.5);
      }
  }
}

TEST_F(CrabRoom, TheClawsHitThePlayerAndASpawnerWithinReach) {
  // the player 30 east of the crab, an egg spawner 30 west of it, both within 48, made once
  // the claws are cool (so the crab's AI has no target of its own)
  const double id = CoolCrab(200, 600);
  const double player = Make(asset::obj_player, 230, 600, 4);
  const double spawner = Make(asset::obj_spawner_eggs, 170, 600, 4);
  ASSERT_TRUE(Steps(1)) << "both in the collision tree from their first step";
  Set(id, "direction", 10.0);
  const double hp = s.Real(Get(player, "hp"), "get"), spawner_hp = s.Real(Get(spawner, "hp"), "get");
  Trigger(id);
  // each takes type 3's amount (1 by default) and the claws' damage (1) on top: a spawner's two
  // hit points go in one swing
  EXPECT_EQ(s.Real(Get(player, "hp"), "get"), hp - 2);
  EXPECT_EQ(spawner_hp, 2);
  EXPECT_EQ(s.Real(Get(spawner, "hp"), "get"), 0);
  EXPECT_EQ(StateName(spawner), "dead");
  // the player pushed along the crab's direction with the claws' knockback
  const Value push = Of(player, "mover", "force_velocity");
  const double px = kfl::real(s.Member(push, "x")), py = kfl::real(s.Member(push, "y"));
  EXPECT_NEAR(std::atan2(-py, px) * 180 / M_PI, 10, 1e-9);
  EXPECT_NEAR(std::hypot(px, py), 5 * kfl::real(Of(player, "mover", "move_velocity_max_xy")), 1e-9);
  EXPECT_EQ(Num(player, "direction"), 10);
}

// ---------------------------------------------------------------- the legs

TEST_F(CrabRoom, AStandingCrabsTargetsMoveOutAndItsTripodsStepInTurn) {
  const double x = 100, y = 200, z = entity_room::kStripHeight[entity_room::kSand];
  const double id = Crab(x, y, false);
  for (const char* leg : kLegs)
    for (const char* part : {"foot", "home", "knee", "hip"}) EXPECT_EQ(At(id, part, leg), (Point{x, y, z})) << part << leg;
  struct After {
    double ring;            // every target's distance from the centre after it
    bool a_steps, b_steps;  // which tripod's feet moved in it
  } const updates[] = {{7, false, false}, {10.5, true, false}, {12.25, false, true}, {13.125, false, false},
                       {13.5625, false, false}};
  for (size_t n = 0; n < std::size(updates); ++n) {
    SCOPED_TRACE("update " + std::to_string(n + 1));
    const std::vector<Point> before = Feet(id);
    Update(id);
    const std::vector<Point> after = Feet(id);
    for (int i = 0; i < 6; ++i) {
      const Point home = At(id, "home", kLegs[i]);
      EXPECT_NEAR(Flat(home, x, y), updates[n].ring, 1e-9) << kLegs[i];
      EXPECT_NEAR(home[2], z + 1.5 * (1 - std::pow(0.5, double(n + 1))), 1e-9) << kLegs[i];
    }
    for (int i : kTripodA) EXPECT_EQ(after[size_t(i)] != before[size_t(i)], updates[n].a_steps) << kLegs[i];
    for (int i : kTripodB) EXPECT_EQ(after[size_t(i)] != before[size_t(i)], updates[n].b_steps) << kLegs[i];
  }
  // the feet landed three quarters of the way to where their targets were when they stepped
  for (int i : kTripodA) EXPECT_NEAR(Flat(At(id, "foot", kLegs[i]), x, y), 0.75 * 10.5, 1e-9) << kLegs[i];
  for (int i : kTripodB) EXPECT_NEAR(Flat(At(id, "foot", kLegs[i]), x, y), 0.75 * 12.25, 1e-9) << kLegs[i];
}

TEST_F(CrabRoom, ATripodStepsWhenOneOfItsFeetLagsMoreThanTen) {
  struct Lag {
    const char* leg;
    double by;   // moved east of its target
    double left;  // its distance from its target after the update
  };
  struct Case {
    std::vector<Lag> lags;
  } const cases[] = {
      {{{"l_1", 10, 10}}},                  // exactly 10: no step
      {{{"l_1", 10.1, 2.525}}},             // tripod A steps
      {{{"r_1", 10.1, 2.525}}},             // tripod B steps
      {{{"r_2", 12, 3}, {"l_2", 12, 12}}},  // both lag: only A steps
      {{{"l_3", 12, 3}}},
      {{{"r_3", 48, 12}}},  // still more than 10 away: B steps again next update
  };
  double y = 50;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.lags[0].leg) + " by " + std::to_string(c.lags[0].by));
    const double id = SettledCrab(300, y += 100);
    for (const Lag& l : c.lags) {
      const Point home = At(id, "home", l.leg);
      Place(id, "foot", l.leg, {home[0] + l.by, home[1], home[2]});
    }
    Update(id);
    for (const char* leg : kLegs) {
      double left = 0;
      for (const Lag& l : c.lags)
        if (std::string(l.leg) == leg) left = l.left;
      EXPECT_NEAR(Distance(At(id, "foot", leg), At(id, "home", leg)), left, 1e-9) << leg;
    }
    Update(id);
    const Lag& last = c.lags.back();
    EXPECT_NEAR(Distance(At(id, "foot", last.leg), At(id, "home", last.leg)), last.left > 10 ? last.left / 4 : last.left,
                1e-9)
        << "the next update";
  }
}

TEST_F(CrabRoom, KneesMeetThighAndShinOutwardsOrLieMidwayOutOfReach) {
  const double x = 100, y = 400;
  const double id = SettledCrab(x, y);
  Update(id);
  for (const char* leg : kLegs) {
    SCOPED_TRACE(leg);
    const Point hip = At(id, "hip", leg), knee = At(id, "knee", leg), foot = At(id, "foot", leg);
    EXPECT_NEAR(Distance(hip, knee), 14, 1e-5);
    EXPECT_NEAR(Distance(knee, foot), 7, 1e-5);
    // bent outwards and upwards on both sides: in the leg's upright plane through the centre,
    // the knee lies on the outer side of the line from the hip down to the foot
    const double vr = Flat(foot, x, y) - Flat(hip, x, y), vz = foot[2] - hip[2];
    const double wr = Flat(knee, x, y) - Flat(hip, x, y), wz = knee[2] - hip[2];
    EXPECT_GT(-vz * wr + vr * wz, 14 * 3);
    EXPECT_GT(Flat(knee, x, y), Flat(foot, x, y));
  }
  // the front right foot straight under its hip: 25 down is out of reach, 21 just in reach
  struct Case {
    double down;
    double from_hip;  // where along the leg the knee lies
  } const cases[] = {{25, 12.5}, {21, 14}, {21.5, 10.75}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.down);
    const Point hip = At(id, "hip", "r_1");
    Place(id, "foot", "r_1", {hip[0], hip[1], hip[2] - c.down});
    Update(id);
    ASSERT_EQ(At(id, "hip", "r_1"), hip) << "the crab stands: its hips stay";
    EXPECT_EQ(At(id, "foot", "r_1"), (Point{hip[0], hip[1], hip[2] - c.down})) << "no step";
    const Point knee = At(id, "knee", "r_1");
    EXPECT_NEAR(knee[0], hip[0], 1e-9);
    EXPECT_NEAR(knee[1], hip[1], 1e-9);
    EXPECT_NEAR(knee[2], hip[2] - c.from_hip, 1e-9);
  }
}

TEST_F(CrabRoom, TheBodyBobMovesTheHipsAndTheBodyNeverTheFeet) {
  const double x = 100, y = 500, z = entity_room::kStripHeight[entity_room::kSand];
  const double id = SettledCrab(x, y);
  const std::vector<Point> feet = Feet(id);
  for (double w : {2.0, 6.0, 4.0}) {
    SCOPED_TRACE(w);
    Set(id, "z_wobble", w);
    Update(id);
    EXPECT_EQ(Feet(id), feet);
    for (const char* leg : kLegs) {
      EXPECT_NEAR(At(id, "hip", leg)[2], z + 22 - w - 1.5, 1e-9) << leg;
      EXPECT_NEAR(At(id, "home", leg)[2], z + 1.5, 1e-9) << leg;
      EXPECT_NEAR(Flat(At(id, "hip", leg), x, y), 9, 1e-9) << leg;
      EXPECT_NEAR(Distance(At(id, "hip", leg), At(id, "knee", leg)), 14, 1e-5) << leg;
    }
    const std::vector<double> body = Matrix(Get(id, "matrix"));
    const double sx = Num(id, "image_xscale"), sy = Num(id, "image_yscale"), sz = Num(id, "image_zscale");
    EXPECT_EQ(body, (std::vector<double>{sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, sz, 0, x, y, z + 22 - w, 1}));
  }
  // turned: the legs at the heading's angles, the body matrix still without a turn
  Set(id, "crab_dir", 30.0);
  Update(id);
  const double angles[] = {150, 120, 90, -30, -60, -90};
  for (int i = 0; i < 6; ++i) {
    const Point hip = At(id, "hip", kLegs[i]);
    EXPECT_NEAR(hip[0], x + 9 * std::cos(angles[i] * M_PI / 180), 1e-9) << kLegs[i];
    EXPECT_NEAR(hip[1], y - 9 * std::sin(angles[i] * M_PI / 180), 1e-9) << kLegs[i];
  }
  EXPECT_EQ(Matrix(Get(id, "matrix"))[1], 0);
}

// ---------------------------------------------------------------- the Draw

// A recorded call's arguments after its name, as numbers; an array argument spread out.
std::vector<double> Numbers(const std::string& call) {
  std::string text = call.substr(call.find(' ') + 1);
  for (char& c : text)
    if (c == '[' || c == ']' || c == ',') c = ' ';
  std::istringstream in(text);
  std::vector<double> out;
  for (std::string word; in >> word;) out.push_back(std::strtod(word.c_str(), nullptr));
  return out;
}
bool Starts(const std::string& call, const char* name) { return call.rfind(std::string(name) + " ", 0) == 0; }

TEST_F(CrabRoom, NoLegPieceBeforeTheFirstLegUpdateThenTwelveThroughTheLegShader) {
  const Value cylinder = kfl::at(g.Global("colmesh_debug_shapes"), 3);
  ASSERT_GT(kfl::real(s.Builtin("vertex_get_number", {cylinder})), 0) << "the debug cylinder exists from the start";
  const double id = Crab(100, 700);
  const std::string identity = "[1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1]";
  // The pieces in the Draw's order: the thighs of the right legs, of the left, then the shins.
  std::vector<std::pair<std::string, std::string>> pieces;
  for (const char* part : {"hip", "knee"})
    for (const char* leg : {"r_1", "r_2", "r_3", "l_1", "l_2", "l_3"})
      pieces.push_back({part, leg});
  for (int frame = 0; frame < 6; ++frame) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    std::vector<std::string> calls;
    {
      Recording r(s, {"vertex_submit", "shader_set", "shader_set_uniform_f", "matrix_set", "shader_reset"});
      Event(id, 8, 0);
      calls = Calls();
    }
    for (const std::string& call : calls) {
      EXPECT_EQ(call.find("nan"), std::string::npos) << call;
      EXPECT_EQ(call.find("inf"), std::string::npos) << call;
    }
    const bool legs = frame >= 2;  // alarm 1 first fires in the third frame
    std::vector<std::string> want = {"shader_set " + Show(asset::sh_debug)};
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[0], want[0]);
    ASSERT_TRUE(Starts(calls[1], "shader_set_uniform_f"));
    const std::vector<double> colour = Numbers(calls[1]);
    ASSERT_EQ(colour.size(), 5u);
    EXPECT_EQ(colour[0], Num(id, "u_colour"));
    EXPECT_NEAR(colour[1], 0.5804, 5e-5);
    EXPECT_NEAR(colour[2], 0.2157, 5e-5);
    EXPECT_NEAR(colour[3], 0.3451, 5e-5);
    EXPECT_EQ(colour[4], 1);
    EXPECT_EQ(calls[2], "shader_set_uniform_f " + Show(Get(id, "u_radius")) + " 0");
    size_t at = 3;
    int submitted = 0;
    for (; at + 1 < calls.size() && Starts(calls[at], "matrix_set") && Starts(calls[at + 1], "vertex_submit"); at += 2) {
      EXPECT_EQ(calls[at + 1], "vertex_submit " + Show(cylinder) + " 5 -1");
      // the unit cylinder carried from one rig point to the next, leg_radius thick
      ASSERT_LT(size_t(submitted), pieces.size());
      const auto& [part, leg] = pieces[size_t(submitted)];
      const Point from = At(id, part.c_str(), leg.c_str());
      const Point to = At(id, part == "hip" ? "knee" : "foot", leg.c_str());
      const std::vector<double> m = Numbers(calls[at]);
      ASSERT_EQ(m.size(), 17u);
      EXPECT_EQ(m[0], 2);
      for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(m[13 + k], from[size_t(k)], 1e-5) << part << " " << leg;
        EXPECT_NEAR(m[9 + k], to[size_t(k)] - from[size_t(k)], 1e-4) << part << " " << leg;
      }
      EXPECT_NEAR(std::hypot(m[1], m[2], m[3]), 1.5, 1e-5);
      EXPECT_NEAR(std::hypot(m[5], m[6], m[7]), 1.5, 1e-5);
      ++submitted;
    }
    EXPECT_EQ(submitted, legs ? 12 : 0);
    EXPECT_EQ(std::vector<std::string>(calls.begin() + long(at), calls.end()),
              (std::vector<std::string>{"shader_reset", "matrix_set 2 " + Show(Get(id, "matrix")), "matrix_set 2 " + identity}));
    EXPECT_EQ(Matrix(s.Builtin("matrix_get", {2.0})), Numbers("m " + identity));
    if (!legs) {
      EXPECT_EQ(Matrix(Get(id, "matrix")), Numbers("m " + identity)) << "the identity from Create";
    }
    for (double e : Matrix(Get(id, "matrix"))) EXPECT_TRUE(std::isfinite(e));
    ASSERT_TRUE(Steps(1));
  }
}

// ---------------------------------------------------------------- against a cliff

TEST_F(CrabRoom, ACrabSteeredIntoACliffStaysFiniteAndNoFrameHangs) {
  // a cliff face across the sand at x 300, facing the crab
  const Value world = g.Global("room_colmesh");
  const Value faces[] = {s.Call(world, "add_triangle", {Reals({300, 0, -50, 300, 800, -50, 300, 800, 300})}),
                         s.Call(world, "add_triangle", {Reals({300, 0, -50, 300, 800, 300, 300, 0, 300})})};
  const double id = Crab(240, 300);
  FrameWatchdog_Start(120);  // a frame that hangs ends the process, naming the frame
  for (int frame = 0; frame < 300; ++frame) {
    s.Call(Get(id, "mover"), "add_move", {1.0, 20.0});  // into the face, a little aslant
    FrameWatchdog_FrameBegin(frame);
    const bool stepped = g.Game().Step(1);
    FrameWatchdog_FrameEnd();
    ASSERT_TRUE(stepped) << frame;
    const Point at = {Num(id, "x"), Num(id, "y"), Num(id, "z")};
    ASSERT_TRUE(std::isfinite(at[0]) && std::isfinite(at[1]) && std::isfinite(at[2])) << frame;
    for (double e : Matrix(Get(id, "matrix"))) ASSERT_TRUE(std::isfinite(e)) << frame;
    for (const char* leg : kLegs)
      for (const char* part : {"foot", "knee", "hip"})
        for (double c : At(id, part, leg)) ASSERT_TRUE(std::isfinite(c)) << frame << " " << part << " " << leg;
  }
  FrameWatchdog_Stop();
  EXPECT_LE(Num(id, "x"), 300 - 20 + 0.5) << "held by the face";
  EXPECT_LT(Num(id, "y"), 300) << "slid along it";
  EXPECT_NEAR(Num(id, "z"), entity_room::kStripHeight[entity_room::kSand], 0.5) << "on the sand";
  for (const Value& face : faces) s.Call(world, "remove_shape", {face});
}

// ---------------------------------------------------------------- the picture

// The crab drawn through OpenGL into a surface of its own, seen orthographically from above,
// from below and from the side (along its heading), two pixels a unit; its own game, with real
// graphics.
class CrabPicture : public CrabRoom {
 protected:
  static void SetUpTestSuite() { StartGame({"-realgraphics"}); }
  static constexpr int kSide = 200;
  static constexpr double kZoom = 2;
  static constexpr uint32_t kClear = 0xFF0000;  // pure blue: in neither the art nor the legs
  // The legs' colour word, as the shader tints them: red 148, green 55, blue 88.
  static bool Leg(uint32_t c) {
    return std::abs(int(c & 0xFF) - 148) <= 2 && std::abs(int(c >> 8 & 0xFF) - 55) <= 2 &&
           std::abs(int(c >> 16 & 0xFF) - 88) <= 2;
  }
  // The crab's Draw under a camera at `eye` (from the crab's centre) with `up`, depth tested.
  std::vector<uint32_t> Draw(double id, const Point& centre, const Point& eye, const Point& up) {
    drawing_testing::Picture picture(s, kSide, kSide, kClear);
    picture.Draw([&] {
      s.Builtin("matrix_set", {0.0, s.Builtin("matrix_build_lookat", {centre[0] + eye[0], centre[1] + eye[1], centre[2] + eye[2],
                                                                      centre[0], centre[1], centre[2], up[0], up[1], up[2]})});
      s.Builtin("matrix_set", {1.0, s.Builtin("matrix_build_projection_ortho", {kSide / kZoom, kSide / kZoom, -2000.0, 2000.0})});
      s.Builtin("gpu_set_ztestenable", {true});
      s.Builtin("gpu_set_zwriteenable", {true});
      Event(id, 8, 0);
      s.Builtin("gpu_set_ztestenable", {false});
    });
    return picture.Pixels();
  }
  static uint32_t Pixel(const std::vector<uint32_t>& p, int x, int y) { return p[size_t(y) * kSide + size_t(x)]; }
  // The pixels that pass `test`, 8-connected, in groups: each group's pixel count and its
  // farthest pixel's distance from the picture's centre.
  template <class Test>
  static std::vector<std::pair<int, double>> Groups(const std::vector<uint32_t>& p, Test test) {
    std::vector<int> seen(p.size(), 0);
    std::vector<std::pair<int, double>> out;
    for (int start = 0; start < int(p.size()); ++start) {
      if (seen[size_t(start)] || !test(p[size_t(start)])) continue;
      std::vector<int> todo = {start};
      seen[size_t(start)] = 1;
      int n = 0;
      double far = 0;
      while (!todo.empty()) {
        const int at = todo.back();
        todo.pop_back();
        ++n;
        const int x = at % kSide, y = at / kSide;
        far = std::max(far, std::hypot(x + 0.5 - kSide / 2.0, y + 0.5 - kSide / 2.0));
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const int nx = x + dx, ny = y + dy;
            if (nx < 0 || ny < 0 || nx >= kSide || ny >= kSide) continue;
            const int k = ny * kSide + nx;
            if (!seen[size_t(k)] && test(p[size_t(k)])) seen[size_t(k)] = 1, todo.push_back(k);
          }
      }
      out.push_back({n, far});
    }
    return out;
  }
};

TEST_F(CrabPicture, AfterTenLegUpdatesSixLegsStandUnderTheShellAndClawsWithNoShadow) {
  const double x = 100, y = 300, z = entity_room::kStripHeight[entity_room::kSand];
  const double id = Crab(x, y, false);
  Set(id, "z_wobble", 4.0);
  Set(id, "claw_swing_angle", 30.0);
  for (int i = 0; i < 10; ++i) Update(id);
  const Point centre = {x, y, z + 10};
  auto is_sprite = [](uint32_t c) { return c != kClear && !Leg(c); };

  // From above: the shell and the claws hide the legs, mirrored about the heading (east); the
  // claws reach out in front, past the shell's 32 behind the centre.
  const std::vector<uint32_t> above = Draw(id, centre, {0, 0, 500}, {1, 0, 0});
  int left = 0, right = 0, up = 0, down = 0, top_legs = 0;
  for (int py = 0; py < kSide; ++py)
    for (int px = 0; px < kSide; ++px) {
      top_legs += Leg(Pixel(above, px, py));
      if (!is_sprite(Pixel(above, px, py))) continue;
      left = std::max(left, kSide / 2 - px), right = std::max(right, px + 1 - kSide / 2);
      up = std::max(up, kSide / 2 - py), down = std::max(down, py + 1 - kSide / 2);
    }
  // the heading runs along the picture's up-down axis (the camera's up is east)
  EXPECT_NEAR(left, right, 2) << "across the heading";
  const int ahead = std::max(up, down), behind = std::min(up, down);
  EXPECT_NEAR(behind, 32 * kZoom, 2) << "the shell's back half";
  EXPECT_GT(ahead, 40 * kZoom) << "the claws' tips";
  EXPECT_LT(ahead, 47 * kZoom);
  int mirrored = 0, shown = 0;
  for (int py = 0; py < kSide; ++py)
    for (int px = 0; px < kSide; ++px)
      if (is_sprite(Pixel(above, px, py))) {
        ++shown;
        mirrored += is_sprite(Pixel(above, kSide - 1 - px, py));
      }
  EXPECT_GT(shown, 3000);
  EXPECT_GE(mirrored, shown * 97 / 100) << "the claws turn either way of the heading alike";

  // From below, the legs nearer than the shell: six apart, each reaching out to its knee.
  const std::vector<uint32_t> below = Draw(id, centre, {0, 0, -500}, {1, 0, 0});
  std::vector<std::pair<int, double>> legs = Groups(below, Leg);
  ASSERT_EQ(legs.size(), 6u);
  std::vector<double> reach, want;
  for (const auto& [n, far] : legs) {
    EXPECT_GT(n, 40);
    reach.push_back(far / kZoom);
  }
  for (const char* leg : kLegs) {
    double r = 0;
    for (const char* part : {"hip", "knee", "foot"}) r = std::max(r, Flat(At(id, part, leg), x, y));
    want.push_back(r);
  }
  std::sort(reach.begin(), reach.end());
  std::sort(want.begin(), want.end());
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_GT(reach[i], want[i] - 0.5) << i;
    EXPECT_LT(reach[i], want[i] + 1.5 + 1) << i;
  }
  EXPECT_LT(top_legs * 4, int(std::count_if(below.begin(), below.end(), Leg))) << "the shell over the legs";

  // From the side, along the heading: the legs from the sand up to the hips; nothing below the
  // feet, where a shadow would lie.
  const std::vector<uint32_t> side = Draw(id, centre, {500, 0, 0}, {0, 0, 1});
  int rows_legs[2] = {kSide, -1}, rows_all[2] = {kSide, -1};
  for (int py = 0; py < kSide; ++py)
    for (int px = 0; px < kSide; ++px) {
      const uint32_t c = Pixel(side, px, py);
      if (c == kClear) continue;
      rows_all[0] = std::min(rows_all[0], py), rows_all[1] = std::max(rows_all[1], py);
      if (Leg(c)) rows_legs[0] = std::min(rows_legs[0], py), rows_legs[1] = std::max(rows_legs[1], py);
    }
  double low = 1e9, high = -1e9;
  for (const char* leg : kLegs)
    for (const char* part : {"hip", "knee", "foot"}) {
      low = std::min(low, At(id, part, leg)[2]);
      high = std::max(high, At(id, part, leg)[2]);
    }
  const double tall = (rows_legs[1] - rows_legs[0] + 1) / kZoom;
  EXPECT_GT(tall, high - low) << "hip to foot";
  EXPECT_LT(tall, high - low + 2 * 1.5 + 1);
  EXPECT_LE(rows_all[1] - rows_all[0], rows_legs[1] - rows_legs[0] + 2 * kZoom) << "nothing beyond the legs and shell";

  // the three views side by side, beside the data file
  Art::CImage sheet(3 * kSide, kSide);
  int n = 0;
  for (const std::vector<uint32_t>* view : {&above, &below, &side}) {
    for (int py = 0; py < kSide; ++py)
      for (int px = 0; px < kSide; ++px) {
        const uint32_t c = Pixel(*view, px, py);
        sheet.Set(n * kSide + px, py, {uint8_t(c & 0xFF), uint8_t(c >> 8 & 0xFF), uint8_t(c >> 16 & 0xFF), 255});
      }
    ++n;
  }
  const std::string path = (std::filesystem::path(KF_CONTACT_SHEET).parent_path() / "crab_large_views.png").string();
  const std::vector<uint8_t> png = Art::Png_Encode(sheet, true);
  std::FILE* out = std::fopen(path.c_str(), "wb");
  ASSERT_TRUE(out) << path;
  EXPECT_EQ(std::fwrite(png.data(), 1, png.size(), out), png.size());
  std::fclose(out);
}

// ---------------------------------------------------------------- damage and death

TEST_F(CrabRoom, OneCannonballOrExplosionKillsItEnemyShotsNeverAndCleanUpLeavesNoTimeSource) {
  Listen();
  const Value level_state = s.Member(g.Global("level_states"), "state_name");
  s.SetMember(g.Global("level_states"), "state_name", S("running"));
  struct Hit {
    double type;
    bool dies;
  } const hits[] = {{2, false}, {1, true}, {0, true}};
  for (const Hit& hit : hits) {
    SCOPED_TRACE(hit.type);
    Sounds().clear();
    const int sources = TimeSources();
    const double kills = s.Real(g.Of("stats", "kills"), "get");
    const double id = Crab(150, 250);
    EXPECT_GT(TimeSources(), sources + 1) << "the AI's and the claw swing's";
    EXPECT_EQ(s.Real(Get(id, "hp"), "get"), 1);
    const int chunks_before = Count(asset::obj_breakable_chunk);
    EXPECT_EQ(kfl::truthy(s.Call(controller_testing::BootedGame::Instance(Pointer(id)), "actor_take_damage_type", {hit.type, 0.0})),
              hit.dies);
    EXPECT_EQ(kfl::truthy(s.Builtin("instance_exists", {id})), !hit.dies);
    EXPECT_EQ(Played(asset::snd_crab_large_hit), hit.dies ? 1 : 0) << "the fatal hit's sound";
    if (!hit.dies) s.Builtin("instance_destroy", {id, false});
    EXPECT_EQ(TimeSources(), sources) << "every time source the crab made is gone";
    EXPECT_EQ(s.Real(g.Of("stats", "kills"), "get"), kills + (hit.dies ? 1 : 0));
    // its remains show its shell
    EXPECT_EQ(Count(asset::obj_breakable_chunk) > chunks_before, hit.dies);
    for (int i = chunks_before; i < Count(asset::obj_breakable_chunk); ++i) {
      const double chunk = kfl::real(s.Builtin("instance_find", {double(asset::obj_breakable_chunk), double(i)}));
      EXPECT_EQ(Num(chunk, "sprite_index"), asset::spr_crab_large_body);
    }
  }
  s.Builtin("instance_destroy", {double(asset::obj_breakable_chunk)});
  s.SetMember(g.Global("level_states"), "state_name", level_state);
}

TEST_F(CrabRoom, ASwingKillsANeighbouringEnemyAndTheKillCounts) {
  const Value level_state = s.Member(g.Global("level_states"), "state_name");
  s.SetMember(g.Global("level_states"), "state_name", S("running"));
  const double id = CoolCrab(200, 700);
  const double neighbour = Make(asset::obj_crab_large, 240, 700, entity_room::kStripHeight[entity_room::kSand]);
  const double far = Make(asset::obj_crab_large, 200, 760, entity_room::kStripHeight[entity_room::kSand]);
  ASSERT_TRUE(Steps(1)) << "both in the collision tree from their first step";
  const double kills = s.Real(g.Of("stats", "kills"), "get");
  Trigger(id);
  EXPECT_FALSE(kfl::truthy(s.Builtin("instance_exists", {neighbour}))) << "40 away: within 48";
  EXPECT_TRUE(kfl::truthy(s.Builtin("instance_exists", {far}))) << "60 away";
  EXPECT_TRUE(kfl::truthy(s.Builtin("instance_exists", {id}))) << "not its own claws";
  EXPECT_EQ(s.Real(g.Of("stats", "kills"), "get"), kills + 1);
  s.Builtin("instance_destroy", {double(asset::obj_breakable_chunk)});
  s.SetMember(g.Global("level_states"), "state_name", level_state);
}

}  // namespace obj_crab_large_test
