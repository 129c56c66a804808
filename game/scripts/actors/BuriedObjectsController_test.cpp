// The buried-objects register in the level over the marks a player digs up (their own places in
// the level's register aside): the allowance, registration past it and
// twice over, removal one occurrence at a time, clearing, the refused id and the debug text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/scripts/actors/ActorTestSupport.h"

struct kfl_methods_BuriedObjectsController;

namespace BuriedObjectsController_test {

using kfl::Value;

class RegisterInLevel : public actor_testing::ActorsInLevel {
 protected:
  // An X on the sand, as the level lays one over a buried thing.
  double Mark(double i) { return Place(kfl::asset::obj_x, 40 + 8 * i, 40, "instances", R"({"z": 4})"); }
  std::string Full(const Value& r) { return Show(s.Call(r, "is_full")); }
  double Size(const Value& r) { return kfl::real(s.Call(s.Member(r, "buried_objects_list"), "size")); }
  std::string Text(const Value& r) { return Show(s.Call(r, "get_debug_text")); }
};

TEST_F(RegisterInLevel, FullFromTheAllowanceOn) {
  // allowance arguments, ids listed, is_full
  struct Case {
    std::vector<Value> args;
    int listed;
    const char* full;
  };
  const Case cases[] = {{{}, 0, "false"},  {{}, 7, "false"}, {{}, 8, "true"},  {{}, 9, "true"},
                        {{2.0}, 1, "false"}, {{2.0}, 2, "true"}, {{kfl::undefined(), 30.0}, 8, "true"},
                        {{25.0}, 21, "true"}};  // the allowance is held at its maximum, 20
  std::vector<double> marks;
  for (int i = 0; i < 21; ++i) marks.push_back(Mark(i));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.listed);
    Value r = Made("BuriedObjectsController", c.args);
    for (int i = 0; i < c.listed; ++i) EXPECT_EQ(Show(s.Call(r, "add", {marks[size_t(i)]})), "undefined");
    EXPECT_EQ(Size(r), c.listed);
    EXPECT_EQ(Full(r), c.full);
  }
}

TEST_F(RegisterInLevel, AddRemoveClearAndTheText) {
  Value r = Made("BuriedObjectsController");
  EXPECT_EQ(Text(r), "\nNum buried: 0 / 8");
  const double a = Mark(0), b = Mark(1), unlisted = Mark(2);
  s.Call(r, "add", {a});
  s.Call(r, "add", {b});
  s.Call(r, "add", {a});  // twice over
  EXPECT_EQ(Text(r), "\nNum buried: 3 / 8");
  struct Removal {
    double id;
    const char* answer;
    double size;
  };
  const Removal removals[] = {{unlisted, "false", 3}, {a, "true", 2}, {a, "true", 1}, {a, "false", 1}, {b, "true", 0}};
  for (const Removal& m : removals) {
    EXPECT_EQ(Show(s.Call(r, "remove", {m.id})), m.answer) << m.id;
    EXPECT_EQ(Size(r), m.size) << m.id;
  }
  // a destroyed instance stays listed until it removes itself
  const double dead = Mark(3);
  s.Call(r, "add", {dead});
  s.Builtin("instance_destroy", {dead});
  EXPECT_EQ(Size(r), 1);
  for (int i = 0; i < 8; ++i) s.Call(r, "add", {a});
  EXPECT_EQ(Full(r), "true");
  EXPECT_EQ(Show(s.Call(r, "clear")), "undefined");
  EXPECT_EQ(Size(r), 0);
  EXPECT_EQ(Full(r), "false");
  EXPECT_EQ(Text(r), "\nNum buried: 0 / 8");  // the allowance stays
}

TEST_F(RegisterInLevel, ANonexistentInstanceIsRefused) {
  Value r = Made("BuriedObjectsController");
  const double gone = Mark(0);
  s.Builtin("instance_destroy", {gone});
  struct Case {
    std::vector<Value> args;
    std::string thrown;
  };
  const std::string prefix = "ERROR BuriedObjectsController.add: Given object does not exist: ";
  const Case cases[] = {{{}, prefix + "-4"}, {{-4.0}, prefix + "-4"}, {{kfl::undefined()}, prefix + "-4"},
                        {{gone}, prefix + std::to_string(static_cast<int>(gone))}};
  for (const Case& c : cases) EXPECT_EQ(s.Error(r, "add", c.args), c.thrown);
  EXPECT_EQ(Size(r), 0);
}

TEST(BuriedObjectsControllerFile, BindsItsMethodsInOrder) {
  EXPECT_EQ(actor_testing::MethodNames(kfl::method_list<kfl_methods_BuriedObjectsController>),
            "is_full clear add remove get_debug_text");
}

}  // namespace BuriedObjectsController_test
