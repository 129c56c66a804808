// The arm of a 2.5D figure on the fixed clock: the shoulder on its ellipse, the rest pose and
// the easing towards it, the swing from curve 0 (clamped) played backwards by a right arm, the
// hand direction's tolerance of 0.1 about unit length, drawing through the shared turn, the
// debug text and the one cylinder it builds and frees.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/scripts/actors/FigureTestSupport.h"

namespace arm_test {

using containers_testing::S;
using kfl::Value;

class ArmTest : public figure_testing::Figures {
 protected:
  // Arm(1, 4, 6, 7, 20, right).
  Value Make(bool right) { return New("Arm", {1.0, 4.0, 6.0, 7.0, 20.0, right}); }
  double Position(const Value& arm) { return R(Call(Member(arm, "curve_hand"), "calculate_position")); }
};

TEST_F(ArmTest, FirstStandingUpdatePlacesShoulderHandAndRestPose) {
  struct Case {
    bool right;
    std::vector<double> shoulder, dir, hand;
  } cases[] = {
      // (1, -0.05, 0.05) is within 0.1 of unit length and stays as it is
      {true, {0, -7, 20}, {1, -0.05, 0.05}, {4, -7.2, 20.2}},
      // (0, 0.05, 0.05) is normalized
      {false, {0, 7, 20}, {0, std::sqrt(0.5), std::sqrt(0.5)}, {0, 7 + 4 * std::sqrt(0.5), 20 + 4 * std::sqrt(0.5)}},
  };
  for (const Case& k : cases) {
    Value arm = Make(k.right);
    EXPECT_EQ(Xyz(Member(arm, "hand_dir")), (std::vector<double>{0, 0, 0}));  // before the first update
    Call(arm, "update", {false, 0.0});
    EXPECT_DOUBLE_EQ(R(Member(arm, "xycurve_value")), 0);
    EXPECT_DOUBLE_EQ(R(Member(arm, "zcurve_value")), 0.05);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(Xyz(Member(arm, "shoulder_position"))[i], k.shoulder[i], 1e-6) << k.right << " " << i;
      EXPECT_NEAR(Xyz(Member(arm, "hand_dir"))[i], k.dir[i], 1e-6) << k.right << " " << i;
      EXPECT_NEAR(Xyz(Member(arm, "hand_position"))[i], k.hand[i], 1e-6) << k.right << " " << i;
    }
  }
  // update() is update(false, 0)
  Value plain = Make(true);
  Call(plain, "update");
  Value given = Make(true);
  Call(given, "update", {false, 0.0});
  EXPECT_EQ(Xyz(Member(plain, "hand_position")), Xyz(Member(given, "hand_position")));
}

TEST_F(ArmTest, StandingUpdatesEaseTowardsRestByAFixedFraction) {
  struct Case {
    double a, b;
    int n;
  } cases[] = {{1, 0, 1}, {0.6, 0.2, 5}, {0.3, 1, 20}, {1, 0.5, 60}};
  for (const Case& k : cases) {
    Value arm = Make(false);
    SetMember(arm, "xycurve_value", k.a);
    SetMember(arm, "zcurve_value", k.b);
    for (int i = 0; i < k.n; ++i) {
      Frame(7);  // the clock plays no part while standing
      Call(arm, "update", {false, 30.0});
    }
    EXPECT_NEAR(R(Member(arm, "xycurve_value")), k.a * std::pow(0.95, k.n), 1e-12) << k.n;
    EXPECT_NEAR(R(Member(arm, "zcurve_value")), 1 - (1 - k.b) * std::pow(0.95, k.n), 1e-12) << k.n;
  }
}

TEST_F(ArmTest, HandDirectionWithinATenthOfUnitLengthIsKept) {
  // Facing 0 with zc eased to 0 a right arm's direction is (1 + xy, 0, 0): xy is set so that one
  // standing update gives the length wanted.
  struct Case {
    double length;
    bool normalized;
  } cases[] = {{1.05, false}, {0.95, false}, {1.1, false},  // the bound compares with the epsilon
               {1.10002, true}, {1.2, true}, {0.8, true}};
  for (const Case& k : cases) {
    Value arm = Make(true);
    SetMember(arm, "xycurve_value", (k.length - 1) / 0.95);
    SetMember(arm, "zcurve_value", -0.05 / 0.95);
    Call(arm, "update");
    const double want = k.normalized ? 1 : k.length;
    // lengthdir_x and lengthdir_y work in single precision
    EXPECT_NEAR(R(Call(Member(arm, "hand_dir"), "get_magnitude")), want, 1e-6) << k.length;
    EXPECT_NEAR(R(Call(Member(arm, "hand_position"), "get_distance_to_vector", {Member(arm, "shoulder_position")})),
                4 * want, 4e-6)
        << k.length;
  }
}

TEST_F(ArmTest, MovingFollowsTheClampedCurveRightArmBackwards) {
  Value right = Make(true);
  Value left = Make(false);
  for (int frame = 0; frame < 100; ++frame) {
    const double pl = Position(left), pr = Position(right);
    EXPECT_NEAR(pl + pr, 1, 1e-12) << frame;
    // the timer counts whole milliseconds of current_time
    const double ms = std::floor(std::round(frame * 1e6 / 60) / 1000);
    EXPECT_NEAR(pl, std::fmod(ms / 750, 1.0), 1e-12) << frame;
    Call(left, "update", {true, 0.0});
    // angle: 0 up to 1.6 at 0.5 and back; z: -0.5 up to 1; both clamped to 0..1
    const double angle = pl < 0.5 ? 3.2 * pl : 3.2 * (1 - pl);
    const double z = -0.5 + 1.5 * pl;
    EXPECT_NEAR(R(Member(left, "xycurve_value")), std::clamp(angle, 0.0, 1.0), 1e-5) << frame;
    EXPECT_NEAR(R(Member(left, "zcurve_value")), std::clamp(z, 0.0, 1.0), 1e-5) << frame;
    Frame();
  }
}

TEST_F(ArmTest, DrawTurnsThePosedCylinderByTheSharedMatrix) {
  Value arm = Make(true);
  Value second = Make(false);
  EXPECT_TRUE(Same(Member(arm, "trans_mat"), Member(second, "trans_mat")));  // one for all arms
  // a quarter turn about x: y goes to -z, z to y
  const std::vector<double> quarter = {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1};
  const std::vector<double> turn = Elements(Member(arm, "trans_mat"));
  ASSERT_EQ(turn.size(), 16u);
  for (size_t i = 0; i < 16; ++i) EXPECT_NEAR(turn[i], quarter[i], 1e-6) << i;
  Call(arm, "update", {true, 40.0});
  struct Case {
    std::vector<Value> at;
    double x, y, z;
  } cases[] = {{{}, 0, 0, 0}, {{16.0, 2.0, 3.0}, 16, 2, 3}};
  for (const Case& k : cases) {
    Call(arm, "draw", k.at);
    Value s = Member(arm, "shoulder_position");
    const std::vector<double> m = Elements(Member(Member(arm, "zmodel"), "matrix"));
    ASSERT_EQ(m.size(), 16u);
    // three axes of length 1 at right angles: the turn and the pose scale nothing
    for (int a = 0; a < 3; ++a) {
      EXPECT_NEAR(m[a * 4] * m[a * 4] + m[a * 4 + 1] * m[a * 4 + 1] + m[a * 4 + 2] * m[a * 4 + 2], 1, 1e-6) << a;
      const int b = (a + 1) % 3;
      EXPECT_NEAR(m[a * 4] * m[b * 4] + m[a * 4 + 1] * m[b * 4 + 1] + m[a * 4 + 2] * m[b * 4 + 2], 0, 1e-6) << a;
    }
    // the shoulder moved by the draw's offset, then turned a quarter about x
    const double px = k.x + X(s, "x"), py = k.y + X(s, "y"), pz = k.z + X(s, "z");
    EXPECT_NEAR(m[12], px, 1e-5) << k.x;
    EXPECT_NEAR(m[13], pz, 1e-5) << k.x;
    EXPECT_NEAR(m[14], -py, 1e-5) << k.x;
    EXPECT_EQ(m[15], 1) << k.x;
    EXPECT_EQ(Elements(WorldMatrix()), Identity());  // the model's draw resets the matrix
  }
  // The cylinder's axis follows the hand: the first standing update facing 0 points it along
  // (1, -0.05, 0.05), which the quarter turn makes (1, 0.05, 0.05), of unit length.
  Value standing = Make(true);
  Call(standing, "update", {false, 0.0});
  Call(standing, "draw");
  const std::vector<double> m = Elements(Member(Member(standing, "zmodel"), "matrix"));
  ASSERT_EQ(m.size(), 16u);
  const double n = std::sqrt(1 + 2 * 0.05 * 0.05);
  const double axis[3] = {1 / n, 0.05 / n, 0.05 / n};
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(m[8 + i], axis[i], 1e-5) << i;
}

TEST_F(ArmTest, CylinderIsBuiltOnceAndFreedByCleanup) {
  const int before = LiveVertexBuffers();
  Value arm = New("Arm", {1.5, 4.0, 6.0, 7.0, 20.0, true, 1.0, 255.0});
  Value zmodel = Member(arm, "zmodel");
  EXPECT_EQ(Show(Member(zmodel, "radius")), "1.5");
  EXPECT_EQ(Show(Member(zmodel, "height")), "4");
  EXPECT_EQ(Show(Member(zmodel, "sprite")), "1");
  EXPECT_EQ(Elements(Member(zmodel, "matrix")), Identity());
  EXPECT_EQ(LiveVertexBuffers(), before + 1);
  for (int i = 0; i < 30; ++i) {
    Call(arm, "update", {true, 16.0 * i});
    Call(arm, "draw", {16.0, 0.0, 0.0});
    Frame();
  }
  EXPECT_EQ(LiveVertexBuffers(), before + 1);
  Call(arm, "cleanup");
  EXPECT_EQ(LiveVertexBuffers(), before);
  // Without a sprite the cylinder has none; the colour defaults to white.
  Value plain = New("Arm", {1.0, 4.0});
  EXPECT_EQ(Show(Member(Member(plain, "zmodel"), "sprite")), "-1");
  EXPECT_EQ(Show(Member(plain, "shoulder_perp_dir")), "90");
  EXPECT_EQ(Show(Member(Member(Member(plain, "zmodel"), "col"), "bgr")), "16777215");
  Call(plain, "cleanup");
}

TEST_F(ArmTest, DebugTextHoldsTheCurveValuesAndTheHandDirection) {
  Value arm = Make(true);
  Call(arm, "update");
  const std::string want = "\nXY Curve value: 0\nZ Curve value: 0.05\nHand dir: " +
                           Show(Call(Member(arm, "hand_dir"), "to_string"));
  EXPECT_EQ(Show(Call(arm, "get_debug_text")), want);
}

TEST_F(ArmTest, MissingSwingCurveEndsConstruction) {
  AnimCurveTable_FreeAll();
  // The curve look-up reports first where runtime errors throw; where they do not, the
  // handler's own refusal ends the construction.
  EXPECT_EQ(NewError("Arm", {1.0, 4.0}), "animcurve_get() - specified curve not valid");
  h.SetErrorsThrow(false);
  EXPECT_EQ(NewError("Arm", {1.0, 4.0}), "ERROR CurveHandlerTimed: Provided animation curve does not exist");
}

}  // namespace arm_test
