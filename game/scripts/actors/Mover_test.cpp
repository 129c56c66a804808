// The mover through the real single-precision built-ins in the level: movers made by a walking
// actor as its Create makes them, fed positions a step at a time; the fall statuses, the velocity rules, the caps, the flyer's lift,
// the not-a-number guard and the debug text.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "game/scripts/actors/ActorTestSupport.h"

// Checks the numbers the mover produces by making it in a real level, feeding it intents, pushes
// and positions, and reading its members back. A mover takes its starting position from the actor
// that makes it, and each step measures the displacement from the position given in the step
// before. A returned position therefore has no effect until a test passes it to the next step.
// Most expected values follow from the constructor's defaults: mass 1, acceleration 0.7,
// deceleration 0.9, ground friction 0.5, move cap 3, step cap 10 and vertical cap 7.
struct kfl_globals_Mover;
struct kfl_methods_Mover;
struct kfl_methods_MoverFlyer;

namespace Mover_test {

using controller_testing::Lines;
using kfl::Value;

struct Position {
  double x, y, z;
};

class MoversInLevel : public actor_testing::ActorsInLevel {
 protected:
  // A mover made by a walking actor at (x, y) with its z.
  Value NewMover(std::vector<Value> args = {}, Position at = {0, 0, 0}, const char* constructor = "Mover") {
    // The height of the sand strip is taken off so that the actor's own z comes out as at.z, which
    // the mover then copies into prev_position.
    const double actor = Walker(at.x, at.y, entity_room::kSand, at.z - entity_room::kStripHeight[entity_room::kSand]);
    return Made(constructor, std::move(args), actor);
  }
  // One step; the position it gives.
  Position Step(const Value& mover, Position p, bool onGround) {
    // The position passed in is where the actor stands now, after any collision, and not where the
    // last step wanted it to be.
    const Value moved = s.Call(mover, "get_moved_position", {p.x, p.y, p.z, onGround});
    return {Num(moved, "x"), Num(moved, "y"), Num(moved, "z")};
  }
  int Status(const Value& mover) { return static_cast<int>(Num(mover, "fall_status")); }
  int Previous(const Value& mover) { return static_cast<int>(Num(mover, "fall_status_prev")); }
  // Gives the mover's own vector and not a copy, so setting a component on it changes what the
  // next call reads.
  Value Vec(const Value& mover, const char* name) { return s.Member(mover, name); }
};

TEST_F(MoversInLevel, FallStatusesStepByStep) {
  // each step: where the actor is, whether it stands, the status and previous status after it
  struct Move {
    // Landing needs a previous status other than landed. Standing goes 2 to 1 to 2 and leaves 1 as
    // the previous status, which blocks a second landing. Falling off the ledge replaces that 1
    // with 2, so the ground can land the actor again.
    Position at;
    bool onGround;
    int status, previous;
  };
  struct Case {
    const char* what;
    double jump;  // jump_strength; a jump before the third step when above 0
    std::vector<Move> steps;
  };
  const Case cases[] = {
      {"standing lands once, then never again",
       0,
       {{{0, 0, 0}, true, 1, 2}, {{0, 0, 0}, true, 2, 1}, {{0, 0, 0}, true, 2, 1}, {{0, 0, 0}, true, 2, 1}}},
      {"off a ledge: falling, then landed with falling before it",
       0,
       {{{0, 0, 0}, true, 1, 2},
        {{0, 0, 0}, true, 2, 1},
        {{0, 0, 0}, false, 0, 2},
        {{0, 0, -1}, false, 0, 2},
        {{0, 0, -3}, true, 1, 0},
        {{0, 0, -3}, true, 2, 1}}},
      {"a rising jump onto a ledge never lands",
       5,
       {{{0, 0, 0}, true, 1, 2}, {{0, 0, 0}, true, 2, 1}, {{0, 0, 0}, false, 2, 1}, {{0, 0, 3.5}, true, 2, 1},
        {{0, 0, 3.5}, true, 2, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Value mover = NewMover({1.0, c.jump});
    for (size_t i = 0; i < c.steps.size(); ++i) {
      // The jump comes after two standing steps, once the first landing has settled. Its step
      // rises by 5 x 0.9 - 1 = 3.5, the height fed in next. As vz is never negative in the air,
      // the status stays 2 with landed before it, and the ledge cannot land the actor.
      if (c.jump > 0 && i == 2) {
        EXPECT_EQ(Show(s.Call(mover, "jump")), "true");
      }
      Step(mover, c.steps[i].at, c.steps[i].onGround);
      EXPECT_EQ(Status(mover), c.steps[i].status) << "step " << i;
      EXPECT_EQ(Previous(mover), c.steps[i].previous) << "step " << i;
    }
    EXPECT_EQ(Show(s.Builtin("is_int64", {s.Member(mover, "fall_status")})), "true");
  }
}

TEST_F(MoversInLevel, IntentsPushesAndCaps) {
  struct Case {
    const char* what;
    std::function<void()> run;
  };
  const Case cases[] = {
      {"jump with no strength is false and clears the vertical move",
       [this] {
         Value m = NewMover();
         // A value other than 0 is needed here to show that jump writes the strength into z even
         // when it is 0 and the answer is false.
         s.SetMember(Vec(m, "move_velocity"), "z", Value(4.0));
         EXPECT_EQ(Show(s.Call(m, "jump")), "false");
         EXPECT_EQ(Num(Vec(m, "move_velocity"), "z"), 0);
       }},
      {"add_move: a share of the move cap, or all of it without acceleration",
       [this] {
         Value m = NewMover();
         s.Call(m, "add_move", {1.0, 0.0});
         EXPECT_NEAR(Num(Vec(m, "move_velocity"), "x"), 2.1, 1e-12);
         s.Call(m, "add_move", {1.0, 90.0, 0.0, false});
         // Up is negative y, hence -3 for direction 90. Without acceleration the whole cap of 3 is
         // added, against 3 x 0.7 = 2.1 above.
         EXPECT_NEAR(Num(Vec(m, "move_velocity"), "y"), -3, 1e-12);
         s.Call(m, "add_move", {0.0, 0.0, 0.5});
         // The vertical part is a share of velocity_max_z, 0.5 x 7, and acceleration does not
         // scale it.
         EXPECT_NEAR(Num(Vec(m, "move_velocity"), "z"), 3.5, 1e-12);
       }},
      {"set_move replaces, and a zspeed of 0 clears the vertical move",
       [this] {
         Value m = NewMover();
         s.Call(m, "add_move", {1.0, 0.0, 1.0});
         s.Call(m, "set_move", {0.5, 180.0});
         EXPECT_NEAR(Num(Vec(m, "move_velocity"), "x"), -1.5, 1e-12);
         EXPECT_EQ(Num(Vec(m, "move_velocity"), "z"), 0);
       }},
      {"add_move_vector: the diagonal's scale, held at the move cap by the step",
       [this] {
         Value m = NewMover();
         Value v = s.New("Vector2", {1.0, 0.0});
         s.Call(m, "add_move_vector", {v});
         EXPECT_NEAR(Num(Vec(m, "move_velocity"), "x"), 0.7 * 3 * 0.70710678118, 1e-12);
         // Five calls add up to about 7.4, well over the cap of 3, because adding does not limit;
         // the step does that before it applies the deceleration.
         for (int i = 0; i < 4; ++i) s.Call(m, "add_move_vector", {v});
         Step(m, {0, 0, 0}, true);
         EXPECT_NEAR(Num(Vec(m, "move_velocity"), "x"), 3 * 0.9, 1e-5);  // capped at 3, then decayed
       }},
      {"a push enters the next step in full, then decays by the step's friction",
       [this] {
         Value m = NewMover();
         s.Call(m, "add_force", {1.0, 0.0});
         EXPECT_NEAR(Num(Vec(m, "force_velocity"), "x"), 3, 1e-12);
         const Position p = Step(m, {0, 0, 0}, true);
         EXPECT_NEAR(p.x, 3, 1e-12);
         // The step reads the push first and decays it afterwards, so the full 3 moved the actor
         // while 1.5 is left for the next step.
         EXPECT_NEAR(Num(Vec(m, "force_velocity"), "x"), 1.5, 1e-12);  // ground 0.5 x water 1
         Step(m, {0, 0, 0}, false);
         EXPECT_NEAR(Num(Vec(m, "force_velocity"), "x"), 1.05, 1e-12);  // air 0.7
       }},
      {"the fall speed stops at the vertical cap",
       [this] {
         Position p{0, 0, 100};
         Value m = NewMover({}, p);
         std::vector<double> speeds;
         // Each step adds gravity to 0.99 of the last fall: -1, -1.99, -2.97 and so on. The eighth
         // would be about -7.73 and is clamped to -7, so fourteen steps leave several at the cap.
         // Feeding next back as p is what carries the speed on.
         for (int i = 0; i < 14; ++i) {
           const Position next = Step(m, p, false);
           speeds.push_back(next.z - p.z);
           p = next;
         }
         EXPECT_NEAR(speeds[0], -1, 1e-12);
         EXPECT_NEAR(speeds[1], -1.99, 1e-12);
         for (size_t i = 1; i < speeds.size(); ++i) EXPECT_LE(speeds[i], speeds[i - 1] + 1e-12) << i;
         EXPECT_NEAR(speeds.back(), -7, 1e-12);
         EXPECT_NEAR(speeds[speeds.size() - 2], -7, 1e-12);
       }},
      {"a long step is cut to the step cap and keeps its direction",
       [this] {
         Value m = NewMover();
         // The push is 5 x 3 = 15 long, so the step scales both components by 10 / 15. The
         // direction survives because x and y share that factor.
         s.Call(m, "add_force", {5.0, 45.0});
         const Position p = Step(m, {0, 0, 0}, true);
         EXPECT_NEAR(std::hypot(p.x, p.y), 10, 1e-5);
         EXPECT_NEAR(p.x, -p.y, 1e-5);
         EXPECT_NEAR(Num(m, "move_speed"), 10, 1e-5);
         EXPECT_NEAR(Num(m, "move_direction"), 45, 1e-4);
         EXPECT_NEAR(Num(Vec(m, "velocity_2d_norm"), "x"), std::sqrt(0.5), 1e-5);
       }},
      {"is_moving from a horizontal own motion of exactly 0.1, before any push",
       [this] {
         const double inputs[] = {0.2, 0.19};
         const bool moving[] = {true, false};
         for (int i = 0; i < 2; ++i) {
           Value m = NewMover();
           // This push of 3 moves the actor far more than 0.1 in either run, so a false for 0.19
           // (0.095 after friction) shows that pushes are left out of is_moving.
           s.Call(m, "add_force", {1.0, 0.0});
           Step(m, {inputs[i], 0, 0}, true);  // 0.2 x the ground friction 0.5
           EXPECT_EQ(Show(s.Member(m, "is_moving")), moving[i] ? "true" : "false") << inputs[i];
         }
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.run();
  }
}

TEST_F(MoversInLevel, TheFlyersLiftByHeight) {
  // prev_position z, ground height, the vertical move velocity fly sets
  struct Case {
    // The height is z less the ground, compared with max_fly_height 16: 20 over 4 is exactly 16
    // and hovers with the mass alone. The row 20.000001 expects the same lift, so the comparison
    // has to allow a tiny difference. Being below the ground, as in 3 over 4, also climbs.
    double z, ground, lift;
  };
  const Case cases[] = {
      {10, -3, 1.7},  // negative ground counts as 0: 10 below 16 climbs by mass x 0.7 x 1
      {14, -3, 1.7},  // 14 above it, not 17
      {10, 0, 1.7}, {20, 4, 1}, {20.000001, 4, 1}, {30, 4, 0}, {3, 4, 1.7},
  };
  Value flyer = NewMover({1.0, 0.0, 0.7, 0.9, 0.7, 0.5, 3.0, 10.0, 7.0, 16.0, 1.0}, {0, 0, 10}, "MoverFlyer");
  EXPECT_EQ(Num(Vec(flyer, "prev_position"), "z"), 10);
  for (const Case& c : cases) {
    // fly measures from prev_position and not from the actor, so the height can be set here
    // without running a step.
    s.SetMember(Vec(flyer, "prev_position"), "z", Value(c.z));
    s.Call(flyer, "fly", {c.ground});
    EXPECT_NEAR(Num(Vec(flyer, "move_velocity"), "z"), c.lift, 1e-12) << c.z << " over " << c.ground;
  }
  s.Call(flyer, "descend");
  EXPECT_EQ(Num(Vec(flyer, "move_velocity"), "z"), 0);
  // the flyer's acceleration is the third argument clamped; the mover's methods are inherited
  EXPECT_NEAR(Num(NewMover({1.0, 0.0, 0.1}, {}, "MoverFlyer"), "fly_acceleration"), 0.667, 1e-12);
  EXPECT_EQ(Show(s.Call(flyer, "jump")), "false");
}

TEST_F(MoversInLevel, NotANumberGivesBackACopyOfThePosition) {
  Value m = NewMover();
  Step(m, {0, 0, 0}, true);
  ASSERT_EQ(Status(m), 1);
  // The level's first entity makes its particle system and says so: only the guard's lines count
  Lines().clear();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The bad speed spoils move_velocity, and through it the step's vx, which is what the guard
  // tests.
  s.Call(m, "add_move", {nan, 0.0});
  const Value moved = s.Call(m, "get_moved_position", {4.0, 5.0, 6.0, true});
  const Value prev = Vec(m, "prev_position");
  // prev_position takes the new position before the guard runs, so the copy holds 4, 5, 6 and not
  // the old zeros.
  EXPECT_EQ(Text(moved), VecText(4, 5, 6));
  EXPECT_EQ(Text(prev), VecText(4, 5, 6));
  EXPECT_NE(moved.raw()->m_pObj, prev.raw()->m_pObj);  // the owner may change it freely
  EXPECT_EQ(Show(s.Builtin("instanceof", {moved})), "Vector3");
  // An ordinary step would have turned landed into not falling, so a status still at 1 shows that
  // the guard returned before the fall logic.
  EXPECT_EQ(Status(m), 1);  // left as it was
  EXPECT_EQ(Lines(), std::vector<std::string>{"NaN issue in mover"});

  // a not-a-number in the position itself: the same guard
  Lines().clear();
  const Value again = s.Call(m, "get_moved_position", {nan, 1.0, 2.0, false});
  EXPECT_TRUE(std::isnan(Num(again, "x")));
  EXPECT_EQ(Num(again, "y"), 1);
  EXPECT_EQ(Status(m), 1);
  EXPECT_EQ(Lines(), std::vector<std::string>{"NaN issue in mover"});
}

TEST_F(MoversInLevel, DebugTextAndDefaults) {
  Value m = NewMover({}, {7, 8, 9});
  EXPECT_EQ(Text(Vec(m, "prev_position")), VecText(7, 8, 9));
  EXPECT_EQ(Num(s.Member(m, "friction_ground"), "maximum"), 0.99);
  // The limits come from the friction itself: half of 0.5 is 0.25, and double would be 1, which is
  // held at 0.99.
  EXPECT_EQ(Num(s.Member(m, "friction_ground"), "minimum"), 0.25);
  s.Call(m, "add_move", {1.0, 90.0});
  // The speed is 2.10 because add_move has already changed move_velocity, but the direction still
  // reads 0: only a step works it out.
  EXPECT_EQ(Show(s.Call(m, "get_debug_text")),
            "\nMove speed: 2.10\nMove speed Z: 0\nMove 2D direction: 0\nFriction ground: 0.50\nFriction water: 1"
            "\nForce velocity: " + VecText(0, 0, 0) + "\nFall status: not falling\nPrev fall status: not falling");
  Step(m, {7, 8, 9}, true);
  const std::string text = Show(s.Call(m, "get_debug_text"));
  EXPECT_NE(text.find("\nMove 2D direction: 90\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nFall status: landed\nPrev fall status: not falling"), std::string::npos) << text;
  EXPECT_EQ(Show(s.Call(m, "cleanup")), "undefined");
  s.Call(m, "stop");
  EXPECT_EQ(Text(Vec(m, "move_velocity")), VecText(0, 0, 0));
}

// Needs no level, as it just reads the lists that the mover's file registers, using the types
// declared at the top as keys. The names must keep the order of the numbers given to the methods
// there. The flyer's list holds its own two methods, since the rest reach it by inheritance.
TEST(MoverFile, BindsBothConstructorsAndTheMethodsInOrder) {
  EXPECT_EQ(actor_testing::GlobalNames(kfl::global_list<kfl_globals_Mover>),
            (std::vector<std::string>{"Mover", "MoverFlyer"}));
  EXPECT_EQ(actor_testing::MethodNames(kfl::method_list<kfl_methods_Mover>),
            "jump stop add_move add_force set_move add_move_vector get_moved_position get_debug_text cleanup");
  EXPECT_EQ(actor_testing::MethodNames(kfl::method_list<kfl_methods_MoverFlyer>), "fly descend");
}

}  // namespace Mover_test
