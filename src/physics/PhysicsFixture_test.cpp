/*
 * Checks fixture definitions from creation through shape building, Finalize and offsetting, then
 * how bodies move when pushed through CPhysicsObject. The fixture tests work on one definition
 * made anew for each test and read reported errors from a captured list, so a test can assert both
 * a refusal and whether it was silent. The motion tests need no definition: they build a small
 * world and a body directly with Box2D, push, step one frame and compare the result with values
 * worked out from mass and inertia.
 */
#include <gtest/gtest.h>

#include "physics/Box2D.h"

#include <limits>
#include <string>
#include <vector>

#include "physics/PhysicsFixture.h"
#include "physics/PhysicsObject.h"
#include "physics/PhysicsWorld.h"
#include "runtime/values/ValueTestSupport.h"
#include "script/RuntimeError.h"

namespace physicsfixture_test {

class PhysicsFixtureTest : public ::testing::Test {
 protected:
  // The error list is shared through valuetest, so it is emptied before the sink is installed;
  // otherwise messages of an earlier test would count in this one.
  void SetUp() override {
    valuetest::Errors().clear();
    RuntimeError_SetSink(valuetest::CaptureError);
    f = CPhysicsFixture::Create();
  }
  // Reads the id through f, so a test must leave f itself in the table. The capture sink is taken
  // out again so that later tests start without it.
  void TearDown() override {
    CPhysicsFixture::Delete(f->m_id);
    RuntimeError_SetSink(nullptr);
  }
  std::vector<std::string>& Errors() { return valuetest::Errors(); }
  CPhysicsFixture* f = nullptr;
};

TEST_F(PhysicsFixtureTest, IdsCountUpAndAreNeverReused) {
  // Made straight after f with no other definition in between, which is what lets the test expect
  // consecutive ids.
  CPhysicsFixture* g = CPhysicsFixture::Create();
  EXPECT_GE(f->m_id, 1);
  EXPECT_EQ(g->m_id, f->m_id + 1);
  EXPECT_EQ(CPhysicsFixture::Find(g->m_id), g);
  const int32_t gone = g->m_id;
  EXPECT_TRUE(CPhysicsFixture::Delete(gone));
  // A second delete of the same id must only report false, not touch the freed definition.
  EXPECT_FALSE(CPhysicsFixture::Delete(gone));
  EXPECT_EQ(CPhysicsFixture::Find(gone), nullptr);
  CPhysicsFixture* h = CPhysicsFixture::Create();
  // With f at id n, g took n + 1 and is gone by now; h getting n + 2 shows that the freed id is
  // not handed out again.
  EXPECT_EQ(h->m_id, f->m_id + 2);
  // TearDown removes f alone, so a test deletes the other definitions it makes.
  CPhysicsFixture::Delete(h->m_id);
  // Defaults of a fresh definition.
  EXPECT_FLOAT_EQ(f->m_def.friction, 0.2f);
  EXPECT_EQ(f->m_def.filter.maskBits, 0xFFFF);
  EXPECT_TRUE(f->m_awake);
  EXPECT_FALSE(f->HasShape());
}

TEST_F(PhysicsFixtureTest, PolygonPointsMustStayConvexClockwiseAndAtMostEight) {
  struct Case {
    std::vector<b2Vec2> points;
    // The expected AddPoint result for each point, index for index with points.
    std::vector<bool> accepted;
    bool concaveMessage;
  };
  // With y growing downwards, a clockwise turn has a positive cross product of its two edges. Case
  // one turns from (10, 0) to (0, 10): 10 * 10 - 0 * 0 = 100, accepted. Case two turns from (10,
  // 10) to (0, -10): 10 * -10 - 10 * 0 = -100, refused. In the last case the turn at (5, 2) goes
  // from (-5, 2) to (5, 8) and gives -50.
  const Case cases[] = {
      {{{0, 0}, {10, 0}, {10, 10}}, {true, true, true}, false},
      {{{0, 0}, {10, 10}, {10, 0}}, {true, true, false}, true},  // anticlockwise on screen
      {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {true, true, true, true}, false},
      {{{0, 0}, {10, 0}, {5, 2}, {10, 10}}, {true, true, true, false}, true},  // concave
  };
  for (const Case& c : cases) {
    Errors().clear();
    // Setting the polygon shape empties the point list, so the same definition serves each case.
    f->SetPolygonShape();
    for (size_t i = 0; i < c.points.size(); ++i)
      EXPECT_EQ(f->AddPoint(c.points[i].x, c.points[i].y), c.accepted[i]) << i;
    EXPECT_EQ(f->Points().size(), c.points.size());  // a refused convexity leaves the point in
    EXPECT_EQ(!Errors().empty(), c.concaveMessage);
    if (c.concaveMessage) {
      EXPECT_EQ(Errors().back(), "ERROR: The polygon shape for fixture " + std::to_string(f->m_id) +
                                     " is concave or ordered anti-clockwise");
    }
  }
  // Eight points of a circle, clockwise on screen; the ninth is refused without a message.
  Errors().clear();
  f->SetPolygonShape();
  for (int i = 0; i < 8; ++i) {
    // Steps of 45 degrees: i = 2 gives about (0, 1), which lies below the centre on screen, so
    // rising angles run clockwise there.
    const float a = float(i) * 2.0f * b2_pi / 8.0f;
    EXPECT_TRUE(f->AddPoint(std::cos(a), std::sin(a))) << i;
  }
  EXPECT_FALSE(f->AddPoint(0.5f, 0.5f));
  EXPECT_EQ(f->Points().size(), 8u);
  EXPECT_TRUE(Errors().empty());
}

TEST_F(PhysicsFixtureTest, PointsOnShapesThatTakeNone) {
  EXPECT_FALSE(f->AddPoint(1, 1));
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_EQ(Errors()[0], "physics_fixture_add_point called without shape having been set");
  f->SetCircleShape(1);
  EXPECT_FALSE(f->AddPoint(1, 1));
  f->SetEdgeShape(0, 0, 1, 0);
  EXPECT_FALSE(f->AddPoint(1, 1));
  f->SetBoxShape(1, 2);
  EXPECT_FALSE(f->AddPoint(5, 5));  // the box keeps its corners
  // Read from the Box2D polygon because a box has no point list of its own.
  EXPECT_EQ(static_cast<const b2PolygonShape*>(f->m_def.shape)->m_count, 4);
  // Still the one message from the call without a shape: circle, edge and box refuse points
  // silently.
  EXPECT_EQ(Errors().size(), 1u);
}

TEST_F(PhysicsFixtureTest, ChainsGrowByHalfAndAPolygonStartsEmpty) {
  f->SetChainShape(false);
  std::vector<int32_t> capacities;
  // Capacity grows by its half, rounded down: 8 + 4 = 12, 12 + 6 = 18, 18 + 9 = 27, 27 + 13 = 40.
  // The 28th point is the one that forces the last growth.
  for (int i = 0; i < 28; ++i) {
    ASSERT_TRUE(f->AddPoint(float(i), float(i % 2)));
    if (capacities.empty() || capacities.back() != f->PointCapacity()) capacities.push_back(f->PointCapacity());
  }
  EXPECT_EQ(capacities, (std::vector<int32_t>{8, 12, 18, 27, 40}));
  f->SetPolygonShape();
  EXPECT_TRUE(f->Points().empty());
  EXPECT_EQ(f->PointCapacity(), 8);
}

// Shapes Box2D would assert on are refused before it sees them; good ones pass.
TEST_F(PhysicsFixtureTest, FinalizeRefusesWhatBox2DWouldAbortOn) {
  // Handed to the make functions as an argument, since a lambda that converts to a plain function
  // pointer cannot capture it.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    void (*make)(CPhysicsFixture&, float);
    bool ok;
  };
  // The collinear and repeated points span no area, and a closed chain needs three points where an
  // open one needs two.
  const Case cases[] = {
      {"triangle", [](CPhysicsFixture& d, float) { d.SetPolygonShape(), d.AddPoint(0, 0), d.AddPoint(1, 0), d.AddPoint(1, 1); }, true},
      {"collinear", [](CPhysicsFixture& d, float) { d.SetPolygonShape(), d.AddPoint(0, 0), d.AddPoint(1, 0), d.AddPoint(2, 0); }, false},
      {"repeated", [](CPhysicsFixture& d, float) { d.SetPolygonShape(), d.AddPoint(0, 0), d.AddPoint(0, 0), d.AddPoint(0, 0); }, false},
      {"two points", [](CPhysicsFixture& d, float) { d.SetPolygonShape(), d.AddPoint(0, 0), d.AddPoint(1, 0); }, false},
      {"nan point", [](CPhysicsFixture& d, float n) { d.SetPolygonShape(), d.AddPoint(0, 0), d.AddPoint(1, 0), d.AddPoint(n, 1); }, false},
      {"zero box", [](CPhysicsFixture& d, float) { d.SetBoxShape(0, 1); }, false},
      {"box", [](CPhysicsFixture& d, float) { d.SetBoxShape(1, 1); }, true},
      {"zero circle", [](CPhysicsFixture& d, float) { d.SetCircleShape(0); }, false},
      {"nan circle", [](CPhysicsFixture& d, float n) { d.SetCircleShape(n); }, false},
      {"point edge", [](CPhysicsFixture& d, float) { d.SetEdgeShape(1, 1, 1, 1); }, false},
      {"chain of one", [](CPhysicsFixture& d, float) { d.SetChainShape(false), d.AddPoint(0, 0); }, false},
      {"loop of two", [](CPhysicsFixture& d, float) { d.SetChainShape(true), d.AddPoint(0, 0), d.AddPoint(1, 0); }, false},
      {"chain repeat", [](CPhysicsFixture& d, float) { d.SetChainShape(false), d.AddPoint(0, 0), d.AddPoint(0, 0); }, false},
      {"chain", [](CPhysicsFixture& d, float) { d.SetChainShape(false), d.AddPoint(0, 0), d.AddPoint(1, 0); }, true},
  };
  for (const Case& c : cases) {
    Errors().clear();
    c.make(*f, nan);
    // Building a bad shape may already report through AddPoint; clearing again makes the checks
    // below count what Finalize reports.
    Errors().clear();
    EXPECT_EQ(f->Finalize("obj_thing"), c.ok) << c.name;
    EXPECT_EQ(Errors().empty(), c.ok) << c.name;
    if (c.ok) {
      EXPECT_TRUE(f->Finalize("obj_thing")) << c.name;  // a second binding remakes it
    }
  }
}

TEST_F(PhysicsFixtureTest, OffsetShapeMovesEveryKindAndBack) {
  f->SetPolygonShape();
  f->AddPoint(0, 0), f->AddPoint(1, 0), f->AddPoint(1, 1);
  ASSERT_TRUE(f->Finalize("o"));
  f->OffsetShape(2, 3);
  const auto* p = static_cast<const b2PolygonShape*>(f->m_def.shape);
  // The vertices are summed because Box2D may reorder them while building the hull. Their x values
  // 0, 1 and 1 add up to 2, and moving three vertices by 2 adds 6.
  EXPECT_FLOAT_EQ(p->m_vertices[0].x + p->m_vertices[1].x + p->m_vertices[2].x, 2 + 6.0f);
  f->OffsetShape(-2, -3);
  // The centroid is stored apart from the vertices, so it has to move with them; for this triangle
  // its x is (0 + 1 + 1) / 3. The same pointer p is read again, so the offset must work on the
  // shape in place.
  EXPECT_NEAR(p->m_centroid.x, 2.0f / 3.0f, 1e-6);
  f->SetCircleShape(1);
  f->OffsetShape(-1, 4);
  EXPECT_EQ(static_cast<const b2CircleShape*>(f->m_def.shape)->m_p, b2Vec2(-1, 4));
  f->SetEdgeShape(0, 0, 1, 0);
  f->OffsetShape(1, 1);
  EXPECT_EQ(static_cast<const b2EdgeShape*>(f->m_def.shape)->m_vertex2, b2Vec2(2, 1));
}

// A body's response to one push: velocity and spin as momentum says.
TEST(PhysicsObjectMotion, ImpulsesForcesAndTorquesMoveAsMomentumSays) {
  struct Case {
    const char* name;
    void (*push)(CPhysicsObject&);
    float vx, vy, w;  // after one 1/60 s frame, no gravity
  };
  // A 2 m by 2 m box of density 1: mass 4, inertia about the centre 4 * 8 / 12.
  const float m = 4.0f, inertia = 4.0f * 8.0f / 12.0f, dt = 1.0f / 60.0f;
  // A positive angle turns x towards y, so the local impulse along x at 90 degrees becomes speed
  // along y. The off-centre impulse has the moment 0 * 0 - 1 * 4 = -4, hence the negative spin.
  // The force gives 240 / 4 / 60 = 1 m/s after one frame.
  const Case cases[] = {
      {"impulse", [](CPhysicsObject& o) { o.ApplyImpulse(0, 0, 8, -4, false); }, 8 / m, -4 / m, 0},
      {"off-centre impulse", [](CPhysicsObject& o) { o.ApplyImpulse(0, 1, 4, 0, false); }, 4 / m, 0, -4 / inertia},
      {"local impulse", [](CPhysicsObject& o) { o.SetAngle(90), o.ApplyImpulse(0, 0, 4, 0, true); }, 0, 4 / m, 0},
      {"angular impulse", [](CPhysicsObject& o) { o.ApplyAngularImpulse(2); }, 0, 0, 2 / inertia},
      {"force", [](CPhysicsObject& o) { o.ApplyForce(0, 0, 240, 0, false); }, 240 / m * dt, 0, 0},
      {"torque", [](CPhysicsObject& o) { o.ApplyTorque(60); }, 0, 0, 60 / inertia * dt},
  };
  for (const Case& c : cases) {
    // A new world for each case keeps one push from adding to the next.
    CPhysicsWorld w(0.1f, 60);
    w.SetGravity(0, 0);
    b2BodyDef bd;
    bd.type = b2_dynamicBody;
    b2Body* body = w.World().CreateBody(&bd);
    b2PolygonShape box;
    box.SetAsBox(1, 1);
    body->CreateFixture(&box, 1.0f);
    // Declared after the world, so it is destroyed before the world that holds its body.
    CPhysicsObject o(&w, body, 0, 0, -1);
    c.push(o);
    w.Step(60.0f);
    EXPECT_NEAR(body->GetLinearVelocity().x, c.vx, 1e-4) << c.name;
    EXPECT_NEAR(body->GetLinearVelocity().y, c.vy, 1e-4) << c.name;
    EXPECT_NEAR(body->GetAngularVelocity(), c.w, 1e-4) << c.name;
  }
}

TEST(PhysicsObjectMotion, StaticBodiesIgnorePushesAndTurnKinematicWhenGivenSpeed) {
  CPhysicsWorld w(0.1f, 60);
  b2BodyDef bd;
  // A b2BodyDef is static unless its type is set, which is the starting point this test needs.
  b2Body* body = w.World().CreateBody(&bd);
  CPhysicsObject o(&w, body, 0, 0, -1);
  o.ApplyImpulse(0, 0, 5, 5, false);
  o.ApplyTorque(5);
  EXPECT_EQ(body->GetLinearVelocity(), b2Vec2(0, 0));
  // Zero speed must not convert the body; the non-zero speed below must, because Box2D does not
  // move a static body by its velocity.
  o.SetLinearVelocity(0, 0);
  EXPECT_EQ(body->GetType(), b2_staticBody);
  o.SetLinearVelocity(3, 0);
  EXPECT_EQ(body->GetType(), b2_kinematicBody);
  w.Step(60.0f);
  EXPECT_NEAR(body->GetPosition().x, 3.0f / 60.0f, 1e-6);
  // Mass data Box2D would assert on (inertia below m |c|^2) is refused.
  bd.type = b2_dynamicBody;
  CPhysicsObject d(&w, w.World().CreateBody(&bd), 0, 0, -1);
  // With mass 2 and centre (1, 0), m |c|^2 is 2: an inertia of 1 lies below it, while 3 leaves 1
  // about the centre of mass.
  EXPECT_FALSE(d.SetMassProperties(2, 1, 0, 1));
  EXPECT_TRUE(d.SetMassProperties(2, 1, 0, 3));
  EXPECT_FLOAT_EQ(d.Body()->GetMass(), 2.0f);
}

}  // namespace physicsfixture_test
