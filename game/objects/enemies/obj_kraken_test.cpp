// The kraken and its joints on the game's own data in the island room: the arms hung behind a
// new kraken, an idle kraken swimming straight in mirror image, the stroke's pushes, the pushes
// that keep a tip off the body, the bonk that stops the stroke, the springs that only trade
// momentum, and the Destroy that takes the joints; the floating body's End Step and a joint's
// own Step; and a kraken drawn through OpenGL and read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "game/objects/entities/EntityRoomTestSupport.h"
#include "game/scripts/drawing/DrawingTestSupport.h"
#include "gameassets/Raster.h"

namespace obj_kraken_test {

using entity_room::EntityRoom;
using entity_room::S;
using entity_room::Show;
using kfl::Value;
namespace asset = kfl::asset;

using Point = std::array<double, 2>;
const double kPi = 3.14159265358979323846;
double Cos(double degrees) { return std::cos(degrees * kPi / 180); }
double Sin(double degrees) { return std::sin(degrees * kPi / 180); }
double Distance(const Point& a, const Point& b) { return std::hypot(a[0] - b[0], a[1] - b[1]); }
// The direction from a to b as the room's angles run (0 east, 90 up the screen).
double Direction(const Point& a, const Point& b) {
  const double d = std::atan2(a[1] - b[1], b[0] - a[0]) * 180 / kPi;
  return d < 0 ? d + 360 : d;
}
// The arms' offsets from straight behind the body along the rim (the spread of 50 degrees).
const double kRimSpread[] = {-25, -25.0 / 3, 25.0 / 3, 25};
const int kMirror[] = {3, 2, 1, 0};

class KrakenRoom : public EntityRoom {
 protected:
  double Create(int object, double x, double y) {
    const double id = kfl::real(s.Builtin("instance_create_layer", {x, y, S("instances"), double(object)}));
    made.push_back(id);
    return id;
  }
  double Kraken(double x, double y) { return Create(asset::obj_kraken, x, y); }
  // The elbow ("elle") or tip ("arm") of arm i.
  double Joint(double kraken, const char* which, int i) { return kfl::real(kfl::at(Get(kraken, which), i)); }
  std::vector<double> Joints(double kraken) {
    std::vector<double> out;
    for (const char* which : {"elle", "arm"})
      for (int i = 0; i < 4; ++i) out.push_back(Joint(kraken, which, i));
    return out;
  }
  double Elem(double id, const char* name, int i) { return kfl::real(kfl::at(Get(id, name), i)); }
  Point At(double id) { return {Num(id, "x"), Num(id, "y")}; }
  Point Velocity(double id) { return {kfl::real(Of(id, "velocity", "x")), kfl::real(Of(id, "velocity", "y"))}; }
  void SetVelocity(double id, const Point& v) {
    s.SetMember(Get(id, "velocity"), "x", v[0]);
    s.SetMember(Get(id, "velocity"), "y", v[1]);
  }
  void Place(double id, const Point& p) {
    Set(id, "x", p[0]);
    Set(id, "y", p[1]);
  }
  bool Exists(double id) { return kfl::truthy(s.Builtin("instance_exists", {id})); }
  ZQObjectBase* Pointer(double id) { return s.Builtin("@@GetInstance@@", {id}).raw()->m_pObj; }
  // The kraken's own Step alone: the joints stay where they are.
  void StepEvent(double id) { s.Builtin("event_perform", {3.0, 0.0}, Pointer(id)); }
  // The same from rest in `state`: every velocity 0 first, so nothing has moved before the next.
  void StepFromRest(double kraken, const Value& state) {
    Set(kraken, "state", state);
    Set(kraken, "bonk_timer", 100.0);
    SetVelocity(kraken, {0, 0});
    for (double j : Joints(kraken)) SetVelocity(j, {0, 0});
    StepEvent(kraken);
  }
  bool Steps(int frames) {
    for (int i = 0; i < frames; ++i)
      if (!g.Game().Step(1)) return false;
    return true;
  }
  // The body's and its joints' momentum (masses 15 and 2.5).
  Point Momentum(double kraken) {
    Point p = Velocity(kraken);
    p[0] *= 15, p[1] *= 15;
    for (double j : Joints(kraken)) p[0] += 2.5 * Velocity(j)[0], p[1] += 2.5 * Velocity(j)[1];
    return p;
  }
  // The sideways push of a joint: its velocity along its side (left for arms 0 and 1, the
  // screen's west while the kraken faces up).
  static double Push(const Point& v, int arm) { return arm <= 1 ? -v[0] : v[0]; }
};

// ---------------------------------------------------------------- the set-up

TEST_F(KrakenRoom, ANewKrakenHangsItsArmsBehindItFromRootsOnTheRim) {
  const Point c = {200, 300};
  const double k = Kraken(c[0], c[1]);
  struct Value_ {
    const char* name;
    double value;
  } const values[] = {{"size", 1},       {"radius", 15},          {"mass", 15},           {"color", 5781396},
                      {"swim_rot", 0},   {"angle", 90},           {"body_angle", 90},     {"min_wobble", 0.5},
                      {"wobble", 0},     {"wobble_fric", 0.96},   {"wobble_speed", 4},    {"wobble_amt", 0.1},
                      {"arms", 4},       {"arms_base_angle", 80}, {"arms_angle", 50},     {"arm_length", 120},
                      {"arm_w", 5},      {"state", 0},            {"hspd", 0},            {"vspd", 0},
                      {"buoy", 0.2}};
  for (const Value_& v : values) EXPECT_DOUBLE_EQ(Num(k, v.name), v.value) << v.name;
  EXPECT_NE(Show(Get(k, "state")), "bonked");
  EXPECT_NE(Show(Get(k, "state")), "eat");
  EXPECT_GE(Num(k, "wobblerot"), 0);
  EXPECT_LT(Num(k, "wobblerot"), 360);
  EXPECT_EQ(Velocity(k), (Point{0, 0}));
  EXPECT_EQ(kfl::real(s.Builtin("object_get_sprite", {double(asset::obj_kraken)})), asset::spr_kraken_body);
  EXPECT_EQ(Num(k, "sprite_index"), asset::spr_kraken_body);

  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE("arm " + std::to_string(i));
    const double dir = 270 + kRimSpread[i];
    EXPECT_NEAR(Elem(k, "arm_angle", i), dir, 1e-9);
    EXPECT_NEAR(Distance({Elem(k, "base_x", i), Elem(k, "base_y", i)}, c), 15, 1e-4);
    EXPECT_NEAR(Direction(c, {Elem(k, "base_x", i), Elem(k, "base_y", i)}), dir, 1e-4);
    struct Hang {
      const char* which;
      double distance;
    } const hangs[] = {{"elle", 94.2}, {"arm", 135}};
    for (const Hang& h : hangs) {
      const double j = Joint(k, h.which, i);
      EXPECT_NEAR(Distance(At(j), c), h.distance, 1e-4) << h.which;
      EXPECT_NEAR(Direction(c, At(j)), dir, 1e-4) << h.which;
      EXPECT_EQ(Num(j, "parent"), k) << h.which;
      EXPECT_EQ(Num(j, "object_index"), asset::obj_kraken_arm);
      EXPECT_EQ(Velocity(j), (Point{0, 0}));
      const Value_ joint[] = {{"size", 0.5}, {"radius", 7.5}, {"mass", 2.5}, {"angle", 0}, {"min_wobble", 0.66},
                              {"wobble_amt", 0.15}, {"wobble", 0}, {"wobble_fric", 0.96}, {"wobble_speed", 4},
                              {"buoy", 0.2}};
      for (const Value_& v : joint) EXPECT_DOUBLE_EQ(Num(j, v.name), v.value) << h.which << " " << v.name;
    }
  }
  // eight joints, and the kraken itself a joint too
  EXPECT_EQ(Count(asset::obj_kraken_arm), 9);
  EXPECT_EQ(Count(asset::obj_moveable), 9);
  EXPECT_EQ(Count(asset::obj_kraken), 1);
}

// ---------------------------------------------------------------- swimming

TEST_F(KrakenRoom, AnIdleKrakenSwimsAlongItsVerticalLineInMirrorImage) {
  // Positions, lengthdir and point_direction are single precision, and nothing damps the body:
  // the rounding a step leaves between the two sides adds up, over 600 steps, to some 4e-4
  // pixels and 2e-4 degrees (a side driven wrong is off by whole pixels within a stroke).
  const Point c = {200, 500};
  double low = c[1], high = c[1];
  const double k = Kraken(c[0], c[1]);
  const std::vector<double> joints = Joints(k);
  double rot = Num(k, "wobblerot");
  for (int frame = 1; frame <= 600; ++frame) {
    ASSERT_TRUE(Steps(1));
    SCOPED_TRACE("frame " + std::to_string(frame));
    ASSERT_NEAR(Num(k, "angle"), 90, 5e-4);
    ASSERT_NEAR(Num(k, "body_angle"), 90, 5e-4);
    ASSERT_NEAR(Num(k, "x"), c[0], 1e-3);
    low = std::min(low, Num(k, "y")), high = std::max(high, Num(k, "y"));
    EXPECT_DOUBLE_EQ(Num(k, "swim_rot"), 3.0 * frame);
    // the body's wobble, once in its Step and once in the End Step: at its floor, 12 a frame
    EXPECT_DOUBLE_EQ(Num(k, "wobble"), 0.5);
    EXPECT_NEAR(Num(k, "wobblerot") - rot, 12, 1e-9);
    rot = Num(k, "wobblerot");
    EXPECT_NEAR(Num(k, "image_xscale"), 1, 0.05 + 1e-6);
    for (int i = 0; i < 4; ++i)
      for (int side = 0; side < 2; ++side) {
        const Point a = At(joints[size_t(side * 4 + i)]), b = At(joints[size_t(side * 4 + kMirror[i])]);
        ASSERT_NEAR(a[0] + b[0], 2 * c[0], 1e-3) << "arm " << i << (side ? " tip" : " elbow");
        ASSERT_NEAR(a[1], b[1], 1e-3) << "arm " << i << (side ? " tip" : " elbow");
      }
  }
  // the springs did carry it, up and down its line
  EXPECT_GT(high - low, 1);
}

TEST_F(KrakenRoom, TheStrokePushesEachSideInTurnAndGrowsWithTheSize) {
  struct Case {
    double size;
  } const cases[] = {{1}, {3}};
  for (const Case& c : cases) {
    SCOPED_TRACE("size " + std::to_string(c.size));
    // the stroke as what an idle Step gives a joint beyond a bonked one's springs from the same rest
    const double k = Kraken(300, 400 + c.size * 100);
    Set(k, "size", c.size);
    const std::vector<double> joints = Joints(k);
    double low[2][4], high[2][4];
    std::fill(&low[0][0], &low[0][0] + 8, 1e9);
    std::fill(&high[0][0], &high[0][0] + 8, -1e9);
    for (int step = 1; step <= 120; ++step) {
      StepFromRest(k, S("bonked"));
      std::vector<Point> springs;
      for (double j : joints) springs.push_back(Velocity(j));
      StepFromRest(k, 0.0);
      const double rot = 3.0 * step;
      ASSERT_DOUBLE_EQ(Num(k, "swim_rot"), rot);
      for (int i = 0; i < 4; ++i) {
        const double speed = (i == 0 || i == 3 ? 0.075 : 0.04) * c.size / 1.5;
        const double tip = speed * Cos(rot + 20) + speed / 3;
        const double elbow = 1.1 * speed * Cos(rot + 45) + 1.1 * speed / 3;
        Point vt = Velocity(Joint(k, "arm", i)), ve = Velocity(Joint(k, "elle", i));
        for (int n = 0; n < 2; ++n) vt[size_t(n)] -= springs[size_t(4 + i)][size_t(n)], ve[size_t(n)] -= springs[size_t(i)][size_t(n)];
        ASSERT_NEAR(Push(vt, i), tip, 1e-6) << "arm " << i << " step " << step;
        ASSERT_NEAR(Push(ve, i), elbow, 1e-6) << "arm " << i << " step " << step;
        ASSERT_NEAR(vt[1], 0, 1e-6);
        ASSERT_NEAR(ve[1], 0, 1e-6);
        low[0][i] = std::min(low[0][i], Push(vt, i)), high[0][i] = std::max(high[0][i], Push(vt, i));
        low[1][i] = std::min(low[1][i], Push(ve, i)), high[1][i] = std::max(high[1][i], Push(ve, i));
      }
    }
    // tips: the outer arms from -0.033 to 0.067 a step at size 1, the inner from -0.018 to 0.036
    const double outer[2] = {-0.05 / 1.5, 0.1 / 1.5}, inner[2] = {-0.0266667 / 1.5, 0.0533333 / 1.5};
    for (int i = 0; i < 4; ++i) {
      const double* want = i == 0 || i == 3 ? outer : inner;
      EXPECT_NEAR(low[0][i], want[0] * c.size, 2e-4 * c.size) << i;
      EXPECT_NEAR(high[0][i], want[1] * c.size, 2e-4 * c.size) << i;
      EXPECT_NEAR(low[1][i], 1.1 * want[0] * c.size, 3e-4 * c.size) << i;
      EXPECT_NEAR(high[1][i], 1.1 * want[1] * c.size, 3e-4 * c.size) << i;
    }
    EXPECT_NEAR(low[0][0], -0.0333 * c.size, 1e-4 * c.size);
    EXPECT_NEAR(high[0][0], 0.0667 * c.size, 1e-4 * c.size);
    EXPECT_NEAR(low[0][1], -0.0178 * c.size, 1e-4 * c.size);
    EXPECT_NEAR(high[0][1], 0.0356 * c.size, 1e-4 * c.size);
    // the roots swing with the stroke, 45 degrees either way, the sides in mirror
    const double rot = 360;
    const double base[] = {230, 230 + 80.0 / 3, 230 + 160.0 / 3, 310};
    const double swing[] = {45 * Cos(rot + 120), 45 * Cos(rot + 60), -45 * Cos(rot + 60), -45 * Cos(rot + 120)};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(Elem(k, "arm_angle", i), base[i] + swing[i], 1e-4) << i;
  }
}

TEST_F(KrakenRoom, ATipTooNearTheBodyIsPushedOffUnlessTheKrakenEats) {
  // A tip put straight below the centre: what the two push-only springs add to it and take from
  // the body, as the difference between a bonked kraken (no stroke) and an eating one.
  struct Case {
    double distance, push;  // the springs' k (L - r) summed
  } const cases[] = {{30, 0}, {22.5, 0}, {22, 0.2 * 0.5}, {20, 0.2 * 2.5}, {15, 0.2 * 7.5}, {10, 0.2 * 12.5 + 1 * 5}};
  double y = 300;
  for (const Case& c : cases) {
    SCOPED_TRACE("distance " + std::to_string(c.distance));
    Point tip[2], body[2];
    const Point centre = {500, y += 60};
    const double k = Kraken(centre[0], centre[1]);
    const double t = Joint(k, "arm", 0);
    Place(t, {centre[0], centre[1] + c.distance});
    for (int eat = 0; eat < 2; ++eat) {
      StepFromRest(k, eat ? S("eat") : S("bonked"));
      tip[eat] = Velocity(t), body[eat] = Velocity(k);
      EXPECT_DOUBLE_EQ(Num(k, "swim_rot"), 0);
    }
    // the tip away from the centre (down the screen) by the body's share, the body back by the tip's
    EXPECT_NEAR(tip[0][1] - tip[1][1], c.push * 15 / 35, 1e-9);
    EXPECT_NEAR(tip[0][0] - tip[1][0], 0, 1e-9);
    EXPECT_NEAR(body[0][1] - body[1][1], -c.push * 2.5 / 35, 1e-9);
    EXPECT_NEAR(body[0][0] - body[1][0], 0, 1e-9);
  }
}

TEST_F(KrakenRoom, ABonkStopsTheStrokeUntilItsTimeRunsOutAndThatStepSwims) {
  struct Case {
    double timer;
    int swims_at;
  } const cases[] = {{0.5, 30}, {0.1, 6}, {0.01, 1}};
  double y = 200;
  for (const Case& c : cases) {
    SCOPED_TRACE("bonk_timer " + std::to_string(c.timer));
    const double k = Kraken(600, y += 150);
    Set(k, "state", S("bonked"));
    Set(k, "bonk_timer", c.timer);
    const double tip = Joint(k, "arm", 0);
    SetVelocity(tip, {0.25, 0});
    for (int step = 1; step < c.swims_at; ++step) {
      const Point before = Momentum(k);
      StepEvent(k);
      ASSERT_EQ(Show(Get(k, "state")), "bonked") << step;
      ASSERT_DOUBLE_EQ(Num(k, "swim_rot"), 0) << step;
      ASSERT_NEAR(Num(k, "bonk_timer"), c.timer - step / 60.0, 1e-12);
      // no stroke: the springs only trade momentum, and the roots keep their spread
      ASSERT_NEAR(Distance(Momentum(k), before), 0, 1e-9) << step;
      ASSERT_NEAR(Elem(k, "arm_angle", 0), 230, 1e-9) << step;
    }
    const Point before = Momentum(k);
    StepEvent(k);
    EXPECT_GT(Distance(Momentum(k), before), 0.01) << "the stroke set the joints' velocities";
    EXPECT_DOUBLE_EQ(Num(k, "state"), 0) << "idle again";
    EXPECT_DOUBLE_EQ(Num(k, "swim_rot"), 3);
    EXPECT_NEAR(Num(k, "bonk_timer"), c.timer - c.swims_at / 60.0, 1e-12);
    EXPECT_LE(Num(k, "bonk_timer"), 1e-12);
    EXPECT_NEAR(Elem(k, "arm_angle", 0), 230 + 45 * Cos(123), 1e-4);
  }
}

TEST_F(KrakenRoom, SpringsOnlyTradeMomentumBetweenTheBodyAndItsJoints) {
  // Bonked, nothing strokes: whatever the springs do, body and joints keep their total momentum
  // (masses 15 and 2.5), so the body is never damped; its own velocity does change.
  const double k = Kraken(200, 700);
  Set(k, "state", S("bonked"));
  Set(k, "bonk_timer", 1000.0);
  SetVelocity(k, {0.3, -0.2});
  const std::vector<double> joints = Joints(k);
  for (size_t j = 0; j < joints.size(); ++j) SetVelocity(joints[j], {0.05 * double(j % 3), -0.04 * double(j % 2)});
  auto momentum = [&] { return Momentum(k); };
  const Point before = momentum();
  double changed = 0;
  for (int frame = 0; frame < 200; ++frame) {
    ASSERT_TRUE(Steps(1));
    const Point now = momentum();
    ASSERT_NEAR(now[0], before[0], 1e-9) << frame;
    ASSERT_NEAR(now[1], before[1], 1e-9) << frame;
    changed = std::max(changed, Distance(Velocity(k), {0.3, -0.2}));
  }
  EXPECT_GT(changed, 0.01) << "the springs do act";
}

TEST_F(KrakenRoom, DestroyTakesItsEightJointsAndNoOthers) {
  const double a = Kraken(100, 200), b = Kraken(300, 200);
  const std::vector<double> ja = Joints(a), jb = Joints(b);
  EXPECT_EQ(Count(asset::obj_kraken_arm), 18);
  ASSERT_TRUE(Steps(3));
  s.Builtin("instance_destroy", {a});
  for (double j : ja) EXPECT_FALSE(Exists(j));
  for (double j : jb) EXPECT_TRUE(Exists(j));
  EXPECT_EQ(Count(asset::obj_kraken_arm), 9);
  ASSERT_TRUE(Steps(3));
  EXPECT_EQ(Count(asset::obj_kraken_arm), 9);
}

// ---------------------------------------------------------------- floating bodies and joints

TEST_F(KrakenRoom, AFloatingBodyAtRestStaysPutUnsquashedWhileItsRiseApproachesItsLimit) {
  const double m = Create(asset::obj_moveable, 50, 60);
  struct Value_ {
    const char* name;
    double value;
  } const values[] = {{"hspd", 0},        {"vspd", 0},         {"buoy", 0.2},         {"radius", 24},
                      {"mass", 1},        {"wobble", 0},       {"min_wobble", 0},     {"wobble_fric", 0.96},
                      {"wobble_speed", 4}, {"wobble_amt", 0.1}};
  for (const Value_& v : values) EXPECT_DOUBLE_EQ(Num(m, v.name), v.value) << v.name;
  EXPECT_GE(Num(m, "wobblerot"), 0);
  EXPECT_LT(Num(m, "wobblerot"), 360);
  double vspd = 0;
  for (int frame = 1; frame <= 600; ++frame) {
    ASSERT_TRUE(Steps(1));
    vspd = (vspd - 0.2) * 0.98;
    ASSERT_DOUBLE_EQ(Num(m, "vspd"), vspd) << frame;
    ASSERT_EQ(Num(m, "hspd"), 0);
    ASSERT_EQ(Num(m, "image_xscale"), 1) << frame;
    ASSERT_EQ(Num(m, "image_yscale"), 1) << frame;
    ASSERT_EQ(At(m), (Point{50, 60}));
    ASSERT_EQ(Num(m, "wobble"), 0);
  }
  EXPECT_NEAR(Num(m, "vspd"), -9.8, 1e-4);
  // a wobble raised from outside fades by 0.96 an End Step, and the swing with it
  Set(m, "wobble", 1.0);
  Set(m, "hspd", 2.0);
  for (int frame = 1; frame <= 100; ++frame) {
    ASSERT_TRUE(Steps(1));
    ASSERT_NEAR(Num(m, "wobble"), std::pow(0.96, frame), 1e-12);
    ASSERT_NEAR(Num(m, "hspd"), 2 * std::pow(0.98, frame), 1e-12);
    ASSERT_LE(std::abs(Num(m, "image_xscale") - 1), 0.1 * std::pow(0.96, frame) + 1e-6);
  }
  EXPECT_EQ(At(m), (Point{50, 60}));
}

TEST_F(KrakenRoom, ALoneJointStaysPutAndWobblesAtItsFloor) {
  const double j = Create(asset::obj_kraken_arm, 80, 90);
  double rot = Num(j, "wobblerot"), low = 2, high = 0;
  for (int frame = 1; frame <= 120; ++frame) {
    ASSERT_TRUE(Steps(1));
    ASSERT_EQ(At(j), (Point{80, 90})) << frame;
    ASSERT_DOUBLE_EQ(Num(j, "wobble"), 0.66) << frame;
    ASSERT_NEAR(Num(j, "wobblerot") - rot, 6.64, 1e-9) << frame;
    rot = Num(j, "wobblerot");
    // lengthdir snaps a swing within 0.0001 of nothing to nothing
    ASSERT_NEAR(Num(j, "image_xscale"), 1 - 0.099 * Sin(rot), 1e-4) << frame;
    ASSERT_NEAR(Num(j, "image_yscale"), 1 + 0.099 * Cos(30 - rot), 1e-4) << frame;
    low = std::min(low, Num(j, "image_xscale")), high = std::max(high, Num(j, "image_xscale"));
  }
  EXPECT_NEAR(low, 1 - 0.099, 1e-3);
  EXPECT_NEAR(high, 1 + 0.099, 1e-3);
  EXPECT_DOUBLE_EQ(Num(j, "size"), 0.5);
}

TEST_F(KrakenRoom, AJointFollowsItsKrakensSizeAndOnceItIsGoneDriftsAsItWas) {
  const double k = Kraken(400, 600);
  const std::vector<double> joints = Joints(k);
  Set(k, "size", 3.0);
  ASSERT_TRUE(Steps(1));
  for (double j : joints) {
    EXPECT_DOUBLE_EQ(Num(j, "size"), 1.5);
    EXPECT_DOUBLE_EQ(Num(j, "radius"), 7.5) << "fixed at its Create";
    EXPECT_DOUBLE_EQ(Num(j, "mass"), 2.5);
  }
  ASSERT_TRUE(Steps(20));
  // the kraken removed without its Destroy: the joints stay, on their own
  s.Builtin("instance_destroy", {k, false});
  made.insert(made.end(), joints.begin(), joints.end());
  std::vector<Point> from, velocity;
  for (double j : joints) from.push_back(At(j)), velocity.push_back(Velocity(j));
  EXPECT_GT(Distance(velocity[0], {0, 0}), 0.001);
  for (int frame = 1; frame <= 100; ++frame) {
    ASSERT_TRUE(Steps(1));
    for (size_t n = 0; n < joints.size(); ++n) {
      ASSERT_EQ(Velocity(joints[n]), velocity[n]);
      // positions are single precision: a rounding a frame at most
      ASSERT_NEAR(Num(joints[n], "x"), from[n][0] + frame * velocity[n][0], 4e-5 * frame);
      ASSERT_NEAR(Num(joints[n], "y"), from[n][1] + frame * velocity[n][1], 4e-5 * frame);
      ASSERT_DOUBLE_EQ(Num(joints[n], "size"), 1.5);
    }
  }
}

// ---------------------------------------------------------------- the picture

// A kraken drawn through OpenGL into a surface of its own, its body at the picture's (120, 60);
// its own game, with real graphics.
class KrakenPicture : public KrakenRoom {
 protected:
  static void SetUpTestSuite() { StartGame({"-realgraphics"}); }
  static constexpr int kW = 240, kH = 240;
  static constexpr uint32_t kClear = 0xFFFFFF;
  static constexpr uint32_t kArm = 5781396;
  static bool Near(uint32_t c, uint32_t want, int tolerance = 2) {
    for (int shift = 0; shift < 24; shift += 8)
      if (std::abs(int(c >> shift & 0xFF) - int(want >> shift & 0xFF)) > tolerance) return false;
    return true;
  }
  static bool Eye(uint32_t c) { return Near(c, 0, 8); }
  // The body sprite, filtered: whatever is neither the clear colour, an arm nor an eye.
  static bool Body(uint32_t c) { return !Near(c, kClear, 24) && !Near(c, kArm) && !Eye(c); }
};

TEST_F(KrakenPicture, AfterTwoSecondsTheBodyFourTaperingArmsAndTwoEyesShow) {
  const double k = Kraken(300, 700);
  ASSERT_TRUE(Steps(120));
  const Point c = At(k);
  const Point shift = {120 - c[0], 60 - c[1]};
  auto in_picture = [&](const Point& p) { return Point{p[0] + shift[0], p[1] + shift[1]}; };
  drawing_testing::Picture picture(s, kW, kH, kClear);
  picture.Draw([&] {
    s.Builtin("matrix_set", {2.0, s.Builtin("matrix_build", {shift[0], shift[1], 0.0, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0})});
    s.Builtin("event_perform", {8.0, 0.0}, Pointer(k));
    s.Builtin("matrix_set", {2.0, s.Builtin("matrix_build_identity")});
  });
  const std::vector<uint32_t>& p = picture.Pixels();
  auto at = [&](int x, int y) { return x < 0 || y < 0 || x >= kW || y >= kH ? kClear : p[size_t(y) * kW + size_t(x)]; };

  // The body: its colours about the centre, within the sprite's reach, turned up the screen.
  int body = 0, far = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      if (Body(at(x, y))) {
        ++body;
        far = std::max(far, int(std::ceil(std::hypot(x + 0.5 - 120, y + 0.5 - 60))));
      }
  EXPECT_GT(body, 450) << "a disc of some 15 pixels, less the arms' roots over it";
  EXPECT_LE(far, 18);
  EXPECT_TRUE(Body(at(120, 60 - 13))) << "the dome ahead";
  EXPECT_TRUE(Near(at(120 - 5, 60 - 7), 0xB090E0, 40)) << "its light on the dome's left";

  // The eyes: two black dots on the head, one either side.
  struct Dot {
    int n = 0;
    double x = 0, y = 0;
  } eyes[2];
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      if (Eye(at(x, y))) {
        Dot& e = eyes[x < 120 ? 0 : 1];
        ++e.n, e.x += x + 0.5, e.y += y + 0.5;
      }
  const double angle = Num(k, "angle"), body_angle = Num(k, "body_angle");
  const double h = body_angle + (angle - body_angle) * 0.45;  // the angles stay near 90
  const Point head = {c[0] + 15 * Cos(angle) - 15 * Cos(h), c[1] - 15 * Sin(angle) + 15 * Sin(h)};
  const Point e = {head[0] - 1.5 * Cos(h), head[1] + 1.5 * Sin(h)};
  for (int side = 0; side < 2; ++side) {
    SCOPED_TRACE(side ? "right eye" : "left eye");
    const Dot& eye = eyes[side];
    ASSERT_GT(eye.n, 4);
    EXPECT_LT(eye.n, 20) << "radius 1.8";
    const double sign = side ? -1 : 1;
    const Point want = in_picture({e[0] + sign * 6 * Cos(angle + 90), e[1] - sign * 6 * Sin(angle + 90)});
    EXPECT_NEAR(eye.x / eye.n, want[0], 1);
    EXPECT_NEAR(eye.y / eye.n, want[1], 1);
  }

  // The arms: each curve's width across it half way (7.5) and on its last piece (6), and the
  // four apart from one another on a row past the elbows (near the roots they lie over each
  // other, so the first piece's 9.5 is not read back).
  auto across = [&](const Point& a, const Point& b, double t) {
    const Point q = {a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t};
    const double len = Distance(a, b), nx = -(b[1] - a[1]) / len, ny = (b[0] - a[0]) / len;
    int width = 0;
    for (double d = -8; d <= 8; d += 0.25) {
      const Point r = {q[0] + nx * d, q[1] + ny * d};
      width += Near(at(int(std::floor(r[0])), int(std::floor(r[1]))), kArm);
    }
    return width * 0.25;
  };
  auto bezier = [](const Point (&q)[4], double t) {
    const double u = 1 - t;
    Point out;
    for (int n = 0; n < 2; ++n)
      out[size_t(n)] = u * u * u * q[0][size_t(n)] + 3 * u * u * t * q[1][size_t(n)] + 3 * u * t * t * q[2][size_t(n)] +
                       t * t * t * q[3][size_t(n)];
    return out;
  };
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE("arm " + std::to_string(i));
    const Point root = {Elem(k, "base_x", i), Elem(k, "base_y", i)};
    const double dir = Elem(k, "arm_angle", i);
    const Point q[4] = {in_picture(root), in_picture({root[0] + 39.6 * Cos(dir), root[1] - 39.6 * Sin(dir)}),
                        in_picture(At(Joint(k, "elle", i))), in_picture(At(Joint(k, "arm", i)))};
    const Point mid = bezier(q, 0.625), near_tip[2] = {bezier(q, 0.875), bezier(q, 1)};
    const double half_way = across(bezier(q, 0.5), mid, 0.5), last = across(near_tip[0], near_tip[1], 0.5);
    EXPECT_NEAR(half_way, 2 * 5 - 4 * 0.625, 1) << "half way";
    EXPECT_NEAR(last, 2 * 5 - 4 * 1.0, 1) << "the last piece";
    EXPECT_GT(half_way, last) << "tapering";
    EXPECT_TRUE(Near(at(int(q[3][0]), int(q[3][1])), kArm)) << "the round tip";
  }
  double lowest_elbow = 0;
  for (int i = 0; i < 4; ++i) lowest_elbow = std::max(lowest_elbow, in_picture(At(Joint(k, "elle", i)))[1]);
  const int row = int(lowest_elbow) + 8;
  int runs = 0;
  for (int x = 0; x < kW; ++x) runs += Near(at(x, row), kArm) && !Near(at(x - 1, row), kArm);
  EXPECT_EQ(runs, 4) << "row " << row;

  // beside the data file, for a person to look at
  Art::CImage sheet(kW, kH);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const uint32_t col = at(x, y);
      sheet.Set(x, y, {uint8_t(col & 0xFF), uint8_t(col >> 8 & 0xFF), uint8_t(col >> 16 & 0xFF), 255});
    }
  const std::string path = (std::filesystem::path(KF_CONTACT_SHEET).parent_path() / "kraken.png").string();
  const std::vector<uint8_t> png = Art::Png_Encode(sheet, true);
  std::FILE* out = std::fopen(path.c_str(), "wb");
  ASSERT_TRUE(out) << path;
  EXPECT_EQ(std::fwrite(png.data(), 1, png.size(), out), png.size());
  std::fclose(out);
}

}  // namespace obj_kraken_test
