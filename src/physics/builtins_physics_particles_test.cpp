/*
 * Drives the particle built-ins the way a script would, by name through the function table, and
 * checks results, error texts and buffer contents. The fixture registers the functions for each
 * test, and Room() adds a world for the tests that need one. Call returns -777 when a handler
 * leaves its result alone, which separates "no result" from a real -1. Errors collect in
 * valuetest::Errors(), so tests clear it before counting messages that must stand alone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "library/buffer/BufferTable.h"
#include "library/buffer/IBuffer.h"
#include "library/ds/CDS_List.h"
#include "library/ds/DS_Registry.h"
#include "physics/ParticleBuiltins.h"
#include "physics/ParticleSystem.h"
#include "physics/PhysicsBuiltins.h"
#include "physics/PhysicsBuiltinsTestSupport.h"
#include "physics/PhysicsWorld.h"
#include "runtime/ArgGet.h"
#include "runtime/values/RValue.h"
#include "runtime/values/ValueTestSupport.h"
#include "script/FunctionTable.h"
#include "script/RuntimeError.h"

namespace builtins_physics_particles_test {

using namespace physicstest;

class ParticleBuiltins : public PhysicsRoomTest {
 protected:
  void SetUp() override {
    // Registered for each test (the base's TearDown frees the table).
    InitPhysicsParticleFunctions();
    PhysicsRoomTest::SetUp();
  }
  void TearDown() override {
    PhysicsRoomTest::TearDown();
    // The buffer table is separate from the physics world, so buffers made by a test have to be
    // dropped here or they would carry over to the next one.
    Buffer_FreeAll();
  }
  // A room with a world of 10 room units per metre and particles of radius 1 room unit.
  void Room() {
    g_hasRoom = true;
    g_world = new CPhysicsWorld(0.1f, 60);
    // Goes through the built-in, so the world must already be in place: the call multiplies by its
    // scale, and 1 room unit becomes 0.1.
    Call("physics_particle_set_radius", {1});
  }
};

TEST_F(ParticleBuiltins, MissingWorldIsReportedByName) {
  g_hasRoom = true;  // a room without a world
  const std::string tail = "() The current room does not have a physics world representation";
  struct Case {
    const char* name;
    size_t args;
    const char* reported;  // null: the name itself
    double result;         // -777: no result
  };
  // Covers each way a result can come about: -1 from the macro, -1 set beforehand by the data
  // built-ins, and untouched for handlers that return nothing.
  const Case cases[] = {
      {"physics_particle_create", 8, nullptr, -1},
      {"physics_particle_delete", 1, nullptr, -777},
      {"physics_particle_delete_region_poly", 1, nullptr, -777},
      {"physics_particle_count", 0, nullptr, -1},
      {"physics_particle_get_data", 2, "physics_particle_data", -1},
      {"physics_particle_get_data_particle", 3, nullptr, -1},
      {"physics_particle_group_end", 0, nullptr, -1},
      {"physics_particle_group_get_angle", 1, nullptr, -1},
      {"physics_particle_get_max_count", 0, "physics_particle_max_count", -1},
      {"physics_particle_get_radius", 0, "physics_particle_radius", -1},
      {"physics_particle_get_density", 0, "physics_particle_density", -1},
      {"physics_particle_get_damping", 0, "physics_particle_damping", -1},
      {"physics_particle_get_gravity_scale", 0, "physics_particle_gravity_scale", -1},
      {"physics_particle_set_radius", 1, nullptr, -777},
      {"physics_particle_draw", 4, "physics_particles_draw", -777},
      {"physics_particle_draw_ext", 9, "physics_particles_draw", -777},
  };
  for (const Case& c : cases) {
    // Emptied for each case, so that exactly one message can be required. A second one would mean
    // a handler went on to look up its list, buffer or sprite after finding no world.
    valuetest::Errors().clear();
    EXPECT_EQ(Call(c.name, std::vector<double>(c.args, 0.0)), c.result) << c.name;
    ASSERT_EQ(valuetest::Errors().size(), 1u) << c.name;
    EXPECT_EQ(valuetest::Errors()[0], std::string(c.reported ? c.reported : c.name) + tail);
  }
}

TEST_F(ParticleBuiltins, RegisteredCounts) {
  // The five whose registered count differs from what they read, and a few plain ones.
  const std::pair<const char*, int32_t> counts[] = {
      {"physics_particle_group_circle", 2},      {"physics_particle_group_box", 3},
      {"physics_particle_group_polygon", 1},     {"physics_particle_group_add_point", 3},
      {"physics_particle_get_data_particle", 2}, {"physics_particle_draw_ext", 9},
      {"physics_particle_group_begin", 12},      {"physics_particle_group_end", 0},
  };
  for (const auto& [name, count] : counts) {
    const int32_t index = Function_FindBuiltin(name);
    // Stops the test before a negative index could be used to read a table entry.
    ASSERT_GE(index, 0) << name;
    EXPECT_EQ(Function_Entry(index)->argCount, count) << name;
  }
}

TEST_F(ParticleBuiltins, GroupsThroughTheBuiltins) {
  Room();
  // Box (0, 5) at (100, 50): half width 1 and half height 5 room units.
  Call("physics_particle_group_begin", {0, 0, 100, 50, 90, 0, 0, 0, 0xFF, 1, 1, 3});
  Call("physics_particle_group_box", {0, 5});
  EXPECT_EQ(Call("physics_particle_group_end", {}), 0);
  EXPECT_NEAR(Call("physics_particle_group_get_angle", {0}), -90.0, 1e-3);
  EXPECT_NEAR(Call("physics_particle_group_get_x", {0}), 100.0, 1e-3);
  const double count = Call("physics_particle_group_count", {0});
  EXPECT_GT(count, 0);
  // The world holds nothing but this group, so both counts have to agree.
  EXPECT_EQ(Call("physics_particle_count", {}), count);

  // Begins at 4 bytes, less than one record, so the write only succeeds if the buffer grows.
  const int32_t buffer = Buffer_Create(4, eBuffer_Grow, 1);
  EXPECT_EQ(Call("physics_particle_get_data", {double(buffer), 2 | 16}), -1);
  IBuffer* b = Buffer_Get(buffer);
  EXPECT_EQ(b->m_position, 0);
  // Fields 2 | 16 give 12 bytes a particle: two 4-byte floats for the position, then a 4-byte
  // category. Particle 2 thus starts at byte 24, with its category at byte 32.
  EXPECT_EQ(b->m_usedSize, int32_t(count) * 12);
  for (int32_t i = 0; i < int32_t(count); ++i) {
    float xy[2];
    int32_t category;
    // Copied with memcpy because the bytes are raw buffer data, not float objects that could be
    // read through a cast pointer.
    std::memcpy(xy, b->Data() + i * 12, 8);
    std::memcpy(&category, b->Data() + i * 12 + 8, 4);
    // Turned a quarter: the box lies 10 wide and 2 high.
    EXPECT_LE(std::fabs(xy[0] - 100.0f), 5.0f + 1e-3f);
    EXPECT_LE(std::fabs(xy[1] - 50.0f), 1.0f + 1e-3f);
    EXPECT_EQ(category, 3);
  }
  // One particle; then a group's range.
  b->m_position = 0;
  Call("physics_particle_get_data_particle", {1, double(buffer), 16});
  EXPECT_EQ(b->m_position, 0);
  // Checked here so that the single message expected after the next call can only come from the
  // bad buffer index.
  EXPECT_TRUE(valuetest::Errors().empty());
  EXPECT_EQ(Call("physics_particle_group_get_data", {0, 99, 1}), -1);
  ASSERT_EQ(valuetest::Errors().size(), 1u);
  EXPECT_EQ(valuetest::Errors()[0], "Illegal Buffer Index");

  // Ids reused after delete and join.
  Call("physics_particle_group_circle", {3});
  // The definition from the first begin is still in use: only the shape was changed, and end makes
  // a second group with the next id.
  EXPECT_EQ(Call("physics_particle_group_end", {}), 1);
  Call("physics_particle_group_join", {0, 1});
  // Joining 1 into 0 frees id 1, so the next group gets it again. Deleting group 0 below frees 0
  // in the same way, with no world step in between.
  EXPECT_EQ(Call("physics_particle_group_end", {}), 1);
  Call("physics_particle_group_delete", {0});
  EXPECT_EQ(Call("physics_particle_group_end", {}), 0);
  // An id that no group has counts as 0 particles, not -1, which is kept for a missing world.
  EXPECT_EQ(Call("physics_particle_group_count", {7}), 0);
  EXPECT_NEAR(Call("physics_particle_get_radius", {}), 1.0, 1e-6);
}

TEST_F(ParticleBuiltins, RegionPolygonFromAList) {
  Room();
  // One particle lies inside the square used below, from 0 to 20 on both axes, and one at (50, 50)
  // well outside, so a count of 1 shows that the polygon limits the deletion.
  Call("physics_particle_create", {0, 5, 5, 0, 0, 0, 1, 0});
  Call("physics_particle_create", {0, 50, 50, 0, 0, 0, 1, 0});
  valuetest::Errors().clear();
  Call("physics_particle_delete_region_poly", {12345});
  ASSERT_EQ(valuetest::Errors().size(), 1u);
  EXPECT_EQ(valuetest::Errors()[0], "Data structure with index does not exist.");
  const int32_t list = DsList_Create();
  for (double v : {0.0, 0.0, 20.0, 0.0, 20.0, 20.0, 0.0, 20.0, 99.0}) {  // an odd last value
    RValue r;
    RValue_SetReal(&r, v);
    DsList_Get(list)->Add(&r);
  }
  Call("physics_particle_delete_region_poly", {double(list)});
  // The count is read only after a step, so the test does not depend on particles vanishing during
  // the delete call itself.
  g_world->Step(60.0f);
  EXPECT_EQ(Call("physics_particle_count", {}), 1);
  DsList_Destroy(list);
  // Still the one message from list 12345: the odd ninth value is dropped without an error.
  EXPECT_EQ(valuetest::Errors().size(), 1u);
}

}  // namespace builtins_physics_particles_test
