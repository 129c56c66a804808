/*
 * Turns Box2D's debug drawing calls, and a single body's outlines and joints, into 2D primitives.
 * Box2D hands over metres, and each draw multiplies them by the inverse of the world's scale: at
 * scale 0.1 a point at 3 metres lands at 30 room units. Drawing a whole world goes through Box2D,
 * which calls back into the renderer with its own colours, while drawing one body walks its
 * fixtures and joints directly in the current colour. The renderer's callbacks save the drawing
 * colour before changing it.
 */
#include "physics/PhysicsDebugRender.h"

#include "physics/Box2D.h"

#include <algorithm>

#include "graphics/vertex/Primitives2D.h"
#include "physics/ParticleSystem.h"
#include "physics/PhysicsJoint.h"
#include "physics/PhysicsObject.h"
#include "physics/PhysicsWorld.h"

namespace {

// Restores the drawing colour when the operation ends.
class DebugColourScope {
 public:
  // Must be a named local made before the first Draw_SetColour: an unnamed temporary would restore
  // the colour at once, and a later one would save the changed colour.
  DebugColourScope() : m_saved(Draw_GetColour()) {}
  ~DebugColourScope() { Draw_SetColour(m_saved); }
  DebugColourScope(const DebugColourScope&) = delete;
  DebugColourScope& operator=(const DebugColourScope&) = delete;

 private:
  uint32_t m_saved;
};

// Scaling by 256 makes 1.0 give 256, which the clamp brings back to 255; 0.7 gives 179.2 and is
// cut to 179.
int DebugColourByte(float c) { return std::clamp(int(c * 256.0f), 0, 255); }

// The modulo joins the last vertex to the first; with a count of zero the loop does not run, so
// nothing is divided by zero.
void DebugDrawOutline(const b2Vec2* v, int32 count, float k) {
  for (int32 i = 0; i < count; ++i) {
    const b2Vec2& p = v[i];
    const b2Vec2& q = v[(i + 1) % count];
    Draw_Line(p.x * k, p.y * k, q.x * k, q.y * k);
  }
}

// The ellipse is given by its bounding box: centre 3, radius 0.5 and k 10 span 25 to 35.
void DebugDrawRing(const b2Vec2& c, float r, float k, bool outline) {
  Draw_Ellipse((c.x - r) * k, (c.y - r) * k, (c.x + r) * k, (c.y + r) * k, outline);
}

void DebugLineBetween(const b2Vec2& p, const b2Vec2& q, float k) { Draw_Line(p.x * k, p.y * k, q.x * k, q.y * k); }

}  // namespace

uint32_t CPhysicsDebugRender::ColourOf(const b2Color& colour) {
  return Colour_FromRGB(DebugColourByte(colour.r), DebugColourByte(colour.g), DebugColourByte(colour.b));
}

void CPhysicsDebugRender::DrawPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) {
  const DebugColourScope keep;
  Draw_SetColour(ColourOf(colour));
  DebugDrawOutline(vertices, count, 1.0f / m_world->Scale());
}

void CPhysicsDebugRender::DrawSolidPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) {
  const DebugColourScope keep;
  Draw_SetColour(ColourOf(colour));
  const float k = 1.0f / m_world->Scale();
  // A fan of triangles from vertex 0, which covers the shape only because Box2D polygons are
  // convex. Four vertices give 0-1-2 and 0-2-3; fewer than three give nothing.
  for (int32 i = 1; i + 1 < count; ++i)
    Draw_EmitQuad(vertices[0].x * k, vertices[0].y * k, vertices[i].x * k, vertices[i].y * k, vertices[i + 1].x * k,
                  vertices[i + 1].y * k, false);
}

void CPhysicsDebugRender::DrawCircle(const b2Vec2& centre, float radius, const b2Color& colour) {
  const DebugColourScope keep;
  Draw_SetColour(ColourOf(colour));
  DebugDrawRing(centre, radius, 1.0f / m_world->Scale(), true);
}

void CPhysicsDebugRender::DrawSolidCircle(const b2Vec2& centre, float radius, const b2Vec2&, const b2Color& colour) {
  const DebugColourScope keep;
  Draw_SetColour(ColourOf(colour));
  DebugDrawRing(centre, radius, 1.0f / m_world->Scale(), false);
}

void CPhysicsDebugRender::DrawParticles(const b2Vec2* centres, float radius, const uint32_t* colours, int32 count) {
  const DebugColourScope keep;
  const float k = 1.0f / m_world->Scale();
  for (int32 i = 0; i < count; ++i) {
    if (colours) Draw_SetColour(colours[i]);
    DebugDrawRing(centres[i], radius, k, true);
  }
}

void CPhysicsDebugRender::DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& colour) {
  const DebugColourScope keep;
  Draw_SetColour(ColourOf(colour));
  DebugLineBetween(p1, p2, 1.0f / m_world->Scale());
}

void CPhysicsDebugRender::DrawTransform(const b2Transform& xf) {
  const DebugColourScope keep;
  const float k = 1.0f / m_world->Scale();
  constexpr float kAxis = 0.4f;
  // Colour words hold red in the lowest byte, so 0x0000FF is red and 0xFF0000 blue.
  Draw_SetColour(0x0000FF);
  DebugLineBetween(xf.p, xf.p + kAxis * xf.q.GetXAxis(), k);
  Draw_SetColour(0xFF0000);
  DebugLineBetween(xf.p, xf.p + kAxis * xf.q.GetYAxis(), k);
}

void CPhysicsDebugRender::DrawPoint(const b2Vec2& p, float size, const b2Color& colour) {
  const DebugColourScope keep;
  Draw_SetColour(ColourOf(colour));
  // Only the position is scaled, since size is already in room units: size 4 at 30 spans 28 to 32.
  const float k = 1.0f / m_world->Scale(), h = size * 0.5f;
  Draw_Ellipse(p.x * k - h, p.y * k - h, p.x * k + h, p.y * k + h, false);
}

// Script bits are translated one by one because Box2D numbers its flags differently: script 4 is
// centres of mass, while Box2D's 4 is bounding boxes. Unmapped bits such as 16 are ignored.
void CPhysicsWorld::DrawDebug(uint32_t scriptFlags) {
  uint32 flags = 0;
  if (scriptFlags & 1) flags |= b2Draw::e_shapeBit;
  if (scriptFlags & 2) flags |= b2Draw::e_jointBit;
  if (scriptFlags & 4) flags |= b2Draw::e_centerOfMassBit;
  if (scriptFlags & 8) flags |= b2Draw::e_aabbBit;
  if (scriptFlags & 64) flags |= b2Draw::e_pairBit;
  if (flags == 0) return;
  m_debugRender->SetFlags(flags);
  m_world->DebugDraw();
  // Box2D has no particles of its own: the shape flag draws ours after the fixtures.
  if ((flags & b2Draw::e_shapeBit) && m_particles && m_particles->Count() > 0)
    m_debugRender->DrawParticles(m_particles->Positions(), m_particles->Radius(), m_particles->Colours(),
                                 m_particles->Count());
  // Leaves the renderer with nothing selected, so a DebugDraw without new flags draws nothing.
  m_debugRender->SetFlags(0);
}

void CPhysicsObject::DrawDebug(float inverseScale) const {
  const float k = inverseScale;
  const b2Transform& xf = m_body->GetTransform();
  // Shapes are stored in body coordinates, so b2Mul places them in the world before scaling. Only
  // circles and polygons are drawn; edges and chains are passed over.
  for (const b2Fixture* f = m_body->GetFixtureList(); f; f = f->GetNext()) {
    const b2Shape* s = f->GetShape();
    if (s->GetType() == b2Shape::e_circle) {
      const auto* c = static_cast<const b2CircleShape*>(s);
      DebugDrawRing(b2Mul(xf, c->m_p), c->m_radius, k, true);
    } else if (s->GetType() == b2Shape::e_polygon) {
      const auto* p = static_cast<const b2PolygonShape*>(s);
      b2Vec2 v[b2_maxPolygonVertices];
      for (int32 i = 0; i < p->m_count; ++i) v[i] = b2Mul(xf, p->m_vertices[i]);
      DebugDrawOutline(v, p->m_count, k);
    }
  }
  // Box2D lists a joint with both of its bodies, so drawing both draws the joint twice. Joints
  // without a record of ours are skipped, as the record's type decides the drawing.
  for (const b2JointEdge* e = m_body->GetJointList(); e; e = e->next) {
    const CPhysicsJoint* j = Physics_FindJointRecord(e->joint);
    if (!j) continue;
    const b2Vec2 a = e->joint->GetAnchorA();
    switch (j->m_type) {
      case CPhysicsJoint::kRevolute: {
        // The cross is sized in room units after scaling, so it stays 4 across whatever the
        // world's scale.
        const float x = a.x * k, y = a.y * k;
        Draw_Line(x - 2, y - 2, x + 2, y + 2);
        Draw_Line(x - 2, y + 2, x + 2, y - 2);
        break;
      }
      case CPhysicsJoint::kPrismatic: DebugLineBetween(a, m_body->GetPosition(), k); break;
      case CPhysicsJoint::kDistance: DebugLineBetween(a, e->joint->GetAnchorB(), k); break;
      case CPhysicsJoint::kPulley: {
        auto* p = static_cast<b2PulleyJoint*>(e->joint);
        // Picks the rope end and ground anchor belonging to this body; the other rope is drawn
        // when the other body is.
        const bool sideA = p->GetBodyA() == m_body;
        DebugLineBetween(sideA ? a : p->GetAnchorB(), sideA ? p->GetGroundAnchorA() : p->GetGroundAnchorB(), k);
        DebugLineBetween(p->GetGroundAnchorA(), p->GetGroundAnchorB(), k);
        break;
      }
      default: break;
    }
  }
}
