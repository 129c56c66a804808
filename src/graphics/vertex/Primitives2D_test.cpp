// 2D primitives: the draw state, the vertices each shape hands the batch (read back from
// the batch before it is flushed, no device needed), and shapes drawn headless through
// OpenGL and compared pixel by pixel.
#include "graphics/vertex/BatchTestSupport.h"

#include <cmath>

namespace {

struct Pending {
  int count = 0, kind = 0, vertexKind = 0;
  const void* data = nullptr;
};

Pending Peek() {
  Pending p;
  p.data = VertexBuilder_PeekPending(&p.count, &p.kind, &p.vertexKind);
  return p;
}

// The batch of the shape just drawn (the previous ones flushed).
class PrimitivesTest : public BatchTest {
 protected:
  void SetUp() override {
    BatchTest::SetUp();
    VertexBuilder_Flush();
  }
};

TEST_F(PrimitivesTest, ColourAlphaAndPrecisionFollowTheirRules) {
  EXPECT_EQ(Draw_GetColour(), 0xFF000000u);
  Draw_SetColour(0x12345678u);
  EXPECT_EQ(Draw_GetColour(), 0xFF345678u);
  const struct {
    float alpha;
    uint32_t byte;
  } alphas[] = {{2.0f, 255}, {0.5f, 127}, {-1.0f, 0}, {1.0f, 255}, {0.1f, 25}};
  for (const auto& a : alphas) {
    Draw_SetAlpha(a.alpha);
    EXPECT_EQ(Draw_GetColour() >> 24, a.byte) << a.alpha;
    EXPECT_FLOAT_EQ(Draw_GetAlpha(), static_cast<float>(a.byte) / 255.0f);
    EXPECT_EQ(Draw_GetColour() & 0xFFFFFFu, 0x345678u);
  }
  EXPECT_EQ(Colour_FromRGB(0x101, 2, 3), 0x030201u);
  EXPECT_EQ(Draw_GetCirclePrecision(), 24);
  const int precisions[][2] = {{30, 28}, {2, 4}, {100, 64}, {64, 64}, {4, 4}, {7, 4}, {-5, 4}};
  for (const auto& p : precisions) {
    Draw_SetCirclePrecision(p[0]);
    EXPECT_EQ(Draw_GetCirclePrecision(), p[1]) << p[0];
  }
  Draw_SetDepth(20000);
  EXPECT_EQ(Draw_GetDepth(), 16000.0f);
  Draw_SetDepth(-20000);
  EXPECT_EQ(Draw_GetDepth(), -16000.0f);
}

TEST_F(PrimitivesTest, QuadColoursCarryCornerIdsWhenAsked) {
  const uint32_t* w = Draw_QuadColours(0xFFFFFF, 1.0f);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(w[i], 0xFFFFFFFFu);
  Draw_SetCornerIds(true);
  for (uint32_t colour : {0xFFFFFFu, 0x123456u}) {
    const uint32_t* c = Draw_QuadColours(colour, 0.5f);
    const uint32_t ids[4] = {0, 1, 0x10000, 0x10001};
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(c[i] & 0x10001u, ids[i]) << i;
      EXPECT_EQ(c[i] >> 24, 127u);
      EXPECT_EQ(c[i] & 0xFEFEFEu, colour & 0xFEFEFEu);
    }
  }
  Draw_SetCornerIds(false);
  const uint32_t* c = Draw_QuadColours(0xFFFFFF, 0.5f);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(c[i], 0x7FFFFFFFu);
  EXPECT_EQ(Draw_QuadColours(0xFFFFFF, 3.0f)[0] >> 24, 255u);
  EXPECT_EQ(Draw_QuadColours(0x10, -1.0f)[2], 0x10u);
}

TEST_F(PrimitivesTest, RectangleVerticesTakeTheOffsetAndTheNudge) {
  Draw_SetColour(0x0000FF);
  Draw_Rectangle(0, 0, 10, 10, false);
  Pending p = Peek();
  ASSERT_EQ(p.count, 5);
  EXPECT_EQ(p.kind, kPrimTriangleFan);
  EXPECT_EQ(p.vertexKind, kVertexTextured);
  const float expect[5][2] = {{0, 0}, {11.01f, 0}, {11.01f, 11.01f}, {0, 11.01f}, {0, 0}};
  auto* v = static_cast<const VertexTextured*>(p.data);
  for (int i = 0; i < 5; ++i) {
    EXPECT_FLOAT_EQ(v[i].x, expect[i][0]) << i;
    EXPECT_FLOAT_EQ(v[i].y, expect[i][1]) << i;
    EXPECT_EQ(v[i].colour, 0xFF0000FFu);
    EXPECT_EQ(v[i].u, 0.0f);
  }
  // Reversed corners are ordered after the offset; a fractional edge is not nudged.
  VertexBuilder_Flush();
  Draw_Rectangle(10.5f, 10, 0, 0, false);
  v = static_cast<const VertexTextured*>(Peek().data);
  EXPECT_FLOAT_EQ(v[0].x, 1.0f);
  EXPECT_FLOAT_EQ(v[0].y, 1.0f);
  EXPECT_FLOAT_EQ(v[2].x, 10.5f);
  EXPECT_FLOAT_EQ(v[2].y, 10.01f);
  // Outlined: a closed strip, then a point at each corner.
  VertexBuilder_Flush();
  Draw_RectangleColour(2, 3, 5, 7, 1, 2, 3, 4, true);
  p = Peek();
  ASSERT_EQ(p.count, 4);
  EXPECT_EQ(p.kind, kPrimPointList);
  auto* pts = static_cast<const VertexPlain*>(p.data);
  const float corners[4][2] = {{2, 3}, {6.01f, 3}, {6.01f, 8.01f}, {2, 8.01f}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(pts[i].x, corners[i][0]);
    EXPECT_FLOAT_EQ(pts[i].y, corners[i][1]);
    EXPECT_EQ(pts[i].colour, 0xFF000000u | static_cast<uint32_t>(i + 1));
  }
}

TEST_F(PrimitivesTest, ShapesHandTheBatchTheirVertices) {
  struct Case {
    const char* name;
    void (*draw)();
    int count, kind, vertexKind;
    float x0, y0;  // first vertex
  };
  const Case cases[] = {
      {"point", [] { Draw_Point(3, 4); }, 1, kPrimPointList, kVertexPlain, 4, 5},
      {"line", [] { Draw_Line(3, 4, 9, 4); }, 2, kPrimLineList, kVertexPlain, 4, 5},
      {"line width", [] { Draw_LineWidth(0, 0, 10, 0, 4); }, 4, kPrimTriangleFan, kVertexPlain, 1, 3},
      {"triangle", [] { Draw_EmitQuad(1, 2, 3, 4, 5, 6, false); }, 3, kPrimTriangleList, kVertexPlain, 2, 3},
      {"triangle outline", [] { Draw_EmitQuad(1, 2, 3, 4, 5, 6, true); }, 4, kPrimLineStrip, kVertexPlain, 2, 3},
      {"circle", [] { Draw_Circle(10, 10, 5, false); }, 72, kPrimTriangleList, kVertexPlain, 11, 11},
      {"circle outline", [] { Draw_Circle(10, 10, 5, true); }, 25, kPrimLineStrip, kVertexPlain, 16, 11},
      {"ellipse", [] { Draw_Ellipse(0, 0, 20, 10, true); }, 25, kPrimLineStrip, kVertexPlain, 21, 6},
      {"round rect", [] { Draw_RoundRect(0, 0, 20, 10, 4, 4, false); }, 30, kPrimTriangleFan, kVertexTextured,
       11.005f, 6.005f},
      {"round rect outline", [] { Draw_RoundRect(0, 0, 20, 10, 4, 4, true); }, 30, kPrimLineStrip,
       kVertexTextured, 21.01f, 9.01f},
      {"arrow head", [] { Draw_Arrow(0, 0, 30, 0, 6); }, 3, kPrimTriangleList, kVertexTextured, 25, 3},
  };
  for (const Case& c : cases) {
    VertexBuilder_Flush();
    c.draw();
    const Pending p = Peek();
    EXPECT_EQ(p.count, c.count) << c.name;
    EXPECT_EQ(p.kind, c.kind) << c.name;
    ASSERT_EQ(p.vertexKind, c.vertexKind) << c.name;
    const float* f = static_cast<const float*>(p.data);
    const float x = c.vertexKind == kVertexPlain ? f[0] : f[3], y = c.vertexKind == kVertexPlain ? f[1] : f[4];
    EXPECT_NEAR(x, c.x0, 1e-4) << c.name;
    EXPECT_NEAR(y, c.y0, 1e-4) << c.name;
  }
  // The wide line: half the width each side of the line, the colours by end.
  VertexBuilder_Flush();
  Draw_LineWidthColour(0, 0, 10, 0, 4, 0x11, 0x22);
  auto* w = static_cast<const VertexPlain*>(Peek().data);
  const float wide[4][2] = {{1, 3}, {11, 3}, {11, -1}, {1, -1}};
  const uint32_t ends[4] = {0x11, 0x22, 0x22, 0x11};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(w[i].x, wide[i][0]);
    EXPECT_FLOAT_EQ(w[i].y, wide[i][1]);
    EXPECT_EQ(w[i].colour, ends[i]);
  }
  // Corner-coloured triangles take the draw alpha, as the other coloured shapes do.
  Draw_SetAlpha(0.5f);
  VertexBuilder_Flush();
  Draw_EmitQuadColoured(0, 0, 10, 0, 0, 10, 0x11, 0x22, 0x33, false);
  auto* t = static_cast<const VertexPlain*>(Peek().data);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(t[i].colour, 0x7F000000u | (0x11u * (i + 1)));
  Draw_SetAlpha(1.0f);
  // The arrow head: tip at the end, base corners a third of the size to either side.
  VertexBuilder_Flush();
  Draw_Arrow(0, 0, 30, 0, 6);
  auto* a = static_cast<const VertexTextured*>(Peek().data);
  EXPECT_FLOAT_EQ(a[1].x, 31);
  EXPECT_FLOAT_EQ(a[2].x, 25);
  EXPECT_FLOAT_EQ(a[2].y, -1);
  // Zero-length wide lines and arrows draw nothing.
  VertexBuilder_Flush();
  Draw_LineWidth(5, 5, 5, 5, 3);
  Draw_Arrow(5, 5, 5, 5, 3);
  EXPECT_EQ(Peek().count, 0);
}

TEST_F(PrimitivesTest, HealthBarBlendsColoursAndShortensTheBar) {
  Draw_SetAlpha(0.5f);
  const uint32_t red = 0x0000FF, green = 0x00FF00;
  const uint32_t mid = Colour_Merge(red, green, 0.5f);
  EXPECT_EQ(mid, 0x008080u);
  Draw_HealthBar(0, 0, 100, 10, 75, 0, red, mid, green, 7, false, false);
  const Pending p = Peek();
  ASSERT_EQ(p.count, 5);
  auto* v = static_cast<const VertexTextured*>(p.data);
  EXPECT_EQ(v[0].colour, 0x7F00C040u);
  EXPECT_FLOAT_EQ(v[0].x, 0);
  EXPECT_FLOAT_EQ(v[1].x, 76.01f);
  const struct {
    int direction;
    float left, top, right, bottom;
  } dirs[] = {{0, 0, 0, 51.01f, 11.01f}, {1, 50, 0, 101.01f, 11.01f}, {2, 0, 0, 101.01f, 6.01f},
              {3, 0, 5, 101.01f, 11.01f}};
  for (const auto& d : dirs) {
    VertexBuilder_Flush();
    Draw_HealthBar(0, 0, 100, 10, 50, 0, red, mid, green, d.direction, false, false);
    v = static_cast<const VertexTextured*>(Peek().data);
    EXPECT_FLOAT_EQ(v[0].x, d.left) << d.direction;
    EXPECT_FLOAT_EQ(v[0].y, d.top) << d.direction;
    EXPECT_FLOAT_EQ(v[2].x, d.right) << d.direction;
    EXPECT_FLOAT_EQ(v[2].y, d.bottom) << d.direction;
  }
  EXPECT_EQ(v[0].colour & 0xFFFFFFu, mid);
  // Amount 0 leaves only the back.
  VertexBuilder_Flush();
  VertexBuilder_ResetStats();
  Draw_HealthBar(0, 0, 100, 10, -5, 0x333333, red, mid, green, 0, true, false);
  EXPECT_EQ(static_cast<const VertexTextured*>(Peek().data)[0].colour, 0x7F333333u);
}

bool LookupIndex(int64_t value, DeviceTexture** texture) {
  if (value != 3) return false;
  *texture = nullptr;
  return true;
}
bool LookupEntry(int64_t value, PrimitiveTextureEntry* entry) {
  if (value != 100000) return false;
  *entry = {nullptr, 32, 16, 64, 32, 256, 128};
  return true;
}

TEST_F(PrimitivesTest, PrimitiveBuilderCollectsUpTo1001VerticesAndMapsPageEntries) {
  Draw_PrimitiveBegin(kPrimTriangleList, -1);
  for (int i = 0; i < 1005; ++i) Draw_PrimitiveVertex(static_cast<float>(i), 0);
  EXPECT_EQ(Draw_PrimitiveVertexCount(), 1001);
  Draw_PrimitiveEnd();
  EXPECT_EQ(Peek().count, 1001);
  EXPECT_EQ(Peek().kind, kPrimTriangleList);

  // Too few vertices for one primitive, or a kind outside 1..6: nothing.
  const int few[][2] = {{2, 1}, {3, 1}, {4, 2}, {5, 2}, {6, 2}, {7, 5}, {0, 5}};
  for (const auto& f : few) {
    VertexBuilder_Flush();
    Draw_PrimitiveBegin(f[0], -1);
    for (int i = 0; i < f[1]; ++i) Draw_PrimitiveVertexColour(0, 0, 0xFF, 0.5f);
    Draw_PrimitiveEnd();
    EXPECT_EQ(Peek().count, 0) << f[0];
  }

  VertexBuilder_Flush();
  Draw_PrimitiveBegin(5, -1);
  EXPECT_TRUE(errors().empty());
  Draw_PrimitiveBegin(kPrimPointList, 5);
  ASSERT_EQ(errors().size(), 1u);
  EXPECT_EQ(errors()[0], "Illegal texture supplied.");
  // The kind stays and later vertices are still collected.
  Draw_PrimitiveVertexColour(1, 2, 0x123456, 0.5f);
  Draw_PrimitiveEnd();
  auto* v = static_cast<const VertexTextured*>(Peek().data);
  ASSERT_EQ(Peek().count, 1);
  EXPECT_EQ(v[0].colour, 0x7F123456u);

  Draw_SetPrimitiveTextureLookup(LookupIndex, LookupEntry);
  VertexBuilder_Flush();
  Draw_PrimitiveBegin(kPrimPointList, 3);
  Draw_PrimitiveVertexTexture(0, 0, 0.25f, 0.5f);
  Draw_PrimitiveEnd();
  v = static_cast<const VertexTextured*>(Peek().data);
  EXPECT_FLOAT_EQ(v[0].u, 0.25f);
  VertexBuilder_Flush();
  Draw_PrimitiveBegin(kPrimPointList, 100000);
  Draw_PrimitiveVertexTextureColour(0, 0, 0.5f, 0.5f, 0xFF, 1.0f);
  Draw_PrimitiveVertex(0, 0);
  Draw_PrimitiveEnd();
  v = static_cast<const VertexTextured*>(Peek().data);
  EXPECT_FLOAT_EQ(v[0].u, (64 * 0.5f + 32) / 256);
  EXPECT_FLOAT_EQ(v[0].v, (32 * 0.5f + 16) / 128);
  EXPECT_EQ(v[1].u, 0.0f);
  EXPECT_EQ(errors().size(), 1u);
  Draw_SetPrimitiveTextureLookup(nullptr, nullptr);
  VertexBuilder_Flush();
}

// ---------------------------------------------------------------- pixels

constexpr uint32_t kBack = 0xFF000000u;
constexpr uint32_t kInk = 0xFF20C0F0u;

TEST_F(PrimitivesTest, FilledRectanglesCoverExactlyTheirPixels) {
  Start(kBack);
  Draw_SetColour(kInk);
  const int rects[][4] = {{4, 4, 13, 9}, {20, 2, 20, 2}, {30, 10, 62, 46}, {12, 30, 2, 20}};
  // The pixels covered, inclusive. Reversed corners are ordered after the offset of the
  // second corner, so such a rectangle covers (x2 + 1 .. x1 - 1) x (y2 + 1 .. y1 - 1).
  const int covered[][4] = {{4, 4, 13, 9}, {20, 2, 20, 2}, {30, 10, 62, 46}, {3, 21, 11, 29}};
  for (const auto& r : rects) Draw_Rectangle(r[0], r[1], r[2], r[3], false);
  const auto px = Read();
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      bool inside = false;
      for (const auto& r : covered) inside |= x >= r[0] && x <= r[2] && y >= r[1] && y <= r[3];
      ASSERT_EQ(At(px, x, y), inside ? kInk : kBack) << x << "," << y;
    }
}

TEST_F(PrimitivesTest, OutlinesLinesAndCirclesLandWithinAPixel) {
  Start(kBack);
  Draw_SetColour(kInk);
  Draw_Rectangle(4, 4, 20, 16, true);
  auto px = Read();
  // Corners exact (their points); edges within a pixel; the inside empty.
  for (auto [x, y] : {std::pair{4, 4}, {21, 4}, {21, 17}, {4, 17}})
    EXPECT_EQ(CountIn(px, x - 1, y - 1, x, y, kInk) > 0, true) << x << "," << y;
  EXPECT_GE(CountIn(px, 6, 3, 18, 5, kInk), 13);
  EXPECT_GE(CountIn(px, 3, 6, 5, 14, kInk), 9);
  EXPECT_EQ(CountIn(px, 7, 7, 17, 13, kInk), 0);

  Graphics_Clear(kBack, 1.0f, 1);
  Draw_Line(2, 30, 60, 30);
  px = Read();
  for (int x = 4; x < 58; ++x) EXPECT_GE(CountIn(px, x, 30, x, 31, kInk), 1) << x;
  EXPECT_EQ(CountIn(px, 0, 0, kW - 1, 28, kInk), 0);
  EXPECT_EQ(CountIn(px, 0, 33, kW - 1, kH - 1, kInk), 0);

  Graphics_Clear(kBack, 1.0f, 1);
  Draw_Circle(32, 24, 10, false);
  px = Read();
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const float d = std::hypot(x + 0.5f - 33.0f, y + 0.5f - 25.0f);
      if (d < 9.0f) {
        ASSERT_EQ(At(px, x, y), kInk) << x << "," << y;
      } else if (d > 11.0f) {
        ASSERT_EQ(At(px, x, y), kBack) << x << "," << y;
      }
    }

  Graphics_Clear(kBack, 1.0f, 1);
  Draw_Circle(32, 24, 10, true);
  px = Read();
  EXPECT_EQ(CountIn(px, 27, 19, 37, 29, kInk), 0);
  for (int k = 0; k < 24; ++k) {
    const float a = 2.0f * 3.14159265f * static_cast<float>(k) / 24.0f;
    const int x = static_cast<int>(33 + 10 * std::cos(a)), y = static_cast<int>(25 + 10 * std::sin(a));
    EXPECT_GE(CountIn(px, x - 1, y - 1, x + 1, y + 1, kInk), 1) << k;
  }
}

TEST_F(PrimitivesTest, TrianglesRoundRectsArrowsAndBarsFillTheirInsides) {
  Start(kBack);
  Draw_SetColour(kInk);
  Draw_EmitQuad(2, 2, 20, 2, 2, 20, false);
  Draw_RoundRect(30, 2, 60, 20, 8, 8, false);
  Draw_Arrow(2, 40, 30, 40, 8);
  Draw_HealthBar(34, 30, 60, 44, 50, 0x404040, 0x0000FF, 0x00FFFF, 0x00FF00, 0, true, true);
  const auto px = Read();
  EXPECT_EQ(At(px, 6, 6), kInk);
  EXPECT_EQ(At(px, 18, 18), kBack);
  EXPECT_EQ(At(px, 45, 11), kInk);
  EXPECT_EQ(At(px, 31, 3), kBack);   // the rounded corner is cut off
  EXPECT_EQ(At(px, 45, 3), kInk);    // the straight edge is not
  EXPECT_EQ(At(px, 27, 41), kInk);   // inside the head
  EXPECT_EQ(At(px, 27, 36), kBack);  // outside it
  EXPECT_EQ(At(px, 40, 37), 0xFF00FFFFu);  // the bar in the middle colour
  EXPECT_EQ(At(px, 55, 37), 0xFF404040u);  // the back beyond it
  EXPECT_EQ(At(px, 34, 30), 0xFF000000u);  // the black border
}

// Corner colours carry no alpha of their own: the draw alpha applies, as to the other shapes.
TEST_F(PrimitivesTest, ColouredTrianglesTakeTheDrawAlpha) {
  Start(0xFFFFFFFFu);
  Draw_EmitQuadColoured(2, 2, 20, 2, 2, 20, 0x0000FF, 0x0000FF, 0x0000FF, false);
  Draw_SetAlpha(0.5f);
  Draw_EmitQuadColoured(30, 2, 48, 2, 30, 20, 0x0000FF, 0x0000FF, 0x0000FF, false);
  const auto px = Read();
  EXPECT_EQ(At(px, 6, 6), 0xFF0000FFu);
  const uint32_t c = At(px, 34, 6);
  EXPECT_EQ(c & 0xFF, 0xFFu);
  EXPECT_NEAR(static_cast<int>((c >> 8) & 0xFF), 128, 1);
  EXPECT_EQ(At(px, 24, 6), 0xFFFFFFFFu);
}

TEST_F(PrimitivesTest, AlphaBlendsShapesOverWhatIsThere) {
  Start(0xFFFFFFFFu);
  Draw_SetColour(0x000000);
  Draw_SetAlpha(0.5f);
  Draw_Rectangle(0, 0, 9, 9, false);
  Draw_Clear(0xFF00FF00u);
  Draw_Rectangle(10, 10, 19, 19, false);
  const auto px = Read();
  EXPECT_EQ(At(px, 2, 2), 0xFF00FF00u);
  const uint32_t c = At(px, 12, 12);
  EXPECT_EQ(c & 0xFF, 0u);
  EXPECT_NEAR(static_cast<int>((c >> 8) & 0xFF), 128, 1);
}

}  // namespace

// Start-up never resets the drawing state, so the circle table has to be ready from the
// first frame (the centre lands one pixel on, as every shape). It may share a process with
// other suites, which leave the drawing state as they found it (BatchTest).
TEST(CircleTableAtStartUp, TheFirstCircleReachesItsRadius) {
  VertexBuilder_InstallHooks();
  VertexBuilder_Flush();
  Draw_Circle(10, 10, 5, false);
  const Pending p = Peek();
  ASSERT_EQ(p.count, 72);
  const auto* v = static_cast<const VertexPlain*>(p.data);
  float farthest = 0.0f;
  for (int i = 0; i < p.count; ++i) farthest = std::max(farthest, std::hypot(v[i].x - 11.0f, v[i].y - 11.0f));
  EXPECT_NEAR(farthest, 5.0f, 0.01f);
  VertexBuilder_Flush();
  Graphics_Hooks() = GraphicsHooks{};
}
