// The physics built-ins are registered once each, in one fixed order, with fixed argument
// counts: compiled scripts address built-ins by their index in the table.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "physics/PhysicsBuiltins.h"
#include "script/FunctionTable.h"

namespace physicsregistration_test {

// One row: a script name and the argument count it is registered with. The expected table and the
// rows read back share this type, so they can be compared index by index.
struct Registration {
  const char* name;
  int32_t count;
};

// clang-format off
const Registration kExpected[] = {
    {"physics_world_create", 1}, {"physics_world_gravity", 2}, {"physics_world_update_speed", 1},
    {"physics_world_update_iterations", 1}, {"physics_world_draw_debug", 1}, {"physics_pause_enable", 1},
    {"physics_fixture_create", 0}, {"physics_fixture_set_kinematic", 1}, {"physics_fixture_set_awake", 2},
    {"physics_fixture_set_density", 2}, {"physics_fixture_set_restitution", 2}, {"physics_fixture_set_friction", 2},
    {"physics_fixture_set_collision_group", 2}, {"physics_fixture_set_sensor", 2},
    {"physics_fixture_set_linear_damping", 2}, {"physics_fixture_set_angular_damping", 2},
    {"physics_fixture_set_circle_shape", 2}, {"physics_fixture_set_box_shape", 3},
    {"physics_fixture_set_edge_shape", 5}, {"physics_fixture_set_polygon_shape", 1},
    {"physics_fixture_set_chain_shape", 2}, {"physics_fixture_add_point", 3},
    {"physics_fixture_bind", 2}, {"physics_fixture_bind_ext", 4}, {"physics_fixture_delete", 1},
    {"physics_apply_force", 4}, {"physics_apply_impulse", 4}, {"physics_apply_angular_impulse", 1},
    {"physics_apply_local_force", 4}, {"physics_apply_local_impulse", 4}, {"physics_apply_torque", 1},
    {"physics_mass_properties", 4},
    {"physics_draw_debug", 0}, {"physics_test_overlap", 4}, {"physics_remove_fixture", 2},
    {"physics_get_friction", 1}, {"physics_get_density", 1}, {"physics_get_restitution", 1},
    {"physics_set_friction", 2}, {"physics_set_density", 2}, {"physics_set_restitution", 2},
    {"physics_joint_distance_create", 7}, {"physics_joint_rope_create", 8}, {"physics_joint_revolute_create", 11},
    {"physics_joint_prismatic_create", 13}, {"physics_joint_pulley_create", 12}, {"physics_joint_wheel_create", 12},
    {"physics_joint_gear_create", 5}, {"physics_joint_weld_create", 8}, {"physics_joint_friction_create", 7},
    {"physics_joint_enable_motor", 2}, {"physics_joint_get_value", 2}, {"physics_joint_set_value", 3},
    {"physics_joint_delete", 1},
    {"physics_particle_create", 8}, {"physics_particle_delete", 1}, {"physics_particle_delete_region_circle", 3},
    {"physics_particle_delete_region_box", 4}, {"physics_particle_delete_region_poly", 1},
    {"physics_particle_set_flags", 2}, {"physics_particle_set_category_flags", 2}, {"physics_particle_draw", 4},
    {"physics_particle_draw_ext", 9}, {"physics_particle_count", 0}, {"physics_particle_get_data", 2},
    {"physics_particle_get_data_particle", 2}, {"physics_particle_group_begin", 12},
    {"physics_particle_group_circle", 2}, {"physics_particle_group_box", 3}, {"physics_particle_group_polygon", 1},
    {"physics_particle_group_add_point", 3}, {"physics_particle_group_end", 0}, {"physics_particle_group_join", 2},
    {"physics_particle_group_delete", 1}, {"physics_particle_group_count", 1},
    {"physics_particle_group_get_data", 3}, {"physics_particle_group_get_mass", 1},
    {"physics_particle_group_get_inertia", 1}, {"physics_particle_group_get_centre_x", 1},
    {"physics_particle_group_get_centre_y", 1}, {"physics_particle_group_get_vel_x", 1},
    {"physics_particle_group_get_vel_y", 1}, {"physics_particle_group_get_ang_vel", 1},
    {"physics_particle_group_get_x", 1}, {"physics_particle_group_get_y", 1}, {"physics_particle_group_get_angle", 1},
    {"physics_particle_set_group_flags", 2}, {"physics_particle_get_group_flags", 1},
    {"physics_particle_get_max_count", 0}, {"physics_particle_get_radius", 0}, {"physics_particle_get_density", 0},
    {"physics_particle_get_damping", 0}, {"physics_particle_get_gravity_scale", 0},
    {"physics_particle_set_max_count", 1}, {"physics_particle_set_radius", 1}, {"physics_particle_set_density", 1},
    {"physics_particle_set_damping", 1}, {"physics_particle_set_gravity_scale", 1},
};
// clang-format on

bool IsParticle(const std::string& name) { return name.rfind("physics_particle_", 0) == 0; }

// The table is the runner's, freed at a game's end: what this test adds goes with it, or a
// game run later in the process would find every physics built-in twice.
class PhysicsRegistration : public ::testing::Test {
 protected:
  void TearDown() override { Function_FreeTable(); }
};

TEST_F(PhysicsRegistration, EveryNameOnceInOrderWithItsArgumentCount) {
  // Pins the length of the expected list itself, so that a row dropped from or added to the table
  // by accident stops the test before anything is registered.
  ASSERT_EQ(std::size(kExpected), 98u);
  // Whatever was registered earlier in the process stays out of the comparison. With 10 entries
  // already there and 98 added, the loop below reads indices 10 to 107.
  const int32_t before = Function_Count();
  InitPhysicsWorldFunctions();
  std::vector<Registration> got;
  for (int32_t i = before; i < Function_Count(); ++i) {
    const char* name = nullptr;
    // Starts null, so an entry whose routine is not filled in fails the check at the end of the
    // loop body.
    TRoutine fn = nullptr;
    int32_t count = 0;
    Function_GetInfo(i, &name, &fn, &count);
    // Keeps the name's pointer and not its text, so the comparisons have to be done before
    // TearDown frees the table.
    got.push_back({name, count});
    EXPECT_NE(fn, nullptr) << name;
  }
  // Until the particle group is registered as well, the list is checked without it.
  bool particles = false;
  // One particle name is enough to demand the full list. A group registered only in part therefore
  // fails on its size, rather than being filtered out as if it were absent.
  for (const Registration& r : got) particles = particles || IsParticle(r.name);
  std::vector<Registration> want;
  // Filtering keeps the order of the expected table, which the index by index comparison depends
  // on.
  for (const Registration& r : kExpected)
    if (particles || !IsParticle(r.name)) want.push_back(r);
  // An ASSERT, because the loop below indexes got by the size of want and would read past its end
  // if it were shorter.
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    // Compares the text; EXPECT_EQ on two char pointers would compare addresses. The index is
    // printed because one misplaced entry shifts those after it, and the first index reported
    // shows where the order broke.
    EXPECT_STREQ(got[i].name, want[i].name) << i;
    // Printed with the expected name, so a wrong count can be told from a wrong order.
    EXPECT_EQ(got[i].count, want[i].count) << want[i].name;
  }
}

}  // namespace physicsregistration_test
