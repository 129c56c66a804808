#pragma once
// A room's two-dimensional rigid-body world: the Box2D world and what the runner keeps beside
// it (scale, step settings, pause flag, the collision-category table). Scripts work in room
// units; the world in metres (room units times the scale).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "physics/PhysicsAssert.h"

#include <box2d/b2_collision.h>

class b2World;
class CPhysicsParticleSystem;
class b2Body;
class b2Contact;
class b2Fixture;
class b2Joint;
struct b2FixtureDef;
struct b2JointDef;
class CInstance;
class CPhysicsFixture;
class CPhysicsDebugRender;
class CPhysicsJoint;
class CPhysicsObject;

// One contact of the last update: the reports (one per sub-step, at most 8) of one fixture pair.
// A fixture removed before the events run is cleared to null.
struct PhysicsContact {
  static constexpr int kMaxManifolds = 8;
  struct WorldManifold {
    float normalX, normalY, x0, y0, x1, y1;  // metres
  };
  int32_t count = 0;
  b2Fixture* fixtureA = nullptr;
  b2Fixture* fixtureB = nullptr;
  b2Manifold manifolds[kMaxManifolds];
  WorldManifold world[kMaxManifolds];
};

// One collision category: slot j owns the bit 1 << j; object index -1 marks a free slot.
struct PhysicsCategorySlot {
  int32_t objectIndex = -1;
  uint32_t categoryBits = 0;
  uint32_t maskBits = 0;
};

// What the world needs to know of the game's objects, installed by the runner at start-up.
struct PhysicsObjectQueries {
  // The collision pairs (object index, other object index) of the game's collision events.
  size_t (*pairCount)() = nullptr;
  void (*pair)(size_t index, int32_t* object, int32_t* other) = nullptr;
  int32_t (*parentOf)(int32_t objectIndex) = nullptr;
  bool (*exists)(int32_t objectIndex) = nullptr;
  const char* (*nameOf)(int32_t objectIndex) = nullptr;
};
void Physics_SetObjectQueries(const PhysicsObjectQueries& queries);

class CPhysicsWorld {
 public:
  static constexpr int kCategorySlots = 32;

  CPhysicsWorld(float scale, int32_t updateSpeed);
  // A new world with the source's scale, update speed, iterations and gravity (a copied room).
  explicit CPhysicsWorld(const CPhysicsWorld& source);
  CPhysicsWorld& operator=(const CPhysicsWorld&) = delete;
  ~CPhysicsWorld();

  b2World& World() { return *m_world; }
  float Scale() const { return m_scale; }
  void SetScale(float scale) { m_scale = scale; }
  int32_t UpdateSpeed() const { return m_updateSpeed; }
  void SetUpdateSpeed(int32_t speed) { m_updateSpeed = speed; }
  int32_t Iterations() const { return m_iterations; }
  void SetIterations(int32_t iterations) { m_iterations = iterations; }
  bool Paused() const { return m_paused; }
  void SetPaused(bool paused) { m_paused = paused; }

  // Metres per second squared; any gravity but (0, 0) wakes every dynamic body.
  void SetGravity(float gx, float gy);
  void GetGravity(float* gx, float* gy) const;

  // The category slot of an object (shared with an ancestor of the same partner count), or -1
  // when it has no collision event or no slot is left (reported).
  int32_t GetCollisionCategory(int32_t objectIndex);
  const PhysicsCategorySlot& CategorySlot(int32_t slot) const { return m_categories[slot]; }

  // Fixtures carry full 32-bit category and mask bits; Box2D's own filter is only 16 bits wide,
  // so the world's contact filter reads these instead.
  static void SetFixtureFilter(b2FixtureDef& def, uint32_t categoryBits, uint32_t maskBits, int16_t groupIndex);
  // The filter bits of a fixture of an object: its slot's bits, or none when it has no slot.
  void SetObjectFilter(b2FixtureDef& def, int32_t objectIndex, int16_t groupIndex);

  // Advances the world by one frame of 1 / targetFps seconds in steps of 1 / update speed
  // (a shorter last one). A paused world, or a non-positive rate, does not move.
  void Step(float targetFps);

  // Binds a definition to an instance (offsets in room units); the fixture id, or -1 after a
  // message. The first binding makes the body and the instance's physics object.
  int32_t BindFixture(CPhysicsFixture& definition, CInstance* instance, float offsetX, float offsetY,
                      bool bodyOffset);
  // The body's joints leave the joint table first.
  void DestroyBody(CPhysicsObject* object);

  // Joints, anchors, axes and lengths in metres, angles in radians. Each wakes both bodies and
  // gives the new joint's id, or -1 after a message when Box2D could not take the values.
  int32_t CreateDistanceJoint(b2Body* a, b2Body* b, const b2Vec2& anchorA, const b2Vec2& anchorB, bool collide);
  int32_t CreateRopeJoint(b2Body* a, b2Body* b, const b2Vec2& anchorA, const b2Vec2& anchorB, float maxLength,
                          bool collide);
  int32_t CreateRevoluteJoint(b2Body* a, b2Body* b, const b2Vec2& anchor, float lower, float upper, bool enableLimit,
                              float maxMotorTorque, float motorSpeed, bool enableMotor, bool collide);
  int32_t CreatePrismaticJoint(b2Body* a, b2Body* b, const b2Vec2& anchor, const b2Vec2& axis, float lower,
                               float upper, bool enableLimit, float maxMotorForce, float motorSpeed, bool enableMotor,
                               bool collide);
  int32_t CreatePulleyJoint(b2Body* a, b2Body* b, const b2Vec2& groundA, const b2Vec2& groundB,
                            const b2Vec2& localAnchorA, const b2Vec2& localAnchorB, float ratio, bool collide);
  int32_t CreateWheelJoint(b2Body* a, b2Body* b, const b2Vec2& anchor, const b2Vec2& axis, bool enableMotor,
                           float maxMotorTorque, float motorSpeed, float frequency, float dampingRatio, bool collide);
  // -1 without a message unless both joints are revolute or prismatic.
  int32_t CreateGearJoint(b2Body* a, b2Body* b, b2Joint* jointA, b2Joint* jointB, float ratio);
  int32_t CreateWeldJoint(b2Body* a, b2Body* b, const b2Vec2& anchor, float referenceAngle, float frequency,
                          float dampingRatio, bool collide);
  int32_t CreateFrictionJoint(b2Body* a, b2Body* b, const b2Vec2& anchor, float maxForce, float maxTorque,
                              bool collide);
  // The Box2D joint and its record under the next id; null (reported) when the world is stepping.
  CPhysicsJoint* AddJoint(b2JointDef& def, int32_t type);
  bool DeleteJoint(int32_t id);
  // 1 / update speed, the factor Box2D takes for the inverse time step (0 for no rate).
  float InverseStep() const { return m_updateSpeed > 0 ? 1.0f / float(m_updateSpeed) : 0.0f; }

  // Has Box2D draw the world through the debug renderer: script flags 1 shapes, 2 joints,
  // 4 centres of mass, 8 bounding boxes, 64 broad-phase pairs.
  void DrawDebug(uint32_t scriptFlags);
  // The world's debug renderer, for layers Box2D does not draw itself (particles).
  CPhysicsDebugRender& DebugRender() { return *m_debugRender; }

  // The contact stack, filled by the listener during the steps and emptied by the update.
  void AddContact(b2Contact* contact);
  // The newest entry, or null; valid until the next update fills the stack.
  PhysicsContact* PopContact();
  int32_t ContactCount() const { return m_contactCount; }
  void ForgetFixtureContacts(b2Fixture* fixture);
  // The contact whose Collision events run; the collision queries read it.
  void SetCurrentContact(PhysicsContact* contact) { m_currentContact = contact; }
  int32_t GetCollisionPointCount(const CInstance* instance) const;
  bool GetCollisionPoint(const CInstance* instance, int32_t n, float* x, float* y) const;
  bool GetCollisionNormal(const CInstance* instance, int32_t n, float* x, float* y) const;

  // The world's particles, made on first use and stepped after the bodies (ParticleSystem.cpp).
  CPhysicsParticleSystem& Particles();

 private:
  class Filter;
  class Listener;
  void Init();
  // The manifold slot holding point n of the current contact when the instance is in it.
  const PhysicsContact* ContactOf(const CInstance* instance) const;
  bool FindPoint(const CInstance* instance, int32_t n, int32_t* manifold, int32_t* point) const;

  std::vector<PhysicsContact> m_contacts;  // the first m_contactCount entries are in use
  int32_t m_contactCount = 0;
  // The entry of each fixture pair (lower address first) while the stack fills: a resting pile
  // has thousands of contacts, too many to search the stack for each report.
  struct PairHash {
    size_t operator()(const std::pair<const b2Fixture*, const b2Fixture*>& p) const {
      return std::hash<const void*>()(p.first) * 31u ^ std::hash<const void*>()(p.second);
    }
  };
  std::unordered_map<std::pair<const b2Fixture*, const b2Fixture*>, int32_t, PairHash> m_contactIndex;
  PhysicsContact* m_currentContact = nullptr;
  std::unique_ptr<b2World> m_world;
  std::unique_ptr<Filter> m_filter;
  std::unique_ptr<Listener> m_listener;
  std::unique_ptr<CPhysicsDebugRender> m_debugRender;
  int32_t m_updateSpeed;
  int32_t m_iterations = 10;
  float m_scale;
  bool m_paused = false;
  PhysicsCategorySlot m_categories[kCategorySlots];
  std::unique_ptr<CPhysicsParticleSystem> m_particles;
};
