/*
 * Runs a room's rigid-body simulation on a b2World. Binding turns a fixture definition into Box2D
 * fixtures on an instance's body, and stepping advances that body while the contact listener
 * stacks the touching pairs. The caller then pops those pairs and makes one current, and the point
 * and normal queries answer from it. Which objects collide comes from the game's collision-event
 * pairs, kept as category and mask bits in a table of slots and copied into each fixture's user
 * word for the contact filter. The object queries have to be installed before the first binding,
 * or no object gets a category.
 */
#include "physics/PhysicsWorld.h"

#include "physics/Box2D.h"

#include <cmath>
#include <functional>
#include <vector>

#include "physics/ParticleSystem.h"
#include "physics/PhysicsAssert.h"
#include "physics/PhysicsDebugRender.h"
#include "physics/PhysicsFixture.h"
#include "physics/PhysicsInstanceHost.h"
#include "physics/PhysicsJoint.h"
#include "physics/PhysicsObject.h"
#include "physics/PhysicsShapeChecks.h"
#include "script/Console.h"
#include "script/RuntimeError.h"

namespace {

// Shared by every world. The callbacks start out null, so each use tests the ones it needs first.
PhysicsObjectQueries g_objectQueries;

// A fixture's 32-bit category bits in the low half of its user word, its mask in the high half.
static_assert(sizeof(uintptr_t) >= 8, "fixture filter bits need a 64-bit user word");
uint32_t FixtureCategory(b2Fixture* f) { return uint32_t(f->GetUserData().pointer); }
// Category 0x4 with mask 0x3 is stored as 0x0000000300000004; the shift by 32 gives back 0x3.
uint32_t FixtureMask(b2Fixture* f) { return uint32_t(uint64_t(f->GetUserData().pointer) >> 32); }

// Gives 0 unless both callbacks are set, so a loop over this count never calls a null pair
// function.
size_t PairCount() { return g_objectQueries.pairCount && g_objectQueries.pair ? g_objectQueries.pairCount() : 0; }

// The partners of an object in the pair list (either side), -1 partners left out.
template <typename Visit>
void ForEachPartner(size_t count, int32_t objectIndex, Visit visit) {
  // A pair listed twice is visited twice, and a pair of an object with itself matches both tests
  // and counts as two. Callers that compare counts therefore compare entries, not distinct
  // partners.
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
  // Both directions must agree: category 1 with mask 2 meets category 2 with mask 1, but not
  // category 2 with mask 0. A shared negative group never collides and a shared positive one
  // always does, so fixtures without a category (all bits 0) can still meet through a group.
  bool ShouldCollide(b2Fixture* a, b2Fixture* b) override {
    const int16_t groupA = a->GetFilterData().groupIndex;
    if (groupA != 0 && groupA == b->GetFilterData().groupIndex) return groupA > 0;
    return (FixtureMask(a) & FixtureCategory(b)) != 0 && (FixtureMask(b) & FixtureCategory(a)) != 0;
  }
};

// Contacts for the Collision events: every solid report after solving, a sensor's when it begins.
class CPhysicsWorld::Listener : public b2ContactListener {
 public:
  explicit Listener(CPhysicsWorld* world) : m_owner(world) {}
  // The solver passes sensors over, so PostSolve never comes for them and this is their only
  // report.
  void BeginContact(b2Contact* contact) override {
    if (contact->GetFixtureA()->IsSensor() || contact->GetFixtureB()->IsSensor()) m_owner->AddContact(contact);
  }
  void PostSolve(b2Contact* contact, const b2ContactImpulse*) override { m_owner->AddContact(contact); }

 private:
  CPhysicsWorld* m_owner;
};

// Starts with a pull of 10 along positive y.
CPhysicsWorld::CPhysicsWorld(float scale, int32_t updateSpeed)
    : m_world(std::make_unique<b2World>(b2Vec2(0.0f, 10.0f))), m_updateSpeed(updateSpeed), m_scale(scale) {
  Init();
}

// Bodies, joints, particles, category slots, contacts and the pause flag are not carried over: the
// new world starts empty and running.
CPhysicsWorld::CPhysicsWorld(const CPhysicsWorld& source)
    : m_world(std::make_unique<b2World>(source.m_world->GetGravity())),
      m_updateSpeed(source.m_updateSpeed),
      m_iterations(source.m_iterations),
      m_scale(source.m_scale) {
  Init();
}

CPhysicsWorld::~CPhysicsWorld() {
  Physics_DeleteWorldJoints(this);
  // Instances keep no pointer into a world that is gone: their physics objects go with it.
  for (b2Body* b = m_world->GetBodyList(); b;) {
    // Read before the delete below, so the walk goes on even if the body leaves the list with its
    // physics object.
    b2Body* next = b->GetNext();
    auto* instance = reinterpret_cast<CInstance*>(b->GetUserData().pointer);
    CPhysicsObject** slot = instance ? Physics_InstanceHost().physicsObject(instance) : nullptr;
    // An instance's physics object may hold a body other than this one; only the object that owns
    // this body is deleted.
    if (slot && *slot && (*slot)->Body() == b) {
      delete *slot;
      *slot = nullptr;
    }
    b = next;
  }
  m_currentContact = nullptr;
  m_contactCount = 0;
}

// Box2D keeps plain pointers to the filter, listener and debug renderer and owns none of them, so
// the members must hold them for as long as the world may step or draw.
void CPhysicsWorld::Init() {
  m_paused = false;
  m_currentContact = nullptr;
  m_contactCount = 0;
  m_contacts.reserve(10);
  m_filter = std::make_unique<Filter>();
  m_world->SetContactFilter(m_filter.get());
  m_listener = std::make_unique<Listener>(this);
  m_world->SetContactListener(m_listener.get());
  m_debugRender = std::make_unique<CPhysicsDebugRender>(this);
  m_world->SetDebugDraw(m_debugRender.get());
  for (PhysicsCategorySlot& s : m_categories) s = PhysicsCategorySlot{};
}

void CPhysicsWorld::SetGravity(float gx, float gy) {
  m_world->SetGravity(b2Vec2(gx, gy));
  // A sleeping body is left out of the solver, so a new pull would not move it until something
  // else woke it. With no gravity there is no pull to answer.
  if (gx == 0.0f && gy == 0.0f) return;
  for (b2Body* b = m_world->GetBodyList(); b; b = b->GetNext())
    if (b->GetType() == b2_dynamicBody) b->SetAwake(true);  // also zeroes its sleep time
}

void CPhysicsWorld::GetGravity(float* gx, float* gy) const {
  const b2Vec2 g = m_world->GetGravity();
  *gx = g.x;
  *gy = g.y;
}

// Finds the object's partners, climbs to the ancestor that stands for it, then returns that
// ancestor's slot or takes the first free one. Taking a slot also widens the partners' masks in
// the table, but fixtures already made keep their old bits until BindFixture refreshes them.
int32_t CPhysicsWorld::GetCollisionCategory(int32_t objectIndex) {
  const size_t count = PairCount();
  std::vector<int32_t> partners;
  partners.reserve(count);
  ForEachPartner(count, objectIndex, [&](int32_t p) { partners.push_back(p); });
  if (partners.empty()) return -1;

  // A child with as many partners as its parent shares the parent's category.
  int32_t o = objectIndex;
  // Only the counts are compared, not who the partners are. With 3 partners for the child, 3 for
  // its parent and 2 for its grandparent, the walk stops at the parent. The parent chain must end,
  // since nothing here detects a loop.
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
  // Written before the masks are joined, so an object that is its own partner finds this slot in
  // the loop and gets its own bit. The shift is unsigned because slot 31 needs the top bit.
  mine = PhysicsCategorySlot{o, 1u << slot, 0};
  // Partners without a slot yet are skipped and joined when they take one. If A takes slot 0
  // first, its mask is 0; when B takes slot 1, B's mask gains 1 and A's gains 2.
  for (int32_t p : partners)
    for (PhysicsCategorySlot& s : m_categories)
      if (s.objectIndex == p) {
        mine.maskBits |= s.categoryBits;
        s.maskBits |= mine.categoryBits;
      }
  return slot;
}

// Box2D's own fields keep only the low 16 bits: slot 16's bit, 0x10000, becomes 0 there. The user
// word holds the full bits, and the world's filter decides by those.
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
  // Written as a negated comparison so that a rate that is not a number stops here too.
  if (m_paused || m_updateSpeed <= 0 || !(targetFps > 0.0f)) return;
  const float dt = 1.0f / float(m_updateSpeed);
  // n is the frame's length in steps. At update speed 60 and 40 frames a second it starts at 1.5:
  // one step of 1/60, then one of 1/120, together 1/40 of a second. Each pass can report the same
  // touching pair again, which is why a contact entry holds several manifolds.
  for (float n = float(m_updateSpeed) / targetFps; n > 0.0f; n -= 1.0f) {
    // The one iteration setting serves both the velocity and the position solver.
    m_world->Step(n > 1.0f ? dt : n * dt, m_iterations, m_iterations);
    if (m_particles) m_particles->Step(n > 1.0f ? dt : n * dt);  // particles
  }
  m_world->ClearForces();
}

namespace {

constexpr float kPi = 3.1415927f;

// (ox, oy) turned by the angle; (0, 0) stays as it is.
b2Vec2 Rotated(float ox, float oy, float angle) {
  if (ox == 0.0f && oy == 0.0f) return b2Vec2(0.0f, 0.0f);
  const float c = std::cos(angle), s = std::sin(angle);
  return b2Vec2(ox * c - oy * s, ox * s + oy * c);
}

// Never null, so the result can go straight into a %s.
const char* ObjectName(const CInstance* instance) {
  const char* name =
      g_objectQueries.nameOf ? g_objectQueries.nameOf(Physics_InstanceHost().objectIndex(instance)) : nullptr;
  return name ? name : "<undefined>";
}

}  // namespace

// The values are checked before a category slot is taken or a body made, so a refused one leaves
// neither behind.
int32_t CPhysicsWorld::BindFixture(CPhysicsFixture& definition, CInstance* instance, float offsetX, float offsetY,
                                   bool bodyOffset) {
  if (!definition.HasShape()) {
    ReportRuntimeError("No fixture shape data present for %s\n", ObjectName(instance));
    return -1;
  }
  if (!definition.Finalize(ObjectName(instance))) return -1;
  if (!PhysicsShape_IsFinite(offsetX) || !PhysicsShape_IsFinite(offsetY)) {
    ReportRuntimeError("Cannot bind a fixture to %s at a position or offset that is not a number",
                       ObjectName(instance));
    return -1;
  }
  // Box2D asserts on the converted values, which may overflow where the script's did not.
  const PhysicsPlacement at = Physics_InstanceHost().placement(instance);
  // Image angles are in degrees and turn the opposite way to the body's radians: 90 becomes about
  // -1.571.
  const float angle = -at.imageAngle * kPi / 180.0f;
  if (!PhysicsShape_IsFinite(angle)) {
    Physics_ReportAssert(L"b2IsValid(bd->angle)");
    return -1;
  }
  const b2Vec2 shift = Rotated(offsetX * m_scale, offsetY * m_scale, angle);
  CPhysicsObject*& slotOfInstance = Physics_ObjectOf(instance);
  CPhysicsObject* object = slotOfInstance;
  // The body's position, for a new body.
  const b2Vec2 r = bodyOffset ? Rotated(offsetX, offsetY, angle) : b2Vec2(0.0f, 0.0f);
  // With bodyOffset the body itself moves back by the turned offset. For an instance at (100, 50),
  // angle 0, scale 0.1 and offset (10, 0), the body lies at (9, 5) instead of (10, 5).
  const b2Vec2 position((at.x - r.x) * m_scale, (at.y - r.y) * m_scale);
  // An existing body keeps its position and damping, so these are tested only when a body is about
  // to be made.
  if (!object) {
    if (!PhysicsShape_InRange(position.x) || !PhysicsShape_InRange(position.y)) {
      Physics_ReportAssert(L"bd->position.IsValid()");
      return -1;
    }
    // A new body takes the definition's damping, which Box2D asserts is not negative.
    if (!(definition.m_linearDamping >= 0.0f) || !PhysicsShape_IsFinite(definition.m_linearDamping)) {
      Physics_ReportAssert(L"b2IsValid(bd->linearDamping) && bd->linearDamping >= 0.0f");
      return -1;
    }
    if (!(definition.m_angularDamping >= 0.0f) || !PhysicsShape_IsFinite(definition.m_angularDamping)) {
      Physics_ReportAssert(L"b2IsValid(bd->angularDamping) && bd->angularDamping >= 0.0f");
      return -1;
    }
  }
  // Copies of the shape, moved within the body; the definition stays as it is.
  const b2Vec2 move = object || !bodyOffset ? shift : b2Vec2(0.0f, 0.0f);
  // A new body made with bodyOffset already has the offset in its position, so its shapes stay
  // unmoved; in the other cases the shapes carry the shift.
  const std::vector<std::unique_ptr<b2Shape>> shapes = definition.BoundShapes(move.x, move.y);
  // The body's type as it will be: a body with fixtures keeps its own.
  const bool dynamicBody = object && object->HasFixtures() ? object->Body()->GetType() == b2_dynamicBody
                                                           : definition.m_def.density > 0.0f;
  // Every shape is tested before any fixture is made, so a definition of several shapes is bound
  // whole or not at all.
  for (const auto& shape : shapes)
    if (!PhysicsShape_CheckBound(*shape, dynamicBody) || !PhysicsShape_CheckDensity(*shape, definition.m_def.density))
      return -1;

  // The filter bits are written into the definition afresh at each binding, so one definition can
  // serve instances of different objects; its group index is kept.
  const int32_t slot = GetCollisionCategory(Physics_InstanceHost().objectIndex(instance));
  if (slot < 0)
    SetFixtureFilter(definition.m_def, 0, 0, definition.m_def.filter.groupIndex);
  else
    SetFixtureFilter(definition.m_def, m_categories[slot].categoryBits, m_categories[slot].maskBits,
                     definition.m_def.filter.groupIndex);
  // Density outranks the kinematic flag: a definition with density 0.5 and the flag set gives a
  // dynamic body.
  const b2BodyType type = definition.m_def.density > 0.0f ? b2_dynamicBody
                          : definition.m_kinematic        ? b2_kinematicBody
                                                          : b2_staticBody;
  b2Body* body = nullptr;
  if (object) {
    body = object->Body();
    if (!object->HasFixtures()) body->SetType(type);
  } else {
    b2BodyDef bd;
    bd.type = type;
    bd.position = position;
    bd.angle = angle;
    bd.linearDamping = definition.m_linearDamping;
    bd.angularDamping = definition.m_angularDamping;
    bd.allowSleep = true;
    bd.awake = definition.m_awake;
    // The way back from a body to its instance; the destructor, the mask refresh and the contact
    // queries all rely on it.
    bd.userData.pointer = reinterpret_cast<uintptr_t>(instance);
    body = m_world->CreateBody(&bd);
    if (!body) return -1;
  }
  std::vector<b2Fixture*> fixtures;
  b2FixtureDef made = definition.m_def;
  for (const auto& shape : shapes) {
    made.shape = shape.get();
    // Box2D clones the shape, so the copies held here may go when the function returns.
    fixtures.push_back(body->CreateFixture(&made));
  }
  if (object) return object->AddFixture(fixtures);  // no filters refreshed

  object = new CPhysicsObject(this, body, bodyOffset ? offsetX : 0.0f, bodyOffset ? offsetY : 0.0f, slot);
  slotOfInstance = object;
  const int32_t id = object->AddFixture(fixtures);

  // Earlier bodies learn the masks this binding may have widened.
  for (b2Body* b = m_world->GetBodyList(); b; b = b->GetNext()) {
    auto* other = reinterpret_cast<CInstance*>(b->GetUserData().pointer);
    const CPhysicsObject* o = other ? Physics_ObjectOf(other) : nullptr;
    // Skips bodies with no instance, those their instance's physics object does not hold, and
    // those without a slot, whose index of -1 must not reach the table.
    if (!o || o->Body() != b || o->CategorySlot() < 0) continue;
    const PhysicsCategorySlot& s = m_categories[o->CategorySlot()];
    for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext()) {
      b2FixtureDef def;
      SetFixtureFilter(def, s.categoryBits, s.maskBits, f->GetFilterData().groupIndex);
      // Re-filtering touches every contact and proxy of the fixture: only for bits that changed.
      if (f->GetUserData().pointer == def.userData.pointer) continue;
      f->GetUserData().pointer = def.userData.pointer;
      // Changing the user word alone would not make Box2D look at existing contacts again. This
      // call flags them for filtering even when only bits above the low 16 changed.
      f->SetFilterData(def.filter);
    }
  }
  return id;
}

// Copies the manifold and works out its world points at once, because Box2D reuses the contact and
// the bodies move on in the next sub-step.
void CPhysicsWorld::AddContact(b2Contact* contact) {
  b2Fixture* a = contact->GetFixtureA();
  b2Fixture* b = contact->GetFixtureB();
  b2WorldManifold wm;
  const b2Manifold* manifold = contact->GetManifold();
  wm.Initialize(manifold, a->GetBody()->GetTransform(), a->GetShape()->m_radius, b->GetBody()->GetTransform(),
                b->GetShape()->m_radius);
  const PhysicsContact::WorldManifold w{wm.normal.x, wm.normal.y, wm.points[0].x, wm.points[0].y,
                                        wm.points[1].x, wm.points[1].y};
  // The index is emptied only here, at the first report of a new fill, so the stack should be
  // popped down to 0 before the world steps again.
  if (m_contactCount == 0) m_contactIndex.clear();
  using Key = std::pair<const b2Fixture*, const b2Fixture*>;
  // std::less orders unrelated pointers reliably where a plain < need not. Reports of (a, b) and
  // (b, a) then share one key.
  const Key key = std::less<const b2Fixture*>()(a, b) ? Key(a, b) : Key(b, a);
  auto [slot, added] = m_contactIndex.try_emplace(key, m_contactCount);
  if (!added) {
    // The entry of this pair, unless a fixture of it was removed since (then a new entry).
    PhysicsContact& e = m_contacts[size_t(slot->second)];
    // A new fixture can be created at a removed one's address and give the same key; the entry's
    // cleared pointer tells the two apart.
    if ((e.fixtureA == a && e.fixtureB == b) || (e.fixtureA == b && e.fixtureB == a)) {
      // A ninth report of the pair is dropped with a warning, which keeps the writes inside the
      // arrays.
      if (e.count >= PhysicsContact::kMaxManifolds) {
        OutputConsole_Printf("WARNING: Too many manifolds in collision\n");
        return;
      }
      e.manifolds[e.count] = *manifold;
      e.world[e.count] = w;
      ++e.count;
      return;
    }
    slot->second = m_contactCount;
  }
  // Popped entries stay in the vector and are reused, so it grows only past its highest count so
  // far. Growing can move the entries, which ends the life of pointers taken from PopContact.
  if (size_t(m_contactCount) == m_contacts.size()) {
    if (m_contacts.size() == m_contacts.capacity()) m_contacts.reserve(m_contacts.capacity() + 10);
    m_contacts.emplace_back();
  }
  PhysicsContact& e = m_contacts[size_t(m_contactCount++)];
  e.fixtureA = a;
  e.fixtureB = b;
  e.count = 1;
  e.manifolds[0] = *manifold;
  e.world[0] = w;
}

// Only the count drops. The entry stays where it is, so the pointer holds until new contacts are
// added.
PhysicsContact* CPhysicsWorld::PopContact() {
  if (m_contactCount <= 0) return nullptr;
  return &m_contacts[size_t(--m_contactCount)];
}

// An entry keeps its place and its manifolds with one side null, so whoever pops it has to test
// both fixtures.
void CPhysicsWorld::ForgetFixtureContacts(b2Fixture* fixture) {
  auto forget = [fixture](PhysicsContact& e) {
    if (e.fixtureA == fixture) e.fixtureA = nullptr;
    if (e.fixtureB == fixture) e.fixtureB = nullptr;
  };
  for (int32_t i = 0; i < m_contactCount; ++i) forget(m_contacts[size_t(i)]);
  // The entry whose events run reads its bodies through its fixtures too.
  if (m_currentContact) forget(*m_currentContact);
}

const PhysicsContact* CPhysicsWorld::ContactOf(const CInstance* instance) const {
  const PhysicsContact* c = m_currentContact;
  // The null instance is refused because a body without an instance, or a cleared fixture, also
  // gives null and would seem to match.
  if (!c || !instance) return nullptr;
  const auto owner = [](b2Fixture* f) {
    return f ? reinterpret_cast<const CInstance*>(f->GetBody()->GetUserData().pointer) : nullptr;
  };
  return owner(c->fixtureA) == instance || owner(c->fixtureB) == instance ? c : nullptr;
}

int32_t CPhysicsWorld::GetCollisionPointCount(const CInstance* instance) const {
  const PhysicsContact* c = ContactOf(instance);
  int32_t total = 0;
  // Points are summed over the sub-step reports: two reports of 2 points give 4. A sensor's
  // manifold has no points and adds 0.
  for (int32_t m = 0; c && m < c->count; ++m) total += c->manifolds[m].pointCount;
  return total;
}

// Numbers the points through the manifolds in order. With counts 2, 1 and 2, n = 3 becomes 1, then
// 0, and lands on manifold 2, point 0. When n is past the end the outputs are left untouched.
bool CPhysicsWorld::FindPoint(const CInstance* instance, int32_t n, int32_t* manifold, int32_t* point) const {
  const PhysicsContact* c = ContactOf(instance);
  if (!c || n < 0) return false;
  for (int32_t m = 0; m < c->count; ++m) {
    const int32_t points = c->manifolds[m].pointCount;
    if (n < points) {
      *manifold = m;
      *point = n;
      return true;
    }
    n -= points;
  }
  return false;
}

// The normal belongs to the manifold, so both points of one manifold give the same one. It is a
// direction and is not scaled.
bool CPhysicsWorld::GetCollisionNormal(const CInstance* instance, int32_t n, float* x, float* y) const {
  int32_t m = 0, p = 0;
  if (!FindPoint(instance, n, &m, &p)) return false;
  *x = m_currentContact->world[m].normalX;
  *y = m_currentContact->world[m].normalY;
  return true;
}

bool CPhysicsWorld::GetCollisionPoint(const CInstance* instance, int32_t n, float* x, float* y) const {
  int32_t m = 0, p = 0;
  if (!FindPoint(instance, n, &m, &p)) return false;
  const PhysicsContact::WorldManifold& w = m_currentContact->world[m];
  *x = (p == 0 ? w.x0 : w.x1) / m_scale;
  *y = (p == 0 ? w.y0 : w.y1) / m_scale;
  return true;
}
