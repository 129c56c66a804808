// The intersection points, the line tests and the sprite point, driven as the game calls them;
// the instances of the line test and the sprite's origin come from stand-in built-ins.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/scripts/vectors/VectorTestSupport.h"
#include "runtime/values/Conversions.h"

namespace Geometry_test {

using kfl::Value;

// collision_line over two instances on y = 0, ids 1 (x 33 to 40) and 2 (x 66 to 73): the
// farther one answers when the stretch reaches both, to show the search closing in.
int g_lineCalls = 0;
void FakeCollisionLine(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  ++g_lineCalls;
  const double x1 = RValueToReal(&args[0]), x2 = RValueToReal(&args[2]);
  const double lo = std::min(x1, x2), hi = std::max(x1, x2);
  double hit = -4;
  if (lo <= 40 && hi >= 33) hit = 1;
  if (lo <= 73 && hi >= 66) hit = 2;
  RValue_SetReal(&result, hit);
}
// Every sprite has its origin at (16, 16), or at (0, 0) for sprite 1.
void FakeOffset(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  RValue_SetReal(&result, RValueToReal(&args[0]) == 1 ? 0 : 16);
}

class Geometry : public vectors_testing::Vectors {
 protected:
  void SetUp() override {
    for (const char* body : {"kfl_GlobalScript_scr_circle_intersection", "kfl_GlobalScript_scr_circle_intersects_line",
                             "kfl_GlobalScript_scr_collision_line_first", "kfl_GlobalScript_scr_get_sprite_point"})
      h.AddGlobalScriptEntry(body);
    Vectors::SetUp();
    Stand_in("collision_line", FakeCollisionLine, 7);
    Stand_in("sprite_get_xoffset", FakeOffset, 1);
    Stand_in("sprite_get_yoffset", FakeOffset, 1);
    g_lineCalls = 0;
  }
  static void Stand_in(const char* name, TRoutine routine, int32_t argc) {
    if (Function_FindBuiltin(name) >= 0)
      Function_Replace(name, routine);
    else
      Function_Add(name, routine, argc);
  }
  Value Script(const char* name, std::vector<Value> args) { return Call(GlobalValue(), name, args); }
  std::string ScriptError(const char* name, std::vector<Value> args) { return Error(GlobalValue(), name, args); }
  static std::vector<Value> Numbers(std::vector<double> n) { return {n.begin(), n.end()}; }
};

TEST_F(Geometry, CirclePointsByTypeAndTheirFallbacks) {
  struct Case {
    std::vector<double> args;  // x1, y1, x2, y2, r1, r2, type
    double x, y;
  };
  const std::vector<Case> cases = {
      {{0, 0, 8, 0, 5, 5, 0}, 4, -3},   {{0, 0, 8, 0, 5, 5, 1}, 4, 3},   {{0, 0, 8, 0, 5, 5, 2}, 4, 0},
      {{0, 0, 8, 0, 5, 5, 3}, 4, 0},    {{0, 0, 10, 0, 2, 3, 0}, 5, 0},  {{0, 0, 10, 0, 2, 3, 9}, 5, 0},
      {{0, 0, 4, 0, 2, 2, 0}, 2, 0},    {{0, 0, 4, 0, 2, 2, 1}, 2, 0},   {{0, 0, 3, 0, 10, 2, 0}, 17.5, 0},
      {{1, 1, 1, 1, 3, 1, 9}, 1, 1},
  };
  for (const Case& c : cases) {
    Value p = Script("scr_circle_intersection", Numbers(c.args));
    ExpectNear(p, {c.x, c.y}, 1e-5, "circle " + Show(Array(Numbers(c.args))));
  }
  EXPECT_EQ(ScriptError("scr_circle_intersection", Numbers({0, 0, 8, 0, 5, 5, 4})),
            "ERROR circle_intersection: Invalid value provided for intersector type: 4");
}

// The point is a Vector2 made by new: it prints its members, and the global constructor it
// was made through stays unbound.
TEST_F(Geometry, ACirclePointPrintsItselfAndLeavesItsConstructorUnbound) {
  Value p = Script("scr_circle_intersection", Numbers({0, 0, 8, 0, 5, 5, 0}));
  const std::string text = Show(Builtin("string", {p}));
  EXPECT_EQ(text.substr(0, 2), "{ ") << text;
  EXPECT_NE(text.find("x : 4"), std::string::npos) << text;
  EXPECT_NE(text.find("y : -3"), std::string::npos) << text;
  EXPECT_EQ(Show(Builtin("method_get_self", {Member(GlobalValue(), "Vector2")})), "undefined");
}

TEST_F(Geometry, SpherePointsOrientedByTheAngle) {
  struct Case {
    std::vector<double> args;  // x1, y1, z1, x2, y2, z2, r1, r2, type, angle
    double x, y, z;
  };
  const std::vector<Case> cases = {
      {{0, 0, 0, 8, 0, 0, 5, 5, 0, 90}, 4, 0, -3}, {{0, 0, 0, 8, 0, 0, 5, 5, 1, 90}, 4, 0, 3},
      {{0, 0, 0, 8, 0, 0, 5, 5, 3, 90}, 4, 0, 0},  {{0, 0, 0, 8, 0, 0, 5, 5, 0, 0}, 4, 0, 0},
      {{0, 0, 0, 4, 0, 0, -2, -3, 2, 0}, 2, 0, 0},
  };
  for (const Case& c : cases) {
    Value p = Script("scr_sphere_intersection", Numbers(c.args));
    ExpectNear(p, {c.x, c.y, c.z}, 1e-5, "sphere " + Show(Array(Numbers(c.args))));
  }
  EXPECT_EQ(ScriptError("scr_sphere_intersection", Numbers({0, 0, 0, 8, 0, 0, 5, 5, 2, 90})),
            "ERROR scr_sphere_intersection: Invalid intersection type provided: 2");
}

TEST_F(Geometry, CircleAgainstLine) {
  struct Case {
    std::vector<double> line;
    const char* want;
  };
  const std::vector<Case> cases = {
      {{-10, 0, 10, 0}, "true"},   // crosses twice
      {{0, 0, 1, 0}, "false"},     // wholly inside
      {{-10, 5, 10, 5}, "false"},  // tangent
      {{3, 4, 10, 4}, "false"},    // starts on the circle and leaves it
      {{2, 2, 2, 2}, "false"},     // no length
      {{0, 0, 10, 0}, "true"},     // from inside out
  };
  for (const Case& c : cases) {
    std::vector<Value> args = Numbers({0, 0, 5});
    for (double v : c.line) args.emplace_back(v);
    EXPECT_EQ(Show(Script("scr_circle_intersects_line", args)), c.want) << Show(Array(Numbers(c.line)));
  }
}

TEST_F(Geometry, FirstInstanceAlongALine) {
  const Value u;
  // Both instances on the line: the nearer one, after 8 probes for 100 units.
  EXPECT_EQ(Show(Script("scr_collision_line_first", Numbers({0, 0, 100, 0, 7}))), "1");
  EXPECT_EQ(g_lineCalls, 8);
  // From the other end the other one is nearer; undefined flags take their defaults.
  EXPECT_EQ(Show(Script("scr_collision_line_first", {100.0, 0.0, 0.0, 0.0, 7.0, u, u})), "2");
  // A miss: one call.
  g_lineCalls = 0;
  EXPECT_EQ(Show(Script("scr_collision_line_first", Numbers({0, 0, 20, 0, 7}))), "-4");
  EXPECT_EQ(g_lineCalls, 1);
  // Shorter than a unit: one call, no narrowing.
  g_lineCalls = 0;
  EXPECT_EQ(Show(Script("scr_collision_line_first", Numbers({34, 0, 34.5, 0, 7}))), "1");
  EXPECT_EQ(g_lineCalls, 1);
}

TEST_F(Geometry, SpritePointTurnedAndScaled) {
  const Value u;
  struct Case {
    std::vector<Value> args;  // after the point: sprite, angle, xscale, yscale, x, y
    double px, py;
    double x, y;
  };
  const std::vector<Case> cases = {
      {{0.0, 0.0, 1.0, 1.0, 100.0, 50.0}, 32, 16, 116, 50},
      {{0.0, 90.0, 1.0, 1.0, 100.0, 50.0}, 32, 16, 100, 34},
      {{0.0, 0.0, -1.0, 1.0, 100.0, 50.0}, 32, 16, 84, 50},
      {{0.0, 45.0, 3.0, 2.0, 100.0, 50.0}, 16, 16, 100, 50},  // the origin itself
      {{1.0, 90.0, 2.0, 1.0, 0.0, 0.0}, 10, 0, 0, -10},       // scaled after the turn
      {{0.0, u, u, u, u, u}, 20, 10, 4, -6},
      {{0.0}, 20, 10, 4, -6},
  };
  for (const Case& c : cases) {
    std::vector<Value> args = {V2(c.px, c.py)};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ExpectNear(Script("scr_get_sprite_point", args), {c.x, c.y}, 1e-4, "sprite point " + Show(Array(c.args)));
  }
}

}  // namespace Geometry_test
