#pragma once
// The shape preconditions Box2D asserts on, tested before any shape reaches it: a failed
// assertion there would end the process.
#include <cstdint>

struct b2Vec2;
class b2Shape;

bool PhysicsShape_RadiusIsValid(float radius);
bool PhysicsShape_BoxIsValid(float halfWidth, float halfHeight);
bool PhysicsShape_EdgeIsValid(const b2Vec2& a, const b2Vec2& b);
// Finite points, none closer to another than Box2D welds, and an area Box2D can compute a mass for.
bool PhysicsShape_PolygonIsValid(const b2Vec2* points, int32_t count);
// Points Box2D's hull and centroid sums stay exact enough on: finite, within 1e7 metres, and
// spanning an area that rounding across their extent cannot take to 0.
bool PhysicsShape_PointsSpanArea(const b2Vec2* points, int32_t count);
// The convex hull of the points (at most 8), each corner turning clearly enough that Box2D's own
// hull walk over them cannot go round more than once: the points to give b2PolygonShape::Set.
// The count of hull points, fewer than 3 when the points span no area.
int32_t PhysicsShape_Hull(const b2Vec2* points, int32_t count, b2Vec2* hull);
bool PhysicsShape_ChainIsValid(const b2Vec2* points, int32_t count, bool closed);
bool PhysicsShape_IsFinite(float v);
// A position (metres), speed (metres or radians a second) or gravity Box2D's sums cannot overflow
// on: finite and at most 1e15 either way.
bool PhysicsShape_InRange(float v);

// A shape as it is bound (moved by the binding's offset): false, reported, when Box2D would
// assert on it now or once it has mass. On a dynamic body its inertia about its own centre must
// be at least about 5e-7 of its inertia about the body's origin (a circle up to 1,000 radii
// out), so that no sum of such shapes, no removal and no change of density can leave a body
// whose centred inertia rounds to 0 or below; a static or kinematic body never has mass.
bool PhysicsShape_CheckBound(const b2Shape& shape, bool dynamicBody);
// False, reported, when Box2D would assert on this density for the shape, or the mass it gives
// would be too small or large for single precision.
bool PhysicsShape_CheckDensity(const b2Shape& shape, float density);

// False, reported, when Box2D would assert on this mass data for a body, or its inverses would
// overflow. A mass of 0 or less stands for 1, as Box2D takes it.
bool PhysicsShape_CheckMassData(float mass, const b2Vec2& centre, float inertia, bool fixedRotation);

inline constexpr const char* kBadDensity = "The density of a physics fixture must be a number of 0 or more";
