/*
 * Checks matrix inversion, and how the view area, view matrices, bounds, frustum and render size
 * of the graphics module follow one another. The inversion tests use local matrices only. The
 * others work on shared graphics state, so each sets the view area, matrices or sizes it depends
 * on before reading results. Expected values are worked out by hand or by mapping a result back to
 * its input, with tolerances for single precision.
 */
#include "graphics/Graphics.h"
#include "graphics/matrix/Matrix.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Takes at most 16 values in row order; elements not given stay 0.
Matrix Make(std::initializer_list<float> values) {
  Matrix m{};
  int i = 0;
  for (float v : values) m.m[i++] = v;
  return m;
}

// Matrix_Invert refuses only a determinant of exactly 0, so the cases use small whole numbers, for
// which float arithmetic is exact. In the first, row 1 is twice row 0.
TEST(Matrix, InvertRefusesSingularAndLeavesItUnchanged) {
  const Matrix cases[] = {
      Make({1, 2, 3, 4, 2, 4, 6, 8, 0, 0, 1, 0, 0, 0, 0, 1}),  // two dependent rows
      Make({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
      Make({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 5, 6, 7, 1}),  // flattened z
  };
  for (const Matrix& c : cases) {
    Matrix m = c;
    EXPECT_FALSE(Matrix_Invert(&m));
    // Compared exactly: a refused matrix must not be touched at all.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m.m[i], c.m[i]);
  }
}

TEST(Matrix, InvertTimesOriginalIsIdentity) {
  Matrix view, projection, m;
  Matrix_BuildLookAt(&view, {10, 20, -30}, {1, 2, 3}, {0, 1, 0});
  Matrix_BuildOrtho(&projection, 640, -480, 1, 32000);
  Matrix_Multiply(&m, view, projection);
  Matrix inv = m;
  ASSERT_TRUE(Matrix_Invert(&inv));
  Matrix product;
  Matrix_Multiply(&product, m, inv);
  // In a 4x4 array the diagonal sits at 0, 5, 10 and 15, the multiples of 5.
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(product.m[i], (i % 5 == 0) ? 1.0f : 0.0f, 1e-4f) << i;
}

TEST(Matrix, TwoDimensionalViewMapsCornersWithYDown) {
  Graphics_SetViewArea(100, 50, 640, 480, 0);
  const Matrix& vp = Graphics_GetViewProjection();
  const Vec3 topLeft = Matrix_TransformPoint(vp, {100, 50, 0});
  // The far corner is the origin plus the size: 100 + 640 = 740 and 50 + 480 = 530.
  const Vec3 bottomRight = Matrix_TransformPoint(vp, {740, 530, 0});
  EXPECT_NEAR(topLeft.x, -1.0f, 1e-4f);
  EXPECT_NEAR(topLeft.y, 1.0f, 1e-4f);
  EXPECT_NEAR(bottomRight.x, 1.0f, 1e-4f);
  EXPECT_NEAR(bottomRight.y, -1.0f, 1e-4f);
  // Depth 0 to 1 from the near plane at 1 to the far one at 32000 in front of z = -16000.
  EXPECT_NEAR(topLeft.z, (16000.0f - 1.0f) / 31999.0f, 1e-4f);
}

struct BoundsCase {
  float x, y, w, h, angle;
  float left, top, right, bottom;
};

TEST(GraphicsView, BoundsOfPlainAndRotatedViews) {
  // The unrotated view is expected to reach 0.999 beyond each side, the rotated ones have no such
  // margin, not even at 180 degrees. At 45 degrees the 100x100 view centred on (60, 70) extends by
  // half its diagonal, 50 * 1.41421 = 70.7107.
  const BoundsCase cases[] = {
      {0, 0, 640, 480, 0, -0.999f, -0.999f, 640.999f, 480.999f},
      // A 100x50 view at 90 degrees: 50 wide and 100 high about the same centre.
      {0, 0, 100, 50, 90, 25, -25, 75, 75},
      {0, 0, 100, 50, -90, 25, -25, 75, 75},
      {10, 20, 100, 100, 45, 60 - 70.7107f, 70 - 70.7107f, 60 + 70.7107f, 70 + 70.7107f},
      {0, 0, 100, 50, 180, 0, 0, 100, 50},
  };
  for (const BoundsCase& c : cases) {
    Graphics_SetViewArea(c.x, c.y, c.w, c.h, c.angle);
    const ViewBounds b = Graphics_GetViewBounds();
    EXPECT_NEAR(b.left, c.left, 1e-3f) << c.angle;
    EXPECT_NEAR(b.top, c.top, 1e-3f) << c.angle;
    EXPECT_NEAR(b.right, c.right, 1e-3f) << c.angle;
    EXPECT_NEAR(b.bottom, c.bottom, 1e-3f) << c.angle;
  }
}

TEST(GraphicsView, SettingTheViewAreaRaisesTheViewChangedFlag) {
  // Cleared first, so the flag seen below can only come from the call under test.
  Graphics_ClearViewChanged();
  Graphics_SetViewArea(10, 20, 300, 200, 30);
  EXPECT_TRUE(Graphics_ViewChangedFlag());
  Graphics_ClearViewChanged();
}

TEST(GraphicsView, ExtentsFromMatricesGiveTheViewAreaBack) {
  const ViewArea cases[] = {{0, 0, 640, 480, 0}, {100, 200, 320, 240, 30}, {-50, 10, 200, 100, 270}};
  for (const ViewArea& c : cases) {
    Graphics_SetViewArea(c.x, c.y, c.width, c.height, c.angle);
    Matrix view, projection;
    Graphics_GetMatrix(kMatrixView, &view);
    Graphics_GetMatrix(kMatrixProjection, &projection);
    // Overwrites the area with a different one, so the values read back must come from the two
    // matrices and not from the earlier call.
    Graphics_SetViewArea(0, 0, 1, 1, 0);
    Graphics_UpdateViewExtents(view, projection, nullptr, nullptr);
    const ViewArea a = Graphics_GetViewArea();
    EXPECT_NEAR(a.x, c.x, 0.05f);
    EXPECT_NEAR(a.y, c.y, 0.05f);
    EXPECT_NEAR(a.width, c.width, 0.05f);
    EXPECT_NEAR(a.height, c.height, 0.05f);
    EXPECT_GE(a.angle, 0.0f);
    EXPECT_LT(a.angle, 360.0f);
  }
}

TEST(GraphicsView, PerspectiveProjectionShowsTheWholeRoom) {
  Matrix view, projection;
  Matrix_Identity(&view);
  Matrix_Identity(&projection);
  // Element 11 feeds z into w, which is what makes this projection a perspective one.
  projection.m[11] = 1.0f;
  Graphics_UpdateViewExtents(view, projection, nullptr, nullptr);
  const ViewArea a = Graphics_GetViewArea();  // no room: 1 x 1
  EXPECT_EQ(a.width, 1.0f);
  EXPECT_EQ(a.height, 1.0f);
  EXPECT_EQ(a.x, 0.0f);
}

TEST(GraphicsView, FrustumFollowsTheViewAndIsNormalised) {
  Graphics_SetViewArea(0, 0, 200, 100, 0);
  const FrustumPlane* p = Graphics_GetViewFrustum();
  // With a normal of length 1, the plane expression is a true distance, positive on the inner
  // side.
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(std::sqrt(p[i].a * p[i].a + p[i].b * p[i].b + p[i].c * p[i].c), 1.0f, 1e-5f);
  // The left plane passes through x = 0: a point at x = 10 is inside, x = -10 outside.
  EXPECT_GT(p[0].a * 10 + p[0].d, 0.0f);
  EXPECT_LT(p[0].a * -10 + p[0].d, 0.0f);
  Graphics_SetViewArea(-100, 0, 200, 100, 0);
  p = Graphics_GetViewFrustum();
  // x = -90 lies outside the earlier left plane at x = 0, so a stale frustum would fail here.
  EXPECT_GT(p[0].a * -90 + p[0].d, 0.0f);  // recomputed after the change
}

TEST(GraphicsView, RenderSizeIsClampedToTheTargetClientSize) {
  Graphics_SetTargetClientSize(320, 240);
  Graphics_SetRenderSize(1000, 100);
  int w = 0, h = 0;
  Graphics_GetRenderSize(&w, &h);
  // The width is cut from 1000 to 320, while 100 is below the limit of 240 and stays. The view
  // area takes the clamped width.
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 100);
  EXPECT_EQ(Graphics_GetViewArea().width, 320.0f);
  // Keeps the 320x240 limit from carrying over to later tests.
  Graphics_SetTargetClientSize(0, 0);
}

}  // namespace
