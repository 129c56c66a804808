// The scaler and its flipper in the running game on the fixed clock: the springs' frame tables
// after each effect, the state rules and their refusals, the appear and disappear curves frame
// by frame, a played curve, the flip never thinner than 0.3 of the base, and the debug text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "game/scripts/time/GameStructsTestSupport.h"

namespace Scaler_test {

using kfl::Value;
using time_testing::GameStructs;

class Scaler : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(run.game.Loaded()); }
  // n steps of the scaler, each after a frame of the game: xscale and yscale after each.
  std::vector<std::pair<double, double>> Steps(const Value& scaler, int n) {
    std::vector<std::pair<double, double>> out;
    for (int i = 0; i < n; ++i) {
      EXPECT_TRUE(run.game.Step());
      s.Call(scaler, "step");
      out.emplace_back(Real(scaler, "xscale"), Real(scaler, "yscale"));
    }
    return out;
  }
  // A new struct, kept in a global array: frames run the collector, which sees no test values.
  Value New(const char* constructor, std::vector<Value> args = {}) {
    Value made = s.New(constructor, std::move(args));
    if (kfl::is_undefined(kept)) {
      kept = s.Builtin("array_create", {0.0});
      s.SetGlobal("t_kept", kept);
    }
    s.Builtin("array_push", {kept, made});
    return made;
  }
  double Real(const Value& object, const char* member) { return kfl::real(s.Member(object, member)); }
  std::string State(const Value& scaler) { return s.Show(s.Member(scaler, "state")); }
  // The log lines of one call.
  std::string Logged(const Value& object, const char* method, std::vector<Value> args = {}, Value* answer = nullptr) {
    testing::internal::CaptureStdout();
    Value r = s.Call(object, method, std::move(args));
    if (answer) *answer = r;
    return testing::internal::GetCapturedStdout();
  }

  time_testing::StructGame run{KF_GAME_DATA, {"-fixedclock"}};
  GameStructs& s = run.s;
  Value kept;
};

TEST_F(Scaler, ConstructionAndTheSpringTablesAfterEachEffect) {
  Value plain = New("Scaler");
  EXPECT_EQ(s.Show(s.Call(plain, "get_debug_text")), "\nState: appeared\nXscale: 1\nYscale: 1");
  EXPECT_EQ(Real(plain, "xscalespd") + Real(plain, "yscalespd"), 0);
  EXPECT_EQ(s.Show(s.Member(plain, "custom_curve")), "undefined");
  EXPECT_EQ(s.Show(s.Member(s.Member(plain, "appear_curve"), "is_reversed")), "false");
  Value mirrored = New("Scaler", {-2.0, 1.0});
  EXPECT_EQ(Real(mirrored, "basexscale"), 2);
  EXPECT_EQ(Real(mirrored, "xscale"), -2);
  EXPECT_EQ(State(mirrored), "1");
  Value negative = New("Scaler", {1.0, -1.0});
  EXPECT_EQ(Real(negative, "baseyscale"), -1);  // kept as given
  EXPECT_EQ(State(negative), "1");

  struct Case {
    std::vector<Value> args;
    const char* effect;  // nullptr: none
    std::vector<double> x, y;
  };
  const Case cases[] = {
      {{1.0, 1.0}, "squish", {1.075, 1.12}, {0.8875, 0.82}},
      {{1.0, 1.0}, "set_face_left", {-0.7, -0.22, 0.323, 0.8318, 1.23863}, {1, 1, 1, 1, 1}},
      {{1.0, 1.0, 0.0, 0.0}, nullptr, {0.15, 0.39, 0.6615}, {0, 0, 0}},  // disappeared: no vertical spring
      {{1.0, 1.0}, "pop", {1.2125}, {1.085}},
      {{1.0, 1.0}, "big_pop", {1.425}, {1.425}},
      {{2.0, 2.0}, "big_squish", {2.1525}, {1.1575}},
      {{2.0, 2.0}, "stretch", {1.122}, {2.75}},
      {{1.0, 1.0, 0.0, 0.0}, "pop", {1.2125, 1.1525}, {1.1, 1.1}},
  };
  for (const Case& c : cases) {
    Value scaler = New("Scaler", c.args);
    const std::string what = std::string(c.effect ? c.effect : "none") + " on " + std::to_string(c.args.size());
    if (c.effect) s.Call(scaler, c.effect);
    const auto steps = Steps(scaler, static_cast<int>(c.x.size()));
    for (size_t i = 0; i < c.x.size(); ++i) {
      EXPECT_NEAR(steps[i].first, c.x[i], 1e-9) << what << " step " << i + 1;
      EXPECT_NEAR(steps[i].second, c.y[i], 1e-9) << what << " step " << i + 1;
    }
  }

  // The facing and the spin keep or turn the sign; set_scale keeps what is left undefined.
  Value face = New("Scaler");
  s.Call(face, "set_face_toggle");
  EXPECT_EQ(Real(face, "xscale"), -1);
  s.Call(face, "set_face_right");
  EXPECT_EQ(Real(face, "xscale"), 1);
  s.Call(face, "set_face_left");
  s.Call(face, "spin");  // never nearer 0 than 0.1 of the base
  EXPECT_GE(std::abs(Real(face, "xscale")), 0.1);
  EXPECT_LE(std::abs(Real(face, "xscale")), 1);
  s.Call(face, "set_scale", {Value(), 3.0, -2.0});
  EXPECT_EQ(Real(face, "yscale"), 3);
  EXPECT_EQ(Real(face, "basexscale"), -2);  // no absolute value here
  EXPECT_EQ(Real(face, "baseyscale"), 1);
  s.Call(face, "reset");
  EXPECT_EQ(Real(face, "xscale"), -2);
  EXPECT_EQ(Real(face, "yscale"), 1);
}

TEST_F(Scaler, StateRulesAndRefusals) {
  Value scaler = New("Scaler");
  // Already appeared: nothing changes.
  s.Call(scaler, "squish");
  EXPECT_EQ(s.Show(s.Call(scaler, "appear")), "false");
  EXPECT_EQ(Real(scaler, "yscalespd"), -0.15);
  EXPECT_EQ(s.Show(s.Call(scaler, "is_appeared")), "true");

  // Flicker toggles with appeared, and pushes both speeds by the same sine.
  EXPECT_EQ(s.Show(s.Call(scaler, "flicker")), "true");
  EXPECT_EQ(State(scaler), "4");
  EXPECT_EQ(s.Show(s.Call(scaler, "get_debug_text")).substr(0, 16), "\nState: flicker\n");
  EXPECT_EQ(s.Show(s.Call(scaler, "flicker")), "false");
  EXPECT_EQ(State(scaler), "1");

  // Disappearing at once: the speeds stay; a second request is refused.
  EXPECT_EQ(s.Show(s.Call(scaler, "disappear", {true})), "true");
  EXPECT_EQ(State(scaler), "3");
  EXPECT_EQ(Real(scaler, "yscale"), 0);
  EXPECT_EQ(Real(scaler, "yscalespd"), -0.15);
  EXPECT_EQ(s.Show(s.Call(scaler, "is_disappeared")), "true");
  EXPECT_EQ(s.Show(s.Call(scaler, "disappear")), "false");
  EXPECT_EQ(s.Show(s.Call(scaler, "disappear", {true})), "false");

  // From disappeared: no flicker, no played curve; a pop holds its height there.
  Value answer;
  EXPECT_EQ(Logged(scaler, "flicker", {}, &answer), "WARN Scaler.flicker: Cannot flicker because scaler is invalid state\n");
  EXPECT_EQ(s.Show(answer), "false");
  EXPECT_EQ(State(scaler), "3");
  Value curve = New("CurveHandlerTimed", {7.0, 0.5, 2.0, false});
  EXPECT_EQ(s.Show(s.Call(scaler, "play_curve", {curve})), "false");
  EXPECT_EQ(s.Show(s.Member(scaler, "custom_curve")), "undefined");
  s.Call(scaler, "set_disappeared");
  s.Call(scaler, "pop");
  for (const auto& step : Steps(scaler, 5)) EXPECT_DOUBLE_EQ(step.second, 1.1);

  // Unknown states have no name.
  s.SetMember(scaler, "state", 9.0);
  EXPECT_EQ(s.Error(scaler, "get_debug_text"), "ERROR Scaler.get_debug_text: Unknown state");
  s.Call(scaler, "set_appeared");
  EXPECT_EQ(s.Show(s.Call(scaler, "get_debug_text")), "\nState: appeared\nXscale: 1\nYscale: 1");
}

// Curve 8 rises from 0 to 1 over 0.5 s: 30 frames at 60 a second on the fixed clock, each
// factor the curve's value times the base.
TEST_F(Scaler, AppearAndDisappearFollowTheCurveFrameByFrame) {
  Value scaler = New("Scaler", {2.0, 2.0, 0.0, 0.0});
  EXPECT_EQ(s.Show(s.Call(scaler, "appear")), "true");
  EXPECT_EQ(s.Show(s.Call(scaler, "appear")), "false");
  EXPECT_EQ(State(scaler), "0");
  EXPECT_EQ(s.Show(s.Call(scaler, "get_debug_text")), "\nState: appearing\nXscale: 2\nYscale: 0");
  const auto rising = Steps(scaler, 30);
  // current_time counts whole milliseconds: 16, 33, 50, ... after each frame.
  auto position = [](int k) { return std::floor(k * 50.0 / 3.0) / 500.0; };
  for (int k = 1; k < 30; ++k) EXPECT_NEAR(rising[size_t(k - 1)].second, 2.0 * position(k), 1e-6) << "frame " << k;
  EXPECT_EQ(State(scaler), "1");  // the curve's end snaps to the base
  EXPECT_DOUBLE_EQ(rising[29].second, 2);
  EXPECT_DOUBLE_EQ(rising[29].first, 2);

  EXPECT_EQ(s.Show(s.Call(scaler, "disappear")), "true");
  EXPECT_EQ(s.Show(s.Call(scaler, "is_disappearing")), "true");
  EXPECT_EQ(s.Show(s.Call(scaler, "disappear")), "false");
  EXPECT_EQ(s.Show(s.Call(scaler, "flicker")), "false");
  const auto falling = Steps(scaler, 30);
  for (int k = 1; k < 30; ++k) EXPECT_NEAR(falling[size_t(k - 1)].second, 2.0 - 2.0 * position(k), 1e-6) << "frame " << k;
  EXPECT_EQ(State(scaler), "3");
  EXPECT_EQ(falling[29].second, 0);
  EXPECT_NEAR(falling[29].first, 0.3, 1e-12);  // the horizontal spring runs on in that step

  // A played curve takes both factors from appeared and gives them back to the springs.
  s.Call(scaler, "set_appeared");
  Value swell = New("CurveHandlerTimed", {7.0, 0.5, 2.0, false});  // 1 up to 1.3 at 0.7 and back to 1
  EXPECT_EQ(s.Show(s.Call(scaler, "play_curve", {swell})), "true");
  EXPECT_EQ(State(scaler), "6");
  EXPECT_EQ(s.Show(s.Call(scaler, "play_curve", {swell})), "false");
  double highest = 0;
  for (const auto& step : Steps(scaler, 30)) highest = std::max(highest, step.second);
  EXPECT_GT(highest, 2.4);
  EXPECT_EQ(State(scaler), "1");
}

TEST_F(Scaler, FlipperStaysAboveAThirdAndEndsAppeared) {
  Value flipper = New("ScalerFlipper", {1.0, 2.0});
  EXPECT_EQ(Real(flipper, "baseyscale"), 2);
  EXPECT_EQ(s.Show(s.Member(flipper, "custom_curve")), "undefined");
  EXPECT_EQ(s.Show(s.Call(flipper, "is_appeared")), "true");  // a Scaler method
  EXPECT_EQ(s.Show(s.Call(flipper, "flip")), "true");
  EXPECT_EQ(s.Show(s.Call(flipper, "flip")), "false");
  EXPECT_EQ(s.Show(s.Call(flipper, "get_debug_text")).substr(0, 17), "\nState: flipping\n");
  EXPECT_EQ(s.Show(s.Call(flipper, "play_curve", {s.Member(flipper, "appear_curve")})), "false");
  double thinnest = 10, lowest = 10;
  for (const auto& step : Steps(flipper, 30)) {
    thinnest = std::min(thinnest, std::abs(step.second));
    lowest = std::min(lowest, step.second);
  }
  EXPECT_GE(thinnest, 0.3 * 2 - 1e-9);
  EXPECT_LT(lowest, -1.5);  // upside down past the middle
  EXPECT_EQ(State(flipper), "1");

  // A disappeared flipper shows at once and ends appeared.
  Value hidden = New("ScalerFlipper", {1.0, 1.0, 0.0, 0.0});
  EXPECT_EQ(State(hidden), "3");
  EXPECT_EQ(s.Show(s.Call(hidden, "flip")), "true");
  const auto steps = Steps(hidden, 30);
  EXPECT_GE(std::abs(steps[0].second), 0.3);
  for (const auto& step : steps) EXPECT_GE(std::abs(step.second), 0.3 - 1e-9);
  EXPECT_EQ(State(hidden), "1");

  // A plain Scaler has no flip; the flipper's statics lead to the Scaler's.
  EXPECT_EQ(s.Show(s.Builtin("is_method", {s.Member(New("Scaler"), "flip")})), "false");
  EXPECT_EQ(s.Show(s.Builtin("is_method", {s.Member(flipper, "flip")})), "true");
}

}  // namespace Scaler_test
