#include "physics/PhysicsShapeChecks.h"

#include "physics/Box2D.h"

#include <algorithm>
#include <cmath>

#include "physics/PhysicsAssert.h"
#include "script/RuntimeError.h"

namespace {

// Box2D computes a polygon's centroid and mass only above its epsilon; keep a margin.
constexpr float kMinArea = 8.0f * b2_epsilon;
constexpr float kWeldDistanceSq = (0.5f * b2_linearSlop) * (0.5f * b2_linearSlop);
constexpr float kMinEdgeSq = b2_linearSlop * b2_linearSlop;
// Metres from the body's origin; beyond it inertias overflow single precision.
constexpr float kMaxCoordinate = 1e7f;
// Masses and inertias a body's sums can take without overflow, and whose inverses stay finite.
constexpr float kMassFloor = 1e-30f;
constexpr float kMassCeiling = 1e30f;
// A dynamic body's centred inertia is its inertia about its origin less mass x the centre's
// distance squared, in single precision: the library asserts once that difference rounds to 0.
// Measured with one circle: the first assertion came at 1,189 to 3,328 radii out (radii of 1 mm
// to 10 m, three directions), none in 6,000 random cases from 500 to 1,200 radii, and every case
// tried from 5,000 radii on asserted. The ratio below is a circle's at 1,000 radii: a shape
// passes when its inertia about its own centre is at least that share of its inertia about the
// origin, which then holds for any sum of such shapes too.
constexpr float kMinInertiaRatio = 5e-7f;

bool PointIsFinite(const b2Vec2& p) { return std::isfinite(p.x) && std::isfinite(p.y); }
bool PointInRange(const b2Vec2& p) { return std::fabs(p.x) <= kMaxCoordinate && std::fabs(p.y) <= kMaxCoordinate; }

// Relative to the first point, as Box2D's mass sums take it, so that a far polygon keeps its area.
float PolygonArea(const b2Vec2* v, int32_t count) {
  float twice = 0.0f;
  for (int32_t i = 1; i + 1 < count; ++i) twice += b2Cross(v[i] - v[0], v[i + 1] - v[0]);
  return 0.5f * twice;
}

// The mass data of a shape at density 1 and its inertia about its own centre; false for shapes
// without mass (edges, chains).
bool UnitMass(const b2Shape& shape, b2MassData* about, float* centralInertia) {
  if (shape.GetType() == b2Shape::e_circle) {
    b2CircleShape c = static_cast<const b2CircleShape&>(shape);
    c.ComputeMass(about, 1.0f);
    b2MassData centred;
    c.m_p.SetZero();
    c.ComputeMass(&centred, 1.0f);
    *centralInertia = centred.I;
    return true;
  }
  if (shape.GetType() != b2Shape::e_polygon) return false;
  b2PolygonShape p = static_cast<const b2PolygonShape&>(shape);
  p.ComputeMass(about, 1.0f);
  for (int32_t i = 0; i < p.m_count; ++i) p.m_vertices[i] -= about->center;
  p.m_centroid -= about->center;
  *centralInertia = 0.0f;
  if (!(PolygonArea(p.m_vertices, p.m_count) > kMinArea)) return true;
  b2MassData centred;
  p.ComputeMass(&centred, 1.0f);
  *centralInertia = centred.I;
  return true;
}

bool Refuse(const wchar_t* expression) {
  Physics_ReportAssert(expression);
  return false;
}

}  // namespace

bool PhysicsShape_IsFinite(float v) { return std::isfinite(v); }

bool PhysicsShape_InRange(float v) { return std::fabs(v) <= 1e15f; }

bool PhysicsShape_RadiusIsValid(float radius) { return std::isfinite(radius) && radius > 0.0f; }

bool PhysicsShape_BoxIsValid(float halfWidth, float halfHeight) {
  return std::isfinite(halfWidth) && std::isfinite(halfHeight) && halfWidth > 0.0f && halfHeight > 0.0f &&
         4.0f * halfWidth * halfHeight > kMinArea;
}

bool PhysicsShape_EdgeIsValid(const b2Vec2& a, const b2Vec2& b) {
  return PointIsFinite(a) && PointIsFinite(b) && b2DistanceSquared(a, b) > kMinEdgeSq;
}

bool PhysicsShape_PointsSpanArea(const b2Vec2* points, int32_t count) {
  if (count < 3) return false;
  b2Vec2 lo = points[0], hi = points[0];
  for (int32_t i = 0; i < count; ++i) {
    if (!PointInRange(points[i])) return false;
    lo = b2Min(lo, points[i]);
    hi = b2Max(hi, points[i]);
  }
  const b2Vec2 extent = hi - lo;
  const float span = std::max(extent.x, extent.y);
  // The largest triangle is a lower bound of the hull's area, 0 exactly when the points are on a line.
  float twice = 0.0f;
  for (int32_t i = 0; i < count; ++i)
    for (int32_t j = i + 1; j < count; ++j)
      for (int32_t k = j + 1; k < count; ++k)
        twice = std::max(twice, std::fabs(b2Cross(points[j] - points[i], points[k] - points[i])));
  return 0.5f * twice > kMinArea + 1e-5f * span * span;
}

int32_t PhysicsShape_Hull(const b2Vec2* points, int32_t count, b2Vec2* hull) {
  if (count < 3 || count > b2_maxPolygonVertices || !PhysicsShape_PointsSpanArea(points, count)) return 0;
  b2Vec2 p[b2_maxPolygonVertices];
  std::copy(points, points + count, p);
  std::sort(p, p + count, [](const b2Vec2& a, const b2Vec2& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  b2Vec2 lo = p[0], hi = p[0];
  for (int32_t i = 0; i < count; ++i) {
    lo = b2Min(lo, p[i]);
    hi = b2Max(hi, p[i]);
  }
  const float span = std::max(hi.x - lo.x, hi.y - lo.y);
  // A corner must turn by more than rounding across the extent, and past Box2D's weld distance.
  const float turn = std::max(1e-5f * span * span, b2_linearSlop * span);
  b2Vec2 h[2 * b2_maxPolygonVertices];
  int32_t m = 0;
  const auto keep = [&](const b2Vec2& q, int32_t floor) {
    while (m >= floor + 2 && b2Cross(h[m - 1] - h[m - 2], q - h[m - 2]) <= turn) --m;
    h[m++] = q;
  };
  for (int32_t i = 0; i < count; ++i) keep(p[i], 0);  // lower chain
  const int32_t lower = m - 1;
  for (int32_t i = count - 2; i >= 0; --i) keep(p[i], lower);  // upper chain
  --m;  // the last point is the first again
  if (m < 3) return 0;
  std::copy(h, h + m, hull);
  return m;
}

bool PhysicsShape_PolygonIsValid(const b2Vec2* points, int32_t count) {
  if (count < 3 || count > b2_maxPolygonVertices || !PhysicsShape_PointsSpanArea(points, count)) return false;
  for (int32_t i = 0; i < count; ++i) {
    if (!PointIsFinite(points[i])) return false;
    for (int32_t j = i + 1; j < count; ++j)
      if (b2DistanceSquared(points[i], points[j]) <= kWeldDistanceSq) return false;
  }
  return std::fabs(PolygonArea(points, count)) > kMinArea;
}

bool PhysicsShape_ChainIsValid(const b2Vec2* points, int32_t count, bool closed) {
  if (count < (closed ? 3 : 2)) return false;
  for (int32_t i = 0; i < count; ++i) {
    if (!PointIsFinite(points[i])) return false;
    if (i > 0 && b2DistanceSquared(points[i - 1], points[i]) <= kMinEdgeSq) return false;
  }
  return !closed || b2DistanceSquared(points[count - 1], points[0]) > kMinEdgeSq;
}

bool PhysicsShape_CheckBound(const b2Shape& shape, bool dynamicBody) {
  const auto tooFar = [] {
    ReportRuntimeErrorText("A physics fixture's shape must lie within 10000000 metres of its body's origin");
    return false;
  };
  switch (shape.GetType()) {
    case b2Shape::e_circle: {
      const auto& c = static_cast<const b2CircleShape&>(shape);
      if (!PointInRange(c.m_p) || !(c.m_radius <= kMaxCoordinate)) return tooFar();
      break;
    }
    case b2Shape::e_edge: {
      const auto& e = static_cast<const b2EdgeShape&>(shape);
      if (!PointInRange(e.m_vertex1) || !PointInRange(e.m_vertex2)) return tooFar();
      // Box2D's edge collision divides by the squared length.
      if (!(b2DistanceSquared(e.m_vertex1, e.m_vertex2) > kMinEdgeSq))
        return Refuse(L"b2DistanceSquared(vertices[i-1], vertices[i]) > b2_linearSlop * b2_linearSlop");
      return true;
    }
    case b2Shape::e_polygon: {
      const auto& p = static_cast<const b2PolygonShape&>(shape);
      for (int32_t i = 0; i < p.m_count; ++i)
        if (!PointInRange(p.m_vertices[i])) return tooFar();
      if (p.m_count < 3 || !(PolygonArea(p.m_vertices, p.m_count) > kMinArea)) return Refuse(L"area > b2_epsilon");
      break;
    }
    default: return true;
  }
  // Static and kinematic bodies have no mass: the library never sums their inertia.
  if (!dynamicBody) return true;
  b2MassData about;
  float central = 0.0f;
  UnitMass(shape, &about, &central);
  if (!(about.mass > 0.0f) || !std::isfinite(about.I) || !(central >= kMinInertiaRatio * about.I))
    return Refuse(L"m_I > 0.0f");
  return true;
}

bool PhysicsShape_CheckDensity(const b2Shape& shape, float density) {
  if (!std::isfinite(density) || !(density >= 0.0f)) return Refuse(L"b2IsValid(density) && density >= 0.0f");
  b2MassData about;
  float central = 0.0f;
  if (density == 0.0f || !UnitMass(shape, &about, &central)) return true;
  const float mass = density * about.mass, inertia = density * about.I, centred = density * central;
  if (!(mass >= kMassFloor && mass <= kMassCeiling && inertia <= kMassCeiling && centred >= kMassFloor))
    return Refuse(L"m_I > 0.0f");
  return true;
}

bool PhysicsShape_CheckMassData(float mass, const b2Vec2& centre, float inertia, bool fixedRotation) {
  const float m = mass > 0.0f ? mass : 1.0f;
  if (!(m >= kMassFloor && m <= kMassCeiling) || !PointInRange(centre)) {
    ReportRuntimeErrorText("physics_mass_properties: the mass must be from 1e-30 to 1e30 and the centre near the body");
    return false;
  }
  // Box2D centres the inertia as I - m |c|^2 and asserts that it stays positive.
  if (inertia > 0.0f && !fixedRotation) {
    const float centred = inertia - m * b2Dot(centre, centre);
    if (!(centred >= kMassFloor && inertia <= kMassCeiling)) return Refuse(L"m_I > 0.0f");
  }
  return true;
}
