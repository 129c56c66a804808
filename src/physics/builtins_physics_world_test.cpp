/*
 * Calls the physics script functions by name and compares the reported error messages word for
 * word. The fixture registers the functions and sets the room speed before each test; Call then
 * runs one function with double arguments, and the effect is read from g_world or
 * valuetest::Errors(). Tests that need a world set g_hasRoom and then call physics_world_create,
 * while the others run with g_world null. Messages pile up in one shared list, so the loops over
 * case tables clear it before each call.
 */
#include <gtest/gtest.h>

#include "physics/Box2D.h"

#include <limits>
#include <string>
#include <vector>

#include "physics/PhysicsBuiltins.h"
#include "physics/PhysicsBuiltinsTestSupport.h"
#include "physics/PhysicsFixture.h"
#include "physics/PhysicsWorld.h"
#include "runtime/ArgGet.h"
#include "runtime/values/RValue.h"
#include "runtime/values/ValueTestSupport.h"
#include "script/FunctionTable.h"
#include "script/RuntimeError.h"

namespace builtins_physics_world_test {

using namespace physicstest;

class PhysicsWorldBuiltins : public PhysicsRoomTest {
 protected:
  void SetUp() override {
    // Registered for each test (the base's TearDown frees the table).
    InitPhysicsWorldFunctions();
    PhysicsRoomTest::SetUp();
    // Set after the base SetUp so that this value holds during the test. A created world takes its
    // update speed from it, hence the 30 expected below.
    g_roomSpeed = 30;
  }
};

TEST_F(PhysicsWorldBuiltins, MissingRoomOrWorldIsReportedAndChangesNothing) {
  const std::string noRoom = "No room is available to create a physics world for";
  const std::string noWorld = "The current room does not have a physics world representation";
  const std::string pause = "physics_pause_enable() The current room does not have a physics world representation";
  struct Case {
    const char* name;
    std::vector<double> args;
    std::string withoutRoom, withoutWorld;
  };
  // Functions that need a room tell a missing room from a missing world; those that look only at
  // the world have the same message in both columns.
  const Case cases[] = {
      {"physics_world_gravity", {0, 5}, noRoom, noWorld},
      {"physics_world_update_speed", {60}, noRoom, noWorld},
      {"physics_world_update_iterations", {8}, noRoom, noWorld},
      {"physics_pause_enable", {1}, pause, pause},
      {"physics_world_draw_debug", {7}, noWorld, noWorld},
      {"physics_draw_debug", {}, noWorld, noWorld},
      {"physics_joint_delete", {1}, noWorld, noWorld},
  };
  for (const Case& c : cases) {
    for (bool room : {false, true}) {
      g_hasRoom = room;
      valuetest::Errors().clear();
      Call(c.name, c.args);
      // An ASSERT, because the next line reads element 0 and an empty list has none.
      ASSERT_EQ(valuetest::Errors().size(), 1u) << c.name;
      EXPECT_EQ(valuetest::Errors()[0], room ? c.withoutWorld : c.withoutRoom) << c.name;
      EXPECT_EQ(g_world, nullptr);
    }
  }
  // The loop leaves g_hasRoom true, so it is turned off again here. Create has no row in the table
  // because with a room it would succeed and make a world.
  g_hasRoom = false;
  valuetest::Errors().clear();
  Call("physics_world_create", {0.1});
  ASSERT_EQ(valuetest::Errors().size(), 1u);
  EXPECT_EQ(valuetest::Errors()[0], noRoom);
}

TEST_F(PhysicsWorldBuiltins, CreateOnAWorldOnlyReplacesScaleAndSpeed) {
  g_hasRoom = true;
  Call("physics_world_create", {0.1});
  ASSERT_NE(g_world, nullptr);
  CPhysicsWorld* first = g_world;
  EXPECT_FLOAT_EQ(first->Scale(), 0.1f);
  EXPECT_EQ(first->UpdateSpeed(), 30);
  // Changed between the two creates to show what survives: the speed goes 30, 90 and back to 30,
  // while the iterations stay 3 and the gravity stays (2, -4).
  Call("physics_world_gravity", {2, -4});
  Call("physics_world_update_iterations", {3});
  Call("physics_world_update_speed", {90});
  Call("physics_pause_enable", {1});
  EXPECT_EQ(first->UpdateSpeed(), 90);
  EXPECT_TRUE(first->Paused());
  Call("physics_world_create", {0.5});
  // The same object is kept, so a pointer taken before the second create still points at the live
  // world.
  EXPECT_EQ(g_world, first);
  EXPECT_FLOAT_EQ(first->Scale(), 0.5f);
  EXPECT_EQ(first->UpdateSpeed(), 30);
  EXPECT_EQ(first->Iterations(), 3);
  float gx = 0, gy = 0;
  first->GetGravity(&gx, &gy);
  EXPECT_EQ(gx, 2.0f);
  EXPECT_EQ(gy, -4.0f);
  EXPECT_TRUE(valuetest::Errors().empty());
}

}  // namespace builtins_physics_world_test

namespace builtins_physics_world_test {

TEST_F(PhysicsWorldBuiltins, NonFiniteOrOddSettingsNeverAbortTheStep) {
  g_hasRoom = true;
  Call("physics_world_create", {0.1});
  // A dynamic body is needed because gravity does not move static ones; an empty world would have
  // nothing for a bad setting to spoil.
  b2BodyDef bd;
  bd.type = b2_dynamicBody;
  b2Body* body = g_world->World().CreateBody(&bd);
  b2CircleShape shape;
  shape.m_radius = 0.5f;
  b2FixtureDef fd;
  fd.shape = &shape;
  fd.density = 1.0f;
  // Box2D clones the shape into the fixture, so the local shape only has to live until this call
  // returns.
  body->CreateFixture(&fd);
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  // 1e30 is finite and fits in a float but exceeds the 1e15 limit, so it covers the range rule
  // apart from the finiteness rule.
  const std::vector<std::vector<double>> settings = {{nan, 1}, {inf, -inf}, {1e30, 1e30}};
  for (const std::vector<double>& gravity : settings) {
    Call("physics_world_gravity", gravity);
    // The negative iterations and speed bring no message: the list expected at the end holds just
    // one entry per gravity.
    Call("physics_world_update_iterations", {-3});
    Call("physics_world_update_speed", {-60});
    g_world->Step(60.0f);
    Call("physics_world_update_speed", {60});
    // With the step above this makes eleven per gravity, so a bad velocity would have time to
    // reach the position.
    for (int i = 0; i < 10; ++i) g_world->Step(60.0f);
  }
  // Gravities Box2D's speed sums could overflow on are refused; the world keeps its own.
  EXPECT_EQ(valuetest::Errors(),
            std::vector<std::string>(3, "The physics world gravity must be finite and at most 1e15 in each direction"));
  EXPECT_TRUE(body->GetPosition().IsValid());
}

}  // namespace builtins_physics_world_test

namespace builtins_physics_world_test {

TEST_F(PhysicsWorldBuiltins, FixtureAndObjectBuiltinsNameWhatIsMissing) {
  const std::string noWorld = "The current room does not have a physics world representation";
  const std::string noBind = "Cannot bind a fixture if no physics world exists for the current room";
  const std::string noObject = "The instance does not have an associated physics representation";
  const std::string noFixture = "The physics fixture does not exist";
  valuetest::Errors().clear();
  // A fixture can be created with no world present; only shaping or binding it asks for one.
  const int32_t id = CPhysicsFixture::Create()->m_id;
  struct Case {
    const char* name;
    std::vector<double> args;
    std::string message;
  };
  // id names an existing fixture, id + 1000 one that does not exist. physics_fixture_bind_ext
  // lacks both fixture and world and expects the fixture message, so the fixture is looked up
  // first.
  const Case cases[] = {
      {"physics_fixture_set_circle_shape", {double(id), 4}, noWorld},
      {"physics_fixture_set_box_shape", {double(id), 4, 4}, noWorld},
      {"physics_fixture_set_edge_shape", {double(id), 0, 0, 4, 4}, noWorld},
      {"physics_fixture_add_point", {double(id), 0, 0}, noWorld},
      {"physics_fixture_set_density", {double(id + 1000), 1}, noFixture},
      {"physics_fixture_bind", {double(id), -1}, noBind},
      {"physics_fixture_bind_ext", {double(id + 1000), -1, 0, 0}, noFixture},
      {"physics_remove_fixture", {-1, 0}, noBind},
      {"physics_apply_force", {0, 0, 1, 1}, noObject},
      {"physics_apply_torque", {1}, noObject},
      {"physics_mass_properties", {1, 0, 0, 1}, noObject},
      {"physics_set_friction", {0, 1}, noObject},
      {"physics_test_overlap", {0, 0, 0, -1}, noObject},
  };
  for (const Case& c : cases) {
    valuetest::Errors().clear();
    Call(c.name, c.args);
    ASSERT_EQ(valuetest::Errors().size(), 1u) << c.name;
    EXPECT_EQ(valuetest::Errors()[0], c.message) << c.name;
  }
  valuetest::Errors().clear();
  Call("physics_fixture_delete", {double(id)});
  Call("physics_fixture_delete", {double(id)});  // gone: ignored without a message
  EXPECT_TRUE(valuetest::Errors().empty());
}

}  // namespace builtins_physics_world_test
