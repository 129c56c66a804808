/*
 * Drives one Box2D body for an instance, turning degrees into radians and fixture ids into Box2D
 * fixtures. Fixtures are made elsewhere: AddFixture records those of this body under a new id, and
 * the Find methods and RemoveFixture work from that record, while HasFixtures and TestOverlap walk
 * the body's own list. The velocity setters, forces and impulses look at the body's type before
 * they act.
 */
#include "physics/PhysicsObject.h"

#include "physics/Box2D.h"

#include <cmath>

#include "physics/PhysicsShapeChecks.h"
#include "physics/PhysicsWorld.h"

namespace {

constexpr float kPi = 3.1415927f;

}  // namespace

CPhysicsObject::CPhysicsObject(CPhysicsWorld* world, b2Body* body, float offsetX, float offsetY, int32_t categorySlot)
    : m_world(world), m_body(body), m_offsetX(offsetX), m_offsetY(offsetY), m_categorySlot(categorySlot) {
  // Reads the body, so it must not be null here; the previous position starts at the current one,
  // not at 0, 0.
  RecordPrevious();
}

CPhysicsObject::~CPhysicsObject() {
  // Box2D frees the fixtures with their body, so the pointers left in m_fixtures must not be
  // followed after this.
  if (m_world && m_body) m_world->DestroyBody(this);
  m_body = nullptr;
  m_fixtures.clear();
}

void CPhysicsObject::RecordPrevious() {
  const b2Vec2& p = m_body->GetPosition();
  m_previousX = p.x;
  m_previousY = p.y;
}

int32_t CPhysicsObject::AddFixture(const std::vector<b2Fixture*>& fixtures) {
  // The id is used up even if nothing gets recorded: after an empty binding got 0, the next gets 1
  // and FindFixture(0) is null.
  const int32_t id = m_nextFixtureId++;
  std::vector<b2Fixture*> mine;
  for (b2Fixture* f : fixtures)
    if (f && f->GetBody() == m_body) mine.push_back(f);
  // An empty list is not stored, which lets FindFixture call front() without a check.
  if (!mine.empty()) m_fixtures[id] = std::move(mine);
  return id;
}

bool CPhysicsObject::RemoveFixture(int32_t id) {
  auto it = m_fixtures.find(id);
  if (it == m_fixtures.end()) return false;
  for (b2Fixture* f : it->second) {
    // Contacts are dropped while the pointer is still valid, since DestroyFixture frees the
    // fixture.
    m_world->ForgetFixtureContacts(f);
    m_body->DestroyFixture(f);
  }
  m_fixtures.erase(it);
  return true;
}

b2Fixture* CPhysicsObject::FindFixture(int32_t id) const {
  const std::vector<b2Fixture*>* all = FindFixtures(id);
  return all ? all->front() : nullptr;
}

const std::vector<b2Fixture*>* CPhysicsObject::FindFixtures(int32_t id) const {
  auto it = m_fixtures.find(id);
  return it == m_fixtures.end() ? nullptr : &it->second;
}

bool CPhysicsObject::HasFixtures() const { return m_body->GetFixtureList() != nullptr; }

void CPhysicsObject::SetLinearVelocity(float vx, float vy) {
  // Box2D ignores a velocity on a static body, so the type changes first; a zero speed leaves it
  // static.
  if (vx * vx + vy * vy > 0.0f && m_body->GetType() == b2_staticBody) m_body->SetType(b2_kinematicBody);
  if (m_body->GetType() != b2_staticBody) m_body->SetLinearVelocity(b2Vec2(vx, vy));
  m_body->SetAwake(true);
}

void CPhysicsObject::SetPosition(float x, float y) {
  m_body->SetTransform(b2Vec2(x, y), m_body->GetAngle());
  m_body->SetAwake(true);
}

void CPhysicsObject::SetAngle(float degrees) {
  m_body->SetTransform(m_body->GetPosition(), degrees * kPi / 180.0f);
  m_body->SetAwake(true);
}

void CPhysicsObject::SetAngularVelocity(float degreesPerSecond) {
  if (m_body->GetType() != b2_staticBody) m_body->SetAngularVelocity(degreesPerSecond * kPi / 180.0f);
  m_body->SetAwake(true);
}

void CPhysicsObject::ApplyForce(float px, float py, float fx, float fy, bool local) {
  if (m_body->GetType() != b2_dynamicBody) return;
  b2Vec2 point(px, py), force(fx, fy);
  if (local) {
    point = m_body->GetWorldPoint(point);
    force = m_body->GetWorldVector(force);
  }
  m_body->ApplyForce(force, point, true);
}

void CPhysicsObject::ApplyImpulse(float px, float py, float ix, float iy, bool local) {
  if (m_body->GetType() != b2_dynamicBody) return;
  b2Vec2 point(px, py), impulse(ix, iy);
  if (local) {
    point = m_body->GetWorldPoint(point);
    impulse = m_body->GetWorldVector(impulse);
  }
  m_body->ApplyLinearImpulse(impulse, point, true);
}

void CPhysicsObject::ApplyAngularImpulse(float impulse) {
  if (m_body->GetType() == b2_dynamicBody) m_body->ApplyAngularImpulse(impulse, true);
}

void CPhysicsObject::ApplyTorque(float torque) {
  if (m_body->GetType() == b2_dynamicBody) m_body->ApplyTorque(torque, true);
}

bool CPhysicsObject::SetMassProperties(float mass, float centreX, float centreY, float inertia) {
  b2MassData data;
  data.mass = mass;
  data.center.Set(centreX, centreY);
  data.I = inertia;
  // Checked before the body is touched, so refused values leave its mass as it was.
  if (!PhysicsShape_CheckMassData(mass, data.center, inertia, m_body->IsFixedRotation())) return false;
  m_body->SetMassData(&data);
  return true;
}

bool CPhysicsObject::TestOverlap(const CPhysicsObject* other, float x, float y, float angleRadians) const {
  if (!other) return false;
  // A trial transform for this body's shapes alone; the body does not move.
  const b2Transform mine(b2Vec2(x, y), b2Rot(angleRadians));
  const b2Transform& theirs = other->m_body->GetTransform();
  for (const b2Fixture* a = m_body->GetFixtureList(); a; a = a->GetNext())
    for (const b2Fixture* b = other->m_body->GetFixtureList(); b; b = b->GetNext())
      if (b2TestOverlap(a->GetShape(), 0, b->GetShape(), 0, mine, theirs)) return true;
  return false;
}
