#pragma once
// Draws what Box2D shows of a world (shapes, joints, centres of mass, bounding boxes) through
// the runner's 2D primitives, in room units, so that it lands in the current view and depth.
// Each operation leaves the drawing colour as it found it.
#include <cstdint>

#include "physics/PhysicsAssert.h"

#include <box2d/b2_draw.h>

class CPhysicsWorld;

class CPhysicsDebugRender : public b2Draw {
 public:
  explicit CPhysicsDebugRender(const CPhysicsWorld* world) : m_world(world) {}

  void DrawPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) override;
  void DrawSolidPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) override;
  void DrawCircle(const b2Vec2& centre, float radius, const b2Color& colour) override;
  void DrawSolidCircle(const b2Vec2& centre, float radius, const b2Vec2& axis, const b2Color& colour) override;
  // Particles in their own colours (0xAABBGGRR words, alpha kept from the drawing colour), or
  // the drawing colour when there are none.
  void DrawParticles(const b2Vec2* centres, float radius, const uint32_t* colours, int32 count);
  void DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& colour) override;
  // Red along the transform's x axis and blue along its y axis, 0.4 metres each.
  void DrawTransform(const b2Transform& xf) override;
  // A filled dot of that many room units across.
  void DrawPoint(const b2Vec2& p, float size, const b2Color& colour) override;

  // A Box2D colour as a runner colour word (components of 1.0 give 255).
  static uint32_t ColourOf(const b2Color& colour);

 private:
  const CPhysicsWorld* m_world;
};
