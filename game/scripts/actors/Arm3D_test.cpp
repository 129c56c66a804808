// The arm drawn in 3D: the pose at the curve's start, a step that leaves the curve where it is,
// the curve mirrored by side, a hand that always lies one arm's length from the shoulder, the
// cylinder drawn with its own matrix and freed by cleanup, and a missing curve.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/scripts/actors/FigureTestSupport.h"

namespace arm3d_test {

using kfl::Value;

class Arm3DTest : public figure_testing::Figures {
 protected:
  Value Make(bool right) { return New("Arm3D", {1.0, 5.0, 6.0, 7.0, 20.0, right}); }
  // The direction a step must give for swing value sv (the side's sign applied), facing d.
  static std::vector<double> Expected(bool right, double sv, double d) {
    const double r = d * M_PI / 180, p = (d + (right ? 90 : -90)) * M_PI / 180;
    std::vector<double> v = right ? std::vector<double>{std::cos(p) + 2 * std::cos(r) + sv * std::cos(r),
                                                        -std::sin(r) - sv * std::sin(r), sv - 1}
                                  : std::vector<double>{0.33 * std::cos(p) + sv * std::cos(r), -sv * std::sin(r), sv - 2};
    const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (double& c : v) c /= l;
    return v;
  }
};

TEST_F(Arm3DTest, EachSideIsPosedFromTheMirroredCurveAndAlwaysNormalized) {
  struct Case {
    bool right;
    int steps;         // steps of speed 1 before the one checked
    double direction;  // of the checked step, taken without advancing
  } cases[] = {{true, 0, 0}, {false, 0, 0}, {true, 7, 0}, {false, 7, 0}, {true, 20, 135}, {false, 33, 270}};
  for (const Case& k : cases) {
    Value arm = Make(k.right);
    EXPECT_EQ(Show(Member(arm, "left_right")), k.right ? "1" : "-1");
    for (int i = 0; i < k.steps; ++i) Call(arm, "step", {1.0, 10.0 * i});
    const double pos = R(Member(Member(arm, "curve_hand"), "curve_pos"));
    Call(arm, "step", {kfl::undefined(), k.direction});
    EXPECT_DOUBLE_EQ(R(Member(Member(arm, "curve_hand"), "curve_pos")), pos);  // the curve stays
    const double v = R(Call(Member(arm, "curve_hand"), "get"));
    const std::vector<double> want = Expected(k.right, k.right ? v : -v, k.direction);
    const std::vector<double> dir = Xyz(Member(arm, "hand_dir"));
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(dir[i], want[i], 1e-6) << k.right << " " << k.steps << " " << i;
    EXPECT_NEAR(R(Call(Member(arm, "hand_position"), "get_distance_to_vector", {Member(arm, "shoulder_position")})),
                5, 1e-5);  // lengthdir_x and lengthdir_y work in single precision
  }
  // At the curve's start, facing 0: right (2, 0, -1) and left (0, 0, -2), normalized.
  Value right = Make(true), left = Make(false);
  Call(right, "step", {kfl::undefined(), 0.0});
  Call(left, "step", {kfl::undefined(), 0.0});
  const std::vector<double> r = Xyz(Member(right, "hand_dir")), l = Xyz(Member(left, "hand_dir"));
  EXPECT_NEAR(r[0], 0.894427191, 1e-6);
  EXPECT_NEAR(r[1], 0, 1e-6);
  EXPECT_NEAR(r[2], -0.447213595, 1e-6);
  EXPECT_NEAR(l[0], 0, 1e-6);
  EXPECT_NEAR(l[2], -1, 1e-6);
  EXPECT_NEAR(Xyz(Member(left, "shoulder_position"))[1], 7, 1e-6);
}

TEST_F(Arm3DTest, CurvePlaysBackAndForthWithTheGivenSpeed) {
  Value arm = Make(true);
  double last = 0;
  bool fell = false;
  for (int i = 0; i < 150; ++i) {
    Call(arm, "step", {2.0, 0.0});
    const double pos = R(Member(Member(arm, "curve_hand"), "curve_pos"));
    EXPECT_GE(pos, -1e-9);
    EXPECT_LE(pos, 1 + 1e-9);
    fell = fell || pos < last;
    last = pos;
  }
  EXPECT_TRUE(fell);  // it came back rather than stopping at the end
  EXPECT_EQ(Show(Member(Member(arm, "curve_hand"), "is_playing")), "true");
}

TEST_F(Arm3DTest, DrawUsesTheCylinderMatrixAloneAndCleanupFreesIt) {
  const int before = LiveVertexBuffers();
  Value arm = Make(true);
  EXPECT_EQ(LiveVertexBuffers(), before + 1);
  EXPECT_EQ(Show(Member(Member(arm, "zmodel"), "sprite")), "-1");
  Call(arm, "step", {1.0, 60.0});
  Call(arm, "draw", {100.0, 50.0, 4.0});
  Value s = Member(arm, "shoulder_position"), d = Member(arm, "hand_dir");
  EXPECT_EQ(Elements(Member(Member(arm, "zmodel"), "matrix")),
            Elements(Script("scr_matrix_build_from_vector", {100 + X(s, "x"), 50 + X(s, "y"), 4 + X(s, "z"), X(d, "x"),
                                                              X(d, "y"), X(d, "z"), 1.0, 1.0, 1.0})));
  Call(arm, "cleanup");
  EXPECT_EQ(LiveVertexBuffers(), before);
}

TEST_F(Arm3DTest, MissingSwingCurveEndsConstruction) {
  AnimCurveTable_FreeAll();
  EXPECT_EQ(NewError("Arm3D", {1.0, 5.0, 6.0, 7.0, 20.0}), "animcurve_get() - specified curve not valid");
  h.SetErrorsThrow(false);
  EXPECT_EQ(NewError("Arm3D", {1.0, 5.0, 6.0, 7.0, 20.0}), "ERROR CurveHandler: Provided animation curve does not exist");
}

}  // namespace arm3d_test
