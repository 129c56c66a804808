#include "physics/PhysicsWorld.h"

#include <box2d/box2d.h>

#include <vector>

#include "physics/ParticleSystem.h"
#include "script/RuntimeError.h"

namespace {

PhysicsObjectQueries g_objectQueries;

// A fixture's 32-bit category bits in the low half of its user word, its mask in the high half.
static_assert(sizeof(uintptr_t) >= 8, "fixture filter bits need a 64-bit user word");
uint32_t FixtureCategory(b2Fixture* f) { return uint32_t(f->GetUserData().pointer); }
uint32_t FixtureMask(b2Fixture* f) { return uint32_t(uint64_t(f->GetUserData().pointer) >> 32); }

size_t PairCount() { return g_objectQueries.pairCount && g_objectQueries.pair ? g_objectQueries.pairCount() : 0; }

// The partners of an object in the pair list (either side), -1 partners left out.
template <typename Visit>
void ForEachPartner(size_t count, int32_t objectIndex, Visit visit) {
  for (size_t i = 0; i < count; ++i) {
    int32_t a = -1, b = -1;
    g_objectQueries.pair(i, &a, &b);
    if (a == objectIndex && b != -1) visit(b);
    if (b == objectIndex && a != -1) visit(a);
  }
}

}  // namespace

void Physics_SetObjectQueries(const PhysicsObjectQueries& queries) { g_objectQueries = queries; }

// Box2D's rule over the full 32-bit bits: a shared group decides, else each mask must hold the
// other's category.
class CPhysicsWorld::Filter : public b2ContactFilter {
 public:
  bool ShouldCollide(b2Fixture* a, b2Fixture* b) override {
    const int16_t groupA = a->GetFilterData().groupIndex;
    if (groupA != 0 && groupA == b->GetFilterData().groupIndex) return groupA > 0;
    return (FixtureMask(a) & FixtureCategory(b)) != 0 && (FixtureMask(b) & FixtureCategory(a)) != 0;
  }
};

CPhysicsWorld::CPhysicsWorld(float scale, int32_t updateSpeed)
    : m_world(std::make_unique<b2World>(b2Vec2(0.0f, 10.0f))), m_updateSpeed(updateSpeed), m_scale(scale) {
  Init();
}

CPhysicsWorld::CPhysicsWorld(const CPhysicsWorld& source)
    : m_world(std::make_unique<b2World>(source.m_world->GetGravity())),
      m_updateSpeed(source.m_updateSpeed),
      m_iterations(source.m_iterations),
      m_scale(source.m_scale) {
  Init();
}

CPhysicsWorld::~CPhysicsWorld() = default;

void CPhysicsWorld::Init() {
  m_paused = false;
  m_filter = std::make_unique<Filter>();
  m_world->SetContactFilter(m_filter.get());
  for (PhysicsCategorySlot& s : m_categories) s = PhysicsCategorySlot{};
}

void CPhysicsWorld::SetGravity(float gx, float gy) {
  m_world->SetGravity(b2Vec2(gx, gy));
  if (gx == 0.0f && gy == 0.0f) return;
  for (b2Body* b = m_world->GetBodyList(); b; b = b->GetNext())
    if (b->GetType() == b2_dynamicBody) b->SetAwake(true);  // also zeroes its sleep time
}

void CPhysicsWorld::GetGravity(float* gx, float* gy) const {
  const b2Vec2 g = m_world->GetGravity();
  *gx = g.x;
  *gy = g.y;
}

int32_t CPhysicsWorld::GetCollisionCategory(int32_t objectIndex) {
  const size_t count = PairCount();
  std::vector<int32_t> partners;
  partners.reserve(count);
  ForEachPartner(count, objectIndex, [&](int32_t p) { partners.push_back(p); });
  if (partners.empty()) return -1;

  // A child with as many partners as its parent shares the parent's category.
  int32_t o = objectIndex;
  while (g_objectQueries.parentOf && g_objectQueries.exists) {
    const int32_t parent = g_objectQueries.parentOf(o);
    if (parent < 0 || !g_objectQueries.exists(parent)) break;
    size_t parentCount = 0;
    ForEachPartner(count, parent, [&](int32_t) { ++parentCount; });
    if (parentCount != partners.size()) break;
    o = parent;
  }

  for (int32_t j = 0; j < kCategorySlots; ++j)
    if (m_categories[j].objectIndex == o) return j;
  int32_t slot = -1;
  for (int32_t j = 0; j < kCategorySlots && slot < 0; ++j)
    if (m_categories[j].objectIndex == -1) slot = j;
  if (slot < 0) {
    const char* name = g_objectQueries.nameOf ? g_objectQueries.nameOf(o) : nullptr;
    ReportRuntimeError(
        "Unable to assign a collision category for object %s.\nConsider using parenting to reduce collision "
        "overheads where possible.",
        name ? name : "<undefined>");
    return -1;
  }
  PhysicsCategorySlot& mine = m_categories[slot];
  mine = PhysicsCategorySlot{o, 1u << slot, 0};
  for (int32_t p : partners)
    for (PhysicsCategorySlot& s : m_categories)
      if (s.objectIndex == p) {
        mine.maskBits |= s.categoryBits;
        s.maskBits |= mine.categoryBits;
      }
  return slot;
}

void CPhysicsWorld::SetFixtureFilter(b2FixtureDef& def, uint32_t categoryBits, uint32_t maskBits, int16_t groupIndex) {
  def.userData.pointer = uintptr_t(uint64_t(categoryBits) | (uint64_t(maskBits) << 32));
  def.filter.categoryBits = uint16_t(categoryBits);
  def.filter.maskBits = uint16_t(maskBits);
  def.filter.groupIndex = groupIndex;
}

void CPhysicsWorld::SetObjectFilter(b2FixtureDef& def, int32_t objectIndex, int16_t groupIndex) {
  const int32_t slot = GetCollisionCategory(objectIndex);
  if (slot < 0)
    SetFixtureFilter(def, 0, 0, groupIndex);
  else
    SetFixtureFilter(def, m_categories[slot].categoryBits, m_categories[slot].maskBits, groupIndex);
}

void CPhysicsWorld::Step(float targetFps) {
  if (m_paused || m_updateSpeed <= 0 || !(targetFps > 0.0f)) return;
  const float dt = 1.0f / float(m_updateSpeed);
  for (float n = float(m_updateSpeed) / targetFps; n > 0.0f; n -= 1.0f) {
    m_world->Step(n > 1.0f ? dt : n * dt, m_iterations, m_iterations);
    if (m_particles) m_particles->Step(n > 1.0f ? dt : n * dt);  // particles
  }
  m_world->ClearForces();
}
