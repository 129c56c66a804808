// The matrix scripts against the runtime's matrix built-ins: builders, frames, transposes,
// inverses, products and transforms, and the errors of bad arguments.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/scripts/vectors/VectorTestSupport.h"

namespace Matrices_test {

using containers_testing::S;
using kfl::Value;

// Fixture and tests that drive the matrix scripts by name and hold their results against worked
// numbers or the runtime's own built-ins. SetUp adds the matrix script entry to the inherited
// harness, then each test builds flat 16-element arrays, in which elements 12 to 14 hold the
// translation, and passes them through Script or Builtin. Results are checked in three ways: by
// element within a tolerance, by printed text, and by array identity. Identity matters because
// some scripts write into an argument, some return a new array, and one reuses its result array.
class Matrices : public vectors_testing::Vectors {
 protected:
  void SetUp() override {
    // The entry goes in ahead of the base set-up, so whatever the base does with the harness's
    // entries covers this one too.
    h.AddGlobalScriptEntry("kfl_GlobalScript_matrices");
    Vectors::SetUp();
  }
  Value Script(const char* name, std::vector<Value> args = {}) { return Call(GlobalValue(), name, args); }
  std::string ScriptError(const char* name, std::vector<Value> args = {}) { return Error(GlobalValue(), name, args); }
  // The length is not checked, which lets the error tests pass a 15-element array as a matrix.
  Value Matrix(std::vector<double> e) {
    std::vector<Value> v(e.begin(), e.end());
    return Array(v);
  }
  // The determinant is d cubed, so a small d places a matrix just above or below the scripts' zero
  // threshold.
  Value Diagonal(double d) { return Matrix({d, 0, 0, 0, 0, d, 0, 0, 0, 0, d, 0, 0, 0, 0, 1}); }
  // Reads the real number straight from the array's storage with no conversion, so m must be an
  // array of reals.
  static double E(const Value& m, int i) { return m.raw()->m_pArray->At(i)->m_real; }
  static int Length(const Value& m) { return m.raw()->m_pArray->Length(); }
  // Elements first.. of the matrix within tol of the wanted values.
  static void ExpectElements(const Value& m, int first, std::vector<double> want, double tol, const std::string& what) {
    // Only as many elements as are wanted get checked; a short list says nothing about the rest of
    // the matrix.
    for (size_t i = 0; i < want.size(); ++i)
      EXPECT_NEAR(E(m, first + static_cast<int>(i)), want[i], tol) << what << " element " << first + i;
  }
  // Compares the array pointers, not the contents, which tells a returned argument from an equal
  // copy.
  static bool Same(const Value& a, const Value& b) { return a.raw()->m_pArray == b.raw()->m_pArray; }
};

TEST_F(Matrices, BuildDefaultsRotationsAndScalesOfTheLocalAxes) {
  const Value u;
  struct Case {
    std::vector<Value> args;
    int first;
    std::vector<double> want;
  };
  // An undefined or omitted argument takes its default: {u, 5.0} gives translation (0, 5, 0). A
  // lone x scale of 2 leaves y and z at 1.
  const std::vector<Case> cases = {
      {{}, 0, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
      {{1.0, 2.0, 3.0}, 12, {1, 2, 3, 1}},
      {{u, 5.0}, 12, {0, 5, 0}},
      {{0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 2.0, 3.0, 4.0}, 0, {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1}},
      {{0.0, 0.0, 0.0, 0.0, 0.0, 90.0}, 0, {0, -1, 0, 0, 1, 0, 0}},
      {{0.0, 0.0, 0.0, 0.0, 0.0, 90.0, 2.0}, 0, {0, -2, 0, 0, 1, 0, 0}},
      {{0.0, 0.0, 0.0, 90.0}, 4, {0, 0, -1, 0, 0, 1, 0}},
      {{0.0, 0.0, 0.0, 0.0, 90.0}, 0, {0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0}},
  };
  for (const Case& c : cases) {
    Value m = Script("scr_matrix_build", c.args);
    // Fatal on purpose, since the element reads that follow depend on the length.
    ASSERT_EQ(Length(m), 16);
    ExpectElements(m, c.first, c.want, 1e-6, "scr_matrix_build/" + std::to_string(c.args.size()));
  }
  // The built-in's scales stretch the world axes instead.
  Value b = Builtin("matrix_build", {0.0, 0.0, 0.0, 0.0, 0.0, 90.0, 2.0, 1.0, 1.0});
  // With the same turn and x scale of 2, the script doubles row 0, giving (0, -2, 0) and (1, 0,
  // 0). The built-in doubles column 0, giving (0, -1, 0) and (2, 0, 0).
  ExpectElements(b, 0, {0, -1, 0, 0, 2, 0, 0}, 1e-6, "matrix_build");
}

TEST_F(Matrices, SetPositionScaleMat3ResetAndMultiplyMany) {
  Value m = Diagonal(2);
  EXPECT_EQ(Show(Script("scr_matrix_set_position", {m, 1.0, 2.0, 3.0})), "undefined");
  Value scaled = Script("scr_matrix_scale", {m, 3.0, 4.0, 5.0});
  EXPECT_TRUE(Same(scaled, m));
  // Scaling multiplies the rows in place, 2 * 3, 2 * 4 and 2 * 5, and leaves the translation as it
  // was.
  EXPECT_EQ(Show(m), "[6,0,0,0,0,8,0,0,0,0,10,0,1,2,3,1]");
  // A shorter array grows to take the position.
  Value shorter = Array();
  Script("scr_matrix_set_position", {shorter, 1.0, 2.0, 3.0});
  // The highest index written is 14, so the array ends at 15 elements and is not yet a full
  // matrix.
  EXPECT_EQ(Length(shorter), 15);

  EXPECT_EQ(Show(Script("scr_mat3")), "[0,0,0,0,0,0,0,0,0]");
  EXPECT_EQ(Show(Script("scr_mat3", {1.0, 2.0, 3.0})), "[1,2,3,0,0,0,0,0,0]");
  std::vector<Value> eleven(11, Value(7.0));
  // Nine is a minimum: missing elements are filled with zero, but extra arguments lengthen the
  // array.
  EXPECT_EQ(Length(Script("scr_mat3", eleven)), 11);
  EXPECT_EQ(Show(Script("scr_matrix_reset")), "undefined");

  Value a = Script("scr_matrix_build", {1.0, 0.0, 0.0});
  Value b = Script("scr_matrix_build", {0.0, 0.0, 0.0, 0.0, 0.0, 90.0});
  // The first matrix listed acts first. A moves the origin to (1, 0, 0) and B then turns that to
  // (0, -1, 0); in the other order the turn leaves the origin alone and the move stays (1, 0, 0).
  ExpectElements(Script("scr_matrix_multiply_many", {a, b}), 12, {0, -1, 0}, 1e-6, "A then B");
  ExpectElements(Script("scr_matrix_multiply_many", {b, a}), 12, {1, 0, 0}, 1e-6, "B then A");
  Value one = Script("scr_matrix_multiply_many", {a});
  // A single matrix comes back as itself, so writing to the result also changes the argument.
  EXPECT_TRUE(Same(one, a));
  EXPECT_EQ(Show(Script("scr_matrix_multiply_many")), "undefined");
}

TEST_F(Matrices, BadArgumentsReportTheRuntimesErrors) {
  EXPECT_EQ(ScriptError("scr_matrix_set_position", {5.0, 1.0, 2.0, 3.0}), "array_set :: argument 0 is not an array");
  std::vector<double> fifteen(15, 0.0);
  EXPECT_EQ(ScriptError("scr_matrix_multiply_many", {Diagonal(1), Matrix(fifteen)}),
            "Illegal matrix expected array with 16 elements");
  // Both this script and scr_matrix_invert write into a target array passed last; without one, the
  // first write fails.
  EXPECT_EQ(ScriptError("scr_matrix_multiply_fast", {Diagonal(1), Diagonal(1)}), "array_set :: argument 0 is not an array");
  EXPECT_EQ(ScriptError("scr_matrix_invert", {Diagonal(1)}), "array_set :: argument 0 is not an array");
  EXPECT_EQ(ScriptError("scr_matrix_multiply", {5.0, Diagonal(1)}), "trying to index variable that is not an array");
  // Transposing reads element 15, one past the end of a 15-element array.
  EXPECT_EQ(ScriptError("scr_matrix_transpose", {Matrix(fifteen)}), "index out of bounds request 15 maximum size is 15");
}

TEST_F(Matrices, FramesFromVectorsAndOrthogonalize) {
  const double h = 1 / std::sqrt(2.0);
  // The arguments are position, direction and scale, three numbers each. The direction, made unit
  // length and scaled, becomes the third row.
  struct Case {
    std::vector<double> args;
    std::vector<double> want;  // elements 0 to 14
  };
  // Directions (0, 0, 5) and (0, 0, 0) both give the frame of (0, 0, 1): length is ignored and a
  // zero vector falls back to z. In the last case the scale of 2 makes the third row (2, 0, 0) and
  // turns each h into 2 * h.
  const std::vector<Case> cases = {
      // A quarter turn about z, not the identity.
      {{0, 0, 0, 0, 0, 1, 1, 1, 1}, {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0}},
      {{0, 0, 0, 0, 0, 5, 1, 1, 1}, {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0}},
      {{0, 0, 0, 0, 0, 0, 1, 1, 1}, {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0}},
      {{0, 0, 0, 0, 1, 0, 1, 1, 1}, {h, 0, h, 0, h, 0, -h, 0, 0, 1, 0, 0, 0, 0, 0}},
      {{1, 2, 3, 1, 0, 0, 2, 2, 2}, {0, 2 * h, 2 * h, 0, 0, -2 * h, 2 * h, 0, 2, 0, 0, 0, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    std::vector<Value> args(c.args.begin(), c.args.end());
    Value m = Script("scr_matrix_build_from_vector", args);
    ExpectElements(m, 0, c.want, 1e-6, "from vector " + Show(Matrix(c.args)));
    EXPECT_EQ(E(m, 15), 1);
  }
  Value m = Matrix({2, 0, 0, 0, 5, 5, 5, 0, 0, 0, 3, 0, 7, 8, 9, 1});
  EXPECT_TRUE(Same(Script("scr_matrix_orthogonalize", {m}), m));
  // The three axis rows become unit length and perpendicular, while the translation 7, 8, 9 is
  // untouched.
  EXPECT_EQ(Show(m), "[1,0,0,0,0,1,0,0,0,0,1,0,7,8,9,1]");
  // The x row equals the z row and the y row is zero, so the input fixes only one axis; the script
  // must still supply the other two.
  Value parallel = Matrix({0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
  Script("scr_matrix_orthogonalize", {parallel});
  ExpectElements(parallel, 0, {1, 0, 0, 0, 0, 1, 0}, 1e-12, "x parallel to z");
}

TEST_F(Matrices, TransposesAndTheirZeroDeterminant) {
  Value m = Script("scr_matrix_build", {1.0, 2.0, 3.0});
  Value t = Script("scr_matrix_transpose", {m});
  ExpectElements(t, 0, {1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1}, 0, "transpose");
  Value back = Script("scr_matrix_transpose", {t});
  EXPECT_FALSE(Same(back, m));
  EXPECT_EQ(Show(back), Show(m));

  // Only the 3 x 3 part is transposed. The shear's inverse has -2 at element 1, which moves to
  // element 4, while in the scale case below the inverse translation stays at 12 to 14 as -1/2,
  // -2/4 and -3/8.
  Value ti = Script("scr_matrix_transpose_inverse", {Matrix({1, 2, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1})});
  ExpectElements(ti, 0, {1, 0, 0, 0, -2, 1, 0, 0, 0, 0, 1, 0}, 1e-12, "shear");
  Value scale = Matrix({2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 8, 0, 1, 2, 3, 1});
  ExpectElements(Script("scr_matrix_transpose_inverse", {scale}), 0,
                 {0.5, 0, 0, 0, 0, 0.25, 0, 0, 0, 0, 0.125, 0, -0.5, -0.5, -0.375, 1}, 1e-12, "scale");
  Value identity = Script("scr_matrix_transpose_inverse", {Diagonal(1)});
  // The negated zero translation is minus zero, which equals 0 in comparisons but prints as -0.
  EXPECT_TRUE(std::signbit(E(identity, 12)));

  Value singular = Diagonal(0.02);
  testing::internal::CaptureStdout();
  Value same = Script("scr_matrix_transpose_inverse", {singular});
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error in function scr_matrix_transpose_inverse: The determinant is zero.\n");
  EXPECT_TRUE(Same(same, singular));
}

TEST_F(Matrices, InversesFastAndGeneral) {
  // diag(0.022): determinant 0.000010648, just above the epsilon.
  Value m = Diagonal(0.022);
  Value fast = Script("scr_matrix_invert_fast", {m});
  EXPECT_FALSE(Same(fast, m));
  for (int i : {0, 5, 10}) EXPECT_DOUBLE_EQ(E(fast, i), 45.45454545454545);
  // Exact comparison shows that this element is computed, with its rounding, and not simply set to
  // 1.
  EXPECT_EQ(E(fast, 15), 0.9999999999999999);
  Value general = Builtin("array_create", {16.0});
  Script("scr_matrix_invert", {m, general});
  for (int i : {0, 5, 10}) EXPECT_DOUBLE_EQ(E(general, i), 45.45454545454545);

  // diag(0.02): determinant 0.000008 counts as zero; one message, the input itself returned.
  Value singular = Diagonal(0.02);
  // Filled with 9 so that an untouched target can be told from a written one.
  Value target = Builtin("array_create", {16.0, 9.0});
  testing::internal::CaptureStdout();
  Value answer = Script("scr_matrix_invert_fast", {singular, target});
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error in function colmesh_matrix_invert_fast: The determinant is zero.\n");
  EXPECT_TRUE(Same(answer, singular));
  EXPECT_EQ(E(target, 0), 9);
  testing::internal::CaptureStdout();
  Value adjugate = Script("scr_matrix_invert", {singular, target});
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "The determinant is zero.\n");
  // Unlike the fast form, the general one still writes its target when the determinant counts as
  // zero. It leaves the adjugate undivided: 0.02 * 0.02 = 0.0004 on the axes and 0.02 cubed at the
  // end.
  EXPECT_TRUE(Same(adjugate, target));
  ExpectElements(target, 0, {0.0004, 0, 0, 0, 0, 0.0004, 0, 0, 0, 0, 0.0004, 0, 0, 0, 0, 0.000008}, 1e-15, "adjugate");

  // Scale 2 with a translation, from both; in place; affine form ignores the last column.
  const std::vector<double> want = {0.5, 0, 0, 0, 0, 0.5, 0, 0, 0, 0, 0.5, 0, -0.5, -1, -1.5, 1};
  Value s = Matrix({2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1});
  ExpectElements(Script("scr_matrix_invert_fast", {s}), 0, want, 1e-12, "fast");
  Value in_place = Matrix({2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1});
  // Source and target are one array, so no element may be overwritten while a later one still
  // needs it.
  Script("scr_matrix_invert", {in_place, in_place});
  ExpectElements(in_place, 0, want, 1e-12, "general in place");
  Value odd = Matrix({1, 0, 0, 7, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 5});
  Script("scr_matrix_invert_fast", {odd, odd});
  EXPECT_EQ(Show(odd), "[1,0,0,0,0,1,0,0,0,0,1,0,-0,-0,-0,1]");
  EXPECT_TRUE(std::signbit(E(odd, 12)));
  // A shorter target grows to 16.
  Value grows = Array();
  Script("scr_matrix_invert_fast", {Diagonal(1), grows});
  EXPECT_EQ(Length(grows), 16);
}

TEST_F(Matrices, ProductsAgreeWithTheBuiltinInTheOtherOrder) {
  Value a = Script("scr_matrix_build", {1.0, 2.0, 3.0, 10.0, 20.0, 30.0, 1.5, 2.0, 0.5});
  Value b = Script("scr_matrix_build", {-4.0, 0.5, 2.0, 45.0, -15.0, 60.0, 1.0, 3.0, 2.0});
  Value mine = Script("scr_matrix_multiply", {a, b});
  // The operands are swapped: the script's (a, b) applies b first, the reverse of
  // scr_matrix_multiply_many's order.
  Value builtin = Builtin("matrix_multiply", {b, a});
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(E(mine, i), E(builtin, i), 1e-6) << i;
  Value identity = Diagonal(1);
  Value copy = Script("scr_matrix_multiply", {identity, a});
  EXPECT_FALSE(Same(copy, a));
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(E(copy, i), E(a, i), 1e-12) << i;

  Value fresh = Builtin("array_create", {16.0});
  Script("scr_matrix_multiply_fast", {a, b, fresh});
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(E(fresh, i), E(mine, i), 1e-12) << i;
  // Rebuilt instead of reusing a, because the product overwrites its target and a is needed again
  // below. Either operand may serve as the target.
  Value target_a = Script("scr_matrix_build", {1.0, 2.0, 3.0, 10.0, 20.0, 30.0, 1.5, 2.0, 0.5});
  Script("scr_matrix_multiply_fast", {target_a, b, target_a});
  EXPECT_EQ(Show(target_a), Show(fresh));
  Value target_b = Script("scr_matrix_build", {-4.0, 0.5, 2.0, 45.0, -15.0, 60.0, 1.0, 3.0, 2.0});
  Script("scr_matrix_multiply_fast", {a, target_b, target_b});
  EXPECT_EQ(Show(target_b), Show(fresh));
}

TEST_F(Matrices, TransformsOfPointsAndDirections) {
  Value m = Script("scr_matrix_build", {10.0, 20.0, 30.0, 0.0, 0.0, 90.0, 2.0});
  Value first = Script("scr_matrix_transform_vertex", {m, 1.0, 0.0, 0.0});
  // (1, 0, 0) is scaled to (2, 0, 0), turned to (0, -2, 0), then moved by (10, 20, 30).
  ExpectElements(first, 0, {10, 18, 30}, 1e-6, "vertex");
  Value second = Script("scr_matrix_transform_vertex", {m, 0.0, 1.0, 0.0});
  // The vertex script hands back the same array on each call, so a caller must copy a result out
  // before the next call replaces it.
  EXPECT_TRUE(Same(first, second));
  ExpectElements(first, 0, {11, 20, 30}, 1e-6, "vertex again");

  Value d = Script("scr_matrix_transform_vector", {m, 1.0, 0.0, 0.0});
  ExpectElements(d, 0, {0, -2, 0}, 1e-5, "vector");
  // The vector script, by contrast, returns a new array each time, so earlier results stay valid.
  EXPECT_FALSE(Same(d, Script("scr_matrix_transform_vector", {m, 1.0, 0.0, 0.0})));
  // The built-in's single-precision point leaves its rounding of the translation.
  Value tenth = Script("scr_matrix_build", {0.1, 0.1, 0.1});
  Value left = Script("scr_matrix_transform_vector", {tenth, 0.0, 0.0, 0.0});
  // 0.1 in single precision is off by about 1.5e-9, which remains once the translation is taken
  // away; 0.5 is exact in binary and leaves plain zeros.
  EXPECT_NE(E(left, 0), 0);
  EXPECT_NEAR(E(left, 0), 0, 1e-8);
  Value half = Script("scr_matrix_build", {0.5, 0.5, 0.5});
  EXPECT_EQ(Show(Script("scr_matrix_transform_vector", {half, 0.0, 0.0, 0.0})), "[0,0,0]");
}

}  // namespace Matrices_test
