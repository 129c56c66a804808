// The game's quaternion: defaults, products, turns about world and local axes, the matrices and
// the two scripts that make new quaternions.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/scripts/vectors/VectorTestSupport.h"

namespace Quaternion_test {

using kfl::Value;

// Drives the quaternion's methods and scripts by name with plain script values, and checks both
// what a call answers and what it leaves in x, y, z and w. Nearly all the turns are 90 degrees, so
// the wanted components and matrix entries are 0, 0.5, 1 or kS45 up to sign.
class Quaternion : public vectors_testing::Vectors {
 protected:
  // With no arguments this gives the constructor's defaults, whose z is 1e-7, so tests that need
  // the exact identity pass (0, 0, 0, 1).
  Value Q(std::vector<Value> args = {}) { return New("Quaternion", args); }
  // A global script, bound to the global object, called as the game's code calls it.
  Value Script(const char* name, std::vector<Value> args) { return Call(GlobalValue(), name, args); }
  // A failed ASSERT returns from this helper only and the calling test goes on. Kind and length
  // are checked first because the loop reads the array pointer and each index directly.
  void ExpectArray(const Value& array, const std::vector<double>& want, double tol, const std::string& what) {
    ASSERT_EQ(array.kind(), static_cast<uint32_t>(VALUE_ARRAY)) << what;
    ASSERT_EQ(array.raw()->m_pArray->Length(), static_cast<int>(want.size())) << what;
    for (size_t i = 0; i < want.size(); ++i)
      EXPECT_NEAR(array.raw()->m_pArray->At(static_cast<int>(i))->m_real, want[i], tol) << what << " [" << i << "]";
  }
};

// Both the sine and the cosine of 45 degrees, so a quarter turn about x is (kS45, 0, 0, kS45).
const double kS45 = std::sin(M_PI / 4);

TEST_F(Quaternion, DefaultsAndTheSettersAndProducts) {
  // Each row gives constructor arguments, a method and its arguments, the components afterwards
  // and the answer. An undefined argument takes its default just as a missing one does, while
  // set_components stores undefined for what it isn't given.
  Run({
      {"Quaternion", {}, "to_array", {}, "(0, 0, 1e-07, 1)", "[0,0,1e-07,1]"},
      {"Quaternion", {Value(), 2.0}, "to_array", {}, "(0, 2, 1e-07, 1)", "[0,2,1e-07,1]"},
      {"Quaternion", {1.0, 2.0, 3.0, 4.0}, "quaternion_conjugate", {}, "(-1, -2, -3, 4)", "self"},
      {"Quaternion", {1.0, 2.0, 3.0, 4.0}, "multiply_quaternion", {Q({0.0, 0.0, 0.0, 1.0})}, "(1, 2, 3, 4)", "undefined"},
      {"Quaternion", {1.0, 2.0, 3.0, 4.0}, "multiply_quaternion_components", {0.0, 0.0, 0.0, 1.0}, "(1, 2, 3, 4)", "self"},
      {"Quaternion", {1.0, 2.0, 3.0, 4.0}, "set_quaternion", {Q({5.0, 6.0, 7.0, 8.0})}, "(5, 6, 7, 8)", "undefined"},
      {"Quaternion", {1.0, 2.0, 3.0, 4.0}, "set_components", {5.0, 6.0}, "(5, 6, undefined, undefined)", "undefined"},
      {"Quaternion", {}, "multiply_quaternion_components_ext", {1.0, 2.0, 3.0, 4.0, 0.0, 0.0, 0.0, 1.0}, "(1, 2, 3, 4)", "self"},
  });
  // The product with self as an operand: all four values come before any write.
  Value q = Q({1.0, 2.0, 3.0, 4.0});
  // Here w is 4*4 - 1*1 - 2*2 - 3*3 = 2; worked out from the already written 8, 16 and 24 it would
  // be -880.
  Call(q, "multiply_quaternion", {q});
  EXPECT_EQ(Comps(q), "(8, 16, 24, 2)");
  // to_array answers a new array each time.
  Value a = Call(q, "to_array");
  Builtin("array_set", {a, 0.0, 99.0});
  EXPECT_EQ(Show(Member(q, "x")), "8");
  EXPECT_NE(Call(q, "to_array").raw()->m_pArray, a.raw()->m_pArray);

  Value axis = New("Vector3", {0.0, 0.0, 2.0});
  Value half = Q();
  // The default axis is all zeros, so only w = cos 45 remains and the result is not a unit
  // quaternion.
  Call(half, "set_axis_angle", {90.0});
  ExpectNear(half, {0, 0, 0, kS45}, 1e-15, "no axis");
  // The half angle is 30 degrees: z is the axis length 2 times sin 30, which is 1. The old
  // components are overwritten, not multiplied.
  Call(half, "set_axis_angle", {60.0, axis});
  ExpectNear(half, {0, 0, 2 * 0.5, std::cos(M_PI / 6)}, 1e-15, "a long axis");
  // The missing components are undefined, and arithmetic on them raises a script error.
  EXPECT_NE(Error(Q(), "multiply_quaternion_components", {1.0}), "(no error)");
}

TEST_F(Quaternion, WorldAndLocalTurns) {
  struct Turn {
    std::vector<const char*> steps;
    std::vector<double> want;
  };
  // Both two-step rows start from (0, kS45, 0, kS45); multiplying by the x turn on the left gives
  // z = +0.5, on the right z = -0.5.
  const Turn turns[] = {
      {{"rotate_worldx"}, {kS45, 0, 0, kS45}},
      {{"rotate_worldy", "rotate_worldx"}, {0.5, 0.5, 0.5, 0.5}},
      {{"rotate_worldy", "rotate_localx"}, {0.5, 0.5, -0.5, 0.5}},
      {{"rotate_localy"}, {0, 0, kS45, kS45}},  // about z
      {{"rotate_localz"}, {0, kS45, 0, kS45}},  // about y
      {{"rotate_worldz"}, {0, 0, kS45, kS45}},
  };
  for (const Turn& t : turns) {
    Value q = Q({0.0, 0.0, 0.0, 1.0});
    Value chained = q;
    // Each step is called on the previous answer, so a turn that didn't answer the quaternion
    // would break the chain.
    for (const char* step : t.steps) chained = Call(chained, step, {90.0});
    EXPECT_EQ(chained.raw()->m_pObj, q.raw()->m_pObj) << "the turns answer the quaternion";
    ExpectNear(q, t.want, 1e-15, t.steps.back());
  }
  Value z = Q({0.0, 0.0, 0.0, 1.0});
  Call(z, "rotate_worldz", {90.0});
  ExpectArray(Call(z, "quaternion_transform_vector", {1.0, 0.0, 0.0}), {0, 1, 0}, 1e-15, "transform");
  // The first row, (0, 1, 0), is where the x axis lands, matching the transformed vector above.
  ExpectArray(Call(z, "to_matrix"), {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, 1e-7, "to_matrix");
  ExpectArray(Call(z, "to_transform_matrix", {0.0, 0.0, 0.0, 1.0, 1.0, 1.0}),
              {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, 1e-15, "to_transform_matrix");
}

// For (1, 0, 0, 1), n is 2, so the cosine is 2*1/2 - 1 = 0 and the sine 1. The default's 1e-13
// holds only if kfl::eq takes the length 1e-7 as zero: then k is 1 and the largest sine term about
// 2e-14, where dividing by the length would give 2e-7.
TEST_F(Quaternion, Matrices) {
  // Length 2: to_matrix normalises, exactly the quarter turn about x.
  ExpectArray(Call(Q({1.0, 0.0, 0.0, 1.0}), "to_matrix"), {1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1}, 0,
              "(1, 0, 0, 1)");
  // The default: a vector part too short to divide by, within 1e-13 of the identity.
  ExpectArray(Call(Q(), "to_matrix"), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, 1e-13, "default");
  // Raw components, rows scaled, the first three arguments the translation.
  ExpectArray(Call(Q({0.0, 0.0, 0.0, 1.0}), "to_transform_matrix", {7.0, 8.0, 9.0, 2.0, 3.0, 4.0}),
              {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 7, 8, 9, 1}, 0, "scaled");
}

TEST_F(Quaternion, TheProductAndAngleScripts) {
  const Value a = Q({kS45, 0.0, 0.0, kS45});
  const Value b = Q({0.0, kS45, 0.0, kS45});
  // In a * b the turn b acts first, so swapping the operands flips the sign of z.
  ExpectNear(Script("scr_multiply_quaternions", {a, b}), {0.5, 0.5, 0.5, 0.5}, 1e-15, "a b");
  ExpectNear(Script("scr_multiply_quaternions", {b, a}), {0.5, 0.5, -0.5, 0.5}, 1e-15, "b a");
  Value q2 = Q({1.0, 2.0, 3.0, 4.0});
  Value same = Script("scr_multiply_quaternions", {Q({0.0, 0.0, 0.0, 1.0}), q2});
  EXPECT_NE(same.raw()->m_pObj, q2.raw()->m_pObj);
  EXPECT_EQ(Answer(same, q2), "Quaternion(1, 2, 3, 4)");
  EXPECT_EQ(Comps(q2), "(1, 2, 3, 4)");

  ExpectNear(Script("scr_quaternion_from_angle", {0.0, 0.0, 0.0}), {0, 0, 0, 1}, 0, "none");
  ExpectNear(Script("scr_quaternion_from_angle", {90.0, 0.0, 0.0}), {kS45, 0, 0, kS45}, 1e-15, "x");
  ExpectNear(Script("scr_quaternion_from_angle", {0.0, 0.0, 90.0}), {0, 0, kS45, kS45}, 1e-15, "z");
  // The script's closed form must equal these three world turns made in the order x, y, z.
  Value turned = Q({0.0, 0.0, 0.0, 1.0});
  Call(turned, "rotate_worldx", {30.0});
  Call(turned, "rotate_worldy", {40.0});
  Call(turned, "rotate_worldz", {50.0});
  Value made = Script("scr_quaternion_from_angle", {30.0, 40.0, 50.0});
  ExpectNear(made, {0.0808047, 0.4021985, 0.3033718, 0.8600422}, 1e-7, "30 40 50");
  const char* names[] = {"x", "y", "z", "w"};
  for (const char* n : names) EXPECT_NEAR(Member(made, n).raw()->m_real, Member(turned, n).raw()->m_real, 1e-15) << n;
  EXPECT_NE(Error(GlobalValue(), "scr_quaternion_from_angle", {}), "(no error)");
}

}  // namespace Quaternion_test
