// The four circle queries in the shared level over hand-placed rugs and bedrolls: the rim counts as inside for all four, the
// caller can be left out, the search stops at its first accepted instance in iteration order,
// and an empty circle gives an empty array, -4, no calls and the value passed in.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/scripts/combat/PropTestSupport.h"

KFL_DECLARE(kfl_Script_scr_collision_circle);
KFL_DECLARE(kfl_Script_scr_first_instance_radius);
KFL_DECLARE(kfl_Script_scr_for_each_instance_radius);
KFL_DECLARE(kfl_Script_scr_for_each_instance_radius_value);

namespace scr_collision_circle_test {

using containers_testing::S;
using kfl::Value;
using prop_testing::PropsInLevel;

// The callbacks, unbound (so the visited instance is self): each call's id, the distance
// passed and self's id go into the globals t_calls, t_dists and t_selves.
static void Circle_Record(kfl::Frame& f, kfl::Ref id, kfl::Ref distance) {
  f.builtin("array_push"_b, f.global("t_calls"_v), id);
  f.builtin("array_push"_b, f.global("t_dists"_v), distance);
  f.builtin("array_push"_b, f.global("t_selves"_v), f["id"_v]);
}
// t_circle_filter(id, distance): the global t_answer
KFL_FN(kfl_Script_t_circle_filter) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  Circle_Record(f, a[0], a[1]);
  return f.ret(f.global("t_answer"_v));
}
// t_circle_visit(id)
KFL_FN(kfl_Script_t_circle_visit) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  Circle_Record(f, a[0], Value(-1.0));
  return f.ret(99.0);
}
// t_circle_fold(id, value, distance): value + distance
KFL_FN(kfl_Script_t_circle_fold) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  Circle_Record(f, a[0], a[2]);
  return f.ret(a[1] + a[2]);
}

// t_circle_with_order(target): the ids a with over the target visits, in its order
KFL_FN(kfl_Script_t_circle_with_order) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  Value ids = f.builtin("array_create"_b, 0.0);
  for (kfl::With w(f, a[0]); w.next();) f.builtin("array_push"_b, ids, f["id"_v]);
  return f.ret(ids);
}

// The dots: the shack's rug and its child, the bedroll, placed as the game places static props,
// none of either in the level before.
class Circle : public PropsInLevel {
 protected:
  void SetUp() override {
    PropsInLevel::SetUp();
    ASSERT_EQ(Count(dotObject), 0);
    // In creation order: on the rim of the circle (100, 100, 10), outside, at the centre, a
    // child object's instance nearer than the rim one, outside again.
    dot[kA] = Place(int(dotObject), 108, 106, "instances_0");
    dot[kB] = Place(int(dotObject), 130, 100, "instances_0");
    dot[kD] = Place(int(dotObject), 100, 100, "instances_0");
    dot[kC] = Place(int(dotChildObject), 101, 100, "instances_0");
    dot[kE] = Place(int(dotObject), 100, 110.5, "instances_0");
    order = ActiveIds(dotObject);  // the child's included
    withOrder = Reals(Run(kfl_Script_t_circle_with_order, {dotObject}));
  }
  Value Fn(ScriptFunction fn) {
    Value v;
    MakeMethodValue(v.raw(), fn, nullptr);
    return v;
  }
  void Reset(bool answer) {
    for (const char* name : {"t_calls", "t_dists", "t_selves"}) s.SetGlobal(name, s.Builtin("array_create", {0.0}));
    s.SetGlobal("t_answer", answer);
  }
  std::vector<double> Reals(const Value& array) {
    std::vector<double> out;
    const int n = kfl::to_int(s.Builtin("array_length", {array}));
    for (int i = 0; i < n; ++i) out.push_back(kfl::real(kfl::at(array, i)));
    return out;
  }
  std::vector<double> Calls() { return Reals(s.Global("t_calls")); }
  double Distance(double id, double x, double y) { return std::hypot(Num(id, "x") - x, Num(id, "y") - y); }

  enum Dot { kA, kB, kC, kD, kE };
  const double dotObject = kfl::asset::obj_shack_rug, dotChildObject = kfl::asset::obj_bedroll;
  double dot[5] = {};
  std::vector<double> order, withOrder;
};

TEST_F(Circle, TheFourQueriesAgreeOnWhatLiesInside) {
  struct Case {
    double x, y, radius;
    bool exceptA;  // called from a, which is left out by the three with except
    std::vector<Dot> inside;
  };
  const Case cases[] = {
      {100, 100, 10, false, {kA, kD, kC}},  // a on the rim
      {100, 100, 10, true, {kA, kD, kC}},
      {104, 103, 5, false, {kA, kD, kC}},  // a and d on the rim
      {100, 100, 9.99, false, {kD, kC}},
      {100, 100, 0, false, {kD}},  // only the one standing there
      {500, 500, 5, false, {}},
  };
  ASSERT_EQ(order.size(), 5u);
  for (const Case& k : cases) {
    const std::string what = std::to_string(k.x) + "," + std::to_string(k.y) + " r " + std::to_string(k.radius) +
                             (k.exceptA ? " except a" : "");
    // The list in instance_find order; the other three in the with order, without the caller.
    std::vector<double> inside, others;
    for (double id : order)
      for (Dot m : k.inside)
        if (dot[m] == id) inside.push_back(id);
    for (double id : withOrder)
      for (Dot m : k.inside)
        if (dot[m] == id && (!k.exceptA || m != kA)) others.push_back(id);
    const double self = k.exceptA ? dot[kA] : -4;
    const Value except = k.exceptA ? Value(dot[kA]) : Value();

    // The list has no except: each instance once, in instance_find order.
    EXPECT_EQ(Reals(Run(kfl_Script_scr_collision_circle, {k.x, k.y, k.radius, dotObject}, self)), inside) << what;

    Reset(false);
    Run(kfl_Script_scr_for_each_instance_radius,
        {k.x, k.y, k.radius, dotObject, except, Fn(kfl_Script_t_circle_visit)}, self);
    EXPECT_EQ(Calls(), others) << what;
    EXPECT_EQ(Reals(s.Global("t_selves")), others) << what;

    Reset(false);
    Value fold = Run(kfl_Script_scr_for_each_instance_radius_value,
                     {k.x, k.y, k.radius, dotObject, except, 0.5, Fn(kfl_Script_t_circle_fold)}, self);
    EXPECT_EQ(Calls(), others) << what;
    double sum = 0.5;
    for (double id : others) sum += Distance(id, k.x, k.y);
    EXPECT_NEAR(kfl::real(Member(fold, "result")), sum, 1e-4) << what;
    EXPECT_EQ(kfl::real(Member(fold, "count")), double(others.size())) << what;
    EXPECT_EQ(s.Show(s.Builtin("variable_struct_names_count", {fold})), "2") << what << ": result and count only";

    // A filter that never accepts is asked about every instance inside and nothing else.
    Reset(false);
    Value none = Run(kfl_Script_scr_first_instance_radius,
                     {k.x, k.y, k.radius, dotObject, except, Fn(kfl_Script_t_circle_filter)}, self);
    EXPECT_EQ(kfl::real(none), -4) << what;
    EXPECT_EQ(Calls(), others) << what;
    // One that accepts at once: the first in iteration order, asked once, with its distance.
    Reset(true);
    Value first = Run(kfl_Script_scr_first_instance_radius,
                      {k.x, k.y, k.radius, dotObject, except, Fn(kfl_Script_t_circle_filter)}, self);
    EXPECT_EQ(kfl::real(first), others.empty() ? -4 : others[0]) << what;
    EXPECT_EQ(Calls().size(), others.empty() ? 0u : 1u) << what;
    if (!others.empty()) {
      EXPECT_NEAR(Reals(s.Global("t_dists"))[0], Distance(others[0], k.x, k.y), 1e-4) << what;
    }
  }
  // The with visits the newest first: the child's one is found although the centre one, visited
  // later, is nearer.
  ASSERT_EQ(withOrder, (std::vector<double>{dot[kE], dot[kC], dot[kD], dot[kB], dot[kA]}));
  Reset(true);
  EXPECT_EQ(kfl::real(Run(kfl_Script_scr_first_instance_radius,
                          {100.0, 100.0, 10.0, dotObject, Value(), Fn(kfl_Script_t_circle_filter)})),
            dot[kC]);
}

TEST_F(Circle, TheTargetIsWhatWithVisits) {
  Reset(false);
  Run(kfl_Script_scr_for_each_instance_radius,
      {100.0, 100.0, 10.0, dotChildObject, -4.0, Fn(kfl_Script_t_circle_visit)});
  EXPECT_EQ(Calls(), std::vector<double>{dot[kC]});
  Reset(false);
  Run(kfl_Script_scr_for_each_instance_radius, {100.0, 100.0, 10.0, dot[kD], Value(), Fn(kfl_Script_t_circle_visit)});
  EXPECT_EQ(Calls(), std::vector<double>{dot[kD]});
  EXPECT_EQ(Reals(Run(kfl_Script_scr_collision_circle, {100.0, 100.0, 10.0, dotChildObject})),
            std::vector<double>{dot[kC]});
}

}  // namespace scr_collision_circle_test
