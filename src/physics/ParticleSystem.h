#pragma once
// The physics world's particles: one system per world, flat arrays indexed by particle, groups
// as contiguous index ranges. Positions in metres. Particles marked for destruction stay until
// the next step compacts the arrays, so an index is valid only until then.
#include "physics/PhysicsAssert.h"

#include <box2d/b2_math.h>

#include <cstdint>
#include <memory>
#include <vector>

class CPhysicsWorld;
class IBuffer;
class b2Shape;

// Particle flags (the script constants).
enum ParticleFlag : uint32_t {
  kParticleWater = 0,
  kParticleZombie = 1u << 1,
  kParticleWall = 1u << 2,
  kParticleSpring = 1u << 3,
  kParticleElastic = 1u << 4,
  kParticleViscous = 1u << 5,
  kParticlePowder = 1u << 6,
  kParticleTensile = 1u << 7,
  kParticleColourMixing = 1u << 8,
};
// Group flags.
enum ParticleGroupFlag : uint32_t { kGroupSolid = 1u << 0, kGroupRigid = 1u << 1 };

// RGBA bytes packed red low.
inline uint32_t Particle_PackColour(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | uint32_t(a) << 24;
}

struct ParticleGroup {
  int32_t first = 0, last = 0;  // [first, last)
  uint32_t groupFlags = 0;
  float strength = 1;
  bool destroyAutomatically = true;
  int32_t category = 0;
  b2Transform xf;  // moved only for rigid groups
};

// A spring bond: two particles drawn back to their rest distance.
struct ParticlePair {
  int32_t a, b;
  float strength;  // share of the stretch undone per step
  float distance;  // metres
};
// An elastic bond: three particles drawn back to their rest shape, turned as they turned.
struct ParticleTriad {
  int32_t a, b, c;
  float strength;      // share of the distortion undone per step
  b2Vec2 pa, pb, pc;   // rest offsets from the triangle's centre
};

// The pending group definition.
struct ParticleGroupDef {
  uint32_t flags = 0, groupFlags = 0;
  b2Vec2 position{0, 0};
  float angle = 0;
  b2Vec2 linearVelocity{0, 0};
  float angularVelocity = 0;
  uint32_t colour = 0;
  float strength = 1;
  bool destroyAutomatically = true;
  int32_t category = 0;
};

class CPhysicsParticleSystem {
 public:
  explicit CPhysicsParticleSystem(CPhysicsWorld& world);
  ~CPhysicsParticleSystem();
  CPhysicsParticleSystem(const CPhysicsParticleSystem&) = delete;
  CPhysicsParticleSystem& operator=(const CPhysicsParticleSystem&) = delete;

  // One world sub-step of dt seconds, after the rigid bodies moved.
  void Step(float dt);

  // Script-facing operations: room units, degrees, the colour word 0x00BBGGRR and alpha 0..1.
  int32_t CreateParticle(uint32_t flags, float x, float y, float vx, float vy, int32_t colour, float alpha,
                         int32_t category);
  void DeleteParticle(int32_t index);
  void DeleteParticlesInCircle(float x, float y, float radius);
  void DeleteParticlesInBox(float x, float y, float halfWidth, float halfHeight);
  // Points as x, y pairs in room units; at most the first 8 are used.
  void DeleteParticlesInPolygon(const float* xy, int32_t count);
  void SetParticleFlags(int32_t index, uint32_t flags);
  void SetParticleFlagsByCategory(int32_t category, uint32_t flags);

  void BeginParticleGroup(uint32_t flags, uint32_t groupFlags, float x, float y, float angle, float vx, float vy,
                          float angularVelocity, int32_t colour, float alpha, float strength, int32_t category);
  void SetParticleGroupCircle(float radius);
  void SetParticleGroupBox(float halfWidth, float halfHeight);
  void SetParticleGroupPolygon();
  void AddParticleGroupPoint(float x, float y);
  // The new group's id, or -1 when no shape was set.
  int32_t EndParticleGroup();
  void JoinParticleGroups(int32_t a, int32_t b);
  void DeleteParticleGroup(int32_t id);

  // Group queries, 0 for an id without a group (room units, degrees).
  const ParticleGroup* Group(int32_t id) const;
  int32_t GroupCount(int32_t id) const;
  uint32_t GroupFlags(int32_t id) const;
  void SetGroupFlags(int32_t id, uint32_t flags);
  float GroupX(int32_t id) const;
  float GroupY(int32_t id) const;
  float GroupAngle(int32_t id) const;
  float GroupCentreX(int32_t id) const;
  float GroupCentreY(int32_t id) const;
  float GroupVelX(int32_t id) const;
  float GroupVelY(int32_t id) const;
  float GroupAngularVelocity(int32_t id) const;
  float GroupMass(int32_t id) const;
  float GroupInertia(int32_t id) const;
  // The mass of one particle, as the group masses count it.
  float ParticleMass() const { return m_density * Stride() * Stride(); }
  int32_t GroupTableCapacity() const { return int32_t(m_table.size()); }

  // Copies the chosen fields of [first, end) into the buffer at its position and puts the
  // position back. False (nothing written) when the range is bad or the buffer cannot hold it.
  bool WriteParticleData(IBuffer& buffer, uint32_t fields, int32_t first, int32_t end) const;

  int32_t Count() const { return int32_t(m_flags.size()); }
  int32_t MaxCount() const { return m_maxCount; }
  void SetMaxCount(int32_t count) { m_maxCount = count < 0 ? 0 : count; }
  float Radius() const { return m_radius; }  // metres
  void SetRadius(float metres);
  float Density() const { return m_density; }
  void SetDensity(float density) { m_density = density; }
  float Damping() const { return m_damping; }
  void SetDamping(float damping) { m_damping = damping; }
  float GravityScale() const { return m_gravityScale; }
  void SetGravityScale(float scale) { m_gravityScale = scale; }

  // The arrays (metres, metres per second).
  const uint32_t* Flags() const { return m_flags.data(); }
  const b2Vec2* Positions() const { return m_pos.data(); }
  const b2Vec2* Velocities() const { return m_vel.data(); }
  const uint32_t* Colours() const { return m_colour.data(); }
  const int32_t* Categories() const { return m_category.data(); }
  const std::vector<ParticlePair>& Pairs() const { return m_pairs; }
  const std::vector<ParticleTriad>& Triads() const { return m_triads; }

 private:
  struct Contact {
    int32_t a, b;
    float w;
    b2Vec2 n;  // from a to b
  };
  int32_t Append(uint32_t flags, b2Vec2 p, b2Vec2 v, uint32_t colour, int32_t category, int32_t group);
  void DestroyInShape(const b2Shape& shape, const b2Transform& xf);
  void SolveZombies();
  void RecomputeRanges();
  void Permute(const std::vector<int32_t>& order);
  // Moves the bonds to the particles' new indices (-1: gone, and its bonds with it).
  void RemapBonds(const std::vector<int32_t>& newIndex);
  // Bonds the new group's particles, which sit on the fill lattice at the cells given (sorted).
  void BondGroup(int32_t first, const std::vector<int64_t>& cells, int64_t columns, float strength);
  int32_t TakeGroupSlot();
  void FindContacts();
  void SolvePairs(float dt);
  void SolveBonds(float dt);
  void SolveBondsOnce(float dt);
  // rigidOnly: only particles of rigid groups. Returns whether any rigid group moved.
  void SolveFixtures(float dt, bool rigidOnly);
  bool SolveRigid(float dt, bool moveTransform);
  float Stride() const { return 0.75f * 2.0f * m_radius; }
  float ToMetres(float v) const;
  float ToRoom(float v) const;

  CPhysicsWorld& m_world;
  std::vector<uint32_t> m_flags;
  std::vector<b2Vec2> m_pos, m_vel;
  std::vector<uint32_t> m_colour;
  std::vector<int32_t> m_category;
  std::vector<int32_t> m_group;  // table slot, -1 for none
  std::vector<std::unique_ptr<ParticleGroup>> m_table;
  ParticleGroupDef m_def;
  std::unique_ptr<b2Shape> m_shape;
  std::vector<ParticlePair> m_pairs;
  std::vector<ParticleTriad> m_triads;
  bool m_anyZombie = false;

  int32_t m_maxCount = 0;  // 0: no limit
  float m_radius = 1.0f;
  float m_density = 1.0f;
  float m_damping = 1.0f;
  float m_gravityScale = 1.0f;

  // Step scratch, kept to avoid reallocating.
  std::vector<Contact> m_contacts;
  std::vector<float> m_weight;
  std::vector<uint32_t> m_bucketStart;
  std::vector<int32_t> m_sorted;
  std::vector<uint32_t> m_bucketOf;  // while sorting each particle's bucket, then its slot
  std::vector<int32_t> m_cellX, m_cellY;
};
