#pragma once
// The AI tests' helpers over the shared level (EnemyRoom, the real player and enemies on the
// strips): frames counted from a test's start, controllers and other structs kept alive in
// globals while frames run, a controller's method called as its enemy calls it, vectors shown
// rounded, the AI's log lines, and an enemy held in place while its decisions are counted.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "game/objects/enemies/EnemyRoomTestSupport.h"
#include "script/ScriptCall.h"

namespace ai_testing {

using entity_room::S;
using entity_room::kSand;
using entity_room::kStripHeight;
using kfl::Value;
namespace asset = kfl::asset;

class AILevel : public enemy_room::EnemyRoom {
 protected:
  using EnemyRoom::Num;
  double Num(const Value& object, const char* name) { return kfl::real(s.Member(object, name)); }
  std::string Show(const Value& v) { return entity_room::Show(v); }
  // Frames run, counted on `frame` from the test's start.
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      ++frame;
      ASSERT_TRUE(g.Game().Step(1));
    }
  }
  // A real enemy standing on the sand at (x, y), out of the ground already.
  double Enemy(int object, double x, double y) {
    const std::string settings = "{\"z\": " + std::to_string(kStripHeight[kSand]) + ", \"start_buried\": false}";
    return Place(object, x, y, "instances", settings.c_str());
  }
  // The distance from an instance's x to the left edge of its box.
  double LeftReach(double id) { return Num(id, "x") - Num(id, "bbox_left"); }
  // A method called as the instance's code calls it: `other` is the instance (what the circle
  // queries run as).
  Value From(double instance, const Value& object, const char* method, std::vector<Value> args = {}) {
    std::vector<RValue*> p;
    for (Value& v : args) p.push_back(v.raw());
    Value callee = s.Member(object, method);
    EXPECT_FALSE(kfl::is_undefined(callee)) << "no method " << method;
    Value out;
    try {
      CallMethodValue(reinterpret_cast<CInstance*>(object.raw()->m_pObj), reinterpret_cast<CInstance*>(Pointer(instance)),
                      out.raw(), static_cast<int>(p.size()), callee.raw(), p.data());
    } catch (const ZQKFLException& e) {
      Exception_FinishCatch();
      ADD_FAILURE() << method << " threw";
    }
    return out;
  }
  // A vector's components, rounded to 1e-6, as "(x, y)".
  std::string Comps(const Value& v) {
    if (v.kind() != VALUE_OBJECT) return Show(v);
    auto r = [&](const char* c) {
      double d = std::round(Num(v, c) * 1e6) / 1e6;
      if (d == 0) d = 0;  // no "-0"
      return Show(Value(d));
    };
    return "(" + r("x") + ", " + r("y") + ")";
  }
  double Length(const Value& v) { return std::hypot(Num(v, "x"), Num(v, "y")); }
  // The log lines since the test began that begin with `prefix`.
  std::vector<std::string> LinesFrom(const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& l : controller_testing::Lines())
      if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
  }
  // A compiled test function as a method value.
  static Value MethodOf(ScriptFunction function) {
    Value out;
    MakeMethodValue(out.raw(), function, nullptr);
    return out;
  }
  // Frames run with the enemy held at (ex, ey) and the player moved a little before each (it
  // drifts a little more on its own); the frames (counted on `frame`) in which its targeting
  // read the player anew.
  std::string Decisions(double enemy, double player, double ex, double ey, double px, double py, int frames) {
    const Value last = s.Member(s.Member(Get(enemy, "ai"), "targeting"), "last_known_position");
    std::string out;
    for (int i = 0; i < frames; ++i) {
      ++frame;
      Set(enemy, "x", ex);
      Set(enemy, "y", ey);
      Set(player, "x", px + frame * 0.01);
      Set(player, "y", py);
      const double before = kfl::real(s.Member(last, "x"));
      EXPECT_TRUE(g.Game().Step(1));
      if (kfl::real(s.Member(last, "x")) != before) out += (out.empty() ? "" : " ") + std::to_string(frame);
    }
    return out;
  }

  int frame = 0;
};

}  // namespace ai_testing
