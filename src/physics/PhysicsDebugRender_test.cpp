// Debug drawing of a world and of one body, through the real 2D batch on the headless OpenGL
// device, read back pixel by pixel (scale 0.1: a metre is 10 pixels).
#include "graphics/vertex/BatchTestSupport.h"

#include "physics/Box2D.h"

#include <memory>

#include "physics/PhysicsDebugRender.h"
#include "physics/PhysicsJoint.h"
#include "physics/PhysicsObject.h"
#include "physics/PhysicsWorld.h"

namespace physicsdebugrender_test {

constexpr uint32_t kClear = 0xFF000000u;
constexpr uint32_t kRed = 0xFF0000FFu, kBlue = 0xFFFF0000u, kGreen = 0xFF00FF00u;
// Box2D's colour of an awake dynamic body (0.9, 0.7, 0.7) and of a static one (0.5, 0.9, 0.5).
constexpr uint32_t kDynamic = 0xFFB3B3E6u, kStatic = 0xFF80E680u;

class PhysicsDebugRenderTest : public BatchTest {
 protected:
  void SetUp() override {
    BatchTest::SetUp();
    world_ = std::make_unique<CPhysicsWorld>(0.1f, 60);
    world_->SetGravity(0.0f, 0.0f);
  }
  void TearDown() override {
    for (CPhysicsObject* o : objects_) delete o;
    world_.reset();
    BatchTest::TearDown();
  }
  // A body at (x, y) metres with a box of half-size h metres, or an edge from (-h, 0) to (h, 0).
  b2Body* Body(float x, float y, float h, b2BodyType type, bool edge = false) {
    b2BodyDef bd;
    bd.type = type;
    bd.position.Set(x, y);
    b2Body* body = world_->World().CreateBody(&bd);
    b2PolygonShape box;
    box.SetAsBox(h, h);
    b2EdgeShape line;
    line.SetTwoSided(b2Vec2(-h, 0), b2Vec2(h, 0));
    b2FixtureDef fd;
    fd.shape = edge ? static_cast<b2Shape*>(&line) : &box;
    fd.density = type == b2_dynamicBody ? 1.0f : 0.0f;
    body->CreateFixture(&fd);
    return body;
  }
  CPhysicsObject* Object(b2Body* body) {
    objects_.push_back(new CPhysicsObject(world_.get(), body, 0, 0, -1));
    return objects_.back();
  }
  static int Count(const std::vector<uint8_t>& px, uint32_t c) { return CountIn(px, 0, 0, kW - 1, kH - 1, c); }

  std::unique_ptr<CPhysicsWorld> world_;
  std::vector<CPhysicsObject*> objects_;
};

TEST_F(PhysicsDebugRenderTest, WorldFlagsDrawShapesJointsAndCentresInBox2DsColours) {
  Start(kClear);
  b2Body* box = Body(3.0f, 2.5f, 0.5f, b2_dynamicBody);
  b2Body* ground = Body(3.0f, 4.2f, 2.0f, b2_staticBody, true);
  // Flags 0 and 16 (no script bit) draw nothing.
  for (uint32_t flags : {0u, 16u}) {
    world_->DrawDebug(flags);
    EXPECT_EQ(Count(Read(), kClear), kW * kH) << flags;
  }
  // Flag 1: the box filled in its body's colour, the edge as a line in the static colour.
  world_->DrawDebug(1);
  std::vector<uint8_t> px = Read();
  EXPECT_EQ(At(px, 30, 25), kDynamic);
  EXPECT_EQ(CountIn(px, 27, 22, 33, 28, kDynamic), 49);
  EXPECT_GE(CountIn(px, 10, 41, 50, 43, kStatic), 35);
  EXPECT_EQ(Count(px, kStatic), CountIn(px, 7, 39, 53, 45, kStatic));  // with dots at its ends
  EXPECT_EQ(Draw_GetColour(), kClear);  // the drawing colour is left as it was

  // Flag 4: 0.4-metre axes from each body's centre of mass, red along x and blue along y.
  Graphics_Clear(kClear, 1.0f, 7);
  box->SetTransform(box->GetPosition(), 0.0f);
  ground->SetTransform(b2Vec2(-10, -10), 0.0f);  // out of sight
  world_->DrawDebug(4);
  px = Read();
  EXPECT_GE(CountIn(px, 30, 24, 35, 26, kRed), 3);
  EXPECT_EQ(Count(px, kRed), CountIn(px, 30, 24, 35, 26, kRed));
  EXPECT_GE(CountIn(px, 29, 25, 31, 30, kBlue), 3);
  EXPECT_EQ(Count(px, kBlue), CountIn(px, 29, 25, 31, 30, kBlue));

  // Flag 2: the joints only, no shapes.
  Graphics_Clear(kClear, 1.0f, 7);
  b2Body* other = Body(5.0f, 2.5f, 0.5f, b2_dynamicBody);
  ASSERT_GT(world_->CreateDistanceJoint(box, other, box->GetPosition(), other->GetPosition(), false), 0);
  world_->DrawDebug(2);
  px = Read();
  EXPECT_EQ(Count(px, kDynamic), 0);
  EXPECT_GT(kW * kH - Count(px, kClear), 10);
  EXPECT_EQ(CountIn(px, 0, 0, kW - 1, 20, kClear), kW * 21);
  EXPECT_TRUE(errors().empty());
}

TEST_F(PhysicsDebugRenderTest, ABodyDrawsItsOutlinesAndJointsInTheCurrentColour) {
  Start(kClear);
  CPhysicsObject* box = Object(Body(3.0f, 2.0f, 0.5f, b2_dynamicBody));
  CPhysicsObject* edge = Object(Body(3.0f, 4.0f, 1.0f, b2_staticBody, true));
  Draw_SetColour(0x00FF00);
  // An edge draws nothing.
  edge->DrawDebug(10.0f);
  EXPECT_EQ(Count(Read(), kClear), kW * kH);
  // A box: four lines around it, inside empty.
  box->DrawDebug(10.0f);
  std::vector<uint8_t> px = Read();
  EXPECT_EQ(At(px, 30, 20), kClear);
  EXPECT_GE(CountIn(px, 24, 14, 26, 26, kGreen), 9);   // left side
  EXPECT_GE(CountIn(px, 34, 14, 36, 26, kGreen), 9);   // right side
  EXPECT_GE(CountIn(px, 24, 14, 36, 16, kGreen), 9);   // top
  EXPECT_GE(CountIn(px, 24, 24, 36, 26, kGreen), 9);   // bottom
  EXPECT_EQ(Count(px, kGreen), CountIn(px, 24, 14, 36, 26, kGreen));
  EXPECT_EQ(Draw_GetColour(), kGreen);

  // A revolute joint: a cross of 2 units about its anchor, away from the box.
  Graphics_Clear(kClear, 1.0f, 7);
  b2Body* far = Body(5.5f, 3.5f, 0.1f, b2_staticBody);
  // Anchor A rides on body A: the far body, which stays in place.
  ASSERT_GT(world_->CreateRevoluteJoint(far, box->Body(), b2Vec2(5.0f, 3.5f), 0, 0, false, 0, 0, false, false), 0);
  box->Body()->SetTransform(b2Vec2(-10, -10), 0.0f);  // the box itself out of sight
  box->DrawDebug(10.0f);
  px = Read();
  EXPECT_GE(CountIn(px, 48, 33, 52, 37, kGreen), 5);
  EXPECT_EQ(Count(px, kGreen), CountIn(px, 48, 33, 52, 37, kGreen));

  // A pulley: this body's rope end to its ground anchor, and ground anchor to ground anchor.
  world_->DeleteJoint(Physics_LastJointId());
  Graphics_Clear(kClear, 1.0f, 7);
  box->Body()->SetTransform(b2Vec2(1.0f, 4.0f), 0.0f);
  ASSERT_GT(world_->CreatePulleyJoint(box->Body(), far, b2Vec2(1.0f, 1.0f), b2Vec2(5.0f, 1.0f), b2Vec2(0, 0),
                                      b2Vec2(0, 0), 1.0f, false),
            0);
  box->DrawDebug(10.0f);
  px = Read();
  EXPECT_GE(CountIn(px, 10, 9, 50, 11, kGreen), 38);  // ground A (10, 10) to ground B (50, 10)
  EXPECT_GE(CountIn(px, 9, 12, 11, 33, kGreen), 20);  // the box's origin (10, 40) up to ground A
  EXPECT_TRUE(errors().empty());
}

TEST_F(PhysicsDebugRenderTest, ColoursBecomeRunnerColourWords) {
  EXPECT_EQ(CPhysicsDebugRender::ColourOf(b2Color(0.9f, 0.7f, 0.7f)), 0xB3B3E6u);
  EXPECT_EQ(CPhysicsDebugRender::ColourOf(b2Color(1.0f, 0.0f, 0.5f)), 0x8000FFu);  // 1.0 stays a byte
}

}  // namespace physicsdebugrender_test
