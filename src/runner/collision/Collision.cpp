// Instance bounding boxes and the tests of an instance against another instance and against
// points, rectangles, lines and ellipses: boxes first, then oriented rectangles for rotated
// masks, then the sprite's mask.
#include "runner/collision/Collision.h"

#include <algorithm>
#include <cmath>

#include "drawing/sprites/CSprite.h"
#include "drawing/skeleton/SkeletonSprite.h"
#include "library/math/MathDirect.h"
#include "runner/links/SkeletonLinks.h"
#include "runner/instances/CInstance.h"
#include "runner/loop/StageProfile.h"

namespace {

// Selects between two box conventions for the whole process. When on, stored right and bottom
// edges are inclusive, one less than the exclusive edge, and the tests add 1 to make up for it.
// When off, the edges are exclusive and fractional.
bool g_compat = false;

// Under the default rounding mode, halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
float Round(float v) { return std::nearbyint(v); }

struct LocalExtents {
  float l, r, t, b;
};
// The mask box relative to the origin, scaled (right and bottom exclusive).
LocalExtents Extents(const CSprite& s, const CInstance* i) {
  // A mask from 0 to 31 with origin 16 and scale 2 gives l = -32 and r = 32. A negative scale
  // leaves l greater than r, so users of these values must not assume they are ordered.
  return {(std::min(s.m_bboxLeft, s.m_bboxRight) - float(s.m_xOrigin)) * i->m_imageXscale,
          (std::max(s.m_bboxLeft, s.m_bboxRight) - float(s.m_xOrigin) + 1) * i->m_imageXscale,
          (std::min(s.m_bboxTop, s.m_bboxBottom) - float(s.m_yOrigin)) * i->m_imageYscale,
          (std::max(s.m_bboxTop, s.m_bboxBottom) - float(s.m_yOrigin) + 1) * i->m_imageYscale};
}

SpriteTransform TransformOf(const CInstance* i, bool roundPosition) {
  // The frame is the image index cut toward zero. The shape tests ask for a rounded position,
  // while the test between two instances keeps the fractional one.
  return {int32_t(std::trunc(i->m_imageIndex)), i->m_bboxLeft, i->m_bboxTop, i->m_bboxRight, i->m_bboxBottom,
          roundPosition ? Round(i->m_x) : i->m_x, roundPosition ? Round(i->m_y) : i->m_y,
          i->m_imageXscale, i->m_imageYscale, i->m_imageAngle};
}

// Collision sprite with frames, or null.
const CSprite* FramedSprite(const CInstance* i) {
  // A sprite without frames counts as no sprite, so the tests below report no hit. Skeleton
  // instances are handled before this is asked.
  const CSprite* s = Instance_CollisionSprite(i);
  return s && s->m_frameCount > 0 ? s : nullptr;
}

// Projection of four corners on an axis.
void Project(const float c[8], float ax, float ay, float& lo, float& hi) {
  // Seeding both ends from the first corner avoids needing artificial limits.
  lo = hi = c[0] * ax + c[1] * ay;
  for (int k = 1; k < 4; ++k) {
    const float p = c[2 * k] * ax + c[2 * k + 1] * ay;
    lo = std::min(lo, p), hi = std::max(hi, p);
  }
}

// Unit normal of the edge from corner j to corner j + 1.
void EdgeNormal(const float c[8], int j, float& nx, float& ny) {
  // There is no wrap from the last corner to the first, so j may be at most 2.
  const float dx = c[2 * (j + 1)] - c[2 * j], dy = c[2 * (j + 1) + 1] - c[2 * j + 1];
  const float len = std::sqrt(dx * dx + dy * dy);
  // An edge of zero length yields the axis (0, 0) instead of a division by zero. Everything
  // projects to 0 on that axis.
  nx = len > 0 ? -dy / len : 0;
  ny = len > 0 ? dx / len : 0;
}

}  // namespace

// Only the flag changes. Boxes already computed keep the convention they were made under until
// they are computed again.
void Collision_SetCompatibility(bool on) { g_compat = on; }
bool Collision_Compatibility() { return g_compat; }

CSprite* Instance_CollisionSprite(const CInstance* i) {
  // The mask replaces the sprite whenever its index is not negative, even if no such sprite
  // exists; there is no second try with the instance's own sprite.
  return Sprite_Get(i->m_maskIndex >= 0 ? i->m_maskIndex : i->m_spriteIndex);
}

void Collision_Install() {
  // Static because its address is handed over and must outlive this call.
  static const InstanceSpriteQuery query{Sprite_Exists, [](int32_t sprite) {
                                           const CSprite* s = Sprite_Get(sprite);
                                           // A skeletal sprite's frame count comes from the
                                           // skeleton code and not from m_frameCount.
                                           if (s && s->m_kind == SPRITE_SKELETAL) return Skeleton_SpriteFrameCount(s);
                                           return s ? s->m_frameCount : 0;
                                         }};
  Instance_SetSpriteQuery(&query);
  Instance_SetBBoxComputer([](CInstance* i) { Compute_BoundingBox(i, true); });
}

// ---------------------------------------------------------------- boxes

void Compute_BoundingBox(CInstance* i, bool updateTree) {
  const ProfilerStageScope section(kProfileComputeBoundingBox);
  // The old box has to be copied before the fields are overwritten, since the tree update at the
  // end takes it along with the instance.
  const CollisionBox old{i->m_bboxLeft, i->m_bboxTop, i->m_bboxRight, i->m_bboxBottom};
  const CSprite* s = Instance_CollisionSprite(i);
  if (!s) {
    // Without a sprite the box shrinks to the instance's position and is marked neither dirty nor
    // precise.
    i->m_bboxLeft = i->m_bboxRight = i->m_x;
    i->m_bboxTop = i->m_bboxBottom = i->m_y;
    i->m_instFlags &= ~(kInstBBoxDirty | kInstPreciseBox);
    return;
  }
  float left, right, top, bottom;
  float skeleton[4];
  // If the skeleton supplies no box, the instance falls through to the ordinary sprite
  // calculation.
  if (s->m_kind == SPRITE_SKELETAL && Instance_SkeletonBox(i, skeleton)) {
    left = skeleton[0], top = skeleton[1], right = skeleton[2], bottom = skeleton[3];
  } else if (i->m_imageAngle == 0) {
    // A mask from 0 to 31 with origin 16, at x 100 and scale 1, gives left 84 and right 116; in
    // compatibility mode the stored right is 115.
    left = (s->m_bboxLeft - float(s->m_xOrigin)) * i->m_imageXscale + i->m_x;
    right = i->m_imageXscale * (s->m_bboxRight - s->m_bboxLeft + 1) + left;
    top = (s->m_bboxTop - float(s->m_yOrigin)) * i->m_imageYscale + i->m_y;
    bottom = i->m_imageYscale * (s->m_bboxBottom - s->m_bboxTop + 1) + top;
    if (g_compat) left = Round(left), right = Round(right), top = Round(top), bottom = Round(bottom);
    // A negative scale puts the edges the wrong way round: the same mask at scale -1 gives left
    // 116 and right 84.
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    // Taken off after the swap, so that the larger edge loses the pixel and not the smaller one.
    if (g_compat) right -= 1, bottom -= 1;
  } else {
    const LocalExtents e = Extents(*s, i);
    const float a = i->m_imageAngle * kMathPiF / 180.0f;
    const float c = std::cos(a), n = std::sin(a);
    // The horizontal and vertical extents contribute independently, so the smallest and largest
    // sums come from separate min and max terms without visiting four corners. At 90 degrees,
    // extents of 16 across and 5 down become 5 across and 16 down. Min and max also absorb a
    // negative scale, so no swap is needed.
    left = i->m_x + std::min(c * e.l, c * e.r) + std::min(n * e.t, n * e.b);
    right = i->m_x + std::max(c * e.l, c * e.r) + std::max(n * e.t, n * e.b);
    top = i->m_y + std::min(c * e.t, c * e.b) - std::max(n * e.r, n * e.l);
    bottom = i->m_y + std::max(c * e.t, c * e.b) - std::min(n * e.r, n * e.l);
    if (g_compat) left = Round(left), top = Round(top), right = Round(right) - 1, bottom = Round(bottom) - 1;
  }
  i->m_bboxLeft = left, i->m_bboxRight = right, i->m_bboxTop = top, i->m_bboxBottom = bottom;
  // Caches the sprite's collision kind on the instance; the rectangle, line and ellipse tests read
  // this flag to decide whether to go on to the mask.
  if (s->m_collisionKind == SPRITE_COLLIDE_PRECISE) i->m_instFlags |= kInstPreciseBox;
  else i->m_instFlags &= ~kInstPreciseBox;
  i->m_instFlags &= ~kInstBBoxDirty;
  if (updateTree) RTree_UpdateInstance(i, old);
}

// Writes the corners as x, y pairs going round the rectangle, so edges 0 and 1 are adjacent and
// give both of its axes. The angle is negated because y grows downward. Without a sprite all four
// corners fall on one point.
void CInstance::GetOrientedRect(float out[8]) {
  const CSprite* s = Instance_CollisionSprite(this);
  const LocalExtents e = s ? Extents(*s, this) : LocalExtents{0, 0, 0, 0};
  const float a = -m_imageAngle * kMathPiF / 180.0f;
  const float c = std::cos(a), n = std::sin(a);
  const float px[4] = {e.l, e.r, e.r, e.l}, py[4] = {e.t, e.t, e.b, e.b};
  for (int k = 0; k < 4; ++k) {
    // Both coordinates are shifted by half a pixel: the mask from 0 to 31 with origin 16 at x 100
    // spans 83.5 to 115.5.
    out[2 * k] = m_x - 0.5f + px[k] * c - py[k] * n;
    out[2 * k + 1] = m_y - 0.5f + py[k] * c + px[k] * n;
  }
}

// ---------------------------------------------------------------- oriented rectangles

bool OrientedRect_Overlaps(const float a[8], const float b[8]) {
  // Looks for an axis on which the two projections do not overlap. Opposite edges are parallel, so
  // two edges of each rectangle give all the axes needed.
  for (const float* r : {a, b})
    for (int j = 0; j < 2; ++j) {
      float nx, ny, alo, ahi, blo, bhi;
      EdgeNormal(r, j, nx, ny);
      Project(a, nx, ny, alo, ahi);
      Project(b, nx, ny, blo, bhi);
      // Touching counts as apart: 0..10 and 10..20 do not overlap. A rectangle with a zero-length
      // first or second edge projects to 0..0 here and so overlaps nothing.
      if (ahi <= blo || alo >= bhi) return false;
    }
  return true;
}

bool OrientedRect_ContainsPoint(const float r[8], float x, float y) {
  for (int j = 0; j < 2; ++j) {
    float nx, ny, lo, hi;
    EdgeNormal(r, j, nx, ny);
    Project(r, nx, ny, lo, hi);
    const float p = x * nx + y * ny;
    // Strict on both sides, so a point exactly on an edge is outside. Written as a negation, the
    // test also rejects a NaN.
    if (!(p > lo && p < hi)) return false;
  }
  return true;
}

bool OrientedRect_OverlapsLine(const float r[8], float x1, float y1, float x2, float y2) {
  float axes[3][2];
  EdgeNormal(r, 0, axes[0][0], axes[0][1]);
  EdgeNormal(r, 1, axes[1][0], axes[1][1]);
  // The segment is written as four corners with its ends repeated, so that Project can take it;
  // edge 0 is the segment itself and supplies the third axis.
  const float line[8] = {x1, y1, x2, y2, x2, y2, x1, y1};
  EdgeNormal(line, 0, axes[2][0], axes[2][1]);
  for (const auto& ax : axes) {
    if (ax[0] == 0 && ax[1] == 0) continue;  // a line of one point has no normal of its own
    float lo, hi, llo, lhi;
    Project(r, ax[0], ax[1], lo, hi);
    Project(line, ax[0], ax[1], llo, lhi);
    if (lhi <= lo || llo >= hi) return false;
  }
  return true;
}

bool OrientedRect_OverlapsEllipse(const float r[8], float cx, float cy, float rx, float ry) {
  // A flat ellipse is tested as its centre point, which also keeps the division below away from
  // zero.
  if (rx <= 0 || ry <= 0) return OrientedRect_ContainsPoint(r, cx, cy);
  const float k = ry / rx;
  float scaled[8];
  // Scaling x by ry / rx turns the ellipse into a circle of radius ry. With rx 20 and ry 10, k is
  // 0.5 and a centre at x 100 moves to 50. The rectangle may become a parallelogram, so its
  // normals are taken after scaling.
  for (int j = 0; j < 4; ++j) scaled[2 * j] = r[2 * j] * k, scaled[2 * j + 1] = r[2 * j + 1];
  const float sx = cx * k;
  for (int j = 0; j < 2; ++j) {
    float nx, ny, lo, hi;
    EdgeNormal(scaled, j, nx, ny);
    Project(scaled, nx, ny, lo, hi);
    const float c = sx * nx + cy * ny;
    if (c - ry >= hi || c + ry <= lo) return false;
  }
  return true;
}

// ---------------------------------------------------------------- instance against instance

bool Collision_Instance(CInstance* a, CInstance* b, bool updateBoxes) {
  const ProfilerStageScope section(kProfileCollisionInstance);
  if (a == b || a->IsDestroyed() || b->IsDestroyed()) return false;
  // With updateBoxes false, the caller must have brought both boxes up to date.
  if (updateBoxes) {
    b->ComputeBoundingBox();
    a->ComputeBoundingBox();
  }
  // In compatibility mode a stored right of 115 still meets a left of 115, but 116 is rejected.
  // Otherwise a right of 116 and a left of 116 only touch and do not collide.
  const float e = g_compat ? 1.0f : 0.0f;
  if (b->m_bboxLeft >= a->m_bboxRight + e || a->m_bboxLeft >= b->m_bboxRight + e ||
      b->m_bboxTop >= a->m_bboxBottom + e || a->m_bboxTop >= b->m_bboxBottom + e)
    return false;
  // Skeletons are tried before the frame check. When only b has one, the roles are swapped and a
  // becomes the target.
  if (CSkeletonInstance* k = Instance_PoseSkeleton(a)) return Instance_SkeletonCollide(k, b);
  if (CSkeletonInstance* k = Instance_PoseSkeleton(b)) return Instance_SkeletonCollide(k, a);
  const CSprite* sa = FramedSprite(a);
  const CSprite* sb = FramedSprite(b);
  if (!sa || !sb) return false;
  const bool precise = sa->m_collisionKind == SPRITE_COLLIDE_PRECISE || sb->m_collisionKind == SPRITE_COLLIDE_PRECISE;
  const bool rotated = sa->m_collisionKind == SPRITE_COLLIDE_ROTATED || sb->m_collisionKind == SPRITE_COLLIDE_ROTATED;
  // One rotated mask on either side is enough to need the oriented test. For a precise pair it is
  // an early rejection, skipped when both angles are zero because the boxes have already answered
  // it.
  if (rotated || (precise && (a->m_imageAngle != 0 || b->m_imageAngle != 0))) {
    float ra[8], rb[8];
    a->GetOrientedRect(ra);
    b->GetOrientedRect(rb);
    if (!OrientedRect_Overlaps(ra, rb)) return false;
  }
  if (precise) {
    const SpriteTransform ta = TransformOf(a, false), tb = TransformOf(b, false);
    return g_compat ? sa->CollideSprite(ta, sb, tb) : sa->CollideSpriteCentres(ta, sb, tb);
  }
  if (g_compat) return true;
  // Snaps the shared span to whole pixels and rejects it if nothing is left. Edges 10.1 and 10.3
  // both give 10, so there is no hit; 10.1 and 10.6 give 10 and 11, a hit. The slightly smaller
  // 0.49999 makes a left edge at 10.5 still include that pixel.
  const float l = std::floor(std::max(a->m_bboxLeft, b->m_bboxLeft) + 0.49999f);
  const float r = std::floor(std::min(a->m_bboxRight, b->m_bboxRight) + 0.5f);
  if (l == r) return false;
  const float t = std::floor(std::max(a->m_bboxTop, b->m_bboxTop) + 0.49999f);
  const float bt = std::floor(std::min(a->m_bboxBottom, b->m_bboxBottom) + 0.5f);
  return t != bt;
}

// ---------------------------------------------------------------- shapes

bool CInstance::CollidePoint(float x, float y, bool precise) {
  ComputeBoundingBox();
  // The tiny negative tolerance pulls the right and bottom edges in, so a point on them misses. In
  // compatibility mode 1 is added instead, so that a point at 115.5 hits a box whose stored right
  // is 115.
  const float e = g_compat ? 1.0f : -0.00001f;
  if (x >= m_bboxRight + e || x < m_bboxLeft || y >= m_bboxBottom + e || y < m_bboxTop || IsDestroyed()) return false;
  if (CSkeletonInstance* k = Instance_PoseSkeleton(this)) return k->CollidePoint(x, y);
  const CSprite* s = FramedSprite(this);
  if (!s) return false;
  if (s->m_collisionKind == SPRITE_COLLIDE_ROTATED) {
    float r[8];
    GetOrientedRect(r);
    if (!OrientedRect_ContainsPoint(r, x, y)) return false;
  }
  // The mask is read only when the caller asks for precision and the sprite is of the precise
  // kind; otherwise the box or oriented rectangle settles it.
  if (!precise || s->m_collisionKind != SPRITE_COLLIDE_PRECISE) return true;
  return s->CollidePoint(TransformOf(this, true), Round(x), Round(y));
}

bool CInstance::CollideRectangle(float x1, float y1, float x2, float y2, bool precise) {
  ComputeBoundingBox();
  const float tol = g_compat ? 1.0f : 0.0f;
  // The caller's corners may come in any order.
  const float minX = std::min(x1, x2), maxX = std::max(x1, x2), minY = std::min(y1, y2), maxY = std::max(y1, y2);
  if (minX >= m_bboxRight + tol || m_bboxLeft > maxX || minY >= m_bboxBottom + tol || m_bboxTop > maxY || IsDestroyed())
    return false;
  if (CSkeletonInstance* k = Instance_PoseSkeleton(this)) return k->CollideRectangle(minX, minY, maxX, maxY);
  const CSprite* s = FramedSprite(this);
  if (!s) return false;
  if (s->m_collisionKind == SPRITE_COLLIDE_ROTATED) {
    float r[8];
    GetOrientedRect(r);
    // The unsorted corners are good enough here, since the projections take their own minimum and
    // maximum.
    const float q[8] = {x1, y1, x2, y1, x2, y2, x1, y2};
    if (!OrientedRect_Overlaps(r, q)) return false;
  }
  if (precise && (m_instFlags & kInstPreciseBox)) {
    if (g_compat) return s->CollideRectangle(TransformOf(this, true), Round(minX), Round(minY), Round(maxX), Round(maxY));
    return s->CollideRectangle(TransformOf(this, true), minX, minY, maxX, maxY);
  }
  if (g_compat) return true;
  // The overlap must cover at least one whole pixel step in both directions after rounding; a
  // sliver that rounds to the same column or row is no hit.
  return std::floor(std::max(minX, m_bboxLeft) + 0.5f) != std::floor(std::min(maxX, m_bboxRight) + 0.5f) &&
         std::floor(std::max(minY, m_bboxTop) + 0.5f) != std::floor(std::min(maxY, m_bboxBottom) + 0.5f);
}

namespace {

// Box rejection of a line or ellipse's rectangle with the shape tolerance.
bool MissesBox(const CInstance* i, float x1, float y1, float x2, float y2, float e) {
  return std::min(x1, x2) >= i->m_bboxRight + e || i->m_bboxLeft > std::max(x1, x2) ||
         std::min(y1, y2) >= i->m_bboxBottom + e || i->m_bboxTop > std::max(y1, y2);
}

}  // namespace

bool CInstance::CollideLine(float x1, float y1, float x2, float y2, bool precise) {
  ComputeBoundingBox();
  const float e = g_compat ? 1.0f : -0.00001f;
  if (MissesBox(this, x1, y1, x2, y2, e) || IsDestroyed()) return false;
  if (CSkeletonInstance* k = Instance_PoseSkeleton(this)) return k->CollideLine(x1, y1, x2, y2);
  // Ordering the ends left to right swaps whole points, so the slope is unchanged and only the
  // left end can need clipping against the left edge.
  if (x2 < x1) std::swap(x1, x2), std::swap(y1, y2);
  float ya = y1, yb = y2, xa = x1, xb = x2;
  if (x2 != x1) {
    const float k = (y2 - y1) / (x2 - x1);
    // Clips the line to the box's columns. From (0, 0) to (100, 50) with a box left of 40, the
    // slope is 0.5 and the start becomes (40, 20). A vertical line skips this block, which would
    // divide by zero.
    if (m_bboxLeft > x1) xa = m_bboxLeft, ya = y1 + (xa - x1) * k;
    xb = std::min(x2, m_bboxRight + e);
    yb = y1 + (xb - x1) * k;
  }
  // The box rejection above only compared the line's bounding rectangle. After clipping, a slanted
  // line that passes wholly above or below the box is caught here.
  if ((ya < m_bboxTop && yb < m_bboxTop) || (ya >= m_bboxBottom + e && yb >= m_bboxBottom + e)) return false;
  const CSprite* s = FramedSprite(this);
  if (!s) return false;
  if (s->m_collisionKind == SPRITE_COLLIDE_ROTATED) {
    float r[8];
    GetOrientedRect(r);
    if (!OrientedRect_OverlapsLine(r, xa, ya, xb, yb)) return false;
  }
  if (precise && (m_instFlags & kInstPreciseBox))
    return s->CollideLine(TransformOf(this, true), Round(xa), Round(ya), Round(xb), Round(yb));
  return true;
}

bool CInstance::CollideEllipse(float x1, float y1, float x2, float y2, bool precise) {
  ComputeBoundingBox();
  const float e = g_compat ? 1.0f : -0.00001f;
  if (MissesBox(this, x1, y1, x2, y2, e) || IsDestroyed()) return false;
  // The skeleton test expects sorted corners, so they are ordered first, and it also receives the
  // instance's position, scale and angle.
  if (CSkeletonInstance* k = Instance_PoseSkeleton(this))
    return k->CollideEllipse(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2), m_x, m_y,
                             m_imageXscale, m_imageYscale, m_imageAngle);
  // An ellipse that rounds to no width or height would have a zero radius, and the corner test
  // divides by both radii, so it is tested as a rectangle.
  if (Round(x1) == Round(x2) || Round(y1) == Round(y2)) return CollideRectangle(x1, y1, x2, y2, precise);
  const float rl = Round(std::min(x1, x2)), rr = Round(std::max(x1, x2));
  const float rt = Round(std::min(y1, y2)), rb = Round(std::max(y1, y2));
  const double cx = (double(rl) + rr) / 2, cy = (double(rt) + rb) / 2;
  const double rx = (double(rr) - rl) / 2, ry = (double(rb) - rt) / 2;
  const float ucx = (x1 + x2) / 2, ucy = (y1 + y2) / 2;
  const bool outsideX = ucx < m_bboxLeft || ucx > m_bboxRight, outsideY = ucy < m_bboxTop || ucy > m_bboxBottom;
  // Only a centre outside the box on both axes has a corner as its nearest point. A circle from 0
  // to 20 on both axes and a box starting at (18, 18) overlap as rectangles, but the corner gives
  // 0.64 + 0.64 = 1.28, more than 1, so they miss.
  if (outsideX && outsideY) {
    const float px[4] = {m_bboxLeft, m_bboxRight, m_bboxRight, m_bboxLeft};
    const float py[4] = {m_bboxTop, m_bboxTop, m_bboxBottom, m_bboxBottom};
    bool any = false;
    for (int k = 0; k < 4 && !any; ++k) {
      const double dx = (px[k] - cx) / rx, dy = (py[k] - cy) / ry;
      any = dx * dx + dy * dy <= 1;
    }
    if (!any) return false;
  }
  const CSprite* s = FramedSprite(this);
  if (!s) return false;
  if (s->m_collisionKind == SPRITE_COLLIDE_ROTATED) {
    float r[8];
    GetOrientedRect(r);
    // The oriented test uses the unrounded centre and radii, whereas the mask test below takes the
    // rounded edges.
    if (!OrientedRect_OverlapsEllipse(r, ucx, ucy, std::fabs(x1 - x2) / 2, std::fabs(y1 - y2) / 2)) return false;
  }
  if (precise && (m_instFlags & kInstPreciseBox)) return s->CollideEllipse(TransformOf(this, true), rl, rt, rr, rb);
  return true;
}
