#pragma once
// An instance's part in a physics world: its one body, the fixtures bound to it by id (from 0,
// never reused on the object), the offset from the body's origin to the instance's origin and
// the body position at the start of the last update. Owned by the instance.
#include <cstdint>
#include <map>
#include <vector>

class b2Body;
class b2Fixture;
class CInstance;
class CPhysicsWorld;

class CPhysicsObject {
 public:
  CPhysicsObject(CPhysicsWorld* world, b2Body* body, float offsetX, float offsetY, int32_t categorySlot);
  // Destroys the body in its world (its fixtures and joints with it).
  ~CPhysicsObject();
  CPhysicsObject(const CPhysicsObject&) = delete;
  CPhysicsObject& operator=(const CPhysicsObject&) = delete;

  b2Body* Body() const { return m_body; }
  CPhysicsWorld* World() const { return m_world; }
  int32_t CategorySlot() const { return m_categorySlot; }
  float OffsetX() const { return m_offsetX; }
  float OffsetY() const { return m_offsetY; }
  float PreviousX() const { return m_previousX; }
  float PreviousY() const { return m_previousY; }
  void RecordPrevious();

  // The next id; the fixtures of one binding (a chain makes one per segment) are recorded under
  // it when they belong to this body.
  int32_t AddFixture(const std::vector<b2Fixture*>& fixtures);
  // False without a fixture of that id; else its fixtures leave the world's contacts and the body.
  bool RemoveFixture(int32_t id);
  // The first Box2D fixture of that id, or null.
  b2Fixture* FindFixture(int32_t id) const;
  // Every Box2D fixture of that id, or null.
  const std::vector<b2Fixture*>* FindFixtures(int32_t id) const;
  bool HasFixtures() const;

  // Metres per second; a static body given a speed turns kinematic.
  void SetLinearVelocity(float vx, float vy);
  void SetPosition(float x, float y);  // metres, angle kept
  void SetAngle(float degrees);        // the body's own sense
  void SetAngularVelocity(float degreesPerSecond);
  // Dynamic bodies only; each wakes the body. Points and vectors in the world's frame unless local.
  void ApplyForce(float px, float py, float fx, float fy, bool local);
  void ApplyImpulse(float px, float py, float ix, float iy, bool local);
  void ApplyAngularImpulse(float impulse);
  void ApplyTorque(float torque);
  // False (nothing changed) when Box2D could not take the values.
  bool SetMassProperties(float mass, float centreX, float centreY, float inertia);
  // True as soon as a fixture of this body placed at (x, y, angle) overlaps one of the other's.
  bool TestOverlap(const CPhysicsObject* other, float x, float y, float angleRadians) const;
  // Outlines of the circle and polygon fixtures and marks of the body's joints, in room units
  // (metres times the inverse scale), in the current drawing colour.
  void DrawDebug(float inverseScale) const;

 private:
  CPhysicsWorld* m_world;
  b2Body* m_body;
  float m_offsetX, m_offsetY;
  float m_previousX = 0, m_previousY = 0;
  int32_t m_categorySlot;
  int32_t m_nextFixtureId = 0;
  std::map<int32_t, std::vector<b2Fixture*>> m_fixtures;
};
