// Instance boxes and the instance and shape tests, in normal and compatibility mode.
#include "runner/collision/Collision.h"

#include <gtest/gtest.h>

#include "runner/collision/CollisionWorldTestSupport.h"

using coltest::AddSprite;

namespace {

// The World base is built before this constructor body runs, so the collision module is already
// installed when the sprites and objects are added. Its destructor switches compatibility mode
// off, which is why a test may end with the mode still on.
struct Bounds : ::testing::Test, coltest::World {
  Bounds() {
    box16 = AddSprite(16, 16);
    // Only the left half solid.
    halfMask = AddSprite(16, 16, SPRITE_COLLIDE_PRECISE, 0, 0, [](int32_t x, int32_t) { return x < 8; });
    rotated = AddSprite(16, 16, SPRITE_COLLIDE_ROTATED);
    // The first argument is the object index the tests pass to Make, so 0 is a plain box, 1 the
    // half-solid mask, 2 has no sprite and 3 is the rotated kind.
    Obj(0, "box", box16);
    Obj(1, "half", halfMask);
    Obj(2, "bare", -1);
    Obj(3, "rot", rotated);
    Load();
  }
  int32_t box16, halfMask, rotated;
};

// In normal mode a 16 pixel sprite at x 10 spans 10..26; in compatibility mode the edges are whole
// numbers and the right one is the last covered pixel, 10..25. At x 10.4 and scale 2 that gives
// 10..41 rather than 10.4..42.4. The origin is the top left corner and angles turn
// counterclockwise on screen, so 90 degrees moves the box from y 5..21 to -11..5.
TEST_F(Bounds, BoxesFollowScaleAngleAndTheCompatibilityRounding) {
  struct Case {
    bool compat;
    float x, xscale, angle;
    float left, right, top, bottom;
  } cases[] = {
      {false, 10, 1, 0, 10, 26, 5, 21},
      {true, 10, 1, 0, 10, 25, 5, 20},
      {false, 10, -1, 0, -6, 10, 5, 21},  // a negative scale swaps so that left <= right
      {false, 10.4f, 2, 0, 10.4f, 42.4f, 5, 21},
      {true, 10.4f, 2, 0, 10, 41, 5, 20},
      {false, 10, 1, 90, 10, 26, -11, 5},
      {true, 10, 1, 180, -6, 9, -11, 4},
  };
  for (const Case& c : cases) {
    Collision_SetCompatibility(c.compat);
    CInstance* i = Make(0, c.x, 5);
    i->SetImageXscale(c.xscale);
    i->SetImageAngle(c.angle);
    // Computed after mode, scale and angle are set, because the checks read the box fields
    // directly.
    i->ComputeBoundingBox();
    EXPECT_NEAR(i->m_bboxLeft, c.left, 1e-4) << c.x << " " << c.xscale << " " << c.angle << " " << c.compat;
    EXPECT_NEAR(i->m_bboxRight, c.right, 1e-4) << c.x << " " << c.xscale << " " << c.angle << " " << c.compat;
    EXPECT_NEAR(i->m_bboxTop, c.top, 1e-4) << c.angle << " " << c.compat;
    EXPECT_NEAR(i->m_bboxBottom, c.bottom, 1e-4) << c.angle << " " << c.compat;
  }
}

TEST_F(Bounds, AnInstanceWithoutSpriteHasAPointBoxAndNeverCollides) {
  CInstance* bare = Make(2, 30, 40);
  // This box spans 25..41 by 35..51 and so surrounds the point (30, 40); the misses below come
  // from the absent sprite, not from distance.
  CInstance* box = Make(0, 25, 35);
  bare->ComputeBoundingBox();
  EXPECT_EQ(bare->m_bboxLeft, 30);
  EXPECT_EQ(bare->m_bboxRight, 30);
  EXPECT_EQ(bare->m_bboxTop, 40);
  EXPECT_FALSE(Collision_Instance(bare, box, true));
  EXPECT_FALSE(Collision_Instance(box, bare, true));
}

TEST_F(Bounds, TouchingBoxesCollideOnlyInCompatibilityMode) {
  CInstance* a = Make(0, 0, 0);
  CInstance* b = Make(0, 16, 0);
  EXPECT_FALSE(Collision_Instance(a, b, true));
  // The shared strip 15.5..16 just reaches the centre of pixel 15, at 15.5, which is enough for a
  // hit.
  b->SetPosition(15.5f, 0);
  EXPECT_TRUE(Collision_Instance(a, b, true));
  b->SetPosition(15.6f, 0);  // overlap of 0.4 covers no pixel centre
  EXPECT_FALSE(Collision_Instance(a, b, true));
  // Compatibility boxes are inclusive integers: 0..15 and 15..30 share a column.
  Collision_SetCompatibility(true);
  b->SetPosition(16, 0);
  // Only b is moved after the mode switch, so a's box from normal mode has to be marked for
  // recomputing by hand.
  a->MarkBBoxDirty();
  EXPECT_FALSE(Collision_Instance(a, b, true));
  b->SetPosition(15, 0);
  EXPECT_TRUE(Collision_Instance(a, b, true));
  // 15.6 rounds to 16, giving columns 16..31 beside 0..15; 15.4 rounds to 15 and shares column 15.
  b->SetPosition(15.6f, 0);
  EXPECT_FALSE(Collision_Instance(a, b, true));
  b->SetPosition(15.4f, 0);
  EXPECT_TRUE(Collision_Instance(a, b, true));
  // An instance does not collide with itself, although its box trivially overlaps.
  EXPECT_FALSE(Collision_Instance(a, a, true));
}

TEST_F(Bounds, PreciseMasksDecideInsideOverlappingBoxes) {
  CInstance* half = Make(1, 0, 0);
  CInstance* box = Make(0, 10, 0);  // overlaps the empty right half only
  EXPECT_FALSE(Collision_Instance(half, box, true));
  EXPECT_FALSE(Collision_Instance(box, half, true));
  // Now the box starts at 7 and covers mask column 7, the last solid one.
  box->SetPosition(7, 0);
  EXPECT_TRUE(Collision_Instance(half, box, true));
  Collision_SetCompatibility(true);
  box->SetPosition(8, 0);
  half->MarkBBoxDirty();
  EXPECT_FALSE(Collision_Instance(half, box, true));
  box->SetPosition(7, 0);
  EXPECT_TRUE(Collision_Instance(half, box, true));
  // Mirrored: the solid half is now to the left of the origin.
  Collision_SetCompatibility(false);
  // With the origin at x 16 the mirrored box still spans 0..16, but mask column 0 now sits at its
  // right end.
  half->SetImageXscale(-1);
  half->SetPosition(16, 0);
  box->SetPosition(-8, 0);
  EXPECT_FALSE(Collision_Instance(half, box, true));  // box covers -8..8, the solid part is 8..16
  // The box spans -7..9 and reaches mask column 7, which mirroring has placed at 8..9.
  box->SetPosition(-7, 0);
  EXPECT_TRUE(Collision_Instance(half, box, true));
}

// At 45 degrees the square becomes a diamond with tips near (100, 100), (111.3, 88.7), (122.6,
// 100) and (111.3, 111.3). Its axis box therefore has four empty corners, which the misses below
// probe.
TEST_F(Bounds, RotatedMasksAreTestedAsOrientedRectangles) {
  CInstance* r = Make(3, 100, 100);
  r->SetImageAngle(45);
  CInstance* probe = Make(0, 0, 0);
  r->ComputeBoundingBox();
  // The corner of the axis box is outside the rotated square.
  probe->SetPosition(r->m_bboxRight - 5, r->m_bboxBottom - 5);
  EXPECT_FALSE(Collision_Instance(r, probe, true));
  EXPECT_FALSE(r->CollidePoint(r->m_bboxRight - 1, r->m_bboxBottom - 1, false));
  // This point is on the diamond's upper left edge, and the edge counts as a hit.
  EXPECT_TRUE(r->CollidePoint(108, 92, false));
  probe->SetPosition(100, 95);
  EXPECT_TRUE(Collision_Instance(r, probe, true));
  // At y 90 the diamond is under 3 units wide, just below its upper tip, and the line still finds
  // it.
  EXPECT_TRUE(r->CollideLine(90, 90, 120, 90, false));
  // The line cuts across the lower right corner of the axis box, parallel to the diamond's edge
  // but outside it.
  EXPECT_FALSE(r->CollideLine(r->m_bboxRight - 3, r->m_bboxBottom - 1, r->m_bboxRight, r->m_bboxBottom - 4, false));
  EXPECT_TRUE(r->CollideEllipse(100, 85, 120, 95, false));
}

TEST_F(Bounds, ShapeTestsAgainstAPreciseMask) {
  CInstance* half = Make(1, 100, 100);  // solid over x 100..108, box to 116
  struct Case {
    const char* shape;
    float x1, y1, x2, y2;
    bool precise, hit;
  } cases[] = {
      {"point", 104, 104, 0, 0, true, true},
      {"point", 112, 104, 0, 0, true, false},
      {"point", 112, 104, 0, 0, false, true},
      {"point", 116, 104, 0, 0, false, false},  // the right edge is outside in normal mode
      {"rect", 110, 90, 130, 130, true, false},
      {"rect", 107, 90, 130, 130, true, true},
      {"rect", 110, 90, 130, 130, false, true},
      {"rect", 116, 90, 130, 130, false, false},
      {"line", 110, 90, 112, 130, true, false},
      {"line", 90, 104, 130, 104, true, true},
      {"line", 110, 90, 112, 130, false, true},
      {"line", 90, 80, 130, 90, false, false},  // passes above the box
      {"ellipse", 110, 100, 130, 116, true, false},
      {"ellipse", 104, 100, 124, 116, true, true},
      {"ellipse", 80, 80, 100, 100, false, false},  // the box corner lies outside the ellipse
      {"ellipse", 80, 80, 104, 104, false, true},
  };
  // The precise flag picks mask or box: the point (112, 104) is in the empty half, so it misses
  // with the flag and hits without it.
  for (const Case& c : cases) {
    bool got = false;
    const std::string s = c.shape;
    if (s == "point") got = half->CollidePoint(c.x1, c.y1, c.precise);
    if (s == "rect") got = half->CollideRectangle(c.x1, c.y1, c.x2, c.y2, c.precise);
    if (s == "line") got = half->CollideLine(c.x1, c.y1, c.x2, c.y2, c.precise);
    // For the box corner (100, 100), the ellipse 80..104 has centre 92 and radius 12, and 8² + 8²
    // = 128 is below 144, a hit. The ellipse 80..100 has radius 10 and misses.
    if (s == "ellipse") got = half->CollideEllipse(c.x1, c.y1, c.x2, c.y2, c.precise);
    EXPECT_EQ(got, c.hit) << s << " " << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2 << " precise " << c.precise;
  }
  // The point tested next lies well inside the box, so only the destroyed flag can turn it into a
  // miss.
  half->m_instFlags |= kInstDestroyed;
  EXPECT_FALSE(half->CollidePoint(104, 104, false));
}

}  // namespace
