// Interactions in the level on the fixed clock: presses with the cooldown and single use,
// holds counted in real frames through the handler's step, leaving the range, the texts, the
// shortest hold, and the null handler's refusal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/scripts/actors/ActorTestSupport.h"
#include "game/scripts/foundation/enums.h"
#include "game/support/ScriptMethodTestSupport.h"

// Drives interactions through their script methods and compares the result codes with counts of
// callback runs. The level tests build handlers through the fixture, feed input to Resolve and
// call Frames to let cooldowns and holds elapse. The script callbacks write to one shared record,
// which is cleared before each level test, so counts add up across the handlers within a test. The
// last test needs no level and checks the bound names and their order.
struct kfl_globals_InteractionHandler;
struct kfl_methods_InteractionHandler;
struct kfl_methods_Interaction;
struct kfl_methods_InteractionHold;

namespace InteractionHandler_test {

using containers_testing::S;
using kfl::Value;
namespace Result = kfl::enums::InteractionResult;

struct Calls {
  int success = 0, failure = 0, hold_start = 0;
  // The answer of the allowed callback, read anew on each call, so a test can flip it between two
  // resolves.
  bool allowed = true;
};
// Shared through a function because the script callbacks are free functions and cannot reach the
// fixture.
Calls& Seen() {
  static Calls c;
  return c;
}
KFL_FN(kfl_Script_t_ih_success) {
  kfl::Frame f(code, self, other, result);
  ++Seen().success;
  return f.ret();
}
KFL_FN(kfl_Script_t_ih_failure) {
  kfl::Frame f(code, self, other, result);
  ++Seen().failure;
  return f.ret();
}
KFL_FN(kfl_Script_t_ih_hold_start) {
  kfl::Frame f(code, self, other, result);
  ++Seen().hold_start;
  return f.ret();
}
KFL_FN(kfl_Script_t_ih_allowed) {
  kfl::Frame f(code, self, other, result);
  return f.ret(Seen().allowed);
}

class InteractionsInLevel : public actor_testing::ActorsInLevel {
 protected:
  void SetUp() override {
    ActorsInLevel::SetUp();
    // The record outlives a test, so counts from the previous one must be cleared here.
    Seen() = Calls{};
  }
  Value Handler(std::vector<Value> args = {}) { return Made("InteractionHandler", std::move(args)); }
  Value Fn(const char* name) {
    // The short name is the tail of a callback defined above: "success" finds
    // kfl_Script_t_ih_success.
    return script_method::Of(std::string("kfl_Script_t_ih_") + name);
  }
  // resolve_interaction(-4, distance, pressed, held) as a number.
  int Resolve(const Value& h, double distance, bool pressed, bool held) {
    return static_cast<int>(s.Real(h, "resolve_interaction", {-4.0, distance, pressed, held}));
  }
  // Frames of the level, the handler stepped after each as its owner's Step would.
  void Frames(const Value& h, int n) {
    for (int i = 0; i < n; ++i) {
      // A failed assertion leaves only this helper; the calling test goes on.
      ASSERT_TRUE(Steps(1));
      s.Call(h, "step");
    }
  }
  // Returns the length as text, so tests compare it with "1" and not 1.
  std::string Count(const Value& h) { return s.Show(s.Builtin("array_length", {s.Member(h, "interactions")})); }
};

TEST_F(InteractionsInLevel, PressesCooldownAndSingleUse) {
  Value h = Handler();
  const Value u;
  s.Call(h, "add_interaction", {S("open"), false, S("Open"), Fn("success")});
  EXPECT_EQ(Resolve(h, 10, false, false), Result::AVAILABLE);
  EXPECT_EQ(Resolve(h, 10, true, false), Result::SUCCEEDED);
  EXPECT_EQ(Seen().success, 1);
  EXPECT_EQ(Resolve(h, 10, true, false), Result::AVAILABLE);  // inside the 0.1 s cooldown: as if not pressed
  EXPECT_EQ(Seen().success, 1);
  EXPECT_EQ(Resolve(h, 33, true, false), Result::HIDDEN);  // beyond the range of 32
  // Six frames of 1/60 s make up the 0.1 s cooldown.
  Frames(h, 6);
  // Exactly 32 still counts as in range.
  EXPECT_EQ(Resolve(h, 32, true, false), Result::SUCCEEDED);
  EXPECT_EQ(Count(h), "1");  // not single use: kept

  Value once = Handler();
  Seen().allowed = false;
  // The undefined in the display position falls back to the default, which shows the interaction.
  s.Call(once, "add_interaction", {S("once"), true, S("Take"), Fn("success"), Fn("allowed"), u, Fn("failure")});
  s.Call(once, "add_interaction", {S("next"), false, S("Next")});
  EXPECT_EQ(Resolve(once, 0, false, false), Result::CRITERIA_UNMET);
  // The failure starts a cooldown as well, so the frames below are needed before the next press
  // can count.
  EXPECT_EQ(Resolve(once, 0, true, false), Result::FAILED);
  EXPECT_EQ(Seen().failure, 1);
  EXPECT_EQ(Count(once), "2");  // a failure keeps it
  Seen().allowed = true;
  Frames(once, 6);
  EXPECT_EQ(Resolve(once, 0, true, false), Result::SUCCEEDED);
  EXPECT_EQ(Count(once), "1");  // removed after its success; the next is active
  EXPECT_EQ(s.Show(s.Call(once, "get_interaction_text")), "Next");
  EXPECT_EQ(s.Show(s.Call(once, "get_debug_text")),
            "\nInteraction name: next\nInteraction single use: FALSE\nNum interactions: 1");

  Value empty = Handler();
  EXPECT_EQ(Resolve(empty, 0, true, false), Result::HIDDEN);
  EXPECT_EQ(s.Show(s.Call(empty, "get_interaction_text")), "undefined");
  // Resolving without an active interaction leaves no cooldown running, even though the button was
  // pressed.
  EXPECT_EQ(s.Show(s.Call(s.Member(empty, "interact_timer"), "is_running")), "false");
}

TEST_F(InteractionsInLevel, HoldsCompleteAbortAndNeverStartOutOfRange) {
  const Value u;
  // Each call gives a new handler with one 5 s hold; the range is the only thing that varies.
  auto hold = [&](double range) {
    Value h = Handler({range});
    s.Call(h, "add_interaction",
           {S("dig"), false, S("Dig"), Fn("success"), u, u, Fn("failure"), Fn("hold_start"), 5.0});
    return h;
  };
  Value h = hold(32);
  EXPECT_EQ(Resolve(h, 10, true, false), Result::HOLDING);
  EXPECT_EQ(Seen().hold_start, 1);
  int frames = 0;
  int64_t r = Result::HOLDING;
  // The cap of 400 ends the loop if the hold never finishes; the frame count below then fails the
  // test.
  while (r == Result::HOLDING && frames < 400) {
    Frames(h, 1);
    ++frames;
    r = Resolve(h, 10, false, true);
  }
  EXPECT_EQ(r, Result::SUCCEEDED);
  // Frame 299 stands at 99.67 percent, under the 99.8 threshold, so the count is exact.
  EXPECT_EQ(frames, 300);  // 5 s of 60 frames
  EXPECT_EQ(Seen().success, 1);

  Value released = hold(32);
  EXPECT_EQ(Resolve(released, 10, true, false), Result::HOLDING);
  // 120 of 300 frames is 40 percent, so the release below comes far too early to complete.
  Frames(released, 120);
  EXPECT_EQ(Resolve(released, 10, false, true), Result::HOLDING);
  EXPECT_EQ(Resolve(released, 10, false, false), Result::ABORTED);  // let go at 2 s
  EXPECT_EQ(Seen().failure, 1);

  Value left = hold(32);
  EXPECT_EQ(Resolve(left, 10, true, false), Result::HOLDING);
  Frames(left, 10);
  // The button is still held here, so the distance alone causes the abort.
  EXPECT_EQ(Resolve(left, 40, false, true), Result::ABORTED);  // walked out of range
  // The count includes the abort of the released hold above.
  EXPECT_EQ(Seen().failure, 2);

  Value far = hold(22);  // pressed 40 units away: no hold starts
  // The three holds above each counted a start, so the counter is cleared first.
  Seen().hold_start = 0;
  EXPECT_EQ(Resolve(far, 40, true, false), Result::HIDDEN);
  // A button kept down from outside the range must not start the hold either.
  EXPECT_EQ(Resolve(far, 40, false, true), Result::HIDDEN);
  EXPECT_EQ(Seen().hold_start, 0);
}

TEST_F(InteractionsInLevel, TextsShortestHoldAndTheNullHandler) {
  Value h = Handler();
  // A hold time of 0.001 is above 0, so it makes a hold, which the constructor then lengthens to
  // one frame.
  s.Call(h, "add_interaction", {S("quick"), false, S(""), Value(), Value(), Value(), Value(), Value(), 0.001});
  Value quick = s.Member(h, "active_interaction");
  EXPECT_EQ(s.Show(s.Builtin("instanceof", {quick})), "InteractionHold");
  EXPECT_NEAR(s.Real(quick, "get_time_remaining"), 0.01666666666, 1e-12);
  // An empty text stays an empty string and does not turn into undefined.
  EXPECT_EQ(s.Show(s.Call(h, "get_interaction_text")), "");

  Value number = s.New("Interaction", {S("n"), false, 5.0});
  EXPECT_EQ(s.Show(s.Member(number, "text")), "undefined");
  // Called with the instance alone: not pressed and in range by default, so the result is
  // AVAILABLE, code 0.
  EXPECT_EQ(s.Show(s.Call(number, "resolve_interaction", {-4.0})), "0");  // default criteria: shown, allowed
  Value plain = s.New("InteractionHold", {S("h"), 1.0});
  // Built directly without a text, a hold defaults to an empty string.
  EXPECT_EQ(s.Show(s.Member(plain, "text")), "");
  Value none = Handler();
  // A negative hold time makes a plain press, as 0 does.
  s.Call(none, "add_interaction", {S("p"), false, S("P"), Value(), Value(), Value(), Value(), Value(), -1.0});
  EXPECT_EQ(s.Show(s.Builtin("instanceof", {s.Member(none, "active_interaction")})), "Interaction");

  Value null_handler = s.New("InteractionHandlerDefault");
  EXPECT_EQ(s.Error(null_handler, "add_interaction", {S("x")}),
            "ERROR InteractionHandlerDefault.add_interaction: Default interaction handler cannot have any interactions");
  // Code 6 is HIDDEN, given without any arguments.
  EXPECT_EQ(s.Show(s.Call(null_handler, "resolve_interaction")), "6");
}

TEST(InteractionHandlerFile, BindsItsConstructorsAndMethodsInOrder) {
  EXPECT_EQ(actor_testing::GlobalNames(kfl::global_list<kfl_globals_InteractionHandler>),
            (std::vector<std::string>{"InteractionHandlerDefault", "InteractionHandler", "Interaction", "InteractionHold"}));
  // The lists follow the order of definition, so moving or adding a method means changing the
  // expected string.
  EXPECT_EQ(actor_testing::MethodNames(kfl::method_list<kfl_methods_InteractionHandler>),
            "step resolve_interaction add_interaction get_interaction_text get_interaction_time_remaining "
            "_update_active_interaction _validate_active_interaction_available get_debug_text");
  // The default criteria function is defined among the methods but is not expected in this list.
  EXPECT_EQ(actor_testing::MethodNames(kfl::method_list<kfl_methods_Interaction>),
            "step resolve_interaction get_debug_text get_time_remaining get_text set_text");
  EXPECT_EQ(actor_testing::MethodNames(kfl::method_list<kfl_methods_InteractionHold>),
            "step resolve_interaction _abort_interaction _complete_interaction _start_interaction get_time_remaining "
            "get_debug_text");
}

}  // namespace InteractionHandler_test
