// The matrix_* and draw_light_* built-ins without a device: builders, products, the stack
// and its limit, the current matrices, the light table and the render-state light block.
#include "graphics/BuiltinCallTestSupport.h"
#include "graphics/GraphicsBuiltins.h"
#include "graphics/matrix/Lights.h"
#include "graphics/matrix/Matrix.h"
#include "graphics/state/RenderState.h"
#include "runtime/memory/MemoryManager.h"
#include "runtime/values/RValue.h"
#include "runtime/values/RefArray.h"
#include "script/FunctionTable.h"
#include "script/RuntimeError.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace MatrixLightBuiltins_test {

namespace {

// Filled by the sink that SetUp installs, in the order the errors are reported.
std::vector<std::string> g_errors;

using builtin_test::Arg;

// Runs the built-ins by name, as a script would, against process-wide matrices, lights and render
// state. Those outlive a single test, so they are reset both before and after each one.
class MatrixLightTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_errors.clear();
    RuntimeError_SetSink([](const char* t) { g_errors.emplace_back(t); });
    // The fixture is constructed anew for each test, but a function-local static is initialised
    // once, so the built-ins are registered a single time per process.
    static const bool registered = [] {
      Builtins_Register_Matrix();
      Builtins_Register_Lights();
      return true;
    }();
    (void)registered;
    Graphics_ResetMatrices();
    Lights_Reset();
    RenderState_Reset();
    // The stack is reached only through its built-ins, so this has to come after the registration
    // above.
    Call("matrix_stack_clear");
  }
  void TearDown() override {
    // The sink writes to this file's list, so it is removed before later tests report errors of
    // their own.
    RuntimeError_SetSink(nullptr);
    Graphics_ResetMatrices();
    Lights_Reset();
    RenderState_Reset();
  }

  static std::vector<double> Call(const char* name, std::vector<Arg> args = {}) {
    return builtin_test::Call(name, std::move(args));
  }
  static std::string LastError() { return g_errors.empty() ? "" : g_errors.back(); }
  static std::vector<double> Identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }
  static void ExpectNear(const std::vector<double>& got, const std::vector<double>& want, double eps = 1e-5) {
    // A size mismatch leaves this helper at once, which keeps the loop from reading past the
    // shorter vector; the calling test still carries on.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], eps) << i;
  }
};

// Each row builds a matrix from position, rotation in degrees and scale, then sends one point
// through it. Single-axis rotations by 90 degrees pin down the sign of each rotation.
TEST_F(MatrixLightTest, TransformTable) {
  struct Case {
    std::vector<Arg> build;  // matrix_build arguments
    std::vector<double> point, expected;
  };
  const Case cases[] = {
      {{0, 0, 0, 0, 0, 90, 1, 1, 1}, {1, 0, 0}, {0, -1, 0}},  // about z: x goes to -y
      {{0, 0, 0, 0, 0, 90, 1, 1, 1}, {0, 1, 0}, {1, 0, 0}},
      {{10, 20, 30, 0, 0, 0, 1, 1, 1}, {1, 2, 3}, {11, 22, 33}},
      {{0, 0, 0, 0, 0, 0, 2, 3, 4}, {1, 1, 1}, {2, 3, 4}},
      {{0, 0, 0, 90, 0, 0, 1, 1, 1}, {0, 1, 0}, {0, 0, -1}},
      {{0, 0, 0, 0, 90, 0, 1, 1, 1}, {1, 0, 0}, {0, 0, 1}},
  };
  for (const Case& c : cases) {
    const std::vector<double> m = Call("matrix_build", c.build);
    ASSERT_EQ(m.size(), 16u);
    ExpectNear(Call("matrix_transform_vertex", {m, c.point[0], c.point[1], c.point[2]}), c.expected);
  }
  // Scale multiplies column 0 after the z rotation.
  const std::vector<double> s = Call("matrix_build", {0, 0, 0, 0, 0, 90, 2, 1, 1});
  // Element 4 is sin(90) times the x scale, 1 * 2 = 2, while element 1 is -sin(90) times the y
  // scale, which is 1. Scaling before the rotation would swap the effect: 1 and -2.
  EXPECT_NEAR(s[4], 2.0, 1e-6);
  EXPECT_NEAR(s[1], -1.0, 1e-6);
  // With w the full row vector product, translation scaled by w.
  const std::vector<double> t = Call("matrix_build", {10, 0, 0, 0, 0, 0, 1, 1, 1});
  ExpectNear(Call("matrix_transform_vertex", {t, 1, 0, 0, 0}), {1, 0, 0, 0});
  // With w = 2 the translation counts twice: 1 + 2 * 10 = 21. The result is not divided by w,
  // which comes back as the fourth value.
  ExpectNear(Call("matrix_transform_vertex", {t, 1, 0, 0, 2}), {21, 0, 0, 2});
  Matrix r;
  Matrix_BuildRotationZ(&r, 90);
  // Matrix_BuildRotationZ and the general builder must agree on the direction of a z rotation.
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(r.m[i], Call("matrix_build", {0, 0, 0, 0, 0, 90, 1, 1, 1})[i], 1e-6);
}

// Sending a point through a x b must equal sending it through a and then b. The factors combine
// rotation, scale and translation, so a swapped order would not pass by accident.
TEST_F(MatrixLightTest, MultiplyAppliesFirstThenSecond) {
  const std::vector<double> a = Call("matrix_build", {1, 2, 3, 10, 20, 30, 1, 2, 3});
  const std::vector<double> b = Call("matrix_build", {-4, 5, 6, 45, 0, 60, 2, 1, 1});
  const std::vector<double> ab = Call("matrix_multiply", {a, b});
  const std::vector<double> p1 = Call("matrix_transform_vertex", {a, 0.5, -2, 7});
  ExpectNear(Call("matrix_transform_vertex", {ab, 0.5, -2, 7}), Call("matrix_transform_vertex", {b, p1[0], p1[1], p1[2]}), 1e-4);
  Matrix ma, mb, m1, m2;
  for (int i = 0; i < 16; ++i) ma.m[i] = static_cast<float>(a[i]), mb.m[i] = static_cast<float>(b[i]);
  Matrix_Multiply(&m1, ma, mb);
  Matrix_MultiplyRows(&m2, ma, mb);
  // The two multiplication routines add up the same terms in different loops, so they are compared
  // within a tolerance rather than exactly.
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(m1.m[i], m2.m[i], 1e-5);
}

// A refused call must return nothing and report exactly the listed message as its last error.
// Indices are tried just outside the valid range: -1 and 3 for matrices, 8 and -1 for lights.
TEST_F(MatrixLightTest, ArgumentErrors) {
  struct Case {
    const char* name;
    std::vector<Arg> args;
    const char* message;
  };
  const Case cases[] = {
      {"matrix_get", {3}, "Illegal matrix type"},
      {"matrix_get", {-1}, "Illegal matrix type"},
      {"matrix_set", {3, Identity()}, "Illegal matrix type"},
      {"matrix_set", {0, 5}, "Illegal argument type, expecting matrix"},
      {"matrix_set", {0, {1, 2, 3}}, "Illegal matrix"},
      {"matrix_build", {0, 0, 0}, "Illegal argument count or type"},
      {"matrix_multiply", {Identity()}, "Illegal argument count expected 2 got 1"},
      {"matrix_multiply", {Identity(), 3}, "Illegal argument type expected array"},
      {"matrix_multiply", {Identity(), {1, 2}}, "Illegal matrix expected array with 16 elements"},
      {"matrix_transform_vertex", {1, 2, 3, 4}, "Illegal argument type"},
      {"matrix_build_projection_perspective", {0, 10, 1, 100}, "matrix_build_projection_perspective() - can't have width or height of zero"},
      {"matrix_build_projection_perspective_fov", {60, 0, 1, 100}, "matrix_build_projection_perspective_fov() - can't have fov or aspect of zero"},
      {"matrix_stack_push", {7}, "matrix_stack_push() - argument must be matrix"},
      {"matrix_stack_push", {std::vector<double>{}}, "matrix_stack_push() - matrix not valid"},
      {"matrix_stack_set", {}, "matrix_stack_set() - expects matrix"},
      {"matrix_stack_set", {{1, 2}}, "matrix_stack_set() - Illegal matrix"},
      {"draw_light_define_direction", {8, 0, 0, 1, 0}, "Light index out of range - must be between 0 and 7 (inclusive)"},
      {"draw_light_define_point", {8, 0, 0, 0, 1, 0}, "Light index out of range - must be between 0 and 7 (inclusive)"},
      {"draw_light_enable", {-1, 1}, "Light index out of range - must be between 0 and 7 (inclusive)"},
      {"draw_light_get", {8}, "draw_light_get() - light index out of range"},
      {"draw_light_get", {}, "draw_light_get() - wrong number of arguments - should take light index"},
  };
  for (const Case& c : cases) {
    // Cleared for every row, so a call that reports nothing yields an empty string instead of
    // passing on the previous row's message.
    g_errors.clear();
    EXPECT_TRUE(Call(c.name, c.args).empty()) << c.name;
    EXPECT_EQ(LastError(), c.message) << c.name;
  }
  // A refused push has raised the depth all the same.
  EXPECT_TRUE(Call("matrix_stack_is_empty") == std::vector<double>{0});
}

TEST_F(MatrixLightTest, ProjectionBuilders) {
  // The orthographic builder answers a zero width with the identity and no error, whereas the
  // perspective builders report one. Near equal to far is silent for perspective too, as the empty
  // error list confirms.
  ExpectNear(Call("matrix_build_projection_ortho", {0, 10, 1, 100}), Identity());
  ExpectNear(Call("matrix_build_projection_perspective", {10, 10, 5, 5}), Identity());
  EXPECT_TRUE(g_errors.empty());
  ExpectNear(Call("matrix_build_projection_ortho", {640, 480, 0, 100}),
             {2.0 / 640, 0, 0, 0, 0, 2.0 / 480, 0, 0, 0, 0, 0.01, 0, 0, 0, 0, 1});
  const std::vector<double> p = Call("matrix_build_projection_perspective", {2, 2, 1, 11});
  // Width 2 at near 1 gives 2 * 1 / 2 = 1. The depth terms are 11 / (11 - 1) = 1.1 and -1 * 11 /
  // 10 = -1.1.
  ExpectNear(p, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1.1, 1, 0, 0, -1.1, 0});
  const std::vector<double> fov = Call("matrix_build_projection_perspective_fov", {90, 2, 1, 11});
  // The built-in takes degrees: half of 90 has tangent 1, so element 5 is 1, and dividing by the
  // aspect of 2 gives 0.5 in element 0.
  EXPECT_NEAR(fov[5], 1.0, 1e-5);
  EXPECT_NEAR(fov[0], 0.5, 1e-5);
  // A look-at from behind the origin along +z is a plain translation.
  ExpectNear(Call("matrix_build_lookat", {0, 0, -10, 0, 0, 0, 0, 1, 0}), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 10, 1});
}

TEST_F(MatrixLightTest, SetAndGetKeepTheProducts) {
  const std::vector<double> world = Call("matrix_build", {1, 2, 3, 0, 0, 0, 1, 1, 1});
  const std::vector<double> view = Call("matrix_build", {0, 0, 5, 0, 0, 0, 2, 2, 2});
  Call("matrix_set", {2, world});
  Call("matrix_set", {0, view});
  ExpectNear(Call("matrix_get", {2}), world);
  ExpectNear(Call("matrix_get", {0}), view);
  Matrix wv, wvp;
  Graphics_GetMatrix(kMatrixWorldView, &wv);
  Graphics_GetMatrix(kMatrixWorldViewProjection, &wvp);
  // The world translation (1, 2, 3) passes through the view, which doubles it and adds 5 to z: x
  // is 1 * 2 = 2 and z is 3 * 2 + 5 = 11. The opposite order would give 1 and 8.
  EXPECT_FLOAT_EQ(wv.m[12], 2.0f);
  EXPECT_FLOAT_EQ(wv.m[14], 11.0f);
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(wv.m[i], wvp.m[i]);  // identity projection
}

TEST_F(MatrixLightTest, StackLimitPopAndPushProduct) {
  // Fifty pushes fit above the base entry; the next one is the first to be refused.
  for (int i = 0; i < 50; ++i) Call("matrix_stack_push");
  EXPECT_TRUE(g_errors.empty());
  Call("matrix_stack_push");
  EXPECT_EQ(LastError(), "matrix_stack_push() - stack is full");
  // Fifty pops empty the stack, so the push refused for lack of room did not raise the depth,
  // unlike one refused for its argument.
  for (int i = 0; i < 50; ++i) Call("matrix_stack_pop");
  EXPECT_EQ(Call("matrix_stack_is_empty"), std::vector<double>{1});
  const std::vector<double> t = Call("matrix_build", {1, 0, 0, 0, 0, 90, 1, 1, 1});
  // At depth 0 this replaces the base entry itself, which the next pop then resets.
  Call("matrix_stack_set", {t});
  Call("matrix_stack_pop");  // below the base: the base becomes the identity
  ExpectNear(Call("matrix_stack_top"), Identity());
  Call("matrix_stack_set", {t});
  const std::vector<double> m = Call("matrix_build", {0, 5, 0, 0, 0, 0, 2, 2, 2});
  Call("matrix_stack_push", {m});
  EXPECT_EQ(Call("matrix_stack_is_empty"), std::vector<double>{0});
  // A pushed matrix is combined with the top as m x t, so m applies first and the earlier
  // transform after it.
  ExpectNear(Call("matrix_stack_top"), Call("matrix_multiply", {m, t}));
  // Popped, the slot keeps its contents; a push refused after the depth rose makes them the top.
  Call("matrix_stack_pop");
  ExpectNear(Call("matrix_stack_top"), t);
  Call("matrix_stack_push", {7});
  EXPECT_EQ(LastError(), "matrix_stack_push() - argument must be matrix");
  // Had the refusal left the depth alone, the top would still be t.
  ExpectNear(Call("matrix_stack_top"), Call("matrix_multiply", {m, t}));
  Call("matrix_stack_clear");
  ExpectNear(Call("matrix_stack_top"), Identity());
}

TEST_F(MatrixLightTest, LightTableAndDeviceBlock) {
  // The start value is the full 32-bit word 0xFFFFFFFF, which a double holds exactly.
  EXPECT_EQ(Call("draw_light_get_ambient"), std::vector<double>{4294967295.0});
  Call("draw_light_define_direction", {3, 0, 0, -2, 0x0000FF});
  Call("draw_light_enable", {3, 1});
  // The direction (0, 0, -2) is normalised to (0, 0, -1) and stored negated with w = 1, hence 0,
  // 0, 1, 1. The last value is 0xFF0000FF: the given colour with the alpha byte filled in.
  ExpectNear(Call("draw_light_get", {3}), {1, 0, 0, 0, 1, 1, 4278190335.0});
  const BatchLight& d = RenderState_GetLights().lights[3];
  EXPECT_TRUE(d.enabled);
  EXPECT_FALSE(d.point);
  // The device block keeps the normalised direction without the negation used in the script table.
  EXPECT_FLOAT_EQ(d.z, -1.0f);
  EXPECT_EQ(d.colour, 0xFF0000FFu);

  Call("draw_light_define_point", {3, 4, 5, 6, 100, 0x00FF00});
  // The leading 1 shows that redefining a light as a point light keeps it enabled.
  ExpectNear(Call("draw_light_get", {3}), {1, 1, 4, 5, 6, 100, 4278255360.0});
  const ScriptLights& t = Lights_GetScriptTable();
  // Four floats per light, so light 3 starts at element 12.
  for (int k = 0; k < 4; ++k) EXPECT_EQ(t.direction[12 + k], 0.0f);  // cleared by the point definition
  EXPECT_TRUE(RenderState_GetLights().lights[3].point);
  EXPECT_FLOAT_EQ(RenderState_GetLights().lights[3].range, 100.0f);

  Call("draw_light_define_ambient", {0x204060});
  EXPECT_EQ(Call("draw_light_get_ambient"), std::vector<double>{double(0x204060)});
  // Only the device copy gains the alpha byte; the script reads back the word it passed in.
  EXPECT_EQ(RenderState_GetLights().ambientColour, 0xFF204060u);
  Call("draw_set_lighting", {1});
  EXPECT_EQ(Call("draw_get_lighting"), std::vector<double>{1});
  Call("draw_light_enable", {3, 0});
  EXPECT_FALSE(RenderState_GetLights().lights[3].enabled);
  // A zero-length direction stays zero rather than NaN.
  Call("draw_light_define_direction", {0, 0, 0, 0, 0});
  // Light 0 was not enabled in this test, so the list starts with 0. Its direction is zero with w
  // still 1, and black with full alpha is 0xFF000000, or 4278190080.
  ExpectNear(Call("draw_light_get", {0}), {0, 0, 0, 0, 0, 1, 4278190080.0});
}

}  // namespace

}  // namespace MatrixLightBuiltins_test
