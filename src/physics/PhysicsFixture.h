#pragma once
// Fixture definitions: script-side templates of a shape with its material, filter and the body
// settings a binding uses when it makes the body. Points are in metres. Binding copies the
// definition into the world; later changes leave bound fixtures alone. Main thread only.
#include <cstdint>
#include <memory>
#include <vector>

#include "physics/PhysicsAssert.h"

#include <box2d/b2_fixture.h>

class b2Shape;

enum PhysicsShapeKind : int32_t { kPhysicsShapeNone = -1, kPhysicsShapeCircle = 0, kPhysicsShapeEdge = 1,
                                  kPhysicsShapePolygon = 2, kPhysicsShapeChain = 3 };

class CPhysicsFixture {
 public:
  // A new definition with the next id (ids start at 1 and are never reused), entered in the table.
  static CPhysicsFixture* Create();
  static CPhysicsFixture* Find(int32_t id);
  // False when no definition has that id.
  static bool Delete(int32_t id);
  // Every definition still in the table (program end).
  static void DeleteAll();

  ~CPhysicsFixture();

  void SetCircleShape(float radius);
  void SetBoxShape(float halfWidth, float halfHeight);
  void SetEdgeShape(float x1, float y1, float x2, float y2);
  void SetPolygonShape();
  void SetChainShape(bool closed);
  // False when the point does not fit the shape (reported where the reason has a message).
  bool AddPoint(float x, float y);
  // Turns the point list into the Box2D shape before a binding; false (reported, with the
  // instance's object name) when the shape cannot be made.
  bool Finalize(const char* objectName);
  // Moves the shape within its body (metres).
  void OffsetShape(float dx, float dy);
  // The shapes one binding makes, moved by (dx, dy) metres, the definition left bit for bit as
  // it is: a copy of its shape, or for a chain one two-sided edge per segment, so that bodies
  // and particles collide with it from either side.
  std::vector<std::unique_ptr<b2Shape>> BoundShapes(float dx, float dy) const;

  PhysicsShapeKind Kind() const;
  bool HasShape() const { return m_shape != nullptr; }
  const std::vector<b2Vec2>& Points() const { return m_points; }
  int32_t PointCapacity() const { return m_capacity; }

  float m_linearDamping = 0;
  float m_angularDamping = 0;
  bool m_awake = true;
  bool m_kinematic = false;
  bool m_closed = false;
  int32_t m_id = 0;
  b2FixtureDef m_def;  // its shape is m_shape

 private:
  CPhysicsFixture();
  void ClearShape();
  void Own(b2Shape* shape) {
    m_shape = shape;
    m_def.shape = shape;
  }

  b2Shape* m_shape = nullptr;  // owned

  std::vector<b2Vec2> m_points;
  int32_t m_capacity = 0;  // polygons 8; chains grow by half
  bool m_box = false;  // a polygon made whole by SetBoxShape, no point list
};

