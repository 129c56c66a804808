// Actor sound groups under the script harness: the texts of a new and a filled manager, the
// answers for unknown and empty groups, the front insertion that fixes which sound a seeded pick
// gives, and the replacement of a group.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/scripts/containers/ContainerTestSupport.h"

namespace ActorSoundManager_test {

using containers_testing::S;
using kfl::Value;

class ActorSounds : public containers_testing::Containers {
 protected:
  void SetUp() override {
    h.AddGlobalScriptEntry("kfl_GlobalScript_ActorSoundManager");
    Containers::SetUp();
  }
  std::string Text(const Value& object, const char* method, std::vector<Value> args = {}) {
    return Show(Call(object, method, std::move(args)));
  }
  // The sounds of a group, front first.
  std::string Group(const Value& manager, const Value& action) {
    return Show(Member(Builtin("struct_get", {Member(manager, "sounds"), action}), "array"));
  }
};

TEST_F(ActorSounds, UnknownEmptyAndFilledGroups) {
  Value m = New("ActorSoundManager");
  EXPECT_EQ(Text(m, "get_debug_text"), "\nNum sound actions: 0Num sounds: 0");
  EXPECT_EQ(Text(m, "get_sound", {1.0}), "-4");
  EXPECT_EQ(Text(m, "add_sounds", {3.0}), "undefined");
  EXPECT_EQ(Text(m, "get_sound", {3.0}), "undefined");
  EXPECT_EQ(Text(m, "get_debug_text"), "\nNum sound actions: 1Num sounds: 0");

  Call(m, "add_sounds", {1.0, 12.0, 2.0, 0.0});
  EXPECT_EQ(Group(m, 1.0), "[0,2,12]");  // each pushed to the front
  Call(m, "add_sounds", {S("1"), 2.0});  // the key's text names the same group; a copy doubles its chance
  EXPECT_EQ(Group(m, 1.0), "[2,0,2,12]");
  Call(m, "add_sounds", {3.0});  // an existing group stays
  EXPECT_EQ(Text(m, "get_debug_text"), "\nNum sound actions: 2Num sounds: 4");

  EXPECT_EQ(Text(m, "set_sounds", {1.0, 9.0}), "undefined");
  EXPECT_EQ(Group(m, 1.0), "[9]");
  Call(m, "set_sounds", {4.0, 5.0, 6.0});  // a new group, as add_sounds makes it
  EXPECT_EQ(Group(m, 4.0), "[6,5]");
  Call(m, "set_sounds", {4.0});
  EXPECT_EQ(Text(m, "get_sound", {4.0}), "undefined");
  EXPECT_EQ(Text(m, "get_debug_text"), "\nNum sound actions: 3Num sounds: 1");

  Value other = New("ActorSoundManager");  // each manager has its own groups
  EXPECT_EQ(Text(other, "get_sound", {1.0}), "-4");
}

TEST_F(ActorSounds, ASeededPickFollowsTheFrontInsertion) {
  Value m = New("ActorSoundManager");
  Call(m, "add_sounds", {1.0, 12.0, 2.0, 0.0});
  const double order[] = {0, 2, 12};
  bool seen[3] = {};
  for (double seed = 1; seed <= 40; ++seed) {
    Builtin("random_set_seed", {seed});
    const int index = static_cast<int>(kfl::real(Builtin("irandom", {2.0})));
    Builtin("random_set_seed", {seed});
    EXPECT_EQ(kfl::real(Call(m, "get_sound", {1.0})), order[index]) << seed;
    seen[index] = true;
  }
  EXPECT_TRUE(seen[0] && seen[1] && seen[2]);
}

}  // namespace ActorSoundManager_test
