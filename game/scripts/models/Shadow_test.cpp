// Shadow volumes in the running game, drawing through the OpenGL device with the game's own
// shadow shader: the statics every shadow shares, each shadow's transform and lift, the state a
// draw leaves, and the darkened ground under an engine camera, as the level applies its own, read
// back from a surface.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/scripts/drawing/DrawingTestSupport.h"
#include "graphics/vertex/VertexBuffer.h"
#include "testing/MesaDrivers.h"

namespace Shadow_test {

using drawing_testing::DrawingGame;
using drawing_testing::Picture;
using kfl::Value;

// Loads the game anew for each test. The helpers read script values through s, so a test can
// compare a shadow's members and matrix with numbers worked out by hand.
class Shadows : public ::testing::Test {
 protected:
  // A fatal failure here makes gtest skip the test body, so no test runs against a game that did
  // not load.
  void SetUp() override { ASSERT_TRUE(run.game.Loaded()); }

  Value Get(const Value& v, const char* name) { return s.Member(v, name); }
  double Num(const Value& v, const char* name) { return kfl::real(Get(v, name)); }
  // The sixteen elements in array order: 0 to 11 hold the three scaled axes in rows of four, 12 to
  // 14 the position.
  std::vector<double> Elements(const Value& m) {
    std::vector<double> out;
    for (int i = 0; i < 16; ++i) out.push_back(kfl::real(kfl::at(m, i)));
    return out;
  }
  // ASSERT_EQ needs a void function and leaves only this helper, so the caller goes on after a
  // size mismatch. The check also keeps got[i] within range.
  static void ExpectMatrix(const std::vector<double>& got, const std::vector<double>& want, const std::string& what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-9) << what << ", element " << i;
  }

  // Must stay declared before s, which binds to a member of it: members are initialised in the
  // order of their declaration.
  DrawingGame run{{"-realgraphics"}};
  time_testing::GameStructs& s = run.s;
};

TEST_F(Shadows, StartUpGivesTheCylinderBeforeAnyShadow) {
  const Value shapes = s.Global("colmesh_debug_shapes");
  ASSERT_EQ(shapes.kind(), uint32_t(VALUE_ARRAY));
  // Index 3 is the element the Shadow constructor stores as vbuff_shape on its first run, so the
  // buffer has to exist by then.
  const Buffer_Vertex* cylinder = VertexBuffer_Get(kfl::to_int(kfl::at(shapes, 3)));
  ASSERT_NE(cylinder, nullptr);
  EXPECT_TRUE(cylinder->frozen);
  EXPECT_NE(s.Global("Shadow").kind(), uint32_t(VALUE_UNDEFINED));
}

// Left-out and undefined arguments both take the defaults, and alpha is 1 - darkness: {u, 32.0,
// 0.0} gives radius 4, height 32 and alpha 1.
TEST_F(Shadows, ArgumentsGiveTheVolumesTransformAndAlpha) {
  const Value u;
  struct Case {
    std::vector<Value> args;
    double alpha;
    std::vector<double> matrix;
  } const cases[] = {
      {{}, 0.67, {0, 4, 0, 0, 4, 0, 0, 0, 0, 0, -64, 0, 0, 0, 0, 1}},
      {{6.0}, 0.67, {0, 6, 0, 0, 6, 0, 0, 0, 0, 0, -64, 0, 0, 0, 0, 1}},
      {{u, 32.0, 0.0}, 1, {0, 4, 0, 0, 4, 0, 0, 0, 0, 0, -32, 0, 0, 0, 0, 1}},
      {{2.0, u, 1.0}, 0, {0, 2, 0, 0, 2, 0, 0, 0, 0, 0, -64, 0, 0, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    const std::string what = std::to_string(c.args.size()) + " arguments, alpha " + std::to_string(c.alpha);
    Value shadow = s.New("Shadow", c.args);
    EXPECT_NEAR(Num(shadow, "alpha"), c.alpha, 1e-12) << what;
    ExpectMatrix(Elements(Get(shadow, "matrix")), c.matrix, what);
    const double zfight = Num(shadow, "zfight");
    EXPECT_GE(zfight, 0.661) << what;
    EXPECT_LE(zfight, 0.67) << what;
  }
  // Another up vector: the cylinder's axis turned onto it, then the scales along the world's
  // axes (-radius, radius, -height).
  struct Up {
    double x, y, z, radius;
    double row2[3];
  } const ups[] = {{1, 0, 0, 1, {-1, 0, 0}}, {0, 3, 4, 2, {0, 1.2, -8}}};
  for (const Up& up : ups) {
    // Row 2 is the unit up vector times (-radius, radius, -height). For up (0, 3, 4) the unit
    // vector is (0, 0.6, 0.8), and with radius 2 and height 10 the row becomes (0, 1.2, -8).
    const std::vector<double> m = Elements(Get(s.New("Shadow", {up.radius, 10.0, u, up.x, up.y, up.z}), "matrix"));
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(m[size_t(8 + i)], up.row2[i], 1e-6) << "up " << up.y << ", element " << 8 + i;
    EXPECT_EQ(m[15], 1);
  }
}

TEST_F(Shadows, TwoShadowsShareTheHandleAndBufferButNotTheirTransform) {
  Value a = s.New("Shadow");
  // Radius 4 is also the default, so both matrices hold equal numbers and only the array pointers
  // compared below can tell them apart.
  Value b = s.New("Shadow", {4.0});
  EXPECT_TRUE(kfl::eq(Get(a, "shd_u_col"), Get(b, "shd_u_col")));
  EXPECT_TRUE(kfl::eq(Get(a, "vbuff_shape"), Get(b, "vbuff_shape")));
  EXPECT_TRUE(kfl::eq(Get(a, "vbuff_shape"), kfl::at(s.Global("colmesh_debug_shapes"), 3)));
  const Value handle = s.Builtin("shader_get_uniform", {s.Builtin("asset_get_index", {containers_testing::S("sh_shadow")}),
                                                        containers_testing::S("u_colour")});
  EXPECT_TRUE(kfl::eq(Get(a, "shd_u_col"), handle));
  // Equality alone would also hold if both lookups had failed with -1.
  EXPECT_GE(kfl::real(handle), 0) << "the shadow shader has the uniform";
  EXPECT_NE(Get(a, "matrix").raw()->m_pArray, Get(b, "matrix").raw()->m_pArray);
  EXPECT_NE(Num(a, "zfight"), Num(b, "zfight"));
  // draw writes the position into the array its member already holds, so with one shared array
  // this call would move b as well.
  s.Call(a, "draw", {1.0, 2.0, 3.0});
  EXPECT_EQ(kfl::real(kfl::at(Get(b, "matrix"), 12)), 0) << "the other shadow stays where it was";
}

// One shadow serves all the cases, so a position that was added up instead of set would show:
// after z -5 the draw at 3 must give exactly 3 + zfight.
TEST_F(Shadows, DrawPlacesTheVolumeAndLeavesTheGameState) {
  struct Case {
    double z, lift;  // element 14 = lift + zfight
    bool ztest;
  } const cases[] = {{-5, 0, true}, {3, 3, false}, {0, 0, true}};  // below 0: raised to the ground
  Value shadow = s.New("Shadow");
  const double zfight = Num(shadow, "zfight");
  for (const Case& c : cases) {
    const std::string what = "z " + std::to_string(c.z);
    s.Builtin("gpu_set_ztestenable", {c.ztest});
    // The write flag, blend mode, cull mode and world matrix start at values draw does not leave
    // behind, so the checks after the call cannot pass on untouched state.
    s.Builtin("gpu_set_zwriteenable", {false});
    s.Builtin("gpu_set_blendmode", {1.0});
    s.Builtin("gpu_set_cullmode", {2.0});
    s.Builtin("shader_reset");
    s.Builtin("matrix_set", {2.0, s.Builtin("matrix_build", {1.0, 2.0, 3.0, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0})});
    s.Call(shadow, "draw", {10.0, 20.0, c.z});
    const std::vector<double> m = Elements(Get(shadow, "matrix"));
    EXPECT_EQ(m[12], 10) << what;
    EXPECT_EQ(m[13], 20) << what;
    EXPECT_NEAR(m[14], c.lift + zfight, 1e-12) << what;
    EXPECT_EQ(m[1], 4) << what;
    EXPECT_EQ(m[10], -64) << what;
    EXPECT_TRUE(kfl::truthy(s.Builtin("gpu_get_zwriteenable"))) << what;
    EXPECT_EQ(kfl::truthy(s.Builtin("gpu_get_ztestenable")), c.ztest) << what << ": the caller's depth test";
    EXPECT_EQ(kfl::real(s.Builtin("gpu_get_blendmode")), 0) << what;
    EXPECT_EQ(kfl::real(s.Builtin("gpu_get_cullmode")), 0) << what;
    ExpectMatrix(Elements(s.Builtin("matrix_get", {2.0})), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, what);
    EXPECT_EQ(kfl::real(s.Builtin("shader_current")), -1) << what << ": the next Draw keeps its own shader";
  }
  s.Builtin("shader_reset");
  s.Builtin("gpu_set_ztestenable", {false});
}

// Flat ground of grey 200 at z 0 seen as the level sees it: an engine camera given the view
// (from the direction 90 at the elevation 60, up along z) and the orthographic projection of
// negative height, applied by the runner, depth tested and written; then a shadow of radius 12.
struct Ground {
  int dark = 0, ground = 0, other = 0;  // grey within 2 of the shadow's, of 200, anything else
  uint32_t centre = 0;
};
// Draws the ground and then the shadow into a 96 x 64 picture and sorts its pixels by grey. The
// ground must come first with its depth written, since the marking pass tests the volume's faces
// against it.
Ground ShadowOnGround(time_testing::GameStructs& s, const Value& shadow, double shade) {
  Picture picture(s, 96, 64);
  const Value cam = s.Builtin("camera_create");
  picture.Draw([&] {
    const double pitch = 60 * M_PI / 180;
    s.Builtin("camera_set_view_mat", {cam, s.Builtin("matrix_build_lookat", {0.0, std::cos(pitch), std::sin(pitch), 0.0,
                                                                             0.0, 0.0, 0.0, 0.0, 1.0})});
    // The eye is one unit from the origin, so the near plane lies far behind it to keep the ground
    // and the volume from being clipped.
    s.Builtin("camera_set_proj_mat", {cam, s.Builtin("matrix_build_projection_ortho", {96.0, -64.0, -10000.0, 10000.0})});
    s.Builtin("camera_apply", {cam});
    // draw leaves the depth test as the caller set it; without it the marking pass would cover
    // everything its faces reach.
    s.Builtin("gpu_set_ztestenable", {true});
    s.Builtin("gpu_set_zwriteenable", {true});
    s.Builtin("draw_set_colour", {double(0xC8C8C8)});
    // Reaches past the picture on every side, even foreshortened: 100 * sin 60 is about 87 against
    // a half height of 32. Each pixel therefore starts as ground.
    s.Builtin("draw_rectangle", {-100.0, -100.0, 100.0, 100.0, false});
    s.Call(shadow, "draw", {0.0, 0.0, 0.0});
    s.Builtin("shader_reset");
    s.Builtin("gpu_set_ztestenable", {false});
    s.Builtin("draw_set_colour", {16777215.0});
  });
  s.Builtin("camera_destroy", {cam});
  Ground g;
  g.centre = picture.At(48, 32);
  for (uint32_t p : picture.Pixels()) {
    bool grey = true, near = true, plain = true;
    // Takes the three colour bytes and leaves out the top one.
    for (int shift = 0; shift < 24; shift += 8) {
      const int c = int(p >> shift & 0xFF);
      grey = grey && c == int(p & 0xFF);
      near = near && std::abs(c - shade) <= 2;
      plain = plain && c == 200;
    }
    // The shadow's grey is tried first, so with a shade of 200 the untouched ground counts as
    // dark, not as ground.
    if (grey && near) ++g.dark;
    else if (plain) ++g.ground;
    else ++g.other;
  }
  return g;
}

// An unmarked ground pixel with destination alpha 1 becomes 200 * alpha, so darkness 0.33 gives
// 134. A marked one holds alpha in its destination alpha and gets 200 * alpha + 200 * (1 - alpha),
// which is 200 again.
TEST_F(Shadows, TheGroundUnderTheVolumeDarkensByItsAlphaWithNoRim) {
  struct Case {
    double darkness, shade;
  } const cases[] = {{0.33, 134}, {1, 0}, {0.5, 100}};
  // The cylinder's eight sides: an octagon of radius 12, seen at 60 degrees.
  const double disc = 2 * std::sqrt(2.0) * 12 * 12 * std::sin(60 * M_PI / 180);
  for (const Case& c : cases) {
    const std::string what = "darkness " + std::to_string(c.darkness);
    Value shadow = s.New("Shadow", {12.0, kfl::undefined(), c.darkness});
    const Ground g = ShadowOnGround(s, shadow, c.shade);
    EXPECT_EQ(g.other, 0) << what << ": only the two greys, no rim";
    // An octagon has the area 2 * sqrt(2) * r * r, about 407 for radius 12, and the view shrinks
    // it to about 353 pixels. The 5 percent allows for pixels along the edge.
    EXPECT_NEAR(g.dark, disc, disc * 0.05) << what;
    EXPECT_NEAR(double(g.centre & 0xFF), c.shade, 2) << what;
    EXPECT_EQ(g.dark + g.ground, 96 * 64) << what;
  }
  // No darkness: the ground as it was.
  const Ground none = ShadowOnGround(s, s.New("Shadow", {12.0, kfl::undefined(), 0.0}), 200);
  EXPECT_EQ(none.dark, 96 * 64);
}

}  // namespace Shadow_test
