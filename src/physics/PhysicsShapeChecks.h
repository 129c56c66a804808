#pragma once
// The shape preconditions Box2D asserts on, tested before any shape reaches it: a failed
// assertion there would end the process.
#include <cstdint>

struct b2Vec2;

bool PhysicsShape_RadiusIsValid(float radius);
bool PhysicsShape_BoxIsValid(float halfWidth, float halfHeight);
bool PhysicsShape_EdgeIsValid(const b2Vec2& a, const b2Vec2& b);
// Finite points, none closer to another than Box2D welds, and an area Box2D can compute a mass for.
bool PhysicsShape_PolygonIsValid(const b2Vec2* points, int32_t count);
bool PhysicsShape_ChainIsValid(const b2Vec2* points, int32_t count, bool closed);
bool PhysicsShape_IsFinite(float v);

inline constexpr const char* kBadDensity = "The density of a physics fixture must be a number of 0 or more";
