// Joints made by the world between bare bodies: ids, values by kind, motors, springs, the
// checks that keep Box2D's assertions from ending the process, and the table kept consistent
// when joints go with a body or a world.
#include <gtest/gtest.h>

#include "physics/Box2D.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "physics/PhysicsJoint.h"
#include "physics/PhysicsObject.h"
#include "physics/PhysicsWorld.h"
#include "runtime/values/ValueTestSupport.h"
#include "script/RuntimeError.h"

namespace physicsjoint_test {

constexpr float kPi = 3.1415927f;

// Every test gets a fresh world and an empty error list. Bodies are placed in metres straight on
// the Box2D world, while joint values are read through the record in room units, so expected
// lengths and anchors differ from the coordinates by a factor of ten.
class PhysicsJointTest : public ::testing::Test {
 protected:
  void SetUp() override {
    valuetest::Errors().clear();
    // Messages go into the list behind Errors(), which lets a test check the exact text of a
    // refusal, or that nothing was reported.
    RuntimeError_SetSink(valuetest::CaptureError);
    // One room unit is 0.1 m, so a distance of 10 m reads as 100. At 60 updates a second,
    // Frames(60) covers one second.
    world_ = std::make_unique<CPhysicsWorld>(0.1f, 60);
    // Without gravity the bodies move only through their joints and motors; the rope test turns
    // gravity on for itself.
    world_->SetGravity(0.0f, 0.0f);
  }
  void TearDown() override {
    // The world goes while the sink is still set, so anything reported during its destruction is
    // still captured. A test that already reset the world leaves a null pointer here, and
    // resetting that does nothing.
    world_.reset();
    RuntimeError_SetSink(nullptr);
  }
  // A 1 m box (or a 0.5 m circle) at (x, y) metres.
  b2Body* Body(float x, float y, b2BodyType type = b2_dynamicBody, bool circle = false) {
    b2BodyDef bd;
    bd.type = type;
    bd.position.Set(x, y);
    b2Body* body = world_->World().CreateBody(&bd);
    b2PolygonShape box;
    box.SetAsBox(0.5f, 0.5f);
    b2CircleShape disc;
    disc.m_radius = 0.5f;
    b2FixtureDef fd;
    // The cast gives both branches a common type, since pointers to two different shape classes do
    // not convert to each other. The shapes may live on the stack because CreateFixture clones the
    // one it is given.
    fd.shape = circle ? static_cast<b2Shape*>(&disc) : &box;
    fd.density = 1.0f;
    body->CreateFixture(&fd);
    return body;
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) world_->Step(60.0f);
  }
  static std::vector<std::string>& Errors() { return valuetest::Errors(); }
  std::unique_ptr<CPhysicsWorld> world_;
};

TEST_F(PhysicsJointTest, IdsCountUpFromOneAndADistanceJointReadsItsAnchorsAndLength) {
  // Ids are shared by all worlds in the process, so tests that ran earlier may have used some. The
  // checks are therefore relative to the last id handed out.
  const int32_t before = Physics_LastJointId();
  b2Body* a = Body(10, 10);
  b2Body* b = Body(20, 10);
  const int32_t id = world_->CreateDistanceJoint(a, b, b2Vec2(10, 10), b2Vec2(20, 10), false);
  EXPECT_EQ(id, before + 1);
  // The absolute first id can be checked only when no joint has been made before in this process.
  if (before == 0) {
    EXPECT_EQ(id, 1);
  }
  // A second joint between the same bodies at the same anchors is not merged with the first; it
  // takes the next id.
  EXPECT_EQ(world_->CreateDistanceJoint(a, b, b2Vec2(10, 10), b2Vec2(20, 10), false), id + 1);
  CPhysicsJoint* j = Physics_FindJoint(id);
  ASSERT_NE(j, nullptr);
  EXPECT_EQ(j->m_type, CPhysicsJoint::kDistance);
  // The reverse lookup, from the Box2D joint back to its record, must give the same record as the
  // id does.
  EXPECT_EQ(Physics_FindJointRecord(j->m_joint), j);
  // Kinds 0 to 3 are the x and y of the first anchor, then of the second: (10, 10) m and (20, 10)
  // m read as 100, 100, 200, 100. Kind 15 is the length, 10 m or 100 units.
  EXPECT_FLOAT_EQ(j->GetValue(0), 100.0f);  // room units at scale 0.1
  EXPECT_FLOAT_EQ(j->GetValue(1), 100.0f);
  EXPECT_FLOAT_EQ(j->GetValue(2), 200.0f);
  EXPECT_FLOAT_EQ(j->GetValue(3), 100.0f);
  EXPECT_FLOAT_EQ(j->GetValue(15), 100.0f);
  j->SetValue(15, 50.0f);
  EXPECT_FLOAT_EQ(j->GetValue(15), 50.0f);
  // Held at its new length.
  Frames(120);
  EXPECT_NEAR((b->GetPosition() - a->GetPosition()).Length(), 5.0f, 0.05f);
  // A spring keeps its length and reads its settings back; kinds of other types read 0.
  j->SetValue(18, 2.0f);
  j->SetValue(17, 0.5f);
  EXPECT_FLOAT_EQ(j->GetValue(18), 2.0f);
  EXPECT_FLOAT_EQ(j->GetValue(17), 0.5f);
  EXPECT_FLOAT_EQ(j->GetValue(15), 50.0f);
  // Frequency and damping are read back from the record, so this checks that the setting also
  // reached the Box2D joint as stiffness.
  EXPECT_GT(static_cast<b2DistanceJoint*>(j->m_joint)->GetStiffness(), 0.0f);
  // These kinds belong to other joint types, and -1 is no kind at all; they read exactly 0 and
  // report no error.
  for (int kind : {7, 8, 9, 10, 11, 12, 13, 14, 16, 19, 20, 21, 22, 23, 24, 25, -1}) EXPECT_EQ(j->GetValue(kind), 0.0f);
  j->SetValue(22, 3.0f);  // not a rope: ignored
  EXPECT_TRUE(Errors().empty());
}

TEST_F(PhysicsJointTest, ARopeHoldsWithinItsLengthAndRoundTripsIt) {
  b2Body* ground = Body(10, 10, b2_staticBody);
  b2Body* bob = Body(10, 12);
  world_->SetGravity(0.0f, 10.0f);
  const int32_t id = world_->CreateRopeJoint(ground, bob, b2Vec2(10, 10), b2Vec2(10, 12), 4.0f, false);
  CPhysicsJoint* j = Physics_FindJoint(id);
  ASSERT_NE(j, nullptr);
  // The record's type is what tells a rope from a plain distance joint, and it decides which kinds
  // apply: 22 reads the rope's length here and 15 reads 0.
  EXPECT_EQ(j->m_type, CPhysicsJoint::kRope);
  EXPECT_FLOAT_EQ(j->GetValue(22), 40.0f);
  EXPECT_EQ(j->GetValue(15), 0.0f);  // a rope has no length of a distance joint
  Frames(90);
  // The rope is 4 m long from an anchor at y = 10, and y grows downwards with this gravity. The
  // bob falls from 12 and stops at 14.
  EXPECT_NEAR(bob->GetPosition().y, 14.0f, 0.05f);  // slack taken up, then held
  j->SetValue(22, 60.0f);
  EXPECT_FLOAT_EQ(j->GetValue(22), 60.0f);
  // After resting for a while the bob has been put to sleep by Box2D, and a sleeping body would
  // stay at 14 instead of falling on to 10 + 6 = 16.
  bob->SetAwake(true);  // the new length wakes nothing by itself
  Frames(90);
  EXPECT_NEAR(bob->GetPosition().y, 16.0f, 0.05f);
  EXPECT_TRUE(Errors().empty());
}

TEST_F(PhysicsJointTest, RevoluteLimitsReadInDegreesAndItsAngleInRadians) {
  b2Body* ground = Body(0, 0, b2_staticBody);
  b2Body* arm = Body(1, 0);
  const int32_t id =
      world_->CreateRevoluteJoint(ground, arm, b2Vec2(0, 0), -0.5f, 0.5f, true, 0.0f, 0.0f, false, false);
  CPhysicsJoint* j = Physics_FindJoint(id);
  ASSERT_NE(j, nullptr);
  // The upper limit has to be raised first. It starts at 0.5 radians, about 28.6 degrees, so a
  // lower limit of 30 set before it would cross it and be refused.
  j->SetValue(20, 45.0f);
  EXPECT_NEAR(j->GetValue(20), 45.0f, 1e-4);
  j->SetValue(19, 30.0f);
  EXPECT_NEAR(j->GetValue(19), 30.0f, 1e-4);
  EXPECT_EQ(j->GetValue(21), 1.0f);
  // The limit switch is a flag stored as a number: 0.2 counts as off and reads back as 0, not as
  // 0.2.
  j->SetValue(21, 0.2f);
  EXPECT_EQ(j->GetValue(21), 0.0f);
  // Both bodies started at angle 0, so the joint angle equals the arm's own angle. It is set
  // directly, without a step.
  arm->SetTransform(arm->GetPosition(), 0.25f);
  EXPECT_NEAR(j->GetValue(8), 0.25f, 1e-5);
  // A lower limit above the upper one is refused, and the limits stay.
  j->SetValue(19, 60.0f);
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_EQ(Errors()[0], "lower <= upper ");
  EXPECT_NEAR(j->GetValue(19), 30.0f, 1e-4);
}

TEST_F(PhysicsJointTest, AWeldHoldsItsReferenceAngle) {
  b2Body* a = Body(0, 0, b2_staticBody);
  b2Body* b = Body(1, 0);
  // The bodies start with no angle between them, so the weld has to turn b by a quarter turn; a is
  // static and cannot give way.
  const int32_t id = world_->CreateWeldJoint(a, b, b2Vec2(0.5f, 0), -90.0f * kPi / 180.0f, 0.0f, 0.0f, false);
  CPhysicsJoint* j = Physics_FindJoint(id);
  ASSERT_NE(j, nullptr);
  // For a weld, kind 8 is the reference angle rather than the current one: it already reads -pi/2
  // before any step has run.
  EXPECT_NEAR(j->GetValue(8), -kPi / 2, 1e-5);
  Frames(120);
  EXPECT_NEAR(b->GetAngle() - a->GetAngle(), -kPi / 2, 0.02f);
  j->SetValue(18, 3.0f);
  j->SetValue(17, 0.25f);
  EXPECT_FLOAT_EQ(j->GetValue(18), 3.0f);
  EXPECT_FLOAT_EQ(j->GetValue(17), 0.25f);
  EXPECT_GT(static_cast<b2WeldJoint*>(j->m_joint)->GetStiffness(), 0.0f);
}

TEST_F(PhysicsJointTest, MotorsTurnAtTheirSpeed) {
  b2Body* ground = Body(5, 5, b2_staticBody);
  b2Body* wheel = Body(5, 5, b2_dynamicBody, true);
  const int32_t rev = world_->CreateRevoluteJoint(ground, wheel, b2Vec2(5, 5), 0, 0, false, 1000.0f, 0.0f, false,
                                                  false);
  CPhysicsJoint* j = Physics_FindJoint(rev);
  ASSERT_NE(j, nullptr);
  // Setting the speed does not start the motor; the wheel stays still until EnableMotor is called.
  j->SetValue(7, 3.0f);
  EXPECT_FLOAT_EQ(j->GetValue(7), 3.0f);
  EXPECT_FLOAT_EQ(j->GetValue(10), 1000.0f);
  Frames(10);
  EXPECT_NEAR(wheel->GetAngularVelocity(), 0.0f, 1e-6);  // the motor is off
  j->EnableMotor(true);
  Frames(30);
  // The torque of 1000 is far more than this small disc needs, so the wheel is at full speed long
  // before 30 frames are over.
  EXPECT_NEAR(wheel->GetAngularVelocity(), 3.0f, 1e-3);
  j->SetValue(10, 0.0f);
  EXPECT_EQ(j->GetValue(10), 0.0f);

  // A wheel joint's motor drives body B about its anchor; kind 12 reads B's spin less A's.
  b2Body* car = Body(10, 5);
  b2Body* tyre = Body(10, 6, b2_dynamicBody, true);
  car->SetGravityScale(0);
  const int32_t w =
      world_->CreateWheelJoint(car, tyre, b2Vec2(10, 6), b2Vec2(0, 1), true, 500.0f, -2.0f, 4.0f, 0.7f, false);
  CPhysicsJoint* wj = Physics_FindJoint(w);
  ASSERT_NE(wj, nullptr);
  EXPECT_FLOAT_EQ(wj->GetValue(18), 4.0f);
  EXPECT_FLOAT_EQ(wj->GetValue(17), 0.7f);
  Frames(30);
  EXPECT_NEAR(wj->GetValue(12), -2.0f, 1e-2);
  // Both bodies are free, so the car spins back against the tyre. Only the difference of their
  // spins matches the motor speed.
  EXPECT_NEAR(tyre->GetAngularVelocity() - car->GetAngularVelocity(), -2.0f, 1e-2);

  // A prismatic motor slides body B along the axis, in room units.
  b2Body* rail = Body(20, 5, b2_staticBody);
  b2Body* slider = Body(20, 5);
  const int32_t p = world_->CreatePrismaticJoint(rail, slider, b2Vec2(20, 5), b2Vec2(1, 0), -1, 1, true, 1000.0f,
                                                 1.0f, true, false);
  CPhysicsJoint* pj = Physics_FindJoint(p);
  ASSERT_NE(pj, nullptr);
  Frames(30);  // half a second at 1 m/s
  // Half a second at 1 m/s is 0.5 m, or 5 room units, well inside the 1 m upper limit that would
  // otherwise stop the slider.
  EXPECT_NEAR(pj->GetValue(11), 5.0f, 0.1f);
  // The speed is not scaled as the translation is: 1 m/s reads as 1, not 10.
  EXPECT_NEAR(pj->GetValue(12), 1.0f, 1e-3);
  pj->SetValue(14, 20.0f);
  EXPECT_FLOAT_EQ(pj->GetValue(14), 20.0f);

  // The motor torque was set to 0 above; without restoring it the wheel could not hold 3 rad/s
  // once the gear loads it.
  j->SetValue(10, 1000.0f);
  // A gear of ratio 2 turns a second wheel at half the speed, the other way.
  b2Body* driven = Body(5, 8, b2_dynamicBody, true);
  const int32_t axle = world_->CreateRevoluteJoint(ground, driven, b2Vec2(5, 8), 0, 0, false, 0, 0, false, false);
  ASSERT_GT(world_->CreateGearJoint(wheel, driven, j->m_joint, Physics_FindJoint(axle)->m_joint, 2.0f), 0);
  Frames(30);
  // The gear keeps the first angle plus ratio times the second constant, so 3 + 2 * w = 0 gives w
  // = -1.5.
  EXPECT_NEAR(driven->GetAngularVelocity(), -1.5f, 0.02f);
  EXPECT_TRUE(Errors().empty());
}

TEST_F(PhysicsJointTest, PulleyAndFrictionJointsReadTheirSettings) {
  b2Body* a = Body(0, 5);
  b2Body* b = Body(4, 5);
  const int32_t id =
      world_->CreatePulleyJoint(a, b, b2Vec2(0, 0), b2Vec2(4, 1), b2Vec2(0, 0), b2Vec2(0, 0), 1.0f, false);
  CPhysicsJoint* j = Physics_FindJoint(id);
  ASSERT_NE(j, nullptr);
  // Local anchors (0, 0) are the bodies' origins.
  EXPECT_FLOAT_EQ(j->GetValue(0), 0.0f);
  EXPECT_FLOAT_EQ(j->GetValue(1), 50.0f);
  EXPECT_FLOAT_EQ(j->GetValue(2), 40.0f);
  // Each length runs from a ground anchor to its body's anchor: (0, 0) to (0, 5) is 5 m or 50
  // units, and (4, 1) to (4, 5) is 4 m or 40 units.
  EXPECT_FLOAT_EQ(j->GetValue(15), 50.0f);
  EXPECT_FLOAT_EQ(j->GetValue(16), 40.0f);

  const int32_t f = world_->CreateFrictionJoint(a, b, b2Vec2(2, 5), 3.0f, 4.0f, false);
  CPhysicsJoint* fj = Physics_FindJoint(f);
  ASSERT_NE(fj, nullptr);
  EXPECT_FLOAT_EQ(fj->GetValue(24), 3.0f);
  EXPECT_FLOAT_EQ(fj->GetValue(23), 4.0f);
  fj->SetValue(24, 6.0f);
  fj->SetValue(23, 7.0f);
  EXPECT_FLOAT_EQ(fj->GetValue(24), 6.0f);
  EXPECT_FLOAT_EQ(fj->GetValue(23), 7.0f);
  fj->SetValue(24, -1.0f);
  fj->SetValue(23, -1.0f);
  // A refused write leaves the earlier setting in place. The two messages come in the order of the
  // writes: kind 24 is the force, kind 23 the torque.
  EXPECT_FLOAT_EQ(fj->GetValue(24), 6.0f);
  EXPECT_FLOAT_EQ(fj->GetValue(23), 7.0f);
  EXPECT_EQ(Errors(), (std::vector<std::string>{"b2IsValid(force) && force >= 0.0f ",
                                                "b2IsValid(torque) && torque >= 0.0f "}));
}

TEST_F(PhysicsJointTest, InputBox2DWouldAssertOnIsRefusedWithAMessage) {
  b2Body* a = Body(0, 0);
  b2Body* b = Body(3, 0);
  const b2Vec2 o(0, 0), x(1, 0);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::string self = "def->bodyA != def->bodyB ";
  struct Case {
    const char* what;
    // Creation is wrapped in a function so that it runs inside the loop, after the error list has
    // been cleared for that case.
    std::function<int32_t(CPhysicsWorld&)> make;
    std::string message;
  };
  const Case cases[] = {
      {"distance to itself", [&](CPhysicsWorld& w) { return w.CreateDistanceJoint(a, a, o, x, false); }, self},
      {"rope to itself", [&](CPhysicsWorld& w) { return w.CreateRopeJoint(a, a, o, x, 2, false); }, self},
      {"revolute to itself",
       [&](CPhysicsWorld& w) { return w.CreateRevoluteJoint(a, a, o, 0, 0, false, 0, 0, false, false); }, self},
      {"weld to itself", [&](CPhysicsWorld& w) { return w.CreateWeldJoint(b, b, o, 0, 0, 0, false); }, self},
      {"friction to itself", [&](CPhysicsWorld& w) { return w.CreateFrictionJoint(b, b, o, 1, 1, false); }, self},
      {"wheel to itself",
       [&](CPhysicsWorld& w) { return w.CreateWheelJoint(a, a, o, x, false, 0, 0, 0, 0, false); }, self},
      {"pulley ratio 0", [&](CPhysicsWorld& w) { return w.CreatePulleyJoint(a, b, o, x, o, o, 0.0f, false); },
       "ratio > b2_epsilon "},
      {"pulley to itself", [&](CPhysicsWorld& w) { return w.CreatePulleyJoint(a, a, o, x, o, o, 1.0f, false); },
       self},
      {"revolute limits crossed",
       [&](CPhysicsWorld& w) { return w.CreateRevoluteJoint(a, b, o, 1, -1, true, 0, 0, false, false); },
       "lower <= upper "},
      {"prismatic limits crossed",
       [&](CPhysicsWorld& w) { return w.CreatePrismaticJoint(a, b, o, x, 2, 1, true, 0, 0, false, false); },
       "lower <= upper "},
      {"negative friction force", [&](CPhysicsWorld& w) { return w.CreateFrictionJoint(a, b, o, -1, 1, false); },
       "b2IsValid(force) && force >= 0.0f "},
      {"negative friction torque", [&](CPhysicsWorld& w) { return w.CreateFrictionJoint(a, b, o, 1, -2, false); },
       "b2IsValid(torque) && torque >= 0.0f "},
      {"anchor not a number",
       [&](CPhysicsWorld& w) { return w.CreateDistanceJoint(a, b, b2Vec2(nan, 0), x, false); },
       "b2IsValid(value) "},
  };
  const int32_t before = Physics_LastJointId();
  for (const Case& c : cases) {
    Errors().clear();
    EXPECT_EQ(c.make(*world_), -1) << c.what;
    // Comparing the whole list means that a case must report exactly one message, not merely
    // include the expected one.
    EXPECT_EQ(Errors(), std::vector<std::string>{c.message}) << c.what;
  }
  // A refused joint uses up no id and leaves nothing behind in the Box2D world.
  EXPECT_EQ(Physics_LastJointId(), before);
  EXPECT_EQ(world_->World().GetJointCount(), 0);
  // A gear needs two revolute or prismatic joints: otherwise -1 without a word.
  Errors().clear();
  const int32_t d = world_->CreateDistanceJoint(a, b, o, x, false);
  EXPECT_EQ(world_->CreateGearJoint(a, b, Physics_FindJoint(d)->m_joint, Physics_FindJoint(d)->m_joint, 1), -1);
  EXPECT_TRUE(Errors().empty());
  // Values that are not numbers are not stored.
  Physics_FindJoint(d)->SetValue(15, nan);
  EXPECT_EQ(Errors(), std::vector<std::string>{"b2IsValid(value) "});
  // The length keeps its original value, 1 m between the anchors or 10 units.
  EXPECT_FLOAT_EQ(Physics_FindJoint(d)->GetValue(15), 10.0f);
}

TEST_F(PhysicsJointTest, JointsLeaveTheTableWithTheirBodyOrWorld) {
  b2Body* ground = Body(0, 0, b2_staticBody);
  b2Body* g1 = Body(2, 0);
  b2Body* g2 = Body(4, 0);
  // The object takes charge of g1: deleting it below destroys the body, and with it the joints
  // attached to that body.
  auto* owner = new CPhysicsObject(world_.get(), g1, 0, 0, -1);
  const int32_t r1 = world_->CreateRevoluteJoint(ground, g1, b2Vec2(2, 0), 0, 0, false, 0, 0, false, false);
  const int32_t r2 = world_->CreateRevoluteJoint(ground, g2, b2Vec2(4, 0), 0, 0, false, 0, 0, false, false);
  const int32_t gear =
      world_->CreateGearJoint(g1, g2, Physics_FindJoint(r1)->m_joint, Physics_FindJoint(r2)->m_joint, 2.0f);
  ASSERT_GT(gear, 0);
  const int32_t tie = world_->CreateDistanceJoint(g1, g2, b2Vec2(2, 0), b2Vec2(4, 0), false);
  Frames(2);
  // The body's own joints go, and the gear on its revolute joint with them.
  delete owner;
  // A Box2D gear holds pointers to the two joints it couples, so it must not outlive r1. The
  // distance joint goes because g1 is one of its ends.
  for (int32_t id : {r1, gear, tie}) EXPECT_EQ(Physics_FindJoint(id), nullptr) << id;
  // r2 joins ground and g2, neither of which was destroyed, so it stays both in the table and in
  // the Box2D world.
  ASSERT_NE(Physics_FindJoint(r2), nullptr);
  EXPECT_EQ(world_->World().GetJointCount(), 1);
  // Deleting by id: once, then the id names nothing.
  const int32_t again = world_->CreateDistanceJoint(ground, g2, b2Vec2(0, 0), b2Vec2(4, 0), false);
  EXPECT_TRUE(world_->DeleteJoint(again));
  EXPECT_FALSE(world_->DeleteJoint(again));
  EXPECT_EQ(Physics_FindJoint(again), nullptr);
  // The world takes the rest from the table as it goes.
  const int32_t r3 = world_->CreateRevoluteJoint(ground, g2, b2Vec2(4, 0), 0, 0, false, 0, 0, false, false);
  // The returned id is not kept. Ids are consecutive, so this gear is r3 + 1, which is how it is
  // looked up below.
  world_->CreateGearJoint(ground, g2, Physics_FindJoint(r2)->m_joint, Physics_FindJoint(r3)->m_joint, 1.0f);
  // The table lives outside the world, so the ids can still be looked up after the world is gone,
  // and they must find nothing rather than a record with a dangling joint.
  world_.reset();
  EXPECT_EQ(Physics_FindJoint(r2), nullptr);
  EXPECT_EQ(Physics_FindJoint(r3), nullptr);
  EXPECT_EQ(Physics_FindJoint(r3 + 1), nullptr);
  EXPECT_TRUE(Errors().empty());
}

}  // namespace physicsjoint_test
