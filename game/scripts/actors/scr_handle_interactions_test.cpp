// The player's interaction step in the level: the level's real player among candidates of every
// kind (static and movable prop actors, a bare one, a passive prop), the interact input set by
// hand between its frames, the game's sounds and its speech bubble.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/scripts/actors/ActorTestSupport.h"
#include "game/support/ScriptMethodTestSupport.h"
#include "library/ds/DS_Registry.h"

KFL_DECLARE(kfl_Script_scr_handle_interactions);

namespace scr_handle_interactions_test {

// The player's call of its interaction step, with the player as self.
KFL_FN(kfl_Script_t_hi_run) {
  kfl::Frame f(code, self, other, result);
  return f.ret(f.script(kfl_Script_scr_handle_interactions));
}

using containers_testing::S;
using kfl::Value;
namespace asset = kfl::asset;
using entity_room::kSand;
using entity_room::kStripHeight;

// The kinds of candidate: a static prop actor with a model and health, the shop's item (a movable
// one), a bare prop actor wearing the actors' mask, and a passive prop (no actor).
enum Kind { kStatic, kItem, kActor, kBush };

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
// The candidates the next sweep takes away.
std::vector<double>& Doomed() {
  static std::vector<double> doomed;
  return doomed;
}
// Shows nothing, and takes the doomed candidates away while the step goes on.
KFL_FN(kfl_Script_t_hi_sweep) {
  kfl::Frame f(code, self, other, result);
  for (double id : Doomed()) f.builtin("instance_destroy"_b, id);
  Doomed().clear();
  return f.ret(false);
}

// The level's player awake on the sand; the interact input set by hand between frames (the
// input's own step reads the keys, none down, on each frame).
class InteractionStep : public actor_testing::ActorsInLevel {
 protected:
  void SetUp() override {
    ActorsInLevel::SetUp();
    Asked() = 0;
    player = Make(asset::obj_player, 100, 100, kStripHeight[kSand]);
    s.Builtin("instance_destroy", {asset::obj_bedroll});
    s.Call(Get(player, "states"), "set_state", {S("default")});
    input = g.Global("input");
    Press(false, false);
    Set(player, "t_run", Fn("run"));
  }
  void TearDown() override {
    Press(false, false);
    ActorsInLevel::TearDown();
  }
  Value Fn(const char* name) {
    return script_method::Of(std::string("kfl_Script_t_hi_") + name);
  }
  // A candidate at (x, 100) with a handler of its own, after one frame of the level (in the
  // collision world from then on).
  double Candidate(double x, Value handler, Kind kind = kStatic) {
    const double z = kStripHeight[kSand];
    double id = 0;
    switch (kind) {
      case kStatic:
        id = Make(asset::obj_prop_actor_static, x, 100, z);
        Set(id, "zmodel", s.New("ZModelBufferSprite", {asset::spr_bush, 0.0}));
        Set(id, "hp", s.New("HealthConfig", {5.0, 5.0}));
        break;
      case kItem: {
        const Value settings = s.Builtin("json_parse", {S("{}")});
        s.SetMember(settings, "z", z);
        s.SetMember(settings, "item_id", s.Call(g.Global("item_manager"), "get_item", {S("dice")}));
        id = kfl::real(s.Builtin("instance_create_layer", {x, 100.0, S("instances"), double(asset::obj_item), settings}));
        made.push_back(id);
        break;
      }
      case kActor:
        id = Make(asset::obj_prop_actor, x, 100, z);
        Set(id, "mask_index", asset::spr_player);  // the actors' mask
        break;
      case kBush:
        id = Place(asset::obj_bush, x, 100, "instances_0");
        break;
    }
    Set(id, "interaction_handler", handler);
    EXPECT_TRUE(Steps());
    Asked() = 0;  // the player's own step of that frame asked too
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
  std::string Substate() { return Show(Of(player, "states", "substate_name")); }
  double Bubbles() { return Count(asset::obj_speech_bubble); }
  std::string Content(double owner) { return Show(Get(Num(owner, "speech_bubble"), "content")); }

  double player = 0;
  Value input;
};

TEST_F(InteractionStep, PromptsOverTheFirstThatShowsSomething) {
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
TEST_F(InteractionStep, EveryActorPropIsACandidate) {
  struct Case {
    Kind object;
    std::string bubble;
  };
  const Case cases[] = {{kStatic, "Buy [E]"}, {kItem, "Buy [E]"}, {kActor, "Buy [E]"}, {kBush, "none"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.object);
    const double id = Candidate(106, Handler("Buy"), c.object);
    Run();
    const bool shown = kfl::truthy(s.Builtin("variable_instance_exists", {id, S("speech_bubble")}));
    EXPECT_EQ(shown ? Content(id) : "none", c.bubble);
    s.Builtin("instance_destroy", {id});
    ASSERT_TRUE(Steps());
  }
}

// Four nearer candidates with nothing to show are not the four asked: the fifth still prompts.
TEST_F(InteractionStep, NothingToShowIsNotOneOfTheFour) {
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

// At most four entries are asked: those gone by their turn count among the four (one with nothing
// to show does not), and the entry after four gone ones is never asked.
TEST_F(InteractionStep, AtMostFourAreAsked) {
  struct Case {
    int gone;
    bool asked;
  };
  for (const Case& c : {Case{3, true}, Case{4, false}}) {
    SCOPED_TRACE(c.gone);
    const Value u;
    const double first = Candidate(101, Handler("No", {u, u, Fn("sweep")}));  // nearest: shows nothing
    std::vector<double> gone;
    for (int i = 0; i < c.gone; ++i) gone.push_back(Candidate(102 + i, Handler("Gone")));
    const double last = Candidate(102 + c.gone, Handler("Yes", {u, u, Fn("shown")}));
    Doomed() = gone;
    Run();
    EXPECT_TRUE(Doomed().empty()) << "the nearest was asked";
    for (double id : gone) EXPECT_FALSE(Exists(id));
    EXPECT_EQ(Asked(), c.asked ? 1 : 0);
    const bool prompted = kfl::truthy(s.Builtin("variable_instance_exists", {last, S("speech_bubble")}));
    EXPECT_EQ(prompted ? Content(last) : "none", c.asked ? "Yes [E]" : "none");
    EXPECT_EQ(Substate(), "movable");
    Doomed().clear();
    for (double id : {first, last}) s.Builtin("instance_destroy", {id});
    s.Builtin("instance_destroy", {kfl::ObjectRef(asset::obj_speech_bubble)});
    ASSERT_TRUE(Steps(2));
    Asked() = 0;
  }
}

TEST_F(InteractionStep, HoldsCountdownsAndSounds) {
  Run();  // nobody near
  EXPECT_EQ(Substate(), "movable");

  const Value u;
  const double pot = Candidate(110, Handler("Cook", {u, u, u, u, u, 5.0}));
  // the prompt the player's own step showed, grown in (one still growing is left as it is)
  s.Call(Get(Num(pot, "speech_bubble"), "scaler"), "set_appeared");
  Press(true, true);
  Run();
  EXPECT_EQ(Substate(), "interacting");
  EXPECT_EQ(Show(Of(player, "states", "state_name")), "default");
  EXPECT_EQ(Bubbles(), 1);
  EXPECT_EQ(Content(pot), "undefined");  // the prompt turned into a countdown
  Press(false, true);
  Run();
  EXPECT_EQ(Bubbles(), 1);  // still holding, the countdown kept
  Press(false, false);
  Run();  // let go: aborted, the bubble sent away
  EXPECT_EQ(Substate(), "movable");
  EXPECT_EQ(kfl::real(Get(kfl::real(Get(pot, "speech_bubble")), "time_to_live")), -1);
  s.Builtin("instance_destroy", {pot});
  ASSERT_TRUE(Steps(2));

  const double chest = Candidate(110, Handler("Take", {u, Fn("refused")}));
  Run();
  EXPECT_EQ(Content(chest), "Take [E]");
  Press(true, true);
  Run();  // refused: the refusal sound, the prompt stays
  EXPECT_EQ(Played(asset::snd_refuse), 1);
  EXPECT_EQ(Played(asset::snd_interact), 0);
  EXPECT_EQ(Content(chest), "Take [E]");
  EXPECT_GT(kfl::real(Get(kfl::real(Get(chest, "speech_bubble")), "time_to_live")), 0);
  s.Builtin("instance_destroy", {chest});

  Press(false, false);  // let go before the player's own step of the next frame
  const double door = Candidate(110, Handler("Open"));
  Run();
  Press(true, true);
  Run();  // used: the success sound, the bubble sent away
  EXPECT_EQ(Played(asset::snd_interact), 1);
  EXPECT_EQ(kfl::real(Get(kfl::real(Get(door, "speech_bubble")), "time_to_live")), -1);
  EXPECT_EQ(Substate(), "movable");
}

}  // namespace scr_handle_interactions_test
