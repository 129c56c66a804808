// The vertex batch through the OpenGL device headless: each vertex kind drawn and read
// back, merging and splitting of batches, fans, growth, bad vertex kinds, and the built-in
// shaders' alpha test, fog and lights.
#include "graphics/gl/GLDevice.h"
#include "graphics/vertex/BatchTestSupport.h"
#include "graphics/vertex/VertexFormat.h"

#include <cstring>

namespace {

// Opaque, with three different colour bytes, so a pixel read back equals it only when channel
// order and alpha both came through intact.
constexpr uint32_t kColour = 0xFF3366CCu;

// Two triangles over [x1, x2) x [y1, y2) in the vertex kind's layout.
void Quad(int vertexKind, int stride, float x1, float y1, float x2, float y2, uint32_t colour,
          DeviceTexture* texture = nullptr, int kind = kPrimTriangleList) {
  // The triangles share the diagonal from (x2, y1) to (x1, y2). The same six points are sent
  // whatever `kind` is, so a line list gets three lines and a fan or strip four triangles.
  const float xs[6] = {x1, x2, x1, x1, x2, x2}, ys[6] = {y1, y1, y2, y2, y1, y2};
  // `stride` must be the vertex kind's real size, since it alone steps through the reserved
  // memory.
  auto* v = static_cast<uint8_t*>(VertexBuilder_Alloc(kind, texture, vertexKind, 6));
  for (int i = 0; i < 6; ++i) {
    uint8_t* p = v + i * stride;
    // A vertex kind with no case below stays all zero instead of keeping whatever the staging
    // memory held.
    std::memset(p, 0, static_cast<size_t>(stride));
    switch (vertexKind) {
      case kVertexPlain: *reinterpret_cast<VertexPlain*>(p) = {xs[i], ys[i], 0, colour}; break;
      // Position comes last in this layout, after texture coordinates and colour. Both coordinates
      // are 0.5, so the whole quad samples the middle of the texture.
      case kVertexTextured: *reinterpret_cast<VertexTextured*>(p) = {0.5f, 0.5f, colour, xs[i], ys[i], 0}; break;
      // The normal (0, 0, -1) faces the viewer; the lighting test depends on it.
      case kVertex3D:
        *reinterpret_cast<Vertex3D*>(p) = {xs[i], ys[i], 0, 0, 0, -1, colour, 0.5f, 0.5f};
        break;
      default: break;
    }
  }
}

// A format of (type, usage) pairs; returns its id.
int MakeFormat(std::initializer_list<std::pair<int, int>> elements) {
  // EXPECT rather than ASSERT, because the ASSERT macros can only return from a void function. The
  // elements added between begin and end make up the format, in call order, and the caller deletes
  // the id it gets.
  EXPECT_TRUE(VertexFormat_Begin());
  for (auto [type, usage] : elements) EXPECT_TRUE(VertexFormat_AddCustom(type, usage));
  return VertexFormat_End();
}

TEST_F(BatchTest, EachBuiltInVertexKindDrawsInItsColour) {
  Start();
  const int kinds[] = {kVertexPlain, kVertexTextured, kVertex3D};
  for (int kind : kinds) {
    Graphics_Clear(0xFF000000u, 1.0f, 1);
    // The kind doubles as the stride: the built-in kinds' values are their vertex sizes in bytes,
    // 16, 24 and 36.
    Quad(kind, kind, 8, 8, 24, 20, kColour, Texture_GetWhite());
    const auto px = Read();
    // CountIn takes inclusive corners, so 8..23 by 8..19 is 16 * 12 = 192 pixels. The three pixels
    // checked next lie just past the left, right and bottom edges and must stay background.
    EXPECT_EQ(CountIn(px, 8, 8, 23, 19, kColour), 16 * 12) << kind;
    EXPECT_EQ(At(px, 7, 8), 0xFF000000u) << kind;
    EXPECT_EQ(At(px, 24, 19), 0xFF000000u) << kind;
    EXPECT_EQ(At(px, 8, 20), 0xFF000000u) << kind;
  }
  // A draw that fails only leaves a line in the log, so the log is searched as well as the pixels.
  EXPECT_EQ(log().find("Draw failed"), std::string::npos) << log();
}

TEST_F(BatchTest, VertexFormatsPickTheMatchingBuiltInShaders) {
  Start();
  // Position and colour; with texture coordinates; with normal and texture coordinates.
  const int f6 = MakeFormat({{2, 1}, {5, 2}});
  // Colour comes before position here, so a shader setup that assumed position first would show
  // up.
  const int f22 = MakeFormat({{5, 2}, {3, 1}, {2, 4}});
  const int f30 = MakeFormat({{3, 1}, {3, 3}, {5, 2}, {2, 4}});
  // The mask has bit 1 << usage for each element: usages 1 and 2 give 2 + 4 = 6, adding usage 4
  // gives 22, and adding usage 3 as well gives 30.
  ASSERT_EQ(VertexFormat_Get(f6)->usageMask, 6u);
  ASSERT_EQ(VertexFormat_Get(f22)->usageMask, 22u);
  ASSERT_EQ(VertexFormat_Get(f30)->usageMask, 30u);
  const float xs[6] = {8, 24, 8, 8, 24, 24}, ys[6] = {8, 8, 20, 20, 8, 20};
  for (int id : {f6, f22, f30}) {
    Graphics_Clear(0xFF000000u, 1.0f, 1);
    const VertexFormat* f = VertexFormat_Get(id);
    auto* v = static_cast<uint8_t*>(VertexBuilder_Alloc(kPrimTriangleList, Texture_GetWhite(), id, 6));
    // Zeroing covers what the loop leaves out: the third position coordinate of the two larger
    // formats, and the normal.
    std::memset(v, 0, static_cast<size_t>(f->stride) * 6);
    for (int i = 0; i < 6; ++i) {
      uint8_t* p = v + i * f->stride;
      for (int e = 0; e < f->elementCount; ++e) {
        const VertexFormatElement& el = f->elements[e];
        if (el.usage == 1) {
          // Two floats fit both position types; a float3 position keeps z = 0 from the memset.
          const float pos[2] = {xs[i], ys[i]};
          std::memcpy(p + el.offset, pos, sizeof(pos));
        } else if (el.usage == 2) {
          std::memcpy(p + el.offset, &kColour, 4);
        } else if (el.usage == 4) {
          const float uv[2] = {0.5f, 0.5f};
          std::memcpy(p + el.offset, uv, sizeof(uv));
        }
      }
    }
    const auto px = Read();
    EXPECT_EQ(CountIn(px, 8, 8, 23, 19, kColour), 16 * 12) << std::hex << id;
    EXPECT_EQ(At(px, 30, 30), 0xFF000000u);
  }
  EXPECT_EQ(log().find("Draw failed"), std::string::npos) << log();
  // Deleted only after Read has drawn everything, so no waiting batch still refers to these ids.
  for (int id : {f6, f22, f30}) VertexFormat_Delete(static_cast<uint32_t>(id));
}

TEST_F(BatchTest, MatchingAllocationsShareOneDrawAndChangesSplitThem) {
  Start();
  DeviceTexture* white = Texture_GetWhite();
  Quad(kVertexPlain, 16, 0, 0, 4, 4, kColour, white);
  Quad(kVertexPlain, 16, 4, 0, 8, 4, kColour, white);
  VertexBuilder_Flush();
  EXPECT_EQ(VertexBuilder_GetStats().batches, 1);
  // Two quads of six vertices in one draw make 12. The first texture bound does not count as a
  // swap, hence 0 below.
  EXPECT_EQ(VertexBuilder_GetStats().largestBatch, 12);
  EXPECT_EQ(VertexBuilder_GetStats().textureSwaps, 0);

  // Another texture, primitive kind or vertex kind each start a batch.
  VertexBuilder_ResetStats();
  // Each of these four calls differs from the one before in a single thing: the texture, then the
  // vertex kind, then the primitive kind. That gives four batches but only one texture swap.
  Quad(kVertexPlain, 16, 0, 0, 4, 4, kColour, white);
  Quad(kVertexPlain, 16, 0, 0, 4, 4, kColour, nullptr);
  Quad(kVertexTextured, 24, 0, 0, 4, 4, kColour, nullptr);
  Quad(kVertexTextured, 24, 0, 0, 4, 4, kColour, nullptr, kPrimLineList);
  VertexBuilder_Flush();
  EXPECT_EQ(VertexBuilder_GetStats().batches, 4);
  EXPECT_EQ(VertexBuilder_GetStats().textureSwaps, 1);  // white, then no texture three times

  // Strips are never joined with the next allocation; fans join each other and triangle lists.
  const struct {
    // A fan can be cut into separate triangles, so it fits in a triangle list. A strip joined to
    // its neighbour would instead grow triangles between the two shapes.
    int first, second, batches;
  } joins[] = {{kPrimLineStrip, kPrimLineStrip, 2},         {kPrimTriangleStrip, kPrimTriangleStrip, 2},
               {kPrimTriangleFan, kPrimTriangleFan, 1},     {kPrimTriangleFan, kPrimTriangleList, 1},
               {kPrimTriangleList, kPrimTriangleFan, 1},    {kPrimTriangleFan, kPrimLineList, 2},
               {kPrimTriangleStrip, kPrimTriangleFan, 2}};
  // Texture and vertex kind are the same in both quads, so the primitive kinds alone decide the
  // count.
  for (const auto& j : joins) {
    VertexBuilder_ResetStats();
    Quad(kVertexPlain, 16, 0, 0, 4, 4, kColour, white, j.first);
    Quad(kVertexPlain, 16, 0, 0, 4, 4, kColour, white, j.second);
    VertexBuilder_Flush();
    EXPECT_EQ(VertexBuilder_GetStats().batches, j.batches) << j.first << " then " << j.second;
  }
}

// Shapes drawn as fans (wide lines, rectangles, round rectangles) between triangle lists
// (circles) and each other, half transparent and overlapping so that their order shows: one
// draw for the run gives the pixels of one draw per shape.
TEST_F(BatchTest, FansJoinedWithTheTrianglesAroundThemGiveTheSamePixels) {
  struct Case {
    const char* name;
    void (*shape)(int i);
    int shapes, separateBatches;  // joined, each case is one batch
  };
  const Case cases[] = {
      {"wide lines between circles",
       [](int i) {
         const float t = static_cast<float>(i);
         if (i % 2) Draw_LineWidth(4 + 3 * t, 6, 10 + 3 * t, 30 - t, 6 - 0.3f * t);
         else Draw_CircleColour(6 + 3 * t, 8 + t, 5, 0x3366CC, 0xCC6633, false);
       },
       16, 16},
      {"rectangles and round rectangles",
       [](int i) {
         const float t = static_cast<float>(i);
         if (i % 2) Draw_RectangleColour(2 + 4 * t, 4, 14 + 4 * t, 20, 0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF, false);
         else Draw_RoundRect(2 * t, 10, 2 * t + 20, 40, 6, 6, false);
       },
       12, 12},
      {"fans of fewer than three vertices among wide lines",
       [](int i) {
         const float t = static_cast<float>(i);
         if (i % 2) {
           // Two vertices make no triangle. Flushed alone, such a fan yields no batch, so ten
           // shapes give five separate batches; joined, it must not borrow vertices from its
           // neighbours.
           auto* v = static_cast<VertexPlain*>(VertexBuilder_Alloc(kPrimTriangleFan, Texture_GetWhite(), kVertexPlain, 2));
           v[0] = {t, t, 0, kColour};
           v[1] = {t + 9, t, 0, kColour};
         } else {
           Draw_LineWidthColour(t, 2, 40 - t, 44, 5, 0xC00080FFu, 0x80FF8000u);
         }
       },
       10, 5},
  };
  Start();
  Draw_SetAlpha(0.5f);
  for (const Case& c : cases) {
    std::vector<uint8_t> pictures[2];
    // Picture 0 is the joined run and picture 1 has a flush after every shape.
    for (int separate = 0; separate < 2; ++separate) {
      Graphics_Clear(0xFF000000u, 1.0f, 7);
      VertexBuilder_ResetStats();
      for (int i = 0; i < c.shapes; ++i) {
        // A new colour for each shape makes a wrong drawing order visible. It must not split the
        // run, as the joined pass expects exactly one batch.
        Draw_SetColour(0x20A0F0u + static_cast<uint32_t>(i) * 0x0B0D05u);
        c.shape(i);
        if (separate) VertexBuilder_Flush();
      }
      pictures[separate] = Read();
      EXPECT_EQ(VertexBuilder_GetStats().batches, separate ? c.separateBatches : 1) << c.name;
    }
    EXPECT_EQ(pictures[0], pictures[1]) << c.name;
    // Two empty pictures would also be equal, so more than an eighth of the pixels must differ
    // from the background.
    EXPECT_LT(CountIn(pictures[0], 0, 0, kW - 1, kH - 1, 0xFF000000u), kW * kH * 7 / 8) << c.name;
  }
  // The alpha was set through a global call, so it is put back for whatever draws next.
  Draw_SetAlpha(1.0f);
}

// A vertex given back from the end of a fan leaves the fan's earlier triangles; a whole fan
// given back leaves nothing of it.
TEST_F(BatchTest, VerticesGivenBackFromAFanShortenIt) {
  Start();
  auto* list = static_cast<VertexPlain*>(VertexBuilder_Alloc(kPrimTriangleList, nullptr, kVertexPlain, 3));
  const VertexPlain tri[3] = {{0, 0, 0, kColour}, {8, 0, 0, kColour}, {0, 8, 0, kColour}};
  std::memcpy(list, tri, sizeof(tri));
  // The list before it is waiting with the same vertex kind and texture, so the fan joins that
  // batch, and giving vertices back must stop at the fan's own.
  auto* fan = static_cast<VertexPlain*>(VertexBuilder_Alloc(kPrimTriangleFan, nullptr, kVertexPlain, 5));
  const float pts[5][2] = {{40, 20}, {30, 10}, {50, 10}, {50, 30}, {30, 30}};
  for (int i = 0; i < 5; ++i) fan[i] = {pts[i][0], pts[i][1], 0, kColour};
  VertexBuilder_DiscountBatches(1);  // (0,3,4), the left of the square, goes
  auto px = Read();
  // A fan of n vertices counts as 3 * (n - 2) list vertices. Four remain, making two triangles or
  // 6 vertices, added to the list's 3.
  EXPECT_EQ(VertexBuilder_GetStats().frameVertices, 3 + 6);
  EXPECT_EQ(At(px, 2, 2), kColour);
  EXPECT_EQ(At(px, 40, 12), kColour);
  EXPECT_EQ(At(px, 48, 20), kColour);
  EXPECT_EQ(At(px, 32, 20), 0xFF000000u);
  VertexBuilder_ResetStats();
  Graphics_Clear(0xFF000000u, 1.0f, 7);
  std::memcpy(VertexBuilder_Alloc(kPrimTriangleList, nullptr, kVertexPlain, 3), tri, sizeof(tri));
  fan = static_cast<VertexPlain*>(VertexBuilder_Alloc(kPrimTriangleFan, nullptr, kVertexPlain, 5));
  for (int i = 0; i < 5; ++i) fan[i] = {pts[i][0], pts[i][1], 0, kColour};
  // All five vertices go back, so the count falls to the list's 3 and the triangle before the fan
  // must be untouched.
  VertexBuilder_DiscountBatches(5);
  px = Read();
  EXPECT_EQ(VertexBuilder_GetStats().frameVertices, 3);
  EXPECT_EQ(At(px, 40, 12), 0xFF000000u);
}

TEST_F(BatchTest, AStateChangeFlushesTheEarlierDrawsUnderTheOldState) {
  Start();
  Quad(kVertexPlain, 16, 0, 0, 16, 16, kColour, Texture_GetWhite());
  // Every pixel fails this alpha test.
  RenderStateManager& rs = RenderStates();
  rs.SetRenderState(kRsAlphaTestEnable, 1);
  // Alpha has to be above the reference and 255 is the highest there is, so even the opaque
  // kColour fails.
  rs.SetRenderState(kRsAlphaRef, 255);
  // Setting a state only records it; the earlier quad is still queued and must be drawn before the
  // new values apply.
  EXPECT_TRUE(RenderState_HasPending());
  Quad(kVertexPlain, 16, 32, 0, 48, 16, kColour, Texture_GetWhite());
  const auto px = Read();
  // Both quads match in kind and texture, so only the state change can have split them.
  EXPECT_EQ(VertexBuilder_GetStats().batches, 2);
  EXPECT_EQ(At(px, 8, 8), kColour);
  EXPECT_EQ(At(px, 40, 8), 0xFF000000u);
  EXPECT_FALSE(RenderState_HasPending());
  // Setting the same values again is no change.
  rs.SetRenderState(kRsAlphaRef, 255);
  EXPECT_FALSE(RenderState_HasPending());
}

TEST_F(BatchTest, AlphaTestKeepsOnlyPixelsAboveTheReference) {
  Start();
  // With blending off, the pixel that passes holds the vertex colour unchanged, alpha included,
  // and can be compared exactly.
  RenderStates().SetRenderState(kRsBlendEnable, 0);
  RenderStates().SetRenderState(kRsAlphaTestEnable, 1);
  RenderStates().SetRenderState(kRsAlphaRef, 128);
  Quad(kVertexPlain, 16, 0, 0, 8, 8, 0x80FFFFFFu, nullptr);  // alpha 128: not above
  Quad(kVertexPlain, 16, 8, 0, 16, 8, 0x81FFFFFFu, nullptr);
  const auto px = Read();
  EXPECT_EQ(At(px, 4, 4), 0xFF000000u);
  EXPECT_EQ(At(px, 12, 4), 0x81FFFFFFu);
}

TEST_F(BatchTest, FogBlendsTowardsTheFogColourByDistance) {
  Start();
  RenderStates().SetRenderState(kRsFogEnable, 1);
  RenderStates().SetRenderState(kRsFogColour, 0x0000FF00u);
  // The 2D view's eye is 16000 in front of z = 0.
  RenderStates().SetRenderState(kRsFogStart, RenderState_FloatBits(15000));
  // The states take integers, so floats are passed as their bits. At distance 16000 the fog is
  // halfway: (17000 - 16000) / (17000 - 15000) = 0.5. The low byte drops from 255 to about 128 and
  // the green byte rises from 0 to about 128.
  RenderStates().SetRenderState(kRsFogEnd, RenderState_FloatBits(17000));
  Quad(kVertexPlain, 16, 0, 0, 8, 8, 0xFF0000FFu, nullptr);
  Quad(kVertexTextured, 24, 8, 0, 16, 8, 0xFF0000FFu, nullptr);
  const auto px = Read();
  // One sample from each quad, because the two vertex kinds draw with different shaders and both
  // must apply fog.
  for (int x : {4, 12}) {
    const uint32_t c = At(px, x, 4);
    EXPECT_NEAR(static_cast<int>(c & 0xFF), 128, 2) << std::hex << c;
    EXPECT_NEAR(static_cast<int>((c >> 8) & 0xFF), 128, 2) << std::hex << c;
  }
}

TEST_F(BatchTest, LightsAndAmbientColourLitVertices) {
  Start();
  BatchLights s;
  Graphics_SetLighting(true);
  s.ambientColour = 0x00000020u;
  // Directional, shining into the screen onto normals facing the viewer: full strength.
  s.lights[0] = {true, false, 0, 0, 1, 0, 0x00008080u};
  // A point light in range adds nothing to a face it is behind.
  s.lights[1] = {true, true, 0, 0, 100, 1000, 0x00FF0000u};
  RenderState_SetLights(s);
  // White vertices let the sum of the lights through unscaled. Each light has colour bytes of its
  // own, so the bytes checked below show which light contributed.
  Quad(kVertex3D, 36, 0, 0, 8, 8, 0xFFFFFFFFu, nullptr);
  auto px = Read();
  EXPECT_EQ(At(px, 4, 4) >> 24, 0xFFu);
  uint32_t c = At(px, 4, 4);
  // Directional 0x80 plus ambient 0x20 gives 0xA0; the next byte has no ambient part and stays at
  // 0x80.
  EXPECT_NEAR(static_cast<int>(c & 0xFF), 0x80 + 0x20, 1) << std::hex << c;
  EXPECT_NEAR(static_cast<int>((c >> 8) & 0xFF), 0x80, 1) << std::hex << c;
  EXPECT_EQ((c >> 16) & 0xFF, 0u) << std::hex << c;
  // In front of the face and in range, the point light adds its full colour.
  s.lights[1].z = -100;
  RenderState_SetLights(s);
  Quad(kVertex3D, 36, 0, 0, 8, 8, 0xFFFFFFFFu, nullptr);
  px = Read();
  // The light stands over the quad's corner (0, 0), so it reaches pixel (4, 4) slightly aslant and
  // may land one step below 0xFF.
  EXPECT_GE((At(px, 4, 4) >> 16) & 0xFF, 0xFEu);
  // Out of its range it adds nothing.
  s.lights[1].range = 50;
  // The light is still 100 away from the face, twice its new range.
  RenderState_SetLights(s);
  Quad(kVertex3D, 36, 0, 0, 8, 8, 0xFFFFFFFFu, nullptr);
  px = Read();
  EXPECT_EQ((At(px, 4, 4) >> 16) & 0xFF, 0u);
  // Without lighting the vertex colour passes.
  Graphics_SetLighting(false);
  // The lights are still set, so an unchanged colour shows that the lighting switch alone turns
  // them off.
  Quad(kVertex3D, 36, 0, 0, 8, 8, 0xFF102030u, nullptr);
  px = Read();
  EXPECT_EQ(At(px, 4, 4), 0xFF102030u);
}

TEST_F(BatchTest, AFanIsDrawnAsATriangleList) {
  Start();
  auto* v = static_cast<VertexPlain*>(VertexBuilder_Alloc(kPrimTriangleFan, nullptr, kVertexPlain, 5));
  const float pts[5][2] = {{20, 20}, {10, 10}, {30, 10}, {30, 30}, {10, 30}};
  for (int i = 0; i < 5; ++i) v[i] = {pts[i][0], pts[i][1], 0, kColour};
  const auto px = Read();
  // Five vertices make 5 - 2 = 3 triangles, and as a list those take 9 vertices.
  EXPECT_EQ(VertexBuilder_GetStats().frameVertices, 9);
  // Triangles (0,1,2), (0,2,3), (0,3,4): the top, right and bottom of the square, not the left.
  EXPECT_EQ(At(px, 20, 12), kColour);
  EXPECT_EQ(At(px, 28, 20), kColour);
  EXPECT_EQ(At(px, 20, 28), kColour);
  // A fan does not close itself: covering the left side would take the first rim vertex again as a
  // sixth.
  EXPECT_EQ(At(px, 12, 20), 0xFF000000u);
}

TEST_F(BatchTest, LargeRequestsGrowTheStagingAndStillDraw) {
  Start();
  // Three batches' worth of 16-byte vertices, rounded down to whole quads: if 1001 fitted in a
  // batch, 3003 / 6 * 6 would give 3000.
  const int n = VertexBuilder_GetMaxBatchBytes() / 16 * 3 / 6 * 6;
  auto* v = static_cast<VertexPlain*>(VertexBuilder_Alloc(kPrimTriangleList, nullptr, kVertexPlain, n));
  for (int i = 0; i < n; i += 6) {
    // Each quad is a column one pixel wide and 48 high, and the columns repeat after 64, so
    // together they cover the whole target.
    const float x = static_cast<float>((i / 6) % 64);
    const VertexPlain q[6] = {{x, 0, 0, kColour},  {x + 1, 0, 0, kColour},  {x, 48, 0, kColour},
                              {x, 48, 0, kColour}, {x + 1, 0, 0, kColour},  {x + 1, 48, 0, kColour}};
    std::memcpy(v + i, q, sizeof(q));
  }
  // Lots of small requests over the capacity: each overflow flushes, nothing is lost.
  for (int i = 0; i < 40000; ++i) Quad(kVertexPlain, 16, 0, 0, 1, 1, kColour, nullptr);
  const auto px = Read();
  EXPECT_EQ(CountIn(px, 0, 0, kW - 1, kH - 1, kColour), kW * kH);
  EXPECT_EQ(VertexBuilder_GetStats().frameVertices, n + 40000 * 6);
  EXPECT_GE(VertexBuilder_GetStats().batches, 2);
}

TEST_F(BatchTest, BadVertexKindsAreReportedAndNeverDivideByZero) {
  Start();
  // An id that names no format: stride 1 and its console line; nothing is drawn.
  void* p = VertexBuilder_Alloc(kPrimTriangleList, nullptr, 0x1000FFF, 3);
  // At stride 1, three vertices are just three bytes, and writing more would overrun the
  // reservation.
  std::memset(p, 0, 3);
  VertexBuilder_Flush();
  EXPECT_NE(log().find("Invalid vertex format: 0x1000fff\n"), std::string::npos) << log();
  // A format without elements (stride 0), and one without colour.
  const int empty = MakeFormat({});
  ASSERT_GE(empty, 0);
  EXPECT_EQ(VertexFormat_Get(empty)->stride, 0);
  // Nothing is written through the result, since vertices of stride 0 have no bytes.
  VertexBuilder_Alloc(kPrimTriangleList, nullptr, empty, 6);
  const int noColour = MakeFormat({{2, 1}});
  // 24 bytes are three vertices of one two-float position, 8 bytes each.
  std::memset(VertexBuilder_Alloc(kPrimTriangleList, nullptr, noColour, 3), 0, 24);
  const auto px = Read();
  EXPECT_EQ(CountIn(px, 0, 0, kW - 1, kH - 1, 0xFF000000u), kW * kH);
  EXPECT_NE(log().find("Draw failed due to invalid input layout\n"), std::string::npos);
  VertexFormat_Delete(static_cast<uint32_t>(empty));
  VertexFormat_Delete(static_cast<uint32_t>(noColour));
}

TEST_F(BatchTest, DiscountedVerticesAreNotDrawn) {
  Start();
  auto* v = static_cast<VertexPlain*>(VertexBuilder_Alloc(kPrimTriangleList, nullptr, kVertexPlain, 6));
  const VertexPlain tri[3] = {{0, 0, 0, kColour}, {16, 0, 0, kColour}, {0, 16, 0, kColour}};
  std::memcpy(v, tri, sizeof(tri));
  // Only the first three of the six reserved vertices were filled; the unwritten tail is given
  // back before Read draws the batch.
  VertexBuilder_DiscountBatches(3);
  const auto px = Read();
  EXPECT_EQ(VertexBuilder_GetStats().frameVertices, 3);
  EXPECT_EQ(At(px, 2, 2), kColour);
}

TEST_F(BatchTest, EndOfFrameFlushesAndClosesTheFrameStatistics) {
  Start();
  Quad(kVertexPlain, 16, 0, 0, 4, 4, kColour, nullptr);
  ASSERT_TRUE(End_Frame(false));
  inFrame_ = false;
  EXPECT_EQ(VertexBuilder_GetStats().batches, 1);
  // Closing the frame moves its vertex count into the maximum, 6, and restarts it at 0, while the
  // batch count stays readable.
  EXPECT_EQ(VertexBuilder_GetStats().frameVertices, 0);
  EXPECT_EQ(VertexBuilder_GetStats().maxFrameVertices, 6);
  // Starts at -1 so that the 0 expected below can only come from the call.
  int count = -1;
  VertexBuilder_PeekPending(&count, nullptr, nullptr);
  EXPECT_EQ(count, 0);
}

TEST_F(BatchTest, DrawingGoesOnAfterADeviceLoss) {
  Start();
  RenderStates().SetRenderState(kRsAlphaTestEnable, 1);
  // Made before the loss and used after it, so the format has to outlive the device it was first
  // used with.
  const int format = MakeFormat({{2, 1}, {5, 2}});
  Quad(kVertexPlain, 16, 0, 0, 8, 8, kColour, nullptr);
  EXPECT_EQ(At(Read(), 4, 4), kColour);
  GLDevice_SimulateLoss(device_);
  Quad(kVertexPlain, 16, 0, 0, 8, 8, kColour, nullptr);  // lost with the device
  ASSERT_TRUE(End_Frame(true));
  // The pointer held from before the loss may no longer be the display's device, so it is fetched
  // again before drawing goes on.
  device_ = Display_GetDevice();
  ASSERT_NE(device_, nullptr);
  ASSERT_TRUE(Start_Frame());
  Graphics_Clear(0xFF000000u, 1.0f, 7);
  Quad(kVertexTextured, 24, 8, 8, 16, 16, kColour, Texture_GetWhite());
  auto* v = static_cast<float*>(VertexBuilder_Alloc(kPrimTriangleList, nullptr, format, 3));
  // Each vertex is x, y and a colour, 12 bytes. The third float only holds the place, and the loop
  // below copies the colour's bytes over it so that they are not converted to a float.
  const float tri[9] = {20, 20, 0, 30, 20, 0, 20, 30, 0};
  std::memcpy(v, tri, sizeof(tri));
  for (int i = 0; i < 3; ++i) std::memcpy(v + i * 3 + 2, &kColour, 4);
  const auto px = Read();
  // The quad queued after the loss must not turn up in the new frame.
  EXPECT_EQ(At(px, 4, 4), 0xFF000000u);
  EXPECT_EQ(At(px, 12, 12), kColour);
  EXPECT_EQ(At(px, 22, 22), kColour);
  VertexFormat_Delete(static_cast<uint32_t>(format));
}

}  // namespace
