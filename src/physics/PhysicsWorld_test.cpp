#include <gtest/gtest.h>

#include "physics/Box2D.h"

#include <cmath>
#include <string>
#include <vector>

#include "physics/PhysicsAssert.h"
#include "physics/PhysicsWorld.h"
#include "runtime/values/ValueTestSupport.h"
#include "script/RuntimeError.h"

namespace physicsworld_test {

// The game's collision pairs and parents, as the runner would answer them.
std::vector<int32_t> g_pairs;
std::vector<int32_t> g_parents;  // by object index; missing means none

size_t PairCount() { return g_pairs.size() / 2; }
void PairAt(size_t i, int32_t* a, int32_t* b) {
  *a = g_pairs[2 * i];
  *b = g_pairs[2 * i + 1];
}
int32_t ParentOf(int32_t o) { return o >= 0 && size_t(o) < g_parents.size() ? g_parents[size_t(o)] : -1; }
bool Exists(int32_t o) { return o >= 0 && o < 2000; }
const char* NameOf(int32_t) { return "obj_thing"; }

class PhysicsWorldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_pairs.clear();
    g_parents.clear();
    valuetest::Errors().clear();
    RuntimeError_SetSink(valuetest::CaptureError);
    Physics_SetObjectQueries({PairCount, PairAt, ParentOf, Exists, NameOf});
  }
  void TearDown() override {
    RuntimeError_SetSink(nullptr);
    Physics_SetObjectQueries({});
  }
  static void Pair(int32_t a, int32_t b) {
    g_pairs.push_back(a);
    g_pairs.push_back(b);
  }
  // A 1 m box of an object's category at (x, y) metres.
  static b2Body* Box(CPhysicsWorld& w, int32_t object, float x, float y, b2BodyType type) {
    b2BodyDef bd;
    bd.type = type;
    bd.position.Set(x, y);
    b2Body* body = w.World().CreateBody(&bd);
    b2PolygonShape shape;
    shape.SetAsBox(0.5f, 0.5f);
    b2FixtureDef fd;
    fd.shape = &shape;
    fd.density = 1.0f;
    w.SetObjectFilter(fd, object, 0);
    body->CreateFixture(&fd);
    return body;
  }
};

TEST_F(PhysicsWorldTest, NewWorldPullsBodiesDownAtTenMetresPerSecondSquared) {
  CPhysicsWorld w(0.1f, 60);
  EXPECT_EQ(w.Iterations(), 10);
  b2Body* body = Box(w, 999, 0.0f, 0.0f, b2_dynamicBody);
  const int frames = 60;
  for (int i = 0; i < frames; ++i) w.Step(60.0f);
  // Semi-implicit Euler: y_n = g dt^2 n (n + 1) / 2, within float error of free fall.
  const double dt = 1.0 / 60.0, exact = 10.0 * dt * dt * frames * (frames + 1) / 2.0;
  EXPECT_NEAR(body->GetPosition().y, exact, 1e-3);
  EXPECT_NEAR(body->GetPosition().y, 0.5 * 10.0 * 1.0, 10.0 * dt);  // 1 s of free fall
  EXPECT_FLOAT_EQ(body->GetPosition().x, 0.0f);
  EXPECT_NEAR(body->GetLinearVelocity().y, 10.0, 1e-3);
}

TEST_F(PhysicsWorldTest, FramesAdvanceOneFrameOfTimeInSubSteps) {
  struct Case {
    int32_t updateSpeed;
    float fps;
  };
  for (const Case c : {Case{60, 60.0f}, Case{30, 60.0f}, Case{90, 60.0f}, Case{120, 60.0f}}) {
    CPhysicsWorld w(0.1f, c.updateSpeed);
    b2Body* body = Box(w, 999, 0.0f, 0.0f, b2_dynamicBody);
    w.Step(c.fps);
    EXPECT_NEAR(body->GetLinearVelocity().y, 10.0f / c.fps, 1e-4) << c.updateSpeed;
  }
}

TEST_F(PhysicsWorldTest, PausedOrNonPositiveRatesDoNotMoveTheWorld) {
  CPhysicsWorld w(0.1f, 60);
  b2Body* body = Box(w, 999, 0.0f, 0.0f, b2_dynamicBody);
  w.SetPaused(true);
  w.Step(60.0f);
  w.SetPaused(false);
  w.Step(0.0f);
  w.SetUpdateSpeed(0);
  w.Step(60.0f);
  w.SetUpdateSpeed(-30);
  w.SetIterations(-4);
  w.Step(60.0f);
  EXPECT_FLOAT_EQ(body->GetPosition().y, 0.0f);
}

TEST_F(PhysicsWorldTest, OnlyNonZeroGravityWakesSleepingDynamicBodies) {
  CPhysicsWorld w(0.1f, 60);
  b2Body* body = Box(w, 999, 0.0f, 0.0f, b2_dynamicBody);
  b2Body* ground = Box(w, 999, 0.0f, 5.0f, b2_staticBody);
  body->SetAwake(false);
  w.SetGravity(0.0f, 0.0f);
  EXPECT_FALSE(body->IsAwake());
  w.SetGravity(0.0f, 5.0f);
  EXPECT_TRUE(body->IsAwake());
  EXPECT_FALSE(ground->IsAwake());
  float gx = 1, gy = 1;
  w.GetGravity(&gx, &gy);
  EXPECT_EQ(gx, 0.0f);
  EXPECT_EQ(gy, 5.0f);
}

TEST_F(PhysicsWorldTest, CategoriesAreAssignedOneBitPerSlotUpToThirtyTwo) {
  for (int32_t i = 0; i < 33; ++i) Pair(i, i + 1);
  CPhysicsWorld w(0.1f, 60);
  for (int32_t i = 0; i < 32; ++i) {
    ASSERT_EQ(w.GetCollisionCategory(i), i);
    EXPECT_EQ(w.CategorySlot(i).categoryBits, 1u << i);
  }
  EXPECT_EQ(w.GetCollisionCategory(5), 5);  // a slot stays with its object
  EXPECT_EQ(w.CategorySlot(5).maskBits, (1u << 4) | (1u << 6));
  EXPECT_EQ(w.CategorySlot(31).maskBits, 1u << 30);
  ASSERT_TRUE(valuetest::Errors().empty());
  EXPECT_EQ(w.GetCollisionCategory(32), -1);
  ASSERT_EQ(valuetest::Errors().size(), 1u);
  EXPECT_EQ(valuetest::Errors()[0],
            "Unable to assign a collision category for object obj_thing.\nConsider using parenting to reduce "
            "collision overheads where possible.");
  b2FixtureDef fd;
  w.SetObjectFilter(fd, 32, 0);
  EXPECT_EQ(fd.userData.pointer, 0u);  // collides with nothing
}

TEST_F(PhysicsWorldTest, ObjectsWithoutCollisionEventsGetNoCategory) {
  Pair(1, -1);
  Pair(2, 3);
  CPhysicsWorld w(0.1f, 60);
  EXPECT_EQ(w.GetCollisionCategory(1), -1);
  EXPECT_EQ(w.GetCollisionCategory(7), -1);
  // A one-sided event links both: the later one fills in the earlier one's mask.
  EXPECT_EQ(w.GetCollisionCategory(3), 0);
  EXPECT_EQ(w.CategorySlot(0).maskBits, 0u);
  EXPECT_EQ(w.GetCollisionCategory(2), 1);
  EXPECT_EQ(w.CategorySlot(0).maskBits, 2u);
  EXPECT_EQ(w.CategorySlot(1).maskBits, 1u);
}

TEST_F(PhysicsWorldTest, ChildrenWithTheirParentsPartnerCountShareItsSlot) {
  g_parents = {-1, 0, 0, -1};  // 1 and 2 are children of 0
  Pair(0, 3);
  Pair(1, 3);
  Pair(2, 3);
  Pair(2, 3);
  CPhysicsWorld w(0.1f, 60);
  EXPECT_EQ(w.GetCollisionCategory(1), 0);
  EXPECT_EQ(w.CategorySlot(0).objectIndex, 0);
  EXPECT_EQ(w.GetCollisionCategory(0), 0);
  EXPECT_EQ(w.GetCollisionCategory(2), 1);  // two partners against the parent's one
  EXPECT_EQ(w.CategorySlot(1).objectIndex, 2);
}

TEST_F(PhysicsWorldTest, ContactFilterUsesAllThirtyTwoBits) {
  // Objects 0..16 take the low slots; 100 and 101 collide with each other on bits 17 and 18,
  // 102 (bit 19) has a partner elsewhere and 103 no category at all.
  for (int32_t i = 0; i < 17; ++i) Pair(i, i);
  Pair(100, 101);
  Pair(102, 5);
  CPhysicsWorld w(0.1f, 60);
  for (int32_t i = 0; i < 17; ++i) w.GetCollisionCategory(i);
  // Masks are taken when a fixture is made: both partners get their slots first.
  w.GetCollisionCategory(100);
  w.GetCollisionCategory(101);
  b2Body* ground = Box(w, 100, 0.0f, 2.0f, b2_staticBody);
  b2Body* lands = Box(w, 101, 0.0f, 0.0f, b2_dynamicBody);
  b2Body* stranger = Box(w, 102, 0.2f, 0.0f, b2_dynamicBody);
  b2Body* none = Box(w, 103, -0.2f, 0.0f, b2_dynamicBody);
  EXPECT_EQ(w.CategorySlot(17).categoryBits, 1u << 17);
  EXPECT_EQ(w.CategorySlot(18).objectIndex, 101);
  for (int i = 0; i < 120; ++i) w.Step(60.0f);
  EXPECT_NEAR(lands->GetPosition().y, 1.0f, 0.05f);  // resting on the ground
  EXPECT_GT(stranger->GetPosition().y, 5.0f);         // fell through
  EXPECT_GT(none->GetPosition().y, 5.0f);
  EXPECT_FLOAT_EQ(ground->GetPosition().y, 2.0f);
}

TEST_F(PhysicsWorldTest, SharedGroupOverridesTheMasks) {
  struct Case {
    int16_t group;
    bool collides;
  };
  for (const Case c : {Case{3, true}, Case{-3, false}}) {
    CPhysicsWorld w(0.1f, 60);
    b2BodyDef bd;
    bd.position.Set(0.0f, 2.0f);
    b2Body* ground = w.World().CreateBody(&bd);
    bd.type = b2_dynamicBody;
    bd.position.Set(0.0f, 0.0f);
    b2Body* body = w.World().CreateBody(&bd);
    b2PolygonShape shape;
    shape.SetAsBox(0.5f, 0.5f);
    b2FixtureDef fd;
    fd.shape = &shape;
    fd.density = 1.0f;
    CPhysicsWorld::SetFixtureFilter(fd, 0, 0, c.group);
    ground->CreateFixture(&fd);
    // Categories that would collide: the negative group must still keep them apart.
    CPhysicsWorld::SetFixtureFilter(fd, c.collides ? 0 : 1, c.collides ? 0 : 1, c.group);
    body->CreateFixture(&fd);
    for (int i = 0; i < 120; ++i) w.Step(60.0f);
    EXPECT_EQ(body->GetPosition().y < 1.5f, c.collides) << c.group;
  }
}

TEST_F(PhysicsWorldTest, CopyKeepsSettingsAndGravityOnly) {
  Pair(1, 2);
  CPhysicsWorld w(0.25f, 45);
  w.SetIterations(4);
  w.SetGravity(1.0f, -3.0f);
  w.SetPaused(true);
  w.GetCollisionCategory(1);
  b2BodyDef bd;
  w.World().CreateBody(&bd);
  CPhysicsWorld copy(w);
  EXPECT_EQ(copy.Scale(), 0.25f);
  EXPECT_EQ(copy.UpdateSpeed(), 45);
  EXPECT_EQ(copy.Iterations(), 4);
  EXPECT_FALSE(copy.Paused());
  EXPECT_EQ(copy.CategorySlot(0).objectIndex, -1);
  EXPECT_EQ(copy.World().GetBodyCount(), 0);
  float gx = 0, gy = 0;
  copy.GetGravity(&gx, &gy);
  EXPECT_EQ(gx, 1.0f);
  EXPECT_EQ(gy, -3.0f);
}

}  // namespace physicsworld_test

namespace physicsworld_test {

// Two boxes pressed together, stepped ten times a frame: one entry, its eight manifolds kept
// and the rest dropped; the entry's points are queried only for its own bodies' instances.
TEST_F(PhysicsWorldTest, OneContactEntryHoldsAtMostEightReports) {
  Pair(1, 1);
  CPhysicsWorld w(1.0f, 600);
  b2Body* ground = Box(w, 1, 0.0f, 1.0f, b2_staticBody);
  b2Body* box = Box(w, 1, 0.0f, 0.0f, b2_dynamicBody);
  for (int i = 0; i < 3; ++i) {  // settled, and not yet asleep
    w.Step(60.0f);
    while (w.PopContact()) {
    }
  }
  w.Step(60.0f);
  ASSERT_EQ(w.ContactCount(), 1);
  PhysicsContact* c = w.PopContact();
  EXPECT_EQ(c->count, PhysicsContact::kMaxManifolds);
  EXPECT_EQ(w.PopContact(), nullptr);
  // No instance owns these bodies, so no instance is in the contact.
  auto* stranger = reinterpret_cast<const CInstance*>(uintptr_t(0x1000));
  w.SetCurrentContact(c);
  EXPECT_EQ(w.GetCollisionPointCount(stranger), 0);
  box->GetUserData().pointer = uintptr_t(0x1000);
  EXPECT_EQ(w.GetCollisionPointCount(stranger), 2 * PhysicsContact::kMaxManifolds);  // two corners each
  float x = 0, y = 0;
  EXPECT_TRUE(w.GetCollisionNormal(stranger, 15, &x, &y));
  EXPECT_NEAR(std::fabs(y), 1.0f, 1e-5);
  EXPECT_FALSE(w.GetCollisionPoint(stranger, 16, &x, &y));
  // A fixture removed while the events run leaves the entry without it.
  w.ForgetFixtureContacts(ground->GetFixtureList());
  EXPECT_TRUE(c->fixtureA == nullptr || c->fixtureB == nullptr);
  EXPECT_EQ(w.GetCollisionPointCount(stranger), 2 * PhysicsContact::kMaxManifolds);
  w.ForgetFixtureContacts(box->GetFixtureList());
  EXPECT_EQ(w.GetCollisionPointCount(stranger), 0);
  w.SetCurrentContact(nullptr);
  box->GetUserData().pointer = 0;
}

}  // namespace physicsworld_test

namespace physicsworld_test {

// The assertions of Box2D's inline code in our sources report as the hook does and return.
TEST_F(PhysicsWorldTest, InlineLibraryAssertionsReportAndGoOn) {
  Physics_InitAssertHandler();
  b2Assert(2 == 2);
  b2Assert(1 == 2);
  CPhysicsWorld world(0.1f, 60);
  b2BodyDef bd;
  bd.type = b2_dynamicBody;
  b2Body* body = world.World().CreateBody(&bd);
  b2CircleShape c;
  c.m_radius = 1.0f;
  b2Fixture* f = body->CreateFixture(&c, 1.0f);
  f->SetDensity(-1.0f);
  EXPECT_EQ(valuetest::Errors(), (std::vector<std::string>{"1 == 2 ", "b2IsValid(density) && density >= 0.0f "}));
}

}  // namespace physicsworld_test
