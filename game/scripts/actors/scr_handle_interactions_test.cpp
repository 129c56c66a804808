// The player's interaction step in a running game: the game's static actors as candidates around
// a probe player whose states record the substate, an input struct set by hand, the game's
// sounds and its speech bubble.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/scripts/actors/ActorHarness.h"
#include "library/DS_Registry.h"

KFL_DECLARE(kfl_Script_scr_handle_interactions);

namespace scr_handle_interactions_test {

// The player's call of its interaction step, with the player as self.
KFL_FN(kfl_Script_t_hi_run) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f.script(kfl_Script_scr_handle_interactions));
}

using actor_testing::Actors;
using actor_testing::kActor;
using actor_testing::kBubble;
using actor_testing::kMovable;
using actor_testing::kProbe;
using actor_testing::kStatic;
using containers_testing::S;
using kfl::Value;

// The player's states: records the substate, answers whether it changed.
KFL_FN(kfl_Script_t_hi_set_state_ext) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  f["state"_v] = a[0];
  if (kfl::eq(a[1], f["substate"_v])) return f.ret(false);
  f["substate"_v] = a[1];
  return f.ret(true);
}
// The interact action's name.
KFL_FN(kfl_Script_t_hi_input_name) {
  kfl::Frame f(code, self, other, result);
  kfl::Args a(argc, argv);
  return f.ret(kfl::eq(a[0], 1.0) ? "E"_s : "?"_s);
}
int& Asked() {
  static int asked = 0;
  return asked;
}
KFL_FN(kfl_Script_t_hi_shown) {
  kfl::Frame f(code, self, other, result);
  ++Asked();
  return f.ret(true);
}
KFL_FN(kfl_Script_t_hi_refused) {
  kfl::Frame f(code, self, other, result);
  return f.ret(false);
}

class Step : public Actors {
 protected:
  void SetUp() override {
    Actors::SetUp();
    Asked() = 0;
    player = Make(kProbe, 100, 100);
    Value states = s.Builtin("json_parse", {S("{\"state\": \"default\", \"substate\": \"movable\"}")});
    s.SetMember(states, "set_state_ext", Fn("set_state_ext"));
    Set(player, "states", states);
    input = s.Builtin("json_parse", {S("{\"interact\": false, \"interact_held\": false}")});
    s.SetMember(input, "get_action_input_name", Fn("input_name"));
    s.SetGlobal("input", input);
    Set(player, "t_run", Fn("run"));
  }
  Value Fn(const char* name) {
    Value v;
    for (kfl::Code* c = kfl::Code_First(); c; c = c->next)
      if (std::string("kfl_Script_t_hi_") + name == c->name()) MakeMethodValue(v.raw(), c->script, nullptr);
    return v;
  }
  // A candidate at (x, 100) with a handler of its own.
  double Candidate(double x, Value handler, actor_testing::Object object = kStatic) {
    const double id = Make(object, x, 100);
    Set(id, "z", Value(0.0));
    Set(id, "interaction_handler", handler);
    EXPECT_TRUE(game.Step());  // in the collision world from the next frame
    return id;
  }
  Value Handler(const char* text, std::vector<Value> more = {}, double range = 64) {
    Value h = Made("InteractionHandler", {range});
    more.insert(more.begin(), {S("use"), false, text ? S(text) : Value()});
    s.Call(h, "add_interaction", more);
    return h;
  }
  void Press(bool pressed, bool held) {
    s.SetMember(input, "interact", Value(pressed));
    s.SetMember(input, "interact_held", Value(held));
  }
  int Lists() {
    int32_t n = 0;
    int live = 0;
    void* const* slots = DsList_GetPool(&n);
    for (int32_t i = 0; i < n; ++i) live += slots[i] != nullptr;
    return live;
  }
  // One step of the player's interactions, checking that no list is left behind.
  void Run() {
    const int before = Lists();
    EXPECT_EQ(s.Error(s.Builtin("@@GetInstance@@", {player}), "t_run"), "(no error)");
    EXPECT_EQ(Lists(), before);
  }
  std::string Substate() { return Show(s.Member(Get(player, "states"), "substate")); }
  double Bubbles() { return kfl::real(s.Builtin("instance_number", {double(kBubble)})); }
  std::string Content(double owner) { return Show(Get(kfl::real(Get(owner, "speech_bubble")), "content")); }
  bool Playing(int sound) { return kfl::truthy(s.Builtin("audio_is_playing", {kfl::SoundRef(sound)})); }

  double player = 0;
  Value input;
};

TEST_F(Step, PromptsOverTheFirstThatShowsSomething) {
  const Value u;
  Candidate(104, Handler("Open", {u, u, Fn("refused")}));  // nearest: shows nothing
  const double second = Candidate(110, Handler("Open"));
  Run();
  EXPECT_EQ(Bubbles(), 1);
  EXPECT_EQ(Content(second), "Open [E]");
  EXPECT_EQ(Substate(), "movable");

  s.Builtin("instance_destroy", {second});
  Value quiet = Handler("");
  const double bare = Candidate(112, quiet);  // an empty text
  Run();
  EXPECT_EQ(Content(bare), "[E]");
  s.Call(s.Member(quiet, "active_interaction"), "set_text", {u});  // no text: no prompt
  s.Builtin("instance_destroy", {kfl::real(Get(bare, "speech_bubble"))});
  const double before = Bubbles();
  Run();
  EXPECT_EQ(Bubbles(), before);
  EXPECT_EQ(Substate(), "movable");
}

// Every actor prop is a candidate, a movable one (a shop's item) as much as a static one; an
// instance of another class is not, whatever it carries.
TEST_F(Step, EveryActorPropIsACandidate) {
  struct Case {
    actor_testing::Object object;
    std::string bubble;
  };
  const Case cases[] = {{kStatic, "Buy [E]"}, {kMovable, "Buy [E]"}, {kActor, "Buy [E]"}, {kProbe, "none"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.object);
    const double id = Candidate(106, Handler("Buy"), c.object);
    Run();
    const bool shown = kfl::truthy(s.Builtin("variable_instance_exists", {id, S("speech_bubble")}));
    EXPECT_EQ(shown ? Content(id) : "none", c.bubble);
    s.Builtin("instance_destroy", {id});
    ASSERT_TRUE(game.Step());
  }
}

// Four nearer candidates with nothing to show are not the four asked: the fifth still prompts.
TEST_F(Step, NothingToShowIsNotOneOfTheFour) {
  const Value u;
  for (double x : {101.0, 102.0, 103.0, 104.0})
    Candidate(x, Handler("No", {u, u, Fn("refused")}));
  const double fifth = Candidate(105, Handler("Yes", {u, u, Fn("shown")}));
  Run();
  EXPECT_EQ(Asked(), 1);
  EXPECT_EQ(Bubbles(), 1);
  EXPECT_EQ(Content(fifth), "Yes [E]");
  EXPECT_EQ(Substate(), "movable");
}

TEST_F(Step, HoldsCountdownsAndSounds) {
  Run();  // nobody near
  EXPECT_EQ(Substate(), "movable");

  const Value u;
  const double pot = Candidate(110, Handler("Cook", {u, u, u, u, u, 5.0}));
  Press(true, true);
  Run();
  EXPECT_EQ(Substate(), "interacting");
  EXPECT_EQ(Show(s.Member(Get(player, "states"), "state")), "default");
  EXPECT_EQ(Bubbles(), 1);
  EXPECT_EQ(Content(pot), "undefined");  // a countdown
  Press(false, true);
  Run();
  EXPECT_EQ(Bubbles(), 1);  // still holding, the countdown kept
  Press(false, false);
  Run();  // let go: aborted, the bubble sent away
  EXPECT_EQ(Substate(), "movable");
  EXPECT_EQ(kfl::real(Get(kfl::real(Get(pot, "speech_bubble")), "time_to_live")), -1);
  s.Builtin("instance_destroy", {pot});
  ASSERT_TRUE(game.Step(2));

  const double chest = Candidate(110, Handler("Take", {u, Fn("refused")}));
  Run();
  EXPECT_EQ(Content(chest), "Take [E]");
  Press(true, true);
  Run();  // refused: the refusal sound, the prompt stays
  EXPECT_TRUE(Playing(kfl::asset::snd_refuse));
  EXPECT_FALSE(Playing(kfl::asset::snd_interact));
  EXPECT_EQ(Content(chest), "Take [E]");
  EXPECT_GT(kfl::real(Get(kfl::real(Get(chest, "speech_bubble")), "time_to_live")), 0);
  s.Builtin("instance_destroy", {chest});

  const double door = Candidate(110, Handler("Open"));
  Press(false, false);
  Run();
  Press(true, true);
  Run();  // used: the success sound, the bubble sent away
  EXPECT_TRUE(Playing(kfl::asset::snd_interact));
  EXPECT_EQ(kfl::real(Get(kfl::real(Get(door, "speech_bubble")), "time_to_live")), -1);
  EXPECT_EQ(Substate(), "movable");
}

}  // namespace scr_handle_interactions_test
