/*
 * Runs the particle system inside a real physics world and checks the outcome through its public
 * queries. Each case builds particles, groups and sometimes rigid bodies, advances whole world
 * frames, then reads positions, velocities, bonds or captured errors. Two unit systems meet here:
 * the script-facing calls take room units and degrees, while the raw arrays and Box2D bodies use
 * metres, so 10 room units appear as 1.0. Positive y points down. Deletions only mark particles,
 * so a frame must run before the counts show them.
 */
#include "physics/ParticleSystem.h"

#include <gtest/gtest.h>

#include "physics/Box2D.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "library/buffer/IBuffer.h"
#include "physics/PhysicsWorld.h"
#include "runtime/values/ValueTestSupport.h"
#include "script/RuntimeError.h"

namespace ParticleSystem_test {

// 10 room units per metre; particles of radius 0.1 m (1 room unit).
class Particles : public ::testing::Test {
 protected:
  // The error list is shared by all cases, so it is emptied before the capturing sink goes in. The
  // radius is set before any particle exists, because the fill spacing derives from it: 0.75 * 2 *
  // 0.1 = 0.15 m.
  void SetUp() override {
    valuetest::Errors().clear();
    RuntimeError_SetSink(valuetest::CaptureError);
    ps.SetRadius(0.1f);
  }
  // Detaches the capturing sink so that errors raised after this case no longer land in the shared
  // list.
  void TearDown() override { RuntimeError_SetSink(nullptr); }

  // A static box whose top edge is at y = top metres.
  void Ground(float top, float halfWidth = 20.0f) {
    // A default b2BodyDef is static, so the body stays where it is put. With y pointing down, the
    // centre lies one half height below the top edge: top 0.8 gives centre 1.8 and a box from 0.8
    // to 2.8.
    b2BodyDef def;
    def.position.Set(0.0f, top + 1.0f);
    b2Body* body = world.World().CreateBody(&def);
    b2PolygonShape box;
    box.SetAsBox(halfWidth, 1.0f);
    // Box2D clones the shape into the fixture, so the local box may go out of scope here.
    body->CreateFixture(&box, 0.0f);
  }
  void Run(int frames) {
    for (int i = 0; i < frames; ++i) world.Step(60.0f);
  }
  // Position and half sizes are in room units; the group is created at rest, with full strength
  // and category 7. The return value is the group's table slot, not a particle index.
  int32_t Box(float x, float y, float hw, float hh, uint32_t flags = 0, uint32_t groupFlags = 0) {
    ps.BeginParticleGroup(flags, groupFlags, x, y, 0, 0, 0, 0, 0xFFFFFF, 1, 1, 7);
    ps.SetParticleGroupBox(hw, hh);
    return ps.EndParticleGroup();
  }
  // Compares every pair, which is quadratic but cheap for the small piles used here. With fewer
  // than two particles it returns the 1e9 start value.
  float MinPairDistance() const {
    float best = 1e9f;
    for (int32_t i = 0; i < ps.Count(); ++i)
      for (int32_t j = i + 1; j < ps.Count(); ++j) best = std::min(best, b2Distance(ps.Positions()[i], ps.Positions()[j]));
    return best;
  }

  CPhysicsWorld world{0.1f, 60};
  // Refers into the world above, so it must be declared after it: members are initialised in
  // declaration order.
  CPhysicsParticleSystem& ps = world.Particles();
};

TEST_F(Particles, APileFallsRestsOnTheGroundAndSpreads) {
  Ground(0.8f);  // 8 room units down
  const int32_t g = Box(0, 0, 5, 5);  // 1 m square of particles at the origin
  const int32_t count = ps.Count();
  // A 1 m square at 0.15 m spacing holds roughly 1 / 0.0225 = 44 particles. The lower bound leaves
  // room for how the lattice meets the edges.
  ASSERT_GT(count, 30);
  const float width0 = 1.0f;
  Run(300);
  ASSERT_EQ(ps.Count(), count);
  float minX = 1e9f, maxX = -1e9f, maxY = -1e9f, maxSpeed = 0;
  for (int32_t i = 0; i < count; ++i) {
    minX = std::min(minX, ps.Positions()[i].x);
    maxX = std::max(maxX, ps.Positions()[i].x);
    maxY = std::max(maxY, ps.Positions()[i].y);
    maxSpeed = std::max(maxSpeed, ps.Velocities()[i].Length());
  }
  // The largest y is the lowest particle. Its centre must stay at least half a radius (0.05 m)
  // above the ground's top edge.
  EXPECT_LE(maxY, 0.8f - 0.05f) << "a particle sank into the ground";
  // The square's lower edge starts at 0.5 m, so a value above 0.6 shows that the pile really fell.
  EXPECT_GT(maxY, 0.6f) << "the pile never reached the ground";
  EXPECT_LT(maxSpeed, 1.0f) << "the pile does not come to rest";
  EXPECT_GT(maxX - minX, width0 * 1.5f) << "the pile does not spread";
  EXPECT_GT(MinPairDistance(), 0.05f) << "particles collapse onto each other";
  EXPECT_EQ(ps.GroupCount(g), count);
}

TEST_F(Particles, FlagsChangeTheMotion) {
  Ground(5.0f);
  const int32_t wall = ps.CreateParticle(kParticleWall, 0, 0, 0, 0, 0, 1, 1);
  const int32_t water = ps.CreateParticle(kParticleWater, 10, 0, 0, 0, 0, 1, 1);
  // A rigid block keeps its shape while it falls and lands.
  const int32_t rigid = Box(-100, 0, 4, 4, 0, kGroupRigid);
  const ParticleGroup* g = ps.Group(rigid);
  ASSERT_NE(g, nullptr);
  // The first and last particles of the range stand for the block's shape: a rigid motion turns
  // and moves them but leaves their distance alone.
  const float before = b2Distance(ps.Positions()[g->first], ps.Positions()[g->last - 1]);
  Run(120);
  // Compared exactly, not within a tolerance: a wall particle must not be moved at all, even by
  // gravity.
  EXPECT_EQ(ps.Positions()[wall].x, 0.0f);
  EXPECT_EQ(ps.Positions()[wall].y, 0.0f);
  EXPECT_GT(ps.Positions()[water].y, 4.0f);
  // Looked up again after stepping rather than reusing the old pointer, since a step compacts the
  // arrays and can remove emptied groups.
  g = ps.Group(rigid);
  EXPECT_NEAR(b2Distance(ps.Positions()[g->first], ps.Positions()[g->last - 1]), before, 0.02f);
  // GroupY answers in room units, so 30 means 3 m of fall, whereas the particle positions below
  // are in metres.
  EXPECT_GT(ps.GroupY(rigid), 30.0f) << "the group's transform follows its fall";
  float lowest = 0;
  for (int32_t i = g->first; i < g->last; ++i) lowest = std::max(lowest, ps.Positions()[i].y);
  EXPECT_LE(lowest, 5.0f) << "the rigid block went into the ground";
  EXPECT_GT(lowest, 4.8f);

  // Powder feels no pressure: a crowded powder cluster spreads less in one step than water.
  auto spreadOf = [&](uint32_t flags) {
    // This world has 1 m per room unit. A radius of 0.5 gives a fill spacing of 0.75 m, so the 5 x
    // 5 grid at 0.6 m is packed tighter than a filled group. Without gravity, all speed comes from
    // the particles pushing each other.
    CPhysicsWorld w(1.0f, 60);
    w.SetGravity(0, 0);
    CPhysicsParticleSystem& p = w.Particles();
    p.SetRadius(0.5f);
    for (int k = 0; k < 25; ++k) p.CreateParticle(flags, float(k % 5) * 0.6f, float(k / 5) * 0.6f, 0, 0, 0, 1, 0);
    w.Step(60.0f);
    float s = 0;
    for (int32_t k = 0; k < p.Count(); ++k) s += p.Velocities()[k].Length();
    return s;
  };
  EXPECT_GT(spreadOf(kParticleWater), spreadOf(kParticlePowder));
}

TEST_F(Particles, ViscousTensileAndColourMixingParticles) {
  world.SetGravity(0, 0);
  struct Case {
    uint32_t flags;
    bool viscous, mixing, pulls;
  };
  // One flag per case, each expected to change just its own effect; water is the baseline that
  // shows none of the three.
  const Case cases[] = {{kParticleWater, false, false, false},
                        {kParticleViscous, true, false, false},
                        {kParticleColourMixing, false, true, false},
                        {kParticleTensile, false, false, true}};
  for (const Case& c : cases) {
    CPhysicsWorld w(0.1f, 60);
    w.SetGravity(0, 0);
    CPhysicsParticleSystem& p = w.Particles();
    p.SetRadius(0.1f);
    // Side by side, 1.5 room units apart, sliding past each other.
    p.CreateParticle(c.flags, 0, 0, 0, 10, 0x0000FF, 1, 0);
    // The gap is 0.15 m, less than the 0.2 m diameter, so the two are in contact from the start.
    // Their speeds are 1 and -1 m/s, which gives the shear of 2 expected below when nothing slows
    // the sliding.
    p.CreateParticle(c.flags, 1.5f, 0, 0, -10, 0xFF0000, 1, 0);
    w.Step(60.0f);
    const float shear = p.Velocities()[0].y - p.Velocities()[1].y;
    if (c.viscous)
      EXPECT_LT(shear, 1.9f) << c.flags;
    else
      EXPECT_FLOAT_EQ(shear, 2.0f) << c.flags;
    // The first particle starts pure red and the second pure blue. Red sits in the low byte, so
    // any mixing shows there as a value below 0xFF.
    const uint32_t red = p.Colours()[0] & 0xFF;
    EXPECT_EQ(red != 0xFF, c.mixing) << c.flags;
    // The first particle is on the left, so a positive x velocity means it is drawn towards its
    // neighbour; pressure alone would push it the other way.
    EXPECT_EQ(p.Velocities()[0].x > 0.0f, c.pulls) << c.flags;
  }
}

TEST_F(Particles, GroupIdsStartAtZeroAndAreReused) {
  EXPECT_EQ(Box(0, 0, 2, 2), 0);
  EXPECT_EQ(Box(50, 0, 2, 2), 1);
  // Two groups exist but the table already has room for three: capacity grows ahead of the ids, so
  // it is not a group count.
  EXPECT_EQ(ps.GroupTableCapacity(), 3);
  ps.DeleteParticleGroup(0);
  // The count drops to 0 at once, without a step, and the slot can be taken again by the next
  // group, even though its particles wait for compaction.
  EXPECT_EQ(ps.GroupCount(0), 0);
  // Slots 0 and 2 are both free here; the lowest one is taken.
  EXPECT_EQ(Box(0, 0, 2, 2), 0);
  const int32_t n0 = ps.GroupCount(0), n1 = ps.GroupCount(1);
  // The first group absorbs the second, whose slot becomes free. The particle total is unchanged,
  // and id 1 goes to the next group made.
  ps.JoinParticleGroups(0, 1);
  EXPECT_EQ(ps.Group(1), nullptr);
  EXPECT_EQ(ps.GroupCount(0), n0 + n1);
  EXPECT_EQ(Box(0, 0, 2, 2), 1);
  // Capacities 0, 1, 3, 6, 10: the fourth group grows the table to 6.
  EXPECT_EQ(Box(0, 0, 2, 2), 2);
  EXPECT_EQ(Box(0, 0, 2, 2), 3);
  EXPECT_EQ(ps.GroupTableCapacity(), 6);
  // Out-of-range and empty ids read 0 and are ignored.
  ps.JoinParticleGroups(0, 9);
  ps.DeleteParticleGroup(-1);
  EXPECT_EQ(ps.GroupCount(9), 0);
  EXPECT_EQ(ps.GroupMass(9), 0.0f);
  EXPECT_EQ(ps.GroupAngle(9), 0.0f);
}

TEST_F(Particles, AGroupEmptiedByDeletesLeavesItsSlot) {
  const int32_t g = Box(0, 0, 2, 2);
  // The circle covers the whole group but only marks its particles. The frame that follows removes
  // them, and with them the emptied group.
  ps.DeleteParticlesInCircle(0, 0, 100);
  Run(1);
  EXPECT_EQ(ps.Count(), 0);
  EXPECT_EQ(ps.Group(g), nullptr);
  EXPECT_EQ(Box(0, 0, 2, 2), g);
  // No new definition or shape is given: the pending ones survive EndParticleGroup, so calling it
  // again makes another group, here in slot 1.
  EXPECT_EQ(ps.EndParticleGroup(), 1) << "the shape stays for the next group";
}

TEST_F(Particles, ShapesFillAtTheParticleRadius) {
  // Same value as the system's own spacing, 0.15 m. Each particle stands for 0.15 * 0.15 = 0.0225
  // square metres, which lets a count be checked against a shape's area.
  const float stride = 0.75f * 0.2f;
  // Box (0, 5): half width 1 and half height 5 room units.
  ps.BeginParticleGroup(0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0);
  ps.SetParticleGroupBox(0, 5);
  int32_t g = ps.EndParticleGroup();
  for (int32_t i = ps.Group(g)->first; i < ps.Group(g)->last; ++i) {
    EXPECT_LE(std::fabs(ps.Positions()[i].x), 0.1f + 1e-5f);
    EXPECT_LE(std::fabs(ps.Positions()[i].y), 0.5f + 1e-5f);
  }
  ps.SetParticleGroupCircle(-10);  // radius 1 m
  g = ps.EndParticleGroup();
  const int32_t circle = ps.GroupCount(g);
  // A circle of radius 1 m has an area of 3.14, or about 140 particles. The tolerance of 0.3
  // allows some 13 more or fewer along the rim.
  EXPECT_NEAR(float(circle) * stride * stride, 3.14159f, 0.3f);
  // Length from the origin works as the distance from the centre because the pending definition
  // still places the group at (0, 0).
  for (int32_t i = ps.Group(g)->first; i < ps.Group(g)->last; ++i) EXPECT_LE(ps.Positions()[i].Length(), 1.0f + 1e-5f);
  // A turned triangle at (100, 0) room units: every particle inside it.
  ps.BeginParticleGroup(0, 0, 100, 0, 90, 0, 0, 0, 0, 1, 1, 0);
  // Starts an empty point list; the points that follow are in room units relative to the group,
  // before its rotation.
  ps.SetParticleGroupPolygon();
  ps.AddParticleGroupPoint(0, 0);
  ps.AddParticleGroupPoint(20, 0);
  ps.AddParticleGroupPoint(0, 20);
  g = ps.EndParticleGroup();
  EXPECT_NEAR(float(ps.GroupCount(g)) * stride * stride, 2.0f, 0.5f);  // edge points count too
  // The sign turns between the two calls: 90 degrees given to BeginParticleGroup is stored as -90
  // degrees in Box2D's sense, and GroupAngle returns that stored angle.
  EXPECT_NEAR(ps.GroupAngle(g), -90.0f, 1e-3f);
  // The triangle, grown by a hair for points on its edges.
  b2PolygonShape tri;
  const b2Vec2 v[3] = {{-0.001f, -0.001f}, {2.002f, -0.001f}, {-0.001f, 2.002f}};
  tri.Set(v, 3);
  // The group's placement in metres. Turning by -90 degrees sends the corner (2, 0) to (10, -2)
  // and the corner (0, 2) to (12, 0).
  const b2Transform xf(b2Vec2(10, 0), b2Rot(-1.5707963f));
  for (int32_t i = ps.Group(g)->first; i < ps.Group(g)->last; ++i) EXPECT_TRUE(tri.TestPoint(xf, ps.Positions()[i]));
  EXPECT_TRUE(valuetest::Errors().empty());
}

TEST_F(Particles, PolygonsOfFewerThanThreePointsAreReported) {
  ps.BeginParticleGroup(0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0);
  ps.SetParticleGroupPolygon();
  ps.AddParticleGroupPoint(0, 0);
  ps.AddParticleGroupPoint(10, 0);
  const int32_t g = ps.EndParticleGroup();
  ASSERT_EQ(valuetest::Errors().size(), 1u);
  // The text of the failed condition, trailing space included. It is captured by the sink instead
  // of stopping the program, so the call still returns a group.
  EXPECT_EQ(valuetest::Errors()[0], "3 <= count && count <= 8 ");
  // Box2D's fallback: a 2 x 2 metre box.
  EXPECT_NEAR(float(ps.GroupCount(g)) * 0.15f * 0.15f, 4.0f, 0.5f);

  // Collinear points make no hull; a region of two points deletes nothing.
  valuetest::Errors().clear();
  // The group definition is kept from before; only the shape is started afresh, which drops the
  // two earlier points.
  ps.SetParticleGroupPolygon();
  for (float x : {0.0f, 10.0f, 20.0f}) ps.AddParticleGroupPoint(x, x);
  ps.EndParticleGroup();
  // Counted after the fallback group is made, so any later change could come only from the
  // two-point region.
  const int32_t count = ps.Count();
  const float two[4] = {-100, -100, 100, 100};
  ps.DeleteParticlesInPolygon(two, 2);
  Run(1);
  EXPECT_EQ(ps.Count(), count);
  ASSERT_EQ(valuetest::Errors().size(), 2u);
  // Errors arrive in call order: the collinear points first, then the short region. Three points
  // pass the count check, so the first message comes from the hull that could not be built.
  EXPECT_EQ(valuetest::Errors()[0], "false ");
  EXPECT_EQ(valuetest::Errors()[1], "3 <= count && count <= 8 ");
  // No shape at all: no group.
  CPhysicsWorld other(0.1f, 60);
  // A separate world is needed, because this one still holds the last shape set.
  EXPECT_EQ(other.Particles().EndParticleGroup(), -1);
}

TEST_F(Particles, OutlandishValuesNeitherHangNorBreakTheStep) {
  ps.BeginParticleGroup(0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0);
  // At 0.1 m per room unit this is a radius of 1e11 m, far more cells than could be filled. The
  // result must be an empty group, reached without walking the lattice.
  ps.SetParticleGroupCircle(1e12f);
  const int32_t g = ps.EndParticleGroup();
  EXPECT_EQ(ps.GroupCount(g), 0);
  ps.CreateParticle(0, 1e30f, -1e30f, 0, 0, 0, 1, 0);
  // Neither this particle nor the one before has a position that converts to a usable cell index.
  // The ordinary particle and the ground make the step handle contacts and fixtures alongside
  // them.
  ps.CreateParticle(0, std::nanf(""), 0, 0, 0, 0, 1, 0);
  ps.CreateParticle(0, 0, 0, 0, 0, 0, 1, 0);
  Ground(0.5f);
  Run(2);
  // Unusable positions are not a reason to drop particles: all three survive both frames.
  EXPECT_EQ(ps.Count(), 3);
}

TEST_F(Particles, RegionDeletesRemoveExactlyTheParticlesInside) {
  world.SetGravity(0, 0);
  // A 21 x 21 grid, 2 room units apart, centred on the origin, category = its index.
  for (int y = -10; y <= 10; ++y)
    for (int x = -10; x <= 10; ++x) ps.CreateParticle(0, float(2 * x), float(2 * y), 0, 0, 0, 1, 1000 + (y + 10) * 21 + x + 10);
  // Recomputes the three regions in room units, independently of Box2D. Grid coordinates are even,
  // so no particle lies on the circle, on the box's edges or on the triangle's two straight legs,
  // and strict comparisons are enough there.
  auto inside = [](float x, float y) {
    if ((x - 10) * (x - 10) + y * y < 25.0f) return true;                    // circle (10, 0) r 5
    if (std::fabs(x + 10) < 3.0f && std::fabs(y - 10) < 3.0f) return true;  // box (-10, 10) 3 x 3
    // The slanted edge runs from (5, -19) to (-19, 5), where x + y = -14. Grid points such as (4,
    // -18) lie exactly on it and count as inside, hence the bound of -13.
    return x > -19.0f && y > -19.0f && x + y < -13.0f;                      // triangle
  };
  ps.DeleteParticlesInCircle(10, 0, 5);
  ps.DeleteParticlesInBox(-10, 10, 3, 3);
  const float tri[6] = {-19, -19, 5, -19, -19, 5};
  ps.DeleteParticlesInPolygon(tri, 3);
  // Still the full 441, since the three deletes only marked particles.
  const int32_t marked = ps.Count();
  Run(1);
  int32_t expected = 0;
  std::vector<int32_t> kept;
  for (int y = -10; y <= 10; ++y)
    for (int x = -10; x <= 10; ++x)
      if (!inside(float(2 * x), float(2 * y))) kept.push_back(1000 + (y + 10) * 21 + x + 10), ++expected;
  ASSERT_EQ(ps.Count(), expected);
  EXPECT_LT(ps.Count(), marked);
  // Compares order as well as content: compaction must keep the survivors in creation order. The
  // category identifies each one; the particle at the origin, for example, carries 1000 + 210 + 10
  // = 1220.
  EXPECT_EQ(std::vector<int32_t>(ps.Categories(), ps.Categories() + ps.Count()), kept);
}

TEST_F(Particles, FlagsByIndexAndCategory) {
  ps.CreateParticle(0, 0, 0, 0, 0, 0, 1, 3);
  ps.CreateParticle(0, 50, 0, 0, 0, 0, 1, 4);
  ps.SetParticleFlags(5, kParticleWall);  // ignored
  ps.SetParticleFlagsByCategory(4, kParticleViscous);
  EXPECT_EQ(ps.Flags()[0], 0u);
  EXPECT_EQ(ps.Flags()[1], uint32_t(kParticleViscous));
  // Neither particle has category 0, yet the flags reach the first one, which has category 3: zero
  // does not select by equality.
  ps.SetParticleFlagsByCategory(0, kParticlePowder);
  EXPECT_EQ(ps.Flags()[0], uint32_t(kParticlePowder));
  ps.SetParticleFlags(0, kParticleZombie);
  // An index out of range is ignored, so the frame removes just the particle given the zombie
  // flag.
  ps.DeleteParticle(-1);
  Run(1);
  ASSERT_EQ(ps.Count(), 1);
  // The survivor moved from index 1 to index 0, which is why indices must not be kept across a
  // step.
  EXPECT_EQ(ps.Categories()[0], 4);
  // A full system refuses new particles.
  ps.SetMaxCount(1);
  EXPECT_EQ(ps.CreateParticle(0, 0, 0, 0, 0, 0, 1, 0), -1);
}

TEST_F(Particles, ParticleDataHasTheChosenFieldsAndKeepsThePosition) {
  ps.CreateParticle(kParticleViscous, 10, 20, 30, 40, 0x332211, 1.0f, 9);
  ps.CreateParticle(0, -10, -20, 0, 0, 0x0000FF, 0.5f, -2);
  IBuffer grow(4, eBuffer_Grow, 1);
  grow.m_position = 1;
  // Field bits 2 and 16 select position (8 bytes) and category (4 bytes). Two particles need 24
  // bytes from offset 1, so the 4-byte buffer has to grow; the used size ends at 25 while the
  // position returns to 1.
  ASSERT_TRUE(ps.WriteParticleData(grow, 2 | 16, 0, 2));
  EXPECT_EQ(grow.m_position, 1);
  EXPECT_EQ(grow.m_usedSize, 1 + 24);
  float f[3];
  int32_t i;
  // Copied out with memcpy because offsets 1 and 9 are not aligned for float or int. Positions
  // come back in room units, as they were given.
  std::memcpy(f, grow.Data() + 1, 8);
  std::memcpy(&i, grow.Data() + 9, 4);
  EXPECT_FLOAT_EQ(f[0], 10.0f);
  EXPECT_FLOAT_EQ(f[1], 20.0f);
  EXPECT_EQ(i, 9);

  IBuffer all(64, eBuffer_Fixed, 1);
  // All five fields of the second particle alone: flags at 0, position at 4, velocity at 12,
  // colour at 20 and category at 24, 28 bytes in all.
  ASSERT_TRUE(ps.WriteParticleData(all, 1 | 2 | 4 | 8 | 16, 1, 2));
  uint32_t flags, colour;
  std::memcpy(&flags, all.Data(), 4);
  std::memcpy(f, all.Data() + 12, 8);
  std::memcpy(&colour, all.Data() + 20, 4);
  std::memcpy(&i, all.Data() + 24, 4);
  EXPECT_EQ(flags, 0u);
  EXPECT_FLOAT_EQ(f[0], 0.0f);
  // Alpha 0.5 becomes 127 (0x7F), and the red given in the low byte of the colour word is written
  // in the third byte.
  EXPECT_EQ(colour, 0x7FFF0000u) << "alpha, red, green, blue from the top byte";
  EXPECT_EQ(i, -2);
  EXPECT_EQ(all.m_usedSize, 28);

  // Too small, or a bad range: refused, nothing written.
  IBuffer small(20, eBuffer_Fixed, 1);
  // Two particles need 24 bytes and the fixed buffer has 20. The size is checked before anything
  // is copied, so no partial record is left.
  EXPECT_FALSE(ps.WriteParticleData(small, 2 | 16, 0, 2));
  EXPECT_EQ(small.m_usedSize, 0);
  // An empty range is refused just like the reversed one below.
  EXPECT_FALSE(ps.WriteParticleData(all, 2, 2, 2));
  EXPECT_FALSE(ps.WriteParticleData(all, 2, 1, 0));
}

// Bonded groups and bodies: 10 room units per metre, particles of radius 0.1 m.
class ParticleBonds : public Particles {
 protected:
  // Takes metres, unlike the particle calls. Static and kinematic bodies keep no mass whatever the
  // density.
  b2Body* Body(b2BodyType type, float x, float y, float halfWidth, float halfHeight, float density) {
    b2BodyDef def;
    def.type = type;
    def.position.Set(x, y);
    b2Body* body = world.World().CreateBody(&def);
    b2PolygonShape box;
    box.SetAsBox(halfWidth, halfHeight);
    body->CreateFixture(&box, density);
    return body;
  }
  // Particles share one mass, 1.0 * 0.15 * 0.15 = 0.0225 at the default density, so the velocities
  // can be summed first and scaled once.
  b2Vec2 Momentum() const {
    b2Vec2 sum(0, 0);
    for (int32_t i = 0; i < ps.Count(); ++i) sum += ps.Velocities()[i];
    return ps.ParticleMass() * sum;
  }
};

TEST_F(ParticleBonds, SpringAndElasticGroupsRegainTheirShapeWhenHitAndWaterDoesNot) {
  struct Case {
    uint32_t flags;
    bool keeps;
  };
  // The elastic group's triangles, measured on every case (the fill order is the same).
  std::vector<ParticleTriad> triads;
  // The elastic case must come first: it supplies the triangles by which the spring and water
  // cases are measured.
  for (const Case c : {Case{kParticleElastic, true}, Case{kParticleSpring, true}, Case{kParticleWater, false}}) {
    CPhysicsWorld w(0.1f, 60);
    w.SetGravity(0, 0);
    CPhysicsParticleSystem& p = w.Particles();
    p.SetRadius(0.1f);
    // A 2 m square, struck on its whole left side by a heavy box, which is then taken away.
    p.BeginParticleGroup(c.flags, 0, 0, 0, 0, 0, 0, 0, 0xFFFFFF, 1, 1, 0);
    p.SetParticleGroupBox(10, 10);
    p.EndParticleGroup();
    EXPECT_EQ(p.Pairs().empty(), !(c.flags & kParticleSpring)) << c.flags;
    EXPECT_EQ(p.Triads().empty(), !(c.flags & kParticleElastic)) << c.flags;
    if (c.flags == kParticleElastic) triads = p.Triads();
    ASSERT_FALSE(triads.empty());
    // Width and height between the centres of the outer columns and rows, which turning leaves alone.
    std::vector<int32_t> side[4];  // left, right, top, bottom
    // Columns are 0.15 m apart and the square reaches 1 m, so the 0.85 cut picks one outer line
    // per side. Corner particles belong to two lists. The lists hold indices across frames, which
    // works because nothing is deleted here.
    for (int32_t i = 0; i < p.Count(); ++i) {
      const b2Vec2 at = p.Positions()[i];
      if (at.x < -0.85f) side[0].push_back(i);
      if (at.x > 0.85f) side[1].push_back(i);
      if (at.y < -0.85f) side[2].push_back(i);
      if (at.y > 0.85f) side[3].push_back(i);
    }
    auto centre = [&](const std::vector<int32_t>& of) {
      b2Vec2 sum(0, 0);
      for (int32_t i : of) sum += p.Positions()[i];
      return (1.0f / float(of.size())) * sum;
    };
    auto width = [&] { return b2Distance(centre(side[0]), centre(side[1])); };
    auto height = [&] { return b2Distance(centre(side[2]), centre(side[3])); };
    auto area = [&] {
      float sum = 0;
      // The absolute value makes each triangle's winding irrelevant, so areas add up instead of
      // cancelling.
      for (const ParticleTriad& t : triads) {
        const b2Vec2 a = p.Positions()[t.a], b = p.Positions()[t.b], d = p.Positions()[t.c];
        sum += 0.5f * std::fabs(b2Cross(b - a, d - a));
      }
      return sum;
    };
    const float restWidth = width(), restHeight = height(), restArea = area();
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.position.Set(-1.5f, 0.0f);
    def.linearVelocity.Set(3.0f, 0.0f);
    b2Body* body = w.World().CreateBody(&def);
    b2PolygonShape box;
    // The box's right face starts at -1.2 m, 0.2 m from the group, and at 3 m high it covers the
    // whole 2 m side. Its mass is 0.6 * 3.0 * 5 = 9, against about 4 for the group.
    box.SetAsBox(0.3f, 1.5f);
    body->CreateFixture(&box, 5.0f);
    float squeezed = restWidth;
    for (int i = 0; i < 120; ++i) {
      w.Step(60.0f);
      // Keeps the narrowest width seen, since bonded groups have recovered by the end and would
      // show no sign of the blow.
      squeezed = std::min(squeezed, width());
      // Once it has struck, the box is taken away so that the group is free to recover.
      if (i == 20) body->SetTransform(b2Vec2(-50.0f, 0.0f), 0.0f), body->SetLinearVelocity(b2Vec2(0, 0));
    }
    EXPECT_LT(squeezed, 0.9f * restWidth) << c.flags << ": the box did not deform the group";
    if (c.keeps) {
      EXPECT_NEAR(width(), restWidth, 0.05f * restWidth) << c.flags;
      EXPECT_NEAR(height(), restHeight, 0.05f * restHeight) << c.flags;
    } else {
      EXPECT_GT(std::fabs(width() - restWidth), 0.05f * restWidth) << "water of the same shape spreads";
    }
    if (c.flags == kParticleElastic) {
      EXPECT_NEAR(area(), restArea, 0.05f * restArea) << "elastic triangles keep their area";
    }
    if (c.flags == kParticleWater) {
      EXPECT_GT(std::fabs(area() - restArea), 0.2f * restArea) << "water's do not";
    }
  }
}

TEST_F(ParticleBonds, BondsFollowDeletionsAndJoins) {
  world.SetGravity(0, 0);
  const int32_t a = Box(0, 0, 5, 5, kParticleSpring | kParticleElastic);
  const int32_t other = Box(100, 0, 3, 3, kParticleSpring);
  // Taken before any frame runs, so the rest distances can be compared almost exactly.
  const size_t pairs = ps.Pairs().size(), triads = ps.Triads().size();
  // Rest distances are the lattice's sides and diagonals.
  for (const ParticlePair& p : ps.Pairs()) {
    EXPECT_NEAR(b2Distance(ps.Positions()[p.a], ps.Positions()[p.b]), p.distance, 1e-5f);
    EXPECT_TRUE(std::fabs(p.distance - 0.15f) < 1e-4f || std::fabs(p.distance - 0.2121f) < 1e-3f) << p.distance;
  }
  // Joining moves every particle: each bond still joins the same two particles.
  ps.JoinParticleGroups(other, a);
  ASSERT_EQ(ps.Pairs().size(), pairs);
  ASSERT_EQ(ps.Triads().size(), triads);
  for (const ParticlePair& p : ps.Pairs())
    EXPECT_NEAR(b2Distance(ps.Positions()[p.a], ps.Positions()[p.b]), p.distance, 1e-5f);
  for (const ParticleTriad& t : ps.Triads())
    EXPECT_NEAR(b2Distance(ps.Positions()[t.a], ps.Positions()[t.b]), (t.pa - t.pb).Length(), 1e-5f);
  // Deleting the left half: no bond keeps a missing particle, and the rest still hold.
  ps.DeleteParticlesInBox(-3, 0, 3, 6);
  Run(1);
  EXPECT_LT(ps.Pairs().size(), pairs);
  EXPECT_GT(ps.Pairs().size(), pairs / 3);
  EXPECT_LT(ps.Triads().size(), triads);
  EXPECT_GT(ps.Triads().size(), triads / 4);
  for (const ParticlePair& p : ps.Pairs()) {
    // Asserted before the index is used below, because a bond left with an old index could read
    // past the arrays.
    ASSERT_LT(std::max(p.a, p.b), ps.Count());
    EXPECT_GE(ps.Positions()[p.a].x, -0.01f);
    // The tolerance is wider than before the deletion, since a frame has now moved the particles a
    // little.
    EXPECT_NEAR(b2Distance(ps.Positions()[p.a], ps.Positions()[p.b]), p.distance, 0.01f);
  }
  for (const ParticleTriad& t : ps.Triads()) ASSERT_LT(std::max({t.a, t.b, t.c}), ps.Count());
  Run(10);
  // The whole group gone: so are its bonds.
  ps.DeleteParticleGroup(other);
  Run(1);
  EXPECT_EQ(ps.Count(), 0);
  EXPECT_TRUE(ps.Pairs().empty());
  EXPECT_TRUE(ps.Triads().empty());
}

TEST_F(ParticleBonds, AStreamGivesAFreeBoxTheMomentumItLoses) {
  world.SetGravity(0, 0);
  b2Body* box = Body(b2_dynamicBody, 3.0f, 0.0f, 0.5f, 0.5f, 10.0f);
  // Rows of particles flying at the box, some beside it.
  for (int k = 0; k < 200; ++k) ps.CreateParticle(0, -float(k % 40) * 2.0f, float(k / 40 - 2) * 2.5f, 40, 0, 0, 1, 0);
  const b2Vec2 before = Momentum() + box->GetMass() * box->GetLinearVelocity();
  // 200 particles of 0.0225 at 4 m/s carry a momentum of 18, all of it along x.
  const float given = Momentum().x;
  Run(180);
  const float boxMomentum = box->GetMass() * box->GetLinearVelocity().x;
  const float streamLost = given - Momentum().x;
  ASSERT_GT(streamLost, 0.5f * given) << "the stream never met the box";
  // With no gravity and no other body, whatever the stream loses must turn up in the box. The 10
  // percent allows for losses in the contact handling.
  EXPECT_NEAR(boxMomentum, streamLost, 0.1f * streamLost);
  const b2Vec2 after = Momentum() + box->GetMass() * box->GetLinearVelocity();
  // Sideways momentum starts at zero, so the tolerance is scaled by the exchange along x instead.
  EXPECT_NEAR(after.y, before.y, 0.1f * streamLost);
}

TEST_F(ParticleBonds, ALightBoxFloatsOnAPoolAndAHeavyOneSinks) {
  // A pool 4 m wide and 1.5 m deep between static walls; the box dropped on its middle.
  struct Case {
    float density;
    bool floats;
  };
  for (const Case c : {Case{0.4f, true}, Case{4.0f, false}}) {
    CPhysicsWorld w(0.1f, 60);
    CPhysicsParticleSystem& p = w.Particles();
    p.SetRadius(0.1f);
    b2World& bw = w.World();
    auto wall = [&](float x, float y, float hw, float hh) {
      b2BodyDef def;
      def.position.Set(x, y);
      b2PolygonShape shape;
      shape.SetAsBox(hw, hh);
      bw.CreateBody(&def)->CreateFixture(&shape, 0.0f);
    };
    wall(0.0f, 3.0f, 3.0f, 1.0f);  // floor top at y = 2
    wall(-3.0f, 0.0f, 1.0f, 4.0f);  // inner faces at x = -2 and 2
    wall(3.0f, 0.0f, 1.0f, 4.0f);
    p.BeginParticleGroup(0, 0, 0, 12.5f, 0, 0, 0, 0, 0, 1, 1, 0);
    p.SetParticleGroupBox(19.5f, 7.5f);  // y 0.5 m to 2 m
    p.EndParticleGroup();
    // The pool settles first; the surface measured next is the smallest y, the highest particle.
    // The box then starts with its bottom 0.3 m above it.
    for (int i = 0; i < 120; ++i) w.Step(60.0f);
    float surface = 2.0f;
    for (int32_t i = 0; i < p.Count(); ++i) surface = std::min(surface, p.Positions()[i].y);
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.position.Set(0.0f, surface - 0.6f);
    b2Body* box = bw.CreateBody(&def);
    b2PolygonShape shape;
    shape.SetAsBox(0.4f, 0.3f);
    box->CreateFixture(&shape, c.density);
    for (int i = 0; i < 240; ++i) w.Step(60.0f);
    const float bottom = box->GetPosition().y + 0.3f;
    if (c.floats) {
      // At density 0.4 against the fluid's 1.0, a box 0.6 m high should sit about 0.24 m deep. The
      // limit of 0.45 leaves room for bobbing while still ruling out full immersion.
      EXPECT_LT(bottom, surface + 0.45f) << "the light box sank";
    } else {
      // The floor is at 2 m; the 0.25 m allowance leaves room for a layer of particles, 0.2 m
      // across, caught underneath.
      EXPECT_GT(bottom, 2.0f - 0.25f) << "the heavy box did not reach the floor: " << bottom;
    }
  }
}

TEST_F(ParticleBonds, StaticBodiesAndWallParticlesMoveNothing) {
  world.SetGravity(0, 0);
  // Water thrown at a static box and a kinematic one; wall particles around a free box.
  b2Body* fixed = Body(b2_staticBody, 3.0f, 0.0f, 0.5f, 0.5f, 1.0f);
  b2Body* driven = Body(b2_kinematicBody, 3.0f, 3.0f, 0.5f, 0.5f, 1.0f);
  driven->SetLinearVelocity(b2Vec2(0.0f, 0.5f));
  b2Body* free = Body(b2_dynamicBody, -5.0f, 0.0f, 0.5f, 0.5f, 1.0f);
  for (int k = 0; k < 40; ++k) {
    // These rows meet the static box at y = 0; those on the next line are 3 m lower and meet the
    // kinematic one.
    ps.CreateParticle(0, -float(k % 10) * 2.0f + 10.0f, float(k / 10) * 2.0f - 3.0f, 40, 0, 0, 1, 0);
    ps.CreateParticle(0, -float(k % 10) * 2.0f + 10.0f, float(k / 10) * 2.0f + 27.0f, 40, 0, 0, 1, 0);
  }
  for (int k = -3; k <= 3; ++k) {
    // The free box has faces at y = -0.5 m and x = -4.5 m. Both lines of wall particles sit 0.05 m
    // outside a face, closer than their 0.1 m radius, so they overlap the box from the first
    // frame.
    ps.CreateParticle(kParticleWall, -50.0f + float(k) * 1.5f, -5.5f, 0, 0, 0, 1, 0);
    ps.CreateParticle(kParticleWall, -44.5f, float(k) * 1.5f, 0, 0, 0, 1, 0);
  }
  Run(60);
  EXPECT_EQ(fixed->GetPosition(), b2Vec2(3.0f, 0.0f));
  EXPECT_EQ(fixed->GetLinearVelocity(), b2Vec2(0.0f, 0.0f));
  EXPECT_EQ(driven->GetLinearVelocity(), b2Vec2(0.0f, 0.5f));
  EXPECT_EQ(driven->GetAngularVelocity(), 0.0f);
  // Exactly zero: overlapping wall particles must give the box no impulse, neither a push nor a
  // spin.
  EXPECT_EQ(free->GetLinearVelocity(), b2Vec2(0.0f, 0.0f));
  EXPECT_EQ(free->GetAngularVelocity(), 0.0f);
}

}  // namespace ParticleSystem_test
