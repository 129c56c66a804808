// Speech bubbles, the game's own bubble object, in the level over the marks whose prompts they
// show: one bubble per owner, the
// refresh of a bubble that has appeared (squished only for new content, its countdown started
// again, its content measured anew), the defaults, the disappearance and what the scripts answer
// for owners without a bubble.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/scripts/actors/ActorTestSupport.h"

struct kfl_globals_scr_create_speech_bubble;

namespace scr_create_speech_bubble_test {

using containers_testing::S;
using kfl::Value;
constexpr int kBubble = kfl::asset::obj_speech_bubble;

class BubblesInLevel : public actor_testing::ActorsInLevel {
 protected:
  // An owner: an X at (x, y), its height given (the X lies a hair above it).
  double Owner(double x, double y, double z = 4) {
    return Place(kfl::asset::obj_x, x, y, "instances", ("{\"z\": " + std::to_string(z) + "}").c_str());
  }
  double Create(std::vector<Value> args) { return kfl::real(Script("scr_create_speech_bubble", std::move(args))); }
  double Count() { return kfl::real(s.Builtin("instance_number", {double(kBubble)})); }
  bool Exists(double owner) { return kfl::truthy(Script("scr_speech_bubble_exists", {owner})); }
  std::string Destroy(std::vector<Value> args) { return Show(Script("scr_destroy_owner_speech_bubble", std::move(args))); }
  // Grown in at once, the scaler at rest.
  void Appear(double bubble) { s.Call(Get(bubble, "scaler"), "set_appeared"); }
  bool Squished(double bubble) { return Num(Get(bubble, "scaler"), "xscalespd") == -0.25; }
  // The seconds left of the countdown, which every set of the time to live starts again.
  double Countdown(double bubble) { return kfl::real(s.Builtin("time_source_get_time_remaining", {Get(bubble, "ts_disappear")})); }
  // Whether the bubble's size is that of its content now (with its margin of 8).
  bool Measured(double bubble) {
    const Value content = Get(bubble, "content");
    const double width = kfl::is_undefined(content) ? 16 : kfl::real(s.Builtin("string_width", {content}));
    return N(bubble, "content_w") == width + 8;
  }
  double N(double id, const char* name) { return kfl::real(Get(id, name)); }
};

TEST_F(BubblesInLevel, OneBubblePerOwnerWithTheDefaults) {
  const double owner = Owner(50, 60, 10);
  const double bubble = Create({S("hi"), owner});
  EXPECT_EQ(Create({S("other"), owner, 5.0, 255.0}), bubble);  // still appearing: nothing changes
  EXPECT_EQ(Count(), 1);
  EXPECT_EQ(N(owner, "speech_bubble"), bubble);
  struct Member {
    const char* name;
    double value;
  };
  const Member defaults[] = {{"content_colour", 14807285}, {"bg_colour", 1381653}, {"time_to_live", 1},
                             {"z", N(owner, "z") + 32},
                             {"relative_x", 0}, {"relative_y", 1.01}, {"relative_z", 32}, {"x", 50}, {"y", 61.01}};
  for (const Member& m : defaults) EXPECT_NEAR(N(bubble, m.name), m.value, 1e-5) << m.name;  // positions are single
  EXPECT_EQ(Countdown(bubble), 1);
  EXPECT_EQ(Show(Get(bubble, "content")), "hi");
  EXPECT_TRUE(Measured(bubble));
  EXPECT_EQ(N(bubble, "owner"), owner);
  EXPECT_TRUE(Exists(owner));

  // a time to live is raised to whole seconds by the bubble
  const double other = Owner(20, 20);
  EXPECT_EQ(N(Create({S("x"), other, 1.5}), "time_to_live"), 2);
}

TEST_F(BubblesInLevel, ARefreshSquishesOnlyForNewContent) {
  const double owner = Owner(40, 40);
  const double bubble = Create({S("hi"), owner});
  Appear(bubble);
  struct Refresh {
    Value content;
    double ttl, colour, bg;
    bool squished;
  };
  const Refresh refreshes[] = {
      {S("hi"), 3, 1, 2, false},       // the same content: new colours and countdown, no squish
      {S("bye"), 4, 3, 4, true},       // new content
      {S("bye"), 1, 5, 6, false},
      {kfl::undefined(), 1, 7, 8, true},  // a countdown
  };
  for (const Refresh& r : refreshes) {
    SCOPED_TRACE(Show(r.content));
    ASSERT_TRUE(Steps());
    ASSERT_LT(Countdown(bubble), N(bubble, "time_to_live"));  // the countdown runs
    Appear(bubble);
    EXPECT_EQ(Create({r.content, owner, r.ttl, r.colour, r.bg}), bubble);
    EXPECT_EQ(Squished(bubble), r.squished);
    EXPECT_EQ(Show(Get(bubble, "content")), Show(r.content));
    EXPECT_TRUE(Measured(bubble));  // measured after the change
    EXPECT_EQ(N(bubble, "content_colour"), r.colour);
    EXPECT_EQ(N(bubble, "bg_colour"), r.bg);
    EXPECT_EQ(N(bubble, "time_to_live"), r.ttl);
    EXPECT_EQ(Countdown(bubble), r.ttl);  // started again
  }
  EXPECT_EQ(Count(), 1);
}

TEST_F(BubblesInLevel, DestroyExistsAndANewBubbleAfterwards) {
  const double owner = Owner(40, 40);
  const double bare = Owner(50, 40);
  const double gone = Owner(60, 40);
  const double stays = Owner(70, 40);
  Create({S("stay"), stays, 100.0});  // kept past the test's frames
  Create({S("bye"), gone, 100.0});    // sent away by its owner's clean-up
  s.Builtin("instance_destroy", {gone});
  struct Case {
    const char* what;
    std::vector<Value> args;
  };
  const Case none[] = {{"an owner that never had one", {bare}}, {"a destroyed owner", {gone}},
                       {"no instance", {-4.0}}, {"no argument", {}}};
  for (const Case& c : none) EXPECT_EQ(Destroy(c.args), "false") << c.what;
  EXPECT_FALSE(Exists(bare));

  const double bubble = Create({S("hi"), owner});
  ASSERT_TRUE(Steps());
  EXPECT_EQ(Destroy({owner}), "true");
  EXPECT_EQ(N(bubble, "time_to_live"), -1);
  for (int frame = 0; frame < 600 && kfl::truthy(s.Builtin("instance_exists", {bubble})); ++frame)
    ASSERT_TRUE(Steps());  // the bubble shrinks away, goes and clears its owner's member
  ASSERT_FALSE(kfl::truthy(s.Builtin("instance_exists", {bubble})));
  EXPECT_EQ(Count(), 1);  // only the staying owner's
  EXPECT_EQ(N(owner, "speech_bubble"), -4);
  EXPECT_FALSE(Exists(owner));
  EXPECT_EQ(Destroy({owner}), "false");
  const double next = Create({S("again"), owner});
  EXPECT_NE(next, bubble);
  EXPECT_TRUE(Exists(owner));
}

TEST(SpeechBubbleFile, BindsItsScriptsInOrder) {
  EXPECT_EQ(actor_testing::GlobalNames(kfl::global_list<kfl_globals_scr_create_speech_bubble>),
            (std::vector<std::string>{"scr_create_speech_bubble", "scr_destroy_owner_speech_bubble",
                                               "scr_create_speech_bubble_countdown",
                                               "scr_speech_bubble_exists"}));
}

}  // namespace scr_create_speech_bubble_test
