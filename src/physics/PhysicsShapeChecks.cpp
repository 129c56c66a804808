#include "physics/PhysicsShapeChecks.h"

#include <box2d/box2d.h>

#include <cmath>

namespace {

// Box2D computes a polygon's centroid and mass only above its epsilon; keep a margin.
constexpr float kMinArea = 8.0f * b2_epsilon;
constexpr float kWeldDistanceSq = (0.5f * b2_linearSlop) * (0.5f * b2_linearSlop);
constexpr float kMinEdgeSq = b2_linearSlop * b2_linearSlop;

bool PointIsFinite(const b2Vec2& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

}  // namespace

bool PhysicsShape_IsFinite(float v) { return std::isfinite(v); }

bool PhysicsShape_RadiusIsValid(float radius) { return std::isfinite(radius) && radius > 0.0f; }

bool PhysicsShape_BoxIsValid(float halfWidth, float halfHeight) {
  return std::isfinite(halfWidth) && std::isfinite(halfHeight) && halfWidth > 0.0f && halfHeight > 0.0f &&
         4.0f * halfWidth * halfHeight > kMinArea;
}

bool PhysicsShape_EdgeIsValid(const b2Vec2& a, const b2Vec2& b) {
  return PointIsFinite(a) && PointIsFinite(b) && b2DistanceSquared(a, b) > kMinEdgeSq;
}

bool PhysicsShape_PolygonIsValid(const b2Vec2* points, int32_t count) {
  if (count < 3 || count > b2_maxPolygonVertices) return false;
  for (int32_t i = 0; i < count; ++i) {
    if (!PointIsFinite(points[i])) return false;
    for (int32_t j = i + 1; j < count; ++j)
      if (b2DistanceSquared(points[i], points[j]) <= kWeldDistanceSq) return false;
  }
  float twiceArea = 0.0f;
  for (int32_t i = 0; i < count; ++i) twiceArea += b2Cross(points[i], points[(i + 1) % count]);
  return std::fabs(0.5f * twiceArea) > kMinArea;
}

bool PhysicsShape_ChainIsValid(const b2Vec2* points, int32_t count, bool closed) {
  if (count < (closed ? 3 : 2)) return false;
  for (int32_t i = 0; i < count; ++i) {
    if (!PointIsFinite(points[i])) return false;
    if (i > 0 && b2DistanceSquared(points[i - 1], points[i]) <= kMinEdgeSq) return false;
  }
  return !closed || b2DistanceSquared(points[count - 1], points[0]) > kMinEdgeSq;
}
